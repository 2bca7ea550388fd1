/*
 * Keeps the keyword line of a calculation in one normal form and moves the settings to and from a
 * stream of tagged records. A changed line goes through SetKeywordLine, which pads it and has
 * ParseMethod derive the method and its family, so neither is stored in the records. Both writers
 * share WriteSettingsRecords and differ in the keyword text they pass and in whether alignment
 * entries follow. Read takes the same fields in the same order and hands the line back to
 * SetKeywordLine, which rebuilds the derived fields.
 */
#include "core/model/Calculations.h"

#include "core/model/Keywords.h"
#include "core/storage/Card.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>

namespace {

// The blanks are part of the search text, so the keyword matches as a whole word. This relies on
// the line being padded at both ends; an unpadded line would miss a keyword standing first or
// last.
constexpr const char* kConstrain = " CONSTRAIN ";
constexpr const char* kPartial = " PARTIAL ";

constexpr uint32_t kHeaderRecord = 0xBD0001E0;
constexpr uint32_t kSettingsRecord = 0xBD0000B0;
constexpr uint32_t kAlignRecord = 0xBD000380;
constexpr uint32_t kEndRecord = 0xBD0002A0;

bool WriteEmptyRecord(CStream& stream, uint32_t id)
{
    CCard card;
    card.BeginRecord(id);
    return card.WriteRecord(&stream);
}

} // namespace

void CCalculations::SetKeywordLine(const std::string& line)
{
    std::string trimmed = line;
    Trim(trimmed, " \t\r\n");
    // An empty or all-blank input becomes two blanks, the same value a new object starts with.
    m_keywordLine = " " + ToUpper(trimmed) + " ";
    ParseMethod();
}

// The last theory and the last basis-slot keyword of the line win. m_method is cleared first, so a
// line without a basis-slot keyword leaves it empty.
void CCalculations::ParseMethod()
{
    std::string theory;
    m_method.clear();
    for (const std::string& key : SplitString(KeywordNames(m_keywordLine), " ")) {
        if (key.empty())
            continue;
        if (IsTheoryKeyword(key))
            theory = key;
        else if (IsBasisKeyword(key))
            m_method = key == "MERCK" ? "MMFF" : key;
    }
    // A theory outranks the method here, so a line with both keeps the theory as family and the
    // basis in m_method. With neither, the family falls to "HF" beside an empty method.
    if (!theory.empty())
        m_methodFamily = theory;
    else if (IsMechanicsKeyword(m_method))
        m_methodFamily = "MECH";
    else if (IsSemiEmpiricalKeyword(m_method))
        m_methodFamily = "SEMI";
    else
        m_methodFamily = "HF";
}

bool CCalculations::HasConstrain(const std::string& keywordLine)
{
    return keywordLine.find(kConstrain) != std::string::npos;
}

bool CCalculations::TestPartial(const std::string& keywordLine)
{
    return keywordLine.find(kPartial) != std::string::npos;
}

void CCalculations::SetConstrain(bool on)
{
    SetKeyword(kConstrain, on);
}

void CCalculations::SetPartial(bool on)
{
    SetKeyword(kPartial, on);
}

// Removes each occurrence before adding, so the line ends with at most one copy, placed last. For
// example " HF CONSTRAIN " switched off becomes " HF ".
void CCalculations::SetKeyword(const std::string& keyword, bool on)
{
    std::string line = m_keywordLine;
    // A match is replaced by one blank, not by nothing, so the words on either side stay apart.
    // The search restarts at the front because that blank can open the next match, as in "
    // CONSTRAIN CONSTRAIN ".
    for (size_t at = line.find(keyword); at != std::string::npos; at = line.find(keyword))
        line.replace(at, keyword.size(), " ");
    if (on)
        line += keyword;
    // Storing through SetKeywordLine restores the single blank at each end and derives the method
    // again.
    SetKeywordLine(line);
}

void CCalculations::ClearOptions()
{
    for (std::string& option : m_options)
        option.clear();
    m_headerNumber = 0;
}

// Equality is exact, case included, and the order of first insertion is kept.
bool CCalculations::AddAlignEntry(const std::string& entry)
{
    if (std::find(m_alignEntries.begin(), m_alignEntries.end(), entry) != m_alignEntries.end())
        return false;
    m_alignEntries.push_back(entry);
    return true;
}

// Stops at the first record that fails, leaving the earlier ones in the stream. The field order
// must stay in step with Read, which takes the values by position.
bool CCalculations::WriteSettingsRecords(CStream& stream, const std::string& keywords,
                                         bool withAlignEntries) const
{
    if (!WriteEmptyRecord(stream, kHeaderRecord))
        return false;
    CCard card;
    card.BeginRecord(kSettingsRecord);
    card.PutString(keywords);
    card.PutString(m_secondText);
    card.PutInt(m_charge);
    card.PutInt(m_multiplicity);
    if (!card.WriteRecord(&stream))
        return false;
    if (withAlignEntries && !m_alignEntries.empty()) {
        card.BeginRecord(kAlignRecord);
        card.PutUInt(static_cast<uint32_t>(m_alignEntries.size()));
        for (const std::string& entry : m_alignEntries) {
            card.PutString(entry);
            // Each entry is followed by an empty string. Read consumes it as the second half of
            // the pair, so dropping it here would shift the entries after it.
            card.PutString(std::string());
        }
        if (!card.WriteRecord(&stream))
            return false;
    }
    return WriteEmptyRecord(stream, kEndRecord);
}

bool CCalculations::WriteRecords(CStream& stream) const
{
    return WriteSettingsRecords(stream, m_keywordLine, true);
}

bool CCalculations::WriteDatabaseRecords(CStream& stream) const
{
    return WriteSettingsRecords(stream, CoreKeywordTokens(m_keywordLine), false);
}

void CCalculations::GetRecognisedKeywords(const CCalculations& settings,
                                          std::vector<std::string>& keywords)
{
    keywords = SplitString(RecognisedKeywordTokens(settings.m_keywordLine), " ");
}

bool CCalculations::Write(CFileHandle* pHandle) const
{
    CStream stream;
    // The close is part of the result: it is reached after the records are written, and a failing
    // close makes the whole call false.
    return stream.Open("Calculations", "w", pHandle) && WriteRecords(stream) &&
           stream.CloseChecked();
}

bool CCalculations::Read(CStream& stream, CMsgStack& messages)
{
    CCard card;
    uint32_t id = 0;
    // The header record and unknown ids fall through both tests and are passed over. Leaving the
    // loop means no end record was reached, which counts as failure.
    while (card.ReadRecord(&stream, id)) {
        if (id == kRecordEnd || id == kEndRecord)
            return true;
        if (id == kSettingsRecord) {
            std::string keywords;
            card.GetString(keywords);
            card.GetString(m_secondText);
            card.GetInt(m_charge);
            card.GetInt(m_multiplicity);
            SetKeywordLine(keywords);
        } else if (id == kAlignRecord) {
            uint32_t count = 0;
            card.GetUInt(count);
            // An alignment record replaces the entries held so far; a stream without one leaves
            // them untouched.
            m_alignEntries.clear();
            std::string entry;
            std::string unused;
            // Each entry takes at least two bytes: a count beyond the record stops at its end.
            for (uint32_t i = 0; i < count && card.RemainingBytes() >= 2; ++i) {
                card.GetString(entry);
                card.GetString(unused);
                m_alignEntries.push_back(entry);
            }
        }
    }
    messages.Add(kMsgFailure, "Calculations stream is corrupted.", "Calculations", 0);
    return false;
}

int CCalculations::BuildKeywordLine(const std::string& /*path*/, const std::string& isotopes,
                                    const std::string& /*elementCounts*/,
                                    const std::string& propertyKeywords,
                                    const std::string& graphicsRequests,
                                    const std::string& initialKeywords, std::string& out,
                                    CMsgStack& /*messages*/) const
{
    // Blank parts add no separator, so " HF 6-31G* " with the property keyword "FREQ" gives "HF
    // 6-31G* FREQ" and a line end. The line end is added even when the keyword part is empty.
    out = TrimCopy(m_keywordLine);
    for (const std::string* pPart : {&isotopes, &propertyKeywords, &initialKeywords}) {
        const std::string part = TrimCopy(*pPart);
        if (!part.empty())
            out += (out.empty() ? "" : " ") + part;
    }
    out += "\n";
    std::string requests = graphicsRequests;
    // The requests come with CR LF; the stream writes its own line ends.
    RemoveChar(requests, '\r');
    out += requests;
    return 1;
}
