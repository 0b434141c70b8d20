/*
 * A mutex guards the note list and the dropped count. base_NoteFault keeps at most kKeptNotes
 * notes and counts the rest, base_TakeFaults hands over the list and zeroes the count, and
 * base_ClearFaults discards both. The work counter is a separate relaxed atomic outside the mutex,
 * and nothing in this file resets it.
 */
#include "base/RowFaults.h"

#include <atomic>
#include <mutex>

namespace tobrix {

namespace {

// Enough to name what went wrong; a row that meets a dead shop on every
// call would otherwise keep hundreds of identical notes.
constexpr size_t kKeptNotes = 16;

std::mutex gMutex;
std::vector<FaultNote> gNotes;
int gDropped = 0;
std::atomic<long long> gWork{0};

}  // namespace

void base_NoteFault(FaultArea area, const std::string& text) {
    std::lock_guard lock(gMutex);
    if (gNotes.size() < kKeptNotes) gNotes.push_back(FaultNote{area, text});
    else ++gDropped;
}

std::vector<FaultNote> base_TakeFaults() {
    std::lock_guard lock(gMutex);
    std::vector<FaultNote> out;
    // Swapping empties the register and returns its contents in one step under the lock.
    out.swap(gNotes);
    // Taking also zeroes the dropped count, so a caller who needs it must read base_FaultsDropped
    // before taking.
    gDropped = 0;
    return out;
}

int base_FaultsDropped() {
    std::lock_guard lock(gMutex);
    return gDropped;
}

void base_ClearFaults() {
    std::lock_guard lock(gMutex);
    gNotes.clear();
    gDropped = 0;
}

bool base_HasFault(FaultArea area) {
    std::lock_guard lock(gMutex);
    for (const FaultNote& n : gNotes)
        if (n.area == area) return true;
    return false;
}

void base_NoteWork() { gWork.fetch_add(1, std::memory_order_relaxed); }

long long base_WorkCount() { return gWork.load(std::memory_order_relaxed); }

const char* base_FaultAreaName(FaultArea area) {
    switch (area) {
        case FaultArea::Shop: return "the shop";
        case FaultArea::StoreDatabase: return "the store database";
        case FaultArea::CommonDatabase: return "the common database";
        case FaultArea::Storage: return "storage";
    }
    // Reached only for a value that matches no enumerator.
    return "?";
}

}  // namespace tobrix
