/*
 * Keeps feature points as a flat list of records that no longer depend on the entities they came
 * from. Add and AddFromCFD copy values in, and the indexed getters and setters go through
 * Record(), which does the range check for them. Counting by kind leaves out records of similarity
 * mark 4, and CheckCoverage builds on those counts to compare a list with a template. Pruning and
 * sorting change the records in place, so an index taken earlier may then mean another record.
 */
#include "core/model/CFDList.h"

#include "core/model/CFD.h"
#include "core/model/CFDTypes.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/Stream.h"
#include "platform/Assert.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kAssertSource = "core/model/CFDList";
constexpr uint32_t kKindBit = 0x80000000u;
constexpr uint32_t kKindHbaLp = 0x80000002u;
constexpr uint32_t kKindRingEmpty = 0x80020000u;
constexpr uint32_t kKindHydrophobe = 0x8000FF00u;
constexpr int32_t kUncountedMark = 4;
constexpr uint32_t kShowDirections = 0x8000000;

struct CCoverageClass
{
    // Serves as a bit mask when a list's own records are counted and, except for the hydrophobe
    // class, as an exact kind when the template's are.
    uint32_t m_mask;
    const char* m_keyword;
};

// Tested in this order; the first class short of the template names the gap.
constexpr CCoverageClass kCoverageClasses[] = {
    {0x80000001, "HBA_CENTER"}, {0x80000002, "HBA_LP"},     {0x80000010, "HBD_CENTER"},
    {0x80000020, "HBD"},        {0x80000040, "HBD_EMPTY"},  {0x80010000, "RING_AROM"},
    {0x80020000, "RING_EMPTY"}, {kKindHydrophobe, "HPHOBE"}, {0x80040000, "CHARGE_POS"},
    {0x80080000, "CHARGE_NEG"},
};

// Left squared so that PruneNear can compare it with a squared radius and needs no root: (0,0,0)
// and (1,2,2) give 9.
double DistanceSquared(const double a[3], const double b[3])
{
    double sum = 0.0;
    for (int axis = 0; axis < 3; ++axis)
        sum += (a[axis] - b[axis]) * (a[axis] - b[axis]);
    return sum;
}

} // namespace

CCFDRecord::CCFDRecord(uint32_t kind, int32_t attribute, const double* pPosition, double radius,
                       double secondValue, int32_t alignState, int32_t similarityState)
    : m_kind(kind), m_radius(radius), m_secondValue(secondValue), m_attribute(attribute),
      m_alignState(alignState), m_similarityState(similarityState)
{
    // A null position is allowed and leaves the record at the origin, the default of m_position.
    if (pPosition)
        for (int axis = 0; axis < 3; ++axis)
            m_position[axis] = pPosition[axis];
}

void CCFDRecord::Draw(uint32_t highlight, uint32_t /*displayLo*/, uint32_t displayHi,
                      bool picked) const
{
    if (!g_pCurrentGLContext || !IsFeatureShown(m_kind, 0, displayHi))
        return;
    // Records of this kind need their own display bit in addition to passing IsFeatureShown.
    if (m_kind == kCFDDirEmpty && (displayHi & kShowDirections) == 0)
        return;
    const CColorEntry* pEntry = g_colorTable.FindByName(CCFD::ColorEntryOfKind(m_kind));
    const CFeatureLook look{m_kind,           m_radius, m_alignState, m_similarityState,
                            picked, pEntry ? pEntry->m_color : 0};
    DrawFeatureSphere(look, m_position, FeatureTypeText(m_kind), highlight, displayHi);
    // Puts the top selection name back to 0, the value CCFDGroup::Draw pushed, so the next record
    // starts from the same name.
    LoadName(0);
}

void CCFDList::Add(uint32_t kind, int32_t attribute, const double* pPosition, double radius,
                   double secondValue, int32_t alignState, int32_t similarityState)
{
    m_records.emplace_back(kind, attribute, pPosition, radius, secondValue, alignState,
                           similarityState);
}

void CCFDList::AddFromCFD(const CCFD& feature)
{
    // Copies the values at the time of the call; later changes to the feature don't reach the
    // record.
    double position[3];
    feature.GetOwnPosition(position);
    Add(feature.m_kind, feature.m_attribute, position, feature.m_radius, feature.m_secondReal,
        feature.m_alignState, feature.m_similarityState);
}

// The pointer goes into the vector, so it must not be kept across a call that adds, removes or
// sorts records.
const CCFDRecord* CCFDList::Record(int i) const
{
    return i >= 0 && i < Count() ? &m_records[i] : nullptr;
}

CCFDRecord* CCFDList::Record(int i)
{
    return i >= 0 && i < Count() ? &m_records[i] : nullptr;
}

uint32_t CCFDList::GetKind(int i) const
{
    const CCFDRecord* pRecord = Record(i);
    return pRecord ? pRecord->m_kind : 0;
}

void CCFDList::SetKind(int i, uint32_t kind)
{
    if (CCFDRecord* pRecord = Record(i))
        pRecord->m_kind = kind;
}

int CCFDList::GetPosition(int i, double xyz[3]) const
{
    const CCFDRecord* pRecord = Record(i);
    if (!pRecord)
        return 0;
    for (int axis = 0; axis < 3; ++axis)
        xyz[axis] = pRecord->m_position[axis];
    return 1;
}

double CCFDList::GetRadius(int i) const
{
    const CCFDRecord* pRecord = Record(i);
    return pRecord ? pRecord->m_radius : 0.0;
}

double CCFDList::GetSecondReal(int i) const
{
    const CCFDRecord* pRecord = Record(i);
    return pRecord ? pRecord->m_secondValue : 0.0;
}

int32_t CCFDList::GetAttribute(int i) const
{
    const CCFDRecord* pRecord = Record(i);
    return pRecord ? pRecord->m_attribute : 0;
}

int32_t CCFDList::GetAlignMark(int i) const
{
    const CCFDRecord* pRecord = Record(i);
    return pRecord ? pRecord->m_alignState : 0;
}

int32_t CCFDList::GetSimilarityMark(int i) const
{
    const CCFDRecord* pRecord = Record(i);
    return pRecord ? pRecord->m_similarityState : 0;
}

int32_t CCFDList::GetMark(int i, int selector) const
{
    const CCFDRecord* pRecord = Record(i);
    // The index is tested before the selector, so an unknown selector reaches the assertion only
    // with a valid index.
    if (!pRecord)
        return 0;
    if (selector == 0)
        return pRecord->m_alignState;
    if (selector == 1)
        return pRecord->m_similarityState;
    FailAssertion(kAssertSource, __LINE__, "0");
}

void CCFDList::SetAlignMark(int i, int32_t value)
{
    if (CCFDRecord* pRecord = Record(i))
        pRecord->m_alignState = value;
}

std::string CCFDList::GetTypeText(int i) const
{
    const CCFDRecord* pRecord = Record(i);
    // An index out of range gives an empty string, while a record of kind 0 gives "NULL".
    return pRecord ? FeatureTypeText(pRecord->m_kind) : std::string();
}

void CCFDList::DrawRecord(int i, uint32_t highlight, uint32_t displayLo, uint32_t displayHi,
                          bool picked) const
{
    if (const CCFDRecord* pRecord = Record(i))
        pRecord->Draw(highlight, displayLo, displayHi, picked);
}

bool CCFDList::HasAlignMarks() const
{
    // 5 is the default align state and counts as unmarked; an empty list has no marks.
    return std::any_of(m_records.begin(), m_records.end(),
                       [](const CCFDRecord& record) { return record.m_alignState != 5; });
}

int CCFDList::CountExactKind(uint32_t kind) const
{
    return static_cast<int>(std::count_if(
        m_records.begin(), m_records.end(), [kind](const CCFDRecord& record) {
            return record.m_similarityState != kUncountedMark && record.m_kind == kind;
        }));
}

int CCFDList::CountMatchingKind(uint32_t mask) const
{
    // The kind bit has to go, because it is common to the feature kinds and would make them all
    // match. Mask 0x8000FF00 becomes 0xFF00, which matches both 0x80000100 and 0x80000400. A mask
    // of the kind bit alone counts nothing.
    const uint32_t bits = mask & ~kKindBit;
    return static_cast<int>(std::count_if(
        m_records.begin(), m_records.end(), [bits](const CCFDRecord& record) {
            return record.m_similarityState != kUncountedMark && (record.m_kind & bits) != 0;
        }));
}

// Stops at the end of the first run: for kinds A, B, B, A, B a search for B gives 1, 2 and length
// 2. After SortByKind the run holds every record of the kind. Either pointer may be null.
int CCFDList::FindKindRange(uint32_t kind, int* pFirst, int* pLast) const
{
    int first = 0;
    int last = 0;
    int length = 0;
    for (int i = 0; i < Count(); ++i) {
        if (m_records[i].m_kind == kind) {
            if (length == 0)
                first = i;
            last = i;
            ++length;
        } else if (length > 0) {
            break;
        }
    }
    if (pFirst)
        *pFirst = first;
    if (pLast)
        *pLast = last;
    return length;
}

int CCFDList::CollectKinds(std::set<int>& kinds) const
{
    kinds.clear();
    // Kinds with the top bit set become negative as int, so a caller has to cast them back. The
    // result is the number of records, not of distinct kinds.
    for (const CCFDRecord& record : m_records)
        kinds.insert(static_cast<int>(record.m_kind));
    return Count();
}

int CCFDList::CollectAttributes(std::set<int>& attributes) const
{
    attributes.clear();
    for (const CCFDRecord& record : m_records)
        attributes.insert(record.m_attribute);
    return Count();
}

bool CCFDList::CheckCoverage(const CCFDList& templateList, std::string& text) const
{
    text.clear();
    for (const CCoverageClass& coverage : kCoverageClasses) {
        const int offered = CountMatchingKind(coverage.m_mask);
        // Hydrophobes are asked for by shared bits because their kinds come in several subtypes: a
        // template record of 0x80000400 is met by an offered 0x80000100. The other classes need
        // the template's exact kind, while an offered record of 0x80000011 counts for both
        // HBA_CENTER and HBD_CENTER.
        const int asked = coverage.m_mask == kKindHydrophobe
                              ? templateList.CountMatchingKind(coverage.m_mask)
                              : templateList.CountExactKind(coverage.m_mask);
        if (offered < asked) {
            text = coverage.m_keyword;
            return false;
        }
    }
    return true;
}

void CCFDList::PruneNear(const CCFDList& other)
{
    // Runs from the back so that an erase moves only records already visited.
    for (size_t i = m_records.size(); i-- > 0;) {
        const CCFDRecord& record = m_records[i];
        if (record.m_kind != kKindHbaLp && record.m_kind != kKindRingEmpty)
            continue;
        const bool inside =
            std::any_of(other.m_records.begin(), other.m_records.end(), [&](const CCFDRecord& o) {
                // The radius is that of the other list's record, and a point exactly on its
                // surface stays. With radius 2, a distance of 1.5 gives 2.25 < 4 and the record
                // goes.
                return DistanceSquared(record.m_position, o.m_position) < o.m_radius * o.m_radius;
            });
        if (inside)
            m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Sorts by the least important axis first and relies on each stable pass keeping the earlier order
// among ties. (1,2,0), (1,0,5), (0,9,9) is unchanged by z, becomes (1,0,5), (1,2,0), (0,9,9) by y
// and ends as (0,9,9), (1,0,5), (1,2,0) by x. An unstable sort would lose the y and z order.
void CCFDList::SortByPosition()
{
    for (int axis = 2; axis >= 0; --axis)
        std::stable_sort(m_records.begin(), m_records.end(),
                         [axis](const CCFDRecord& a, const CCFDRecord& b) {
                             return a.m_position[axis] < b.m_position[axis];
                         });
}

// Stable, so a preceding SortByPosition still orders the records within each kind.
void CCFDList::SortByKind()
{
    std::stable_sort(m_records.begin(), m_records.end(),
                     [](const CCFDRecord& a, const CCFDRecord& b) { return a.m_kind < b.m_kind; });
}

void CCFDList::WriteFile(const std::string& path) const
{
    CStream stream;
    if (!stream.OpenFile(path, "w"))
        return;
    for (const CCFDRecord& record : m_records) {
        char line[1024];
        // The type text is padded to 11 characters but not cut, so a longer one such as
        // "HPHOBE_HALOGEN" shifts the columns after it.
        std::snprintf(line, sizeof line, "%-11s %10.6f %10.6f %10.6f %3d %5.3f %5.3f %3d %3d\n",
                      FeatureTypeText(record.m_kind).c_str(), record.m_position[0],
                      record.m_position[1], record.m_position[2], record.m_attribute,
                      record.m_radius, record.m_secondValue, record.m_alignState,
                      record.m_similarityState);
        // A failed write ends the output without a report to the caller; lines written before it
        // are not taken back.
        if (!stream.WriteText(line))
            return;
    }
}
