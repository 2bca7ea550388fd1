// Built with NDEBUG: the consistency stops hold in release builds too.
#include "core/nninterp/NNInterpolation.h"

#include "NNTestData.h"

#include <gtest/gtest.h>

namespace {

// The process's exit status keeps the low eight bits of the code.
::testing::ExitedWithCode StoppedWith(int code)
{
    return ::testing::ExitedWithCode(code & 0xFF);
}

TEST(NNStopDeathTest, ConsistencyFailuresStopWithTheirCodes)
{
    NNTessellation noSlots(BoxLines(0, 1, 0, 1), {}, 100);
    EXPECT_EXIT(nnBuildTessellation(noSlots), StoppedWith(734),
                "Trapped FORTRAN STOP with passed value 734");
    NNTessellation noWorkspace(BoxLines(0, 1, 0, 1), {{0.5, 0.5}}, 0);
    EXPECT_EXIT(nnBuildTessellation(noWorkspace), StoppedWith(734), "734");

    NNTessellation t(BoxLines(0, 1, 0, 1), {{0.5, 0.5}}, 100);
    nnBuildTessellation(t);
    ASSERT_EQ(t.status, NN_OK);
    double v = 0.0;
    int side = 0;
    EXPECT_EXIT(nnBisectorParameter(t, {0, 0}, {1, 0}, 0, v, side), StoppedWith(715), "715");
    EXPECT_EXIT(nnNeighbourOffset(t, {0.5, 0.5}, 0), StoppedWith(742), "742");
}

} // namespace
