#include "core/tools/StereoLabels.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

// Deep enough for any molecule of up to kMaxStereoLabelAtoms atoms.
constexpr int kMaxSpheres = kMaxStereoLabelAtoms + 2;
// Paths through fused rings multiply; past this many nodes in one sphere the
// two branches count as equal (no label) rather than take exponential time.
constexpr size_t kMaxSphereNodes = 20000;

// A node of the hierarchical digraph: an atom reached from its parent, or a
// duplicate of an atom closing a multiple bond (which has no branches).  The
// path back to the centre runs through the parent indexes of one tree.
struct CNode
{
    const CCenter* pAtom = nullptr;
    const CCenter* pFrom = nullptr;
    bool duplicate = false;
    int parent = -1;
};

using CKey = std::array<int, 2>;

// Priority of one node by itself: atomic number, then mass number.
CKey KeyOf(const CNode& node)
{
    if (!node.pAtom)
        return {0, 0}; // phantom atom
    return {node.pAtom->m_element, node.pAtom->m_massNumber};
}

int DuplicatesOf(int bondType)
{
    switch (bondType) {
    case CLink::kDouble:
        return 1;
    case CLink::kTriple:
        return 2;
    case CLink::kQuad:
        return 3;
    case CLink::kAromatic:
        return 1;
    default:
        return 0;
    }
}

// One substituent's digraph, grown sphere by sphere.  Nodes are kept in one
// list: a sphere is a range of it, its parents lie before it.  One tree
// serves every comparison of a fragment, so its lists grow only once.
class CBranchTree
{
public:
    // Starts the digraph of the substituent `first` of `centre` afresh.
    void Reset(const CCenter& centre, const CCenter& first)
    {
        m_pCentre = &centre;
        m_nodes.clear();
        m_nodes.reserve(kInitialNodes); // the first spheres fit without growing
        m_nodes.push_back(CNode{&first, &centre, false, -1});
        m_begin = 0;
        m_end = 1;
    }

    size_t SphereBegin() const { return m_begin; }
    size_t SphereEnd() const { return m_end; }
    const CNode& Node(size_t i) const { return m_nodes[i]; }
    size_t Size() const { return m_nodes.size(); }

    // Appends the branches of node i, highest priority first; returns where
    // they start.
    size_t AddBranches(size_t i)
    {
        const size_t first = m_nodes.size();
        const CNode node = m_nodes[i];
        if (!node.pAtom || node.duplicate)
            return first;
        for (const CEntity* pChild : node.pAtom->Children()) {
            if (!pChild->IsClass(QV_BOND))
                continue;
            const CLink* pLink = static_cast<const CLink*>(pChild);
            const CCenter* pOther = pLink->OtherAtom(node.pAtom);
            if (!pOther)
                continue;
            const int duplicates = DuplicatesOf(pLink->m_bondType);
            // The bond back to the parent contributes only its duplicates.
            if (pOther != node.pFrom)
                m_nodes.push_back(
                    CNode{pOther, node.pAtom, OnPath(i, pOther), static_cast<int>(i)});
            for (int d = 0; d < duplicates; ++d)
                m_nodes.push_back(CNode{pOther, node.pAtom, true, -1});
        }
        // Insertion sort: stable like std::stable_sort, without its buffer,
        // over the few branches of one node.
        for (size_t k = first + 1; k < m_nodes.size(); ++k)
            for (size_t j = k; j > first && KeyOf(m_nodes[j]) > KeyOf(m_nodes[j - 1]); --j)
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
    bool OnPath(size_t i, const CCenter* pAtom) const
    {
        if (pAtom == m_pCentre)
            return true;
        for (int k = static_cast<int>(i); k >= 0; k = m_nodes[static_cast<size_t>(k)].parent)
            if (m_nodes[static_cast<size_t>(k)].pAtom == pAtom)
                return true;
        return false;
    }

    static constexpr size_t kInitialNodes = 32;
    const CCenter* m_pCentre = nullptr;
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
        const CKey ka = KeyOf(a.Node(a0));
        const CKey kb = KeyOf(b.Node(b0));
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
    CBranchTree a;
    CBranchTree b;
};

// Compares two substituents of a centre sphere by sphere: > 0 when a ranks
// higher, < 0 when b does, 0 when no sphere tells them apart.
int CompareBranches(const CCenter& centre, const CCenter& a, const CCenter& b, CBranchTrees& trees)
{
    CBranchTree& treeA = trees.a;
    CBranchTree& treeB = trees.b;
    treeA.Reset(centre, a);
    treeB.Reset(centre, b);
    for (int sphere = 0; sphere < kMaxSpheres; ++sphere) {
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

// The atoms bonded to the centre when there are exactly four.
bool FourNeighbors(const CCenter& centre, std::array<const CCenter*, 4>& neighbors)
{
    size_t n = 0;
    for (const CEntity* pChild : centre.Children()) {
        if (!pChild->IsClass(QV_BOND))
            continue;
        if (const CCenter* pNeighbor = static_cast<const CLink*>(pChild)->OtherAtom(&centre)) {
            if (n == neighbors.size())
                return false;
            neighbors[n++] = pNeighbor;
        }
    }
    return n == neighbors.size();
}

// 1 R, 2 S, 0 when the atom is no stereocentre.
int LabelOf(const CCenter& centre, CBranchTrees& trees)
{
    // Four neighbours need four bonds, and those four children: most atoms
    // stop at the first count.
    if (centre.NumberOfChildren() < 4 || centre.CountLinksOfTypes(255) < 4)
        return 0;
    std::array<const CCenter*, 4> neighbors{};
    if (!FourNeighbors(centre, neighbors))
        return 0;
    const auto hydrogens = std::count_if(neighbors.begin(), neighbors.end(), [](const CCenter* p) {
        return p->m_element == 1 && p->CountLinksOfTypes(255) == 1;
    });
    if (hydrogens >= 2)
        return 0;
    // Each pair is compared once: the sort and the tie check ask again.
    int known[4][4];
    for (auto& row : known)
        row[0] = row[1] = row[2] = row[3] = 2;
    auto compare = [&](const CCenter* x, const CCenter* y) {
        const auto i = std::find(neighbors.begin(), neighbors.end(), x) - neighbors.begin();
        const auto j = std::find(neighbors.begin(), neighbors.end(), y) - neighbors.begin();
        if (known[i][j] == 2) {
            known[i][j] = CompareBranches(centre, *x, *y, trees);
            known[j][i] = -known[i][j];
        }
        return known[i][j];
    };
    std::array<const CCenter*, 4> ranked = neighbors;
    bool tie = false;
    std::sort(ranked.begin(), ranked.end(), [&](const CCenter* x, const CCenter* y) {
        const int c = compare(x, y);
        tie = tie || (c == 0 && x != y);
        return c > 0;
    });
    for (size_t i = 0; i + 1 < ranked.size(); ++i)
        if (compare(ranked[i], ranked[i + 1]) == 0)
            tie = true;
    if (tie)
        return 0;
    double c[3], v[3][3];
    centre.GetPosition(c);
    for (int i = 0; i < 3; ++i) {
        double p[3];
        ranked[static_cast<size_t>(i)]->GetPosition(p);
        subtractVector3d(p, c, v[i]);
    }
    double cross[3];
    crossProduct3d(v[1], v[2], cross);
    const double volume = dotProduct3d(v[0], cross);
    if (volume == 0.0)
        return 0;
    // With the lowest priority behind the centre, a -> b -> c clockwise
    // (R) makes a . (b x c) negative.
    return volume < 0.0 ? 1 : 2;
}

} // namespace

void AssignRSLabels(CFragment& fragment)
{
    const bool tooLarge = static_cast<int>(fragment.m_atoms.size()) > kMaxStereoLabelAtoms;
    CBranchTrees trees;
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
        CCenter& atom = *fragment.m_atoms[i];
        atom.m_serial = static_cast<int32_t>(i);
        atom.m_stereoCenter = tooLarge ? 0 : LabelOf(atom, trees);
    }
}
