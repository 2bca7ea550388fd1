#include "core/smiles/SmilesSymmetry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace {

struct CGraph
{
    int count = 0;
    std::vector<std::pair<int, int>> edges;
    std::vector<int> weights;

    void AddRing(int first, int size, int weight = 1)
    {
        for (int i = 0; i < size; ++i) {
            edges.emplace_back(first + i, first + (i + 1) % size);
            weights.push_back(weight);
        }
        count = std::max(count, first + size);
    }
};

// The same graph with vertex v renamed order[v].
CGraph Renamed(const CGraph& graph, const std::vector<int>& order)
{
    CGraph renamed = graph;
    for (auto& [u, v] : renamed.edges) {
        u = order[u];
        v = order[v];
    }
    return renamed;
}

std::vector<int> OrbitNamesOf(const CGraph& graph)
{
    CSmilesSymmetry symmetry;
    symmetry.SetGraph(graph.count, graph.edges, graph.weights);
    std::vector<int> names;
    EXPECT_TRUE(symmetry.OrbitNames(std::vector<uint32_t>(graph.count, 0), names));
    return names;
}

// A hexagon beside two triangles: every vertex has two neighbours, so
// refinement leaves one cell, yet a hexagon vertex is no triangle vertex.
// The orbits' names keep their order whatever the vertices are called.
TEST(CSmilesSymmetry, OrbitsSplitWhatRefinementLeavesTiedInAnyVertexOrder)
{
    CGraph graph;
    graph.AddRing(0, 6);
    graph.AddRing(6, 3);
    graph.AddRing(9, 3);
    CSmilesSymmetry symmetry;
    symmetry.SetGraph(graph.count, graph.edges, graph.weights);
    std::vector<uint32_t> colours(graph.count, 7);
    symmetry.Refine(colours);
    EXPECT_TRUE(std::all_of(colours.begin(), colours.end(),
                            [&colours](uint32_t c) { return c == colours[0]; }));
    const std::vector<int> names = OrbitNamesOf(graph);
    ASSERT_EQ(names.size(), 12u);
    for (int v = 1; v < 6; ++v)
        EXPECT_EQ(names[v], names[0]);
    for (int v = 7; v < 12; ++v)
        EXPECT_EQ(names[v], names[6]);
    ASSERT_NE(names[0], names[6]);
    std::mt19937 random(3);
    for (int round = 0; round < 5; ++round) {
        std::vector<int> order(graph.count);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        const std::vector<int> renamed = OrbitNamesOf(Renamed(graph, order));
        EXPECT_EQ(renamed[order[0]] < renamed[order[6]], names[0] < names[6]);
    }
}

// Weights count as colours of the edges: a Kekule hexagon has two orbits of
// edges but one of vertices, a hexagon with one heavy edge three of vertices.
TEST(CSmilesSymmetry, EdgeWeightsDecideTheOrbits)
{
    CGraph kekule;
    for (int i = 0; i < 6; ++i) {
        kekule.edges.emplace_back(i, (i + 1) % 6);
        kekule.weights.push_back(1 + i % 2);
    }
    kekule.count = 6;
    const std::vector<int> alternating = OrbitNamesOf(kekule);
    EXPECT_TRUE(std::all_of(alternating.begin(), alternating.end(),
                            [&](int name) { return name == alternating[0]; }));
    CGraph marked;
    marked.AddRing(0, 6);
    marked.weights[0] = 2;
    const std::vector<int> names = OrbitNamesOf(marked);
    EXPECT_EQ(names[0], names[1]);
    EXPECT_EQ(names[2], names[5]);
    EXPECT_EQ(names[3], names[4]);
    EXPECT_NE(names[0], names[2]);
    EXPECT_NE(names[2], names[3]);
}

// A swap proves two vertices equal only where it keeps every edge.
TEST(CSmilesSymmetry, SwapsAreProofs)
{
    CGraph path; // 0-1-2-3, and 4 hanging from 1
    path.edges = {{0, 1}, {1, 2}, {2, 3}, {1, 4}};
    path.weights = {1, 1, 1, 1};
    path.count = 5;
    CSmilesSymmetry symmetry;
    symmetry.SetGraph(path.count, path.edges, path.weights);
    const std::vector<uint32_t> colours(5, 0);
    EXPECT_TRUE(symmetry.IsSwapSymmetry(colours, 0, 4));
    EXPECT_FALSE(symmetry.IsSwapSymmetry(colours, 0, 3));
    EXPECT_FALSE(symmetry.IsSwapSymmetry(colours, 1, 2));
    EXPECT_FALSE(symmetry.IsSwapSymmetry({0, 0, 0, 0, 1}, 0, 4));
    CGraph ring;
    ring.AddRing(0, 6);
    symmetry.SetGraph(ring.count, ring.edges, ring.weights);
    EXPECT_TRUE(symmetry.IsSwapSymmetry(std::vector<uint32_t>(6, 0), 1, 5));
    EXPECT_TRUE(symmetry.IsSwapSymmetry(std::vector<uint32_t>(6, 0), 0, 3));
    EXPECT_FALSE(symmetry.IsSwapSymmetry({1, 0, 0, 0, 0, 2}, 1, 5));
}

// A large cubic graph of random chords has no symmetry to prune with: each
// vertex of the one cell refinement leaves is a leaf of its own, and the
// search stops at its limit instead of trying them all.
TEST(CSmilesSymmetry, SearchGivesUpAtItsLeafLimit)
{
    constexpr int kCount = 600;
    CGraph graph;
    graph.AddRing(0, kCount);
    std::vector<int> order(kCount);
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 random(9);
    std::shuffle(order.begin(), order.end(), random);
    for (int i = 0; i < kCount; i += 2) {
        graph.edges.emplace_back(order[i], order[i + 1]);
        graph.weights.push_back(1);
    }
    CSmilesSymmetry symmetry;
    symmetry.SetGraph(graph.count, graph.edges, graph.weights);
    std::vector<int> names;
    EXPECT_FALSE(symmetry.OrbitNames(std::vector<uint32_t>(kCount, 0), names));
}

} // namespace
