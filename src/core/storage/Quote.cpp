/*
 * Writes a text so that ScanToken can read it back as one token, bare when it is a plain
 * identifier and quoted otherwise.
 */
#include "core/storage/Quote.h"

#include "core/storage/Token.h"

#include <cstddef>

namespace {

bool IsPlainIdentifier(const std::string& text)
{
    std::size_t end = 0;
    std::string scanned;
    // The scan must reach the end: "ab c" starts with an identifier but still needs quotes.
    return ScanToken(text, end, scanned) == kScanIdentifier && end == text.size();
}

std::string Escaped(const std::string& text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

} // namespace

std::string QuoteIfNeeded(const std::string& text)
{
    return IsPlainIdentifier(text) ? text : Escaped(text);
}

std::string QuoteAlways(const std::string& text)
{
    return Escaped(text);
}
