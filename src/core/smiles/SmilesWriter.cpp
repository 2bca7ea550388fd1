#include "core/smiles/SmilesWriter.h"

#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/model/ElementData.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Measurement.h"
#include "core/model/Transition.h"
#include "core/render/ColorTable.h"
#include "core/smiles/SmilesLonePair.h"
#include "core/storage/EntityClass.h"
#include "core/tools/StereoLabels.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace {

constexpr int kMaxRingAtoms = 9;
constexpr int kNeighbourhoodDepth = 3;
// From this many ring bonds the ring sizes are counted ring by ring, not
// bond by bond.
constexpr long kFusedRingBonds = 40;
constexpr uint32_t kProfileThreeSingle = 0x30;
constexpr uint32_t kProfileOneDoubleTwoSingle = 0x120;
constexpr uint32_t kProfileOneDoubleOneSingle = 0x110;
constexpr uint32_t kProfileTwoAromatic = 0x200000;
constexpr uint32_t kProfileSingleBond = 0x10;
// Below this length the three bond directions of a centre add to nothing.
constexpr double kLeastPyramidLength = 0.1;

int Nibble(uint32_t profile, int type)
{
    return static_cast<int>((profile >> (4 * type)) & 0xF);
}

CCenter* AsAtom(CEntity* pEntity)
{
    return pEntity && pEntity->IsClass(QV_ATOM) ? static_cast<CCenter*>(pEntity) : nullptr;
}

int EffectiveMass(const CCenter& atom)
{
    return atom.m_massNumber != 0 ? atom.m_massNumber : DefaultMassNumber(atom.m_element);
}

bool IsOrganicSubset(int element)
{
    switch (element) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 15:
    case 16:
    case 17:
    case 35:
    case 53:
        return true;
    default:
        return false;
    }
}

std::string ChargeText(const CCenter& atom)
{
    const CFraction charge = atom.FormalCharge();
    if (charge.Numerator() == 0)
        return {};
    if (charge.Denominator() == 1) {
        switch (charge.Numerator()) {
        case -2:
            return "--";
        case -1:
            return "-";
        case 1:
            return "+";
        case 2:
            return "++";
        default:
            break;
        }
    }
    return (charge.Numerator() > 0 ? "+" : "") + charge.ToString();
}

// Beyond 99 open closures the number goes in parentheses: "%100" would read
// as closure 10 and a ring bond 0.
std::string ClosureDigits(int number)
{
    if (number >= 100)
        return "%(" + std::to_string(number) + ")";
    return number < 10 ? std::to_string(number) : "%" + std::to_string(number);
}

// Angle in degrees at the atom between two neighbours.
double AngleAt(const CCenter& atom, const CCenter& x, const CCenter& y)
{
    double a[3];
    double p[3];
    double q[3];
    atom.GetPosition(a);
    x.GetPosition(p);
    y.GetPosition(q);
    subtractVector3d(p, a, p);
    subtractVector3d(q, a, q);
    return vectorAngle3d(p, q) * 180.0 / M_PI;
}

bool UnitDirection(const CCenter& from, const CCenter& to, double out[3])
{
    double a[3];
    from.GetPosition(a);
    to.GetPosition(out);
    subtractVector3d(out, a, out);
    if (vectorLength3d(out) < 1e-12)
        return false;
    return normalizeVector3d(out) != 0;
}

// Angle in [0, 360) of d in the frame (e1, b), anticlockwise from e1.
double FrameAngle(const double d[3], const double e1[3], const double b[3])
{
    double angle = std::atan2(dotProduct3d(d, b), dotProduct3d(d, e1)) * 180.0 / M_PI;
    if (angle < 0.0)
        angle += 360.0;
    return angle >= 360.0 ? 0.0 : angle;
}

} // namespace

CSmilesWriter::CSmilesWriter() = default;
CSmilesWriter::CSmilesWriter(SmilesDialect dialect) : m_dialect(dialect) {}
CSmilesWriter::~CSmilesWriter() = default;

void CSmilesWriter::WriteSmiles(CFragment& fragment, std::string& smiles, std::string& arrows)
{
    smiles.clear();
    arrows.clear();
    if (fragment.m_atoms.empty())
        return;
    AssignRSLabels(fragment);
    m_arrowCount = static_cast<int>(fragment.m_transitions.size());
    m_groups.clear();
    m_closureSlots.clear();

    // Ranks are left on the atoms; everything else Prepare changes goes back.
    const CSavedState saved(fragment, m_savedStorage);
    Prepare(fragment);
    RankAtoms();

    std::vector<CPiece> pieces;
    WritePieces(pieces);
    smiles = JoinPieces(pieces);
    if (m_arrowCount != 0) {
        smiles = StripPositionMarkers(smiles);
        arrows = ArrowText(fragment);
    }
}

// The structure comes without ring entities (CSavedState set them aside).
void CSmilesWriter::Prepare(CFragment& fragment)
{
    // Serials that are list positions spare the segment numbering, the bridge
    // search and the aromaticity their look-up tables.
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
        fragment.m_atoms[i]->m_serial = static_cast<int32_t>(i);
    fragment.RenumberSegments();
    // Bond types change below, the bonds themselves do not: one bridge search serves.
    const std::vector<bool> bridges = IsForest(fragment)
                                          ? std::vector<bool>(fragment.m_links.size(), true)
                                          : fragment.FindBridges();
    m_bridges.assign(bridges.begin(), bridges.end());
    fragment.PerceiveCycles(kMaxRingAtoms, false, bridges); // the rings go at the end: no names
    NormalizePentavalentNitrogen(fragment);
    NormalizeChargeSeparatedGroups(fragment);
    PerceiveAromaticity(fragment, false); // the bond types go back: frames stay
    AddFaceRingsOfKekuleBonds(fragment, bridges);
    SeparateGroupCharges(fragment, m_dialect == SmilesDialect::Standard);

    m_symmetrySegment = -1;
    m_atoms.clear();
    m_atoms.reserve(fragment.m_atoms.size());
    for (const auto& pAtom : fragment.m_atoms)
        m_atoms.push_back(pAtom.get());
    CountSegmentSizes(fragment.m_numberOfSegments);
    m_bondWork.assign(fragment.m_links.size(), CBondWork());
    for (size_t i = 0; i < fragment.m_links.size(); ++i) {
        CLink& link = *fragment.m_links[i];
        link.m_serial = static_cast<int32_t>(i);
        m_bondWork[i].openGeometry = link.m_directionMark == kOpenGeometry;
        link.m_directionMark = 0;
    }
    m_work.assign(m_atoms.size(), CAtomWork());
    // Every atom's neighbour list lies in one shared list: one allocation.
    std::vector<size_t>& firstBonded = m_firstBonded;
    firstBonded.assign(m_atoms.size() + 1, 0);
    m_bonded.clear();
    m_bonded.reserve(2 * fragment.m_links.size());
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        CCenter& atom = *m_atoms[i];
        CAtomWork& work = m_work[i];
        work.profile = atom.BondProfile();
        firstBonded[i] = m_bonded.size();
        for (CEntity* pChild : atom.Children()) {
            if (pChild->IsClass(QV_BOND)) {
                ++work.bondCount;
                CLink* pLink = static_cast<CLink*>(pChild);
                if (CCenter* pOther = pLink->OtherAtom(&atom))
                    m_bonded.emplace_back(pOther->m_serial, pLink);
            } else if (CCenter* pAtom = AsAtom(pChild)) {
                work.atomLinks.push_back(pAtom->m_serial);
            }
        }
        for (CEntity* pParent : atom.Parents())
            if (CCenter* pAtom = AsAtom(pParent))
                work.atomLinks.push_back(pAtom->m_serial);
    }
    firstBonded.back() = m_bonded.size();
    for (size_t i = 0; i < m_atoms.size(); ++i)
        m_work[i].bonded = {m_bonded.data() + firstBonded[i], m_bonded.data() + firstBonded[i + 1]};
    // A bond no ring passes through has no ring sizes: the ring walk, which
    // explores every path up to ten atoms, runs only on the others.
    const auto ringBonds = std::count(m_bridges.begin(), m_bridges.end(), 0);
    const bool fused = ringBonds >= kFusedRingBonds;
    m_atomOnPath.assign(m_atoms.size(), 0);
    m_bondOnPath.assign(fragment.m_links.size(), 0);
    m_stepsBack.resize(m_atoms.size());
    if (ringBonds > 0)
        PrepareRingSteps();
    if (fused) {
        CountAllRingSizes();
    } else if (ringBonds > 0) {
        CountRingSizesBySystem(fragment.m_links);
    }
    m_hasAtomLinks = std::any_of(m_work.begin(), m_work.end(),
                                 [](const CAtomWork& work) { return !work.atomLinks.empty(); });
    m_sideDepth.assign(m_atoms.size(), -1);
    m_sideSums.resize(m_atoms.size());
    m_restDepth.resize(m_atoms.size());
    m_restPathSum.resize(m_atoms.size());
    for (size_t i = 0; i < m_atoms.size(); ++i)
        m_work[i].implicitHydrogen = m_atoms[i]->m_element == 1 && !IsWrittenHydrogen(int(i));
    for (size_t i = 0; i < m_atoms.size(); ++i)
        m_work[i].writtenAromatic = IsWrittenAromatic(static_cast<int>(i));
    MarkUnsettledBondOrders();
}

// Whether every bond is a bridge, known without the search: without atom
// links the segments are the bonded pieces, and pieces that are trees have
// one bond fewer than atoms each.  Any bond in a ring, to itself or to no
// atom makes the count larger.
bool CSmilesWriter::IsForest(const CFragment& copy)
{
    if (copy.m_links.size() + static_cast<size_t>(copy.m_numberOfSegments) != copy.m_atoms.size())
        return false;
    for (const auto& pAtom : copy.m_atoms) {
        const auto isAtom = [](const CEntity* pEntity) { return pEntity->IsClass(QV_ATOM); };
        if (std::any_of(pAtom->Children().begin(), pAtom->Children().end(), isAtom) ||
            std::any_of(pAtom->Parents().begin(), pAtom->Parents().end(), isAtom))
            return false;
    }
    return true;
}

// Each atom's segment and its size; renumbering left them 1 to count.
void CSmilesWriter::CountSegmentSizes(int count)
{
    const size_t n = m_atoms.size();
    m_segmentOf.resize(n);
    std::vector<int>& sizes = m_segmentFill; // borrowed: the eccentricities fill it afresh
    sizes.assign(static_cast<size_t>(std::max(count, 0)) + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        m_segmentOf[i] = m_atoms[i]->m_segment;
        ++sizes.at(static_cast<size_t>(m_segmentOf[i]));
    }
    m_segmentSize.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_segmentSize[i] = sizes[static_cast<size_t>(m_segmentOf[i])];
}

CLink* CSmilesWriter::BondBetween(int x, int y) const
{
    if (x < 0 || y < 0)
        return nullptr;
    for (const auto& [other, pLink] : m_work[x].bonded)
        if (other == y)
            return pLink;
    return nullptr;
}

CSmilesWriter::CBondWork& CSmilesWriter::Work(const CLink* pLink)
{
    return m_bondWork[pLink->m_serial];
}

const CSmilesWriter::CBondWork& CSmilesWriter::Work(const CLink* pLink) const
{
    return m_bondWork[pLink->m_serial];
}

uint64_t CSmilesWriter::Rank(int a) const
{
    return m_atoms[a]->m_rank;
}

// ---- Ranking ----

void CSmilesWriter::RankAtoms()
{
    ComputeAtomKeys();
    for (size_t i = 0; i < m_atoms.size(); ++i)
        m_atoms[i]->m_rank = 0;
    PrepareRefinement();
    FindDoubleBondEnds();
    const int passes = ComputeEccentricities();
    RefineRanks(passes);
    SplitTiesByStereo(passes);
    m_configurationRanks.resize(m_atoms.size());
    for (size_t i = 0; i < m_atoms.size(); ++i)
        m_configurationRanks[i] = m_atoms[i]->m_rank;
    SplitTiesByRingStereo(passes);
    ComputeNeighbourhoodSums();
    MarkStereoCandidates();
}

int CSmilesWriter::ComputeEccentricities()
{
    // The atoms that are no implicit hydrogen, by segment in rising number
    // and in atom order within one: a counting sort into kept storage.
    const size_t n = m_atoms.size();
    int lastSegment = 0;
    for (size_t i = 0; i < n; ++i)
        lastSegment = std::max(lastSegment, m_segmentOf[i]);
    std::vector<int>& first = m_segmentFirst;
    first.assign(static_cast<size_t>(lastSegment) + 2, 0);
    for (size_t i = 0; i < n; ++i) {
        m_work[i].eccentricity = 0;
        if (!m_work[i].implicitHydrogen)
            ++first[static_cast<size_t>(m_segmentOf[i]) + 1];
    }
    for (size_t k = 1; k < first.size(); ++k)
        first[k] += first[k - 1];
    m_segmentFill.assign(first.begin(), first.end() - 1);
    m_bySegment.resize(static_cast<size_t>(first.back()));
    for (size_t i = 0; i < n; ++i)
        if (!m_work[i].implicitHydrogen)
            m_bySegment[static_cast<size_t>(m_segmentFill[m_segmentOf[i]]++)] = static_cast<int>(i);
    MarkHydrogenLeaves();
    int largest = 0;
    m_segmentPasses.assign(first.size(), 0);
    std::vector<int>& atoms = m_segmentCandidates;
    for (size_t segment = 0; segment + 1 < first.size(); ++segment) {
        if (first[segment] == first[segment + 1])
            continue;
        atoms.assign(m_bySegment.begin() + first[segment],
                     m_bySegment.begin() + first[segment + 1]);
        if (SegmentIsConnected(atoms.front(), m_segmentSize[atoms.front()])) {
            if (!TreeEccentricities() && !LevelEccentricities(atoms))
                BoundEccentricities(atoms);
        } else {
            for (int a : atoms)
                m_work[a].eccentricity = FarthestInSegment(a);
        }
        for (int a : atoms)
            m_segmentPasses[segment] = std::max(m_segmentPasses[segment], m_work[a].eccentricity);
        largest = std::max(largest, m_segmentPasses[segment]);
    }
    return largest;
}

// Greatest distance from start to an atom of its segment, by a full walk.
int CSmilesWriter::FarthestInSegment(int start)
{
    LabelDistances(start);
    const int segment = m_atoms[start]->m_segment;
    int farthest = 0;
    for (size_t j = 0; j < m_atoms.size(); ++j)
        if (m_atoms[j]->m_segment == segment)
            farthest = std::max(farthest, m_work[j].depth);
    return farthest;
}

// Whether the walk from start reaches exactly the atoms of its segment: then
// distances within the segment obey the triangle inequality the bounds use.
bool CSmilesWriter::SegmentIsConnected(int start, size_t segmentSize)
{
    LabelDistances(start);
    const int segment = m_atoms[start]->m_segment;
    if (m_queue.size() != segmentSize)
        return false;
    for (int a : m_queue)
        if (m_atoms[a]->m_segment != segment)
            return false;
    return true;
}

// Exact eccentricities of a connected segment from few walks: a walk from v
// gives e(v), and for every w, max(d, e(v) - d) <= e(w) <= e(v) + d with
// d = d(v, w).  Walks go from the unsettled atom of largest upper and of
// smallest lower bound in turn until every bound meets.
void CSmilesWriter::BoundEccentricities(const std::vector<int>& candidates)
{
    const size_t n = candidates.size();
    std::vector<int> lower(n, 0);
    std::vector<int> upper(n, std::numeric_limits<int>::max());
    std::vector<char> settled(n, 0);
    size_t next = 0;
    bool fromUpper = true;
    for (;;) {
        const int v = candidates[next];
        const int e = LabelSkeletonDistances(v);
        for (size_t k = 0; k < n; ++k) {
            const int d = m_work[candidates[k]].depth;
            lower[k] = std::max(lower[k], std::max(d, e - d));
            upper[k] = std::min(upper[k], e + d);
            settled[k] = settled[k] || lower[k] == upper[k];
        }
        lower[next] = upper[next] = e;
        settled[next] = true;
        // The next walk: alternately the largest upper and the smallest lower bound.
        bool found = false;
        for (size_t k = 0; k < n; ++k) {
            if (settled[k])
                continue;
            const bool better =
                !found || (fromUpper ? upper[k] > upper[next] : lower[k] < lower[next]);
            if (better) {
                next = k;
                found = true;
            }
        }
        if (!found)
            break;
        fromUpper = !fromUpper;
    }
    for (size_t k = 0; k < n; ++k)
        m_work[candidates[k]].eccentricity = lower[k];
}

void CSmilesWriter::ComputeAtomKeys()
{
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        const CCenter& atom = *m_atoms[i];
        const CAtomWork& work = m_work[i];
        const int32_t numerator = atom.IsFormalChargeSet() ? atom.m_formalCharge.Numerator() : 0;
        const int32_t denominator =
            atom.IsFormalChargeSet() ? atom.m_formalCharge.Denominator() : 1;
        m_work[i].staticKey = (static_cast<uint64_t>(atom.m_element) << 43) |
                              (static_cast<uint64_t>(atom.m_massNumber) << 34) |
                              ((static_cast<uint64_t>(numerator) & 31) << 29) |
                              ((static_cast<uint64_t>(denominator) & 31) << 24) |
                              (work.profile & 0xFFFFFF);
        m_work[i].key = (static_cast<uint64_t>(work.visit) << 50) | m_work[i].staticKey;
    }
}

// The geometry of a structure is no part of its graph, so the ranks tie
// atoms that only the geometry tells apart: the two butenyl branches of
// C/C=C\\C[C@@H](C/C=C/C)O, one cis and one trans, or the two mirror-image
// bridgeheads of a tropane.  A centre between such branches would lose its
// mark, and the first of two tied branches, chosen by atom order, would
// decide the marks of the text.  Each end of a stereogenic double bond (a
// distinct reference neighbour on both ends, outside small rings) gets its
// cis or trans into its key, each centre with four distinct neighbours its
// sense, and the ranks are refined again; the new ranks are kept only where
// they split a tie, so the text of every other structure stays as it was.
// That is judged segment by segment: a segment's ranks, and so its text, do
// not depend on what other molecules share the structure.
void CSmilesWriter::SplitTiesByStereo(int passes)
{
    // Where every atom that is ranked has a rank of its own in its segment
    // there is no tie to split, and the ranks would stay as they are.
    std::vector<size_t> classes;
    CountDistinctRanks(classes);
    if (passes > 0 &&
        std::accumulate(classes.begin(), classes.end(), size_t{0}) == m_refineRanked.size())
        return;
    const std::vector<std::pair<int, uint64_t>>& marks = StereoMarks(false);
    if (marks.empty())
        return;
    std::vector<uint64_t>& ranks = m_savedRanks;
    ranks.resize(m_atoms.size());
    for (size_t i = 0; i < m_atoms.size(); ++i)
        ranks[i] = m_atoms[i]->m_rank;
    ComputeAtomKeys();
    for (const auto& [a, value] : marks)
        m_work[a].key += value << 56;
    RefineRanks(passes);
    std::vector<size_t> now;
    CountDistinctRanks(now);
    for (size_t i = 0; i < m_atoms.size(); ++i)
        if (now[m_segmentOf[i]] <= classes[m_segmentOf[i]])
            m_atoms[i]->m_rank = m_work[i].key = ranks[i];
}

// The sense of a centre whose four neighbours all differ in rank, seen from
// the lowest ranked with the others in rising rank; empty for any other atom.
std::string CSmilesWriter::CentreSenseByRank(int a) const
{
    const auto& bonded = m_work[a].bonded;
    if (bonded.size() != 4)
        return {};
    // Called for every atom in each round of the stereo tie-breaks: no
    // allocation.  Four distinct ranks have one order whatever the sort.
    int sorted[4];
    for (size_t k = 0; k < 4; ++k)
        sorted[k] = bonded[k].first;
    for (size_t i = 1; i < 4; ++i)
        for (size_t j = i; j > 0 && Rank(sorted[j]) < Rank(sorted[j - 1]); --j)
            std::swap(sorted[j], sorted[j - 1]);
    for (size_t k = 1; k < 4; ++k)
        if (Rank(sorted[k]) == Rank(sorted[k - 1]))
            return {};
    return ChiralitySense(sorted[0], a, sorted + 1, 3);
}

// How many bonds besides its double bond an atom that may carry the
// double bond's geometry has: two for a carbon or a charged nitrogen (an
// iminium, a nitrone), one for a neutral nitrogen whose lone pair stands
// on its other side; none for any other atom.
int CSmilesWriter::DoubleBondEndBonds(int x) const
{
    const uint32_t profile = m_work[x].profile;
    const CCenter& atom = *m_atoms[x];
    if (profile == kProfileOneDoubleTwoSingle &&
        (atom.m_element == 6 ||
         (atom.m_element == 7 && atom.FormalCharge() == CFraction(1))))
        return 2;
    return atom.m_element == 7 && profile == kProfileOneDoubleOneSingle ? 1 : 0;
}

// Each double bond between two atoms that may carry its geometry, once;
// none that its text left open.  The ranks do not change them: found once
// per write.
void CSmilesWriter::FindDoubleBondEnds()
{
    std::vector<std::pair<int, int>>& ends = m_doubleBondEnds;
    ends.clear();
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        const int a = static_cast<int>(i);
        if (DoubleBondEndBonds(a) == 0)
            continue;
        for (const auto& [b, pLink] : m_work[a].bonded)
            if (pLink->m_bondType == CLink::kDouble && a < b && DoubleBondEndBonds(b) != 0 &&
                (Work(pLink).ringSizes & 0xFFFFFFFFULL) == 0 && !Work(pLink).openGeometry)
                ends.emplace_back(a, b);
    }
}

// The neighbour of double-bond atom x (partner y) whose side is the bond's
// geometry: the only one, or the higher ranked of two; none when two tie.
int CSmilesWriter::DoubleBondGeometryReference(int x, int y) const
{
    int found[2] = {-1, -1};
    int count = 0;
    for (const auto& bonded : m_work[x].bonded)
        if (bonded.first != y && count < 2)
            found[count++] = bonded.first;
    if (count == 1)
        return found[0];
    if (count != 2 || Rank(found[0]) == Rank(found[1]))
        return -1;
    return Rank(found[0]) > Rank(found[1]) ? found[0] : found[1];
}

void CSmilesWriter::CountDistinctRanks(std::vector<size_t>& counts)
{
    std::vector<std::pair<int, uint64_t>>& ranks = m_segmentRanks;
    ranks.clear();
    for (size_t i = 0; i < m_atoms.size(); ++i)
        if (!m_work[i].implicitHydrogen)
            ranks.emplace_back(m_segmentOf[i], Rank(static_cast<int>(i)));
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
    counts.assign(m_segmentPasses.size(), 0);
    for (const auto& [segment, rank] : ranks)
        ++counts[static_cast<size_t>(segment)];
}

// Shortest paths by steps over bonds and atom links, breadth first.
void CSmilesWriter::LabelDistances(int start)
{
    for (CAtomWork& work : m_work)
        work.depth = -1;
    std::vector<int>& queue = m_queue;
    queue.assign(1, start);
    m_work[start].depth = 0;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int x = queue[head];
        const int next = m_work[x].depth + 1;
        auto reach = [&](int y) {
            if (m_work[y].depth < 0) {
                m_work[y].depth = next;
                queue.push_back(y);
            }
        };
        for (const auto& bonded : m_work[x].bonded)
            reach(bonded.first);
        for (int y : m_work[x].atomLinks)
            reach(y);
    }
}

// Each pass sets every rank to the atom's key plus its neighbours' keys
// rotated by their bond weight (atom links by 7); implicit hydrogens count
// for nothing and rank 0.  The passes read flat lists built once per write
// (PrepareRefinement): the ranking, every call of which refines, changes no
// bond type and no tie mark.
void CSmilesWriter::PrepareRefinement()
{
    const size_t n = m_atoms.size();
    m_refineRanked.clear();
    m_refineStart.clear();
    m_refineSteps.clear();
    m_refineRanked.reserve(n);
    m_refineStart.reserve(n + 1);
    m_refineSteps.reserve(2 * m_bondWork.size());
    for (size_t i = 0; i < n; ++i) {
        const CAtomWork& work = m_work[i];
        if (work.implicitHydrogen)
            continue;
        m_refineRanked.push_back(static_cast<int>(i));
        m_refineStart.push_back(static_cast<int>(m_refineSteps.size()));
        for (const auto& [other, pLink] : work.bonded)
            if (!m_work[other].implicitHydrogen)
                m_refineSteps.emplace_back(other, pLink->m_bondType + Work(pLink).tieMark);
        for (int other : work.atomLinks)
            if (!m_work[other].implicitHydrogen)
                m_refineSteps.emplace_back(other, 7);
    }
    m_refineStart.push_back(static_cast<int>(m_refineSteps.size()));
}

void CSmilesWriter::RefineRanks(int passes)
{
    if (passes <= 0)
        return;
    const size_t n = m_atoms.size();
    const std::vector<int>& ranked = m_refineRanked;
    const std::vector<int>& start = m_refineStart;
    const std::vector<std::pair<int, int>>& steps = m_refineSteps;
    std::vector<uint64_t>& keys = m_refineKeys;
    std::vector<uint64_t>& ranks = m_refineNext;
    keys.assign(n, 0);
    ranks.assign(n, 0);
    // A segment's ranks are its own: refined as often as it alone would be,
    // whatever larger segment shares the structure.  Below the fewest passes
    // of any segment every atom is refined.
    int everyAtomPasses = passes;
    for (int a : ranked) {
        keys[a] = m_work[a].key;
        everyAtomPasses = std::min(everyAtomPasses, m_segmentPasses[m_segmentOf[a]]);
    }
    for (int pass = 0; pass < everyAtomPasses; ++pass) {
        for (size_t k = 0; k < ranked.size(); ++k) {
            uint64_t rank = keys[ranked[k]];
            for (int j = start[k]; j < start[k + 1]; ++j)
                rank += RotateKey(keys[steps[j].first], steps[j].second);
            ranks[ranked[k]] = rank;
        }
        keys.swap(ranks);
    }
    for (int pass = everyAtomPasses; pass < passes; ++pass) {
        for (size_t k = 0; k < ranked.size(); ++k) {
            if (pass >= m_segmentPasses[m_segmentOf[ranked[k]]]) {
                ranks[ranked[k]] = keys[ranked[k]];
                continue;
            }
            uint64_t rank = keys[ranked[k]];
            for (int j = start[k]; j < start[k + 1]; ++j)
                rank += RotateKey(keys[steps[j].first], steps[j].second);
            ranks[ranked[k]] = rank;
        }
        keys.swap(ranks);
    }
    for (size_t i = 0; i < n; ++i) {
        m_atoms[i]->m_rank = keys[i];
        m_work[i].key = keys[i];
    }
}

// Rank plus the sums of the neighbours, three bonds deep (walks may turn back).
void CSmilesWriter::ComputeNeighbourhoodSums()
{
    const size_t n = m_atoms.size();
    // Each atom's neighbours that are no implicit hydrogen, in one list; the
    // refinement's storage serves, its work done.
    std::vector<int>& start = m_refineStart;
    std::vector<int>& neighbours = m_refineRanked;
    start.resize(n + 1);
    neighbours.clear();
    neighbours.reserve(m_bonded.size());
    for (size_t i = 0; i < n; ++i) {
        start[i] = static_cast<int>(neighbours.size());
        for (const auto& bonded : m_work[i].bonded)
            if (!m_work[bonded.first].implicitHydrogen)
                neighbours.push_back(bonded.first);
    }
    start[n] = static_cast<int>(neighbours.size());
    std::vector<uint64_t>& ranks = m_distinctRanks;
    ranks.resize(n);
    for (size_t i = 0; i < n; ++i)
        ranks[i] = Rank(static_cast<int>(i));
    std::vector<uint64_t>& sums = m_refineKeys;
    sums = ranks;
    std::vector<uint64_t>& next = m_refineNext;
    next.resize(n);
    for (int level = 0; level < kNeighbourhoodDepth; ++level) {
        for (size_t i = 0; i < n; ++i) {
            uint64_t sum = ranks[i];
            for (int k = start[i]; k < start[i + 1]; ++k)
                sum += sums[neighbours[k]];
            next[i] = sum;
        }
        sums.swap(next);
    }
    for (size_t i = 0; i < n; ++i)
        m_work[i].neighbourhoodSum = sums[i];
}

// Whether a centre's mark can only follow the ranks: four neighbours that
// differ (or three and a lone pair), or one tied pair, which a ring through
// the centre may make stereogenic.  Neighbours count as tied by the ranks of
// graph and configuration (IsStereoTie), as the ring views split the two
// sides of every ring next to a centre elsewhere, and a cyclohexyl carbon
// there is no centre.  The mark of a tied pair (tiedMarked) orders branches
// only and follows the final ranks.
void CSmilesWriter::MarkStereoCandidates()
{
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        const int a = static_cast<int>(i);
        const auto& n = m_work[a].bonded;
        if (n.size() == 3 && HasStereoLonePair(a)) {
            const bool distinct = !IsStereoTie(a, n[0].first, n[1].first) &&
                                  !IsStereoTie(a, n[0].first, n[2].first) &&
                                  !IsStereoTie(a, n[1].first, n[2].first);
            m_work[a].stereoCandidate = m_work[a].distinctNeighbours = distinct;
            continue;
        }
        if (n.size() != 4)
            continue;
        // Two neighbours of rank 0 (implicit hydrogens) rule the atom out.
        int unranked = 0;
        for (const auto& bonded : n)
            unranked += Rank(bonded.first) == 0 ? 1 : 0;
        if (unranked >= 2)
            continue;
        int stereoTies = 0;
        for (size_t j = 0; j < 4; ++j)
            for (size_t k = j + 1; k < 4; ++k)
                stereoTies += IsStereoTie(a, n[j].first, n[k].first) ? 1 : 0;
        m_work[a].stereoCandidate = stereoTies <= 1;
        m_work[a].distinctNeighbours = stereoTies == 0;
        std::vector<int>& sorted = m_stereoNeighbours; // reused: no allocation per atom
        sorted.clear();
        for (const auto& bonded : n)
            sorted.push_back(bonded.first);
        // Insertion sort: stable like std::stable_sort, without its buffer.
        for (size_t i = 1; i < sorted.size(); ++i)
            for (size_t j = i; j > 0 && Rank(sorted[j]) < Rank(sorted[j - 1]); --j)
                std::swap(sorted[j], sorted[j - 1]);
        int pairs = 0;
        int pairAt = -1;
        for (int k = 0; k < 3; ++k) {
            if (Rank(sorted[k]) == Rank(sorted[k + 1])) {
                ++pairs;
                pairAt = k;
            }
        }
        if (pairs == 1) {
            const int viewing = pairAt == 0 ? 2 : 0;
            const int f = sorted[viewing];
            sorted.erase(sorted.begin() + viewing);
            const int first = pairAt == 0 ? 0 : pairAt - 1;
            const std::string sense = ChiralitySense(f, a, sorted.data(), sorted.size());
            if (sense == "@")
                m_work[a].tiedMarked = sorted[first];
            else if (sense == "@@")
                m_work[a].tiedMarked = sorted[first + 1];
            if (m_work[a].tiedMarked >= 0)
                Work(BondBetween(a, m_work[a].tiedMarked)).tieMark = 1;
        }
    }
}

// Whether neighbours x and y of centre a are alike for its mark: equal in
// the ranks of graph and configuration, and not told apart by the ring views
// unless a ring runs through both bonds.  The views tell the two sides of a
// ring apart (the two halves of a cyclohexyl next to a chain centre), which
// makes a centre only by the ring rules; two branches they tell apart (a cis
// and a trans 4-methylcyclohexyl) differ in configuration.
bool CSmilesWriter::IsStereoTie(int a, int x, int y) const
{
    if (m_configurationRanks[x] != m_configurationRanks[y])
        return false;
    return Rank(x) == Rank(y) || AreJoinedAvoiding(a, x, y);
}

// Whether a walk over bonds leads from x to y without passing a: a ring of
// any size runs through a and both.
bool CSmilesWriter::AreJoinedAvoiding(int a, int x, int y) const
{
    std::vector<char> reached(m_atoms.size(), 0);
    std::vector<int> queue(1, x);
    reached[a] = reached[x] = 1;
    for (size_t head = 0; head < queue.size(); ++head) {
        for (const auto& [other, pLink] : m_work[queue[head]].bonded) {
            if (other == y)
                return true;
            if (!reached[other]) {
                reached[other] = 1;
                queue.push_back(other);
            }
        }
    }
    return false;
}

// ---- Traversal ----

void CSmilesWriter::WritePieces(std::vector<CPiece>& pieces)
{
    m_splitWalksReady = false; // prepared on first use by the split key sums
    m_liveKeys.clear();
    m_preKey.clear();
    int counter = 1;
    int previousSegment = -1;
    for (;;) {
        const int start = ChooseStartAtom(previousSegment);
        if (start < 0)
            return;
        const int segment = m_atoms[start]->m_segment;
        if (segment != previousSegment) {
            // Each segment is written as if alone: its visit numbers, which
            // enter the key sums that order branches, and its ring-closure
            // numbers start afresh.
            m_groups.clear();
            m_closureSlots.clear();
            counter = 1;
        }
        std::string text = WriteFromBestStart(start, counter);
        if (!text.empty()) {
            const CAtomWork& work = m_work[start];
            pieces.push_back({std::move(text),
                              segment,
                              {work.eccentricity, Rank(start), work.neighbourhoodSum}});
        }
        previousSegment = segment;
    }
}

// Atoms that tie with the chosen first atom are equal up to their places in
// space, which decide the stereo marks and so the text: where marks are
// written, each is tried and the smallest text stands.
std::string CSmilesWriter::WriteFromBestStart(int start, int& counter)
{
    std::vector<int>& tied = m_tied;
    tied.clear();
    const CAtomWork& chosen = m_work[start];
    CTraversalState& before = m_before;
    before.unvisited.clear();
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        const CAtomWork& work = m_work[i];
        if (work.visit != 0 || m_segmentOf[i] != m_segmentOf[start])
            continue;
        before.unvisited.push_back(static_cast<int>(i));
        if (static_cast<int>(i) != start && work.eccentricity == chosen.eccentricity &&
            Rank(static_cast<int>(i)) == Rank(start) &&
            work.neighbourhoodSum == chosen.neighbourhoodSum)
            tied.push_back(static_cast<int>(i));
    }
    before.counter = counter;
    before.closureSlots = m_closureSlots;
    before.groups = m_groups;
    std::string best;
    WriteBranch(-1, -1, start, counter, best);
    // Only atoms of this piece can begin it.
    tied.erase(
        std::remove_if(tied.begin(), tied.end(), [this](int a) { return m_work[a].visit == 0; }),
        tied.end());
    if (tied.empty() || best.find_first_of("@/\\") == std::string::npos)
        return best;
    int bestStart = start;
    for (int a : tied) {
        RestoreTraversal(before, counter);
        std::string text;
        WriteBranch(-1, -1, a, counter, text);
        if (text < best) {
            best = std::move(text);
            bestStart = a;
        }
    }
    if (bestStart != tied.back()) {
        RestoreTraversal(before, counter);
        best.clear();
        WriteBranch(-1, -1, bestStart, counter, best);
    }
    return best;
}

void CSmilesWriter::RestoreTraversal(const CTraversalState& state, int& counter)
{
    for (int a : state.unvisited) {
        if (m_work[a].visit == 0)
            continue;
        m_work[a].visit = 0;
        if (!m_liveKeys.empty())
            m_liveKeys[a] = VisitKey(a);
        if (!m_preKey.empty())
            m_preKey[m_prePosition[a]] = VisitKey(a);
        for (const auto& bonded : m_work[a].bonded) {
            Work(bonded.second).closure = 0;
            bonded.second->m_directionMark = 0;
        }
    }
    m_closureSlots = state.closureSlots;
    m_groups = state.groups;
    counter = state.counter;
}

int CSmilesWriter::ChooseStartAtom(int previousSegment)
{
    ForgetSymmetryState();
    int best = -1;
    int bestEccentricity = -1;
    bool sameSegmentTaken = false;
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        const int a = static_cast<int>(i);
        if (m_work[a].visit != 0)
            continue;
        const bool sameSegment = m_atoms[a]->m_segment == previousSegment;
        if (sameSegment && !sameSegmentTaken) {
            best = a;
            bestEccentricity = m_work[a].eccentricity;
            sameSegmentTaken = true;
            continue;
        }
        if (sameSegmentTaken && !sameSegment)
            continue;
        bool better = best < 0 || m_work[a].eccentricity > bestEccentricity;
        if (!better && m_work[a].eccentricity == bestEccentricity) {
            if (Rank(a) != Rank(best))
                better = Rank(a) > Rank(best);
            else if (m_work[a].neighbourhoodSum != m_work[best].neighbourhoodSum)
                better = m_work[a].neighbourhoodSum > m_work[best].neighbourhoodSum;
            else
                better = CompareTiedAtoms(a, best) > 0;
        }
        if (better) {
            best = a;
            bestEccentricity = m_work[a].eccentricity;
        }
    }
    return best;
}

// A hydrogen leaf reached over its one plain single bond writes nothing and
// has nothing beyond it: the most common atom of many structures.
bool CSmilesWriter::IsSilentLeaf(int p1, int a) const
{
    if (p1 < 0 || !m_work[a].leaf || m_atoms[a]->NumberOfParents() != 0)
        return false;
    const CLink* pLink = m_work[a].bonded.front().second;
    return m_work[a].bonded.front().first == p1 && pLink->m_bondType == CLink::kSingle &&
           pLink->m_directionMark == 0;
}

// Appends the branch to out: the atom's text, then its branches, each but
// the last in parentheses.  The atom's text depends on the ring closures its
// branches open, so it goes in front of them once they are written.
void CSmilesWriter::WriteBranch(int p2, int p1, int a, int& counter, std::string& out)
{
    const size_t headAt = out.size();
    m_work[a].visit = counter;
    if (!m_liveKeys.empty())
        m_liveKeys[a] = VisitKey(a);
    if (!m_preKey.empty())
        m_preKey[m_prePosition[a]] = VisitKey(a);
    if (IsSilentLeaf(p1, a))
        return;
    // Each depth of the walk reuses its lists instead of allocating per atom.
    const size_t depth = m_branchDepth++;
    if (depth == m_lists.size())
        m_lists.emplace_back();
    std::vector<int>& list = m_lists[depth];
    list.clear();
    for (const auto& bonded : m_work[a].bonded)
        if (bonded.first != p1)
            list.push_back(bonded.first);
    OrderBranches(a, list);

    if (const CLink* pLink = BondBetween(p1, a); pLink && pLink->m_bondType == CLink::kDouble) {
        const int r1 = p2 >= 0 ? p2 : ChooseDoubleBondReference(p1, a);
        MarkDoubleBondDirections(r1, p1, a, list.empty() ? -1 : list.front());
    }

    size_t lastOpen = std::string::npos; // where the last non-empty branch starts
    for (int b : list) {
        if (m_work[b].visit == 0) {
            ++counter;
            const size_t open = out.size();
            out += '(';
            WriteBranch(p1, a, b, counter, out);
            if (out.size() == open + 1) {
                out.pop_back();
            } else {
                out += ')';
                lastOpen = open;
            }
        } else if (m_work[b].visit < m_work[a].visit) {
            CLink* pLink = BondBetween(a, b);
            if (pLink->m_bondType == CLink::kDouble)
                MarkDoubleBondDirections(p1, a, b, ChooseRingBondReference(a, b));
            AssignRingClosure(pLink);
        }
    }
    // Stable: neighbours without a closure first, closures by number (an
    // insertion sort, stable like std::stable_sort without its buffer).
    auto closureOf = [this, a](int x) { return Work(BondBetween(a, x)).closure; };
    for (size_t i = 1; i < list.size(); ++i)
        for (size_t j = i; j > 0 && closureOf(list[j]) < closureOf(list[j - 1]); --j)
            std::swap(list[j], list[j - 1]);

    if (lastOpen != std::string::npos) {
        // The last branch goes without parentheses; nothing follows it.
        out.pop_back();
        out.erase(lastOpen, 1);
    }
    std::string head = BondText(p1, a);
    head += AtomText(p1, a, list);
    head += RingClosureText(a, list);
    out.insert(headAt, head);
    --m_branchDepth;
}

void CSmilesWriter::OrderBranches(int a, std::vector<int>& list)
{
    // The visit numbers, and so the sums, hold for this ordering.
    m_branchSums.clear();
    m_branchSplits.clear();
    m_restSums.clear();
    m_restWalked = false;
    ForgetSymmetryState();
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j)
            if (IsGreaterBranch(a, list[j], list[i]))
                std::swap(list[i], list[j]);
}

// Whether branch x goes before branch y from atom a.
bool CSmilesWriter::IsGreaterBranch(int a, int x, int y)
{
    if (Rank(x) != Rank(y))
        return Rank(x) > Rank(y);
    if (Rank(x) == 0)
        return false;
    const CLink* pX = BondBetween(a, x);
    const CLink* pY = BondBetween(a, y);
    if (pX->m_bondType != pY->m_bondType)
        return pX->m_bondType > pY->m_bondType;
    if (Work(pX).ringSizes != Work(pY).ringSizes)
        return Work(pX).ringSizes > Work(pY).ringSizes;
    if (const int order = CompareBranchKeySums(a, x, y); order != 0)
        return order > 0;
    if (m_work[x].neighbourhoodSum != m_work[y].neighbourhoodSum)
        return m_work[x].neighbourhoodSum > m_work[y].neighbourhoodSum;
    if (Work(pX).tieMark != Work(pY).tieMark)
        return Work(pX).tieMark > Work(pY).tieMark;
    // Both bonds marked, one by a and one by its other end (around a ring of
    // centres each marks one of its ring bonds): a's own mark says which side
    // is which, where the bonds' marks alone would leave a mirror-image pair
    // of texts to the atom order.
    const int marked = m_work[a].tiedMarked;
    if ((marked == x) != (marked == y))
        return marked == x;
    // An R/S label tells equal branches apart only on a centre the ranks can
    // make stereogenic; elsewhere (every atom of a cage whose atoms all look
    // alike) the label follows the atom order, not the structure.
    const bool labelled = m_work[x].stereoCandidate && m_work[y].stereoCandidate;
    if (labelled && m_atoms[x]->m_stereoCenter != m_atoms[y]->m_stereoCenter)
        return m_atoms[x]->m_stereoCenter > m_atoms[y]->m_stereoCenter;
    return CompareTiedAtoms(x, y) > 0;
}

uint64_t CSmilesWriter::BranchKeySum(int start)
{
    for (const auto& [atom, sum] : m_branchSums)
        if (atom == start)
            return sum;
    const uint64_t sum = DistanceKeySum(start);
    m_branchSums.emplace_back(start, sum);
    return sum;
}

// Keys with the visit numbers so far, rotated by the weighted walk from start.
uint64_t CSmilesWriter::DistanceKeySum(int start)
{
    ComputeAtomKeys();
    for (CAtomWork& work : m_work) {
        work.depth = -1;
        work.pathSum = 0;
    }
    std::vector<int>& queue = m_queue;
    queue.assign(1, start);
    m_work[start].depth = 0;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int x = queue[head];
        const int d = m_work[x].depth + 1;
        auto reach = [&](int y, int weight) {
            const int sum = m_work[x].pathSum + d * weight;
            if (m_work[y].depth < 0) {
                m_work[y].depth = d;
                m_work[y].pathSum = sum;
                queue.push_back(y);
            } else if (m_work[y].depth == d && sum < m_work[y].pathSum) {
                m_work[y].pathSum = sum;
            }
        };
        for (const auto& [other, pLink] : m_work[x].bonded)
            reach(other, pLink->m_bondType + Work(pLink).tieMark);
        for (int other : m_work[x].atomLinks)
            reach(other, 1);
    }
    const int segment = m_atoms[start]->m_segment;
    uint64_t sum = 0;
    for (size_t i = 0; i < m_atoms.size(); ++i)
        if (m_atoms[i]->m_segment == segment)
            sum += RotateKey(m_work[i].key, 3 * static_cast<uint64_t>(m_work[i].pathSum));
    return sum;
}

// A slot is reused once its ring closed before the new ring opens.
void CSmilesWriter::AssignRingClosure(CLink* pLink)
{
    auto visitOf = [this](const CLink* p, bool larger) {
        const int va = m_work[p->AtomA()->m_serial].visit;
        const int vb = m_work[p->AtomB()->m_serial].visit;
        return larger ? std::max(va, vb) : std::min(va, vb);
    };
    const int opens = visitOf(pLink, false);
    for (size_t i = 0; i < m_closureSlots.size(); ++i) {
        if (visitOf(m_closureSlots[i], true) < opens) {
            m_closureSlots[i] = pLink;
            Work(pLink).closure = static_cast<int>(i) + 1;
            return;
        }
    }
    m_closureSlots.push_back(pLink);
    Work(pLink).closure = static_cast<int>(m_closureSlots.size());
}

std::string CSmilesWriter::JoinPieces(std::vector<CPiece>& pieces) const
{
    for (size_t i = 0; i < pieces.size(); ++i)
        for (size_t j = i + 1; j < pieces.size(); ++j)
            if (pieces[i].segment == pieces[j].segment && pieces[j].text < pieces[i].text)
                std::swap(pieces[i].text, pieces[j].text);
    // Each segment as one text, its pieces joined by ";".
    struct CSegmentText
    {
        std::string text;
        CPiece::CStartKey key;
    };
    std::vector<CSegmentText> segments;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0 && pieces[i].segment == pieces[i - 1].segment)
            segments.back().text +=
                (m_dialect == SmilesDialect::Standard ? "." : ";") + pieces[i].text;
        else
            segments.push_back({pieces[i].text, pieces[i].startKey});
    }
    // Segments whose first atoms tie came in atom order: their texts decide.
    for (size_t i = 0; i < segments.size();) {
        size_t end = i + 1;
        while (end < segments.size() && segments[end].key == segments[i].key)
            ++end;
        std::stable_sort(
            segments.begin() + static_cast<std::ptrdiff_t>(i),
            segments.begin() + static_cast<std::ptrdiff_t>(end),
            [](const CSegmentText& x, const CSegmentText& y) { return x.text < y.text; });
        i = end;
    }
    std::string text;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            text += '.';
        text += segments[i].text;
    }
    return text;
}

std::string CSmilesWriter::StripPositionMarkers(const std::string& text)
{
    m_positions.assign(m_atoms.size(), -1);
    std::string out;
    int written = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '<') {
            out += text[i];
            continue;
        }
        const size_t close = text.find('>', i);
        const int index = std::stoi(text.substr(i + 1, close - i - 1));
        if (index >= 0 && static_cast<size_t>(index) < m_positions.size())
            m_positions[index] = written;
        ++written;
        i = close;
    }
    return out;
}

std::string CSmilesWriter::ArrowText(const CFragment& copy) const
{
    auto position = [this](const CCenter* pAtom) -> std::string {
        const int index = pAtom->m_serial;
        if (m_positions[index] >= 0)
            return std::to_string(m_positions[index]);
        if (m_work[index].bonded.empty())
            return {};
        return "H" + std::to_string(m_positions[m_work[index].bonded.front().first]);
    };
    auto list = [&position](const std::vector<CCenter*>& atoms) {
        std::string text = position(atoms[0]);
        if (atoms.size() == 2)
            text += "," + position(atoms[1]);
        return text;
    };
    std::string text;
    for (const auto& pArrow : copy.m_transitions) {
        std::vector<CCenter*> tails;
        std::vector<CCenter*> heads;
        pArrow->GetTailAtoms(tails);
        pArrow->GetHeadAtoms(heads);
        const auto fits = [](const std::vector<CCenter*>& atoms) {
            return !atoms.empty() && atoms.size() <= 2 &&
                   std::all_of(atoms.begin(), atoms.end(), [](CCenter* p) { return p; });
        };
        if (fits(tails) && fits(heads))
            text += "<" + list(tails) + ":" + list(heads) + ">";
    }
    return text;
}

// ---- Text of atoms, bonds, closures and stereo marks ----

std::string CSmilesWriter::BondText(int x, int y) const
{
    const CLink* pLink = BondBetween(x, y);
    if (!pLink)
        return {};
    const bool bothLower = m_work[x].writtenAromatic && m_work[y].writtenAromatic;
    if (m_dialect == SmilesDialect::Standard)
        return StandardBondText(*pLink, bothLower);
    switch (pLink->m_bondType) {
    case 0:
        return "~";
    case 1:
        if (pLink->m_directionMark == kMarkBackslash)
            return "\\";
        if (pLink->m_directionMark == kMarkSlash)
            return "/";
        return Work(pLink).showOrder ? "-" : "";
    case 2:
        return bothLower && !Work(pLink).showOrder ? "" : "=";
    case 3:
        return "#";
    case 4:
        return "!";
    case 5:
        return bothLower ? "" : ":";
    case 6:
        return "?";
    default:
        return {};
    }
}

// Every bond order is written; a single bond between two aromatic atoms
// shows, as a bare one there would read as aromatic.
std::string CSmilesWriter::StandardBondText(const CLink& link, bool bothLower) const
{
    switch (link.m_bondType) {
    case CLink::kSingle:
        if (link.m_directionMark != 0)
            return link.m_directionMark == kMarkSlash ? "/" : "\\";
        return bothLower ? "-" : "";
    case CLink::kDouble:
        return "=";
    case CLink::kTriple:
        return "#";
    case CLink::kQuad:
        return "$";
    case CLink::kAromatic:
        return bothLower ? "" : ":";
    default:
        return "~";
    }
}

std::string CSmilesWriter::AtomText(int p1, int a, const std::vector<int>& list)
{
    CCenter& atom = *m_atoms[a];
    const CAtomWork& work = m_work[a];
    // Group labels belong to the dialect.
    const std::string group = m_dialect == SmilesDialect::Standard ? std::string() : GroupText(a);
    if (atom.m_element == 1 && work.implicitHydrogen) {
        // Most atoms of a structure can be hydrogens that are not written:
        // only their group label, and a marked bond's "[H]", show.
        const CLink* pLink = BondBetween(p1, a);
        if (!pLink || pLink->m_directionMark == 0)
            return WithPositionMarker(group, a);
    }
    // Written once per atom of every text: the parts are appended to one
    // string, the common bare symbol without any other.
    const std::string chirality = ChiralityText(p1, a, list);
    const bool massShown = EffectiveMass(atom) != DefaultMassNumber(atom.m_element);
    std::string symbol = g_colorTable.ElementSymbol(atom.m_element);
    if (work.writtenAromatic)
        for (char& c : symbol)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int hydrogens = 0;
    if (atom.m_element != 1)
        for (const auto& bonded : work.bonded)
            if (m_work[bonded.first].implicitHydrogen)
                ++hydrogens;
    const bool charged = atom.FormalCharge().Numerator() != 0;

    bool bracket = true;
    std::string text;
    if (atom.m_element == 1) {
        const CLink* pLink = BondBetween(p1, a);
        const bool marked = pLink && pLink->m_directionMark != 0;
        bracket = !work.implicitHydrogen || marked;
        hydrogens = 0;
    } else if (atom.m_element != 0 && IsOrganicSubset(atom.m_element)) {
        // The valence count last: most atoms that fail fail before it.
        const auto valenceFilled = [&atom]() {
            int toAdd = 0;
            int excess = 0;
            int kind = 0;
            return atom.CountOpenValences(toAdd, excess, kind, 0) != 0 && toAdd == 0 &&
                   excess == 0;
        };
        bool plain = !massShown && chirality.empty() && !charged && valenceFilled();
        // Pyrrole-type nitrogen keeps its hydrogen in brackets.
        if (atom.m_element == 7 && work.profile == kProfileThreeSingle && symbol == "n" &&
            hydrogens == 1)
            plain = false;
        // Other programs count no hydrogens on an aromatic heteroatom unless
        // brackets give them.
        if (m_dialect == SmilesDialect::Standard && work.writtenAromatic &&
            atom.m_element != 6 && hydrogens != 0)
            plain = false;
        if (plain) {
            text = std::move(symbol);
            bracket = false;
        }
    }
    if (bracket) {
        text += '[';
        if (massShown)
            text += std::to_string(atom.m_massNumber);
        if (atom.m_element == 0) {
            // A numbered attachment point ("[1*]") keeps its number.
            text += '*';
        } else {
            text += symbol;
            text += chirality;
            if (hydrogens != 0) {
                text += 'H';
                if (hydrogens > 1)
                    text += std::to_string(hydrogens);
            }
            if (charged)
                text += ChargeText(atom);
        }
        text += ']';
    }
    text += group;
    return WithPositionMarker(std::move(text), a);
}

// With reaction arrows, written atoms carry their index for the arrow line.
std::string CSmilesWriter::WithPositionMarker(std::string text, int a) const
{
    if (m_arrowCount != 0 && !text.empty())
        text += "<" + std::to_string(a) + ">";
    return text;
}

std::string CSmilesWriter::RingClosureText(int a, const std::vector<int>& list) const
{
    std::string text;
    for (int b : list) {
        const CLink* pLink = BondBetween(a, b);
        const int closure = Work(pLink).closure;
        if (closure == 0)
            continue;
        // The closing digit reads its mark as written from its own atom, so
        // the mark turns round there.
        if (pLink->m_directionMark != 0 && m_work[a].visit > m_work[b].visit)
            text += pLink->m_directionMark == kMarkSlash ? "\\" : "/";
        else
            text += BondText(a, b);
        text += ClosureDigits(closure);
    }
    return text;
}

std::string CSmilesWriter::GroupText(int a)
{
    auto label = [this](int atom) {
        auto found = std::find(m_groups.begin(), m_groups.end(), atom);
        if (found != m_groups.end())
            return static_cast<int>(found - m_groups.begin());
        m_groups.push_back(atom);
        return static_cast<int>(m_groups.size()) - 1;
    };
    if (m_atoms[a]->NumberOfParents() > 0)
        return "{" + std::to_string(label(a)) + "}";
    std::vector<int> labels;
    for (CEntity* pChild : m_atoms[a]->Children())
        if (const CCenter* pAtom = AsAtom(pChild))
            labels.push_back(label(pAtom->m_serial));
    if (labels.empty())
        return {};
    std::sort(labels.begin(), labels.end());
    std::string text = "{";
    for (size_t i = 0; i < labels.size(); ++i)
        text += (i > 0 ? "," : "") + std::to_string(labels[i]);
    return text + "}";
}

// Sulfoxides, sulfonium ions and phosphines keep their shape: their lone
// pair is the fourth neighbour.  Hydrogens on them are left unmarked.
bool CSmilesWriter::HasStereoLonePair(int a) const
{
    for (const auto& bonded : m_work[a].bonded)
        if (m_work[bonded.first].implicitHydrogen)
            return false;
    const CCenter& atom = *m_atoms[a];
    return IsLonePairCentre(atom.m_element, atom.FormalCharge().Numerator(), m_work[a].profile);
}

// A mark only where the neighbours' ranks make the centre stereogenic: four
// distinct ranks, or one equal pair on a ring whose other centre (or second
// ring) makes the two sides differ.  Elsewhere a mark would depend on the
// atom order, as two equal neighbours can be listed either way.
std::string CSmilesWriter::ChiralityText(int p1, int a, const std::vector<int>& list) const
{
    const bool lonePair = m_work[a].bonded.size() == 3;
    const size_t listed = (p1 >= 0 ? 3 : 4) - (lonePair ? 1 : 0);
    if (!m_work[a].stereoCandidate || list.size() != listed)
        return {};
    if (!m_work[a].distinctNeighbours && !IsRingStereoCentre(a))
        return {};
    // The neighbours in the order the text gives them: the preceding atom,
    // the hydrogen inside the brackets, the ring closures by digit, then the
    // branches and the following atom; a lone pair where the reader looks
    // for it.  At most four: three and a lone pair, or four.
    int order[4];
    size_t count = 0;
    size_t ringDigits = 0;
    if (p1 >= 0)
        order[count++] = p1;
    for (int b : list)
        if (m_work[b].implicitHydrogen)
            order[count++] = b;
    for (int b : list)
        if (!m_work[b].implicitHydrogen && Work(BondBetween(a, b)).closure != 0) {
            order[count++] = b;
            ++ringDigits;
        }
    for (int b : list)
        if (!m_work[b].implicitHydrogen && Work(BondBetween(a, b)).closure == 0)
            order[count++] = b;
    if (lonePair) {
        const size_t at = std::min(LonePairPlace(m_work[a].profile, ringDigits), count);
        std::copy_backward(order + at, order + count, order + count + 1);
        order[at] = kLonePair;
        ++count;
    }
    return ChiralitySense(order[0], a, order + 1, count - 1);
}

bool CSmilesWriter::IsRingStereoCentre(int a) const
{
    const CCenter& atom = *m_atoms[a];
    std::vector<const CCycle*> rings;
    for (const auto& bonded : m_work[a].bonded) {
        for (int n = 0; const CMeta* pRing = bonded.second->RingAt(n); ++n) {
            const CCycle* pCycle = static_cast<const CCycle*>(pRing);
            if (std::find(rings.begin(), rings.end(), pCycle) == rings.end())
                rings.push_back(pCycle);
        }
    }
    // An equal pair off every ring (the fluorines of a CF2, the methyls of a
    // gem-dimethyl bridge) can be swapped whatever the rings hold; an equal
    // pair on one ring (a spiro atom's six-ring) only matters where another
    // centre on that ring tells its two sides apart.
    int tied[2];
    if (FindTiedPair(a, tied)) {
        const bool inRing0 = BondBetween(a, tied[0])->RingAt(0) != nullptr;
        const bool inRing1 = BondBetween(a, tied[1])->RingAt(0) != nullptr;
        if (!inRing0 && !inRing1)
            return false;
        if (ShareARing(a, tied))
            return HasCentreOnTiedRing(a, rings);
    }
    if (rings.size() == 2) {
        const uint64_t sumA = rings[0]->RankSum();
        const uint64_t sumB = rings[1]->RankSum();
        const int shared = rings[0]->CountSharedParents(*rings[1]);
        if (sumA != sumB || shared == 0)
            return true;
        if (shared > 1)
            return false;
        // Two like rings fused at a bond of the centre (the bridgeheads of a
        // decalin) have different sides only by another centre on them.  A
        // ring bonded atom by atom to a metal gives two such rings of three
        // atoms with none: the ring's mirror image swaps the two sides and
        // leaves the rest as it was, so a sense would follow the atom order.
        std::vector<CCenter*> ringAtoms;
        for (const CCycle* pRing : rings) {
            ringAtoms.clear();
            pRing->GetOrderedAtoms(ringAtoms);
            for (const CCenter* pOther : ringAtoms)
                if (pOther && pOther != &atom && MaySetRingSides(pOther->m_serial, ringAtoms))
                    return true;
        }
        return false;
    }
    return rings.size() > 2 && HasCentreOnTiedRing(a, rings);
}

// A centre of a bridged system whose two tied neighbours lie on one ring
// through it with another centre: the cyclobutane of
// "[C@@H]3C[C@@H](C3)" bridging a larger ring, whose two centres say on
// which side of it each bridge stands.  A centre whose neighbours all
// differ says nothing there: the ring's two sides, alike, hold one such
// centre each, and had their senses differed the ranks of configuration
// would have told the tied pair apart (the chlorines of a cis and a trans
// 1,2,3-trichlorocyclopentane, beside the middle carbon).  Only a centre
// that is one by its ring (on the ring's far side) makes the sides differ.
bool CSmilesWriter::HasCentreOnTiedRing(int a, const std::vector<const CCycle*>& rings) const
{
    int tied[2];
    if (!FindTiedPair(a, tied))
        return false;
    std::vector<CCenter*> ringAtoms;
    for (const CCycle* pRing : rings) {
        ringAtoms.clear();
        pRing->GetOrderedAtoms(ringAtoms);
        if (!RingHolds(ringAtoms, tied[0]) || !RingHolds(ringAtoms, tied[1]))
            continue;
        for (const CCenter* pOther : ringAtoms)
            if (pOther && pOther != m_atoms[a] && !m_work[pOther->m_serial].distinctNeighbours &&
                MaySetRingSides(pOther->m_serial, ringAtoms))
                return true;
    }
    return false;
}

// Whether the bonds from a to both atoms of the pair lie on one ring.
bool CSmilesWriter::ShareARing(int a, const int tied[2]) const
{
    const CLink* pFirst = BondBetween(a, tied[0]);
    const CLink* pSecond = BondBetween(a, tied[1]);
    for (int n = 0; const CMeta* pRing = pFirst->RingAt(n); ++n)
        for (int m = 0; const CMeta* pOther = pSecond->RingAt(m); ++m)
            if (pRing == pOther)
                return true;
    return false;
}

// The atom's pair of neighbours alike for its mark, hydrogens aside.
bool CSmilesWriter::FindTiedPair(int a, int tied[2]) const
{
    bool found = false;
    for (const auto& [x, pX] : m_work[a].bonded)
        for (const auto& [y, pY] : m_work[a].bonded)
            if (x < y && !m_work[x].implicitHydrogen && IsStereoTie(a, x, y)) {
                tied[0] = x;
                tied[1] = y;
                found = true;
            }
    return found;
}

bool CSmilesWriter::RingHolds(const std::vector<CCenter*>& ringAtoms, int b) const
{
    return std::find(ringAtoms.begin(), ringAtoms.end(), m_atoms[b]) != ringAtoms.end();
}

// Whether a candidate on the ring can tell its two sides apart: not when its
// equal pair both stand off the ring (the two fluorines of a CF2), as
// swapping them changes nothing.
bool CSmilesWriter::MaySetRingSides(int b, const std::vector<CCenter*>& ringAtoms) const
{
    if (!m_work[b].stereoCandidate)
        return false;
    int tied[2];
    if (m_work[b].distinctNeighbours || !FindTiedPair(b, tied))
        return true;
    return RingHolds(ringAtoms, tied[0]) || RingHolds(ringAtoms, tied[1]);
}

// Seen from f, "@" when the first three of the list turn anticlockwise.
std::string CSmilesWriter::ChiralitySense(int f, int a, const int* list, size_t count) const
{
    if (count < 3)
        return {};
    double d0[3];
    double d1[3];
    double d2[3];
    double d3[3];
    if (!NeighbourDirection(a, f, d0) || !NeighbourDirection(a, list[0], d1) ||
        !NeighbourDirection(a, list[1], d2) || !NeighbourDirection(a, list[2], d3))
        return {};
    double b[3];
    double e1[3];
    crossProduct3d(d0, d1, b);
    if (vectorLength3d(b) < 1e-12 || normalizeVector3d(b) == 0)
        return {};
    crossProduct3d(b, d0, e1);
    if (vectorLength3d(e1) < 1e-12 || normalizeVector3d(e1) == 0)
        return {};
    const double theta2 = FrameAngle(d2, e1, b);
    const double theta3 = FrameAngle(d3, e1, b);
    if (theta2 == 0.0 || theta3 == 0.0 || theta2 == theta3)
        return {};
    return theta2 < theta3 ? "@" : "@@";
}

// The unit vector from the atom to a neighbour, or to its lone pair: away
// from its three neighbours.  False where the geometry gives no direction.
bool CSmilesWriter::NeighbourDirection(int a, int b, double out[3]) const
{
    const CCenter& centre = *m_atoms[a];
    if (b != kLonePair)
        return UnitDirection(centre, *m_atoms[b], out);
    out[0] = out[1] = out[2] = 0.0;
    for (const auto& bonded : m_work[a].bonded) {
        double d[3];
        if (!UnitDirection(centre, *m_atoms[bonded.first], d))
            return false;
        subtractVector3d(out, d, out);
    }
    // A flat centre has no side for its lone pair.
    if (vectorLength3d(out) < kLeastPyramidLength)
        return false;
    return normalizeVector3d(out) != 0;
}

bool CSmilesWriter::IsWrittenHydrogen(int a) const
{
    const CCenter& atom = *m_atoms[a];
    if (atom.m_element != 1)
        return false;
    for (CEntity* pChild : atom.Children())
        if (AsAtom(pChild))
            return true;
    for (const auto& bonded : m_work[a].bonded) {
        const int element = m_atoms[bonded.first]->m_element;
        if (element == 1 || element == 0)
            return true;
    }
    return atom.FormalCharge().Numerator() != 0 || EffectiveMass(atom) != 1 ||
           m_work[a].profile != kProfileSingleBond;
}

bool CSmilesWriter::IsWrittenAromatic(int a) const
{
    const CCenter& atom = *m_atoms[a];
    const uint32_t profile = m_work[a].profile;
    if (m_dialect == SmilesDialect::Standard)
        return IsAromaticRingAtom(a);
    // The reader settles the bonds of a lower-case atom from its neutral
    // valence: a charged one outside an aromatic ring ("[N+]" of an azide,
    // "[NH2+]" of guanidinium) would come back with other bonds and
    // hydrogens, so its bond orders are written out.
    if (atom.FormalCharge().Numerator() != 0 && !IsAromaticRingAtom(a))
        return false;
    auto inFiveRing = [this, a]() {
        for (const auto& bonded : m_work[a].bonded)
            if (((Work(bonded.second).ringSizes >> 16) & 0xFF) != 0)
                return true;
        return false;
    };
    switch (atom.m_element) {
    case 6:
        return profile != kProfileThreeSingle && GeometricHybrid(a) == 3;
    case 7:
        if (profile == kProfileThreeSingle)
            return inFiveRing();
        return atom.m_hybrid == 3 || Nibble(profile, CLink::kDouble) != 0 ||
               Nibble(profile, CLink::kAromatic) != 0;
    case 8:
        return profile == kProfileTwoAromatic && inFiveRing();
    default:
        return false;
    }
}

// An atom of an aromatic ring whose element other programs write in lower case.
bool CSmilesWriter::IsAromaticRingAtom(int a) const
{
    switch (m_atoms[a]->m_element) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 15:
    case 16:
    case 33:
    case 34:
        break;
    default:
        return false;
    }
    for (const auto& bonded : m_work[a].bonded)
        if (bonded.second->m_bondType == CLink::kAromatic && !m_bridges[bonded.second->m_serial])
            return true;
    return false;
}

int CSmilesWriter::GeometricHybrid(int a) const
{
    const CCenter& atom = *m_atoms[a];
    const uint32_t profile = m_work[a].profile;
    const auto& bonded = m_work[a].bonded;
    const size_t count = bonded.size();
    if (Nibble(profile, CLink::kTriple) != 0 || Nibble(profile, CLink::kQuad) != 0)
        return count == 1 || count == 2 ? 2 : 4;
    if (Nibble(profile, CLink::kDouble) != 0 || Nibble(profile, CLink::kAromatic) != 0)
        return Nibble(profile, CLink::kDouble) >= 2 ? 2 : 3;
    if (std::any_of(atom.Children().begin(), atom.Children().end(),
                    [](CEntity* p) { return AsAtom(p) != nullptr; }))
        return 3;
    auto angle = [&](size_t i, size_t j) {
        return AngleAt(atom, *m_atoms[bonded[i].first], *m_atoms[bonded[j].first]);
    };
    switch (count) {
    case 1:
        return 4;
    case 2:
        return angle(0, 1) > 170.0 ? 2 : 4;
    case 3: {
        const double angles[3] = {angle(0, 1), angle(0, 2), angle(1, 2)};
        const double sum = angles[0] + angles[1] + angles[2];
        const bool wide =
            std::any_of(std::begin(angles), std::end(angles), [](double x) { return x > 124.0; });
        return wide || (sum > 345.0 && sum < 365.0) ? 3 : 4;
    }
    case 4:
    case 5:
    case 6:
        return static_cast<int>(count);
    default:
        return 4;
    }
}

void CSmilesWriter::MarkDoubleBondDirections(int r1, int b1, int b2, int r2)
{
    if (r1 < 0 || b1 < 0 || b2 < 0 || r2 < 0)
        return;
    if (!IsStereoDoubleBondStart(r1, b1, b2) || !IsStereoDoubleBondEnd(b1, b2, r2))
        return;
    const CLink* pDouble = BondBetween(b1, b2);
    if (!pDouble || (Work(pDouble).ringSizes & 0xFFFFFFFFULL) != 0 || Work(pDouble).openGeometry)
        return;
    CLink* pFirst = BondBetween(r1, b1);
    CLink* pSecond = BondBetween(b2, r2);
    if (!pFirst || !pSecond)
        return;
    double phi = std::nan("");
    DihedralValue(m_atoms[r1], m_atoms[b1], m_atoms[b2], m_atoms[r2], &phi);
    const bool trans = std::isnan(phi) || std::fabs(phi) >= 90.0;
    int32_t& m1 = pFirst->m_directionMark;
    int32_t& m2 = pSecond->m_directionMark;
    // A mark says above or below seen along the text: one on a bond written
    // after its double-bond atom counts the other way round.
    const bool before1 = IsWrittenBefore(r1, b1);
    const bool before2 = IsWrittenBefore(r2, b2);
    if (m1 == 0 && m2 == 0)
        m1 = kMarkSlash;
    if (m2 == 0)
        m2 = MarkForSide(IsAbove(m1, before1) != trans, before2);
    else if (m1 == 0)
        m1 = MarkForSide(IsAbove(m2, before2) != trans, before1);
}

// Bonds are written from the atom reached first: a branch from its parent,
// a ring closure from its opening digit.  An atom not yet reached comes later.
bool CSmilesWriter::IsWrittenBefore(int x, int y) const
{
    const int vx = m_work[x].visit;
    const int vy = m_work[y].visit;
    return vx != 0 && (vy == 0 || vx < vy);
}

// Whether the reference atom stands above its double-bond atom, for a mark
// on a bond written with the reference first or after the double-bond atom.
bool CSmilesWriter::IsAbove(int32_t mark, bool referenceFirst)
{
    return (mark == kMarkSlash) != referenceFirst;
}

int32_t CSmilesWriter::MarkForSide(bool above, bool referenceFirst)
{
    return above != referenceFirst ? kMarkSlash : kMarkBackslash;
}

bool CSmilesWriter::IsStereoDoubleBondStart(int r1, int b1, int b2) const
{
    const int bonds = DoubleBondEndBonds(b1);
    if (bonds == 2) {
        int other = -1;
        for (const auto& bonded : m_work[b1].bonded)
            if (bonded.first != b2 && bonded.first != r1)
                other = bonded.first;
        return other >= 0 && Rank(other) != Rank(r1);
    }
    return bonds == 1;
}

bool CSmilesWriter::IsStereoDoubleBondEnd(int b1, int b2, int r2) const
{
    const int bonds = DoubleBondEndBonds(b2);
    if (bonds == 2) {
        for (const auto& bonded : m_work[b2].bonded)
            if (bonded.first != b1 && bonded.first != r2)
                return Rank(bonded.first) != Rank(r2) && !m_work[r2].implicitHydrogen;
        return false;
    }
    return bonds == 1 && r2 >= 0;
}

int CSmilesWriter::ChooseDoubleBondReference(int b1, int b2) const
{
    if (b1 < 0)
        return -1;
    const bool lonePairSide = DoubleBondEndBonds(b1) == 1;
    std::vector<int> candidates;
    for (const auto& bonded : m_work[b1].bonded)
        if (bonded.first != b2 && (lonePairSide || !m_work[bonded.first].implicitHydrogen))
            candidates.push_back(bonded.first);
    if (candidates.size() == 1)
        return candidates[0];
    if (candidates.size() == 2)
        return Rank(candidates[0]) < Rank(candidates[1]) ? candidates[0] : candidates[1];
    return -1;
}

int CSmilesWriter::ChooseRingBondReference(int a, int b) const
{
    std::vector<int> candidates;
    for (const auto& bonded : m_work[b].bonded)
        if (bonded.first != a && !m_work[bonded.first].implicitHydrogen)
            candidates.push_back(bonded.first);
    if (candidates.size() == 1)
        return candidates[0];
    if (candidates.size() != 2)
        return -1;
    const bool marked0 = BondBetween(b, candidates[0])->m_directionMark != 0;
    const bool marked1 = BondBetween(b, candidates[1])->m_directionMark != 0;
    if (marked0 != marked1)
        return marked0 ? candidates[0] : candidates[1];
    return m_work[candidates[0]].visit > m_work[candidates[1]].visit ? candidates[0]
                                                                     : candidates[1];
}
