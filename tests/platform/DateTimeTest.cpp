/*
 * Compares GetLocalDateTime with the C library's localtime_r for the same second, and checks that
 * a null record is accepted.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(GetLocalDateTime, MatchesLocalTimeOfTheSameSecond)
{
    // Retry until the second did not change around the call.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const time_t before = time(nullptr);
        DateTimeRecord record;
        GetLocalDateTime(&record);
        if (time(nullptr) != before)
            continue;
        tm local = {};
        ASSERT_NE(localtime_r(&before, &local), nullptr);
        EXPECT_EQ(record.year, local.tm_year + 1900);
        EXPECT_EQ(record.month, local.tm_mon + 1);
        // tm_wday runs from Sunday as 0 to Saturday as 6, the record from Monday as 1 to Sunday as
        // 7, so only Sunday needs converting.
        EXPECT_EQ(record.dayOfWeek, local.tm_wday == 0 ? 7 : local.tm_wday);
        EXPECT_EQ(record.day, local.tm_mday);
        EXPECT_EQ(record.hour, local.tm_hour);
        EXPECT_EQ(record.minute, local.tm_min);
        EXPECT_EQ(record.second, local.tm_sec);
        EXPECT_LT(record.milliseconds, 1000);
        EXPECT_GE(record.dayOfWeek, 1);
        EXPECT_LE(record.dayOfWeek, 7);
        return;
    }
    FAIL() << "the clock kept changing second";
}

TEST(GetLocalDateTime, NullRecordIsIgnored)
{
    // Passes by returning normally; there is no result to compare.
    GetLocalDateTime(nullptr);
}
