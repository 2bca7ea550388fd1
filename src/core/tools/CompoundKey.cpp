/*
 * Turns a fragment into a text that does not depend on the order of its atoms and bonds.
 * BuildGraph reduces the fragment to its heavy atoms, and the ranks of their invariant texts
 * become the first colours. CLeastText refines these colours, splits the classes that remain tied,
 * and has TextOf write each complete numbering, keeping the least text. Colours are always dense
 * ranks from 0 when they reach ClassCount or TextOf, which index by them; RankOf restores this
 * after each change.
 */
#include "core/tools/CompoundKey.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr int kHydrogen = 1;
// Highly symmetric graphs have many equivalent numberings; past this many
// the least key found so far is taken.
constexpr int kMaxLeaves = 2000;

struct CEdge
{
    int other;
    int type;
};

// The heavy-atom graph with one invariant text per atom.
struct CGraph
{
    std::vector<std::string> invariants;
    std::vector<std::vector<CEdge>> edges;
};

// The hydrogens of water are bound and only counted at the oxygen, while those of a lone H2
// molecule have no heavy partner and stay atoms of the graph.
bool IsBoundHydrogen(const CCenter& atom)
{
    if (atom.m_element != kHydrogen)
        return false;
    for (const CEntity* pChild : atom.Children())
        if (pChild->IsClass(QV_BOND)) {
            const CCenter* pOther = static_cast<const CLink*>(pChild)->OtherAtom(&atom);
            if (pOther && pOther->m_element != kHydrogen)
                return true;
        }
    return false;
}

CGraph BuildGraph(const CFragment& fragment)
{
    std::unordered_map<const CCenter*, int> index;
    CGraph graph;
    std::vector<int> hydrogens;
    std::vector<const CCenter*> atoms;
    for (const auto& pAtom : fragment.m_atoms)
        if (!IsBoundHydrogen(*pAtom)) {
            index[pAtom.get()] = static_cast<int>(atoms.size());
            atoms.push_back(pAtom.get());
        }
    hydrogens.assign(atoms.size(), 0);
    graph.edges.resize(atoms.size());
    // A link with one indexed end leads to a bound hydrogen and is counted there. Methane thus
    // gives one atom and no edges; with mass number and charge 0 its invariant is "6/0/0/4".
    for (const auto& pLink : fragment.m_links) {
        const auto a = index.find(pLink->AtomA());
        const auto b = index.find(pLink->AtomB());
        if (a != index.end() && b != index.end()) {
            // Both ends store the edge, because Refine reads the neighbours of every atom from its
            // own list.
            graph.edges[static_cast<size_t>(a->second)].push_back({b->second, pLink->m_bondType});
            graph.edges[static_cast<size_t>(b->second)].push_back({a->second, pLink->m_bondType});
        } else if (a != index.end() && b == index.end()) {
            ++hydrogens[static_cast<size_t>(a->second)];
        } else if (b != index.end() && a == index.end()) {
            ++hydrogens[static_cast<size_t>(b->second)];
        }
    }
    for (size_t i = 0; i < atoms.size(); ++i) {
        char text[96];
        std::snprintf(text, sizeof text, "%d/%d/%g/%d", atoms[i]->m_element, atoms[i]->m_massNumber,
                      atoms[i]->FormalChargeValue(), hydrogens[i]);
        graph.invariants.emplace_back(text);
    }
    return graph;
}

// Ranks the values: equal values share a rank, ranks follow their order.
template <typename T> std::vector<int> RankOf(const std::vector<T>& values)
{
    std::vector<T> sorted(values);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<int> ranks(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        ranks[i] = static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), values[i]) -
                                    sorted.begin());
    return ranks;
}

int ClassCount(const std::vector<int>& colours)
{
    return colours.empty() ? 0 : *std::max_element(colours.begin(), colours.end()) + 1;
}

// Splits the classes by the classes of the neighbours until nothing
// changes; an atom's new class sorts first by its old one, so the order of
// the classes never depends on the numbering.
void Refine(const CGraph& graph, std::vector<int>& colours)
{
    using CSignature = std::pair<int, std::vector<std::pair<int, int>>>;
    for (int count = ClassCount(colours);;) {
        // In a chain of three equal atoms with bond type 1, the ends have the signature (0,
        // {(1,0)}) and the middle (0, {(1,0), (1,0)}). The colours become 0, 1, 0, and a second
        // pass finds two classes again and stops.
        std::vector<CSignature> signatures(colours.size());
        for (size_t i = 0; i < colours.size(); ++i) {
            signatures[i].first = colours[i];
            for (const CEdge& edge : graph.edges[i])
                signatures[i].second.emplace_back(edge.type,
                                                  colours[static_cast<size_t>(edge.other)]);
            // Sorting removes the order in which the links were stored.
            std::sort(signatures[i].second.begin(), signatures[i].second.end());
        }
        colours = RankOf(signatures);
        const int refined = ClassCount(colours);
        // The old colour leads the signature, so classes can split but never merge, and an equal
        // count means that nothing changed.
        if (refined == count)
            return;
        count = refined;
    }
}

// The text of the graph numbered by the (all different) colours.
std::string TextOf(const CGraph& graph, const std::vector<int>& colours)
{
    // Inverts the colours: atomAt[c] is the atom with colour c. Two atoms of one colour would
    // overwrite each other here, so Search calls this only when the classes are as many as the
    // atoms.
    std::vector<int> atomAt(colours.size());
    for (size_t i = 0; i < colours.size(); ++i)
        atomAt[static_cast<size_t>(colours[i])] = static_cast<int>(i);
    std::string text;
    for (int atom : atomAt)
        text += graph.invariants[static_cast<size_t>(atom)] + ";";
    std::vector<std::tuple<int, int, int>> bonds;
    for (size_t i = 0; i < colours.size(); ++i)
        for (const CEdge& edge : graph.edges[i])
            if (colours[i] < colours[static_cast<size_t>(edge.other)])
                bonds.emplace_back(colours[i], colours[static_cast<size_t>(edge.other)], edge.type);
    std::sort(bonds.begin(), bonds.end());
    for (const auto& [a, b, type] : bonds)
        text += "|" + std::to_string(a) + "-" + std::to_string(b) + ":" + std::to_string(type);
    return text;
}

// Individualises each atom of the first class with several members in turn
// and keeps the least text of all complete numberings.
class CLeastText
{
public:
    explicit CLeastText(const CGraph& graph) : m_graph(graph) {}

    // The best text and the leaf count are not reset, so one object serves one search.
    std::string Find(std::vector<int> colours)
    {
        Refine(m_graph, colours);
        Search(colours);
        return m_best;
    }

private:
    void Search(const std::vector<int>& colours)
    {
        if (m_leaves >= kMaxLeaves)
            return;
        const int count = ClassCount(colours);
        if (count == static_cast<int>(colours.size())) {
            ++m_leaves;
            std::string text = TextOf(m_graph, colours);
            if (m_best.empty() || text < m_best)
                m_best = std::move(text);
            return;
        }
        std::vector<int> sizes(static_cast<size_t>(count), 0);
        for (int c : colours)
            ++sizes[static_cast<size_t>(c)];
        // There are fewer classes than atoms here, so a class with several members exists. It is
        // chosen by colour, not by atom index, which keeps the choice independent of the input
        // order.
        const int target = static_cast<int>(
            std::find_if(sizes.begin(), sizes.end(), [](int s) { return s > 1; }) - sizes.begin());
        for (size_t chosen = 0; chosen < colours.size(); ++chosen) {
            if (colours[chosen] != target)
                continue;
            std::vector<int> split(colours.size());
            // Doubling leaves a free value behind each colour. With target 1 the chosen atom gets
            // 2, its former equals 3 and class 2 gets 4; RankOf then closes the gaps.
            for (size_t i = 0; i < colours.size(); ++i)
                split[i] = 2 * colours[i] + (colours[i] == target && i != chosen ? 1 : 0);
            split = RankOf(split);
            Refine(m_graph, split);
            Search(split);
        }
    }

    const CGraph& m_graph;
    std::string m_best;
    int m_leaves = 0;
};

} // namespace

std::string CompoundKey(const CFragment& fragment)
{
    const CGraph graph = BuildGraph(fragment);
    // A fragment without atoms has the empty key. Any other text contains a semicolon, which is
    // why an empty m_best can stand for no text yet.
    if (graph.invariants.empty())
        return std::string();
    return CLeastText(graph).Find(RankOf(graph.invariants));
}
