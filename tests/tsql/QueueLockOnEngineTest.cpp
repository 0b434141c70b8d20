// The queue lock on the SQL Server side: sp_getapplock owned by the session,
// refused at once to a second session, freed when the holder's connection ends.
#include <gtest/gtest.h>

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
    EXPECT_EQ(a.Acquire(*first, "tobrix", "WEB", "01", "001"), TQueueLock::Result::Taken) << a.Error();
}

}  // namespace
}  // namespace tobrix
