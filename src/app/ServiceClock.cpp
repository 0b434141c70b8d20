/*
 * Implements the real clock and the manual clock used for tests. The real clock waits in short
 * slices, so a request set from a signal handler is noticed quickly. The manual clock never
 * sleeps: its waits and sleeps move both of its time scales forward at once, under a mutex. The
 * timer's setters restart its count from the clock's monotonic time, but only when the timer is
 * switched on or its interval changes while it is on.
 */
#include "app/ServiceClock.h"

#include <ctime>
#include <thread>

namespace tobrix {

bool SystemServiceClock::WaitUntil(std::chrono::steady_clock::time_point deadline,
                                   const std::function<bool()>& interrupted) {
    // Requests may come from a signal handler, which cannot wake a condition
    // variable safely; short slices keep the answer time well under a second.
    constexpr auto slice = std::chrono::milliseconds(100);
    while (true) {
        if (interrupted && interrupted()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return true;
        // Sleeps the smaller of the time left and one slice; e.g. with 250 ms left it sleeps 100,
        // then 100, then 50, checking `interrupted` before each sleep.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, slice));
    }
}

void SystemServiceClock::Sleep(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

// The monotonic scale starts at its epoch and the wall clock at the real current time; the timer
// uses only differences on the monotonic scale.
ManualServiceClock::ManualServiceClock() : wall_(std::chrono::system_clock::now()), mono_(std::chrono::steady_clock::time_point{}) {}

ServiceClock::time_point ManualServiceClock::Now() {
    std::lock_guard lock(mutex_);
    return wall_;
}

std::chrono::steady_clock::time_point ManualServiceClock::Monotonic() {
    std::lock_guard lock(mutex_);
    return mono_;
}

bool ManualServiceClock::WaitUntil(std::chrono::steady_clock::time_point deadline,
                                   const std::function<bool()>& interrupted) {
    // The interrupt is checked once, before any time passes; otherwise the wait always completes
    // at once, with the deadline reached.
    if (interrupted && interrupted()) return false;
    std::lock_guard lock(mutex_);
    // A deadline already passed moves neither scale, so this clock's time does not run backwards.
    if (deadline > mono_) {
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(deadline - mono_);
        mono_ = deadline;
    }
    return true;
}

void ManualServiceClock::Sleep(std::chrono::milliseconds ms) { Advance(ms); }

void ManualServiceClock::Advance(std::chrono::milliseconds ms) {
    std::lock_guard lock(mutex_);
    wall_ += ms;
    mono_ += ms;
}

void ManualServiceClock::SetLocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime decide whether daylight saving applies on that local date.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    std::lock_guard lock(mutex_);
    wall_ = std::chrono::system_clock::from_time_t(t);
}

void ServiceTimer::SetEnabled(bool on) {
    // The count restarts only on the switch from off to on; enabling a timer that is already on
    // keeps its count.
    if (on && !enabled_) armedAt_ = clock_.Monotonic();
    enabled_ = on;
}

void ServiceTimer::SetInterval(long long ms) {
    // Setting the same interval again keeps the count running, so a tick that sets an unchanged
    // interval for every row does not delay the next tick.
    if (ms == intervalMs_) return;
    intervalMs_ = ms;
    if (enabled_) armedAt_ = clock_.Monotonic();
}

}  // namespace tobrix
