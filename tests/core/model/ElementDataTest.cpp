#include "core/model/ElementData.h"

#include <gtest/gtest.h>

#include <string>

TEST(ElementPeriodRow, RowBoundaries)
{
    const int cases[][2] = {{-3, 0}, {0, 0},  {1, 0},  {2, 0},  {3, 1},  {10, 1},
                            {11, 2}, {18, 2}, {19, 3}, {36, 3}, {37, 4}, {54, 4},
                            {55, 5}, {86, 5}, {87, 6}, {111, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(ElementPeriodRow(c[0]), c[1]);
    }
}

TEST(EstimateBondLength, TabulatedPairsScaledByBondType)
{
    struct Case
    {
        int elementA, hybridA, elementB, hybridB, type;
        double length;
    };
    const Case cases[] = {
        {6, 4, 6, 4, 1, 1.531},                                 // C-C single
        {6, 4, 6, 4, 2, 1.531 * 0.87},                          // double
        {6, 4, 6, 4, 3, 1.531 * 0.78},                          // triple
        {6, 4, 6, 4, 4, 1.531 * 0.73},                          // quadruple
        {6, 3, 6, 3, 5, 1.531 * 0.93},                          // aromatic
        {6, 4, 6, 4, 0, 1.531},                                 // generic counts as single
        {6, 4, 6, 4, 7, 1.531},        {6, 4, 17, 1, 1, 1.772}, // C-Cl
        {17, 1, 6, 4, 1, 1.772},                                // symmetric
        {1, 1, 1, 1, 1, 0.742},                                 // H-H, first entry
        {53, 1, 53, 1, 1, 2.666},                               // I-I, last entry
        {26, 6, 0, 7, 1, 2.091},                                // a centroid atom counts as carbon
        {0, 7, 26, 6, 1, 2.091},       {0, 1, 6, 4, 1, 1.096}, // any other dummy counts as hydrogen
        {29, 4, 17, 1, 1, 2.3},                                // Cu-Cl: no pair, rows 3 and 2
        {6, 4, 92, 4, 1, 2.1},                                 // C-U: rows 1 and 6
        {111, 4, 111, 4, 1, 2.9},                              // heaviest element, rows 6 and 6
        {2, 1, 10, 1, 2, 1.0 * 0.87},                          // He-Ne: rows 0 and 1, double
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.elementA) + "-" + std::to_string(c.elementB) + " type " +
                     std::to_string(c.type));
        EXPECT_NEAR(EstimateBondLength(c.elementA, c.hybridA, c.elementB, c.hybridB, c.type),
                    c.length, 1e-9);
    }
}

TEST(EstimateBondLength, ElementsOutsideTheTableUseTheRowFallback)
{
    // A reader may pass an unchecked element; the estimate must not read past
    // the pair table.
    EXPECT_NEAR(EstimateBondLength(200, 4, 6, 4, 1), 2.1, 1e-9);
    EXPECT_NEAR(EstimateBondLength(-5, 4, -5, 4, 1), 0.75, 1e-9);
}

TEST(IsotopeTable, DefaultsAndRows)
{
    EXPECT_EQ(IsotopeTable[0][0], 0);
    EXPECT_EQ(IsotopeTable[1][0], 1);
    EXPECT_EQ(IsotopeTable[1][1], 2);
    EXPECT_EQ(IsotopeTable[1][2], 3);
    EXPECT_EQ(IsotopeTable[1][3], 0);
    EXPECT_EQ(IsotopeTable[8][2], 17);
    // Tin and xenon fill all nine places.
    EXPECT_EQ(IsotopeTable[50][8], 112);
    EXPECT_EQ(IsotopeTable[54][8], 126);
    EXPECT_EQ(IsotopeTable[103][0], 262);

    const int cases[][2] = {{0, 0},    {1, 1},     {6, 12},  {17, 35}, {26, 56},
                            {92, 238}, {103, 262}, {104, 0}, {111, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(DefaultMassNumber(c[0]), c[1]);
    }
}
