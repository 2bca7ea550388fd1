#include "gui/databases/KeyGraphQuery.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "gui/common/KeyGraph.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {

// The atoms a bond of the query ties to this one, with the bond types; false
// when the atom is tied to an atom otherwise, or by a bond a key graph
// cannot hold (so that the query cannot be matched against graphs).
bool BondedAtoms(const CCenter& atom, std::vector<std::pair<const CCenter*, int>>& bonded)
{
    bonded.clear();
    for (const CEntity* pParent : atom.Parents())
        if (pParent->IsClass(QV_ATOM))
            return false;
    for (const CEntity* pChild : atom.Children()) {
        if (pChild->IsClass(QV_ATOM))
            return false;
        if (!pChild->IsClass(QV_BOND))
            continue;
        const CLink& link = *static_cast<const CLink*>(pChild);
        const CCenter* pOther = link.OtherAtom(&atom);
        if (pOther == nullptr || pOther == &atom || link.m_bondType < 0 ||
            link.m_bondType >= CKeyGraph::kBondTypes)
            return false;
        for (const auto& [pSeen, type] : bonded)
            if (pSeen == pOther)
                return false;
        bonded.emplace_back(pOther, link.m_bondType);
    }
    return true;
}

bool Walked(const CCenter* pAtom)
{
    return pAtom->m_segment == 1 && !pAtom->IsFreeValence();
}

} // namespace

CKeyGraphQuery::CKeyGraphQuery(const CFragment& query)
{
    if (query.m_numberOfSegments != 1)
        return;
    std::vector<std::pair<const CCenter*, int>> bonded;
    for (const auto& pAtom : query.m_atoms)
        if (!BondedAtoms(*pAtom, bonded))
            return;
    m_usable = true;
    const auto root = std::find_if(query.m_atoms.begin(), query.m_atoms.end(),
                                   [](const auto& pAtom) { return Walked(pAtom.get()); });
    if (root == query.m_atoms.end())
        return; // nothing to walk: MatchQuery finds no match
    // The walked atoms breadth first: the set MatchQuery walks, each atom
    // after the one it is reached from.
    std::vector<const CCenter*> order{root->get()};
    std::unordered_map<const CCenter*, int> atomOf{{root->get(), 0}};
    std::vector<int> parentOf{-1};
    std::vector<int> parentTypeOf{0};
    for (size_t i = 0; i < order.size(); ++i) {
        (void)BondedAtoms(*order[i], bonded);
        for (const auto& [pOther, type] : bonded) {
            if (!Walked(pOther) || atomOf.count(pOther) != 0)
                continue;
            atomOf.emplace(pOther, static_cast<int>(order.size()));
            order.push_back(pOther);
            parentOf.push_back(static_cast<int>(i));
            parentTypeOf.push_back(type);
        }
    }
    // Atoms of one bond (but the first) hang on their parent; the others
    // are placed one by one, numbered anew.
    std::vector<size_t> bondsOf;
    for (const CCenter* pAtom : order) {
        (void)BondedAtoms(*pAtom, bonded);
        bondsOf.push_back(bonded.size());
    }
    std::vector<int> placedIndexOf(order.size(), -1);
    for (size_t i = 0; i < order.size(); ++i) {
        const CCenter& atom = *order[i];
        (void)BondedAtoms(atom, bonded);
        const uint32_t profile = atom.BondProfile();
        if (i > 0 && bonded.size() == 1) {
            std::vector<CLeaves>& leaves =
                m_atoms[static_cast<size_t>(placedIndexOf[static_cast<size_t>(parentOf[i])])]
                    .m_leaves;
            const auto same = std::find_if(leaves.begin(), leaves.end(), [&](const CLeaves& kind) {
                return kind.m_element == atom.m_element && kind.m_profile == profile;
            });
            if (same != leaves.end())
                ++same->m_count;
            else
                leaves.push_back({atom.m_element, profile, 1});
            continue;
        }
        placedIndexOf[i] = static_cast<int>(m_atoms.size());
        CAtom placed;
        placed.m_element = atom.m_element;
        placed.m_profile = profile;
        if (i > 0) {
            placed.m_parent = placedIndexOf[static_cast<size_t>(parentOf[i])];
            placed.m_parentType = parentTypeOf[i];
        }
        // Walked neighbours of two bonds or more go to neighbours that are no ends.
        size_t inner = 0;
        for (const auto& [pOther, type] : bonded) {
            const auto found = atomOf.find(pOther);
            if (found == atomOf.end())
                continue;
            const auto other = static_cast<size_t>(found->second);
            inner += bondsOf[other] >= 2 ? 1 : 0;
            if (other < i && placedIndexOf[other] >= 0)
                placed.m_earlierBonds.emplace_back(placedIndexOf[other], type);
        }
        placed.m_mostEnds = bonded.size() - inner;
        m_atoms.push_back(std::move(placed));
    }
    GatherKinds();
}

void CKeyGraphQuery::GatherKinds()
{
    for (CAtom& atom : m_atoms) {
        for (const CLeaves& leaves : atom.m_leaves)
            atom.m_fewestEnds += static_cast<size_t>(leaves.m_count);
        auto kind = std::find_if(m_kinds.begin(), m_kinds.end(), [&](const CKind& k) {
            return k.m_element == atom.m_element && k.m_profile == atom.m_profile;
        });
        if (kind == m_kinds.end())
            kind = m_kinds.insert(m_kinds.end(), CKind{atom.m_element, atom.m_profile, {}});
        kind->m_ranges.emplace_back(atom.m_fewestEnds, atom.m_mostEnds);
    }
    for (CKind& kind : m_kinds)
        std::sort(kind.m_ranges.begin(), kind.m_ranges.end(),
                  [](const auto& a, const auto& b) { return a.second < b.second; });
}

// Each range takes the graph atom of the fewest end neighbours it allows that
// no narrower range took: when any choice fits every range, this one does.
bool CKeyGraphQuery::KindsFit(const CKeyGraph& graph, CState& state) const
{
    for (const CKind& kind : m_kinds) {
        state.m_ends.clear();
        for (size_t g = 0; g < graph.AtomCount(); ++g)
            if (graph.Element(g) == kind.m_element && graph.Profile(g) == kind.m_profile)
                state.m_ends.push_back(graph.EndNeighbours(g));
        if (state.m_ends.size() < kind.m_ranges.size())
            return false;
        std::sort(state.m_ends.begin(), state.m_ends.end());
        state.m_taken.assign(state.m_ends.size(), 0);
        for (const auto& [fewest, most] : kind.m_ranges) {
            size_t j = 0;
            while (j < state.m_ends.size() && (state.m_taken[j] != 0 || state.m_ends[j] < fewest))
                ++j;
            if (j == state.m_ends.size() || state.m_ends[j] > most)
                return false;
            state.m_taken[j] = 1;
        }
    }
    return true;
}

bool CKeyGraphQuery::HeldBy(const CKeyGraph& graph, CState& state) const
{
    if (m_atoms.empty())
        return false;
    if (!KindsFit(graph, state))
        return false;
    state.m_queryAtOf.assign(graph.AtomCount(), -1);
    state.m_graphAtOf.assign(m_atoms.size(), 0);
    return Place(0, graph, state);
}

bool CKeyGraphQuery::Place(size_t k, const CKeyGraph& graph, CState& state) const
{
    if (k == m_atoms.size())
        return true;
    const CAtom& atom = m_atoms[k];
    const auto tryAt = [&](size_t g) {
        if (state.m_queryAtOf[g] >= 0 || graph.Element(g) != atom.m_element ||
            graph.Profile(g) != atom.m_profile || graph.EndNeighbours(g) > atom.m_mostEnds ||
            !BondsAgree(k, g, graph, state) ||
            !LeavesFit(k, g, graph, state))
            return false;
        state.m_queryAtOf[g] = static_cast<int>(k);
        state.m_graphAtOf[k] = g;
        if (Place(k + 1, graph, state))
            return true;
        state.m_queryAtOf[g] = -1;
        return false;
    };
    if (atom.m_parent < 0) {
        for (size_t g = 0; g < graph.AtomCount(); ++g)
            if (tryAt(g))
                return true;
        return false;
    }
    const size_t from = state.m_graphAtOf[static_cast<size_t>(atom.m_parent)];
    for (const CKeyGraph::BondEnd* pEnd = graph.BondsBegin(from); pEnd != graph.BondsEnd(from);
         ++pEnd)
        if (CKeyGraph::BondType(*pEnd) == atom.m_parentType && tryAt(CKeyGraph::Neighbour(*pEnd)))
            return true;
    return false;
}

// The placed neighbours of the graph atom are exactly the atoms the query
// atom is bonded to among those placed before it, by bonds of the same types.
bool CKeyGraphQuery::BondsAgree(size_t k, size_t graphAtom, const CKeyGraph& graph,
                                const CState& state) const
{
    const auto& earlier = m_atoms[k].m_earlierBonds;
    size_t placedNeighbours = 0;
    for (const CKeyGraph::BondEnd* pEnd = graph.BondsBegin(graphAtom);
         pEnd != graph.BondsEnd(graphAtom); ++pEnd) {
        const int placed = state.m_queryAtOf[CKeyGraph::Neighbour(*pEnd)];
        if (placed < 0)
            continue;
        ++placedNeighbours;
        const bool bonded =
            std::any_of(earlier.begin(), earlier.end(), [&](const std::pair<int, int>& bond) {
                return bond.first == placed && bond.second == CKeyGraph::BondType(*pEnd);
            });
        if (!bonded)
            return false;
    }
    return placedNeighbours == earlier.size();
}

// A graph atom of one bond has no neighbour but the atom it hangs on, and
// only the first query atom may be placed on one: the graph atoms the
// leaves of the query atom may go to stay free while the others are placed.
bool CKeyGraphQuery::LeavesFit(size_t k, size_t graphAtom, const CKeyGraph& graph,
                               const CState& state) const
{
    for (const CLeaves& kind : m_atoms[k].m_leaves) {
        int free = 0;
        for (const CKeyGraph::BondEnd* pEnd = graph.BondsBegin(graphAtom);
             pEnd != graph.BondsEnd(graphAtom); ++pEnd) {
            const size_t n = CKeyGraph::Neighbour(*pEnd);
            if (state.m_queryAtOf[n] < 0 && graph.Element(n) == kind.m_element &&
                graph.Profile(n) == kind.m_profile)
                ++free;
        }
        if (free < kind.m_count)
            return false;
    }
    return true;
}
