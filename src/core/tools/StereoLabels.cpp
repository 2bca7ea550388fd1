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
// duplicate of an atom closing a multiple bond (which has no branches).
struct CNode
{
    const CCenter* pAtom = nullptr;
    const CCenter* pFrom = nullptr;
    bool duplicate = false;
    // Atoms already on the path from the centre: a ring closes on a duplicate.
    std::vector<const CCenter*> path;
};

// Priority of one node by itself: atomic number, then mass number.
std::array<int, 2> KeyOf(const CNode& node)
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

// The branches of a node, highest priority first.
std::vector<CNode> BranchesOf(const CNode& node)
{
    std::vector<CNode> branches;
    if (!node.pAtom || node.duplicate)
        return branches;
    std::vector<CLink*> links;
    node.pAtom->GetLinks(links);
    for (const CLink* pLink : links) {
        const CCenter* pOther = pLink->OtherAtom(node.pAtom);
        if (!pOther)
            continue;
        const bool back = pOther == node.pFrom;
        const int duplicates = DuplicatesOf(pLink->m_bondType);
        // The bond back to the parent contributes only its duplicates.
        if (!back) {
            const bool ringClosure =
                std::find(node.path.begin(), node.path.end(), pOther) != node.path.end();
            CNode child{pOther, node.pAtom, ringClosure, node.path};
            child.path.push_back(pOther);
            branches.push_back(child);
        }
        for (int i = 0; i < duplicates; ++i)
            branches.push_back(CNode{pOther, node.pAtom, true, {}});
    }
    std::stable_sort(branches.begin(), branches.end(),
                     [](const CNode& a, const CNode& b) { return KeyOf(a) > KeyOf(b); });
    return branches;
}

std::vector<std::array<int, 2>> KeysOf(const std::vector<CNode>& nodes)
{
    std::vector<std::array<int, 2>> keys;
    for (const CNode& node : nodes)
        keys.push_back(KeyOf(node));
    return keys;
}

// Compares two substituents of a centre sphere by sphere: > 0 when a ranks
// higher, < 0 when b does, 0 when no sphere tells them apart.
int CompareBranches(const CCenter& centre, const CCenter& a, const CCenter& b)
{
    std::vector<CNode> levelA = {CNode{&a, &centre, false, {&centre, &a}}};
    std::vector<CNode> levelB = {CNode{&b, &centre, false, {&centre, &b}}};
    for (int sphere = 0; sphere < kMaxSpheres; ++sphere) {
        const auto keysA = KeysOf(levelA);
        const auto keysB = KeysOf(levelB);
        if (keysA != keysB)
            return keysA > keysB ? 1 : -1;
        if (levelA.empty())
            return 0;
        // The next sphere, set by set in the order of this one.
        std::vector<CNode> nextA;
        std::vector<CNode> nextB;
        for (size_t i = 0; i < levelA.size(); ++i) {
            const std::vector<CNode> branchesA = BranchesOf(levelA[i]);
            const std::vector<CNode> branchesB = BranchesOf(levelB[i]);
            const auto setA = KeysOf(branchesA);
            const auto setB = KeysOf(branchesB);
            if (setA != setB)
                return setA > setB ? 1 : -1;
            nextA.insert(nextA.end(), branchesA.begin(), branchesA.end());
            nextB.insert(nextB.end(), branchesB.begin(), branchesB.end());
        }
        if (nextA.size() > kMaxSphereNodes)
            return 0;
        levelA = std::move(nextA);
        levelB = std::move(nextB);
    }
    return 0;
}

// 1 R, 2 S, 0 when the atom is no stereocentre.
int LabelOf(const CCenter& centre)
{
    std::vector<CCenter*> neighbors;
    centre.GetNeighbors(neighbors);
    if (neighbors.size() != 4 ||
        std::any_of(neighbors.begin(), neighbors.end(), [](const CCenter* p) { return !p; }))
        return 0;
    const auto hydrogens = std::count_if(neighbors.begin(), neighbors.end(), [](const CCenter* p) {
        return p->m_element == 1 && p->CountLinksOfTypes(255) == 1;
    });
    if (hydrogens >= 2)
        return 0;
    std::vector<CCenter*> ranked = neighbors;
    bool tie = false;
    std::sort(ranked.begin(), ranked.end(), [&](const CCenter* x, const CCenter* y) {
        const int c = CompareBranches(centre, *x, *y);
        tie = tie || (c == 0 && x != y);
        return c > 0;
    });
    for (size_t i = 0; i + 1 < ranked.size(); ++i)
        if (CompareBranches(centre, *ranked[i], *ranked[i + 1]) == 0)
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
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
        CCenter& atom = *fragment.m_atoms[i];
        atom.m_serial = static_cast<int32_t>(i);
        atom.m_stereoCenter = tooLarge ? 0 : LabelOf(atom);
    }
}
