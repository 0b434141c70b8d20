// The headless front end: the service without a window. The activity log goes
// to standard output, the error dialog to standard error, the cycle starts at
// once, and SIGINT/SIGTERM stop and close the service: the first after the
// row in progress, a second at once (the process ends within a few seconds
// whatever it waits on, base/Watchdog.h). SIGHUP reads the configuration
// again between ticks (ServiceEngine::Reload). Idle ticks are folded into one
// log line per hour unless the configuration says FoldIdleTicks=N.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "app/ServiceClock.h"
#include "app/ServiceEngine.h"
#include "base/SysECommUtils.h"

namespace tobrix {

// Writes each log entry as one line to a stream. An entry whose message holds
// line breaks continues on further lines, indented to the message's column,
// so that every physical line is either a stamped entry or clearly part of one.
// A stream that fails (standard output piped into a reader that has gone)
// ends the log, not the service: later entries are dropped and one note goes
// to `note` (standard error).
class StreamLogSink : public LogSink {
public:
    // With `journal` every line starts with its syslog priority ("<3>" error,
    // "<4>" warning, "<6>" information), which journald reads and strips.
    explicit StreamLogSink(std::ostream& out, std::ostream* note = nullptr, bool journal = false)
        : out_(out), note_(note), journal_(journal) {}
    void line(const std::string& text) override;
    bool Ended() const { return ended_; }

private:
    std::ostream& out_;
    std::ostream* note_;
    bool journal_;
    bool ended_ = false;
};

// Prints the error dialog's fields to a stream.
class StreamErrorDialog : public ErrorDialog {
public:
    explicit StreamErrorDialog(std::ostream& err, bool journal = false) : err_(err), journal_(journal) {}
    void show(const ErrorDialogFields& fields) override;
    int Count() const { return count_; }

private:
    static void write(const ErrorDialogFields& f, std::ostream& err_);
    std::ostream& err_;
    bool journal_;
    int count_ = 0;
};

struct HeadlessOptions {
    ServiceArgs args;
    std::string configPath;   // machine configuration
    std::string homePath;     // "" : configuration's Home, else the default home folder
    std::string sqlTracePath;
    std::string configSearched;  // where the configuration was looked for (none found)
    bool once = false;        // one tick, then exit
    int maxTicks = 0;         // > 0: this many ticks, then exit
    bool handleSignals = true;
    // Fold idle ticks when the configuration does not say (FoldIdleTicks).
    bool foldIdleTicks = true;
    // Standard output and error are the journal: lines carry syslog priorities.
    bool journal = false;
    ServiceClock* clock = nullptr;  // tests drive the clock
    std::function<bool(std::string&)> tlsCheck;
    // Called once the engine exists (tests reach it to send requests).
    std::function<void(ServiceEngine&)> onEngine;
};

// Exit statuses of the headless service (and kExitWatchdog, base/Watchdog.h: 3,
// the process was ended by its watchdog). Under systemd, 2 is the status a
// restart cannot mend (RestartPreventExitStatus=2); every other non-zero
// status is restarted (Restart=on-failure).
constexpr int kExitOk = 0;
constexpr int kExitTickFailed = 1;     // --once: a row could not reach its shop or store, or could not write
constexpr int kExitStartupFailed = 2;  // start-up ended with an error an administrator must mend
constexpr int kExitUsage = 2;          // the command line is not valid
constexpr int kExitOutage = 4;         // start-up gave up on an outage: the common database stayed
                                       // unreachable, or the home folder's disk is full

// Runs the service until it is closed (signal, tick limit) and returns the exit status.
int app_RunHeadless(const HeadlessOptions& options, std::ostream& out, std::ostream& err);

// True when the file descriptor is the journal's stream: JOURNAL_STREAM
// (which systemd sets to "device:inode" of the stream it connected) names it.
bool app_IsJournalStream(int fd);

// The number of SIGINT/SIGTERM received while app_RunHeadless runs.
int app_SignalCount();
// The number of SIGHUP received while app_RunHeadless runs.
int app_ReloadSignalCount();

}  // namespace tobrix
