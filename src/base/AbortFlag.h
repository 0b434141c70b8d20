// The process-wide abort request. Set when the service is closed hard (a
// second SIGINT/SIGTERM, or the window closed during a tick); long-running
// calls such as an HTTP transfer check it and give up at once, so that the
// tick reaches its next safe point quickly.
#pragma once

#include <atomic>

namespace tobrix {

// Lock-free, so a signal handler may set it.
std::atomic<bool>& app_AbortFlag();

// True when a hard close asked the work in progress to stop.
inline bool app_AbortRequested() { return app_AbortFlag().load(std::memory_order_relaxed); }

// The window's Stop: the work in progress ends after the trigger (or shop
// order) it is on, without cutting anything short; what was not reached
// waits for the next run. Cleared when the service has stopped or starts.
std::atomic<bool>& app_StopFlag();

// True when the work should end after the trigger or order in progress.
inline bool app_StopRequested() { return app_StopFlag().load(std::memory_order_relaxed); }

}  // namespace tobrix
