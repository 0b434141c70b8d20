// The queue lock on the SQL Server side: sp_getapplock owned by the session,
// refused at once to a second session, freed when the holder's connection ends.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TsqlEngine.h"
#include "app/QueueLock.h"

namespace tobrix {
namespace {

TEST(QueueLockOnEngineTest, TheSessionLockIsExclusiveAndGoesWithTheConnection) {
    TOBRIX_REQUIRE_TSQL();
    auto first = test::openTsql();
    auto second = test::openTsql();
    TQueueLock a, b;
    ASSERT_EQ(a.Acquire(*first, "tobrix", "WEB", "01", "001"), TQueueLock::Result::Taken) << a.Error();
    EXPECT_EQ(b.Acquire(*second, "tobrix", "WEB", "01", "001"), TQueueLock::Result::Held) << b.Error();
    // A quote in a name stays part of the name.
    EXPECT_EQ(b.Acquire(*second, "tobrix", "WEB'S", "01", "001"), TQueueLock::Result::Taken) << b.Error();
    b.Release();
    // Released by hand, the lock is free for the other session.
    a.Release();
    EXPECT_EQ(b.Acquire(*second, "tobrix", "WEB", "01", "001"), TQueueLock::Result::Taken) << b.Error();
    // A connection that ends (a killed service) frees its lock.
    EXPECT_EQ(a.Acquire(*first, "tobrix", "WEB", "01", "001"), TQueueLock::Result::Held);
    second->close();
    // The server ends the session a moment after the connection closes.
    TQueueLock::Result r = TQueueLock::Result::Held;
    for (int i = 0; i < 100 && r == TQueueLock::Result::Held; ++i) {
        r = a.Acquire(*first, "tobrix", "WEB", "01", "001");
        if (r == TQueueLock::Result::Held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(r, TQueueLock::Result::Taken) << a.Error();
}

}  // namespace
}  // namespace tobrix
