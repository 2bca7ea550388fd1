#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CStream;

// What ScanToken found at the start of a text.
constexpr int kScanIdentifier = 1;
constexpr int kScanQuoted = 2;
constexpr int kScanNone = 5;

// Classes of the current token given by CToken::Classify.
constexpr int kTokenEnd = 0;
constexpr int kTokenIdentifier = 1;
constexpr int kTokenQuoted = 2;
constexpr int kTokenReal = 3;
constexpr int kTokenInteger = 4;
constexpr int kTokenOther = 5;
constexpr int kTokenEquals = 7;

// Scans one identifier (an ASCII letter, then letters, digits and "_") or one
// double-quoted text (\" and \\ are escapes) from the start of the text.
// Returns kScanIdentifier or kScanQuoted with the identifier, or the quoted
// content with its escapes resolved, in scanned; kScanNone otherwise (also for
// an unterminated quoted text).  end is the position after what was scanned.
int ScanToken(std::string_view text, std::size_t& end, std::string& scanned);

// Cuts a key=value text at its first "=": key is the text before it without
// trailing blanks, tabs and line ends, end the position of the "=" (the text's
// length when there is none).  Always returns 2.
int ScanKey(std::string_view text, std::size_t& end, std::string& key);

// Value of the longest leading decimal number of a token (optional sign,
// digits, fraction, exponent with E); 0.0 when there is none.  The words NAN
// and INF (as the text writers print them) stand for those values.  Never
// depends on the locale.
double LeadingDouble(std::string_view token);
// Value of the leading [+-]digits of a token, saturated to the int range; 0
// when there are none.
int LeadingInt(std::string_view token);

// A whole text stream split into tokens, walked by index.  Blanks separate
// tokens, every line end is a "\n" token, quoted texts stay whole with their
// quotes and case, bare words are upper-cased; the list ends with one empty token.
class CToken
{
public:
    // Replaces the list by the tokens of the stream's remaining lines.
    void ReadStream(CStream& stream);

    std::string Current() const;
    // ScanToken of the current token: an identifier, or a quoted text without
    // its quotes and with its escapes resolved; empty for anything else.
    std::string CurrentText() const;
    // The token offset (at least 1) places after the current one, line ends
    // counted; empty beyond the end.
    std::string Peek(int offset) const;
    // Moves to the next token (past line ends when skipLineEnds) and returns
    // it; at the end of the list returns an empty token and stays.
    std::string Next(bool skipLineEnds);
    // Next token that is not a line end: its leading integer (0 when none).
    int NextInt();
    // Next token that is not a line end: its leading real value (0.0 when none).
    double NextDouble();
    // count times: stores the value of the current token, then moves to the
    // next token that is not a line end.  False when the list ends first
    // (the values read stay).
    [[nodiscard]] bool ReadDoubles(double* pValues, std::size_t count);
    // The same with CurrentText; grows the list to count entries when shorter.
    [[nodiscard]] bool ReadStrings(std::vector<std::string>& strings, std::size_t count);
    // The class of the current token (kToken...); an integer or real value in
    // the out parameters for kTokenInteger and kTokenReal.
    int Classify(int& intValue, double& realValue) const;
    // Tokens other than line ends from the current one (included) up to the
    // first token equal to word ignoring case (not included); -1 when none.
    int CountUntil(std::string_view word) const;
    // Inserts a token before the position (at most before the end token).
    void InsertToken(int position, std::string text);

    // True on the end token (or when the list is empty).
    bool AtEnd() const;
    // Characters the list was made from; no item count read from it can
    // rightly exceed this.
    std::int64_t TextSize() const { return m_textSize; }

private:
    std::size_t Count() const;
    std::string_view View(std::size_t index) const;
    std::string_view CurrentView() const;
    void Advance(bool skipLineEnds);

    // The tokens' characters back to back; token i is m_chars from
    // m_starts[i] up to m_starts[i + 1] (one start more than there are tokens).
    std::string m_chars;
    std::vector<uint32_t> m_starts; // 32 bits: a text is below 2 GB, and half the memory
    int m_index = 0;
    std::int64_t m_textSize = 0;
    // The last CountUntil search, so that repeated searches for the same word
    // (per-atom records without an END) do not rescan the list each time.
    mutable std::string m_countWord;
    mutable int m_countFrom = -1;
    mutable int m_countFound = -1;
};
