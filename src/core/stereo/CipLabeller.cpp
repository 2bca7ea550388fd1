#include "core/stereo/CipLabeller.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace {

// Paths through fused rings multiply; past these bounds on one centre's
// digraph the centre is left undecided (no label) rather than take
// exponential time.
constexpr size_t kMaxNodes = 50000;
constexpr size_t kMaxWork = 250000;

struct CNeighbor
{
    int atom;
    int bondType;
};

// The atoms with their bonded neighbours, in bond order.
class CCipGraph
{
public:
    CCipGraph(const std::vector<CCipAtom>& atoms, const std::vector<CCipBond>& bonds)
        : m_atoms(atoms), m_neighbors(atoms.size())
    {
        const int n = static_cast<int>(atoms.size());
        for (const CCipBond& bond : bonds) {
            if (bond.m_atomA < 0 || bond.m_atomB < 0 || bond.m_atomA >= n || bond.m_atomB >= n ||
                bond.m_atomA == bond.m_atomB)
                continue;
            m_neighbors[static_cast<size_t>(bond.m_atomA)].push_back({bond.m_atomB, bond.m_type});
            m_neighbors[static_cast<size_t>(bond.m_atomB)].push_back({bond.m_atomA, bond.m_type});
        }
    }

    const CCipAtom& Atom(int i) const { return m_atoms[static_cast<size_t>(i)]; }
    const std::vector<CNeighbor>& Neighbors(int i) const
    {
        return m_neighbors[static_cast<size_t>(i)];
    }

private:
    const std::vector<CCipAtom>& m_atoms;
    std::vector<std::vector<CNeighbor>> m_neighbors;
};

int DuplicatesOf(int bondType)
{
    switch (bondType) {
    case 2: // double
        return 1;
    case 3: // triple
        return 2;
    case 4: // quadruple
        return 3;
    default: // single; aromatic bonds are counted per atom (AromaticDuplicate)
        return 0;
    }
}

// Whether an atom could take part in a ring's double bonds at all: not a
// nitrogen or phosphorus with three neighbours (pyrrole-type), nor an oxygen,
// sulfur or selenium with two (furan-type), nor an atom whose double bond
// lies outside the ring.
bool MayTakeRingDoubleBond(const CCipGraph& graph, int atom)
{
    const std::vector<CNeighbor>& bonded = graph.Neighbors(atom);
    for (const CNeighbor& neighbor : bonded)
        if (DuplicatesOf(neighbor.bondType) > 0)
            return false;
    switch (graph.Atom(atom).m_element) {
    case 7:
    case 15:
        return bonded.size() < 3;
    case 8:
    case 16:
    case 34:
        return bonded.size() < 2;
    default:
        return true;
    }
}

// An atom of an aromatic ring has one double bond, but which of its ring
// bonds carries it depends on the Kekule structure chosen.  Its one
// duplicate atom takes the mean atomic number of the ring neighbours that
// could share that double bond, so that no choice is made; 0 when the atom
// has no aromatic bond or cannot take a double bond.
double AromaticDuplicate(const CCipGraph& graph, int atom)
{
    if (!MayTakeRingDoubleBond(graph, atom))
        return 0.0;
    double sum = 0.0;
    int count = 0;
    for (const CNeighbor& neighbor : graph.Neighbors(atom))
        if (neighbor.bondType == 5 && MayTakeRingDoubleBond(graph, neighbor.atom)) {
            sum += graph.Atom(neighbor.atom).m_element;
            ++count;
        }
    return count > 0 ? sum / count : 0.0;
}

// The sequence rules in the order they apply: each is applied to the whole
// digraph before the next one is asked.
enum ERule
{
    kRule1a, // higher atomic number first
    kRule1b, // a duplicate atom whose original lies nearer the centre first
    kRule2,  // higher mass number first
    kRuleCount
};

// A node of the hierarchical digraph: an atom reached from its parent, or a
// duplicate of an atom (closing a ring or a multiple bond), which has no
// branches.  `originDepth` is the depth of the atom a duplicate stands for,
// the node's own depth otherwise.
struct CNode
{
    int atom = -1;
    double element = 0.0; // the atomic number, a mean for an aromatic duplicate
    int parent = -1;
    int depth = 0;
    int originDepth = 0;
    bool duplicate = false;
    bool expanded = false;
    size_t firstChild = 0;
    size_t childCount = 0;
    // Where the branches ranked by rules up to r start in m_ranked, or -1.
    std::array<long, kRuleCount> rankedAt = {{-1, -1, -1}};
};

// The hierarchical digraph of one centre, grown on demand.  Two nodes are
// compared sphere by sphere; within a sphere the sets of branches are taken
// in the order of their parents' rank, each set ranked first by the same
// comparison over the rules applied so far.  So the highest-ranked branches
// are always explored, and compared, first; the order of atoms and bonds in
// the input never matters.
class CDigraph
{
public:
    CDigraph(const CCipGraph& graph, int centre) : m_graph(graph)
    {
        CNode root;
        root.atom = centre;
        root.element = graph.Atom(centre).m_element;
        m_nodes.push_back(root);
    }

    bool Failed() const { return m_failed; }
    int AtomOf(int node) const { return m_nodes[static_cast<size_t>(node)].atom; }

    // The branches of the root that are real atoms.
    std::vector<int> RootBranches()
    {
        std::vector<int> branches;
        for (int child : Children(0))
            if (!m_nodes[static_cast<size_t>(child)].duplicate)
                branches.push_back(child);
        return branches;
    }

    // > 0 when node a ranks above node b by the rules up to `last`.
    int Compare(int a, int b, ERule last)
    {
        for (int rule = kRule1a; rule <= last && !m_failed; ++rule)
            if (const int c = CompareByRule(a, b, static_cast<ERule>(rule)))
                return c;
        return 0;
    }

private:
    double Key(int i, ERule rule) const
    {
        const CNode& node = m_nodes[static_cast<size_t>(i)];
        switch (rule) {
        case kRule1a:
            return node.element;
        case kRule1b:
            return -node.originDepth;
        default:
            return m_graph.Atom(node.atom).m_massNumber;
        }
    }

    bool Spend()
    {
        if (++m_work > kMaxWork || m_nodes.size() > kMaxNodes)
            m_failed = true;
        return !m_failed;
    }

    // Breadth-first over both subtrees, set by set in rank order.
    int CompareByRule(int a, int b, ERule rule)
    {
        if (Key(a, rule) != Key(b, rule))
            return Key(a, rule) > Key(b, rule) ? 1 : -1;
        std::vector<int> queueA = {a};
        std::vector<int> queueB = {b};
        for (size_t head = 0; head < queueA.size() && head < queueB.size(); ++head) {
            const std::vector<int> setA = Ranked(queueA[head], rule);
            const std::vector<int> setB = Ranked(queueB[head], rule);
            if (m_failed)
                return 0;
            for (size_t k = 0; k < setA.size() && k < setB.size(); ++k) {
                if (!Spend())
                    return 0;
                if (Key(setA[k], rule) != Key(setB[k], rule))
                    return Key(setA[k], rule) > Key(setB[k], rule) ? 1 : -1;
            }
            if (setA.size() != setB.size())
                return setA.size() > setB.size() ? 1 : -1;
            queueA.insert(queueA.end(), setA.begin(), setA.end());
            queueB.insert(queueB.end(), setB.begin(), setB.end());
        }
        return 0;
    }

    // The branches of node i, highest rank by rules up to `rule` first.
    std::vector<int> Ranked(int i, ERule rule)
    {
        const long at = m_nodes[static_cast<size_t>(i)].rankedAt[rule];
        if (at >= 0) {
            const auto begin = m_ranked.begin() + at;
            return std::vector<int>(
                begin, begin + static_cast<long>(m_nodes[static_cast<size_t>(i)].childCount));
        }
        std::vector<int> branches = Children(i);
        // Insertion sort: stable, over the few branches of one node, each
        // comparison asked once per pair at most.
        for (size_t k = 1; k < branches.size(); ++k)
            for (size_t j = k; j > 0 && Compare(branches[j], branches[j - 1], rule) > 0; --j)
                std::swap(branches[j], branches[j - 1]);
        if (m_failed)
            return branches;
        m_nodes[static_cast<size_t>(i)].rankedAt[rule] = static_cast<long>(m_ranked.size());
        m_ranked.insert(m_ranked.end(), branches.begin(), branches.end());
        return branches;
    }

    std::vector<int> Children(int i)
    {
        if (!m_nodes[static_cast<size_t>(i)].expanded)
            Expand(i);
        const CNode& node = m_nodes[static_cast<size_t>(i)];
        const auto begin = m_children.begin() + static_cast<long>(node.firstChild);
        return std::vector<int>(begin, begin + static_cast<long>(node.childCount));
    }

    void Add(int atom, int parent, bool duplicate, int originDepth)
    {
        CNode node;
        node.atom = atom;
        node.element = m_graph.Atom(atom).m_element;
        node.parent = parent;
        node.depth = m_nodes[static_cast<size_t>(parent)].depth + 1;
        node.duplicate = duplicate;
        node.originDepth = originDepth;
        m_children.push_back(static_cast<int>(m_nodes.size()));
        m_nodes.push_back(node);
    }

    void Expand(int i)
    {
        m_nodes[static_cast<size_t>(i)].expanded = true;
        m_nodes[static_cast<size_t>(i)].firstChild = m_children.size();
        const CNode node = m_nodes[static_cast<size_t>(i)];
        if (node.duplicate)
            return;
        const int parentAtom =
            node.parent >= 0 ? m_nodes[static_cast<size_t>(node.parent)].atom : -1;
        for (const CNeighbor& neighbor : m_graph.Neighbors(node.atom)) {
            const int duplicates = DuplicatesOf(neighbor.bondType);
            if (neighbor.atom == parentAtom) {
                // The bond back to the parent contributes only its duplicates.
                for (int d = 0; d < duplicates; ++d)
                    Add(neighbor.atom, i, true, node.depth - 1);
                continue;
            }
            const int onPath = DepthOnPath(i, neighbor.atom);
            const int originDepth = onPath >= 0 ? onPath : node.depth + 1;
            Add(neighbor.atom, i, onPath >= 0, originDepth);
            for (int d = 0; d < duplicates; ++d)
                Add(neighbor.atom, i, true, originDepth);
        }
        if (const double element = AromaticDuplicate(m_graph, node.atom); element > 0.0) {
            Add(node.atom, i, true, node.depth + 1);
            m_nodes.back().element = element;
        }
        m_nodes[static_cast<size_t>(i)].childCount =
            m_children.size() - m_nodes[static_cast<size_t>(i)].firstChild;
        Spend();
    }

    // The depth of atom on the path from the root to node i (a ring
    // closes), or -1.
    int DepthOnPath(int i, int atom) const
    {
        for (int k = i; k >= 0; k = m_nodes[static_cast<size_t>(k)].parent)
            if (m_nodes[static_cast<size_t>(k)].atom == atom)
                return m_nodes[static_cast<size_t>(k)].depth;
        return -1;
    }

    const CCipGraph& m_graph;
    std::vector<CNode> m_nodes;
    std::vector<int> m_children;
    std::vector<int> m_ranked;
    size_t m_work = 0;
    bool m_failed = false;
};

bool IsTerminalHydrogen(const CCipGraph& graph, int atom)
{
    return graph.Atom(atom).m_element == 1 && graph.Neighbors(atom).size() == 1;
}

int SignedVolumeLabel(const CCipGraph& graph, int centre, const std::array<int, 4>& ranked)
{
    const double* c = graph.Atom(centre).m_position;
    double v[3][3];
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 3; ++k)
            v[i][k] = graph.Atom(ranked[i]).m_position[k] - c[k];
    const double cross[3] = {v[1][1] * v[2][2] - v[1][2] * v[2][1],
                             v[1][2] * v[2][0] - v[1][0] * v[2][2],
                             v[1][0] * v[2][1] - v[1][1] * v[2][0]};
    const double volume = v[0][0] * cross[0] + v[0][1] * cross[1] + v[0][2] * cross[2];
    if (volume == 0.0)
        return kCipNone;
    // With the lowest priority behind the centre, a -> b -> c clockwise
    // (R) makes a . (b x c) negative.
    return volume < 0.0 ? kCipR : kCipS;
}

// Four bonded neighbours, four different atoms, no two equal hydrogens.
bool MayBeCentre(const CCipGraph& graph, int centre)
{
    const std::vector<CNeighbor>& bonded = graph.Neighbors(centre);
    if (bonded.size() != 4)
        return false;
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < i; ++j) {
            const int a = bonded[i].atom;
            const int b = bonded[j].atom;
            // The same atom bonded twice to the centre cannot be told from
            // itself, nor can two hydrogens of one mass.
            if (a == b || (IsTerminalHydrogen(graph, a) && IsTerminalHydrogen(graph, b) &&
                           graph.Atom(a).m_massNumber == graph.Atom(b).m_massNumber))
                return false;
        }
    return true;
}

int LabelOf(const CCipGraph& graph, int centre)
{
    if (!MayBeCentre(graph, centre))
        return kCipNone;
    CDigraph digraph(graph, centre);
    std::vector<int> branches = digraph.RootBranches();
    for (size_t k = 1; k < branches.size(); ++k)
        for (size_t j = k; j > 0 && digraph.Compare(branches[j], branches[j - 1], kRule2) > 0; --j)
            std::swap(branches[j], branches[j - 1]);
    for (size_t i = 0; i + 1 < branches.size(); ++i)
        if (digraph.Compare(branches[i], branches[i + 1], kRule2) == 0)
            return kCipNone;
    if (digraph.Failed() || branches.size() != 4)
        return kCipNone;
    std::array<int, 4> rankedAtoms{};
    for (size_t i = 0; i < 4; ++i)
        rankedAtoms[i] = digraph.AtomOf(branches[i]);
    return SignedVolumeLabel(graph, centre, rankedAtoms);
}

} // namespace

std::vector<int> ComputeCipLabels(const std::vector<CCipAtom>& atoms,
                                  const std::vector<CCipBond>& bonds)
{
    const CCipGraph graph(atoms, bonds);
    std::vector<int> labels(atoms.size(), kCipNone);
    for (size_t i = 0; i < atoms.size(); ++i)
        labels[i] = LabelOf(graph, static_cast<int>(i));
    return labels;
}
