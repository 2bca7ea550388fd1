// The last tie-break of the first atom and of branches.  Where ranks and key
// sums tie two atoms, the text used to follow the atom order; that is right
// when a symmetry of the structure, fixing every atom written so far, maps
// one onto the other (either gives the same text), and wrong in symmetric
// fused ring systems, where the hashes tie atoms no symmetry maps onto each
// other.  Here such atoms get a canonical order, and atoms a symmetry does
// map onto each other stay tied, so their order, and the text, stay as
// before.  The cheap proofs come first: a swap of the two atoms that fixes
// the rest, then colour refinement with the written atoms fixed; only a cell
// that refinement cannot split and no swap explains goes to the search.

#include "core/smiles/SmilesWriter.h"

#include "core/model/Center.h"
#include "core/model/Link.h"

#include <algorithm>
#include <tuple>

namespace {

// An edge weight above every bond type.
constexpr int kAtomLinkWeight = 16;
// Swaps tried per state before the refinement takes over (a first atom is
// chosen among many tied atoms in one state, branches among two or three).
constexpr int kSwapsBeforeRefining = 2;

} // namespace

// The graph of the segment's atoms that are no implicit hydrogen, with their
// invariants as colours; built at the first tie in the segment.
void CSmilesWriter::PrepareSymmetry(int segment)
{
    if (m_symmetrySegment == segment)
        return;
    m_symmetrySegment = segment;
    m_symmetryStateReady = false;
    m_symmetryOrbitsReady = false;
    m_symmetryIndex.assign(m_atoms.size(), -1);
    m_symmetryAtoms.clear();
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        if (m_segmentOf[i] != segment || m_work[i].implicitHydrogen)
            continue;
        m_symmetryIndex[i] = static_cast<int>(m_symmetryAtoms.size());
        m_symmetryAtoms.push_back(static_cast<int>(i));
    }
    std::vector<std::pair<int, int>> edges;
    std::vector<int> weights;
    for (int a : m_symmetryAtoms) {
        const int u = m_symmetryIndex[a];
        for (const auto& [other, pLink] : m_work[a].bonded) {
            const int v = m_symmetryIndex[other];
            if (v > u) {
                edges.emplace_back(u, v);
                weights.push_back(SymmetryWeight(*pLink));
            }
        }
        for (int other : m_work[a].atomLinks) {
            const int v = m_symmetryIndex[other];
            if (v > u) {
                edges.emplace_back(u, v);
                weights.push_back(kAtomLinkWeight);
            }
        }
    }
    m_symmetry.SetGraph(static_cast<int>(m_symmetryAtoms.size()), edges, weights);
    // Colours: the rank with the atom's own key and the written case, as ranks
    // of their sorted values.  R/S labels stay out: branches compare them
    // before this tie-break, and first atoms that differ by them are tried in
    // turn where stereo marks are written.
    using CInvariant = std::tuple<uint64_t, uint64_t, bool>;
    std::vector<CInvariant> invariants;
    invariants.reserve(m_symmetryAtoms.size());
    for (int a : m_symmetryAtoms)
        invariants.emplace_back(Rank(a), m_work[a].staticKey, m_work[a].writtenAromatic);
    std::vector<CInvariant> sorted = invariants;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    m_baseColours.resize(invariants.size());
    for (size_t v = 0; v < invariants.size(); ++v)
        m_baseColours[v] = static_cast<uint32_t>(
            std::lower_bound(sorted.begin(), sorted.end(), invariants[v]) - sorted.begin());
    m_baseColourCount = static_cast<uint32_t>(sorted.size());
}

// The colours with the written atoms fixed: each has a colour of its own,
// after every colour of an atom not yet written.
void CSmilesWriter::SymmetryStateColours(std::vector<uint32_t>& colours) const
{
    colours = m_baseColours;
    for (size_t v = 0; v < colours.size(); ++v) {
        const int visit = m_work[m_symmetryAtoms[v]].visit;
        if (visit != 0)
            colours[v] = m_baseColourCount + static_cast<uint32_t>(visit);
    }
}

// A bond's type, with its tie mark where it lies in a ring.  The marks tell
// apart equal neighbours of a centre by their places in space, which the
// text follows where a ring joins them (as in a cis or trans ring); on a
// bridge a mark only orders two equal groups hanging from the centre, and
// either order gives the same text.
int CSmilesWriter::SymmetryWeight(const CLink& link) const
{
    return m_bridges[link.m_serial] ? link.m_bondType : BondWeight(&link);
}

// 1 where x goes before y, -1 where after, 0 where a symmetry fixing the
// written atoms maps one onto the other (or the search gave up).
int CSmilesWriter::CompareTiedAtoms(int x, int y)
{
    if (m_segmentOf[x] != m_segmentOf[y] || AreSwappableLeaves(x, y))
        return 0;
    PrepareSymmetry(m_segmentOf[x]);
    const int vx = m_symmetryIndex[x];
    const int vy = m_symmetryIndex[y];
    if (vx < 0 || vy < 0 || vx == vy)
        return 0;
    const int visitX = m_work[x].visit;
    const int visitY = m_work[y].visit;
    if (visitX != 0 || visitY != 0) {
        if (visitX == 0 || visitY == 0)
            return visitX != 0 ? 1 : -1;
        return visitX < visitY ? 1 : -1;
    }
    if (m_baseColours[vx] != m_baseColours[vy])
        return m_baseColours[vx] < m_baseColours[vy] ? 1 : -1;
    if (!m_symmetryStateReady) {
        SymmetryStateColours(m_stateColours);
        m_refinedColours.clear();
        m_symmetryStateReady = true;
        m_symmetryOrbitsReady = false;
        m_symmetrySwapsTried = 0;
    }
    // A swap costs the atoms it moves, the refinement the whole segment: the
    // first few pairs of a state try a swap first.
    if (m_refinedColours.empty() && m_symmetrySwapsTried < kSwapsBeforeRefining) {
        ++m_symmetrySwapsTried;
        if (m_symmetry.IsSwapSymmetry(m_stateColours, vx, vy))
            return 0;
    }
    if (m_refinedColours.empty()) {
        m_refinedColours = m_stateColours;
        m_symmetry.Refine(m_refinedColours);
    }
    if (m_refinedColours[vx] != m_refinedColours[vy])
        return m_refinedColours[vx] < m_refinedColours[vy] ? 1 : -1;
    // Refinement tells the orbits of a tree apart.
    if (m_symmetry.IsForest())
        return 0;
    if (!m_symmetryOrbitsReady && m_symmetry.IsSwapSymmetry(m_refinedColours, vx, vy))
        return 0;
    if (!m_symmetryOrbitsReady) {
        m_symmetryOrbitsCanonical = m_symmetry.OrbitNames(m_stateColours, m_orbitNames);
        m_symmetryOrbitsReady = true;
    }
    if (!m_symmetryOrbitsCanonical || m_orbitNames[vx] == m_orbitNames[vy])
        return 0;
    return m_orbitNames[vx] < m_orbitNames[vy] ? 1 : -1;
}

// Two unwritten atoms alike in colour, each on one bond of the symmetry
// graph, both to one atom and of one weight (the fluorines of a CF3, the
// oxygens of a sulfonyl): swapping them is a symmetry, known without the
// graph.  Atom links anywhere leave the answer to the graph.
bool CSmilesWriter::AreSwappableLeaves(int x, int y) const
{
    const CAtomWork& workX = m_work[x];
    const CAtomWork& workY = m_work[y];
    if (x == y || m_hasAtomLinks || workX.implicitHydrogen || workY.implicitHydrogen ||
        workX.visit != 0 || workY.visit != 0 || Rank(x) != Rank(y) ||
        workX.staticKey != workY.staticKey || workX.writtenAromatic != workY.writtenAromatic)
        return false;
    // The one bond to an atom that is no implicit hydrogen, else null.
    const auto soleBond = [this](const CAtomWork& work) -> const std::pair<int, CLink*>* {
        const std::pair<int, CLink*>* pFound = nullptr;
        for (const auto& bonded : work.bonded) {
            if (m_work[bonded.first].implicitHydrogen)
                continue;
            if (pFound)
                return nullptr;
            pFound = &bonded;
        }
        return pFound;
    };
    const auto* pX = soleBond(workX);
    const auto* pY = soleBond(workY);
    return pX && pY && pX->first == pY->first && pX->first != x && pX->first != y &&
           SymmetryWeight(*pX->second) == SymmetryWeight(*pY->second);
}

// The written atoms change between calls that order branches or choose a
// first atom: the colours of the last state no longer hold.
void CSmilesWriter::ForgetSymmetryState()
{
    m_symmetryStateReady = false;
    m_symmetryOrbitsReady = false;
}
