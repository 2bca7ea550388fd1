// Ties that only the configuration of ring centres breaks.  The ranks come
// from the graph, so in a ring of centres such as an inositol every ring
// carbon ties with every other, and so does every oxygen, although the
// centres' senses set some apart: in myo-inositol one carbon has its
// hydroxyl on the other side from all five.  A centre whose neighbours tie
// has no sense by rank, so the tie-break by stereo (SplitTiesByStereo) sees
// nothing there, and the choice between tied atoms, made by atom order,
// decided where the text starts and so the marks it carried.
//
// Here each tied atom near such a centre is singled out in turn: the ranks
// are refined with it fixed, the senses of the ring centres that then have
// distinct neighbours (and of those whose neighbours differed already) go
// into the keys, and so on until nothing splits.
// The ranks that result, as a sorted list, describe the structure as seen
// from that atom; atoms a symmetry maps onto each other see the same, and
// atoms that differ only by their places in space see different lists.  The
// mirror image's list counts as the same: atoms that a mirror maps onto
// each other (the two ends of a meso ring) stay tied, as the first atom and
// branches are chosen among those by the text they give.  Classes are split
// by these views without changing the order of any other ranks, so the text
// of a structure without such ties stays as it was.  Everything here stays
// within one segment, the views, their budget and the classes they split:
// a molecule's text does not depend on what other molecules share the
// structure.

#include "core/smiles/SmilesWriter.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/model/Measurement.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A key for the atom that is singled out, above every mark.
constexpr uint64_t kSingledOut = 0x3ULL << 61;
// Rounds of senses and refinement for one view; each round can only split.
constexpr int kMostViewRounds = 6;
// The work allowed for all views, in atom-and-bond visits.
constexpr double kMostViewWork = 4.0e7;

uint64_t MixSorted(std::vector<uint64_t>& values)
{
    std::sort(values.begin(), values.end());
    uint64_t hash = 1469598103934665603ULL;
    for (uint64_t value : values) {
        hash ^= value + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace

// The geometry's values by the current ranks: cis or trans of each
// stereogenic double bond on both its atoms, and the sense of each centre
// whose neighbours all differ in rank (mirrored when asked; only the centres
// marked when a list is given).
const std::vector<std::pair<int, uint64_t>>&
CSmilesWriter::StereoMarks(bool mirrored, const std::vector<char>* pCentres)
{
    std::vector<std::pair<int, uint64_t>>& marks = m_stereoMarks;
    marks.clear();
    for (const auto& [a, b] : m_doubleBondEnds) {
        const int ra = DoubleBondGeometryReference(a, b);
        const int rb = DoubleBondGeometryReference(b, a);
        if (ra < 0 || rb < 0)
            continue;
        double phi = std::nan("");
        DihedralValue(m_atoms[ra], m_atoms[a], m_atoms[b], m_atoms[rb], &phi);
        if (std::isnan(phi))
            continue;
        const uint64_t side = std::fabs(phi) < 90.0 ? 1 : 2;
        marks.emplace_back(a, side);
        marks.emplace_back(b, side);
    }
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        if (pCentres && !(*pCentres)[i])
            continue;
        const std::string sense = CentreSenseByRank(static_cast<int>(i));
        if (!sense.empty())
            marks.emplace_back(static_cast<int>(i), (sense == "@") != mirrored ? 3 : 4);
    }
    return marks;
}

// Centres of four neighbours (or three and a lone pair), at most one of
// them an implicit hydrogen, two of which tie in rank and join the centre
// by ring bonds: a ring centre whose sense is there, but which the ranks
// cannot say.  Two equal groups hanging from a centre (the methyls of an
// isopropyl) are no such pair: swapping them changes nothing, and a sense
// would only follow the placement.  Nor is a cage atom whose three ring
// neighbours tie.
std::vector<int> CSmilesWriter::RingCentresWithTiedPair() const
{
    std::vector<int> centres;
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        const int a = static_cast<int>(i);
        const auto& bonded = m_work[a].bonded;
        if (m_work[a].implicitHydrogen ||
            !(bonded.size() == 4 || (bonded.size() == 3 && HasStereoLonePair(a))))
            continue;
        int hydrogens = 0;
        int tiedPairs = 0;
        bool onRing = true;
        for (size_t j = 0; j < bonded.size(); ++j) {
            hydrogens += m_work[bonded[j].first].implicitHydrogen ? 1 : 0;
            for (size_t k = j + 1; k < bonded.size(); ++k) {
                if (Rank(bonded[j].first) != Rank(bonded[k].first))
                    continue;
                ++tiedPairs;
                onRing = onRing && !m_bridges[bonded[j].second->m_serial] &&
                         !m_bridges[bonded[k].second->m_serial];
            }
        }
        if (hydrogens <= 1 && tiedPairs == 1 && onRing)
            centres.push_back(a);
    }
    return centres;
}

// The ranks of x's segment seen with atom x singled out, as one value:
// refined with the senses the ranks give, round after round while the
// segment's classes split; the smaller of the values with the senses as
// they are and mirrored.  The first refinement knows no senses: both views
// start from it.
uint64_t CSmilesWriter::ViewFrom(int x, int passes, const std::vector<char>& centres)
{
    const int segment = m_segmentOf[x];
    std::vector<size_t> counts;
    ComputeAtomKeys();
    m_work[x].key += kSingledOut;
    RefineRanks(passes);
    CountDistinctRanks(counts);
    const size_t firstClasses = counts[segment];
    // RefineRanks left every atom's key equal to its rank.
    std::vector<uint64_t>& firstRanks = m_viewStartRanks;
    firstRanks.resize(m_atoms.size());
    for (size_t i = 0; i < m_atoms.size(); ++i)
        firstRanks[i] = m_atoms[i]->m_rank;
    uint64_t smallest = 0;
    for (const bool mirrored : {false, true}) {
        if (mirrored)
            for (size_t i = 0; i < m_atoms.size(); ++i)
                m_atoms[i]->m_rank = m_work[i].key = firstRanks[i];
        size_t classes = firstClasses;
        for (int round = 0; round < kMostViewRounds; ++round) {
            const auto& marks = StereoMarks(mirrored, &centres);
            ComputeAtomKeys();
            m_work[x].key += kSingledOut;
            for (const auto& [a, value] : marks)
                m_work[a].key += value << 56;
            RefineRanks(passes);
            CountDistinctRanks(counts);
            const size_t now = counts[segment];
            if (now <= classes)
                break;
            classes = now;
        }
        std::vector<uint64_t>& ranks = m_viewRanks;
        ranks.clear();
        for (size_t i = 0; i < m_atoms.size(); ++i)
            if (!m_work[i].implicitHydrogen && m_segmentOf[i] == segment)
                ranks.push_back(Rank(static_cast<int>(i)));
        const uint64_t view = MixSorted(ranks);
        smallest = mirrored ? std::min(smallest, view) : view;
    }
    return smallest;
}

// Splits each class of tied atoms of the segments marked in `segments` by
// the atoms' values, keeping the order of the ranks: the atoms of a class
// get its rank plus the place of their value among the class's values.
// Leaves marked the segments where some class split; answers whether any did.
bool CSmilesWriter::SplitClassesBy(const std::vector<uint64_t>& values, std::vector<char>& segments)
{
    // Segment, rank and value of each atom of the marked segments, sorted
    // and without repeats: a class's distinct values lie together in order.
    std::vector<CClassValue>& classValues = m_classValues;
    classValues.clear();
    for (size_t i = 0; i < m_atoms.size(); ++i)
        if (!m_work[i].implicitHydrogen && segments[m_segmentOf[i]])
            classValues.emplace_back(m_segmentOf[i], Rank(static_cast<int>(i)), values[i]);
    std::sort(classValues.begin(), classValues.end());
    classValues.erase(std::unique(classValues.begin(), classValues.end()), classValues.end());
    std::vector<char> split(segments.size(), 0);
    for (size_t k = 1; k < classValues.size(); ++k) {
        const auto& [segment, rank, value] = classValues[k];
        if (segment == std::get<0>(classValues[k - 1]) && rank == std::get<1>(classValues[k - 1]))
            split[segment] = 1;
    }
    segments = split;
    if (std::find(split.begin(), split.end(), 1) == split.end())
        return false;
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        if (m_work[i].implicitHydrogen || !split[m_segmentOf[i]])
            continue;
        // The place of the atom's value among its class's values.
        const int segment = m_segmentOf[i];
        const uint64_t rank = m_atoms[i]->m_rank;
        const auto first = std::lower_bound(classValues.begin(), classValues.end(),
                                            CClassValue(segment, rank, 0));
        const auto own = std::lower_bound(first, classValues.end(),
                                          CClassValue(segment, rank, values[i]));
        m_atoms[i]->m_rank += static_cast<uint64_t>(own - first);
    }
    return true;
}

// Splits what the split classes tell apart in their neighbours, until
// nothing more splits, in the segments marked.
void CSmilesWriter::SpreadSplitRanks(std::vector<char>& segments)
{
    std::vector<uint64_t>& values = m_spreadValues;
    values.assign(m_atoms.size(), 0);
    for (size_t round = 0; round < m_atoms.size(); ++round) {
        for (size_t i = 0; i < m_atoms.size(); ++i) {
            uint64_t sum = 0;
            for (const auto& [other, pLink] : m_work[i].bonded)
                if (!m_work[other].implicitHydrogen)
                    sum += RotateKey(Rank(other), pLink->m_bondType + Work(pLink).tieMark);
            for (int other : m_work[i].atomLinks)
                if (!m_work[other].implicitHydrogen)
                    sum += RotateKey(Rank(other), 7);
            values[i] = sum;
        }
        if (!SplitClassesBy(values, segments))
            return;
    }
}

void CSmilesWriter::SplitTiesByRingStereo(int passes)
{
    const std::vector<int> centres = RingCentresWithTiedPair();
    if (centres.empty() || passes <= 0)
        return;
    // The classes to look into: those of the centres and of their tied
    // neighbours, a class being the atoms of one rank in one segment.
    using CClass = std::pair<int, uint64_t>;
    auto classOf = [this](int a) { return CClass(m_segmentOf[a], Rank(a)); };
    std::vector<CClass> classes;
    for (int a : centres) {
        classes.push_back(classOf(a));
        for (const auto& [b, pLink] : m_work[a].bonded)
            if (!m_work[b].implicitHydrogen)
                classes.push_back(classOf(b));
    }
    std::sort(classes.begin(), classes.end());
    classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
    std::map<CClass, int> classSize;
    for (size_t i = 0; i < m_atoms.size(); ++i)
        if (!m_work[i].implicitHydrogen)
            ++classSize[classOf(static_cast<int>(i))];
    // The viewers of each segment, and what their views cost it: a segment
    // past the budget is left as it is.
    const size_t segmentCount = m_segmentPasses.size();
    std::vector<double> viewerCount(segmentCount, 0.0);
    std::vector<double> segmentSteps(segmentCount, 0.0);
    std::vector<int> viewers;
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        segmentSteps[m_segmentOf[i]] += 1.0 + static_cast<double>(m_work[i].bonded.size());
        const CClass rankClass = classOf(static_cast<int>(i));
        if (!m_work[i].implicitHydrogen && classSize[rankClass] > 1 &&
            std::binary_search(classes.begin(), classes.end(), rankClass)) {
            viewers.push_back(static_cast<int>(i));
            viewerCount[m_segmentOf[i]] += 1.0;
        }
    }
    std::vector<char> viewed(segmentCount, 0);
    for (size_t segment = 0; segment < segmentCount; ++segment) {
        const double work = 2.0 * kMostViewRounds * viewerCount[segment] *
                            m_segmentPasses[segment] * segmentSteps[segment];
        viewed[segment] = viewerCount[segment] > 0.0 && work <= kMostViewWork;
    }
    viewers.erase(std::remove_if(viewers.begin(), viewers.end(),
                                 [&](int x) { return !viewed[m_segmentOf[x]]; }),
                  viewers.end());
    if (viewers.empty())
        return;
    std::vector<uint64_t>& ranks = m_savedRanks;
    ranks.resize(m_atoms.size());
    for (size_t i = 0; i < m_atoms.size(); ++i)
        ranks[i] = m_atoms[i]->m_rank;
    // The senses that count: those of these centres and of the centres whose
    // neighbours all differ already.
    std::vector<char> counted(m_atoms.size(), 0);
    for (int a : centres)
        counted[a] = 1;
    for (size_t i = 0; i < m_atoms.size(); ++i)
        counted[i] = counted[i] || !CentreSenseByRank(static_cast<int>(i)).empty();
    std::vector<uint64_t> views(m_atoms.size(), 0);
    for (int x : viewers)
        views[x] = ViewFrom(x, passes, counted);
    for (size_t i = 0; i < m_atoms.size(); ++i)
        m_atoms[i]->m_rank = ranks[i];
    if (SplitClassesBy(views, viewed))
        SpreadSplitRanks(viewed);
    for (size_t i = 0; i < m_atoms.size(); ++i)
        m_work[i].key = m_atoms[i]->m_rank;
}
