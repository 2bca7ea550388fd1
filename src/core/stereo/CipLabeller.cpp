#include "core/stereo/CipLabeller.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace {

// Paths through fused rings multiply; past this many nodes in one sphere the
// two branches count as equal (no label) rather than take exponential time.
constexpr size_t kMaxSphereNodes = 20000;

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
    const std::vector<CNeighbor>& Neighbors(int i) const { return m_neighbors[static_cast<size_t>(i)]; }
    size_t Size() const { return m_atoms.size(); }

private:
    const std::vector<CCipAtom>& m_atoms;
    std::vector<std::vector<CNeighbor>> m_neighbors;
};

// A node of the hierarchical digraph: an atom reached from its parent, or a
// duplicate of an atom closing a multiple bond (which has no branches).  The
// path back to the centre runs through the parent indexes of one tree.
struct CNode
{
    int atom = -1;
    int from = -1;
    bool duplicate = false;
    int parent = -1;
};

using CKey = std::array<int, 2>;

int DuplicatesOf(int bondType)
{
    switch (bondType) {
    case 2: // double
        return 1;
    case 3: // triple
        return 2;
    case 4: // quadruple
        return 3;
    case 5: // aromatic
        return 1;
    default:
        return 0;
    }
}

// One substituent's digraph, grown sphere by sphere.  Nodes are kept in one
// list: a sphere is a range of it, its parents lie before it.  One tree
// serves every comparison of a molecule, so its lists grow only once.
class CBranchTree
{
public:
    explicit CBranchTree(const CCipGraph& graph) : m_graph(graph) {}

    // Starts the digraph of the substituent `first` of `centre` afresh.
    void Reset(int centre, int first)
    {
        m_centre = centre;
        m_nodes.clear();
        m_nodes.reserve(kInitialNodes); // the first spheres fit without growing
        m_nodes.push_back(CNode{first, centre, false, -1});
        m_begin = 0;
        m_end = 1;
    }

    size_t SphereBegin() const { return m_begin; }
    size_t SphereEnd() const { return m_end; }
    size_t Size() const { return m_nodes.size(); }

    // Priority of one node by itself: atomic number, then mass number.
    CKey KeyOf(size_t i) const
    {
        const CNode& node = m_nodes[i];
        if (node.atom < 0)
            return {0, 0}; // phantom atom
        const CCipAtom& atom = m_graph.Atom(node.atom);
        return {atom.m_element, atom.m_massNumber};
    }

    // Appends the branches of node i, highest priority first; returns where
    // they start.
    size_t AddBranches(size_t i)
    {
        const size_t first = m_nodes.size();
        const CNode node = m_nodes[i];
        if (node.atom < 0 || node.duplicate)
            return first;
        for (const CNeighbor& neighbor : m_graph.Neighbors(node.atom)) {
            const int duplicates = DuplicatesOf(neighbor.bondType);
            // The bond back to the parent contributes only its duplicates.
            if (neighbor.atom != node.from)
                m_nodes.push_back(CNode{neighbor.atom, node.atom, OnPath(i, neighbor.atom),
                                        static_cast<int>(i)});
            for (int d = 0; d < duplicates; ++d)
                m_nodes.push_back(CNode{neighbor.atom, node.atom, true, -1});
        }
        // Insertion sort: stable, without a buffer, over the few branches of one node.
        for (size_t k = first + 1; k < m_nodes.size(); ++k)
            for (size_t j = k; j > first && KeyOf(j) > KeyOf(j - 1); --j)
                std::swap(m_nodes[j], m_nodes[j - 1]);
        return first;
    }

    // Makes the nodes added since the last call the current sphere.
    void NextSphere()
    {
        m_begin = m_end;
        m_end = m_nodes.size();
    }

private:
    // Whether atom lies on the path from the centre to node i (a ring closes).
    bool OnPath(size_t i, int atom) const
    {
        if (atom == m_centre)
            return true;
        for (int k = static_cast<int>(i); k >= 0; k = m_nodes[static_cast<size_t>(k)].parent)
            if (m_nodes[static_cast<size_t>(k)].atom == atom)
                return true;
        return false;
    }

    static constexpr size_t kInitialNodes = 32;
    const CCipGraph& m_graph;
    int m_centre = -1;
    std::vector<CNode> m_nodes;
    size_t m_begin = 0;
    size_t m_end = 1;
};

// Compares the keys of nodes [a0, a1) of one tree with [b0, b1) of the other
// as sequences: > 0 when a's are greater.
int CompareKeys(const CBranchTree& a, size_t a0, size_t a1, const CBranchTree& b, size_t b0,
                size_t b1)
{
    for (; a0 < a1 && b0 < b1; ++a0, ++b0) {
        const CKey ka = a.KeyOf(a0);
        const CKey kb = b.KeyOf(b0);
        if (ka != kb)
            return ka > kb ? 1 : -1;
    }
    if (a0 < a1)
        return 1;
    return b0 < b1 ? -1 : 0;
}

// The two digraphs of one comparison.
struct CBranchTrees
{
    explicit CBranchTrees(const CCipGraph& graph) : a(graph), b(graph) {}
    CBranchTree a;
    CBranchTree b;
};

// Compares two substituents of a centre sphere by sphere: > 0 when a ranks
// higher, < 0 when b does, 0 when no sphere tells them apart.
int CompareBranches(int centre, int a, int b, size_t maxSpheres, CBranchTrees& trees)
{
    CBranchTree& treeA = trees.a;
    CBranchTree& treeB = trees.b;
    treeA.Reset(centre, a);
    treeB.Reset(centre, b);
    for (size_t sphere = 0; sphere < maxSpheres; ++sphere) {
        const size_t beginA = treeA.SphereBegin(), endA = treeA.SphereEnd();
        const size_t beginB = treeB.SphereBegin(), endB = treeB.SphereEnd();
        if (const int c = CompareKeys(treeA, beginA, endA, treeB, beginB, endB))
            return c;
        if (beginA == endA)
            return 0;
        // The next sphere, set by set in the order of this one.
        for (size_t i = 0; i < endA - beginA; ++i) {
            const size_t setA = treeA.AddBranches(beginA + i);
            const size_t setB = treeB.AddBranches(beginB + i);
            if (const int c = CompareKeys(treeA, setA, treeA.Size(), treeB, setB, treeB.Size()))
                return c;
        }
        treeA.NextSphere();
        treeB.NextSphere();
        if (treeA.SphereEnd() - treeA.SphereBegin() > kMaxSphereNodes)
            return 0;
    }
    return 0;
}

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

int LabelOf(const CCipGraph& graph, int centre, CBranchTrees& trees)
{
    const std::vector<CNeighbor>& bonded = graph.Neighbors(centre);
    if (bonded.size() != 4)
        return kCipNone;
    std::array<int, 4> neighbors{};
    for (size_t i = 0; i < 4; ++i)
        neighbors[i] = bonded[i].atom;
    const auto hydrogens = std::count_if(neighbors.begin(), neighbors.end(),
                                         [&](int a) { return IsTerminalHydrogen(graph, a); });
    if (hydrogens >= 2)
        return kCipNone;
    const size_t maxSpheres = graph.Size() + 2;
    // Each pair is compared once: the sort and the tie check ask again.
    int known[4][4];
    for (auto& row : known)
        row[0] = row[1] = row[2] = row[3] = 2;
    auto slot = [&](int atom) {
        return static_cast<size_t>(std::find(neighbors.begin(), neighbors.end(), atom) -
                                   neighbors.begin());
    };
    auto compare = [&](size_t i, size_t j) {
        if (known[i][j] == 2) {
            known[i][j] = CompareBranches(centre, neighbors[i], neighbors[j], maxSpheres, trees);
            known[j][i] = -known[i][j];
        }
        return known[i][j];
    };
    // The same atom bonded twice to the centre cannot be told from itself.
    for (size_t i = 0; i < 4; ++i)
        if (slot(neighbors[i]) != i)
            return kCipNone;
    std::array<size_t, 4> ranked = {0, 1, 2, 3};
    std::sort(ranked.begin(), ranked.end(), [&](size_t x, size_t y) { return compare(x, y) > 0; });
    for (size_t i = 0; i + 1 < ranked.size(); ++i)
        if (compare(ranked[i], ranked[i + 1]) == 0)
            return kCipNone;
    std::array<int, 4> rankedAtoms{};
    for (size_t i = 0; i < 4; ++i)
        rankedAtoms[i] = neighbors[ranked[i]];
    return SignedVolumeLabel(graph, centre, rankedAtoms);
}

} // namespace

std::vector<int> ComputeCipLabels(const std::vector<CCipAtom>& atoms,
                                  const std::vector<CCipBond>& bonds)
{
    const CCipGraph graph(atoms, bonds);
    CBranchTrees trees(graph);
    std::vector<int> labels(atoms.size(), kCipNone);
    for (size_t i = 0; i < atoms.size(); ++i)
        labels[i] = LabelOf(graph, static_cast<int>(i), trees);
    return labels;
}
