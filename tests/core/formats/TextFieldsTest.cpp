/*
 * Checks FieldNumber first against a table of spellings with known results, then against
 * std::from_chars on many printed decimals. GeneralParse supplies the reference value and SameBits
 * compares it more strictly than == would.
 */
#include "core/formats/TextFields.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {
// What the general parser makes of a field, for comparing bit for bit.
double GeneralParse(std::string_view text)
{
    // Stays 0.0 if from_chars finds no number. It skips no leading blanks, so callers must strip
    // them first.
    double value = 0.0;
    (void)std::from_chars(text.data(), text.data() + text.size(), value,
                          std::chars_format::general);
    return value;
}

// The sign is compared apart because 0.0 == -0.0, and NaN needs its own clause because it never
// equals itself.
bool SameBits(double a, double b)
{
    return std::signbit(a) == std::signbit(b) && (a == b || (std::isnan(a) && std::isnan(b)));
}
} // namespace

TEST(TextFields, FieldNumberReadsNumbersAndStopsWhereTheyEnd)
{
    struct CCase
    {
        const char* text;
        bool number;
        double value;
    };
    // Reading stops where the number can no longer go on, so "-7.25-1.5", two columns run
    // together, gives -7.25. A value too large for a double is no number at all.
    const CCase cases[] = {
        {"  12.345", true, 12.345},
        {"-0.500", true, -0.5},
        {"+3.25", true, 3.25},
        {"\t7", true, 7.0},
        {".5", true, 0.5},
        {"-.25", true, -0.25},
        {"1.", true, 1.0},
        {"1.5e3", true, 1500.0},
        {"2E-2", true, 0.02},
        {"1e", true, 1.0},
        {"12.34.5", true, 12.34},
        {"3.5x", true, 3.5},
        {"-7.25-1.5", true, -7.25},
        {"1234567890.12345", true, 1234567890.12345},
        {"12345678901234567890", true, 12345678901234567890.0},
        {"", false, 0.0},
        {"    ", false, 0.0},
        {"-", false, 0.0},
        {".", false, 0.0},
        {"+-1", false, 0.0},
        {"abc", false, 0.0},
        {"nan", false, 0.0},
        {"inf", false, 0.0},
        {"1e999", false, 0.0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = FieldNumber(c.text);
        // Must stop the test on a mismatch, as *value below needs a value.
        ASSERT_EQ(value.has_value(), c.number);
        if (c.number)
            EXPECT_DOUBLE_EQ(*value, c.value);
    }
}

TEST(TextFields, FieldNumberGivesTheGeneralParsersBitsForFixedColumnDecimals)
{
    // Coordinates, occupancies and charges as fixed-column files spell them:
    // the result must not differ in the last bit from a correctly rounded read.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> spread(-99999.0, 99999.0);
    const char* formats[] = {"%8.3f", "%.6f", "%.1f", "%.0f", "%.15g", "%.17g", "%10.5f"};
    for (int i = 0; i < 20000; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, formats[i % 7], spread(random));
        const auto value = FieldNumber(text);
        ASSERT_TRUE(value.has_value()) << text;
        std::string_view field(text);
        // "%8.3f" pads short numbers with blanks, which FieldNumber skips but the reference parser
        // does not.
        field.remove_prefix(field.find_first_not_of(' '));
        ASSERT_TRUE(SameBits(*value, GeneralParse(field))) << text;
    }
    // Signed zeros and digit counts around the limit of exact integers: 9999999999999999 lies
    // above 2^53 and has to be rounded.
    for (const char* text : {"-0.000", "0.000", "-0", "000000000000001.5", "0.000000000000001",
                             "999999999999999", "9999999999999999", "0.1", "0.3", "-123.456"}) {
        const auto value = FieldNumber(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_TRUE(SameBits(*value, GeneralParse(text))) << text;
    }
}
