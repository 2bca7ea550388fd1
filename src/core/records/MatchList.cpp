/*
 * Holds an owned list of search matches, with record input and output, sorting, lookup and label
 * exchange. ReadMatch and PutMatch are a pair that must keep the same field order, since the
 * fields carry no names. Elements are held by pointer, so a sort or a growing list leaves the
 * address of each match as it was, and Remove can identify a match by that address.
 */
#include "core/records/MatchList.h"

#include "core/records/Card.h"
#include "core/storage/FileHandle.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <cmath>

namespace {

// Descending order of doubles in which a NaN (from a damaged record) sorts last
// instead of breaking the ordering the sort relies on.
bool Greater(double a, double b)
{
    // Greater(1.0, NaN) is true and Greater(NaN, 1.0) is false. Two NaNs give false both ways, so
    // they count as equal and keep their order.
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a > b;
}

// Reads `count` strings one by one, so that a damaged count allocates nothing.
bool GetStrings(CCard& card, int32_t count, std::vector<std::string>& texts)
{
    texts.clear();
    // A negative count runs no step and gives an empty list, which counts as success.
    for (int32_t i = 0; i < count; ++i) {
        std::string text;
        if (!card.GetString(text))
            return false;
        texts.push_back(std::move(text));
    }
    return true;
}

void ReadMatch(CCard& card, CMatch& match)
{
    card.GetString(match.m_source);
    card.GetString(match.m_entry);
    card.GetDouble(match.m_score);
    card.GetDoubleArray(match.m_transform, 16);
    int32_t labelCount = 0;
    card.GetInt(labelCount);
    // Once a label is missing, the place of the later fields is unknown, so they keep their
    // defaults.
    if (!GetStrings(card, labelCount, match.m_firstLabels))
        return;
    card.GetInt(labelCount);
    if (!GetStrings(card, labelCount, match.m_secondLabels))
        return;
    card.GetInt(match.m_count);
    card.GetDouble(match.m_secondScore);
    card.GetInt(match.m_status);
    card.GetString(match.m_message);
    card.GetInt(match.m_rankKey);
    card.GetUInt(match.m_conformer);
    card.GetDouble(match.m_thirdValue);
    card.GetInt(match.m_reserved);
    card.GetUInt(match.m_mirrored);
    card.GetDoubleVector(match.m_coordinates);
}

void PutMatch(CCard& card, const CMatch& match)
{
    card.PutString(match.m_source);
    card.PutString(match.m_entry);
    card.PutDouble(match.m_score);
    card.PutDoubleArray(match.m_transform, 16);
    // The two zero counts must still be written, because ReadMatch expects a count before each
    // list. Without them every later field would be read from the wrong place. A match read back
    // therefore has no labels.
    card.PutInt(0); // label lists are not stored
    card.PutInt(0);
    card.PutInt(match.m_count);
    card.PutDouble(match.m_secondScore);
    card.PutInt(match.m_status);
    card.PutString(match.m_message);
    card.PutInt(match.m_rankKey);
    card.PutUInt(match.m_conformer);
    card.PutDouble(match.m_thirdValue);
    card.PutInt(match.m_reserved);
    card.PutUInt(match.m_mirrored);
    card.PutDoubleVector(match.m_coordinates);
}

} // namespace

void CMatchList::Add(const CMatch& match)
{
    m_matches.push_back(std::make_unique<CMatch>(match));
}

void CMatchList::Clear()
{
    m_matches.clear();
}

std::unique_ptr<CMatch> CMatchList::Remove(const CMatch* pMatch)
{
    // The comparison is by address: a different match with equal contents is not found.
    auto it =
        std::find_if(m_matches.begin(), m_matches.end(),
                     [pMatch](const std::unique_ptr<CMatch>& p) { return p.get() == pMatch; });
    if (it == m_matches.end())
        return nullptr;
    // Ownership has to leave the slot before erase, which would otherwise destroy the match the
    // caller is about to receive.
    std::unique_ptr<CMatch> pTaken = std::move(*it);
    m_matches.erase(it);
    return pTaken;
}

bool CMatchList::Read(CStream& in)
{
    Clear();
    CCard card;
    for (;;) {
        uint32_t id = 0;
        if (!card.ReadRecord(&in, id))
            return false;
        // The start record and unknown kinds match no branch and are passed over.
        if (id == kMatchId) {
            auto pMatch = std::make_unique<CMatch>();
            ReadMatch(card, *pMatch);
            m_matches.push_back(std::move(pMatch));
        } else if (id == kEndId || id == kRecordEnd) {
            return true;
        }
    }
}

bool CMatchList::Write(CStream& out) const
{
    if (m_matches.empty())
        return true;
    CCard card;
    card.BeginRecord(kStartId);
    if (!card.WriteRecord(&out))
        return false;
    for (const std::unique_ptr<CMatch>& pMatch : m_matches) {
        card.BeginRecord(kMatchId);
        PutMatch(card, *pMatch);
        if (!card.WriteRecord(&out))
            return false;
    }
    card.BeginRecord(kEndId);
    return card.WriteRecord(&out);
}

bool CMatchList::Save(CFileHandle& storage) const
{
    // An empty list removes the stream, so matches saved earlier do not come back on the next
    // read.
    if (m_matches.empty()) {
        return storage.RemoveStream("MatchList");
    }
    CStream out;
    return out.Open("MatchList", "w", &storage) && Write(out) && out.CloseChecked();
}

void CMatchList::Sort(int key)
{
    SortBy(key, false);
}

void CMatchList::SortReversed(int key)
{
    SortBy(key, true);
}

void CMatchList::SortBy(int key, bool reversed)
{
    using Ptr = std::unique_ptr<CMatch>;
    // Each comparison puts a before b in the order of Sort; SortReversed swaps them.
    auto sortWith = [this, reversed](auto before) {
        // The sort is stable in both directions, so matches with equal keys keep their present
        // order even when reversed. Sorting by one key and then by another thus leaves the first
        // as the tie-breaker.
        std::stable_sort(m_matches.begin(), m_matches.end(), [&](const Ptr& a, const Ptr& b) {
            // Swapping the arguments also turns the place of NaN: it comes last in Sort and first
            // in SortReversed.
            return reversed ? before(*b, *a) : before(*a, *b);
        });
    };
    switch (key) {
    case 0:
        sortWith([](const CMatch& a, const CMatch& b) { return a.m_source < b.m_source; });
        break;
    case 2:
        sortWith([](const CMatch& a, const CMatch& b) { return Greater(a.m_score, b.m_score); });
        break;
    case 3:
        sortWith([](const CMatch& a, const CMatch& b) { return a.m_count > b.m_count; });
        break;
    case 4:
        sortWith([](const CMatch& a, const CMatch& b) {
            return Greater(a.m_secondScore, b.m_secondScore);
        });
        break;
    case 5:
        sortWith([](const CMatch& a, const CMatch& b) { return a.m_rankKey > b.m_rankKey; });
        break;
    default:
        break;
    }
}

const CMatch* CMatchList::Find(const std::string& source, const std::string& entry) const
{
    for (const std::unique_ptr<CMatch>& pMatch : m_matches) {
        if (EqualsNoCase(pMatch->m_source, source) && EqualsNoCase(pMatch->m_entry, entry))
            return pMatch.get();
    }
    return nullptr;
}

void CMatchList::SwapLabels(const std::string& a, const std::string& b)
{
    for (const std::unique_ptr<CMatch>& pMatch : m_matches) {
        for (std::string& label : pMatch->m_firstLabels) {
            // The else matters: with a = "C1" and b = "N2", a label "c1" becomes "N2", and a
            // second independent test would turn it straight back. The new label takes the
            // spelling of the argument.
            if (EqualsNoCase(label, a))
                label = b;
            else if (EqualsNoCase(label, b))
                label = a;
        }
    }
}
