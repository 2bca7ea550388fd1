/*
 * Splits the text of a stream into tokens in one pass and then serves them by index.
 * CToken::ReadStream passes the stream piece by piece to CLineScanner, which appends characters
 * and start offsets straight into the token object's two stores; a token is later just the slice
 * between two neighbouring starts. A cursor index walks that list, and the reading methods turn
 * the token under it into text, integers or reals through the free functions here. Decimal text is
 * first measured and then converted, so trailing characters never reach the conversion. Whatever
 * changes the list must also drop the search result that CountUntil remembers.
 */
#include "core/storage/Token.h"

#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "platform/Assert.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

// Size of the pieces the stream's line reader hands over.  The scanner carries
// its state across pieces, so a line longer than a piece stays one line.
constexpr int kPieceSize = 4096;
constexpr std::size_t kReservedTokens = 500;
// Tokens are walked with a 32-bit index; a text with more is read up to here.
constexpr std::size_t kMaxTokens = std::numeric_limits<int>::max() - 16;

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns pos unchanged when no digit stands there. DecimalPrefix relies on this to tell an empty
// run of digits from a real one.
std::size_t SkipDigits(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && IsDigit(text[pos]))
        ++pos;
    return pos;
}

// Length of the longest leading decimal number: optional sign, digits with an
// optional fraction (or a fraction alone), optional exponent with E.  0 when
// the text does not start with one.
std::size_t DecimalPrefix(std::string_view text)
{
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        ++pos;
    const std::size_t intStart = pos;
    pos = SkipDigits(text, pos);
    bool haveDigits = pos > intStart;
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t fracStart = pos + 1;
        const std::size_t fracEnd = SkipDigits(text, fracStart);
        // A point counts only with a digit on at least one side: "5." has length 2 and ".5" has
        // length 2, but "." and "-." give 0.
        if (haveDigits || fracEnd > fracStart) {
            haveDigits = true;
            pos = fracEnd;
        }
    }
    if (!haveDigits)
        return 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t expPos = pos + 1;
        if (expPos < text.size() && (text[expPos] == '+' || text[expPos] == '-'))
            ++expPos;
        const std::size_t expEnd = SkipDigits(text, expPos);
        // An exponent without digits is left out of the number: "1e+" has length 1, "1e+5" has
        // length 4.
        if (expEnd > expPos)
            pos = expEnd;
    }
    return pos;
}

// Decimal magnitude of a number that from_chars found out of range: positive
// means it overflows, otherwise it underflows.
long long OutOfRangeMagnitude(std::string_view number)
{
    // Counts the digits before the point from the first nonzero one, or, when there are none,
    // minus the zeros right after the point, and then adds the exponent. "12.5e400" gives 2 + 400
    // = 402 and "0.001e-400" gives -2 - 400 = -402. The text must be a non-empty number as
    // DecimalPrefix cuts it.
    std::size_t pos = 0;
    if (number[pos] == '+' || number[pos] == '-')
        ++pos;
    long long magnitude = 0;
    bool seenNonZero = false;
    bool afterPoint = false;
    for (; pos < number.size() && number[pos] != 'e' && number[pos] != 'E'; ++pos) {
        const char c = number[pos];
        if (c == '.') {
            afterPoint = true;
        } else if (!afterPoint) {
            if (seenNonZero || c != '0') {
                seenNonZero = true;
                ++magnitude;
            }
        } else if (!seenNonZero) {
            if (c != '0')
                seenNonZero = true;
            else
                --magnitude;
        }
    }
    if (pos < number.size()) {
        long long exponent = 0;
        std::string_view digits = number.substr(pos + 1);
        const bool negative = !digits.empty() && digits[0] == '-';
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-'))
            digits.remove_prefix(1);
        // The cap keeps the sum from overflowing however many digits the exponent has, as no step
        // computes more than 100000 * 10 + 9.
        for (char c : digits)
            exponent = std::min(exponent * 10 + (c - '0'), 100000LL);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude;
}

// Converts a text that DecimalPrefix has already measured; it must not be empty, because the first
// character is read unchecked.
double ParseDecimal(std::string_view number)
{
    const bool negative = number[0] == '-';
    // from_chars accepts a leading minus but not a plus.
    if (number[0] == '+')
        number.remove_prefix(1);
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)ptr;
    // from_chars leaves value untouched when the number is out of range, so the result is built
    // here from the magnitude and the sign: "-1e999" becomes minus infinity and "-1e-999" becomes
    // -0.0.
    if (ec == std::errc::result_out_of_range) {
        const double magnitude =
            OutOfRangeMagnitude(number) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }
    return ec == std::errc() ? value : 0.0;
}

// The words that printf writes for values that are not finite.
bool SpecialValue(std::string_view token, double& value)
{
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    // The whole rest of the token must be one of the words, in any case. On false the caller's
    // value is left as it was.
    std::string word(token);
    MakeUpper(word);
    if (word == "NAN")
        value = std::numeric_limits<double>::quiet_NaN();
    else if (word == "INF" || word == "INFINITY")
        value = std::numeric_limits<double>::infinity();
    else
        return false;
    value = negative ? -value : value;
    return true;
}

// Whole token [+-]digits within 32 bits.
bool ParseWholeInt(std::string_view token, int& value)
{
    const std::optional<CLeadingInt> number = ParseLeadingInt(token);
    // The length check refuses "12A" and "1.5". An overflowing integer is refused as well, which
    // lets Classify go on and take it as a real.
    if (!number || number->overflow || number->length != token.size())
        return false;
    value = number->value;
    return true;
}

// The two AfterBackslash states mean that a backslash inside a quoted text is already stored and
// the next character decides whether it was an escape. They are states of their own so that a
// piece may end right after the backslash.
enum class ScanState
{
    Between,
    Word,
    InDouble,
    AfterBackslashDouble,
    InSingle,
    AfterBackslashSingle,
};

// The line scanner of CToken::ReadStream: one character at a time, its state
// kept between the pieces of a line.  Token characters go straight into the
// token list's character store.
class CLineScanner
{
public:
    CLineScanner(std::string& chars, std::vector<uint32_t>& starts)
        : m_chars(chars), m_starts(starts)
    {}

    void Feed(std::string_view piece)
    {
        for (char c : piece)
            Step(c);
    }

    // The end of the data: a token still open is pushed as far as it went.
    void Finish()
    {
        if (m_open)
            Push();
        m_state = ScanState::Between;
    }

private:
    // Closes the open token. Its characters are already stored, so all that is left is to
    // upper-case a bare word, from the last start to the end of the store. It looks at m_state to
    // tell words from quoted texts, so it has to run before the state changes.
    void Push()
    {
        if (m_state == ScanState::Word) {
            for (std::size_t i = m_starts.back(); i < m_chars.size(); ++i)
                m_chars[i] =
                    static_cast<char>(std::toupper(static_cast<unsigned char>(m_chars[i])));
        }
        m_open = false;
    }

    // A line end closes any open token, even a quoted text without its closing quote. The "\n"
    // token is complete at once, so m_open stays false.
    void PushLineEnd()
    {
        if (m_open)
            Push();
        m_starts.push_back(static_cast<uint32_t>(m_chars.size()));
        m_chars += '\n';
        m_state = ScanState::Between;
    }

    // Closes a token that runs directly into the new one, so AB"cd" becomes the two tokens AB and
    // "cd".
    void Start(char c, ScanState state)
    {
        if (m_open)
            Push();
        m_starts.push_back(static_cast<uint32_t>(m_chars.size()));
        m_chars += c;
        m_open = true;
        m_state = state;
    }

    void Step(char c)
    {
        // A carriage return separates tokens like a blank, but inside a quoted text it is kept as
        // a character, as blanks and tabs are.
        const bool blank = c == ' ' || c == '\t' || c == '\r';
        if (c == '\n') {
            PushLineEnd();
            return;
        }
        switch (m_state) {
        case ScanState::Between:
            if (!blank)
                Start(c, c == '"'    ? ScanState::InDouble
                         : c == '\'' ? ScanState::InSingle
                                     : ScanState::Word);
            break;
        case ScanState::Word:
            if (blank) {
                Push();
                m_state = ScanState::Between;
            } else if (c == '"') {
                Start(c, ScanState::InDouble);
            } else if (c == '\'') {
                Start(c, ScanState::InSingle);
            } else {
                m_chars += c;
            }
            break;
        case ScanState::InDouble:
        case ScanState::InSingle: {
            // Only the kind of quote that opened the text closes it; the other kind is an ordinary
            // character.
            const char quote = m_state == ScanState::InDouble ? '"' : '\'';
            m_chars += c;
            if (c == quote) {
                Push();
                m_state = ScanState::Between;
            } else if (c == '\\') {
                m_state = m_state == ScanState::InDouble ? ScanState::AfterBackslashDouble
                                                         : ScanState::AfterBackslashSingle;
            }
            break;
        }
        case ScanState::AfterBackslashDouble:
        case ScanState::AfterBackslashSingle: {
            const bool isDouble = m_state == ScanState::AfterBackslashDouble;
            const char quote = isDouble ? '"' : '\'';
            if (c == quote || c == '\\') {
                // Both characters of the escape stay in the token. ScanToken resolves them later.
                m_chars += c;
                m_state = isDouble ? ScanState::InDouble : ScanState::InSingle;
            } else if (blank) {
                Push();
                m_state = ScanState::Between;
            } else {
                // The escape is not one: the quoted text ends before this character.
                Push();
                Start(c, c == '"'    ? ScanState::InDouble
                         : c == '\'' ? ScanState::InSingle
                                     : ScanState::Word);
            }
            break;
        }
        }
    }

    std::string& m_chars;
    std::vector<uint32_t>& m_starts;
    // True while the last entry of m_starts belongs to a token that may still grow.
    bool m_open = false;
    ScanState m_state = ScanState::Between;
};

} // namespace

// The caller must check the result before using scanned: after a bad escape or a missing closing
// quote it holds the content read so far. In the first case end is the position of the character
// after the backslash, in the second the length of the text.
int ScanToken(std::string_view text, std::size_t& end, std::string& scanned)
{
    scanned.clear();
    if (text.empty()) {
        end = 0;
        return kScanNone;
    }
    if (IsLetter(text[0])) {
        std::size_t pos = 1;
        while (pos < text.size() && (IsLetter(text[pos]) || IsDigit(text[pos]) || text[pos] == '_'))
            ++pos;
        scanned.assign(text.substr(0, pos));
        end = pos;
        return kScanIdentifier;
    }
    if (text[0] != '"') {
        end = 0;
        return kScanNone;
    }
    for (std::size_t pos = 1; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            end = pos + 1;
            return kScanQuoted;
        }
        if (c != '\\') {
            scanned += c;
            continue;
        }
        ++pos;
        if (pos == text.size())
            break;
        if (text[pos] != '"' && text[pos] != '\\') {
            end = pos;
            return kScanNone;
        }
        scanned += text[pos];
    }
    end = text.size();
    return kScanNone;
}

int ScanKey(std::string_view text, std::size_t& end, std::string& key)
{
    // find gives npos when there is no "=", and min turns that into the text's length. For "name
    // =5" end is 6 and key is "name".
    end = std::min(text.find('='), text.size());
    key.assign(text.substr(0, end));
    TrimRight(key);
    return 2;
}

// Leading [+-]digits, saturated to 32 bits; 0 when there are none.
int LeadingInt(std::string_view token)
{
    const std::optional<CLeadingInt> number = ParseLeadingInt(token);
    return number ? number->value : 0;
}

double LeadingDouble(std::string_view token)
{
    // The number may be followed by other characters, so "1.5ABC" reads as 1.5, while the special
    // words count only as a whole token.
    const std::size_t length = DecimalPrefix(token);
    if (length > 0)
        return ParseDecimal(token.substr(0, length));
    double special = 0.0;
    return SpecialValue(token, special) ? special : 0.0;
}

void CToken::ReadStream(CStream& stream)
{
    m_index = 0;
    m_chars.clear();
    m_starts.clear();
    m_starts.reserve(kReservedTokens);
    m_textSize = 0;
    m_countFrom = -1;
    // The characters of the tokens never outnumber those of the text.
    const int32_t size = stream.GetSize();
    const int32_t offset = stream.GetReadOffset();
    if (size > 0 && offset >= 0 && offset < size)
        m_chars.reserve(static_cast<std::size_t>(size - offset));

    CLineScanner scanner(m_chars, m_starts);
    std::string piece(kPieceSize, '\0');
    // One character starts at most one token, so stopping a piece's length short of the limit
    // leaves room for all the tokens of the last piece.
    while (m_starts.size() < kMaxTokens - kPieceSize && stream.GetLine(piece.data(), kPieceSize)) {
        const std::size_t length = std::strlen(piece.c_str());
        m_textSize += static_cast<std::int64_t>(length);
        scanner.Feed(std::string_view(piece.data(), length));
    }
    scanner.Finish();
    m_starts.push_back(static_cast<uint32_t>(m_chars.size())); // the end token, empty
    m_starts.push_back(static_cast<uint32_t>(m_chars.size())); // where the last token ends
}

// Includes the empty end token. The text "a b\n" yields the starts 0, 1, 2, 3, 3 and so a count of
// 4: A, B, the line end and the end token.
std::size_t CToken::Count() const
{
    return m_starts.empty() ? 0 : m_starts.size() - 1;
}

// An index past the list gives an empty view, which Peek relies on. A view points into m_chars and
// holds only until the list is next changed.
std::string_view CToken::View(std::size_t index) const
{
    if (index >= Count())
        return std::string_view();
    return std::string_view(m_chars).substr(m_starts[index], m_starts[index + 1] - m_starts[index]);
}

std::string_view CToken::CurrentView() const
{
    return m_index < 0 ? std::string_view() : View(static_cast<std::size_t>(m_index));
}

std::string CToken::Current() const
{
    return std::string(CurrentView());
}

std::string CToken::CurrentText() const
{
    std::size_t end = 0;
    std::string scanned;
    const int result = ScanToken(CurrentView(), end, scanned);
    // The result is checked because scanned may hold part of a quoted text that failed to scan.
    return result == kScanIdentifier || result == kScanQuoted ? scanned : std::string();
}

std::string CToken::Peek(int offset) const
{
    if (offset <= 0)
        FailAssertion("VUZovu/Token", __LINE__, "offset > 0");
    return std::string(View(static_cast<std::size_t>(m_index) + static_cast<std::size_t>(offset)));
}

bool CToken::AtEnd() const
{
    // Adding one on the left, rather than subtracting one from Count(), avoids an unsigned wrap
    // when the list is empty.
    return static_cast<std::size_t>(m_index) + 1 >= Count();
}

void CToken::Advance(bool skipLineEnds)
{
    if (AtEnd())
        return;
    ++m_index;
    // Stops on the end token at the latest, so trailing line ends cannot carry the index out of
    // the list.
    while (skipLineEnds && !AtEnd() && CurrentView() == "\n")
        ++m_index;
}

std::string CToken::Next(bool skipLineEnds)
{
    if (AtEnd())
        return std::string();
    Advance(skipLineEnds);
    return Current();
}

int CToken::NextInt()
{
    Advance(true);
    return LeadingInt(CurrentView());
}

double CToken::NextDouble()
{
    Advance(true);
    return LeadingDouble(CurrentView());
}

// Reads first and moves afterwards, unlike NextDouble. The caller must already stand on the first
// value, since a line end under the cursor would be read as 0.0. After success the cursor is on
// the token following the last value.
bool CToken::ReadDoubles(double* pValues, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (AtEnd())
            return false;
        pValues[i] = LeadingDouble(CurrentView());
        Advance(true);
    }
    return true;
}

bool CToken::ReadStrings(std::vector<std::string>& strings, std::size_t count)
{
    // Growing first means that the list has at least count entries even when false is returned;
    // entries not reached keep what they held.
    if (strings.size() < count)
        strings.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (AtEnd())
            return false;
        strings[i] = CurrentText();
        Advance(true);
    }
    return true;
}

int CToken::Classify(int& intValue, double& realValue) const
{
    const std::string_view token = CurrentView();
    if (token.empty())
        return kTokenEnd;
    if (token == "=")
        return kTokenEquals;
    // Integers are tried first because "12" is also a valid decimal number. "1.5" and 99999999999
    // fail here and become reals below.
    if (ParseWholeInt(token, intValue))
        return kTokenInteger;
    if (DecimalPrefix(token) == token.size()) {
        realValue = ParseDecimal(token);
        return kTokenReal;
    }
    std::size_t end = 0;
    std::string scanned;
    // Only the start of the token decides, so AB-C is an identifier. So is NAN, although
    // LeadingDouble reads it as a value.
    const int scan = ScanToken(token, end, scanned);
    if (scan == kScanIdentifier)
        return kTokenIdentifier;
    return scan == kScanQuoted ? kTokenQuoted : kTokenOther;
}

int CToken::CountUntil(std::string_view word) const
{
    const int count = static_cast<int>(Count());
    int found = -1;
    // A remembered search holds for the same word as long as the cursor has not moved back before
    // its start or past its hit. After a search from 10 that found 50, index 30 reuses it, while 5
    // and 51 search again. A remembered miss holds for every later index.
    if (m_countFrom >= 0 && m_countFrom <= m_index && m_countWord == word &&
        (m_countFound < 0 || m_index <= m_countFound)) {
        found = m_countFound;
    } else {
        for (int i = m_index; i < count; ++i) {
            if (EqualsNoCase(View(static_cast<std::size_t>(i)), word)) {
                found = i;
                break;
            }
        }
        m_countWord.assign(word);
        m_countFrom = m_index;
        m_countFound = found;
    }
    if (found < 0)
        return -1;
    int tokens = 0;
    for (int i = m_index; i < found; ++i)
        tokens += View(static_cast<std::size_t>(i)) == "\n" ? 0 : 1;
    return tokens;
}

void CToken::InsertToken(int position, std::string text)
{
    if (m_starts.empty())
        m_starts.push_back(0);
    // The end token stays last.
    const int last = std::max(static_cast<int>(Count()) - 1, 0);
    // The cursor is not moved, so a token inserted at the cursor's own position becomes the
    // current one.
    const auto at = static_cast<std::size_t>(std::max(0, std::min(position, last)));
    const std::size_t start = m_starts[at];
    // The text is stored as given, without the upper-casing that scanned words get. Inserting "XY"
    // at 1 into A, B with starts 0, 1, 2, 2 makes the characters AXYB; the new start 1 goes in
    // before the old one, and the later starts move up by 2, giving 0, 1, 3, 4, 4.
    m_chars.insert(start, text);
    m_starts.insert(m_starts.begin() + static_cast<std::ptrdiff_t>(at),
                    static_cast<uint32_t>(start));
    for (std::size_t i = at + 1; i < m_starts.size(); ++i)
        m_starts[i] += static_cast<uint32_t>(text.size());
    m_textSize += static_cast<std::int64_t>(text.size()) + 1;
    // The remembered hit is an index into the old list and may be one off after the insertion.
    m_countFrom = -1;
}
