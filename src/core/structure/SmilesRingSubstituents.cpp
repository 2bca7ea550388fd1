// Substituents of ring atoms set where a tetrahedral or trigonal atom puts
// them: the hydrogens the model adds to an atom of a three-membered ring,
// and those of the neighbours of a fusion centre that was inverted, were
// laid for the angles of an open chain or for the centre's old place, and
// come out nearly at right angles to a ring bond.  An exocyclic bond bisects
// the outside angle of its atom's two ring bonds (two of them leave on either
// side of the ring bonds' plane), or points away from three ring bonds at
// equal angles to them.
// Each substituent keeps the side of the ring bonds it is on, so no centre
// changes its configuration, and turns with everything beyond it.  Before
// any configuration is set, a substituent the placement left in a corner of
// a centre of three ring bonds that a ring took later moves to the free one.
#include "core/structure/Smiles.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/structure/SmilesSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

constexpr double kPi = 3.14159265358979323846;
// Half the angle between the two exocyclic bonds of a tetrahedral ring atom.
constexpr double kHalfExocyclic = 54.75 * kPi / 180.0;
// An exocyclic bond further than this (degrees) from where it belongs is set.
constexpr double kMisplacedDegrees = 15.0;

Vec Sub(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec Add(const Vec& a, const Vec& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

Vec Scale(double f, const Vec& v)
{
    return {f * v[0], f * v[1], f * v[2]};
}

double Dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec Cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Unit vector; zero for a vector too short to have a direction.
Vec Unit(const Vec& v)
{
    const double length = std::sqrt(Dot(v, v));
    return length < 1e-6 ? Vec{0.0, 0.0, 0.0} : Scale(1.0 / length, v);
}

bool IsZero(const Vec& v)
{
    return Dot(v, v) < 1e-12;
}

double DegreesBetween(const Vec& u, const Vec& v)
{
    return std::acos(std::clamp(Dot(Unit(u), Unit(v)), -1.0, 1.0)) * 180.0 / kPi;
}

// The molecule's atoms and bonds as indices; atoms of ligand centres and
// their parents take no part.  `seen` marks, with the number of the search,
// the atoms a search reached: each of the thousands of searches for the side
// of one substituent starts clean without a pass over every atom.
struct CBondGraph
{
    std::vector<CCenter*> atoms;
    std::vector<std::vector<size_t>> neighbours;
    std::vector<Vec> positions;
    std::vector<uint32_t> seen;
    uint32_t search = 0;
};

bool TakesPart(const CCenter& atom)
{
    return atom.m_element > 0 && !atom.IsCentroid() && atom.NumberOfParents() == 0;
}

CBondGraph BondGraph(CFragment& fragment)
{
    CBondGraph graph;
    for (const auto& pAtom : fragment.m_atoms) {
        pAtom->m_mark = static_cast<int32_t>(graph.atoms.size());
        graph.atoms.push_back(pAtom.get());
        Vec p;
        pAtom->GetPosition(p.data());
        graph.positions.push_back(p);
    }
    graph.neighbours.resize(graph.atoms.size());
    for (const auto& pLink : fragment.m_links) {
        const CCenter* pA = pLink->AtomA();
        const CCenter* pB = pLink->AtomB();
        if (!pA || !pB || pA == pB || !TakesPart(*pA) || !TakesPart(*pB))
            continue;
        const size_t a = static_cast<size_t>(pA->m_mark);
        const size_t b = static_cast<size_t>(pB->m_mark);
        if (a >= graph.atoms.size() || b >= graph.atoms.size() || graph.atoms[a] != pA ||
            graph.atoms[b] != pB)
            continue;
        graph.neighbours[a].push_back(b);
        graph.neighbours[b].push_back(a);
    }
    return graph;
}

// The atoms reached from `start` without passing `from`.
std::vector<size_t> SideOf(CBondGraph& graph, size_t from, size_t start)
{
    if (graph.seen.size() != graph.atoms.size() || graph.search == UINT32_MAX) {
        graph.seen.assign(graph.atoms.size(), 0);
        graph.search = 0;
    }
    const uint32_t mark = ++graph.search;
    graph.seen[from] = graph.seen[start] = mark;
    std::vector<size_t> side = {start};
    for (size_t next = 0; next < side.size(); ++next)
        for (size_t w : graph.neighbours[side[next]])
            if (graph.seen[w] != mark) {
                graph.seen[w] = mark;
                side.push_back(w);
            }
    return side;
}

// Turns the substituent at `exo` with everything beyond it about the atom at
// `at` until its bond points along `direction`.
void TurnSubstituent(CBondGraph& graph, size_t at, size_t exo, const Vec& direction)
{
    const Vec origin = graph.positions[at];
    const Vec bond = Unit(Sub(graph.positions[exo], origin));
    const double angle = std::acos(std::clamp(Dot(bond, direction), -1.0, 1.0));
    Vec axis = Unit(Cross(bond, direction));
    if (IsZero(axis)) {
        axis = Unit(Cross(bond, Vec{1.0, 0.0, 0.0}));
        if (IsZero(axis))
            axis = Unit(Cross(bond, Vec{0.0, 1.0, 0.0}));
    }
    for (size_t k : SideOf(graph, at, exo))
        RotatePoint(graph.positions[k].data(), origin.data(), axis.data(), angle);
}

struct CExocyclic
{
    size_t atom;
    Vec direction;
};

// Away from three ring bonds at equal angles to them: normal to the plane
// through their unit ends, which is the sum's direction only at a regular
// centre.  Zero when the ring bonds span no such plane.
Vec AwayFromThree(const CBondGraph& graph, size_t at, const std::vector<size_t>& ring)
{
    const Vec o = graph.positions[at];
    auto bond = [&graph, &o](size_t k) { return Unit(Sub(graph.positions[k], o)); };
    const Vec u0 = bond(ring[0]);
    const Vec away = Unit(Cross(Sub(bond(ring[1]), u0), Sub(bond(ring[2]), u0)));
    return Dot(away, u0) > 0.0 ? Scale(-1.0, away) : away;
}

// Whether the atom lies inside the tetrahedron of its four neighbours: the
// volumes of every three of them about it share one sign.
bool IsInsideNeighbours(const CBondGraph& graph, size_t at)
{
    const std::vector<size_t>& n = graph.neighbours[at];
    if (n.size() != 4)
        return false;
    const Vec o = graph.positions[at];
    auto volume = [&](size_t a, size_t b, size_t c) {
        return Dot(Sub(graph.positions[n[a]], o),
                   Cross(Sub(graph.positions[n[b]], o), Sub(graph.positions[n[c]], o)));
    };
    const double first = volume(0, 1, 2);
    return first * volume(0, 2, 3) > 0.0 && first * volume(0, 3, 1) > 0.0 &&
           first * volume(1, 3, 2) > 0.0;
}

// Each atom's neighbours split into those on rings through it and the
// exocyclic ones.
void SplitNeighbours(const CBondGraph& graph, std::vector<std::vector<size_t>>& ring,
                     std::vector<std::vector<size_t>>& exo)
{
    const std::vector<std::pair<size_t, size_t>> bridges = SmilesBridgeBonds(graph.neighbours);
    auto isBridge = [&bridges](size_t a, size_t b) {
        return std::binary_search(bridges.begin(), bridges.end(),
                                  std::make_pair(std::min(a, b), std::max(a, b)));
    };
    const size_t n = graph.atoms.size();
    ring.assign(n, {});
    exo.assign(n, {});
    for (size_t at = 0; at < n; ++at)
        for (size_t w : graph.neighbours[at])
            (isBridge(at, w) ? exo : ring)[at].push_back(w);
}

// The graph of the fragment, its atoms' marks left as they were.
CBondGraph BondGraphKeepingMarks(CFragment& fragment)
{
    std::vector<int32_t> marks;
    for (const auto& pAtom : fragment.m_atoms)
        marks.push_back(pAtom->m_mark);
    CBondGraph graph = BondGraph(fragment);
    for (size_t i = 0; i < marks.size(); ++i)
        fragment.m_atoms[i]->m_mark = marks[i];
    return graph;
}

void StorePositions(CFragment& fragment, const CBondGraph& graph)
{
    for (size_t i = 0; i < graph.atoms.size(); ++i)
        if (TakesPart(*graph.atoms[i]))
            graph.atoms[i]->SetPosition(graph.positions[i].data());
    fragment.UpdateLinks();
}

// Where the exocyclic bonds of an atom with the given ring bonds belong:
// empty when the atom has none to set.  Each bond keeps its side of the ring
// bonds' plane.
std::vector<CExocyclic> ExocyclicDirections(const CBondGraph& graph, size_t at,
                                            const std::vector<size_t>& ring,
                                            const std::vector<size_t>& exo)
{
    const Vec o = graph.positions[at];
    Vec sum{};
    for (size_t r : ring)
        sum = Add(sum, Unit(Sub(graph.positions[r], o)));
    const Vec outward = Unit(Scale(-1.0, sum));
    auto bond = [&graph, &o](size_t k) { return Unit(Sub(graph.positions[k], o)); };
    if (IsZero(outward))
        return {};
    if (ring.size() == 3 && exo.size() == 1) {
        // A bond on the other side would change the centre.
        const Vec away = AwayFromThree(graph, at, ring);
        if (IsZero(away) || Dot(bond(exo[0]), away) <= 0.0)
            return {};
        return {{exo[0], away}};
    }
    if (ring.size() != 2)
        return {};
    const int hybrid = graph.atoms[at]->m_hybrid;
    if (hybrid == 3 && exo.size() == 1)
        return {{exo[0], outward}};
    if (hybrid != 4 || exo.size() > 2)
        return {};
    const Vec normal =
        Unit(Cross(Sub(graph.positions[ring[0]], o), Sub(graph.positions[ring[1]], o)));
    if (IsZero(normal))
        return {};
    auto towards = [&outward, &normal](double side) {
        return Add(Scale(std::cos(kHalfExocyclic), outward),
                   Scale(side * std::sin(kHalfExocyclic), normal));
    };
    if (exo.size() == 1)
        return {{exo[0], towards(Dot(bond(exo[0]), normal) < 0.0 ? -1.0 : 1.0)}};
    const bool firstAbove = Dot(bond(exo[0]), normal) >= Dot(bond(exo[1]), normal);
    return {{exo[0], towards(firstAbove ? 1.0 : -1.0)}, {exo[1], towards(firstAbove ? -1.0 : 1.0)}};
}

} // namespace

void CSmiles::SetRingSubstituents(CFragment& fragment)
{
    CBondGraph graph = BondGraphKeepingMarks(fragment);
    std::vector<std::vector<size_t>> ring;
    std::vector<std::vector<size_t>> exo;
    SplitNeighbours(graph, ring, exo);
    bool moved = false;
    for (size_t at = 0; at < graph.atoms.size(); ++at) {
        if (ring[at].size() < 2 || exo[at].empty() || ring[at].size() + exo[at].size() > 4)
            continue;
        for (const CExocyclic& e : ExocyclicDirections(graph, at, ring[at], exo[at])) {
            const Vec bond = Sub(graph.positions[e.atom], graph.positions[at]);
            if (DegreesBetween(bond, e.direction) <= kMisplacedDegrees)
                continue;
            TurnSubstituent(graph, at, e.atom, e.direction);
            moved = true;
        }
    }
    if (moved)
        StorePositions(fragment, graph);
}

void CSmiles::FreeFusionCorners(CFragment& fragment)
{
    CBondGraph graph = BondGraphKeepingMarks(fragment);
    std::vector<std::vector<size_t>> ring;
    std::vector<std::vector<size_t>> exo;
    SplitNeighbours(graph, ring, exo);
    bool moved = false;
    for (size_t at = 0; at < graph.atoms.size(); ++at) {
        if (ring[at].size() != 3 || exo[at].size() != 1 || graph.atoms[at]->m_hybrid != 4 ||
            IsInsideNeighbours(graph, at))
            continue;
        const Vec away = AwayFromThree(graph, at, ring[at]);
        if (IsZero(away))
            continue;
        TurnSubstituent(graph, at, exo[at][0], away);
        moved = true;
    }
    if (moved)
        StorePositions(fragment, graph);
}
