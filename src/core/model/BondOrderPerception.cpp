#include "core/model/BondOrderPerception.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/Residue.h"
#include "core/storage/EntityClass.h"
#include "core/storage/StringHelpers.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;
// Three neighbours whose angles add up to this much or more lie in a plane.
constexpr double kPlanarSum = 348.0 * kDegree;
// Two neighbours this far apart make a linear atom.
constexpr double kLinearAngle = 160.0 * kDegree;
// Two neighbours of a chain carbon this far apart make a trigonal one, when
// one of its bonds is short enough to be part of a multiple bond; a
// nitrogen of such a bond may take one whatever its angle (an oxime's is
// near the tetrahedral one).
constexpr double kTrigonalAngle = 115.0 * kDegree;
constexpr double kConjugatedBond = 1.45;
constexpr double kConjugatedSlack = 0.12;
// A carbon of two bonds whose bond to another carbon is no longer than a C=C
// double bond and this is trigonal whatever its angle: the double bond of a
// strained ring (a norbornene's, a cyclobutene's) closes it near the
// tetrahedral one.
constexpr double kPlainDoubleSlack = 0.03;
// A carbon of two bonds beside a sulfur or phosphorus that has a double
// bond to give is an ylide's when its angle is this wide and its other bond
// this short.
constexpr double kYlideAngle = 120.0 * kDegree;
constexpr double kYlideConjugated = 1.50;
// The longest bond from a linear carbon to a terminal sulfur that is still
// a double bond.
constexpr double kLinearSulfur = 1.85;
// An N-N bond this long or longer is single (a hydrazine's is 1.45 A, an
// aromatic ring's 1.33 to 1.37 A).
constexpr double kSingleNitrogenBond = 1.40;
// A ring whose atoms lie within this of their mean plane is flat.
constexpr double kFlatRing = 0.12;
// The largest group weighed; its search stops after this many steps.
constexpr size_t kLargestGroup = 400;
constexpr long kSearchSteps = 200000;
// A bond this much longer than a double bond of its elements can still be
// one of an aromatic ring (a tetrazole's N=N, a pteridine's C=N); a longer
// one (a hydrazide's N-N) is single.
constexpr double kAromaticSlack = 0.09;
// What an atom that may take a double bond costs left without one when a
// bond of that length leads to a neighbour that may share it: more than any
// choice of lengths, so that a ring's nitrogens are given their double bonds
// before the carbons' lengths are weighed (a tetrazole, a pteridine).
constexpr double kUnpairedCost = 0.5;

// A nitrogen of two bonds whose lone pair lies in their plane (an imine's,
// a pyridine's) closes its angle and has one bond near a double bond's
// length; one that carries a hydrogen instead (an amine's or an amide's
// beside a ring, a squaramide's, a pyrrole's, a lactam's) opens its angle to
// make room for it and keeps its bonds longer.  Its measure is its angle in
// degrees times perDegree plus its shortest bond beyond a double bond of its
// elements, in angstroms, times perAngstrom.  From the imine figure to the
// amine one, leaving the nitrogen without a double bond costs less, until it
// costs none; an open-chain one given a double bond costs more, until that
// costs all of kUnpairedCost.  Otherwise an amine's N-H or a ring's would
// take a double bond by making a quinoid tautomer of an amino- or
// amidoazole, an azafulvene of a vinylindole, a quinonediimine of a
// quinoxalinedione.  A five-ring's angles tell its N-H poorly, its C-N
// lengths well; a ring nitrogen beside another nitrogen (a pyrazole's, a
// triazole's, a tetrazole's), whose N-N bonds are neither a single's nor a
// double's, is not weighed so.
struct CNitrogenScale
{
    double perDegree;
    double perAngstrom;
    double imine;
    double amine;
};
constexpr CNitrogenScale kChainNitrogen{1.0, 300.0, 127.5, 132.0};
constexpr CNitrogenScale kFiveRingNitrogen{0.0, 1000.0, 43.0, 57.0};
constexpr CNitrogenScale kSixRingNitrogen{1.0, 160.0, 131.0, 137.0};
// A five-ring nitrogen between two carbons whose bonds to them are equal
// within kEvenBonds is weighed by their mean: an azole's =N- has one short
// C=N bond and one long, but in a conjugation spread over many rings (a
// porphyrin's) the nitrogen without a hydrogen has both at 1.355 A, past
// the five-ring amine figure, and the N-H both at 1.37 A.
constexpr CNitrogenScale kEvenFiveRingNitrogen{0.0, 1000.0, 68.0, 78.0};
constexpr double kEvenBonds = 0.01;

// What an atom needs of the multiple bonds.
enum class EPi
{
    None,    // saturated, or its lone pair is its share (amide, pyrrole-type N)
    Must,    // a trigonal carbon: one double bond
    MustTwo, // a linear carbon: a triple bond or two double bonds
    May,     // a trigonal nitrogen, a terminal oxygen, nitrogen or sulfur: one at most
    MayTwo,  // a terminal nitrogen of a nitrile: a triple bond at most
};

struct CAtomState
{
    CCenter* pAtom = nullptr;
    std::array<double, 3> position{};
    std::vector<int> groupNeighbors; // indices into the group
    int neighbors = 0;               // all bonded atoms, inside the group or not
    EPi pi = EPi::None;
    int taken = 0; // multiple-bond shares given so far
    bool inFlatRing = false;
    bool inFlatFiveRing = false;
    bool flat = false; // three neighbours in a plane
    bool passed = false; // an atom that may take a double bond was left without one
    // A sulfur or phosphorus with a double bond to give beyond its terminal
    // atoms' (see GiveHypervalentOxygens): its bonds are long whatever
    // their order, so any of them may take it.
    bool hypervalent = false;
    // What of kUnpairedCost it costs left without a double bond; for an
    // open-chain nitrogen the rest is what a double bond to it costs (see
    // CNitrogenScale).
    double unpairedWeight = 1.0;
};

double Distance(const CAtomState& a, const CAtomState& b)
{
    return distance3d(a.position.data(), b.position.data());
}

// The usual length of a double bond between the two elements.
double DoubleBondLength(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    if (a == 6 && b == 6)
        return 1.34;
    if (a == 6 && b == 7)
        return 1.29;
    if (a == 6 && b == 8)
        return 1.22;
    if (a == 6 && b == 16)
        return 1.65;
    if (a == 7 && b == 7)
        return 1.25;
    if (a == 7 && b == 8)
        return 1.22;
    return 1.3;
}

// The usual length of the double bond a sulfur or phosphorus centre gives a
// neighbour beyond its terminal atoms' (MMFF's lengths): an ylide's, an
// iminophosphorane's, a sulfilimine's or sulfoximine's S=N.
double CentreDoubleBondLength(int centre, int other)
{
    if (other == 6)
        return 1.75;
    if (other == 7)
        return centre == 15 ? 1.68 : 1.56;
    return DoubleBondLength(centre, other);
}

// The longest bond from a terminal atom to a trigonal or linear neighbour
// that is still a multiple bond.
double TerminalMultipleLength(int terminal, int other)
{
    if (terminal == 8)
        return other == 6 ? 1.30 : 1.28;
    if (terminal == 7)
        return 1.31;
    if (terminal == 16)
        return 1.72;
    if (terminal == 6)
        return 1.38;
    return 0.0;
}

class CGroupOrders
{
public:
    explicit CGroupOrders(const std::vector<CCenter*>& group);
    // The bonds given a higher order; -1 when none fits.
    int Perceive();

private:
    void Classify();
    void MarkFlatRings();
    void ClassifyAtom(CAtomState& state) const;
    void ClassifyTerminal(CAtomState& state) const;
    void GiveHypervalentOxygens();
    void GiveNitroOxygens(CAtomState& nitrogen);
    void GiveHypervalentCentre(CAtomState& centre);
    bool Search();
    void Step(long& steps);
    int NextAtom() const;
    int NextOptional() const;
    std::vector<int> OptionalPartners(int a) const;
    bool Satisfied(const CAtomState& state) const;
    int Capacity(const CAtomState& state) const;
    bool Optional(int a, int b) const;
    double Cost(int a, int b) const;
    double UnpairedCost() const;
    bool Cumulated(const CAtomState& nitrogen) const;
    void Take(int a, int b, double cost, long& steps);
    int Apply();

    std::vector<CAtomState> m_atoms;
    std::unordered_map<const CCenter*, int> m_index;
    // The multiple-bond shares of each bond (by its atom pair), in the current
    // try and in the best assignment found.
    std::vector<std::array<int, 3>> m_shares; // a, b, count
    std::vector<std::array<int, 3>> m_best;
    double m_cost = 0.0;
    double m_bestCost = std::numeric_limits<double>::infinity();
    std::vector<std::pair<CLink*, int>> m_hypervalent; // bond, type
    std::vector<std::pair<CCenter*, int>> m_charges;   // of nitro groups
};

CGroupOrders::CGroupOrders(const std::vector<CCenter*>& group)
{
    m_atoms.reserve(group.size());
    for (CCenter* pAtom : group) {
        m_index.emplace(pAtom, static_cast<int>(m_atoms.size()));
        CAtomState state;
        state.pAtom = pAtom;
        pAtom->GetPosition(state.position.data());
        m_atoms.push_back(state);
    }
    std::vector<CCenter*> neighbors;
    for (CAtomState& state : m_atoms) {
        state.pAtom->GetNeighbors(neighbors);
        state.neighbors = static_cast<int>(neighbors.size());
        for (const CCenter* pNeighbor : neighbors) {
            const auto it = m_index.find(pNeighbor);
            if (it != m_index.end())
                state.groupNeighbors.push_back(it->second);
        }
    }
}

int CGroupOrders::Perceive()
{
    Classify();
    GiveHypervalentOxygens();
    const bool any = !m_hypervalent.empty() || !m_charges.empty() ||
                     std::any_of(m_atoms.begin(), m_atoms.end(),
                                 [](const CAtomState& s) { return s.pi != EPi::None; });
    if (!any)
        return 0;
    if (!Search())
        return -1;
    return Apply();
}

// Rings of five and six atoms that lie flat make their atoms candidates
// whatever their own angles (a five-ring's are near the tetrahedral angle).
void CGroupOrders::MarkFlatRings()
{
    const int n = static_cast<int>(m_atoms.size());
    std::vector<int> path;
    auto isFlat = [this](const std::vector<int>& ring) {
        std::array<double, 3> centre{0, 0, 0};
        for (const int i : ring)
            for (int k = 0; k < 3; ++k)
                centre[k] += m_atoms[i].position[k] / static_cast<double>(ring.size());
        // Newell's normal of the ring polygon.
        std::array<double, 3> normal{0, 0, 0};
        for (size_t i = 0; i < ring.size(); ++i) {
            const auto& p = m_atoms[ring[i]].position;
            const auto& q = m_atoms[ring[(i + 1) % ring.size()]].position;
            normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
            normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
            normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
        }
        const double length =
            std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        if (length <= 0.0)
            return false;
        for (const int i : ring) {
            double off = 0.0;
            for (int k = 0; k < 3; ++k)
                off += (m_atoms[i].position[k] - centre[k]) * normal[k] / length;
            if (std::fabs(off) > kFlatRing)
                return false;
        }
        return true;
    };
    // Each ring is found from its lowest atom, in one direction.
    auto walk = [&](auto&& self, int start, int at) -> void {
        for (const int next : m_atoms[at].groupNeighbors) {
            if (next == start && path.size() >= 5) {
                if (path[1] < path.back() && isFlat(path))
                    for (const int i : path) {
                        m_atoms[i].inFlatRing = true;
                        m_atoms[i].inFlatFiveRing = m_atoms[i].inFlatFiveRing || path.size() == 5;
                    }
                continue;
            }
            if (next <= start || path.size() >= 6 ||
                std::find(path.begin(), path.end(), next) != path.end())
                continue;
            path.push_back(next);
            self(self, start, next);
            path.pop_back();
        }
    };
    for (int start = 0; start < n; ++start) {
        path.assign(1, start);
        walk(walk, start, start);
    }
}

void CGroupOrders::Classify()
{
    MarkFlatRings();
    for (CAtomState& state : m_atoms)
        ClassifyAtom(state);
    // Terminal atoms depend on what their neighbour became.
    for (CAtomState& state : m_atoms)
        if (state.neighbors == 1 && state.groupNeighbors.size() == 1)
            ClassifyTerminal(state);
}

void CGroupOrders::ClassifyAtom(CAtomState& state) const
{
    const int element = state.pAtom->m_element;
    if ((element != 6 && element != 7) || state.neighbors < 2 || state.neighbors > 3)
        return;
    // A nitrogen's bond of 1.45 A or less may be conjugated; a carbon needs
    // one little longer than a double bond of its elements (a methylene of
    // a flat ring, bonded to a nitrogen at 1.45 A or an oxygen at 1.42 A,
    // is saturated).
    double shortest = std::numeric_limits<double>::infinity();
    bool conjugated = false;
    for (const int j : state.groupNeighbors) {
        const double length = Distance(state, m_atoms[j]);
        shortest = std::min(shortest, length);
        conjugated =
            conjugated ||
            length <= DoubleBondLength(element, m_atoms[j].pAtom->m_element) + kConjugatedSlack;
    }
    if (element == 7)
        conjugated = shortest <= kConjugatedBond;
    std::vector<CCenter*> neighbors;
    state.pAtom->GetNeighbors(neighbors);
    std::vector<std::array<double, 3>> p(neighbors.size());
    for (size_t i = 0; i < neighbors.size(); ++i)
        neighbors[i]->GetPosition(p[i].data());
    const double* a = state.position.data();
    if (state.neighbors == 3) {
        const double sum = pointAngle3d(p[0].data(), a, p[1].data()) +
                           pointAngle3d(p[0].data(), a, p[2].data()) +
                           pointAngle3d(p[1].data(), a, p[2].data());
        // A flat nitrogen of three bonds shares its lone pair (amide, aniline,
        // pyrrole-type); a flat carbon needs its double bond.
        state.flat = sum >= kPlanarSum;
        if (element == 6 && state.flat)
            state.pi = EPi::Must;
        return;
    }
    const double angle = pointAngle3d(p[0].data(), a, p[1].data());
    bool plainDouble = false;
    if (element == 6)
        for (const int j : state.groupNeighbors)
            plainDouble = plainDouble ||
                          (m_atoms[j].pAtom->m_element == 6 &&
                           Distance(state, m_atoms[j]) <= DoubleBondLength(6, 6) + kPlainDoubleSlack);
    EPi pi = EPi::None;
    if (angle >= kLinearAngle)
        pi = element == 6 ? EPi::MustTwo : EPi::MayTwo;
    else if (conjugated &&
             (element == 7 || state.inFlatRing || angle >= kTrigonalAngle || plainDouble))
        pi = element == 6 ? EPi::Must : EPi::May;
    state.pi = pi;
    if (element != 7 || pi != EPi::May)
        return;
    const bool byCarbons = std::all_of(state.groupNeighbors.begin(), state.groupNeighbors.end(),
                                       [this](int j) { return m_atoms[j].pAtom->m_element == 6; });
    // A five-ring nitrogen whose bonds to other nitrogens are all a
    // hydrazine's (a dihydrotriazole's N-H) is weighed by its bonds to
    // carbons.
    const bool singlyByNitrogens =
        state.inFlatFiveRing && !byCarbons &&
        std::all_of(state.groupNeighbors.begin(), state.groupNeighbors.end(), [&](int j) {
            const int other = m_atoms[j].pAtom->m_element;
            return other == 6 || (other == 7 && Distance(state, m_atoms[j]) >= kSingleNitrogenBond);
        });
    if (state.inFlatRing && !byCarbons && !singlyByNitrogens)
        return;
    const bool even = state.inFlatFiveRing && byCarbons && state.groupNeighbors.size() == 2 &&
                      std::fabs(Distance(state, m_atoms[state.groupNeighbors[0]]) -
                                Distance(state, m_atoms[state.groupNeighbors[1]])) <= kEvenBonds;
    const CNitrogenScale& scale = !state.inFlatRing      ? kChainNitrogen
                                  : even                 ? kEvenFiveRingNitrogen
                                  : state.inFlatFiveRing ? kFiveRingNitrogen
                                                         : kSixRingNitrogen;
    double excess = std::numeric_limits<double>::infinity();
    double mean = 0.0;
    for (const int j : state.groupNeighbors) {
        const double beyond =
            Distance(state, m_atoms[j]) - DoubleBondLength(7, m_atoms[j].pAtom->m_element);
        mean += beyond / static_cast<double>(state.groupNeighbors.size());
        if (m_atoms[j].pAtom->m_element == 6 || !singlyByNitrogens)
            excess = std::min(excess, beyond);
    }
    if (even)
        excess = mean;
    const double measure = scale.perDegree * angle / kDegree + scale.perAngstrom * excess;
    state.unpairedWeight =
        std::clamp((scale.amine - measure) / (scale.amine - scale.imine), 0.0, 1.0);
}

void CGroupOrders::ClassifyTerminal(CAtomState& state) const
{
    const CAtomState& other = m_atoms[state.groupNeighbors[0]];
    if (other.pi == EPi::None)
        return;
    const int element = state.pAtom->m_element;
    const double length = Distance(state, other);
    // A linear carbon's terminal sulfur (an isothiocyanate's) has its
    // double bond whatever its length: MMFF leaves that C=S at 1.80 A.
    const bool cumulated = element == 16 && other.pi == EPi::MustTwo && length <= kLinearSulfur;
    if (length > TerminalMultipleLength(element, other.pAtom->m_element) && !cumulated)
        return;
    if (element == 6)
        state.pi = length <= 1.25 ? EPi::MustTwo : EPi::Must;
    else if (element == 7)
        state.pi = length <= 1.20 ? EPi::MayTwo : EPi::May;
    else if (element == 8 || element == 16)
        state.pi = EPi::May;
}

// The atoms whose terminal oxygens (or sulfurs) are placed before the
// search: a sulfur or phosphorus centre (see GiveHypervalentCentre); a flat
// nitrogen of three bonds with two short terminal oxygens, a nitro group's
// (one N=O, the other oxygen single, the charges N+ and O-), or with one, an
// N-oxide's; an amine oxide's; a nitrile oxide's.
void CGroupOrders::GiveHypervalentOxygens()
{
    for (CAtomState& centre : m_atoms) {
        const int element = centre.pAtom->m_element;
        if (element == 7 && centre.neighbors == 3) {
            GiveNitroOxygens(centre);
            continue;
        }
        if (element == 7 && centre.neighbors == 4) {
            // An amine oxide: a nitrogen of four bonds is N+, its one
            // terminal oxygen O-.
            std::vector<int> oxygens;
            for (const int j : centre.groupNeighbors)
                if (m_atoms[j].pAtom->m_element == 8 && m_atoms[j].neighbors == 1)
                    oxygens.push_back(j);
            if (oxygens.size() == 1) {
                m_atoms[oxygens[0]].pi = EPi::None;
                m_charges.emplace_back(centre.pAtom, 1);
                m_charges.emplace_back(m_atoms[oxygens[0]].pAtom, -1);
            }
            continue;
        }
        if (element == 7 && centre.neighbors == 2 && centre.pi == EPi::MayTwo) {
            // A linear nitrogen with a terminal oxygen is a nitrile oxide's
            // (MMFF leaves its C#N and N-O bonds single's length): N+ keeps
            // its triple bond, O- is single.
            for (const int j : centre.groupNeighbors)
                if (m_atoms[j].pAtom->m_element == 8 && m_atoms[j].neighbors == 1) {
                    m_atoms[j].pi = EPi::None;
                    m_charges.emplace_back(centre.pAtom, 1);
                    m_charges.emplace_back(m_atoms[j].pAtom, -1);
                    break;
                }
            continue;
        }
        if ((element == 16 && centre.neighbors >= 3) || (element == 15 && centre.neighbors >= 3))
            GiveHypervalentCentre(centre);
    }
}

// A sulfur of four bonds gives two double bonds, one of three bonds (a
// sulfoxide's) or a phosphorus one: first to its terminal atoms, the
// shortest for its element first (an oxygen; a terminal sulfur, 0.47 A
// longer on phosphorus, 0.6 A on sulfur; an imine's nitrogen, 0.08 A);
// the other terminal atoms stay single and take a hydrogen.  A sulfur of
// three or four bonds or a phosphorus of four with a double bond left over
// (no terminal atom to take it) offers it to its
// other neighbours in the search: a nitrogen of two bonds (a sulfilimine,
// a sulfoximine, an iminophosphorane, a phosphazene ring) or a trigonal
// carbon (a phosphorus or sulfur ylide).
void CGroupOrders::GiveHypervalentCentre(CAtomState& centre)
{
    const int element = centre.pAtom->m_element;
    std::vector<std::pair<double, int>> terminals;
    for (const int j : centre.groupNeighbors) {
        if (m_atoms[j].neighbors != 1)
            continue;
        const int terminal = m_atoms[j].pAtom->m_element;
        double offset = 0.0;
        if (terminal == 16)
            offset = element == 15 ? 0.47 : 0.6;
        else if (terminal == 7)
            offset = 0.08;
        else if (terminal != 8)
            continue;
        terminals.emplace_back(Distance(centre, m_atoms[j]) - offset, j);
    }
    std::sort(terminals.begin(), terminals.end());
    const size_t doubles = element == 15 ? 1 : centre.neighbors == 3 ? 1 : 2;
    std::vector<CLink*> links;
    centre.pAtom->GetLinks(links);
    for (size_t k = 0; k < terminals.size(); ++k) {
        CAtomState& terminal = m_atoms[terminals[k].second];
        terminal.pi = EPi::None;
        if (k >= doubles)
            continue;
        for (CLink* pLink : links)
            if (pLink->OtherAtom(centre.pAtom) == terminal.pAtom)
                m_hypervalent.emplace_back(pLink, CLink::kDouble);
    }
    if (terminals.size() >= doubles || (element == 15 && centre.neighbors != 4))
        return;
    // Such a nitrogen's angle and its other bond (an N-acyl imine's, near an
    // amide's) do not tell whether it shares the centre's double bond.  A
    // carbon of two bonds is an ylide's when its angle is a trigonal one and
    // its other bond is conjugated (a benzylidene's); a sulfonium's
    // methylene (S-adenosylmethionine's) is neither.
    for (const int j : centre.groupNeighbors) {
        CAtomState& other = m_atoms[j];
        if (other.pAtom->m_element == 6 && other.neighbors == 2 && other.pi == EPi::None &&
            other.groupNeighbors.size() == 2) {
            const int self = static_cast<int>(&centre - m_atoms.data());
            const CAtomState& beyond =
                m_atoms[other.groupNeighbors[0] == self ? other.groupNeighbors[1]
                                                        : other.groupNeighbors[0]];
            if (pointAngle3d(centre.position.data(), other.position.data(),
                             beyond.position.data()) >= kYlideAngle &&
                Distance(other, beyond) <= kYlideConjugated)
                other.pi = EPi::May;
            continue;
        }
        if (other.pAtom->m_element != 7 || other.neighbors != 2)
            continue;
        if (other.pi == EPi::None)
            other.pi = EPi::May;
        other.unpairedWeight = 1.0;
    }
    centre.pi = EPi::May;
    centre.hypervalent = true;
}

void CGroupOrders::GiveNitroOxygens(CAtomState& nitrogen)
{
    constexpr double kNitroOxygen = 1.30;
    std::vector<int> oxygens;
    int terminalOxygens = 0;
    for (const int j : nitrogen.groupNeighbors) {
        if (m_atoms[j].pAtom->m_element != 8 || m_atoms[j].neighbors != 1)
            continue;
        ++terminalOxygens;
        if (Distance(nitrogen, m_atoms[j]) <= kNitroOxygen)
            oxygens.push_back(j);
    }
    if (terminalOxygens == 1 && oxygens.size() == 1 && nitrogen.flat) {
        // An N-oxide of a flat nitrogen (an aromatic ring's, a nitrone's):
        // N+ keeps its double bond among its other neighbours, O- is single.
        nitrogen.pi = EPi::Must;
        m_atoms[oxygens[0]].pi = EPi::None;
        m_charges.emplace_back(nitrogen.pAtom, 1);
        m_charges.emplace_back(m_atoms[oxygens[0]].pAtom, -1);
        return;
    }
    if (oxygens.size() != 2)
        return;
    if (Distance(nitrogen, m_atoms[oxygens[1]]) < Distance(nitrogen, m_atoms[oxygens[0]]))
        std::swap(oxygens[0], oxygens[1]);
    std::vector<CLink*> links;
    nitrogen.pAtom->GetLinks(links);
    for (CLink* pLink : links)
        if (pLink->OtherAtom(nitrogen.pAtom) == m_atoms[oxygens[0]].pAtom)
            m_hypervalent.emplace_back(pLink, CLink::kDouble);
    for (const int j : oxygens) {
        m_atoms[j].pi = EPi::None;
    }
    m_charges.emplace_back(nitrogen.pAtom, 1);
    m_charges.emplace_back(m_atoms[oxygens[1]].pAtom, -1);
}

bool CGroupOrders::Satisfied(const CAtomState& state) const
{
    switch (state.pi) {
    case EPi::Must:
        return state.taken == 1;
    case EPi::MustTwo:
        return state.taken == 2;
    default:
        return true;
    }
}

int CGroupOrders::Capacity(const CAtomState& state) const
{
    switch (state.pi) {
    case EPi::Must:
    case EPi::May:
        return 1 - state.taken;
    case EPi::MustTwo:
    case EPi::MayTwo:
        return 2 - state.taken;
    case EPi::None:
        break;
    }
    return 0;
}

// How far the bond's length is from a double bond's of its elements (never
// negative, so that a partial choice already dearer than the best is given
// up); a terminal nitrogen or an open-chain one takes its share last (an
// amino group next to a ring nitrogen: the ring takes the double bond), and
// an open-chain one whose geometry is an N-H's costs more still.
double CGroupOrders::Cost(int a, int b) const
{
    const CAtomState& x = m_atoms[a];
    const CAtomState& y = m_atoms[b];
    const int ex = x.pAtom->m_element;
    const int ey = y.pAtom->m_element;
    const double length = x.hypervalent   ? CentreDoubleBondLength(ex, ey)
                          : y.hypervalent ? CentreDoubleBondLength(ey, ex)
                                          : DoubleBondLength(ex, ey);
    double cost = std::fabs(Distance(x, y) - length);
    for (const CAtomState* pState : {&x, &y})
        if (pState->pAtom->m_element == 7 && pState->pi == EPi::May && !pState->inFlatRing)
            cost += 0.05 + kUnpairedCost * (1.0 - pState->unpairedWeight);
    return cost;
}

// The unsatisfied atom with the fewest ways left, or -1 when all are.
int CGroupOrders::NextAtom() const
{
    int chosen = -1;
    int fewest = std::numeric_limits<int>::max();
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        const CAtomState& state = m_atoms[i];
        if (Satisfied(state))
            continue;
        int ways = 0;
        for (const int j : state.groupNeighbors)
            if (Capacity(m_atoms[j]) > 0)
                ++ways;
        if (ways < fewest) {
            fewest = ways;
            chosen = static_cast<int>(i);
        }
    }
    return chosen;
}

// Whether the bond between two atoms that may each take a multiple bond is
// short enough to be given one when neither needs it.
bool CGroupOrders::Optional(int a, int b) const
{
    const CAtomState& x = m_atoms[a];
    const CAtomState& y = m_atoms[b];
    if (x.pi == EPi::None || y.pi == EPi::None)
        return false;
    if (x.hypervalent || y.hypervalent)
        return true;
    return Distance(x, y) <=
           DoubleBondLength(x.pAtom->m_element, y.pAtom->m_element) + kAromaticSlack;
}

// The neighbours an atom that may take a multiple bond can still share one
// with over a short bond (neither of them passed over or full).
std::vector<int> CGroupOrders::OptionalPartners(int a) const
{
    std::vector<int> partners;
    if (m_atoms[a].passed || Capacity(m_atoms[a]) <= 0)
        return partners;
    for (const int b : m_atoms[a].groupNeighbors)
        if (!m_atoms[b].passed && Capacity(m_atoms[b]) > 0 && Optional(a, b))
            partners.push_back(b);
    return partners;
}

// Once every atom that needs a multiple bond has one: an atom that may take
// one and has partners for it, the one with the fewest; -1 when none has.
int CGroupOrders::NextOptional() const
{
    int chosen = -1;
    size_t fewest = std::numeric_limits<size_t>::max();
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        const size_t ways = OptionalPartners(static_cast<int>(i)).size();
        if (ways > 0 && ways < fewest) {
            fewest = ways;
            chosen = static_cast<int>(i);
        }
    }
    return chosen;
}

// The atoms that may take a multiple bond and have none although a short
// bond leads to a neighbour that may share one: each costs kUnpairedCost (a
// nitrogen of two bonds its share of it, see CNitrogenScale).
// A nitrile's nitrogen left with a double bond costs twice as much: its bond
// is a triple bond's length, 0.07 A shorter than a ketenimine's C=N, and an
// amine's or an amide's nitrogen beside a nitrile's conjugated system (a
// ring N-H, a cyanamide's N-H) would otherwise take a double bond by turning
// the nitrile into a ketenimine.  A ketenimine's own C=C (1.30 A in MMFF,
// against a nitrile's C-C of 1.43 A) is no longer than a plain double bond,
// and its terminal nitrogen costs nothing more.
double CGroupOrders::UnpairedCost() const
{
    double cost = 0.0;
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        const CAtomState& state = m_atoms[i];
        if (state.pi == EPi::MayTwo && state.taken == 1) {
            if (!Cumulated(state))
                cost += 2.0 * kUnpairedCost;
            continue;
        }
        if ((state.pi != EPi::May && state.pi != EPi::MayTwo) || state.taken > 0)
            continue;
        for (const int j : state.groupNeighbors)
            if (Optional(static_cast<int>(i), j)) {
                cost += kUnpairedCost * state.unpairedWeight;
                break;
            }
    }
    return cost;
}

void CGroupOrders::Take(int a, int b, double cost, long& steps)
{
    ++m_atoms[a].taken;
    ++m_atoms[b].taken;
    m_shares.push_back({a, b, 1});
    m_cost += cost;
    Step(steps);
    m_cost -= cost;
    m_shares.pop_back();
    --m_atoms[a].taken;
    --m_atoms[b].taken;
}

// The atoms that need a multiple bond get one first; then each atom that may
// take one is given one over a short bond, or passed over; the assignment
// of least cost (the lengths, and the atoms left without one) is kept.
void CGroupOrders::Step(long& steps)
{
    if (++steps > kSearchSteps || m_cost >= m_bestCost)
        return;
    const int a = NextAtom();
    if (a >= 0) {
        std::vector<std::pair<double, int>> options;
        for (const int b : m_atoms[a].groupNeighbors)
            if (Capacity(m_atoms[b]) > 0)
                options.emplace_back(Cost(a, b), b);
        std::sort(options.begin(), options.end());
        for (const auto& [cost, b] : options)
            Take(a, b, cost, steps);
        return;
    }
    const int optional = NextOptional();
    if (optional < 0) {
        const double total = m_cost + UnpairedCost();
        if (total < m_bestCost) {
            m_bestCost = total;
            m_best = m_shares;
        }
        return;
    }
    std::vector<std::pair<double, int>> options;
    for (const int b : OptionalPartners(optional))
        options.emplace_back(Cost(optional, b), b);
    std::sort(options.begin(), options.end());
    for (const auto& [cost, b] : options)
        Take(optional, b, cost, steps);
    m_atoms[optional].passed = true;
    Step(steps);
    m_atoms[optional].passed = false;
}

// Whether a terminal nitrogen's linear carbon has a bond to another carbon
// no longer than a C=C double bond (a ketenimine's C=C=N).
bool CGroupOrders::Cumulated(const CAtomState& nitrogen) const
{
    if (nitrogen.groupNeighbors.size() != 1)
        return false;
    const CAtomState& linear = m_atoms[nitrogen.groupNeighbors[0]];
    return std::any_of(linear.groupNeighbors.begin(), linear.groupNeighbors.end(), [&](int j) {
        return &m_atoms[j] != &nitrogen && m_atoms[j].pAtom->m_element == 6 &&
               Distance(linear, m_atoms[j]) <= DoubleBondLength(6, 6);
    });
}

bool CGroupOrders::Search()
{
    long steps = 0;
    Step(steps);
    return std::isfinite(m_bestCost);
}

int CGroupOrders::Apply()
{
    int given = 0;
    std::map<std::pair<int, int>, int> orders;
    for (CAtomState& state : m_atoms)
        state.taken = 0;
    for (const auto& [a, b, count] : m_best) {
        orders[{std::min(a, b), std::max(a, b)}] += count;
        m_atoms[a].taken += count;
        m_atoms[b].taken += count;
    }
    for (CAtomState& state : m_atoms) {
        std::vector<CLink*> links;
        state.pAtom->GetLinks(links);
        for (CLink* pLink : links) {
            const auto it = m_index.find(pLink->OtherAtom(state.pAtom));
            if (it == m_index.end())
                continue;
            const int self = static_cast<int>(&state - m_atoms.data());
            const auto found =
                orders.find({std::min(self, it->second), std::max(self, it->second)});
            if (found == orders.end())
                continue;
            if (pLink->m_bondType == CLink::kSingle)
                ++given;
            pLink->SetBondType(found->second >= 2 ? CLink::kTriple : CLink::kDouble);
        }
    }
    for (const auto& [pLink, type] : m_hypervalent) {
        given += pLink->m_bondType != type ? 1 : 0;
        pLink->SetBondType(type);
    }
    for (const auto& [pAtom, charge] : m_charges)
        pAtom->m_formalCharge = CFraction(charge);
    for (CAtomState& state : m_atoms)
        state.pAtom->SetHybrid(state.pAtom->PerceiveHybrid());
    for (CAtomState& state : m_atoms) {
        std::vector<CLink*> links;
        state.pAtom->GetLinks(links);
        for (CLink* pLink : links)
            pLink->UpdateFrame();
    }
    return given;
}

// A group a PDB file gave: a residue, or the atoms the file placed in one
// residue without a residue entity being made (a group without a HET
// record).
struct CPdbGroup
{
    const CResidue* m_pResidue = nullptr; // null for a placed group
    CPDBResiduePlace m_place;
    std::vector<CCenter*> m_atoms; // of a placed group only

    // A hetero group rather than a chain residue.
    bool IsHetero() const { return m_pResidue == nullptr || m_pResidue->IsClass(QV_HET); }
    bool Holds(const CCenter& atom) const
    {
        if (m_pResidue != nullptr)
            return atom.Residue() == m_pResidue;
        if (atom.Residue() != nullptr || !atom.HasExtras())
            return false;
        const CPDBResiduePlace& place = atom.Extras().m_pdbResidue;
        return std::string_view(place.m_name) == m_place.m_name &&
               place.m_chain == m_place.m_chain &&
               place.m_insertionCode == m_place.m_insertionCode &&
               place.m_number == m_place.m_number;
    }
    std::string Label() const
    {
        std::string label;
        char chain = ' ';
        if (m_pResidue != nullptr) {
            label =
                m_pResidue->m_residueName.empty() ? m_pResidue->m_name : m_pResidue->m_residueName;
            AppendFormat(label, " %d", m_pResidue->m_residueNumber);
            if (m_pResidue->m_chain >= 1 && m_pResidue->m_chain <= 26)
                chain = static_cast<char>('A' + m_pResidue->m_chain - 1);
        } else {
            label = m_place.m_name;
            AppendFormat(label, " %d", m_place.m_number);
            chain = m_place.m_chain;
        }
        if (chain != ' ' && chain != 0)
            AppendFormat(label, " (chain %c)", chain);
        return label;
    }
};

// Whether the group has two atoms or more and its bonds among them are all
// single; a protein's residues answer at their first double bond, before
// any list of their atoms is made.
bool AllSingleWithin(const CPdbGroup& group)
{
    size_t atoms = 0;
    const auto anyMultiple = [&group, &atoms](const CEntity* pMember) {
        if (!pMember->IsClass(QV_ATOM))
            return false;
        ++atoms;
        const auto* pAtom = static_cast<const CCenter*>(pMember);
        for (const CEntity* pChild : pAtom->Children()) {
            if (!pChild->IsClass(QV_BOND))
                continue;
            const auto* pLink = static_cast<const CLink*>(pChild);
            const CCenter* pOther = pLink->OtherAtom(pAtom);
            if (pLink->m_bondType != CLink::kSingle && pOther != nullptr && group.Holds(*pOther))
                return true;
        }
        return false;
    };
    if (group.m_pResidue != nullptr) {
        for (const CEntity* pMember : group.m_pResidue->Parents())
            if (anyMultiple(pMember))
                return false;
    } else {
        for (const CCenter* pAtom : group.m_atoms)
            if (anyMultiple(pAtom))
                return false;
    }
    return atoms >= 2;
}

// The residue's atoms (a placed group has its list already).
std::vector<CCenter*> AtomsOf(const CPdbGroup& group)
{
    if (group.m_pResidue == nullptr)
        return group.m_atoms;
    std::vector<CCenter*> atoms;
    for (CEntity* pParent : group.m_pResidue->Parents())
        if (pParent->IsClass(QV_ATOM))
            atoms.push_back(static_cast<CCenter*>(pParent));
    return atoms;
}

std::vector<CPdbGroup> PdbGroups(const CFragment& fragment)
{
    std::vector<CPdbGroup> groups;
    for (const auto& pMeta : fragment.m_metas) {
        if (!pMeta->IsClass(QV_PEPTIDE) && !pMeta->IsClass(QV_NUCLEOTIDE) &&
            !pMeta->IsClass(QV_HET))
            continue;
        CPdbGroup group;
        group.m_pResidue = static_cast<const CResidue*>(pMeta.get());
        groups.push_back(std::move(group));
    }
    std::map<std::tuple<std::string, char, char, int32_t>, size_t> placed;
    for (const auto& pAtom : fragment.m_atoms) {
        if (!pAtom->HasExtras() || !pAtom->Extras().m_pdbResidue.IsSet() ||
            pAtom->Residue() != nullptr)
            continue;
        const CPDBResiduePlace& place = pAtom->Extras().m_pdbResidue;
        const auto key = std::make_tuple(std::string(place.m_name), place.m_chain,
                                         place.m_insertionCode, place.m_number);
        const auto [it, added] = placed.try_emplace(key, groups.size());
        if (added) {
            groups.emplace_back();
            groups.back().m_place = place;
        }
        groups[it->second].m_atoms.push_back(pAtom.get());
    }
    return groups;
}

} // namespace

int PerceiveBondOrders(const std::vector<CCenter*>& group)
{
    if (group.size() > kLargestGroup)
        return -1;
    return CGroupOrders(group).Perceive();
}

int PerceiveMissingBondOrders(CFragment& fragment, std::vector<const CCenter*>& leftAlone,
                              std::string& note)
{
    int given = 0;
    for (const CPdbGroup& group : PdbGroups(fragment)) {
        if (!AllSingleWithin(group))
            continue;
        const std::vector<CCenter*> atoms = AtomsOf(group);
        const int orders = PerceiveBondOrders(atoms);
        if (orders >= 0) {
            given += orders;
            continue;
        }
        // A chain residue has its orders from the residue table; one that
        // lacks them lacks atoms too (a carbonyl oxygen the file leaves
        // out) and is filled as before.
        if (!group.IsHetero())
            continue;
        leftAlone.insert(leftAlone.end(), atoms.begin(), atoms.end());
        note += "No hydrogens were added to " + group.Label() +
                ": its bonds have no orders and its geometry gives none.\n";
    }
    return given;
}
