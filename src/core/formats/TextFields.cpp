/*
 * Turns pieces of text lines into numbers, and raw text into lines and labels fit for a reader or
 * a message. A real number takes two steps: FieldNumber skips blanks and one plus sign, tries the
 * quick PlainDecimal, and hands whatever that declines to std::from_chars. Nothing is kept between
 * calls, so the functions may be called in any order; only ReadWholeLine moves its stream on.
 */
#include "core/formats/TextFields.h"

#include "core/storage/Stream.h"
#include "core/storage/Token.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {
// A plain loop: the field is short, and find_first_not_of calls memchr for every character.
std::string_view SkipBlanks(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    return text.substr(start);
}
} // namespace

std::optional<double> PlainDecimal(std::string_view field, std::size_t& length)
{
    constexpr std::ptrdiff_t kMaxDigits = 15;
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Pointers and unsigned digits: the readers call this for every
    // coordinate, and a wrapped value of too many digits is refused below.
    const char* const pStart = field.data();
    const char* const pEnd = pStart + field.size();
    const char* p = pStart;
    const bool negative = p != pEnd && *p == '-';
    if (negative)
        ++p;
    // A character below '0' wraps to a huge unsigned value, so the single test "< 10" rejects
    // characters on both sides of the digits.
    const auto digit = [](char c) { return static_cast<unsigned>(c - '0'); };
    uint64_t digits = 0;
    const char* const pWhole = p;
    for (; p != pEnd && digit(*p) < 10; ++p)
        digits = digits * 10 + digit(*p);
    std::ptrdiff_t count = p - pWhole;
    std::ptrdiff_t fraction = 0;
    if (p != pEnd && *p == '.') {
        const char* const pFraction = ++p;
        for (; p != pEnd && digit(*p) < 10; ++p)
            digits = digits * 10 + digit(*p);
        fraction = p - pFraction;
        // "5." is declined here and left to from_chars, which reads it as 5.
        if (fraction == 0)
            return std::nullopt;
        count += fraction;
    }
    // Leading zeros count towards the 15 digits. A second point or an exponent also sends the
    // field to the general parser.
    if (count == 0 || count > kMaxDigits || (p != pEnd && (*p == 'e' || *p == 'E' || *p == '.')))
        return std::nullopt;
    length = static_cast<std::size_t>(p - pStart);
    // For "-12.345" the digits are 12345 and the fraction 3: 12345 / 1000 gives 12.345, then the
    // sign is applied. Negating the double keeps "-0" a negative zero.
    const double value = static_cast<double>(digits) / kPowersOfTen[fraction];
    return negative ? -value : value;
}

bool IsBlankField(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

int32_t FieldInt(std::string_view text)
{
    std::string_view field = SkipBlanks(text);
    if (!field.empty() && field.front() == '+')
        field.remove_prefix(1);
    return LeadingInt(field);
}

std::optional<double> FieldNumber(std::string_view text)
{
    std::string_view field = SkipBlanks(text);
    // from_chars takes no '+'; a sign after it would be a second sign.
    if (field.size() > 1 && field.front() == '+' && field[1] != '-' && field[1] != '+')
        field.remove_prefix(1);
    std::size_t length = 0;
    if (const auto plain = PlainDecimal(field, length))
        return plain;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value,
                                           std::chars_format::general);
    // from_chars accepts "inf" and "nan" as numbers, so the isfinite test is what refuses them;
    // "1e999" already fails by its error code.
    if (ec != std::errc() || ptr == field.data() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string SingleLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

std::string ClipField(std::string_view text)
{
    constexpr std::size_t kClipLength = 20;
    if (text.size() <= kClipLength)
        return std::string(text);
    return std::string(text.substr(0, kClipLength)) + "...";
}

bool ReadWholeLine(CStream& stream, std::string& line)
{
    line.clear();
    std::array<char, 4096> buffer{};
    while (stream.GetLine(buffer.data(), static_cast<int32_t>(buffer.size()))) {
        const std::size_t length = std::strlen(buffer.data());
        // A piece of 4095 characters without a line end is only part of a line, so the loop goes
        // on. An empty piece passes the length test first, so back() is not called on an empty
        // string.
        line.append(buffer.data(), length);
        // GetLine cuts a line only where the buffer is full.
        if (length + 1 < buffer.size() || line.back() == '\n')
            return true;
    }
    // Reached when the data ends right after a full piece: what was gathered still counts as a
    // line.
    return !line.empty();
}
