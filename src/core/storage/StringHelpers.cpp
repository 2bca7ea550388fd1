#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string_view>

namespace {

// The work buffer of the formatting helpers: vsnprintf is given a limit of
// 2047, so at most 2046 characters remain.  Stored texts rely on this cut.
constexpr std::size_t kFormatLimit = 2047;
constexpr std::size_t kFormatMaxChars = kFormatLimit - 1;

// Formats on the stack into `buffer` (kFormatLimit characters), so a short
// text costs no large allocation; the characters kept.
std::size_t FormatInto(char* buffer, const char* format, va_list args)
{
    const int written = std::vsnprintf(buffer, kFormatLimit, format, args);
    return written < 0 ? 0 : std::min(static_cast<std::size_t>(written), kFormatMaxChars);
}

std::string FormatCut(const char* format, va_list args)
{
    char buffer[kFormatLimit];
    const std::size_t length = FormatInto(buffer, format, args);
    return std::string(buffer, length);
}

const char* const kBlankSet = " \t\n\r";

const std::string& EffectiveSet(const std::string& set)
{
    static const std::string blanks(kBlankSet);
    return set.empty() ? blanks : set;
}

} // namespace

std::string& FormatString(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = FormatCut(format, args);
    va_end(args);
    out = std::move(result);
    return out;
}

std::string& AppendFormat(std::string& out, const char* format, ...)
{
    // Straight from the stack buffer: a text of many lines (a large
    // molecule's calculation input) would otherwise make a heap string a line.
    char buffer[kFormatLimit];
    va_list args;
    va_start(args, format);
    const std::size_t length = FormatInto(buffer, format, args);
    va_end(args);
    out.append(buffer, length);
    return out;
}

std::string BeforeFirstOf(const std::string& text, const std::string& set)
{
    return text.substr(0, text.find_first_of(set));
}

std::string RemoveDoubleQuotes(const std::string& text)
{
    std::string result = text;
    RemoveChar(result, '"');
    return result;
}

std::string StringLeft(const std::string& text, std::size_t count)
{
    return text.size() > count ? text.substr(0, count) : text;
}

std::string Utf8Left(const std::string& text, std::size_t count)
{
    if (text.size() <= count)
        return text;
    std::size_t end = count;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string StringRight(const std::string& text, std::size_t count)
{
    return text.size() > count ? text.substr(text.size() - count) : text;
}

std::string SubString(const std::string& text, std::size_t pos, std::size_t count)
{
    return pos > text.size() ? std::string() : text.substr(pos, count);
}

std::string SubStringFrom(const std::string& text, std::size_t pos)
{
    return pos > text.size() ? std::string() : text.substr(pos);
}

void EraseFrom(std::string& text, std::size_t pos)
{
    if (pos < text.size())
        text.erase(pos);
}

void MakeUpper(std::string& text)
{
    // Names are upper-cased by the hundred thousand when a large part is
    // pasted: ASCII letters are folded here, only other bytes ask the locale.
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            c = static_cast<char>(std::toupper(byte));
        else if (byte >= 'a' && byte <= 'z')
            c = static_cast<char>(byte - ('a' - 'A'));
    }
}

void MakeLower(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string ToUpper(const std::string& text)
{
    std::string result = text;
    MakeUpper(result);
    return result;
}

std::string ToLower(const std::string& text)
{
    std::string result = text;
    MakeLower(result);
    return result;
}

int CompareNoCase(const std::string& a, const std::string& b)
{
    return ToLower(a).compare(ToLower(b));
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // Labels are compared by the thousand in every sheet pass: ASCII letters
    // are folded here, only other bytes ask the locale (as MakeUpper does).
    const auto fold = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            return std::tolower(byte);
        return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : static_cast<int>(byte);
    };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

void TrimRight(std::string& text, const std::string& set)
{
    std::size_t last = text.find_last_not_of(EffectiveSet(set));
    text.erase(last == std::string::npos ? 0 : last + 1);
}

void TrimLeft(std::string& text, const std::string& set)
{
    text.erase(0, text.find_first_not_of(EffectiveSet(set)));
}

void Trim(std::string& text, const std::string& set)
{
    TrimLeft(text, set);
    TrimRight(text, set);
}

void TrimRightChar(std::string& text, char c)
{
    TrimRight(text, std::string(1, c));
}

void TrimLeftChar(std::string& text, char c)
{
    TrimLeft(text, std::string(1, c));
}

void TrimChar(std::string& text, char c)
{
    TrimLeftChar(text, c);
    TrimRightChar(text, c);
}

void ReplaceAll(std::string& text, const std::string& search, const std::string& replacement)
{
    // Collect the occurrences from the right, each one ending at or before the
    // start of the one found before it, then rebuild the text once.
    const std::string_view view(text);
    std::vector<std::size_t> starts;
    std::size_t limit = view.size();
    for (;;) {
        std::size_t found = search.empty() ? limit : view.substr(0, limit).rfind(search);
        if (found == std::string_view::npos)
            break;
        starts.push_back(found);
        if (found == 0)
            break;
        limit = search.empty() ? found - 1 : found;
    }
    if (starts.empty())
        return;

    std::string result;
    result.reserve(text.size() + starts.size() * replacement.size());
    std::size_t copied = 0;
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        result.append(view.substr(copied, *it - copied));
        result += replacement;
        copied = *it + search.size();
    }
    result.append(view.substr(copied));
    text = std::move(result);
}

std::vector<std::string> SplitString(const std::string& text, const std::string& delimiters)
{
    std::vector<std::string> tokens;
    std::size_t start = text.find_first_not_of(delimiters);
    while (start != std::string::npos) {
        std::size_t end = text.find_first_of(delimiters, start);
        tokens.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = text.find_first_not_of(delimiters, end);
    }
    return tokens;
}

int RemoveChar(std::string& text, char c)
{
    auto newEnd = std::remove(text.begin(), text.end(), c);
    int removed = static_cast<int>(text.end() - newEnd);
    text.erase(newEnd, text.end());
    return removed;
}

std::optional<CLeadingInt> ParseLeadingInt(std::string_view text)
{
    // from_chars takes a '-' but not a '+'.
    const std::size_t start = !text.empty() && text[0] == '+' ? 1 : 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    if (first == last || *first == '+' || (start == 1 && *first == '-'))
        return std::nullopt;
    CLeadingInt result;
    const auto [ptr, ec] = std::from_chars(first, last, result.value);
    if (ec == std::errc::invalid_argument)
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        result.overflow = true;
        result.value = *first == '-' ? std::numeric_limits<int32_t>::min()
                                     : std::numeric_limits<int32_t>::max();
    }
    result.length = static_cast<std::size_t>(ptr - text.data());
    return result;
}
