#include "core/formats/TextFields.h"

#include "core/storage/Stream.h"
#include "core/storage/Token.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {
std::string_view SkipBlanks(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}
} // namespace

std::string_view ColumnField(std::string_view line, std::size_t first, std::size_t last)
{
    if (first == 0 || first > line.size() || last < first)
        return {};
    return line.substr(first - 1, last - first + 1);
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
