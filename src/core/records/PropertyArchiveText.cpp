// The PROP text form of the property archive: its writer and its reader.

#include "core/records/PropertyArchive.h"

#include "core/storage/Quote.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/storage/Token.h"

#include <algorithm>
#include <string_view>

namespace {

// Values flow over lines of at most this many characters.
constexpr std::size_t kMaxLineLength = 100;

// Chooses the format by value. Strictly between 0.09 and 999000 it is fixed point with seven
// decimals, and the upper bound keeps it within 15 characters: 998999.5 gives " 998999.5000000".
// Negative values get seven significant digits, which leaves room for the sign. Zero, small
// positives and large positives get eight.
std::string FormatItem(double value)
{
    std::string text;
    if (value > 0.09 && value < 999000.0)
        return FormatString(text, "% 15.7f", value);
    if (value < 0.0)
        return FormatString(text, "%#15.7G", value);
    return FormatString(text, "%#15.8G", value);
}

// "PROP VALUE:label KEY": the key is quoted unless it is a plain identifier,
// so that keys with blanks or other characters read back the same.
std::string RecordHead(const char* kind, const std::string& label, const std::string& key)
{
    std::string head = "PROP ";
    head += kind;
    if (!label.empty()) {
        head += ':';
        head += label;
    }
    head += ' ';
    head += QuoteIfNeeded(key);
    return head;
}

// A one-row matrix states only its column count, which the reader takes as 1 x n. A 1 x 3 entry
// gives " 3 BEGIN", a 2 x 3 entry " 2 3 BEGIN".
std::string BeginLine(int32_t rows, int32_t cols)
{
    std::string line;
    if (rows >= 2)
        return FormatString(line, " %d %d BEGIN\n", rows, cols);
    return FormatString(line, " %d BEGIN\n", cols);
}

// compare() clamps the count to the text's length, so a text shorter than the prefix compares
// unequal and needs no length check.
bool StartsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

bool CPropertyEntry::WriteText(CStream& stream, const std::string& key) const
{
    if (m_values) {
        // The text form cannot state an empty matrix (counts below 1 read as 1).
        if (m_values->empty())
            return true;
        std::string text = RecordHead("VALUE", m_label, key);
        if (m_rows == 1 && m_cols == 1) {
            std::string item;
            text += FormatString(item, " = %#15.8G\n", (*m_values)[0]);
            return stream.WriteText(text);
        }
        text += BeginLine(m_rows, m_cols);
        if (!stream.WriteText(text))
            return false;
        std::string line;
        for (double value : *m_values) {
            const std::string item = FormatItem(value);
            // The 1 is the blank before the item. With 15-character items, six take 96 characters
            // and a seventh would make 112, so it starts a new line.
            if (!line.empty() && line.size() + 1 + item.size() > kMaxLineLength) {
                line += '\n';
                if (!stream.WriteText(line))
                    return false;
                line.clear();
            }
            line += ' ';
            line += item;
        }
        // The loop writes a line only when the next item does not fit, so the last line is still
        // held here and goes out together with END.
        line += "\nEND\n";
        return stream.WriteText(line);
    }
    if (m_strings) {
        if (m_strings->empty())
            return true;
        std::string text = RecordHead("STRING", m_label, key);
        if (m_rows == 1 && m_cols == 1)
            return stream.WriteText(text + " = " + QuoteAlways((*m_strings)[0]) + "\n");
        text += BeginLine(m_rows, m_cols);
        if (!stream.WriteText(text))
            return false;
        for (std::size_t i = 0; i < m_strings->size(); ++i) {
            // The line break comes before each text but the first, so the one in front of END
            // closes the last text.
            text = i == 0 ? " " : "\n ";
            text += QuoteAlways((*m_strings)[i]);
            if (!stream.WriteText(text))
                return false;
        }
        return stream.WriteText("\nEND\n");
    }
    return true;
}

bool CPropertyArchive::WriteAllText(CStream& stream) const
{
    if (!stream.WriteText("\n\n"))
        return false;
    for (const auto& [key, entry] : m_entries) {
        if (!entry.WriteText(stream, key))
            return false;
    }
    return true;
}

bool CPropertyArchive::WriteKeyText(CStream& stream, const std::string& key) const
{
    // Entries are stored under upper-case keys, so the lookup needs the same form, and that form
    // is also what is written.
    const std::string upper = ToUpper(key);
    const CPropertyEntry* pEntry = Find(upper);
    return pEntry != nullptr && pEntry->WriteText(stream, upper);
}

bool CPropertyArchive::ReadText(CStream& stream)
{
    CToken tokens;
    tokens.ReadStream(stream);
    while (!tokens.AtEnd()) {
        // No extra step follows a parsed record: the token where it broke off may itself be the
        // PROP of the next one. The loop still advances, because the parser moves past its own
        // PROP first.
        if (tokens.Current() == "PROP")
            ParseTextRecord(tokens);
        else
            tokens.Next(true);
    }
    return true;
}

// Reads kind, key and dimensions first and touches the archive only once the header is accepted.
// The entry is then created with zeros or empty texts and filled in place, so a record short of
// items still replaces an older entry of that key.
void CPropertyArchive::ParseTextRecord(CToken& tokens)
{
    if (tokens.Current() != "PROP")
        return;
    tokens.Next(true);

    const std::string kind = tokens.Current();
    bool numeric = true;
    std::string label;
    if (kind == "VALUE" || StartsWith(kind, "VALUE:")) {
        // Skips "VALUE:", six characters. Plain "VALUE" has five, and the clamp makes substr
        // return an empty label where a start past the end would throw.
        label = kind.substr(std::min<std::size_t>(kind.size(), 6));
    } else if (kind == "STRING" || StartsWith(kind, "STRING:")) {
        numeric = false;
        label = kind.substr(std::min<std::size_t>(kind.size(), 7));
    } else {
        return;
    }
    tokens.Next(true);

    std::string key;
    std::size_t keyEnd = 0;
    if (ScanToken(tokens.Current(), keyEnd, key) == kScanNone)
        return;
    tokens.Next(true);

    int32_t rows = 1;
    int32_t cols = 1;
    int intValue = 0;
    double realValue = 0.0;
    if (tokens.Current() != "=") {
        bool haveRows = false;
        // BYATOM states no row count, so the rows come from the number of items below. A label
        // given with the kind takes precedence over this word.
        if (tokens.Current() == "BYATOM") {
            if (label.empty())
                label = "BYATOM";
        } else if (tokens.Classify(intValue, realValue) == kTokenInteger) {
            rows = std::max(intValue, 1);
            haveRows = true;
        } else {
            return;
        }
        tokens.Next(true);

        if (tokens.Classify(intValue, realValue) == kTokenInteger) {
            cols = std::max(intValue, 1);
            tokens.Next(true);
            if (tokens.Current() != "BEGIN")
                return;
            if (!haveRows)
                rows = std::max((tokens.CountUntil("END") - 1) / cols, 1);
        } else {
            if (tokens.Current() != "BEGIN")
                return;
            if (!haveRows) {
                const int n = tokens.CountUntil("END");
                rows = n >= 2 ? n - 1 : 1;
            }
            // A lone count was put in rows for the time being but means columns: "3 BEGIN" becomes
            // 1 x 3.
            cols = rows;
            rows = 1;
        }
        // A count that the text cannot hold is a damaged or hostile record:
        // refuse it before anything is allocated for it.
        if (static_cast<int64_t>(rows) * cols > tokens.TextSize())
            return;
    }

    const auto count = static_cast<std::size_t>(static_cast<int64_t>(rows) * cols);
    if (numeric) {
        std::vector<double>* pValues = SetValues(key, rows, cols, nullptr, label);
        if (pValues == nullptr)
            return;
        // Both header forms leave the current token on their last word, "=" or BEGIN, so one step
        // reaches the first item.
        tokens.Next(true);
        (void)tokens.ReadDoubles(pValues->data(), count); // items missing at the end stay 0.0
    } else {
        std::vector<std::string>* pStrings = SetStrings(key, rows, cols, nullptr, label);
        if (pStrings == nullptr)
            return;
        tokens.Next(true);
        (void)tokens.ReadStrings(*pStrings, count); // items missing at the end stay empty
    }
}
