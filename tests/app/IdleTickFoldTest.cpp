// The folding of idle ticks in the headless log: what is kept back, what
// comes out, and the hourly count.
#include <gtest/gtest.h>

#include <ctime>

#include "app/IdleTickFold.h"
#include "base/RowFaults.h"

namespace tobrix {
namespace {

class Recording : public LogSink {
public:
    void line(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

std::string messageOf(const std::string& line) {
    size_t p = line.find("]  ");
    return p == std::string::npos ? line : line.substr(p + 3);
}

class IdleFold : public ::testing::Test {
protected:
    IdleFold() { fold.SetEnabled(true); }
    void idleTick(bool paused = false) {
        fold.BeginTick(false);
        fold.line(" -> [01/01-00:00:00]  Connecting to Store Database...");
        fold.line(" <- [01/01-00:00:00]  No local triggers found to process.");
        fold.EndTick(true, paused);
        now += std::chrono::minutes(1);
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> m;
        for (const auto& l : sink.lines) m.push_back(messageOf(l));
        return m;
    }
    Recording sink;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::from_time_t(1700000000);
    IdleTickFold fold{sink, [this] { return now; }};
};

TEST_F(IdleFold, TheFirstTickIsShownAndIdleTicksFoldIntoOneLinePerHour) {
    fold.BeginTick(true);  // the first after start-up
    fold.line(" -> [01/01-00:00:00]  Connecting to Store Database...");
    fold.EndTick(true, false);
    EXPECT_EQ(sink.lines.size(), 1u);
    for (int i = 0; i < 60; ++i) idleTick();
    // 60 ticks a minute apart: the hour is over at the 61st tick's end.
    idleTick();
    const auto m = messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[1].rfind("Ticks that find nothing to do are folded into one line per hour", 0), 0u) << m[1];
    EXPECT_EQ(m[2], "idle: 61 ticks, nothing waiting");
    EXPECT_EQ(sink.lines[2].substr(0, 3), "  [");  // an information line
    EXPECT_EQ(fold.FoldedTicks(), 61);
    idleTick();
    EXPECT_EQ(sink.lines.size(), 3u);
    fold.Flush();  // the service stops: the count so far comes out
    EXPECT_EQ(messages().back(), "idle: 1 tick, nothing waiting");
}

TEST_F(IdleFold, AWarningOrWorkReleasesTheTickWithTheCountBeforeIt) {
    idleTick();
    idleTick(true);
    sink.lines.clear();
    // A warning: the tick's lines so far and the rest come out at once.
    fold.BeginTick(false);
    fold.line(" -> [01/01-00:00:00]  Connecting to Store Database...");
    EXPECT_TRUE(sink.lines.empty());
    fold.line("?  [01/01-00:00:00]  The shop did not answer GET wp-json/wc/v3/orders");
    fold.line(" <- [01/01-00:00:00]  No local triggers found to process.");
    fold.EndTick(false, false);
    std::vector<std::string> m = messages();
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0], "idle: 1 tick, nothing waiting");
    EXPECT_EQ(m[1], "paused: 1 tick with every service row outside its time window");
    EXPECT_EQ(m[2], "Connecting to Store Database...");
    EXPECT_EQ(m[4], "No local triggers found to process.");
    // Work done (a batch, a trigger, a shop write) releases the tick too.
    sink.lines.clear();
    fold.BeginTick(false);
    fold.line(" -> [01/01-00:00:00]  Local triggers found to process: 1");
    base_NoteWork();
    fold.line(" <- [01/01-00:00:00]  1 records processed.");
    fold.EndTick(false, false);
    EXPECT_EQ(sink.lines.size(), 2u);
    // A tick the engine reports as not idle (a failed row) is shown whole.
    sink.lines.clear();
    fold.BeginTick(false);
    fold.line(" -> [01/01-00:00:00]  Connecting to Store Database...");
    fold.EndTick(false, false);
    EXPECT_EQ(sink.lines.size(), 1u);
}

TEST_F(IdleFold, SwitchedOffEveryLinePassesAtOnce) {
    fold.SetEnabled(false);
    idleTick();
    idleTick();
    EXPECT_EQ(sink.lines.size(), 4u);
    EXPECT_EQ(fold.FoldedTicks(), 0);
}

}  // namespace
}  // namespace tobrix
