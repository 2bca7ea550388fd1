/*
 * Exercises CValue, which holds a number, a string, a binary or nothing, through its text form,
 * setters, getters and operators. Small builders make the operands, and tables of cases check both
 * the integer code a call returns and what it leaves in the value or output argument. Operations
 * overwrite their left operand with the result, or empty it and return a non-zero code when the
 * kinds do not fit. Number text is compared with the C library's own formatting over fixed and
 * generated values.
 */
#include "core/sheet/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

CValue Number(double x)
{
    CValue value;
    value.SetNumber(x);
    return value;
}

CValue Text(const std::string& text)
{
    CValue value;
    value.SetString(text);
    return value;
}

// Needs the explicit Clear: a default-constructed value is the number 0 and shows as "0.00000000",
// not as empty text.
CValue Empty()
{
    CValue value;
    value.Clear();
    return value;
}

std::string Shown(const CValue& value)
{
    std::string text;
    value.ToText(text);
    return text;
}

TEST(CValue, ShowsEachKindWithItsCode)
{
    CValue binary;
    binary.SetBinary(nullptr);
    CValue corrupted;
    // Forces a kind that the setters used here do not produce, to reach the fallback text
    // "Undefined!" with code 15.
    corrupted.SetKindForTest(7);
    const double inf = std::numeric_limits<double>::infinity();
    // Finite numbers show nine significant digits with trailing zeros kept, so 1 has eight
    // decimals and 0.5 has nine. 1234567890 takes the exponent form because its exponent, 9, is
    // not below the precision. Infinities and NaN give words and a non-zero code.
    struct Case
    {
        const char* name;
        CValue value;
        const char* text;
        int code;
    } cases[] = {
        {"default", CValue(), "0.00000000", 0},
        {"one", Number(1.0), "1.00000000", 0},
        {"half", Number(0.5), "0.500000000", 0},
        {"large", Number(1234567890.0), "1.23456789e+09", 0},
        {"plus infinity", Number(inf), "Huge!", 9},
        {"minus infinity", Number(-inf), "Huge!", 9},
        {"NaN", Number(kNaN), "Bad Number!", 10},
        {"string", Text("ab c"), "ab c", 0},
        {"empty", Empty(), "", 0},
        {"binary", binary, "Binary", 0},
        {"kind 7", corrupted, "Undefined!", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pre-filled so that a case fails if ToText appends to the text or leaves it alone.
        std::string text = "stale";
        EXPECT_EQ(c.value.ToText(text), c.code);
        EXPECT_EQ(text, c.text);
    }
}

// The number text against the C library's "%#.9g" over values where
// rounding, the switch to exponents and the kept zeros matter.
TEST(CValue, NumberTextIsPrintfsSharpNineG)
{
    // Several values sit at a change of form: 0.0001 stays fixed while 0.00001 takes an exponent,
    // and 999999999.5 rounds up to ten digits and so moves to the exponent form. 9.9999999949 must
    // round down to 9.99999999.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.5,
                                  0.0001,
                                  0.00001,
                                  123456789.0,
                                  1234567890,
                                  999999999.5,
                                  9.9999999949,
                                  9.999999995,
                                  0.1,
                                  1.0 / 3.0,
                                  -2.0 / 3.0e-7,
                                  1e100,
                                  1e-300,
                                  5e-324,
                                  1.7976931348623157e308,
                                  100000,
                                  1e9,
                                  99999.99999,
                                  -999999999.7,
                                  // ten digits ending in 5, and near them
                                  123456789.5,
                                  1.0000000005,
                                  0.12345678950000001,
                                  2.5000000015e-7,
                                  9999999995.0,
                                  -0.99999999950000002};
    // A xorshift generator with a fixed seed, so every run tests the same values; the state must
    // not be zero, or it would stay zero.
    uint64_t state = 88172645463325252ULL;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double x = 0.0;
        // Using the raw bits as a double spreads the samples over the whole exponent range.
        // Infinities and NaNs are skipped because they show as words.
        std::memcpy(&x, &state, sizeof x);
        if (std::isfinite(x))
            values.push_back(x);
        // Adds numbers of everyday size, from -1000 up to 1998999: 1234567 over 10^3, less 1000,
        // gives 234.567.
        values.push_back(static_cast<double>(state % 2000000) / std::pow(10.0, state % 23) - 1000);
    }
    // One text shown into again and again, as a sheet does, ends as a fresh one.
    std::string reused;
    for (const double x : values) {
        char printed[64];
        std::snprintf(printed, sizeof printed, "%#.9g", x);
        // glibc drops the zeros when rounding carries into the exponent
        // form (999999999.5 gives "1.e+09"); the format keeps them.
        std::string expected = printed;
        // An 'e' right after the point means the eight decimals are gone: "1.e+09" becomes
        // "1.00000000e+09".
        const size_t carried = expected.find(".e");
        if (carried != std::string::npos)
            expected.insert(carried + 1, "00000000");
        ASSERT_EQ(Shown(Number(x)), expected) << "bits " << std::hex << [&] {
            uint64_t bits = 0;
            std::memcpy(&bits, &x, sizeof bits);
            return bits;
        }();
        (void)Number(x).ToText(reused);
        ASSERT_EQ(reused, expected);
    }
}

TEST(CValue, TextIntoABufferIsCutToItsSize)
{
    const CValue value = Text(std::string(5000, 'x'));
    char buffer[1024];
    // The filler makes strlen come out wrong if the terminator is missing or misplaced; 1023
    // characters must precede it.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(value.ToText(buffer, sizeof buffer), 0);
    EXPECT_EQ(std::strlen(buffer), sizeof buffer - 1);
    EXPECT_EQ(Shown(value).size(), 5000u);
    char small[4];
    EXPECT_EQ(Number(kNaN).ToText(small, sizeof small), 10);
    EXPECT_STREQ(small, "Bad");
}

TEST(CValue, SettersResetTheOtherMembers)
{
    CValue value = Text("abc");
    value.SetNumber(2.0);
    EXPECT_TRUE(value.GetString().empty());
    value.SetString("x");
    // The form without an argument reads the stored number even from a string value, which lets
    // the test see that SetString reset it.
    EXPECT_EQ(value.GetNumber(), 0.0);
    value.SetBinary(nullptr);
    EXPECT_TRUE(value.GetString().empty());
    EXPECT_EQ(value.GetType(), CValue::kBinary);
}

TEST(CValue, GettersAnswerTheirCodes)
{
    double number = 1.0;
    EXPECT_EQ(Text("1").GetNumber(number), 18);
    uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    // On a wrong kind the output is overwritten with this NaN. Bits are compared because a NaN is
    // unequal even to itself.
    EXPECT_EQ(bits, 0x7FFF000000000000ULL);
    EXPECT_EQ(Number(2.5).GetNumber(number), 0);
    EXPECT_EQ(number, 2.5);

    // Conversion truncates toward zero, clamps at the int limits and maps NaN to 0, each with code
    // 0. Text and empty values also give 0 but with code 18, so the code must be read to tell them
    // from a real zero.
    struct IntegerCase
    {
        CValue value;
        int code;
        int integer;
    } integers[] = {
        {Number(2.9), 0, 2},
        {Number(-2.9), 0, -2},
        {Number(kNaN), 0, 0},
        {Number(1e300), 0, std::numeric_limits<int>::max()},
        {Number(-1e300), 0, std::numeric_limits<int>::min()},
        {Text("3"), 18, 0},
        {Empty(), 18, 0},
    };
    for (const IntegerCase& c : integers) {
        SCOPED_TRACE(Shown(c.value));
        int integer = 99;
        EXPECT_EQ(c.value.GetInteger(integer), c.code);
        EXPECT_EQ(integer, c.integer);
    }

    std::string text = "stale";
    EXPECT_EQ(Number(1.0).GetString(text), 6);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(Text("it").GetString(text), 0);
    EXPECT_EQ(text, "it");
}

using Operation = std::function<int(CValue&, const CValue&)>;

TEST(CValue, OperationsChangeTheLeftOperandOrEmptyIt)
{
    const Operation add = [](CValue& a, const CValue& b) { return a.Add(b); };
    const Operation subtract = [](CValue& a, const CValue& b) { return a.Subtract(b); };
    const Operation multiply = [](CValue& a, const CValue& b) { return a.Multiply(b); };
    const Operation divide = [](CValue& a, const CValue& b) { return a.Divide(b); };
    const Operation power = [](CValue& a, const CValue& b) { return a.Power(b); };
    const Operation equal = [](CValue& a, const CValue& b) { return a.EqualTo(b); };
    const Operation notEqual = [](CValue& a, const CValue& b) { return a.NotEqualTo(b); };
    const Operation less = [](CValue& a, const CValue& b) { return a.LessThan(b); };
    const Operation lessOrEqual = [](CValue& a, const CValue& b) { return a.LessOrEqual(b); };
    const Operation greater = [](CValue& a, const CValue& b) { return a.GreaterThan(b); };
    const Operation greaterOrEqual = [](CValue& a, const CValue& b) { return a.GreaterOrEqual(b); };
    const Operation either = [](CValue& a, const CValue& b) { return a.Or(b); };
    const Operation both = [](CValue& a, const CValue& b) { return a.And(b); };
    CValue binary;
    binary.SetBinary(nullptr);
    // A string on either side of Add joins the shown texts. Comparing a number with a string also
    // uses the number's shown text, so 2 equals '2.00000000' but 1 does not equal '1'. NaN follows
    // IEEE rules in comparisons but counts as true in Or and And. Strings compare as unsigned
    // bytes: 0xE9 is 233 and sorts after 'z' at 122. Division by zero returns code 0 and leaves
    // infinity or NaN. Unfit kinds give 21 in these cases, except for 18 from Power, Or and And.
    struct Case
    {
        const char* name;
        CValue left;
        Operation operation;
        CValue right;
        int code;
        const char* text; // of the left operand afterwards
    } cases[] = {
        {"3 + 'x'", Number(3), add, Text("x"), 0, "3.00000000x"},
        {"'x' + 3", Text("x"), add, Number(3), 0, "x3.00000000"},
        {"'a' + 'b'", Text("a"), add, Text("b"), 0, "ab"},
        {"1 + 2", Number(1), add, Number(2), 0, "3.00000000"},
        {"1 + empty", Number(1), add, Empty(), 21, ""},
        {"'a' - 1", Text("a"), subtract, Number(1), 21, ""},
        {"2 * 'b'", Number(2), multiply, Text("b"), 21, ""},
        {"1 / 0", Number(1), divide, Number(0), 0, "Huge!"},
        {"0 / 0", Number(0), divide, Number(0), 0, "Bad Number!"},
        {"'a' ^ 2", Text("a"), power, Number(2), 18, ""},
        {"2 ^ 10", Number(2), power, Number(10), 0, "1024.00000"},
        {"1 == '1'", Number(1), equal, Text("1"), 0, "0.00000000"},
        {"2 == '2.00000000'", Number(2), equal, Text("2.00000000"), 0, "1.00000000"},
        {"'a' == 'a'", Text("a"), equal, Text("a"), 0, "1.00000000"},
        {"NaN == NaN", Number(kNaN), equal, Number(kNaN), 0, "0.00000000"},
        {"NaN != 1", Number(kNaN), notEqual, Number(1), 0, "1.00000000"},
        {"NaN < 1", Number(kNaN), less, Number(1), 0, "0.00000000"},
        {"NaN >= 1", Number(kNaN), greaterOrEqual, Number(1), 0, "0.00000000"},
        {"'abc' < 'abd'", Text("abc"), less, Text("abd"), 0, "1.00000000"},
        {"'B' < 'a'", Text("B"), less, Text("a"), 0, "1.00000000"},
        {"'ab' < 'abc'", Text("ab"), less, Text("abc"), 0, "1.00000000"},
        {"'abc' <= 'ab'", Text("abc"), lessOrEqual, Text("ab"), 0, "0.00000000"},
        {"'\\xe9' > 'z'", Text("\xe9"), greater, Text("z"), 0, "1.00000000"},
        {"2 > 1", Number(2), greater, Number(1), 0, "1.00000000"},
        {"2 <= 2", Number(2), lessOrEqual, Number(2), 0, "1.00000000"},
        {"binary == 1", binary, equal, Number(1), 21, ""},
        {"1 != empty", Number(1), notEqual, Empty(), 21, ""},
        {"0 || NaN", Number(0), either, Number(kNaN), 0, "1.00000000"},
        {"0 || 0", Number(0), either, Number(0), 0, "0.00000000"},
        {"NaN && 0", Number(kNaN), both, Number(0), 0, "0.00000000"},
        {"NaN && 2", Number(kNaN), both, Number(2), 0, "1.00000000"},
        {"'a' || 1", Text("a"), either, Number(1), 18, ""},
        {"1 && 'a'", Number(1), both, Text("a"), 18, ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rightBefore = Shown(c.right);
        EXPECT_EQ(c.operation(c.left, c.right), c.code);
        EXPECT_EQ(Shown(c.left), c.text);
        if (c.code != 0) {
            // Empty text could also come from an empty string, so the kind is checked too.
            EXPECT_EQ(c.left.GetType(), CValue::kEmpty);
        }
        EXPECT_EQ(Shown(c.right), rightBefore);
    }
}

TEST(CValue, AComparisonWithAStringLeavesANumber)
{
    CValue left = Text("a");
    EXPECT_EQ(left.EqualTo(Text("a")), 0);
    // The result replaces the operand's kind as well as its content, so a caller that still needs
    // the string must copy it first.
    EXPECT_EQ(left.GetType(), CValue::kNumber);
    EXPECT_TRUE(left.GetString().empty());
}

TEST(CValue, MinusIsAScaleThatRefusesStrings)
{
    CValue value = Number(2);
    EXPECT_EQ(value.Scale(-1.0), 0);
    EXPECT_EQ(value.GetNumber(), -2.0);
    CValue text = Text("a");
    // The code is 21, as for Multiply with a string, and not the 18 that the number getters give.
    EXPECT_EQ(text.Scale(-1.0), 21);
    EXPECT_EQ(text.GetType(), CValue::kEmpty);
}

} // namespace
