/*
 * Checks an integer fraction that is kept in lowest terms with a positive denominator.
 * ExpectFraction compares numerator and denominator separately, so an unreduced result such as 2/4
 * fails even where its value is right. The tests go through construction, arithmetic, comparison,
 * text in both directions and the remainder of a division, and end with the check that stops the
 * program on a zero denominator.
 */
#include "core/model/Fraction.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FractionCase
{
    int32_t numerator;
    int32_t denominator;
    int32_t expectedNumerator;
    int32_t expectedDenominator;
};

void ExpectFraction(const CFraction& f, int32_t numerator, int32_t denominator)
{
    EXPECT_EQ(f.Numerator(), numerator);
    EXPECT_EQ(f.Denominator(), denominator);
}

} // namespace

TEST(CFraction, ConstructionNormalizes)
{
    // The sign moves to the numerator and the common factor is divided out: 2/-4 becomes -2/4 and
    // then -1/2. Zero always ends as 0/1, whatever the denominator was.
    const FractionCase cases[] = {
        {2, -4, -1, 2}, {0, -7, 0, 1},  {-6, -4, 3, 2}, {6, 3, 2, 1},
        {5, 1, 5, 1},   {-3, 9, -1, 3}, {1, -1, -1, 1}, {CFraction::kUnset, 1, 32767, 1}};
    for (const FractionCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
        ExpectFraction(CFraction(c.numerator, c.denominator), c.expectedNumerator,
                       c.expectedDenominator);
    }
}

TEST(CFraction, ArithmeticStaysReduced)
{
    ExpectFraction(CFraction(1, 2) + CFraction(1, 3), 5, 6);
    ExpectFraction(CFraction(1, 2) - CFraction(1, 3), 1, 6);
    ExpectFraction(CFraction(1, 6) + CFraction(1, 3), 1, 2);
    ExpectFraction(CFraction(1, 4) + CFraction(3, 4), 1, 1);
    ExpectFraction(CFraction(1, 2) - CFraction(1, 2), 0, 1);
    ExpectFraction(CFraction(3, 4) - CFraction(1, 4), 1, 2); // equal denominators
    ExpectFraction(CFraction(1, 4) - CFraction(3, 4), -1, 2);
    ExpectFraction(CFraction(5, 3) - CFraction(1, 2), 7, 6);
    ExpectFraction(CFraction(-1, 2) + CFraction(1, 3), -1, 6);

    CFraction f(1, 2);
    // The prefix forms return the new value, the postfix forms the old one. The value runs 1/2,
    // 3/2, 5/2, 3/2, 1/2, so f++ shows 3/2 while leaving 5/2 behind.
    ExpectFraction(++f, 3, 2);
    ExpectFraction(f++, 3, 2);
    ExpectFraction(f, 5, 2);
    ExpectFraction(f--, 5, 2);
    ExpectFraction(--f, 1, 2);
    f = -4;
    ExpectFraction(f, -4, 1);
}

TEST(CFraction, ComparesByValue)
{
    EXPECT_TRUE(CFraction(1, 2) < CFraction(2, 3));
    EXPECT_FALSE(CFraction(2, 3) < CFraction(1, 2));
    EXPECT_TRUE(CFraction(2, 3) > CFraction(1, 2));
    EXPECT_TRUE(CFraction(-1, 2) < CFraction(1, 3));
    EXPECT_TRUE(CFraction(1, 3) < CFraction(2, 3));
    // Equal values are not less than each other, even when they were given in different terms.
    EXPECT_FALSE(CFraction(1, 2) < CFraction(2, 4));
    EXPECT_EQ(CFraction(2, 4), CFraction(1, 2));
    EXPECT_NE(CFraction(1, 2), CFraction(1, 3));
    // A large numerator must not overflow the cross products: 1073741824 * 2
    // is 2^31, which in 32 bits wraps to the most negative number.
    EXPECT_FALSE(CFraction(1073741824, 3) < CFraction(3, 2));
    EXPECT_TRUE(CFraction(3, 2) < CFraction(1073741824, 3));
    // The cross products are 2147483647 * 3 = 6442450941 and 2147483645 * 2 = 4294967290, both
    // beyond 32 bits.
    EXPECT_TRUE(CFraction(2147483647, 2) > CFraction(2147483645, 3));
}

TEST(CFraction, GcdAndLcm)
{
    // The sign of an argument does not reach the result.
    EXPECT_EQ(CFraction::Gcd(12, -18), 6);
    EXPECT_EQ(CFraction::Gcd(7, 5), 1);
    EXPECT_EQ(CFraction::Gcd(1, 10), 1);
    // A zero argument gives 1 here, not the other argument as in the usual definition.
    EXPECT_EQ(CFraction::Gcd(0, 10), 1);
    EXPECT_EQ(CFraction::Lcm(4, 6), 12);
    EXPECT_EQ(CFraction::Lcm(3, 5), 15);
}

TEST(CFraction, ToString)
{
    EXPECT_EQ(CFraction(3).ToString(), "3");
    EXPECT_EQ(CFraction(-1, 2).ToString(), "-1/2");
    // Zero is held as 0/1, and a denominator of 1 is not printed.
    EXPECT_EQ(CFraction(0, 5).ToString(), "0");
}

TEST(CFraction, FromStringReadsEveryForm)
{
    struct Case
    {
        std::string text;
        int32_t numerator;
        int32_t denominator;
    };
    // Parsing is lenient. Empty text, a lone sign and "3/" succeed with zero, a comma is passed
    // over, and a minus between digits is dropped, so "2-3" reads as 23. Decimals become a
    // fraction that is then reduced: "1.50" is 150/100, which gives 3/2. Twelve decimals are
    // accepted although 10^12 does not fit into 32 bits.
    const Case cases[] = {
        {"3", 3, 1},      {"-1/2", -1, 2}, {"+2", 2, 1},  {"1.50", 3, 2},  {"0.5", 1, 2},
        {"3/", 0, 1},     {"", 0, 1},      {"-", 0, 1},   {"4/6", 2, 3},   {"1,000", 1000, 1},
        {" -2 e", -2, 1}, {"2-3", 23, 1},  {".25", 1, 4}, {"-0.5", -1, 2}, {"0.500000000000", 1, 2},
        {"/3", 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        // Starting from 7/3 shows that the rows expecting 0/1 really overwrite the value.
        CFraction f(7, 3);
        ASSERT_TRUE(f.FromString(c.text));
        ExpectFraction(f, c.numerator, c.denominator);
    }
}

TEST(CFraction, FromStringRefusesBadNumbersAndKeepsValue)
{
    // Refused are zero denominators, also when written as 000, parts above 2147483647 such as
    // 3000000000, and a decimal with 19 places.
    const std::string bad[] = {"1/0",
                               "5/000",
                               "3000000000",
                               "1/3000000000",
                               "99999999999999999999999",
                               "0.1234567890123456789"};
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        CFraction f(7, 3);
        std::string error;
        EXPECT_FALSE(f.FromString(text, &error));
        EXPECT_NE(error.find("fraction \""), std::string::npos) << error;
        ExpectFraction(f, 7, 3);
    }
    CFraction f;
    EXPECT_FALSE(f.FromString("1/0")); // without a message sink too
}

TEST(CFraction, DivRemainder)
{
    // The result is the fractional part of the quotient, not the integer remainder: 6/4 is 3/2,
    // which leaves 1/2. It is cut toward zero, so -6/4 leaves -1/2 and not 1/2.
    ExpectFraction(CFraction(6).DivRemainder(4), 1, 2);
    ExpectFraction(CFraction(4).DivRemainder(4), 0, 1);
    ExpectFraction(CFraction(10).DivRemainder(4), 1, 2);
    ExpectFraction(CFraction(5).DivRemainder(4), 1, 4);
    ExpectFraction(CFraction(-6).DivRemainder(4), -1, 2);
    // A negative divisor moves its sign to the numerator first.
    ExpectFraction(CFraction(6).DivRemainder(-4), -1, 2);
    ExpectFraction(CFraction(3).DivRemainder(-1), 0, 1);
}

TEST(CFractionDeathTest, ZeroDenominatorIsInternalMisuse)
{
    // The text is a regular expression matched against the error output of a child process, hence
    // the escaped brackets.
    EXPECT_DEATH(CFraction(1, 0), "m_fraction\\[1\\] != 0");
}
