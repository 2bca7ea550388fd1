#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CStream;

// Column and number helpers shared by the fixed-column and free-format
// chemistry text readers (molfile, PDB, XYZ).  Numbers never depend on the
// locale.

// Columns first..last (1-based, inclusive) of a line; the part that lies
// beyond the end of the line is simply missing (empty when all of it is).
// Inline: the readers call it for every field of every record, with constant
// columns the compiler folds.
inline std::string_view ColumnField(std::string_view line, std::size_t first, std::size_t last)
{
    if (first == 0 || first > line.size() || last < first)
        return {};
    return line.substr(first - 1, last - first + 1);
}
// True when the text holds only blanks, tabs, CR and LF (or nothing).
bool IsBlankField(std::string_view text);
// The integer at the start of a field after leading blanks and tabs, as C's
// atoi reads it: an optional sign and decimal digits, the rest ignored; 0
// when no digit follows.  Saturates at the 32-bit limits.
int32_t FieldInt(std::string_view text);
// The number at the start of a field after leading blanks and tabs (an
// optional sign, digits, a fraction and an exponent; the rest ignored).
// Null when there is no number or it is not finite.
std::optional<double> FieldNumber(std::string_view text);
// A plain decimal ("-12.345", "7", ".5") of at most 15 digits at the start
// of a field, read without the general parser: digits below 2^53 divided by
// an exact power of ten round once, so the value is the one from_chars (and
// strtod) gives; `length` becomes the characters it takes.  Null for anything
// else (an exponent, more digits, no digit, a '+'), which the general parser
// reads.  What follows the number is the caller's to judge ("0x1p3" gives 0).
std::optional<double> PlainDecimal(std::string_view field, std::size_t& length);
// The text with every CR and LF replaced by a blank, for a header line.
std::string SingleLine(std::string text);
// `text` clipped to 20 characters for a message.
std::string ClipField(std::string_view text);
// Reads one line whole, however long: the pieces into which the stream cuts
// a long line are joined.  The line end is kept as CStream::GetLine gives it
// (one "\n"; none on a last line without one).  False at the end of the data.
[[nodiscard]] bool ReadWholeLine(CStream& stream, std::string& line);
