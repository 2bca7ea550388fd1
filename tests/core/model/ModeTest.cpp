/*
 * Pins down CModeList, a list of named entries that each carry a frequency and an optional set of
 * displacement vectors. Entries are added first and filled in by index afterwards; entry 0 has to
 * hold vectors before the list reports displacements at all.
 */
#include "core/model/Mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Copies the raw bits out, because a NaN compares unequal even to itself and could not be checked
// with ==.
uint64_t Bits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Each component is distinct: vector i is (base + i, base + i + 0.25, base + i + 0.5), so a
// mixed-up index or axis shows.
std::vector<CVector> Vectors(int count, double base)
{
    std::vector<CVector> vectors;
    for (int i = 0; i < count; ++i)
        vectors.emplace_back(base + i, base + i + 0.25, base + i + 0.5);
    return vectors;
}

} // namespace

TEST(CModeList, EmptyListHasNothing)
{
    CModeList list;
    EXPECT_EQ(list.Count(), 0u);
    // LastIndex is 0 here as well, so it cannot tell whether an entry exists; Count can.
    EXPECT_EQ(list.LastIndex(), 0u);
    EXPECT_FALSE(list.HasDisplacements());
    std::vector<CVector> out = Vectors(2, 1.0);
    EXPECT_FALSE(list.GetDisplacements(0, out));
    // A failed bulk read empties the caller's vector, whereas a failed single read leaves its
    // output alone.
    EXPECT_TRUE(out.empty());
    CVector one(7, 8, 9);
    EXPECT_FALSE(list.GetDisplacement(0, 0, one));
    EXPECT_EQ(one.x, 7);
}

TEST(CModeList, NewEntryHasTheUnsetFrequency)
{
    CModeList list;
    list.Add("Equilibrium", "");
    list.Add("1234.50", "A1");
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.LastIndex(), 1u);
    EXPECT_EQ(list.Name(1), "1234.50");
    EXPECT_EQ(list.Label(1), "A1");
    // All exponent bits are set and the mantissa is not zero, which makes this a NaN. Comparisons
    // such as > 0 are therefore false for an unset frequency.
    EXPECT_EQ(Bits(list.Frequency(1)), 0x7FFF000000000000ull);
    EXPECT_TRUE(std::isnan(list.Frequency(1)));
    EXPECT_FALSE(list.Frequency(1) > 0.0);
    EXPECT_FALSE(list.Frequency(1) == list.Frequency(1));
    EXPECT_EQ(Bits(CMode().m_frequency), 0x7FFF000000000000ull);
    list.SetFrequency(1, 1234.5);
    EXPECT_EQ(list.Frequency(1), 1234.5);
}

TEST(CModeList, DisplacementsNeedTheEquilibriumEntry)
{
    CModeList list;
    list.Add("Equilibrium", "");
    list.Add("100.00", "");
    list.SetDisplacements(1, Vectors(3, 0.0));
    EXPECT_FALSE(list.HasDisplacements()); // entry 0 still has none
    list.SetDisplacements(0, Vectors(3, 10.0));
    EXPECT_TRUE(list.HasDisplacements());

    std::vector<CVector> out;
    ASSERT_TRUE(list.GetDisplacements(1, out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].y, 2.25);
    EXPECT_FALSE(list.GetDisplacements(2, out));
    EXPECT_TRUE(out.empty());

    CVector one;
    ASSERT_TRUE(list.GetDisplacement(0, 2, one));
    EXPECT_EQ(one.x, 12.0);
    EXPECT_EQ(one.z, 12.5);
    CVector untouched(-1, -1, -1);
    EXPECT_FALSE(list.GetDisplacement(0, 3, untouched)); // index equal to the count
    EXPECT_FALSE(list.GetDisplacement(2, 0, untouched));
    EXPECT_EQ(untouched.x, -1);
}

TEST(CModeList, CopyIsIndependentAndClearEmpties)
{
    CModeList list;
    list.Add("Equilibrium", "");
    list.SetDisplacements(0, Vectors(2, 0.0));
    CModeList copy;
    copy = list;
    // Replacing the source's vectors after the assignment shows that the copy holds its own: it
    // still has 2, not 1.
    list.SetDisplacements(0, Vectors(1, 5.0));
    std::vector<CVector> out;
    ASSERT_TRUE(copy.GetDisplacements(0, out));
    EXPECT_EQ(out.size(), 2u);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(copy.Count(), 1u);
}
