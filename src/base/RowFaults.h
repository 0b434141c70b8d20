// What kept a service row from its work, as the layer that met it reports
// it: the shop could not be reached (or would not serve the service), a
// database could not be reached, or something could not be written (a full
// disk, a read-only database). The routines still log and handle their
// failures as they always did; these notes let the cycle tell a row that did
// its work from one that could not, whatever the routines returned.
//
// The same register counts the work done (a batch committed, a trigger
// dispatched, a change sent to the shop): a tick without work, warnings or
// faults is idle.
//
// The cycle clears the notes when a row starts and takes them when it ends;
// notes made outside a row (the status command, start-up) are taken by
// whoever asks, or dropped at the next clear.
#pragma once

#include <string>
#include <vector>

namespace tobrix {

enum class FaultArea {
    Shop,            // the shop did not answer, or refused the service as a whole
    StoreDatabase,   // the store database could not be reached or was lost
    CommonDatabase,  // the common database could not be reached or was lost
    Storage          // something could not be written: a full disk, a read-only file
};

struct FaultNote {
    FaultArea area;
    std::string text;  // the driver's or the transport's own words
};

// Notes a fault. Only the first few notes keep their text; the rest are counted.
void base_NoteFault(FaultArea area, const std::string& text);
// The notes since the last take or clear, oldest first; clears them.
std::vector<FaultNote> base_TakeFaults();
// Notes dropped because the register was full, since the last take or clear.
int base_FaultsDropped();
void base_ClearFaults();
// True when a fault of that area was noted since the last take or clear.
bool base_HasFault(FaultArea area);

// Work done: every call counts one.
void base_NoteWork();
long long base_WorkCount();

// "the shop", "the store database", "the common database", "storage".
const char* base_FaultAreaName(FaultArea area);

}  // namespace tobrix
