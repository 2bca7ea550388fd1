#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The symmetries of a coloured graph with weighted edges, for the canonical
// SMILES writer: which atoms a symmetry maps onto each other, and a canonical
// order of those none does.  Colour refinement splits the atoms by their
// colours and their neighbours' colours until nothing splits further; where
// that leaves a cell that may hold several orbits, a search individualises
// each member of the first cell left in turn and keeps the smallest
// certificate (a canonical labelling), collecting the symmetries it meets on
// the way.  Colours are any values, equal for atoms that may be equal; the
// caller passes the same graph with changing colours.
class CSmilesSymmetry
{
public:
    // Vertices 0 to count - 1; each edge once, with a weight of 0 to 255.
    void SetGraph(int count, const std::vector<std::pair<int, int>>& edges,
                  const std::vector<int>& weights);
    int Count() const { return m_count; }
    // Whether the graph has no cycle: there refinement alone tells orbits apart.
    bool IsForest() const { return m_forest; }

    // Turns colours into the coarsest refined partition, as ranks 0, 1, ...
    // in an order that depends on the coloured graph only.
    void Refine(std::vector<uint32_t>& colours);

    // Whether a symmetry that swaps x and y, and moves no atom it is not made
    // to move, keeps every colour and edge: a quick proof that x and y are
    // equal.  False says nothing.
    bool IsSwapSymmetry(const std::vector<uint32_t>& colours, int x, int y);

    // Each vertex's orbit under the symmetries that keep the colours, named
    // by the smallest canonical label of its members: equal names for equal
    // atoms, and otherwise an order that depends on the coloured graph only.
    // False where the search met its leaf limit: the names are then not
    // canonical and the caller keeps its own order.
    bool OrbitNames(const std::vector<uint32_t>& colours, std::vector<int>& names);

private:
    struct CNeighbour
    {
        int vertex = 0;
        int weight = 0;
    };
    void SplitCell(int cs, size_t first, size_t last);
    void Individualize(std::vector<uint32_t>& colours, int v) const;
    void RefineFrom(std::vector<uint32_t>& colours, int individualised);
    void SearchNode(std::vector<uint32_t> colours, int individualised);
    void VisitLeaf(const std::vector<uint32_t>& colours);
    // The orbits of the symmetries met so far that fix a node's path, and how
    // many of the symmetries they take in.
    struct COrbits
    {
        std::vector<int> parents; // union-find links, empty until first needed
        size_t joined = 0;
    };
    bool IsPruned(int v, const std::vector<int>& explored, COrbits& orbits);
    bool BuildSwap(const std::vector<uint32_t>& colours, int x, int y);
    bool AreTwins(int u, int v) const;
    void AddSymmetry(std::vector<int> symmetry);
    void Certificate(const std::vector<uint32_t>& labels, std::vector<uint64_t>& out) const;
    bool HasEdge(int u, int v, int weight) const;
    int FindRoot(std::vector<int>& parents, int v) const;
    void JoinOrbits(const std::vector<int>& symmetry, std::vector<int>& parents) const;

    int m_count = 0;
    bool m_forest = true;
    std::vector<int> m_start; // vertex v's neighbours: m_start[v] to m_start[v + 1]
    std::vector<CNeighbour> m_neighbours;

    // The search in progress.
    std::vector<uint32_t> m_rootColours;
    std::vector<int> m_path; // the individualised vertices down to the current node
    std::vector<int> m_firstPath;
    // The depth the search returns to after a leaf equal to the first.
    static constexpr size_t kNoUnwind = static_cast<size_t>(-1);
    size_t m_unwindTo = kNoUnwind;
    std::vector<uint32_t> m_firstLabels;
    std::vector<uint64_t> m_firstCertificate;
    std::vector<uint32_t> m_bestLabels;
    std::vector<uint64_t> m_bestCertificate;
    std::vector<uint64_t> m_certificate;
    std::vector<std::vector<int>> m_symmetries;
    int m_leaves = 0;
    bool m_capped = false;
    // IsSwapSymmetry's map (-1 where unmapped, between calls everywhere), the
    // atoms it maps and those it moves.
    std::vector<int> m_image;
    std::vector<int> m_imaged;
    std::vector<int> m_moved;

    // Refine's working lists, kept to reuse their storage: the vertices in
    // cell order, each one's position and cell start, each cell's end, the
    // queue of splitter cells, and the sums over the current splitter.
    std::vector<int> m_lab;
    std::vector<int> m_position;
    std::vector<int> m_cellOf;
    std::vector<int> m_cellEnd;
    std::vector<char> m_queued;
    std::vector<int> m_queue;
    std::vector<int> m_splitter;
    std::vector<int> m_touched;
    std::vector<uint64_t> m_sums;
    std::vector<char> m_isTouched;
};
