/*
 * Checks in a child process that TrapNumericStop reports its code on stderr and exits with it,
 * null counting as 1.
 */
#include "platform/NumericStop.h"

#include <gtest/gtest.h>

namespace {

TEST(NumericStopDeathTest, ReportsTheCodeAndExitsWithIt)
{
    const int code = 7;
    EXPECT_EXIT(TrapNumericStop(&code), ::testing::ExitedWithCode(7),
                "Trapped FORTRAN STOP with passed value 7\n");
    EXPECT_EXIT(TrapNumericStop(nullptr), ::testing::ExitedWithCode(1),
                "Trapped FORTRAN STOP with passed value 1\n");
}

} // namespace
