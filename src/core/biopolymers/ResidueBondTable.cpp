/*
 * Keeps bond lists by residue code and turns the bond loops of a component dictionary into such
 * lists. ReadBlock scans one block line by line and hands each loop to ReadBondLoop, which gathers
 * tag and row lines and passes them to StoreHetBonds; that cuts the rows with SplitRow and files
 * the finished list under the block's code. Find and GetBond are the reading side and work on
 * lists closed by an end entry. The reader functions share the stream position, so a block header
 * met inside a loop must be passed back up as a return value.
 */
#include "core/biopolymers/ResidueBondTable.h"

#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr const char* kBondCategory = "_chem_comp_bond";
// The length of kBondCategory without its terminator; the two must change together, since
// ReadBondLoop compares exactly this many characters.
constexpr std::size_t kBondCategoryLength = 15;
constexpr const char* kFirstAtomTag = "_chem_comp_bond.atom_id_1";
constexpr const char* kSecondAtomTag = "_chem_comp_bond.atom_id_2";
constexpr const char* kOrderTag = "_chem_comp_bond.value_order";
constexpr int32_t kUnspecifiedOrder = 7;

bool StartsWith(const std::string& line, const char* prefix)
{
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// The last position of a tag line, or -1.
int TagPosition(const std::vector<std::string>& tags, const char* tag)
{
    int position = -1;
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (tags[i] == tag)
            position = static_cast<int>(i);
    return position;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsQuote(char c)
{
    return c == '\'' || c == '"';
}

enum class SplitState { Between, Plain, Quoted, QuoteSeen };
} // namespace

CResidueBondTable::CResidueBondTable()
{
    // emplace keeps the first list when a code occurs twice, so the order of StandardBondLists
    // decides.
    for (const CStandardBondList& list : StandardBondLists())
        m_standardBonds.emplace(list.code, list.bonds);
}

const ResidueBond* CResidueBondTable::Find(std::string_view residueName) const
{
    const auto standard = m_standardBonds.find(residueName);
    if (standard != m_standardBonds.end())
        return standard->second;
    // A HET list is reached only when no built-in list has the code. Its pointer stays good until
    // ClearHetBonds or until StoreHetBonds replaces the list of that code. It points to at least
    // the end entry, because StoreHetBonds appends one even when no row was usable.
    const auto het = m_hetBonds.find(residueName);
    return het == m_hetBonds.end() ? nullptr : het->second.m_entries.data();
}

bool CResidueBondTable::GetBond(const ResidueBond* pList, int i, int& order, char& kind,
                                std::string& first, std::string& second)
{
    const ResidueBond& entry = pList[i];
    // Callers count i up from 0 and stop at the first false; nothing here guards against an index
    // beyond the end entry.
    if (entry.order == kResidueBondEnd)
        return false;
    order = entry.order;
    kind = entry.kind;
    first = entry.first;
    second = entry.second;
    return true;
}

void CResidueBondTable::ClearHetBonds()
{
    m_hetBonds.clear();
}

std::string CResidueBondTable::ReadBlock(CStream& stream, const std::string& code)
{
    std::string line;
    while (stream.ReadLine(line)) {
        TrimRight(line);
        if (StartsWith(line, "data_"))
            return line.substr(5);
        if (StartsWith(line, "loop_")) {
            std::string next = ReadBondLoop(stream, code);
            // A code here means that the loop ran into the next "data_" line. The stream is
            // already past that line, so the code must be answered now or the next block would be
            // lost. An empty answer means the loop ended in another way and the scan goes on.
            if (!next.empty())
                return next;
        }
    }
    return std::string();
}

std::string CResidueBondTable::ReadBondLoop(CStream& stream, const std::string& code)
{
    std::vector<std::string> tags;
    std::vector<std::string> rows;
    std::string line;
    while (stream.ReadLine(line)) {
        TrimRight(line);
        // Leaving on an empty line also makes the line[0] test further down valid.
        if (line.empty())
            break;
        if (StartsWith(line, "data_")) {
            StoreHetBonds(code, tags, rows);
            return line.substr(5);
        }
        if (line.compare(0, kBondCategoryLength, kBondCategory) == 0) {
            tags.push_back(line);
            continue;
        }
        // The first tag of a loop of another category ends up here with no tags gathered, and
        // StoreHetBonds then stores nothing.
        if (line[0] == '#' || line[0] == '_')
            break;
        if (tags.empty())
            return std::string();
        rows.push_back(line);
    }
    StoreHetBonds(code, tags, rows);
    return std::string();
}

int32_t CResidueBondTable::OrderOfWord(const std::string& word)
{
    if (word == "SING")
        return 1;
    if (word == "DOUB")
        return 2;
    if (word == "TRIP")
        return 3;
    if (word == "AROM")
        return 5;
    return kUnspecifiedOrder;
}

void CResidueBondTable::StoreHetBonds(const std::string& code, const std::vector<std::string>& tags,
                                      const std::vector<std::string>& rows)
{
    if (tags.empty() || rows.empty())
        return;
    const int first = TagPosition(tags, kFirstAtomTag);
    const int second = TagPosition(tags, kSecondAtomTag);
    const int order = TagPosition(tags, kOrderTag);
    // Without all three columns nothing is stored, and an earlier list of the code stays.
    if (first < 0 || second < 0 || order < 0)
        return;
    // Columns are counted from 0: with the tags at positions 1, 2 and 3 a row needs at least 4
    // tokens, and shorter rows are skipped.
    const auto needed = static_cast<std::size_t>(std::max({first, second, order})) + 1;
    struct CRowBond
    {
        int32_t order;
        std::string first;
        std::string second;
    };
    std::vector<CRowBond> bonds;
    bonds.reserve(rows.size());
    std::size_t namesSize = 0;
    for (const std::string& row : rows) {
        const std::vector<std::string> tokens = SplitRow(row);
        if (tokens.size() < needed)
            continue;
        bonds.push_back({OrderOfWord(tokens[order]), tokens[first], tokens[second]});
        // The 2 covers both terminators: "C1" and "O5'" take 2 + 3 + 2 = 7 bytes.
        namesSize += tokens[first].size() + tokens[second].size() + 2;
    }
    CHetBondList list;
    list.m_names = std::make_unique<char[]>(namesSize + 1);
    list.m_entries.reserve(bonds.size() + 1);
    char* pName = list.m_names.get();
    // Copies a name with its terminator into the one buffer and moves on behind it. The buffer was
    // sized from the same names, so it must not be used for others.
    auto keep = [&pName](const std::string& name) {
        const char* pKept = pName;
        std::memcpy(pName, name.c_str(), name.size() + 1);
        pName += name.size() + 1;
        return pKept;
    };
    for (const CRowBond& bond : bonds) {
        const char* pFirst = keep(bond.first);
        list.m_entries.push_back({' ', bond.order, pFirst, keep(bond.second)});
    }
    list.m_entries.push_back({' ', kResidueBondEnd, "", ""});
    // Moving the list hands over the name buffer without relocating it, so the pointers in the
    // entries stay valid.
    m_hetBonds[code] = std::move(list);
}

// Runs a small state machine over the characters. A quote inside a quoted token is first kept as
// text and is dropped again only if it proves to be the closing one. For 'O5'' the token grows to
// O5' and then O5'', and the blank or line end after it removes the last quote, leaving O5'.
std::vector<std::string> CResidueBondTable::SplitRow(const std::string& line)
{
    std::vector<std::string> tokens;
    std::string token;
    SplitState state = SplitState::Between;
    char quote = '\'';
    for (const char c : line) {
        switch (state) {
        case SplitState::Between:
            if (IsQuote(c)) {
                token.clear();
                quote = c;
                state = SplitState::Quoted;
            } else if (!IsBlank(c)) {
                token.assign(1, c);
                state = SplitState::Plain;
            }
            break;
        case SplitState::Plain:
            if (IsBlank(c)) {
                tokens.push_back(token);
                state = SplitState::Between;
            } else if (IsQuote(c)) {
                tokens.push_back(token);
                token.clear();
                quote = c;
                state = SplitState::Quoted;
            } else
                token += c;
            break;
        case SplitState::Quoted:
            token += c;
            if (c == quote)
                state = SplitState::QuoteSeen;
            break;
        case SplitState::QuoteSeen:
            if (IsBlank(c)) {
                token.pop_back();
                tokens.push_back(token);
                token.clear();
                state = SplitState::Between;
            } else {
                // The quote before c was text after all. If c is the same quote, it may in turn be
                // the closing one, so the state stays QuoteSeen.
                token += c;
                if (c != quote)
                    state = SplitState::Quoted;
            }
            break;
        }
    }
    if ((state == SplitState::Plain || state == SplitState::Quoted) && !token.empty())
        tokens.push_back(token);
    else if (state == SplitState::QuoteSeen && token.size() > 1) {
        token.pop_back();
        tokens.push_back(token);
    }
    return tokens;
}
