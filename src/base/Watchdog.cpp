/*
 * Runs one detached thread that polls a table of deadlines every 50 ms. Once a deadline has
 * passed, it writes that slot's message to standard error and ends the process with _exit. Slot 0
 * is the hard stop, and slots 1 to 7 are claimed by WatchdogDeadline objects for the span of one
 * blocking call. A deadline of 0 marks a slot idle.
 */
#include "base/Watchdog.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace tobrix {

namespace {

// Slot 0 is the hard stop; the others hold the deadlines of blocking calls.
// Only atomics and plain arrays: the thread may still look at them while
// the process runs its exit handlers.
constexpr int kSlots = 8;
constexpr size_t kMessageMax = 512;
// Monotonic nanoseconds; 0 means unarmed.
std::atomic<long long> gDeadlineNs[kSlots];
std::atomic<bool> gSlotUsed[kSlots];
char gMessage[kSlots][kMessageMax];

static_assert(std::atomic<long long>::is_always_lock_free, "the hard stop is armed from a signal handler");

long long monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);  // async-signal-safe
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void writeAll(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        // Gives up on an error instead of retrying, so the process still reaches _exit.
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

[[noreturn]] void endProcess(int slot) {
    if (slot == 0) {
        char text[kMessageMax];
        std::snprintf(text, sizeof text,
                      "tobrix: the work in progress did not end within %lld s of the second stop signal; ending "
                      "the process now. Work not yet committed is rolled back by the databases.\n",
                      static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kHardStopGrace).count()));
        writeAll(text);
    } else {
        writeAll(gMessage[slot]);
    }
    ::_exit(kExitWatchdog);
}

void watch() {
    for (;;) {
        const long long now = monotonicNs();
        for (int i = 0; i < kSlots; ++i) {
            const long long due = gDeadlineNs[i].load(std::memory_order_acquire);
            // Polling makes a deadline act up to about 50 ms late.
            if (due > 0 && now >= due) endProcess(i);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

void app_WatchdogStart() {
    static std::once_flag started;
    std::call_once(started, [] { std::thread(watch).detach(); });
}

WatchdogDeadline::WatchdogDeadline(std::chrono::milliseconds limit, const std::string& what) {
    if (limit.count() <= 0) return;
    app_WatchdogStart();
    for (int i = 1; i < kSlots; ++i) {
        bool expected = false;
        // Claims the first free slot of 1 to 7; with all seven taken, slot_ stays -1 and no
        // deadline is armed.
        if (!gSlotUsed[i].compare_exchange_strong(expected, true)) continue;
        std::snprintf(gMessage[i], kMessageMax,
                      "tobrix: %s did not return within %lld s; ending the process now so that it can be started "
                      "again. Work not yet committed is rolled back by the databases.\n",
                      what.c_str(), static_cast<long long>(limit.count() / 1000));
        // The message is written before this release store, so the watcher never sees a deadline
        // without its text. A limit of 1500 ms is shown as 1 s.
        gDeadlineNs[i].store(monotonicNs() + limit.count() * 1000000LL, std::memory_order_release);
        slot_ = i;
        return;
    }
}

WatchdogDeadline::~WatchdogDeadline() {
    if (slot_ < 0) return;
    // The deadline is cleared before the slot is freed, so a new claimant never rewrites a message
    // that is still armed.
    gDeadlineNs[slot_].store(0, std::memory_order_release);
    gSlotUsed[slot_].store(false);
}

void app_WatchdogArmHardStop(std::chrono::milliseconds grace) {
    long long expected = 0;
    // Only a deadline of 0 is replaced, so arming twice keeps the first deadline.
    gDeadlineNs[0].compare_exchange_strong(expected, monotonicNs() + grace.count() * 1000000LL);
}

void app_WatchdogDisarmHardStop() { gDeadlineNs[0].store(0); }

}  // namespace tobrix
