// Turns about non-ring single bonds that move crowded atoms of a placed
// molecule off each other.  The atom-by-atom placement leaves torsions as
// they fall, which can put two atoms of one molecule on nearly the same spot;
// a turn about a bond that is no ring bond moves one side rigidly, so no
// centre and no double bond changes its configuration.
#include "core/structure/Smiles.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/structure/SmilesSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

// Two atoms of one molecule closer than this (angstrom) that are neither
// bonded nor share a bonded neighbour are crowded: turns move them apart.
constexpr double kCrowdedDistance = 1.5;
// Turns are judged by the overlap of all such pairs closer than this, so
// that one turn does not crowd other atoms a little less.
constexpr double kClearDistance = 2.0;
// Turning atoms in contact apart, a pair is crowded closer than its contact
// distance (CSmiles::ContactDistance) and clear beyond it and this margin
// (angstrom), so that rounding leaves no contact.
constexpr double kContactMargin = 0.1;
// No two elements have a contact distance and margin beyond this (angstrom).
constexpr double kLongestClearDistance = 3.3;
// Turns tried about a bond: every multiple of 360 / kTurnSteps degrees.
constexpr size_t kTurnSteps = 36;
// A turn must lower the crowding by more than this to be made.
constexpr double kLeastGain = 1e-3;
// Rounds over the crowded pairs, and the work allowed per molecule (a fixed
// part for each connected piece and a part per atom), counted in trial
// placements of one atom and steps through the graph.
constexpr int kMostRounds = 8;
constexpr size_t kBudgetBase = 20000;
constexpr size_t kBudgetPerAtom = 20;

double Distance(const Vec& a, const Vec& b)
{
    const double dx = a[0] - b[0];
    const double dy = a[1] - b[1];
    const double dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double Crowding(double distance, double clear)
{
    const double overlap = clear - distance;
    return overlap > 0.0 ? overlap * overlap : 0.0;
}

// Which pairs crowd each other: those closer than fixed distances, or than
// their contact distances.
struct CCrowdingRule
{
    bool contacts = false;

    double Cube() const { return contacts ? kLongestClearDistance : kClearDistance; }
    double Crowded(int elementA, int elementB) const
    {
        return contacts ? CSmiles::ContactDistance(elementA, elementB) : kCrowdedDistance;
    }
    double Clear(int elementA, int elementB) const
    {
        return contacts ? std::min(kLongestClearDistance,
                                   CSmiles::ContactDistance(elementA, elementB) + kContactMargin)
                        : kClearDistance;
    }
};

struct CEdge
{
    int other = 0;
    const CLink* pLink = nullptr; // null for a ligand centre and its parents
    bool bridge = false;          // no ring runs through it
};

// The molecule as index lists: atoms joined by bonds and by the parent links
// of ligand centres, whose positions follow their parents and never count.
class CPlacedGraph
{
public:
    CPlacedGraph(CFragment& fragment, CCrowdingRule rule) : m_rule(rule)
    {
        for (const auto& pAtom : fragment.m_atoms) {
            pAtom->m_mark = static_cast<int32_t>(m_atoms.size());
            m_atoms.push_back(pAtom.get());
        }
        m_edges.resize(m_atoms.size());
        m_positions.resize(m_atoms.size());
        for (size_t i = 0; i < m_atoms.size(); ++i) {
            CollectEdges(i);
            m_atoms[i]->GetPosition(m_positions[i].data());
        }
        FindBridges();
    }

    size_t Size() const { return m_atoms.size(); }
    const CCenter& Atom(size_t i) const { return *m_atoms[i]; }
    bool Counts(size_t i) const { return !m_atoms[i]->IsCentroid(); }
    const std::vector<CEdge>& Edges(size_t i) const { return m_edges[i]; }
    int Component(size_t i) const { return m_component[i]; }
    size_t Components() const
    {
        return m_component.empty()
                   ? 0
                   : static_cast<size_t>(*std::max_element(m_component.begin(), m_component.end()) +
                                         1);
    }
    const Vec& Position(size_t i) const { return m_positions[i]; }
    Vec& Position(size_t i) { return m_positions[i]; }
    const CCrowdingRule& Rule() const { return m_rule; }
    // Closer than this, atoms i and k crowd each other.
    double Crowded(size_t i, size_t k) const
    {
        return m_rule.Crowded(m_atoms[i]->m_element, m_atoms[k]->m_element);
    }
    // The crowding of atoms i and k at this distance.
    double CrowdingAt(size_t i, size_t k, double distance) const
    {
        return Crowding(distance, m_rule.Clear(m_atoms[i]->m_element, m_atoms[k]->m_element));
    }

    // Bonded, or bonded to one same atom.
    bool Near(size_t i, size_t k) const
    {
        for (const CEdge& e : m_edges[i]) {
            if (static_cast<size_t>(e.other) == k)
                return true;
            for (const CEdge& f : m_edges[static_cast<size_t>(e.other)])
                if (static_cast<size_t>(f.other) == k)
                    return true;
        }
        return false;
    }

    void WriteBack() const
    {
        for (size_t i = 0; i < m_atoms.size(); ++i)
            if (Counts(i))
                m_atoms[i]->SetPosition(m_positions[i].data());
    }

private:
    void AddEdge(size_t i, const CCenter* pOther, const CLink* pLink)
    {
        // Only atoms of this fragment: a stale mark could point anywhere.
        if (!pOther || pOther->m_mark < 0 ||
            static_cast<size_t>(pOther->m_mark) >= m_atoms.size() ||
            m_atoms[static_cast<size_t>(pOther->m_mark)] != pOther)
            return;
        m_edges[i].push_back({pOther->m_mark, pLink, false});
    }

    void CollectEdges(size_t i)
    {
        const CCenter& atom = *m_atoms[i];
        for (const CEntity* pChild : atom.Children()) {
            if (pChild->IsClass(QV_BOND)) {
                const CLink* pLink = static_cast<const CLink*>(pChild);
                AddEdge(i, pLink->OtherAtom(&atom), pLink);
            } else if (pChild->IsClass(QV_ATOM)) {
                AddEdge(i, static_cast<const CCenter*>(pChild), nullptr);
            }
        }
        for (const CEntity* pParent : atom.Parents())
            if (pParent->IsClass(QV_ATOM))
                AddEdge(i, static_cast<const CCenter*>(pParent), nullptr);
    }

    void MarkBridge(size_t a, size_t b)
    {
        for (CEdge& e : m_edges[a])
            if (static_cast<size_t>(e.other) == b)
                e.bridge = true;
        for (CEdge& e : m_edges[b])
            if (static_cast<size_t>(e.other) == a)
                e.bridge = true;
    }

    // Marks the bonds no ring runs through and numbers the connected pieces.
    void FindBridges()
    {
        std::vector<std::vector<size_t>> neighbours(m_atoms.size());
        for (size_t i = 0; i < m_atoms.size(); ++i)
            for (const CEdge& e : m_edges[i])
                neighbours[i].push_back(static_cast<size_t>(e.other));
        for (const auto& [a, b] : SmilesBridgeBonds(neighbours, &m_component))
            MarkBridge(a, b);
    }

    CCrowdingRule m_rule;
    std::vector<CCenter*> m_atoms;
    std::vector<std::vector<CEdge>> m_edges;
    std::vector<Vec> m_positions;
    std::vector<int> m_component;
};

// Atoms sorted by their connected piece and by the cube of side
// kClearDistance they lie in, so that the atoms of one piece near a point are
// found in the 27 cubes around it.  The pieces of a dotted text are all laid
// about one spot before they are moved apart: cubes shared by all pieces
// would make every atom meet every other.
class CCubeIndex
{
public:
    explicit CCubeIndex(const CPlacedGraph& graph) : m_side(graph.Rule().Cube())
    {
        for (size_t i = 0; i < graph.Size(); ++i)
            if (graph.Counts(i))
                m_entries.push_back({graph.Component(i), KeyOf(graph.Position(i), 0, 0, 0), i});
        std::sort(m_entries.begin(), m_entries.end());
    }

    // Visits the atoms of the given piece in the cubes around p.
    template <class TVisit> void ForEachNear(const Vec& p, int component, TVisit visit) const
    {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    const CEntry first{component, KeyOf(p, dx, dy, dz), 0};
                    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), first);
                    for (; it != m_entries.end() && it->component == component &&
                           it->key == first.key;
                         ++it)
                        visit(it->atom);
                }
    }

private:
    uint64_t Cell(double x, int offset) const
    {
        constexpr double kLimit = 1 << 20;
        const double cell = std::clamp(std::floor(x / m_side) + offset, -kLimit, kLimit);
        return static_cast<uint64_t>(static_cast<int64_t>(cell) + (1 << 20));
    }

    uint64_t KeyOf(const Vec& p, int dx, int dy, int dz) const
    {
        return Cell(p[0], dx) << 42 | Cell(p[1], dy) << 21 | Cell(p[2], dz);
    }

    struct CEntry
    {
        int component;
        uint64_t key;
        size_t atom;
        bool operator<(const CEntry& other) const
        {
            return std::tie(component, key, atom) <
                   std::tie(other.component, other.key, other.atom);
        }
    };

    double m_side;
    std::vector<CEntry> m_entries;
};

// Two crowded atoms and their distance as a share of the one that crowds them.
struct CCrowdedPair
{
    double share;
    size_t a;
    size_t b;
    bool operator<(const CCrowdedPair& other) const { return share < other.share; }
};

// The crowding between atom m (at p) and the atoms outside the moving set.
double CrowdingOf(const CPlacedGraph& graph, const CCubeIndex& index,
                  const std::vector<char>& moving, size_t m, const Vec& p)
{
    double sum = 0.0;
    index.ForEachNear(p, graph.Component(m), [&](size_t k) {
        if (!moving[k] && !graph.Near(m, k))
            sum += graph.CrowdingAt(m, k, Distance(p, graph.Position(k)));
    });
    return sum;
}

// The bond C-X of an acyclic secondary amide or ester, C(=O)-X-R: X an
// uncharged nitrogen with one hydrogen or an oxygen, R no hydrogen.  Such
// groups are found in the Z form, the carbonyl oxygen and R on one side of
// the bond (a dihedral O=C-X-R of zero), as peptide bonds are.
struct CAmideBond
{
    size_t oxygen = 0;
    size_t carbon = 0;
    size_t hetero = 0;
    size_t substituent = 0;
};

bool IsUncharged(const CCenter& atom)
{
    return !atom.IsFormalChargeSet() || atom.m_formalCharge.Numerator() == 0;
}

// The carbonyl oxygen of C, or the graph's size when C has none.
size_t CarbonylOxygenOf(const CPlacedGraph& graph, size_t c)
{
    if (graph.Atom(c).m_element != 6 || graph.Edges(c).size() != 3)
        return graph.Size();
    for (const CEdge& e : graph.Edges(c)) {
        const size_t o = static_cast<size_t>(e.other);
        if (e.pLink && e.pLink->m_bondType == CLink::kDouble && graph.Atom(o).m_element == 8 &&
            graph.Edges(o).size() == 1)
            return o;
    }
    return graph.Size();
}

bool IsAmideOrEsterBond(const CPlacedGraph& graph, size_t c, const CEdge& bond, CAmideBond& found)
{
    if (!bond.bridge || !bond.pLink || bond.pLink->m_bondType != CLink::kSingle)
        return false;
    const size_t o = CarbonylOxygenOf(graph, c);
    const size_t x = static_cast<size_t>(bond.other);
    const CCenter& hetero = graph.Atom(x);
    if (o == graph.Size() || !IsUncharged(hetero))
        return false;
    size_t hydrogens = 0;
    size_t substituent = graph.Size();
    for (const CEdge& e : graph.Edges(x)) {
        const size_t w = static_cast<size_t>(e.other);
        if (w == c)
            continue;
        if (!e.pLink || e.pLink->m_bondType != CLink::kSingle)
            return false;
        if (graph.Atom(w).m_element == 1)
            ++hydrogens;
        else
            substituent = w;
    }
    const size_t bonds = graph.Edges(x).size();
    const bool amide = hetero.m_element == 7 && bonds == 3 && hydrogens == 1;
    const bool ester = hetero.m_element == 8 && bonds == 2 && hydrogens == 0;
    if (!(amide || ester) || substituent == graph.Size())
        return false;
    found = {o, c, x, substituent};
    return true;
}

std::vector<CAmideBond> AmideAndEsterBonds(const CPlacedGraph& graph)
{
    std::vector<CAmideBond> bonds;
    for (size_t c = 0; c < graph.Size(); ++c)
        for (const CEdge& e : graph.Edges(c)) {
            CAmideBond found;
            if (IsAmideOrEsterBond(graph, c, e, found))
                bonds.push_back(found);
        }
    return bonds;
}

// The dihedral angle a-b-c-d in radians, in (-pi, pi].
double Dihedral(const Vec& a, const Vec& b, const Vec& c, const Vec& d)
{
    const Vec u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Vec v = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const Vec w = {d[0] - c[0], d[1] - c[1], d[2] - c[2]};
    auto cross = [](const Vec& p, const Vec& q) {
        return Vec{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
    };
    auto dot = [](const Vec& p, const Vec& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
    const Vec n1 = cross(u, v);
    const Vec n2 = cross(v, w);
    const double length = std::sqrt(dot(v, v));
    return std::atan2(length * dot(u, n2), dot(n1, n2));
}

// A rigid motion x -> rows x + shift.
struct CRigidMap
{
    std::array<Vec, 3> rows = {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
    Vec shift = {0.0, 0.0, 0.0};

    Vec Apply(const Vec& p) const
    {
        Vec q;
        for (size_t i = 0; i < 3; ++i)
            q[i] = rows[i][0] * p[0] + rows[i][1] * p[1] + rows[i][2] * p[2] + shift[i];
        return q;
    }

    // This map after `first`: x -> this(first(x)).
    CRigidMap Then(const CRigidMap& first) const
    {
        CRigidMap out;
        for (size_t i = 0; i < 3; ++i)
            for (size_t k = 0; k < 3; ++k)
                out.rows[i][k] = rows[i][0] * first.rows[0][k] + rows[i][1] * first.rows[1][k] +
                                 rows[i][2] * first.rows[2][k];
        out.shift = Apply(first.shift);
        return out;
    }
};

// The turn by angle (radians, right-handed) about the line from a to b.
CRigidMap TurnAbout(const Vec& a, const Vec& b, double angle)
{
    Vec k = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double length = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
    CRigidMap turn;
    if (length < 1e-12)
        return turn;
    for (double& x : k)
        x /= length;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double cross[3][3] = {{0.0, -k[2], k[1]}, {k[2], 0.0, -k[0]}, {-k[1], k[0], 0.0}};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            turn.rows[i][j] = (i == j ? c : 0.0) + s * cross[i][j] + (1.0 - c) * k[i] * k[j];
    for (size_t i = 0; i < 3; ++i)
        turn.shift[i] =
            a[i] - (turn.rows[i][0] * a[0] + turn.rows[i][1] * a[1] + turn.rows[i][2] * a[2]);
    return turn;
}

class CCrowdingRelief
{
public:
    CCrowdingRelief(CFragment& fragment, CCrowdingRule rule) : m_graph(fragment, rule) {}

    // Keeps every acyclic secondary amide and ester bond as it is.
    void HoldAmides()
    {
        for (const CAmideBond& bond : AmideAndEsterBonds(m_graph))
            m_held.insert(std::minmax(bond.carbon, bond.hetero));
    }

    // Turns each acyclic secondary amide and ester bond to the Z form; the
    // turns that part crowded atoms keep these bonds as they are.  Answers
    // whether anything moved.  A turn about another bond moves the four atoms
    // of a group together, so each bond's turn is read from the placement
    // as it stands; the turns are composed down one spanning tree, each
    // moving the side away from the tree's root, so that a long peptide costs
    // no more than its atoms.
    bool TurnAmidesToZ()
    {
        std::map<std::pair<size_t, size_t>, CAmideBond> groups;
        for (const CAmideBond& bond : AmideAndEsterBonds(m_graph)) {
            m_held.insert(std::minmax(bond.carbon, bond.hetero));
            groups.emplace(std::minmax(bond.carbon, bond.hetero), bond);
        }
        if (groups.empty())
            return false;
        const size_t n = m_graph.Size();
        std::vector<CRigidMap> maps(n);
        std::vector<char> seen(n, 0);
        bool moved = false;
        for (size_t root = 0; root < n; ++root) {
            if (seen[root])
                continue;
            seen[root] = 1;
            std::vector<size_t> queue = {root};
            for (size_t q = 0; q < queue.size(); ++q) {
                const size_t u = queue[q];
                for (const CEdge& e : m_graph.Edges(u)) {
                    const size_t v = static_cast<size_t>(e.other);
                    if (seen[v])
                        continue;
                    seen[v] = 1;
                    queue.push_back(v);
                    maps[v] = maps[u];
                    const auto found = groups.find(std::minmax(u, v));
                    if (found == groups.end())
                        continue;
                    const double angle = TurnToZ(found->second, u, v);
                    if (angle == 0.0)
                        continue;
                    maps[v] =
                        maps[u].Then(TurnAbout(m_graph.Position(u), m_graph.Position(v), angle));
                    moved = true;
                }
            }
        }
        if (!moved)
            return false;
        for (size_t i = 0; i < n; ++i)
            m_graph.Position(i) = maps[i].Apply(m_graph.Position(i));
        return true;
    }

    void WriteBack() const { m_graph.WriteBack(); }

    // Rounds over the crowded pairs, worst first, each making the best turn
    // between the two atoms of a pair that is still crowded; until a round
    // turns nothing.  Every turn lowers the crowding, so the rounds end; the
    // budget of trial placements only keeps a hopeless tangle (a large
    // dendrimer laid atom by atom) from costing long.  Answers whether
    // anything moved.
    bool Run()
    {
        // Each piece of a dotted text has the work of a molecule read alone.
        m_budget = kBudgetBase * std::max<size_t>(1, m_graph.Components()) +
                   kBudgetPerAtom * m_graph.Size();
        bool moved = false;
        for (int round = 0; round < kMostRounds && Spend(m_graph.Size()); ++round) {
            auto pIndex = std::make_unique<CCubeIndex>(m_graph);
            bool turned = false;
            for (const CCrowdedPair& pair : CrowdedPairs(*pIndex)) {
                if (m_budget == 0)
                    break;
                if (Distance(m_graph.Position(pair.a), m_graph.Position(pair.b)) >=
                        m_graph.Crowded(pair.a, pair.b) ||
                    !TurnBetween(*pIndex, pair))
                    continue;
                turned = true;
                if (!Spend(m_graph.Size()))
                    break;
                pIndex = std::make_unique<CCubeIndex>(m_graph);
            }
            if (!turned)
                break;
            moved = true;
        }
        if (moved)
            m_graph.WriteBack();
        return moved;
    }

private:
    std::vector<CCrowdedPair> CrowdedPairs(const CCubeIndex& index) const
    {
        std::vector<CCrowdedPair> pairs;
        for (size_t i = 0; i < m_graph.Size(); ++i) {
            if (!m_graph.Counts(i))
                continue;
            index.ForEachNear(m_graph.Position(i), m_graph.Component(i), [&](size_t k) {
                if (k <= i || m_graph.Near(i, k))
                    return;
                const double d = Distance(m_graph.Position(i), m_graph.Position(k));
                if (d < m_graph.Crowded(i, k))
                    pairs.push_back({d / m_graph.Crowded(i, k), i, k});
            });
        }
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }

    // The atoms on the path from a to b, both included (a and b share a
    // connected piece).
    std::vector<size_t> PathBetween(size_t a, size_t b) const
    {
        std::vector<size_t> from(m_graph.Size(), m_graph.Size());
        std::vector<size_t> queue = {a};
        from[a] = a;
        for (size_t q = 0; q < queue.size() && from[b] == m_graph.Size(); ++q)
            for (const CEdge& e : m_graph.Edges(queue[q])) {
                const size_t w = static_cast<size_t>(e.other);
                if (from[w] == m_graph.Size()) {
                    from[w] = queue[q];
                    queue.push_back(w);
                }
            }
        std::vector<size_t> path;
        if (from[b] == m_graph.Size())
            return path;
        for (size_t v = b; v != a; v = from[v])
            path.push_back(v);
        path.push_back(a);
        return path;
    }

    // A single bond that no ring runs through, with more than one atom on
    // each side: turning about it moves something.  An amide or ester bond
    // keeps its Z form.
    bool IsTurnable(size_t a, size_t b) const
    {
        if (m_graph.Edges(a).size() < 2 || m_graph.Edges(b).size() < 2)
            return false;
        if (m_held.count(std::minmax(a, b)) != 0)
            return false;
        for (const CEdge& e : m_graph.Edges(a))
            if (static_cast<size_t>(e.other) == b)
                return e.bridge && e.pLink && e.pLink->m_bondType == CLink::kSingle;
        return false;
    }

    // The atoms reached from b without the bond a-b (a bridge).
    std::vector<size_t> SideOf(size_t a, size_t b) const
    {
        std::vector<char> seen(m_graph.Size(), 0);
        seen[a] = seen[b] = 1;
        std::vector<size_t> side = {b};
        for (size_t q = 0; q < side.size(); ++q)
            for (const CEdge& e : m_graph.Edges(side[q])) {
                const size_t w = static_cast<size_t>(e.other);
                if (!seen[w]) {
                    seen[w] = 1;
                    side.push_back(w);
                }
            }
        return side;
    }

    struct CTurn
    {
        double gain = kLeastGain;
        size_t fixed = 0;
        size_t pivot = 0;
        std::vector<size_t> side;
        double angle = 0.0;
    };

    Vec Turned(const Vec& p, const Vec& origin, const Vec& axis, double angle) const
    {
        Vec q = p;
        RotatePoint(q.data(), origin.data(), axis.data(), angle);
        return q;
    }

    // The turn about the bond from u to v, moving v's side, that brings the
    // group's dihedral O=C-X-R to zero; zero when it is there already.
    double TurnToZ(const CAmideBond& bond, size_t u, size_t v) const
    {
        const Vec& o = m_graph.Position(bond.oxygen);
        const Vec& c = m_graph.Position(bond.carbon);
        const Vec& x = m_graph.Position(bond.hetero);
        const Vec& r = m_graph.Position(bond.substituent);
        const double now = Dihedral(o, c, x, r);
        const Vec origin = m_graph.Position(u);
        Vec axis;
        for (size_t k = 0; k < 3; ++k)
            axis[k] = m_graph.Position(v)[k] - origin[k];
        const double length = Distance(m_graph.Position(v), origin);
        if (std::fabs(now) < 1e-6 || length < 1e-9)
            return 0.0;
        for (double& a : axis)
            a /= length;
        // Which way the angle turns depends on the side moved: try both.
        const bool heteroSide = v == bond.hetero;
        auto residue = [&](double angle) {
            const Vec moved = Turned(heteroSide ? r : o, origin, axis, angle);
            return std::fabs(heteroSide ? Dihedral(o, c, x, moved) : Dihedral(moved, c, x, r));
        };
        return residue(now) <= residue(-now) ? now : -now;
    }

    // The best turn of the smaller side of the bond a-b, when it beats best.
    void TryBond(const CCubeIndex& index, size_t a, size_t b, CTurn& best)
    {
        if (!Spend(3 * m_graph.Size()))
            return;
        std::vector<size_t> side = SideOf(a, b);
        if (2 * side.size() > m_graph.Size()) {
            std::swap(a, b);
            side = SideOf(a, b);
        }
        std::vector<char> moving(m_graph.Size(), 0);
        for (size_t m : side)
            moving[m] = 1;
        const Vec origin = m_graph.Position(a);
        Vec axis;
        for (size_t k = 0; k < 3; ++k)
            axis[k] = m_graph.Position(b)[k] - origin[k];
        const double length = Distance(m_graph.Position(b), origin);
        if (length < 1e-9)
            return;
        for (double& x : axis)
            x /= length;
        if (!Spend(side.size() * kTurnSteps))
            return;
        double before = 0.0;
        for (size_t m : side)
            if (m_graph.Counts(m))
                before += CrowdingOf(m_graph, index, moving, m, m_graph.Position(m));
        for (size_t step = 1; step < kTurnSteps; ++step) {
            const double angle = 2.0 * M_PI * static_cast<double>(step) / kTurnSteps;
            double after = 0.0;
            for (size_t m : side)
                if (m_graph.Counts(m))
                    after += CrowdingOf(m_graph, index, moving, m,
                                        Turned(m_graph.Position(m), origin, axis, angle));
            if (before - after > best.gain) {
                best.gain = before - after;
                best.fixed = a;
                best.pivot = b;
                best.side = side;
                best.angle = angle;
            }
        }
    }

    // Makes the turn about a bond on the path between the crowded pair that
    // lowers the crowding most; false when none lowers it.
    bool TurnBetween(const CCubeIndex& index, const CCrowdedPair& pair)
    {
        if (!Spend(m_graph.Size()))
            return false;
        const std::vector<size_t> path = PathBetween(pair.a, pair.b);
        CTurn best;
        for (size_t i = 0; i + 1 < path.size(); ++i)
            if (IsTurnable(path[i], path[i + 1]))
                TryBond(index, path[i], path[i + 1], best);
        if (best.side.empty())
            return false;
        const Vec origin = m_graph.Position(best.fixed);
        Vec axis;
        const double length = Distance(m_graph.Position(best.pivot), origin);
        for (size_t k = 0; k < 3; ++k)
            axis[k] = (m_graph.Position(best.pivot)[k] - origin[k]) / length;
        for (size_t m : best.side)
            if (m_graph.Counts(m))
                m_graph.Position(m) = Turned(m_graph.Position(m), origin, axis, best.angle);
        return true;
    }

    // Takes the cost from the budget; false (and nothing left) when it is
    // larger than what is left.
    bool Spend(size_t cost)
    {
        if (cost > m_budget) {
            m_budget = 0;
            return false;
        }
        m_budget -= cost;
        return true;
    }

    CPlacedGraph m_graph;
    size_t m_budget = 0; // trial placements and graph steps left
    // Amide and ester bonds set to their Z form, as (lower, higher) atom.
    std::set<std::pair<size_t, size_t>> m_held;
};

bool SharesNeighbour(const CCenter& a, const CCenter& b)
{
    std::vector<CCenter*> neighbours;
    a.GetNeighbors(neighbours);
    return std::any_of(neighbours.begin(), neighbours.end(),
                       [&b](const CCenter* p) { return p == &b || p->IsBondedTo(&b); });
}

// A quick look before the molecule is taken apart: most placements crowd
// nothing.  A sweep along the axis of the widest spread, with bonds only.
bool LooksCrowded(const CFragment& fragment)
{
    std::vector<const CCenter*> atoms;
    std::vector<Vec> positions;
    Vec low{1e300, 1e300, 1e300};
    Vec high{-1e300, -1e300, -1e300};
    for (const auto& pAtom : fragment.m_atoms) {
        if (pAtom->IsCentroid())
            continue;
        Vec p;
        pAtom->GetPosition(p.data());
        for (size_t k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
        atoms.push_back(pAtom.get());
        positions.push_back(p);
    }
    size_t axis = 0;
    for (size_t k = 1; k < 3; ++k)
        if (high[k] - low[k] > high[axis] - low[axis])
            axis = k;
    std::vector<size_t> order(atoms.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return positions[a][axis] < positions[b][axis]; });
    for (size_t i = 0; i < order.size(); ++i) {
        const Vec& p = positions[order[i]];
        for (size_t j = i + 1; j < order.size(); ++j) {
            const Vec& q = positions[order[j]];
            if (q[axis] - p[axis] >= kCrowdedDistance)
                break;
            if (Distance(p, q) < kCrowdedDistance &&
                !SharesNeighbour(*atoms[order[i]], *atoms[order[j]]))
                return true;
        }
    }
    return false;
}

// A quick look before the molecule is taken apart: most molecules have no
// carbonyl carbon singly bonded to a nitrogen or an oxygen.
bool HasCarbonylSingleBondToHetero(const CFragment& fragment)
{
    for (const auto& pLink : fragment.m_links) {
        const CCenter* pA = pLink->AtomA();
        const CCenter* pB = pLink->AtomB();
        if (!pA || !pB || pLink->m_bondType != CLink::kSingle)
            continue;
        if (pA->m_element != 6)
            std::swap(pA, pB);
        if (pA->m_element != 6 || (pB->m_element != 7 && pB->m_element != 8))
            continue;
        std::vector<CLink*> links;
        pA->GetLinks(links);
        for (const CLink* pOther : links)
            if (pOther->m_bondType == CLink::kDouble && pOther->OtherAtom(pA) &&
                pOther->OtherAtom(pA)->m_element == 8)
                return true;
    }
    return false;
}

} // namespace

void CSmiles::TurnCrowdedSegments(CFragment& fragment)
{
    if (fragment.m_atoms.size() < 4)
        return;
    const bool amides = HasCarbonylSingleBondToHetero(fragment);
    if (!amides && !LooksCrowded(fragment))
        return;
    CCrowdingRelief relief(fragment, CCrowdingRule{});
    const bool turned = amides && relief.TurnAmidesToZ();
    const bool parted = relief.Run();
    if (turned && !parted)
        relief.WriteBack();
    if (turned || parted)
        fragment.UpdateLinks();
}

void CSmiles::TurnContactsApart(CFragment& fragment)
{
    if (fragment.m_atoms.size() < 4 || WorstContact(fragment) >= 1.0)
        return;
    CCrowdingRelief relief(fragment, CCrowdingRule{true});
    relief.HoldAmides();
    if (relief.Run())
        fragment.UpdateLinks();
}
