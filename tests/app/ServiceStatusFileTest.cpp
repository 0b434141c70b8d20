// The service's status file: written whole, read back, and tolerant of
// what later versions add.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "app/ServiceStatusFile.h"

namespace tobrix {
namespace {

// app_StatusFilePath percent-encodes each part, so the space in the application and the slash in
// the branch cannot split the name: " " becomes %20 and "/" becomes %2F.
TEST(ServiceStatusFile, RoundTripsAndNamesOneFilePerService) {
    test::TempDir dir;
    EXPECT_EQ(app_StatusFilePath(dir.path(), "WEB SHOP", "01", "0/1"),
              dir.path() + "/tobrix-status-WEB%20SHOP-01-0%2F1.json");
    // Every field is set so the round trip through the file compares all of them.
    ServiceStatus s;
    s.application = "WEB";
    s.company = "01";
    s.branch = "001";
    s.pid = 42;
    s.host = "shop-pc";
    s.state = "running";
    s.startedAt = "2024-12-11T12:00:00+01:00";
    s.updatedAt = "2024-12-11T12:01:00+01:00";
    s.tickNumber = 3;
    s.tickEndedAt = "2024-12-11T12:01:00+01:00";
    s.tickResult = "failed";
    // The last value, 2, is the failedTicksInARow read back below.
    s.rows.push_back(RowStatus{1, "store.db", "2024-12-11T12:01:00+01:00", "failed", "the shop could not be reached",
                               "the shop could not be reached", "2024-12-11T12:01:00+01:00", "", 2});
    const std::string path = app_StatusFilePath(dir.path(), "WEB", "01", "001");
    std::string why;
    ASSERT_TRUE(app_WriteStatusFile(path, s, why)) << why;
    ServiceStatus back;
    ASSERT_TRUE(app_ReadStatusFile(path, back, why)) << why;
    // Comparing the serialized forms checks every field at once.
    EXPECT_EQ(app_StatusToJson(back), app_StatusToJson(s));
    // Row looks a row up by both application id and database name; another name gives nullptr.
    ASSERT_NE(back.Row(1, "store.db"), nullptr);
    EXPECT_EQ(back.Row(1, "store.db")->failedTicksInARow, 2);
    EXPECT_EQ(back.Row(1, "other.db"), nullptr);
    // Only the file itself is left (the temporary one was renamed).
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// Members the reader does not know, such as "lock" and "counts", are skipped and a null lastTick
// leaves tickNumber at 0; format 2, text that is not JSON and an object without "format" are
// refused.
TEST(ServiceStatusFile, UnknownMembersAreIgnoredNewerFormatsAndOtherFilesRefused) {
    ServiceStatus s;
    std::string why;
    ASSERT_TRUE(app_StatusFromJson(R"({"format": 1, "lock": {"holder": "pc2"}, "rows": [{"appId": 7, "result": "ok",
                                       "counts": {"orders": 3}}], "lastTick": null})",
                                   s, why))
        << why;
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows[0].appId, 7);
    EXPECT_EQ(s.tickNumber, 0);
    EXPECT_FALSE(app_StatusFromJson(R"({"format": 2})", s, why));
    EXPECT_EQ(why, "written by a newer version (format 2)");
    EXPECT_FALSE(app_StatusFromJson("[Common]", s, why));
    EXPECT_FALSE(app_StatusFromJson(R"({"rows": []})", s, why));
    // A missing file gives the reason "no such file"; a write into a missing directory fails with
    // some reason.
    EXPECT_FALSE(app_ReadStatusFile("/nonexistent/status.json", s, why));
    EXPECT_EQ(why, "no such file");
    EXPECT_FALSE(app_WriteStatusFile("/nonexistent/dir/status.json", s, why));
    EXPECT_FALSE(why.empty());
}

// 25 characters is "YYYY-MM-DDThh:mm:ss" (19) plus an offset "+hh:mm" (6); index 10 is the 'T' and
// index 22 the colon inside the offset.
TEST(ServiceStatusFile, TimesAreIsoWithTheirOffset) {
    const std::string t = app_IsoTime(std::chrono::system_clock::from_time_t(0));
    ASSERT_EQ(t.size(), 25u) << t;
    EXPECT_EQ(t[10], 'T');
    EXPECT_EQ(t[22], ':');
}

}  // namespace
}  // namespace tobrix
