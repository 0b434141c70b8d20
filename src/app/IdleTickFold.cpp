/*
 * Sits between the service engine and the real log sink and holds back each tick's lines until the
 * tick proves busy. A warning or error line, or a change in the work counter since BeginTick,
 * releases the held lines at once; an idle end drops them and counts the tick instead. The counts
 * come out as summary lines once an hour, before a busy tick's lines, and on Flush. BeginTick must
 * precede the lines of each tick and EndTick must follow them.
 */
#include "app/IdleTickFold.h"

#include <ctime>

#include "base/RowFaults.h"

namespace tobrix {

namespace {
// The shortest span between two summary lines of folded counts.
constexpr auto kPeriod = std::chrono::hours(1);

// Warning and error entries start with these marks, so no such line is ever dropped.
bool warnsOrFails(const std::string& line) { return line.rfind("? ", 0) == 0 || line.rfind("! ", 0) == 0; }
}  // namespace

void IdleTickFold::BeginTick(bool showInFull) {
    held_.clear();
    holding_ = enabled_ && !showInFull;
    workAtStart_ = base_WorkCount();
    // The period starts at the first tick, not at construction, so the first hour is measured from
    // when ticking began.
    if (periodStart_ == std::chrono::system_clock::time_point{}) periodStart_ = now_();
}

void IdleTickFold::line(const std::string& text) {
    if (!holding_) {
        inner_.line(text);
        return;
    }
    held_.push_back(text);
    // Once released, holding_ is false, so the rest of the tick's lines go straight through.
    if (warnsOrFails(text) || base_WorkCount() != workAtStart_) release();
}

void IdleTickFold::release() {
    holding_ = false;
    // Counts come before the held lines, so the summary of earlier idle ticks precedes the busy
    // tick in the log.
    writeCounts();
    std::vector<std::string> lines;
    lines.swap(held_);
    for (const std::string& l : lines) inner_.line(l);
}

void IdleTickFold::EndTick(bool idle, bool paused) {
    if (!holding_) return;
    // A tick the engine calls idle still counts as busy when work was done during it.
    if (!idle || base_WorkCount() != workAtStart_) {
        release();
        return;
    }
    holding_ = false;
    held_.clear();
    if (!explained_) {
        explained_ = true;
        write("Ticks that find nothing to do are folded into one line per hour (FoldIdleTicks=N in [Tobrix] shows "
              "every tick).");
    }
    ++(paused ? pausedTicks_ : idleTicks_);
    ++foldedTotal_;
    // The counts come out at the first idle tick an hour or more after the period began, so an
    // hour with no idle tick writes nothing.
    if (now_() - periodStart_ >= kPeriod) writeCounts();
}

void IdleTickFold::Flush() {
    if (holding_) release();
    writeCounts();
}

void IdleTickFold::writeCounts() {
    if (idleTicks_ > 0)
        write("idle: " + std::to_string(idleTicks_) + (idleTicks_ == 1 ? " tick" : " ticks") + ", nothing waiting");
    if (pausedTicks_ > 0)
        write("paused: " + std::to_string(pausedTicks_) + (pausedTicks_ == 1 ? " tick" : " ticks") +
              " with every service row outside its time window");
    idleTicks_ = pausedTicks_ = 0;
    periodStart_ = now_();
}

void IdleTickFold::write(const std::string& message) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now_());
    std::tm tm{};
    localtime_r(&t, &tm);
    inner_.line(syss_FormatMemoLine(message, lmtInformation, ldNone, tm));
}

}  // namespace tobrix
