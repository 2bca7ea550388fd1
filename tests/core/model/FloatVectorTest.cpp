/*
 * Checks two three-component float types: one that stores the floor of each component, and one
 * whose ordering lets it serve as a map key.
 */
#include "core/model/FloatVector.h"

#include <gtest/gtest.h>

#include <map>

TEST(BoxVector, TakesTheFloorOfEachComponent)
{
    const BoxVector cell(FloatVector(1.9f, -0.5f, -2.0f));
    EXPECT_EQ(cell.x, 1.0f);
    EXPECT_EQ(cell.y, -1.0f); // floor, not truncation toward zero
    EXPECT_EQ(cell.z, -2.0f);
    EXPECT_TRUE(cell == BoxVector(1.0f, -0.1f, -1.5f));
    // The distance is taken between floored values: differences of 2, 2 and 2 give 4 + 4 + 4 = 12.
    EXPECT_FLOAT_EQ(cell.SquaredDistance(BoxVector(3.0f, 1.0f, 0.0f)), 12.0f);
}

TEST(FloatVector, OrdersByXThenYThenZAndKeysAMap)
{
    struct Case
    {
        FloatVector a;
        FloatVector b;
        bool less;
    };
    // A later component decides only when the earlier ones are equal.
    const Case cases[] = {{{0, 9, 9}, {1, 0, 0}, true},  {{1, 0, 9}, {1, 1, 0}, true},
                          {{1, 1, 0}, {1, 1, 1}, true},  {{1, 1, 1}, {1, 1, 1}, false},
                          {{2, 0, 0}, {1, 9, 9}, false}, {{1, 2, 0}, {1, 1, 9}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a.x << "," << c.a.y << "," << c.a.z);
        EXPECT_EQ(c.a < c.b, c.less);
    }
    std::map<FloatVector, int> keyed;
    keyed[FloatVector(1, 2, 3)] = 1;
    // Neither key is less than the other, so the map sees one key and this replaces the value.
    keyed[FloatVector(1, 2, 3)] = 2;
    keyed[FloatVector(3, 2, 1)] = 3;
    EXPECT_EQ(keyed.size(), 2u);
    EXPECT_FLOAT_EQ(FloatVector(1, 2, 3).SquaredDistance(FloatVector(0, 0, 0)), 14.0f);
}
