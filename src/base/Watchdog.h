// The process watchdog: a thread that ends the process when a call stays
// stuck past its deadline. The service does all its work on one thread, so
// a database driver that never returns (a server that accepts the
// connection and then stays silent) or a hard stop whose work cannot be cut
// short would otherwise hold the process for good. Ending the process is
// safe for the data: the servers roll back every transaction that was not
// committed when its connection drops, and SQLite rolls back its journal on
// the next open.
#pragma once

#include <chrono>
#include <string>

namespace tobrix {

// Exit status of a process the watchdog ended.
constexpr int kExitWatchdog = 3;

// Starts the watchdog thread (once per process; later calls do nothing).
// Call it before app_WatchdogArmHardStop can be used from a signal handler.
void app_WatchdogStart();

// A deadline for one blocking call: unless the object is destroyed first,
// the watchdog writes "<what> did not return within N s..." to standard
// error once `limit` has passed and ends the process with kExitWatchdog.
// A limit of zero or less arms nothing.
class WatchdogDeadline {
public:
    WatchdogDeadline(std::chrono::milliseconds limit, const std::string& what);
    ~WatchdogDeadline();
    WatchdogDeadline(const WatchdogDeadline&) = delete;
    WatchdogDeadline& operator=(const WatchdogDeadline&) = delete;

private:
    int slot_ = -1;
};

// The hard stop after a second stop signal: unless disarmed, the process
// ends `grace` from now with kExitWatchdog, whatever it is waiting on.
// Async-signal-safe (it only stores the deadline); app_WatchdogStart must
// have run. Arming again keeps the earlier deadline.
void app_WatchdogArmHardStop(std::chrono::milliseconds grace);
void app_WatchdogDisarmHardStop();

// How long a hard stop waits for the work in progress to end by itself.
constexpr std::chrono::milliseconds kHardStopGrace{5000};

}  // namespace tobrix
