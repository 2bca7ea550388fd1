/*
 * Finds pairs of atoms near enough to be bonded and turns them into links, and finds or refreshes
 * hydrogen bonds in a fragment. The bonding searches share one route: each atom gets a radius, a
 * grid of cubic cells collects the pairs no farther apart than the sum of their radii, and sorting
 * puts them in list-index order. The bounded variant also drops the longest pairs where an atom
 * would exceed its bond limit. Hydrogen bonds don't use the grid: acceptors are tested against
 * donor hydrogens by distance and angle, and a refresh removes bonds that no longer qualify before
 * searching again.
 */
#include "core/model/BondPerception.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/HydrogenBond.h"
#include "core/model/Link.h"
#include "core/model/Measurement.h"
#include "core/model/Meta.h"
#include "core/model/Vec3.h"
#include "core/storage/Preferences.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The table covers atomic numbers 0 to 111; BondingRadius checks against this count before
// indexing.
constexpr int kRadiusCount = 112;

// Bonding radii by atomic number, angstrom.
constexpr std::array<double, kRadiusCount> kBondingRadii = {
    0.0,  0.35, 0.5,  1.45, 1.05, 0.85, 0.65, 0.65, 0.6,  0.55, // 0-9
    0.65, 1.8,  1.5,  1.25, 1.1,  1.0,  0.95, 1.0,  0.95, 2.2,  // 10-19
    1.8,  1.6,  1.4,  1.35, 1.4,  1.4,  1.4,  1.35, 1.35, 1.16, // 20-29
    1.35, 1.35, 1.3,  1.25, 1.15, 1.15, 1.15, 1.1,  2.35, 2.0,  // 30-39
    1.8,  1.55, 1.45, 1.45, 1.35, 1.3,  1.35, 1.4,  1.6,  1.55, // 40-49
    1.55, 1.45, 1.45, 1.4,  1.4,  1.5,  1.5,  2.0,  2.0,  2.0,  // 50-59
    2.0,  2.0,  2.0,  2.0,  2.0,  2.0,  2.0,  2.0,  2.0,  2.0,  // 60-69
    2.0,  2.0,  1.8,  1.55, 1.45, 1.45, 1.35, 1.3,  1.35, 1.4,  // 70-79
    1.6,  1.55, 1.55, 1.45, 1.45, 1.4,  1.4,  1.5,  1.5,  2.0,  // 80-89
    2.0,  2.0,  2.0,  2.0,  2.0,  2.0,  2.0,  2.0,  2.0,  2.0,  // 90-99
    2.0,  2.0,  2.0,  2.0,  2.0,  2.0,  2.0,  2.0,  2.0,  2.0,  // 100-109
    2.0,  2.0,                                                  // 110-111
};

// Hydrogen-bond criteria: the acceptor-hydrogen distance lies strictly
// between these (angstrom), the angle at the hydrogen exceeds the minimum.
constexpr double kHydrogenBondMin = 1.6;
constexpr double kHydrogenBondMax = 2.1;
constexpr double kHydrogenBondMinAngle = 120.0; // degrees

// Grid cells are indexed in 21 bits per axis; positions beyond are clamped
// into the outer cells, which keeps neighbours in neighbouring cells.
constexpr int64_t kCellLimit = int64_t{1} << 20;

// Floor, not truncation, keeps cells equally wide across zero: with a cell size of 2, -0.5 falls
// in cell -1 and 0.5 in cell 0.
int64_t CellIndex(double coordinate, double cellSize)
{
    const double index = std::floor(coordinate / cellSize);
    // NaN passes through clamp unchanged and converting it to an integer is undefined, so it goes
    // to cell 0.
    if (std::isnan(index))
        return 0;
    // The upper end is one less than the limit because CellKey adds the limit: the largest field
    // is then 2^21 - 1, which just fits 21 bits.
    const double limit = static_cast<double>(kCellLimit);
    return static_cast<int64_t>(std::clamp(index, -limit, limit - 1.0));
}

// Packs the three indices into 63 bits, x highest. Adding the limit makes negative indices
// non-negative, so distinct in-range cells get distinct keys and keys sort by x, then y, then z.
uint64_t CellKey(int64_t x, int64_t y, int64_t z)
{
    auto field = [](int64_t v) { return static_cast<uint64_t>(v + kCellLimit); };
    return (field(x) << 42) | (field(y) << 21) | field(z);
}

// The atoms' positions and effective radii, bucketed in cubic cells at least
// as wide as the largest bonding distance, so that close pairs lie in the
// same or neighbouring cells.  Atoms are stored in cell order for locality.
class CAtomGrid
{
public:
    // Two atoms are close within the sum of their radii (one per atom).
    CAtomGrid(const std::vector<const CCenter*>& atoms, const std::vector<double>& radii)
    {
        const size_t count = atoms.size();
        std::vector<Vec3> positions(count);
        for (size_t i = 0; i < count; ++i)
            atoms[i]->GetPosition(positions[i].data());
        const double largest = radii.empty() ? 0.0 : *std::max_element(radii.begin(), radii.end());
        // A pair's reach is at most twice the largest radius, so a cell this wide keeps close
        // atoms within one cell step on each axis. The minimum of 1 avoids dividing by zero when
        // the radii are all zero.
        const double cellSize = std::max(2.0 * largest, 1.0);

        std::vector<std::pair<uint64_t, uint32_t>> keyed(count);
        std::vector<std::array<int64_t, 3>> cells(count);
        for (size_t i = 0; i < count; ++i) {
            for (int axis = 0; axis < 3; ++axis)
                cells[i][axis] = CellIndex(positions[i][axis], cellSize);
            keyed[i] = {CellKey(cells[i][0], cells[i][1], cells[i][2]), static_cast<uint32_t>(i)};
        }
        // Brings atoms of the same cell together; the list index breaks ties, so the order within
        // a cell is fixed.
        std::sort(keyed.begin(), keyed.end());

        m_atoms.reserve(count);
        for (const auto& [key, index] : keyed) {
            // A change of key starts a new cell. Because the atoms come sorted, each cell is one
            // unbroken range, and its end moves forward with each atom added below.
            if (m_cells.empty() || m_cells.back().key != key) {
                m_cells.push_back({key, cells[index], static_cast<uint32_t>(m_atoms.size()), 0});
                m_cellOfKey.emplace(key, m_cells.size() - 1);
            }
            m_atoms.push_back({positions[index], radii[index], index});
            m_cells.back().end = static_cast<uint32_t>(m_atoms.size());
        }
    }

    // Every pair of atoms within bonding distance, as (lower, higher) list
    // indices in no particular order.
    std::vector<std::pair<uint32_t, uint32_t>> ClosePairs() const
    {
        // Half of the 26 neighbouring cells: each pair of cells is met once.
        static const int kForward[13][3] = {
            {0, 0, 1},  {0, 1, -1}, {0, 1, 0}, {0, 1, 1},  {1, -1, -1}, {1, -1, 0}, {1, -1, 1},
            {1, 0, -1}, {1, 0, 0},  {1, 0, 1}, {1, 1, -1}, {1, 1, 0},   {1, 1, 1}};
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        for (const CCell& cell : m_cells) {
            // Within one cell, starting b after a meets each pair once and never pairs an atom
            // with itself.
            for (uint32_t a = cell.begin; a < cell.end; ++a)
                for (uint32_t b = a + 1; b < cell.end; ++b)
                    AddIfClose(a, b, pairs);
            // These offsets are the ones whose first non-zero component is positive. The opposite
            // direction is covered when the other cell takes its turn, so no pair is reported
            // twice.
            for (const auto& offset : kForward) {
                const CCell* pOther = Find(cell.index[0] + offset[0], cell.index[1] + offset[1],
                                           cell.index[2] + offset[2]);
                if (!pOther)
                    continue;
                for (uint32_t a = cell.begin; a < cell.end; ++a)
                    for (uint32_t b = pOther->begin; b < pOther->end; ++b)
                        AddIfClose(a, b, pairs);
            }
        }
        return pairs;
    }

private:
    struct CAtom
    {
        Vec3 position;
        double radius;
        uint32_t index; // in the atom list the grid was made of
    };

    // A non-empty cell: atoms begin up to, but not including, end. The unpacked index is kept so
    // that neighbours can be reached by adding offsets.
    struct CCell
    {
        uint64_t key;
        std::array<int64_t, 3> index;
        uint32_t begin; // range in m_atoms
        uint32_t end;
    };

    const CCell* Find(int64_t x, int64_t y, int64_t z) const
    {
        // An index past the limit would overflow its bit field into the next axis: z = 2^20 would
        // carry into y and yield the key of an unrelated cell. Such neighbours hold no atoms,
        // since CellIndex clamps.
        if (std::min({x, y, z}) < -kCellLimit || std::max({x, y, z}) >= kCellLimit)
            return nullptr;
        const auto found = m_cellOfKey.find(CellKey(x, y, z));
        return found == m_cellOfKey.end() ? nullptr : &m_cells[found->second];
    }

    void AddIfClose(uint32_t a, uint32_t b, std::vector<std::pair<uint32_t, uint32_t>>& pairs) const
    {
        const CAtom& first = m_atoms[a];
        const CAtom& second = m_atoms[b];
        const double reach = first.radius + second.radius;
        // Comparing squares saves a square root for each candidate; a pair exactly at its reach
        // counts as close.
        if (squaredDistance3d(first.position.data(), second.position.data()) > reach * reach)
            return;
        pairs.emplace_back(std::min(first.index, second.index),
                           std::max(first.index, second.index));
    }

    std::vector<CAtom> m_atoms; // in cell order
    std::vector<CCell> m_cells; // in key order
    // Maps a key to a position in m_cells, not to a pointer, because the vector may reallocate
    // while the grid is being built.
    std::unordered_map<uint64_t, size_t> m_cellOfKey;
};

// The grid finds the close pairs; sorting them gives the order of the
// all-pairs walk.
std::vector<std::pair<uint32_t, uint32_t>>
SortedClosePairs(const std::vector<const CCenter*>& atoms, const std::vector<double>& radii)
{
    std::vector<std::pair<uint32_t, uint32_t>> pairs = CAtomGrid(atoms, radii).ClosePairs();
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Both tests must succeed. The hydrogen is the middle atom of the angle, so the value is measured
// between the acceptor and the hydrogen's own neighbour. A distance or angle that can't be
// computed counts as not met.
bool MeetsHydrogenBondCriteria(const CCenter* pAcceptor, const CCenter* pHydrogen,
                               const CCenter* pNeighbor)
{
    double distance = 0.0;
    if (DistanceValue(pAcceptor, pHydrogen, distance) != 1)
        return false;
    // The lower limit also rules out an acceptor covalently bonded to the hydrogen, as an O-H bond
    // is about 1 angstrom long.
    if (!(distance > kHydrogenBondMin && distance < kHydrogenBondMax))
        return false;
    double angle = 0.0;
    return AngleValue({pAcceptor, pHydrogen, pNeighbor}, angle) == 1 &&
           angle > kHydrogenBondMinAngle;
}

// Hydrogens bonded to N, O or F, once per such neighbour.
std::vector<CCenter*> DonorHydrogens(const CFragment& fragment)
{
    std::vector<CCenter*> donors;
    std::vector<CCenter*> neighbors;
    for (const auto& pAtom : fragment.m_atoms) {
        if (!pAtom->IsHydrogen())
            continue;
        pAtom->GetNeighbors(neighbors);
        for (const CCenter* pNeighbor : neighbors) {
            const int element = pNeighbor->m_element;
            if (element == 7 || element == 8 || element == 9)
                donors.push_back(pAtom.get());
        }
    }
    return donors;
}

// O holding at most one hydrogen bond, F at most two, N none.
std::vector<CCenter*> Acceptors(const CFragment& fragment)
{
    std::vector<CCenter*> acceptors;
    for (const auto& pAtom : fragment.m_atoms) {
        const int held = pAtom->CountHydrogenBonds();
        const int element = pAtom->m_element;
        if ((element == 8 && held <= 1) || (element == 9 && held <= 2) ||
            (element == 7 && held == 0))
            acceptors.push_back(pAtom.get());
    }
    return acceptors;
}

// Each atom's bonding radius times the preferences' metal or non-metal scale.
std::vector<double> EffectiveBondingRadii(const std::vector<const CCenter*>& atoms)
{
    const CPreferences& preferences = GetPreferences();
    std::vector<double> radii(atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i) {
        const double scale =
            atoms[i]->IsMetal() ? preferences.m_metalBondingScale : preferences.m_bondingScale;
        // Scaling each atom by itself lets a metal and a non-metal in one pair use different
        // factors. With a scale of 1.1, carbon and oxygen reach 0.65 * 1.1 + 0.6 * 1.1 = 1.375
        // angstrom.
        radii[i] = BondingRadius(atoms[i]->m_element) * scale;
    }
    return radii;
}

// Answers null for a null entity or one that isn't an atom, so callers can test the result alone.
CCenter* AsAtom(CEntity* pEntity)
{
    return pEntity && pEntity->IsClass(QV_ATOM) ? static_cast<CCenter*>(pEntity) : nullptr;
}

} // namespace

// Atomic numbers outside the table get radius 0, so such an atom adds nothing to the reach of a
// pair.
double BondingRadius(int element)
{
    return element >= 0 && element < kRadiusCount ? kBondingRadii[element] : 0.0;
}

std::vector<std::pair<uint32_t, uint32_t>>
PairsWithinBondingDistance(const std::vector<const CCenter*>& atoms)
{
    if (atoms.size() < 2)
        return {};
    return SortedClosePairs(atoms, EffectiveBondingRadii(atoms));
}

// Upper bounds on the number of links, not usual valences: nitrogen is allowed four, as in
// ammonium. Elements not listed, metals among them, get twelve.
int MostBondsByDistance(int element)
{
    switch (element) {
    case 1:
    case 9:
    case 17:
    case 35:
    case 53:
        return 1;
    case 8:
        return 2;
    case 5:
    case 6:
    case 7:
    case 14:
        return 4;
    case 15:
    case 16:
    case 34:
        return 6;
    default:
        return 12;
    }
}

// Proposes only new bonds: pairs already linked are dropped, and the links an atom has count
// against its limit. When every atom can keep all its pairs they are returned as found; otherwise
// the nearest pairs are served first until an atom's room is used up.
std::vector<std::pair<uint32_t, uint32_t>>
BoundedBondingPairs(const std::vector<const CCenter*>& atoms)
{
    if (atoms.size() < 2)
        return {};
    const std::vector<double> radii = EffectiveBondingRadii(atoms);
    std::vector<std::pair<uint32_t, uint32_t>> pairs = CAtomGrid(atoms, radii).ClosePairs();
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                               [&atoms](const std::pair<uint32_t, uint32_t>& pair) {
                                   // Linked pairs must go before the counting below, since their
                                   // links are already subtracted from the room and would be
                                   // counted twice.
                                   return atoms[pair.first]->IsBondedTo(atoms[pair.second]);
                               }),
                pairs.end());
    // Links each atom can still take. It is negative for an atom already over its limit, which is
    // why the test further down is for zero or less.
    std::vector<int> room(atoms.size());
    std::vector<CLink*> links;
    for (std::size_t i = 0; i < atoms.size(); ++i)
        room[i] = MostBondsByDistance(atoms[i]->m_element) - atoms[i]->GetLinks(links);
    // Most reads find every atom within its bound: count first, and order
    // the pairs by length only when some atom would go beyond it.
    std::vector<int> wanted(atoms.size(), 0);
    for (const auto& [i, j] : pairs) {
        ++wanted[i];
        ++wanted[j];
    }
    bool bounded = false;
    for (std::size_t i = 0; i < atoms.size() && !bounded; ++i)
        bounded = wanted[i] > room[i];
    if (bounded) {
        // A crowd holds many times more pairs than bonds: they are ordered
        // by length in buckets (a counting sort, in time in proportion to the
        // pairs), nearest first to within a ten-thousandth of the reach.
        constexpr std::size_t kLengthSteps = 10000;
        // No pair is longer than this, so scaled lengths fall in buckets 0 to 9999. With a largest
        // radius of 0.65 the reach is 1.3, and a length of 0.65 lands in bucket 4999.
        const double reach = 2.0 * *std::max_element(radii.begin(), radii.end());
        const double scale = reach > 0.0 ? (kLengthSteps - 1) / reach : 0.0;
        std::vector<uint16_t> bucketOf(pairs.size());
        std::vector<uint32_t> start(kLengthSteps + 1, 0);
        double a[3];
        double b[3];
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            atoms[pairs[k].first]->GetPosition(a);
            atoms[pairs[k].second]->GetPosition(b);
            const double steps = std::sqrt(squaredDistance3d(a, b)) * scale;
            // The minimum catches a length that rounding pushes just past the last bucket, which
            // would otherwise index beyond the counts.
            bucketOf[k] = static_cast<uint16_t>(std::min(steps, kLengthSteps - 1.0));
            // Counting one slot ahead means that, after the running sum, start[b] is the number of
            // pairs in the buckets before b, the first output place for bucket b.
            ++start[bucketOf[k] + 1u];
        }
        for (std::size_t step = 0; step < kLengthSteps; ++step)
            start[step + 1] += start[step];
        std::vector<uint32_t> nearestFirst(pairs.size());
        // Each placement advances its bucket's start, so pairs in the same bucket keep the order
        // the grid gave them.
        for (std::size_t k = 0; k < pairs.size(); ++k)
            nearestFirst[start[bucketOf[k]]++] = static_cast<uint32_t>(k);
        std::vector<std::pair<uint32_t, uint32_t>> kept;
        for (const uint32_t k : nearestFirst) {
            const auto [i, j] = pairs[k];
            // Both atoms need room. A hydrogen with no links and pairs at 1.0 and 1.2 angstrom
            // keeps the first if its partner has room, then has none left for the second.
            if (room[i] <= 0 || room[j] <= 0)
                continue;
            --room[i];
            --room[j];
            kept.push_back(pairs[k]);
        }
        pairs.swap(kept);
    }
    // The order of the all-pairs walk.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

std::vector<std::pair<uint32_t, uint32_t>>
PairsWithinDistance(const std::vector<const CCenter*>& atoms, double reach)
{
    if (atoms.size() < 2)
        return {};
    // Half the reach as each atom's radius makes every pair's sum equal the reach, whatever the
    // elements: for a reach of 5, 2.5 + 2.5.
    return SortedClosePairs(atoms, std::vector<double>(atoms.size(), reach / 2.0));
}

// Makes a link for each pair within bonding distance that isn't bonded yet, without the limit on
// bonds per atom that BoundedBondingPairs applies. The links are handed over in `created`, and the
// answer is how many were appended.
int ConnectAtomsByDistance(CFragment& fragment, CreatedEntities& created)
{
    const auto& atoms = fragment.m_atoms;
    std::vector<const CCenter*> listed;
    listed.reserve(atoms.size());
    for (const auto& pAtom : atoms)
        listed.push_back(pAtom.get());
    const std::vector<std::pair<uint32_t, uint32_t>> pairs = PairsWithinBondingDistance(listed);
    int count = 0;
    for (const auto& [i, j] : pairs) {
        if (atoms[i]->IsBondedTo(atoms[j].get()))
            continue;
        auto pLink = std::make_unique<CLink>(std::string(), atoms[i].get(), atoms[j].get(), 1, -1);
        pLink->UpdateFrame();
        created.push_back(std::move(pLink));
        ++count;
    }
    return count;
}

// Tries acceptors in atom order against the donor hydrogens, so a hydrogen goes to the first
// acceptor that meets the criteria, not necessarily the nearest.
int PerceiveHydrogenBonds(CFragment& fragment)
{
    const std::vector<CCenter*> donors = DonorHydrogens(fragment);
    const std::vector<CCenter*> acceptors = Acceptors(fragment);
    int count = 0;
    std::vector<CCenter*> connected;
    for (CCenter* pAcceptor : acceptors) {
        for (CCenter* pHydrogen : donors) {
            // Checked for each pair, as bonds are added during the walk. A hydrogen without a
            // connected atom has no angle to measure, and connected[0] below needs one.
            if (pHydrogen->GetConnectedAtoms(connected) == 0 || pHydrogen->CountHydrogenBonds() > 0)
                continue;
            if (!MeetsHydrogenBondCriteria(pAcceptor, pHydrogen, connected[0]))
                continue;
            fragment.AddHydrogenBond(pAcceptor, pHydrogen);
            ++count;
        }
    }
    return count;
}

// Removes the hydrogen bonds that the present positions no longer support, then searches for new
// ones. The answer counts only bonds added, not those removed or kept.
int RefreshHydrogenBonds(CFragment& fragment)
{
    CreatedEntities created; // deleting a hydrogen bond creates nothing
    std::vector<CCenter*> neighbors;
    for (const auto& pMeta : fragment.m_metas) {
        if (!pMeta->IsClass(QV_HBOND) || pMeta->NumberOfParents() != 2)
            continue;
        CCenter* pFirst = AsAtom(pMeta->FirstParent());
        CCenter* pSecond = AsAtom(pMeta->SecondParent());
        if (!pFirst || !pSecond)
            continue;
        // Either parent may be the hydrogen; the second is tried first, matching the order in
        // which PerceiveHydrogenBonds passes acceptor and hydrogen.
        CCenter* pHydrogen = pSecond->m_element == 1 ? pSecond : pFirst;
        CCenter* pAcceptor = pHydrogen == pSecond ? pFirst : pSecond;
        // Without a neighbour the angle can't be judged, so the bond is left as it is.
        if (pHydrogen->GetNeighbors(neighbors) == 0)
            continue;
        if (!MeetsHydrogenBondCriteria(pAcceptor, pHydrogen, neighbors[0]))
            pMeta->Delete(created);
    }
    auto& metas = fragment.m_metas;
    // Erasing waits until the walk above is over, because it would invalidate that loop's
    // iterators. Going backwards keeps the indices still to be visited valid. Every entry marked
    // as deleting goes, not only hydrogen bonds.
    for (size_t i = metas.size(); i-- > 0;)
        if (metas[i]->IsDeleting())
            metas.erase(metas.begin() + static_cast<std::ptrdiff_t>(i));
    // Runs after the erasure so that the search works on the updated list of metas.
    return PerceiveHydrogenBonds(fragment);
}
