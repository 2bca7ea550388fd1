/*
 * Picks records out of text that arrives in arbitrary pieces. CCSDOutputScanner sends each
 * character through two state machines side by side, one for the refcode and one for the compound
 * name, and a completed name emits a hit with the refcode gathered by then. CCSDProgressScanner
 * first matches a marker, then collects up to the line feed and turns that into a percentage. The
 * free functions at the end work on whole text or a stream and keep no state.
 */
#include "gui/databases/CSDOutputScanners.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

constexpr std::string_view kRefcodeMarker = "*REFC=";
constexpr std::string_view kCompoundMarker = "*COMP=";
constexpr std::string_view kPercentMarker = "#percent";
constexpr std::string_view kFinishedMarker = "#finished";

// Compound-scanner states after the marker.
constexpr int kCollecting = 6;
// kCollecting equals the length of kCompoundMarker, so a full match by AdvanceMarker lands in it
// directly. The states after it stand for characters withheld from the name until a later one
// decides what they mean.
constexpr int kHeldSlash = 7;
constexpr int kHeldBang = 8;
constexpr int kHeldBangTwo = 9;
constexpr int kHeldBangThree = 10;

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool IsLetterOrDigit(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// The next state of a marker match in states 0..size-1: state 0 waits for
// the marker's "*", each later state for its next character.
int AdvanceMarker(int state, char c, std::string_view marker)
{
    return c == marker[static_cast<size_t>(state)] ? state + 1 : 0;
}

std::string Trimmed(const std::string& line)
{
    const char* blanks = " \t\r\n";
    const size_t first = line.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace

// ---- standard output ----

void CCSDOutputScanner::Reset()
{
    m_refcodeState = 0;
    m_compoundState = 0;
    m_refcode.clear();
    m_compound.clear();
}

void CCSDOutputScanner::Feed(std::string_view piece, std::vector<CCSDHitText>& hits)
{
    for (const char c : piece) {
        // Joins wrapped records: a name split as "ab" and "cd" over two lines comes out as "abcd".
        if (IsLineEnd(c))
            continue;
        FeedRefcode(c);
        FeedCompound(c, hits);
    }
}

void CCSDOutputScanner::FeedRefcode(char c)
{
    if (m_refcodeState < static_cast<int>(kRefcodeMarker.size())) {
        m_refcodeState = AdvanceMarker(m_refcodeState, c, kRefcodeMarker);
        return;
    }
    // The first other character ends the code, but m_refcode keeps its text until CompleteCompound
    // pairs it with a name.
    if (IsLetterOrDigit(c))
        m_refcode += c;
    else
        m_refcodeState = 0;
}

void CCSDOutputScanner::FeedCompound(char c, std::vector<CCSDHitText>& hits)
{
    switch (m_compoundState) {
    case kCollecting:
        if (c == '/')
            m_compoundState = kHeldSlash;
        else if (c == '!')
            m_compoundState = kHeldBang;
        else
            m_compound += c;
        return;
    case kHeldSlash:
        // Traced on "C/N//": the N shows the first slash to be part of the name, so both are
        // appended; the last two slashes complete "C/N".
        if (c == '/') {
            CompleteCompound(hits);
            return;
        }
        m_compound += '/';
        m_compound += c;
        m_compoundState = kCollecting;
        return;
    case kHeldBang:
        if (c == '2' || c == '3') {
            m_compoundState = c == '2' ? kHeldBangTwo : kHeldBangThree;
            return;
        }
        m_compound += '!';
        m_compound += c;
        m_compoundState = kCollecting;
        return;
    case kHeldBangTwo:
    case kHeldBangThree: {
        // The digit was withheld, so it is recovered from the state. "m!2$" yields m and the
        // single byte 0xB2, while "!2x" goes into the name as it came.
        const char digit = m_compoundState == kHeldBangTwo ? '2' : '3';
        if (c == '$') {
            m_compound += static_cast<char>(digit == '2' ? 0xB2 : 0xB3);
        } else {
            m_compound += '!';
            m_compound += digit;
            m_compound += c;
        }
        m_compoundState = kCollecting;
        return;
    }
    default:
        m_compoundState = AdvanceMarker(m_compoundState, c, kCompoundMarker);
        return;
    }
}

void CCSDOutputScanner::CompleteCompound(std::vector<CCSDHitText>& hits)
{
    // m_refcodeState needs no reset: the closing slash went through FeedRefcode first and already
    // set it to 0.
    hits.push_back({m_refcode, m_compound});
    m_refcode.clear();
    m_compound.clear();
    m_compoundState = 0;
}

// ---- the progress file ----

void CCSDProgressScanner::Reset()
{
    *this = CCSDProgressScanner();
}

std::optional<int> CCSDProgressScanner::Feed(std::string_view bytes)
{
    std::optional<int> candidate;
    for (const char c : bytes) {
        if (!m_collecting) {
            FeedMarker(c);
            continue;
        }
        if (c == '\n') {
            if (const std::optional<int> value = EndValue())
                candidate = value;
            continue;
        }
        m_value += c;
        if (m_value.size() > kMaxValue) // no value: the scan starts over
            *this = CCSDProgressScanner(m_consumed);
    }
    // Only the last value is tested: 40 followed by 0 in the same bytes reports nothing.
    if (candidate && *candidate > 0)
        return candidate;
    return std::nullopt;
}

std::optional<int> CCSDProgressScanner::ScanFile(const std::string& path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size <= m_consumed)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(size - m_consumed), '\0');
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(m_consumed));
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const bool read = static_cast<bool>(file);
    // Must be set before Feed, whose restart after an overlong value carries m_consumed into the
    // fresh scanner.
    m_consumed = size;
    if (!read)
        return std::nullopt;
    return Feed(bytes);
}

void CCSDProgressScanner::FeedMarker(char c)
{
    if (m_matched == 0) {
        m_matched = c == '#' ? 1 : 0;
        m_marker = 0;
        return;
    }
    if (m_matched == 1) {
        // Both markers share the "#", so the second character chooses which one the rest is
        // compared with.
        m_marker = c == kPercentMarker[1] ? 1 : (c == kFinishedMarker[1] ? 2 : 0);
        m_matched = m_marker == 0 ? 0 : 2;
    } else {
        const std::string_view marker = m_marker == 1 ? kPercentMarker : kFinishedMarker;
        m_matched = c == marker[m_matched] ? m_matched + 1 : 0;
        if (m_matched == 0) {
            m_marker = 0;
            return;
        }
    }
    const std::string_view marker = m_marker == 1 ? kPercentMarker : kFinishedMarker;
    if (m_marker != 0 && m_matched == marker.size()) {
        m_collecting = true;
        m_value.clear();
    }
}

std::optional<int> CCSDProgressScanner::EndValue()
{
    std::optional<int> value;
    if (m_marker == 2) {
        value = 100;
    } else {
        const char* start = m_value.c_str();
        char* end = nullptr;
        const long number = std::strtol(start, &end, 10);
        // strtol gives 0 both for "0" and for text without a number; only a digit in the part it
        // used tells them apart. A value of 250 is then clamped to 100, and -7 to -1, which Feed
        // does not report.
        const bool digits = std::any_of(start, static_cast<const char*>(end), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        });
        if (digits)
            value = static_cast<int>(std::clamp<long>(number, -1, 100));
    }
    m_value.clear();
    m_collecting = false;
    m_marker = 0;
    m_matched = 0;
    return value;
}

// ---- results ----

std::string CSDHitData(const std::string& output, const std::string& refcode)
{
    const std::string start = std::string(kRefcodeMarker) + refcode;
    std::string block;
    bool inside = false;
    size_t from = 0;
    while (from < output.size()) {
        size_t end = output.find('\n', from);
        // A last line without a line feed runs to the end of the output; from then passes the size
        // and the loop stops.
        end = end == std::string::npos ? output.size() : end;
        const std::string_view line(output.data() + from, end - from);
        from = end + 1;
        if (!inside) {
            // End lines count only once the block has begun, so separators before it are skipped.
            inside = EqualIgnoringCase(line, start);
        } else if (StartsWith(line, "---------") || StartsWith(line, ">End of database")) {
            break;
        }
        if (inside) {
            block.append(line);
            block += '\n';
        }
    }
    return block;
}

bool IsCSDRefcode(const std::string& text)
{
    return !text.empty() && text.size() <= 8 &&
           std::all_of(text.begin(), text.end(), IsLetterOrDigit);
}

std::optional<std::string> NextMol2MoleculeName(std::istream& in)
{
    std::string line;
    while (std::getline(in, line)) {
        std::string trimmed = Trimmed(line);
        std::transform(trimmed.begin(), trimmed.end(), trimmed.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // The heading matches in any case, since the trimmed copy is upper-cased; the name below
        // it keeps its own case.
        if (trimmed != "@<TRIPOS>MOLECULE")
            continue;
        // A heading with nothing after it counts as the end, whereas a blank name line returns an
        // empty string. The stream is left after the name, so repeated calls walk through the
        // molecules.
        if (!std::getline(in, line))
            return std::nullopt;
        return Trimmed(line);
    }
    return std::nullopt;
}
