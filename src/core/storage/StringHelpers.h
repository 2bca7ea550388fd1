#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Byte-wise helpers on 8-bit text used throughout the program for formatting
// messages and keys, trimming and case-folding keywords, splitting token lists
// and replacing text.  Functions that take a non-const reference change the
// string in place; the others return a new string.

// Replaces `out` by the printf-style result; results longer than 2046
// characters are cut.  Returns `out`.  Arguments may refer to `out` itself.
[[gnu::format(printf, 2, 3)]] std::string& FormatString(std::string& out, const char* format, ...);
// As FormatString, but appends the (cut) result to `out`.
[[gnu::format(printf, 2, 3)]] std::string& AppendFormat(std::string& out, const char* format, ...);

// The part of `text` before the first character found in `set`; all of it when none is.
std::string BeforeFirstOf(const std::string& text, const std::string& set);
// `text` with every double quote removed (backslashes stay).
std::string RemoveDoubleQuotes(const std::string& text);
// The first (last) `count` characters, or the whole text when it is not longer.
std::string StringLeft(const std::string& text, std::size_t count);
// At most `count` bytes of UTF-8 text, cut before a character rather than inside one.
std::string Utf8Left(const std::string& text, std::size_t count);
std::string StringRight(const std::string& text, std::size_t count);
// `count` characters from `pos`; empty when `pos` is past the end.
std::string SubString(const std::string& text, std::size_t pos, std::size_t count);
// The characters from `pos` to the end; empty when `pos` is past the end.
std::string SubStringFrom(const std::string& text, std::size_t pos);
// Removes everything from `pos` on (nothing when `pos` is past the end).
void EraseFrom(std::string& text, std::size_t pos);

// Case conversion with the C library's toupper/tolower on every byte
// (MakeUpper and ToUpper fold ASCII letters themselves, as the C library does).
void MakeUpper(std::string& text);
void MakeLower(std::string& text);
std::string ToUpper(const std::string& text);
std::string ToLower(const std::string& text);
// Compares the lower-cased copies: negative, 0 or positive.
int CompareNoCase(const std::string& a, const std::string& b);
// True when the texts are equal once lower-cased; allocates nothing.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Remove leading/trailing characters that belong to `set`; an empty set means
// blank, tab, LF and CR.  Trim does both ends with the same set.
void TrimRight(std::string& text, const std::string& set = std::string());
void TrimLeft(std::string& text, const std::string& set = std::string());
void Trim(std::string& text, const std::string& set = std::string());
// Remove leading/trailing copies of one character.
void TrimRightChar(std::string& text, char c);
void TrimLeftChar(std::string& text, char c);
void TrimChar(std::string& text, char c);

// Replaces every occurrence of `search` by `replacement`.  Occurrences are
// taken from the end towards the start, so of overlapping ones the rightmost
// win ("aaa", "aa" -> "aX") and inserted text is never searched again.  An
// empty `search` inserts the replacement before every character and at the end.
void ReplaceAll(std::string& text, const std::string& search, const std::string& replacement);
// The maximal runs of characters not in `delimiters`; never an empty token.
std::vector<std::string> SplitString(const std::string& text, const std::string& delimiters);
// Removes every `c` and returns how many were removed.
int RemoveChar(std::string& text, char c);

// The integer at the start of `text`: an optional '+' or '-', then decimal
// digits, read with std::from_chars.  A value beyond 32 bits saturates and
// sets `overflow`; `length` counts the characters read, so a caller can demand
// the whole text.
struct CLeadingInt
{
    int32_t value = 0;
    std::size_t length = 0;
    bool overflow = false;
};
// Null when no digit follows the sign (blanks are not skipped).
std::optional<CLeadingInt> ParseLeadingInt(std::string_view text);
