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

}  // namespace tobrix
