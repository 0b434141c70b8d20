// Folds the log of idle ticks. A service that ticks every minute and finds
// nothing to do would write some sixteen lines a minute; in front of the
// log's sink, this keeps back the lines of each tick until the tick shows
// that it did something (a warning or an error, or work done: a batch
// committed, a trigger dispatched, a change sent to the shop), and drops
// them when the tick ends idle. One line per hour then says how many ticks
// were folded ("idle: 60 ticks, nothing waiting"); the count also comes out
// before the first line of the next busy tick and when the service stops.
//
// The first tick after start-up and after a reload is always shown in full,
// so that an operator sees the service work.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/SysECommUtils.h"

namespace tobrix {

class IdleTickFold : public LogSink {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    IdleTickFold(LogSink& inner, Clock now) : inner_(inner), now_(std::move(now)) {}

    void SetEnabled(bool on) { enabled_ = on; }
    bool Enabled() const { return enabled_; }

    // From the engine: a tick begins (showInFull: the first after start-up or
    // a reload) and ends (idle: nothing done and nothing failed; paused:
    // every row was outside its time window).
    void BeginTick(bool showInFull);
    void EndTick(bool idle, bool paused);
    // Writes the folded counts now (the service stops).
    void Flush();

    void line(const std::string& text) override;

    long long FoldedTicks() const { return foldedTotal_; }

private:
    void release();       // the tick is busy: write what was kept back
    void writeCounts();   // the folded ticks so far, then a new period
    void write(const std::string& message);

    LogSink& inner_;
    Clock now_;
    bool enabled_ = false;
    bool holding_ = false;
    bool explained_ = false;
    long long workAtStart_ = 0;
    std::vector<std::string> held_;
    long long idleTicks_ = 0, pausedTicks_ = 0, foldedTotal_ = 0;
    std::chrono::system_clock::time_point periodStart_{};
};

}  // namespace tobrix
