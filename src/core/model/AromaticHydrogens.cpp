#include "core/model/AromaticHydrogens.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <set>
#include <unordered_map>

namespace {

// Lone-pair candidates weighed in one system: 2^12 ways at most.
constexpr int kMaxChoices = 12;
// Atoms of one system, and atom visits of its whole search: a larger sheet
// keeps the plain count rather than hold up the fill.
constexpr std::size_t kMaxPieceAtoms = 500;
constexpr long kSearchBudget = 20000000;

// Neighbours by index.
using CAdjacency = std::vector<std::vector<int>>;
using CRing = std::vector<int>; // sorted indices

// What an atom of an aromatic system does in its alternating form.
enum class PiRole
{
    Fixed,            // no double bond: full, a carbonyl carbon, a furan oxygen
    Double,           // one of its aromatic bonds is double
    DoubleOrLonePair, // a double bond, or a hydrogen and its lone pair
};

struct CSystemAtom
{
    PiRole role = PiRole::Fixed;
    int fixedElectrons = 0;     // pi electrons of a Fixed atom
    bool nitrogenGroup = false; // N, P or As
    bool exocyclicOxo = false;  // a double bond to O or S outside the system (C=O)
};

// Atoms joined by aromatic bonds, numbered from 0 in atom order.
struct CSystem
{
    std::vector<CSystemAtom> atoms;
    CAdjacency neighbors;
};

// The valences left when every aromatic bond counts as single.
int OpenAfterSingles(const CCenter& atom, int aromaticBonds)
{
    const double others = atom.BondOrderSum() - 1.5 * aromaticBonds - atom.FormalChargeValue();
    return atom.DefaultValence() - static_cast<int>(std::lround(others)) - aromaticBonds;
}

bool IsNitrogenGroup(int element)
{
    return element == 7 || element == 15 || element == 33;
}

// Elements of groups 15 and 16, whose lone pair joins the ring when they
// have no double bond there (pyrrole N-R, furan, thiophene).
bool HasLonePair(int element)
{
    return IsNitrogenGroup(element) || element == 8 || element == 16 || element == 34 ||
           element == 52;
}

CSystemAtom Classify(const CCenter& atom, int aromaticBonds)
{
    CSystemAtom systemAtom;
    const int open = OpenAfterSingles(atom, aromaticBonds);
    const double charge = atom.FormalChargeValue();
    if (open <= 0) {
        systemAtom.role = PiRole::Fixed;
        systemAtom.fixedElectrons = HasLonePair(atom.m_element) && charge <= 0.0 ? 2 : 0;
    } else if (open == 1 && charge == 0.0 && IsNitrogenGroup(atom.m_element)) {
        systemAtom.role = PiRole::DoubleOrLonePair;
    } else {
        systemAtom.role = PiRole::Double;
    }
    systemAtom.nitrogenGroup = IsNitrogenGroup(atom.m_element);
    std::vector<CLink*> links;
    atom.GetLinks(links);
    for (const CLink* pLink : links) {
        const CCenter* pOther = pLink->OtherAtom(&atom);
        if (pLink->m_bondType == CLink::kDouble && pOther &&
            (pOther->m_element == 8 || pOther->m_element == 16))
            systemAtom.exocyclicOxo = true;
    }
    return systemAtom;
}

// Whether a set of atoms can all be paired over their bonds (a perfect
// matching), by trying the atom with the fewest free partners first.
class CPairing
{
public:
    CPairing(const CAdjacency& neighbors, long& budget) : m_neighbors(neighbors), m_budget(budget)
    {}

    bool PairAll(std::vector<char> waiting)
    {
        m_waiting = std::move(waiting);
        return Extend();
    }
    bool Exhausted() const { return m_budget <= 0; }

private:
    int FreePartners(int i) const
    {
        int count = 0;
        for (int j : m_neighbors[i])
            count += m_waiting[j] ? 1 : 0;
        return count;
    }

    bool Extend()
    {
        m_budget -= static_cast<long>(m_neighbors.size());
        if (m_budget <= 0)
            return false;
        int chosen = -1;
        int fewest = 0;
        for (int i = 0; i < static_cast<int>(m_neighbors.size()); ++i) {
            if (!m_waiting[i])
                continue;
            const int partners = FreePartners(i);
            if (chosen < 0 || partners < fewest) {
                chosen = i;
                fewest = partners;
            }
        }
        if (chosen < 0)
            return true;
        m_waiting[chosen] = 0;
        for (int j : m_neighbors[chosen]) {
            if (!m_waiting[j])
                continue;
            m_waiting[j] = 0;
            const bool paired = Extend();
            m_waiting[j] = 1;
            if (paired)
                return true;
            if (Exhausted())
                break;
        }
        m_waiting[chosen] = 1;
        return false;
    }

    const CAdjacency& m_neighbors;
    long& m_budget;
    std::vector<char> m_waiting;
};

// The smallest ring through the bond a-b: a breadth-first walk from a to b
// that does not take the bond itself.  Empty when the bond is in no ring (a
// carboxylate's, or a link between two rings).
CRing SmallestRingThrough(const CAdjacency& neighbors, int a, int b)
{
    std::vector<int> from(neighbors.size(), -1);
    std::deque<int> queue{a};
    from[a] = a;
    while (!queue.empty() && from[b] < 0) {
        const int i = queue.front();
        queue.pop_front();
        for (int j : neighbors[i]) {
            if (from[j] >= 0 || (i == a && j == b))
                continue;
            from[j] = i;
            queue.push_back(j);
        }
    }
    CRing ring;
    if (from[b] < 0)
        return ring;
    for (int i = b; i != a; i = from[i])
        ring.push_back(i);
    ring.push_back(a);
    std::sort(ring.begin(), ring.end());
    return ring;
}

// The rings whose electrons are weighed: the smallest through each bond, and
// the whole system.
std::vector<CRing> RingsToWeigh(const CAdjacency& neighbors)
{
    std::set<CRing> rings;
    for (int a = 0; a < static_cast<int>(neighbors.size()); ++a)
        for (int b : neighbors[a]) {
            if (a > b)
                continue;
            CRing ring = SmallestRingThrough(neighbors, a, b);
            if (!ring.empty())
                rings.insert(std::move(ring));
        }
    CRing whole(neighbors.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        whole[i] = static_cast<int>(i);
    rings.insert(std::move(whole));
    return {rings.begin(), rings.end()};
}

int PiElectrons(const CSystemAtom& atom, bool takesDouble)
{
    if (atom.role == PiRole::Fixed)
        return atom.fixedElectrons;
    return takesDouble ? 1 : 2;
}

int HuckelRings(const CSystem& system, const std::vector<CRing>& rings,
                const std::vector<char>& takesDouble)
{
    int count = 0;
    for (const CRing& ring : rings) {
        int electrons = 0;
        for (int i : ring)
            electrons += PiElectrons(system.atoms[i], takesDouble[i] != 0);
        count += electrons % 4 == 2 ? 1 : 0;
    }
    return count;
}

// Whether candidate k takes a double bond in the way numbered `mask`.  The
// first candidate is the highest bit, so that of ways alike in all else
// (imidazole's two nitrogens) the first met gives the hydrogen to the
// first candidate.
bool TakesDouble(unsigned mask, int k, int choices)
{
    return ((mask >> (choices - 1 - k)) & 1u) != 0;
}

// Of ways alike in rings and hydrogens, the tautomers found: an N-H beside a
// ring carbonyl (the lactam of guanine or a pyridone) and one beside another
// ring nitrogen (1H-1,2,4-triazole rather than 4H) count one each.
int TautomerPreference(const CSystem& system, const std::vector<int>& candidates, unsigned mask)
{
    const int choices = static_cast<int>(candidates.size());
    int preference = 0;
    for (int k = 0; k < choices; ++k) {
        if (TakesDouble(mask, k, choices))
            continue;
        const std::vector<int>& neighbors = system.neighbors[candidates[k]];
        auto any = [&](bool CSystemAtom::*flag) {
            return std::any_of(neighbors.begin(), neighbors.end(),
                               [&](int j) { return system.atoms[j].*flag; });
        };
        preference +=
            (any(&CSystemAtom::exocyclicOxo) ? 1 : 0) + (any(&CSystemAtom::nitrogenGroup) ? 1 : 0);
    }
    return preference;
}

// The candidates of the system that take a hydrogen, as system indices.
std::vector<int> ChooseLonePairs(const CSystem& system)
{
    std::vector<int> candidates;
    for (int i = 0; i < static_cast<int>(system.atoms.size()); ++i)
        if (system.atoms[i].role == PiRole::DoubleOrLonePair)
            candidates.push_back(i);
    const int choices = static_cast<int>(candidates.size());
    if (choices == 0 || choices > kMaxChoices)
        return {};
    const std::vector<CRing> rings = RingsToWeigh(system.neighbors);
    long budget = kSearchBudget;
    CPairing pairing(system.neighbors, budget);
    bool found = false;
    int bestScore = 0;
    int bestDoubles = 0;
    int bestPreference = 0;
    unsigned bestMask = 0;
    for (unsigned mask = 0; mask < (1u << choices); ++mask) {
        std::vector<char> takesDouble(system.atoms.size(), 0);
        for (std::size_t i = 0; i < system.atoms.size(); ++i)
            takesDouble[i] = system.atoms[i].role == PiRole::Double ? 1 : 0;
        for (int k = 0; k < choices; ++k)
            takesDouble[candidates[k]] = TakesDouble(mask, k, choices) ? 1 : 0;
        if (!pairing.PairAll(takesDouble)) {
            if (pairing.Exhausted())
                return {};
            continue;
        }
        const int score = HuckelRings(system, rings, takesDouble);
        const int doubles = static_cast<int>(std::count(takesDouble.begin(), takesDouble.end(), 1));
        const int preference = TautomerPreference(system, candidates, mask);
        if (!found || score > bestScore || (score == bestScore && doubles > bestDoubles) ||
            (score == bestScore && doubles == bestDoubles && preference > bestPreference)) {
            found = true;
            bestScore = score;
            bestDoubles = doubles;
            bestPreference = preference;
            bestMask = mask;
        }
    }
    std::vector<int> chosen;
    if (found)
        for (int k = 0; k < choices; ++k)
            if (!TakesDouble(bestMask, k, choices))
                chosen.push_back(candidates[k]);
    return chosen;
}

// The aromatic neighbours of every atom, by atom index.
CAdjacency AromaticNeighbors(const CFragment& fragment)
{
    std::unordered_map<const CCenter*, int> index;
    for (std::size_t i = 0; i < fragment.m_atoms.size(); ++i)
        index.emplace(fragment.m_atoms[i].get(), static_cast<int>(i));
    CAdjacency neighbors(fragment.m_atoms.size());
    for (const auto& pLink : fragment.m_links) {
        if (pLink->m_bondType != CLink::kAromatic)
            continue;
        const auto a = index.find(pLink->AtomA());
        const auto b = index.find(pLink->AtomB());
        if (a == index.end() || b == index.end() || a->second == b->second)
            continue;
        neighbors[a->second].push_back(b->second);
        neighbors[b->second].push_back(a->second);
    }
    return neighbors;
}

// The pieces of bonded atoms, each in index order; atoms without bonds make
// none.
std::vector<std::vector<int>> Pieces(const CAdjacency& neighbors)
{
    std::vector<std::vector<int>> pieces;
    std::vector<char> seen(neighbors.size(), 0);
    for (int start = 0; start < static_cast<int>(neighbors.size()); ++start) {
        if (seen[start] || neighbors[start].empty())
            continue;
        std::vector<int> members{start};
        seen[start] = 1;
        for (std::size_t next = 0; next < members.size(); ++next)
            for (int j : neighbors[members[next]])
                if (!seen[j]) {
                    seen[j] = 1;
                    members.push_back(j);
                }
        std::sort(members.begin(), members.end());
        pieces.push_back(std::move(members));
    }
    return pieces;
}

// The bonds among `members` (sorted), each atom numbered by its place there.
CAdjacency Restrict(const CAdjacency& neighbors, const std::vector<int>& members)
{
    CAdjacency local(members.size());
    for (std::size_t k = 0; k < members.size(); ++k)
        for (int j : neighbors[members[k]]) {
            const auto found = std::lower_bound(members.begin(), members.end(), j);
            if (found != members.end() && *found == j)
                local[k].push_back(static_cast<int>(found - members.begin()));
        }
    return local;
}

// An atom outside the ordinary valence rules leaves its system as it is.
bool IsOrdinaryAtom(const CCenter& atom)
{
    return atom.m_element != 0 && !atom.IsMetal() && !atom.IsCentroid();
}

// The system of the given atoms over their aromatic bonds; no atoms when
// one of them is no ordinary atom.
CSystem MakeSystem(const std::vector<const CCenter*>& atoms, CAdjacency neighbors)
{
    CSystem system;
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        if (!IsOrdinaryAtom(*atoms[k]))
            return {};
        system.atoms.push_back(Classify(*atoms[k], static_cast<int>(neighbors[k].size())));
    }
    system.neighbors = std::move(neighbors);
    return system;
}

} // namespace

CAromaticHydrogens::CAromaticHydrogens(const CFragment& fragment)
{
    const CAdjacency aromatic = AromaticNeighbors(fragment);
    std::vector<int> chosen;
    for (const std::vector<int>& piece : Pieces(aromatic)) {
        if (piece.size() > kMaxPieceAtoms)
            continue;
        std::vector<const CCenter*> atoms;
        for (int i : piece)
            atoms.push_back(fragment.m_atoms[i].get());
        for (int k : ChooseLonePairs(MakeSystem(atoms, Restrict(aromatic, piece))))
            chosen.push_back(piece[k]);
    }
    std::sort(chosen.begin(), chosen.end());
    for (int i : chosen)
        m_lonePairAtoms.push_back(fragment.m_atoms[i].get());
}

int CAromaticHydrogens::ExtraFor(const CCenter* pAtom) const
{
    return std::find(m_lonePairAtoms.begin(), m_lonePairAtoms.end(), pAtom) != m_lonePairAtoms.end()
               ? 1
               : 0;
}

int CAromaticHydrogens::Fill(CCenter& atom, CreatedEntities& created, int hybrid,
                             CEntityArena* pArena) const
{
    const int extra = ExtraFor(&atom);
    if (extra == 0 || atom.IsCentroid())
        return atom.FillFreeValences(created, hybrid, pArena);
    // The kind before the fill: the fill may store a hybrid code of its own.
    int toAdd = 0;
    int excess = 0;
    int kind = CCenter::kPlaceTetrahedral;
    atom.CountOpenValences(toAdd, excess, kind, hybrid);
    int added = atom.FillFreeValences(created, hybrid, pArena);
    const int room = std::min(extra, kind + 1 - atom.CountLinksOfTypes(255));
    if (room <= 0)
        return added;
    const std::size_t before = created.size();
    if (kind == CCenter::kPlaceLinear)
        atom.AddLinearFreeValences(room, created, pArena);
    else if (kind == CCenter::kPlaceTrigonal)
        atom.AddTrigonalFreeValences(room, created, pArena);
    else
        atom.AddTetrahedralFreeValences(room, created, pArena);
    // Each free valence is an atom followed by its bond.
    added += static_cast<int>((created.size() - before) / 2);
    if (hybrid == 0)
        atom.SetHybrid(atom.CountLinksOfTypes(255));
    return added;
}
