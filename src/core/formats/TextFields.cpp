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

// A plain decimal ("-12.345", "7") of at most 15 digits, read without the
// general parser: digits below 2^53 divided by an exact power of ten round
// once, so the value is the one from_chars gives.  Null for anything else
// (an exponent, more digits, no digit), which the general parser reads.
std::optional<double> PlainDecimal(std::string_view field)
{
    constexpr int kMaxDigits = 15;
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = !field.empty() && field[0] == '-';
    if (negative)
        ++i;
    const auto isDigit = [&field](std::size_t k) {
        return k < field.size() && field[k] >= '0' && field[k] <= '9';
    };
    int64_t digits = 0;
    int count = 0;
    int fraction = 0;
    for (; isDigit(i) && count <= kMaxDigits; ++i, ++count)
        digits = digits * 10 + (field[i] - '0');
    if (i < field.size() && field[i] == '.') {
        for (++i; isDigit(i) && count <= kMaxDigits; ++i, ++count, ++fraction)
            digits = digits * 10 + (field[i] - '0');
        if (fraction == 0)
            return std::nullopt;
    }
    if (count == 0 || count > kMaxDigits ||
        (i < field.size() && (field[i] == 'e' || field[i] == 'E' || field[i] == '.')))
        return std::nullopt;
    const double value = static_cast<double>(digits) / kPowersOfTen[fraction];
    return negative ? -value : value;
}
} // namespace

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
    if (const auto plain = PlainDecimal(field))
        return plain;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value,
                                           std::chars_format::general);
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
        line.append(buffer.data(), length);
        // GetLine cuts a line only where the buffer is full.
        if (length + 1 < buffer.size() || line.back() == '\n')
            return true;
    }
    return !line.empty();
}
