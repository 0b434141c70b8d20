// The clock and timer the service cycle runs on. The engine reads the time
// of day (service windows, log stamps), waits for its timer and makes the
// short pause after a processed row through this interface, so that tests can
// set the time of day and let hours of schedule pass without sleeping.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>

namespace tobrix {

class ServiceClock {
public:
    using time_point = std::chrono::system_clock::time_point;
    virtual ~ServiceClock() = default;

    // Wall-clock time (time of day for the service windows and the log).
    virtual time_point Now() = 0;
    // Elapsed time for the timer, immune to changes of the wall clock.
    virtual std::chrono::steady_clock::time_point Monotonic() = 0;
    // Waits until `deadline` (on the Monotonic scale). Returns true when the
    // deadline was reached, false as soon as `interrupted` answers true (it is
    // polled a few times a second).
    virtual bool WaitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& interrupted) = 0;
    // A plain pause (the 100 ms after a processed row).
    virtual void Sleep(std::chrono::milliseconds ms) = 0;
};

// The real clock.
class SystemServiceClock : public ServiceClock {
public:
    time_point Now() override { return std::chrono::system_clock::now(); }
    std::chrono::steady_clock::time_point Monotonic() override { return std::chrono::steady_clock::now(); }
    bool WaitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& interrupted) override;
    void Sleep(std::chrono::milliseconds ms) override;
};

// A clock that moves only when told: waiting or sleeping advances it
// instantly to the end of the wait. Both scales move together.
class ManualServiceClock : public ServiceClock {
public:
    ManualServiceClock();
    time_point Now() override;
    std::chrono::steady_clock::time_point Monotonic() override;
    bool WaitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& interrupted) override;
    void Sleep(std::chrono::milliseconds ms) override;

    // Sets the wall clock to a local date and time (keeps the monotonic scale).
    void SetLocalTime(int year, int month, int day, int hour, int minute, int second);
    void Advance(std::chrono::milliseconds ms);

private:
    std::mutex mutex_;
    time_point wall_;
    std::chrono::steady_clock::time_point mono_;
};

// The service's timer: enabled or not, an interval in milliseconds, and the
// moment it was (re-)armed. Enabling it, or changing the interval of an
// enabled timer, starts its count afresh.
class ServiceTimer {
public:
    explicit ServiceTimer(ServiceClock& clock) : clock_(clock) {}
    bool Enabled() const { return enabled_; }
    long long Interval() const { return intervalMs_; }
    void SetEnabled(bool on);
    void SetInterval(long long ms);
    // When the next tick is due (meaningful while enabled).
    std::chrono::steady_clock::time_point Due() const { return armedAt_ + std::chrono::milliseconds(intervalMs_); }
    std::chrono::steady_clock::time_point ArmedAt() const { return armedAt_; }

private:
    ServiceClock& clock_;
    bool enabled_ = false;
    long long intervalMs_ = 1000;
    std::chrono::steady_clock::time_point armedAt_{};
};

}  // namespace tobrix
