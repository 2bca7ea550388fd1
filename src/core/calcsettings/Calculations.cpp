/*
 * Keeps a molecule's calculation description consistent and moves it to and from the records of a
 * stream. A keyword line passes through SetKeywordLine, which normalises the text and at once
 * derives the theory and basis from it with the vocabulary of CCalcLib. Saving and loading meet in
 * the record ids and in the order of the fields, so WriteSettingsRecords and Read have to change
 * together. For a job, the line is split into property, graphics and remaining keywords before the
 * library builds the command list.
 */
#include "core/calcsettings/Calculations.h"

#include "core/calcsettings/CalcLib.h"
#include "core/calcsettings/Keywords.h"
#include "core/records/Card.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// These ids are part of the stored format: Read finds a record by its id alone, so a changed value
// would make existing descriptions unreadable.
constexpr uint32_t kHeaderRecord = 0xBD0001E0;
constexpr uint32_t kSettingsRecord = 0xBD0000B0;
constexpr uint32_t kAlignRecord = 0xBD000380;
constexpr uint32_t kEndRecord = 0xBD0002A0;
// The least room an alignment entry takes: its text's NUL and the empty text after it.
constexpr int32_t kLeastEntrySize = 2;
// What a keyword line is trimmed of.
constexpr const char* kLineBlanks = " \t\r\n";

// The letter case of ToUpper: ASCII letters directly, other bytes by the C library.
char UpperCase(char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    // toupper is defined only for unsigned char values and EOF, so the byte is converted first; a
    // negative char would be outside its range. The result for these bytes depends on the C
    // locale.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 ? c : static_cast<char>(std::toupper(byte));
}

bool WriteEmptyRecord(CCard& card, CStream& stream, uint32_t id)
{
    card.BeginRecord(id);
    return card.WriteRecord(&stream);
}

} // namespace

CCalculations::CCalculations()
{
    SetDefaults();
}

void CCalculations::SetDefaults()
{
    // This also replaces the theory and basis, which is why they are not reset separately.
    SetKeywordLine(GetPreferences().m_defaultKeywords);
    m_charge = 0;
    m_multiplicity = 1;
    m_secondText.clear();
    m_alignEntries.clear();
    m_availability = 0;
    ClearOptions();
}

void CCalculations::ClearOptions()
{
    for (std::string& option : m_options)
        option.clear();
    m_headerNumber = 0;
}

void CCalculations::SetKeywordLine(const std::string& line)
{
    // The assignment below would wipe the text before it is read if the caller passed m_keywords
    // itself. The copy has another address, so the call repeats only once.
    if (&line == &m_keywords) {
        SetKeywordLine(std::string(line));
        return;
    }
    // Built in place, one pass over the text: every stored description read
    // comes through here.
    m_keywords.assign(1, ' ');
    // An empty or all-blank line skips the copying and is stored as two blanks.
    const size_t first = line.find_first_not_of(kLineBlanks);
    if (first != std::string::npos) {
        const size_t last = line.find_last_not_of(kLineBlanks);
        // Room for last - first + 1 characters and the two outer blanks: "opt hf" has first 0 and
        // last 5, reserves 8 and becomes " OPT HF ".
        m_keywords.reserve(last - first + 3);
        for (size_t i = first; i <= last; ++i)
            m_keywords += UpperCase(line[i]);
    }
    m_keywords += ' ';
    ParseTheoryAndBasis();
}

void CCalculations::ParseTheoryAndBasis()
{
    const CCalcLib& library = CCalcLib::Instance();
    m_theory.clear();
    m_basis.clear();
    // One key buffer for the whole line: short keys never allocate.
    std::string key;
    // NextKeywordKey moves the position forward on each call, and an empty key ends the loop.
    // Later keys overwrite earlier ones, so the last theory and the last basis win.
    size_t position = 0;
    for (std::string_view view = NextKeywordKey(m_keywords, position); !view.empty();
         view = NextKeywordKey(m_keywords, position)) {
        key.assign(view.data(), view.size());
        if (!library.MayBeTheoryOrBasis(key))
            continue;
        // The theory is asked first, so a name that is both a theory and a basis counts as a
        // theory.
        if (library.IsTheory(key))
            m_theory = key;
        else if (library.IsBasis(key))
            m_basis = key == "MERCK" ? "MMFF" : key;
    }
    if (!m_theory.empty())
        return;
    // Without a theory, the kind of the basis slot decides. This has to follow the loop, because a
    // theory may stand after the basis in the line.
    if (library.IsMechanics(m_basis))
        m_theory = "MECH";
    else if (library.IsSemiEmpirical(m_basis))
        m_theory = "SEMI";
    else
        m_theory = "HF";
}

bool CCalculations::AddAlignEntry(const std::string& entry)
{
    if (std::find(m_alignEntries.begin(), m_alignEntries.end(), entry) != m_alignEntries.end())
        return false;
    m_alignEntries.push_back(entry);
    return true;
}

void CCalculations::RemoveAlignEntry(const std::string& entry)
{
    // Read stores entries without looking for duplicates, so equal ones can exist; one call takes
    // out just the first of them.
    const auto at = std::find(m_alignEntries.begin(), m_alignEntries.end(), entry);
    if (at != m_alignEntries.end())
        m_alignEntries.erase(at);
}

bool CCalculations::IsUnrestricted() const
{
    // The search is for upper-case text, which relies on the line having been stored by
    // SetKeywordLine. It matches parts of words too, not just whole keywords.
    return m_multiplicity != 1 || m_keywords.find("UHF") != std::string::npos ||
           m_keywords.find("SCF=UNRESTRICTED") != std::string::npos;
}

int CCalculations::BuildCommandList(const std::string& moleculeName,
                                    const std::string& extraKeywords,
                                    const std::string& elementCounts,
                                    const std::string& previousProperties,
                                    const std::string& graphicsRequests,
                                    const std::string& initialKeywords, std::string& commands,
                                    CMsgStack& messages) const
{
    const std::string properties = PropertyKeywords(m_keywords) + extraKeywords;
    const std::string graphics = GraphKeywords(m_keywords);
    // The names without their values are enough to take these keywords out of the line, so that
    // they are not handed over as job keywords as well.
    const std::string names = KeywordNames(properties) + " " + KeywordNames(graphics);
    const std::string jobKeywords = RemoveKeywords(m_keywords, " " + names + " ");
    // CommandList takes the multiplicity before the charge. Both are int, so the compiler would
    // not notice them being swapped.
    return CCalcLib::Instance().CommandList(
        moleculeName, jobKeywords, properties, previousProperties, graphicsRequests,
        initialKeywords, m_options[kHessianOption], m_options[kWaveOption], elementCounts,
        m_headerNumber, commands, m_multiplicity, m_charge, messages);
}

bool CCalculations::WriteSettingsRecords(CStream& stream, const std::string& keywords,
                                         bool withAlignEntries) const
{
    // One card for every record; it grows to hold long texts: nothing is
    // written past its buffer.  Kept from one description to the next, so
    // that writing many does not allocate a card buffer for each.
    thread_local CCard card;
    if (!WriteEmptyRecord(card, stream, kHeaderRecord))
        return false;
    // Read takes the four fields back in exactly this order.
    card.BeginRecord(kSettingsRecord);
    card.PutString(keywords);
    card.PutString(m_secondText);
    card.PutInt(m_charge);
    card.PutInt(m_multiplicity);
    if (!card.WriteRecord(&stream))
        return false;
    if (withAlignEntries && !m_alignEntries.empty()) {
        card.BeginRecord(kAlignRecord);
        // The count comes first so that Read knows how many pairs of texts follow.
        card.PutUInt(static_cast<uint32_t>(m_alignEntries.size()));
        for (const std::string& entry : m_alignEntries) {
            card.PutString(entry);
            // Each entry is followed by an empty text, which Read consumes and drops; without it,
            // every second entry would be lost on reading.
            card.PutString(std::string());
        }
        if (!card.WriteRecord(&stream))
            return false;
    }
    return WriteEmptyRecord(card, stream, kEndRecord);
}

bool CCalculations::WriteRecords(CStream& stream) const
{
    return WriteSettingsRecords(stream, m_keywords, true);
}

bool CCalculations::WriteCoreRecords(CStream& stream) const
{
    // The reduced line is passed as an argument, so this object's own line stays whole. Second
    // text, charge and multiplicity are written as usual.
    return WriteSettingsRecords(stream, CoreKeywordTokens(m_keywords), false);
}

void CCalculations::GetRecognisedKeywords(const CCalculations& settings,
                                          std::vector<std::string>& keywords)
{
    keywords.clear();
    // Splitting can give empty pieces, which are dropped. The pieces belong to a temporary that
    // lives as long as the loop, so they can be moved out.
    for (std::string& token : SplitString(RecognisedKeywordTokens(settings.m_keywords), " "))
        if (!token.empty())
            keywords.push_back(std::move(token));
}

bool CCalculations::Write(CFileHandle* pHandle) const
{
    CStream stream;
    // The steps run in order and stop at the first failure; a failed close also makes the whole
    // write fail.
    return stream.Open("Calculations", "w", pHandle) && WriteRecords(stream) &&
           stream.CloseChecked();
}

bool CCalculations::Read(CStream& stream, CMsgStack& messages)
{
    CCard card;
    uint32_t id = 0;
    while (card.ReadRecord(&stream, id)) {
        // Records with other ids, the header among them, match no branch and are passed over.
        if (id == kRecordEnd || id == kEndRecord)
            return true;
        if (id == kSettingsRecord) {
            // The line goes through a local text and SetKeywordLine, so that theory and basis are
            // derived again; they are not stored themselves.
            std::string keywords;
            card.GetString(keywords);
            card.GetString(m_secondText);
            card.GetInt(m_charge);
            card.GetInt(m_multiplicity);
            SetKeywordLine(keywords);
        } else if (id == kAlignRecord) {
            // With 10 bytes left, a count of up to 5 is accepted. A larger one leaves the record
            // loop and ends in the failure below, with the old entries already cleared.
            uint32_t count = 0;
            card.GetUInt(count);
            m_alignEntries.clear();
            // A count the record cannot hold is damage, found before anything is allocated.
            if (count > static_cast<uint32_t>(card.RemainingBytes() / kLeastEntrySize))
                break;
            std::string entry;
            std::string unused;
            for (uint32_t i = 0; i < count; ++i) {
                card.GetString(entry);
                card.GetString(unused);
                m_alignEntries.push_back(entry);
            }
        }
    }
    // Reached when a record cannot be read before an end record, or when the entry count is
    // impossible.
    messages.Add(kMsgFailure, "Calculations stream is corrupted.", "VUZovu/Calculations",
                 __LINE__);
    return false;
}
