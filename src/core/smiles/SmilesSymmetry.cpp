#include "core/smiles/SmilesSymmetry.h"

#include <algorithm>
#include <numeric>

namespace {

// The search stops after this many leaves (canonical labellings tried); each
// leaf costs at most one refinement per atom individualised on its way.
// Orbit pruning and twins keep structures with many equal parts (trees,
// rings with equal substituents, fullerenes) far below it: the leaves grow
// with the number of independent symmetries, not with the group's order.
constexpr int kMaxLeaves = 256;

uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

} // namespace

void CSmilesSymmetry::SetGraph(int count, const std::vector<std::pair<int, int>>& edges,
                               const std::vector<int>& weights)
{
    m_count = count;
    m_start.assign(static_cast<size_t>(count) + 1, 0);
    for (const auto& [u, v] : edges) {
        ++m_start[u + 1];
        ++m_start[v + 1];
    }
    std::partial_sum(m_start.begin(), m_start.end(), m_start.begin());
    m_neighbours.assign(2 * edges.size(), CNeighbour());
    std::vector<int> next(m_start.begin(), m_start.end() - 1);
    std::vector<int> parents(static_cast<size_t>(count));
    std::iota(parents.begin(), parents.end(), 0);
    m_forest = true;
    for (size_t i = 0; i < edges.size(); ++i) {
        const auto [u, v] = edges[i];
        m_neighbours[next[u]++] = {v, weights[i]};
        m_neighbours[next[v]++] = {u, weights[i]};
        const int ru = FindRoot(parents, u);
        const int rv = FindRoot(parents, v);
        if (ru == rv)
            m_forest = false;
        parents[ru] = rv;
    }
}

int CSmilesSymmetry::FindRoot(std::vector<int>& parents, int v) const
{
    while (parents[v] != v) {
        parents[v] = parents[parents[v]];
        v = parents[v];
    }
    return v;
}

// Ordered cells over an array of vertices, refined by one splitter cell at a
// time: the atoms of a cell with neighbours in the splitter are sorted by the
// sum over those neighbours (a hash of each edge weight, so weights count
// apart) and move to the cell's end, and the cell splits where that sum
// changes.  A split cell queues all its parts but the first largest when it
// was not queued itself (the parent's counts imply that part's), so each
// vertex serves as a splitter O(log n) times.  Every choice follows the
// positions of cells, which depend on the coloured graph only: the result is
// canonical.  Colours come back as the position of each vertex's cell.
void CSmilesSymmetry::Refine(std::vector<uint32_t>& colours)
{
    RefineFrom(colours, -1);
}

// Given the individualised vertex, the colours are a refined partition with
// that vertex split off its cell: its cell alone is the first splitter, as
// the rest of the old cell splits nothing its whole did not.
void CSmilesSymmetry::RefineFrom(std::vector<uint32_t>& colours, int individualised)
{
    const int n = m_count;
    std::vector<int>& lab = m_lab;
    lab.resize(static_cast<size_t>(n));
    std::iota(lab.begin(), lab.end(), 0);
    std::sort(lab.begin(), lab.end(), [&colours](int a, int b) {
        return colours[a] != colours[b] ? colours[a] < colours[b] : a < b;
    });
    m_cellOf.resize(static_cast<size_t>(n)); // the start of each vertex's cell
    m_cellEnd.resize(static_cast<size_t>(n));
    m_queued.assign(static_cast<size_t>(n), 0);
    m_position.resize(static_cast<size_t>(n));
    m_sums.assign(static_cast<size_t>(n), 0);
    m_isTouched.assign(static_cast<size_t>(n), 0);
    std::vector<int>& queue = m_queue;
    queue.clear();
    for (int i = 0; i < n;) {
        int end = i + 1;
        while (end < n && colours[lab[end]] == colours[lab[i]])
            ++end;
        for (int k = i; k < end; ++k) {
            m_cellOf[lab[k]] = i;
            m_position[lab[k]] = k;
        }
        m_cellEnd[i] = end;
        if (individualised < 0 || m_cellOf[individualised] == i) {
            queue.push_back(i);
            m_queued[i] = 1;
        }
        i = end;
    }
    for (size_t head = 0; head < queue.size(); ++head) {
        const int ws = queue[head];
        m_queued[ws] = 0;
        m_splitter.assign(lab.begin() + ws, lab.begin() + m_cellEnd[ws]);
        m_touched.clear();
        for (int u : m_splitter) {
            for (int k = m_start[u]; k < m_start[u + 1]; ++k) {
                const int v = m_neighbours[k].vertex;
                if (!m_isTouched[v]) {
                    m_isTouched[v] = 1;
                    m_touched.push_back(v);
                }
                m_sums[v] += Mix(static_cast<uint64_t>(m_neighbours[k].weight) + 1);
            }
        }
        // By cell in position order, so that new cells are queued canonically.
        std::sort(m_touched.begin(), m_touched.end(), [this](int a, int b) {
            if (m_cellOf[a] != m_cellOf[b])
                return m_cellOf[a] < m_cellOf[b];
            return m_sums[a] != m_sums[b] ? m_sums[a] < m_sums[b] : a < b;
        });
        for (size_t g = 0; g < m_touched.size();) {
            const int cs = m_cellOf[m_touched[g]];
            size_t gEnd = g + 1;
            while (gEnd < m_touched.size() && m_cellOf[m_touched[gEnd]] == cs)
                ++gEnd;
            SplitCell(cs, g, gEnd);
            g = gEnd;
        }
        for (int v : m_touched) {
            m_sums[v] = 0;
            m_isTouched[v] = 0;
        }
    }
    for (int v = 0; v < n; ++v)
        colours[v] = static_cast<uint32_t>(m_cellOf[v]);
}

// Splits the cell starting at cs by the sums of its touched atoms
// m_touched[first, last), which come sorted by sum.
void CSmilesSymmetry::SplitCell(int cs, size_t first, size_t last)
{
    std::vector<int>& lab = m_lab;
    const int ce = m_cellEnd[cs];
    const int touched = static_cast<int>(last - first);
    if (touched == ce - cs && m_sums[m_touched[first]] == m_sums[m_touched[last - 1]])
        return;
    // The touched atoms to the end of the cell, in order of their sums.
    for (int i = 0; i < touched; ++i) {
        const int v = m_touched[first + static_cast<size_t>(i)];
        const int p = ce - touched + i;
        const int u = lab[p];
        lab[m_position[v]] = u;
        m_position[u] = m_position[v];
        lab[p] = v;
        m_position[v] = p;
    }
    int largest = cs;
    int largestSize = 0;
    for (int i = cs; i < ce;) {
        int end = i + 1;
        if (i < ce - touched)
            end = ce - touched;
        else
            while (end < ce && m_sums[lab[end]] == m_sums[lab[i]])
                ++end;
        for (int k = i; k < end; ++k)
            m_cellOf[lab[k]] = i;
        m_cellEnd[i] = end;
        if (end - i > largestSize) {
            largestSize = end - i;
            largest = i;
        }
        i = end;
    }
    const bool parentQueued = m_queued[cs] != 0;
    for (int i = cs; i < ce; i = m_cellEnd[i]) {
        if (parentQueued ? i == cs : i == largest)
            continue;
        m_queued[i] = 1;
        m_queue.push_back(i);
    }
}

void CSmilesSymmetry::Individualize(std::vector<uint32_t>& colours, int v) const
{
    for (uint32_t& colour : colours)
        colour = 2 * colour + 1;
    colours[v] -= 1;
}

bool CSmilesSymmetry::HasEdge(int u, int v, int weight) const
{
    for (int k = m_start[u]; k < m_start[u + 1]; ++k)
        if (m_neighbours[k].vertex == v && m_neighbours[k].weight == weight)
            return true;
    return false;
}

// Builds the swap greedily: x and y trade places, and every neighbour of a
// moved atom goes where the colours and the edge weight allow, itself first
// where it can stay.  Atoms never reached stay where they are; the map is
// checked edge by edge at the end, so a wrong greedy choice only fails.
bool CSmilesSymmetry::IsSwapSymmetry(const std::vector<uint32_t>& colours, int x, int y)
{
    if (x == y)
        return true;
    if (colours[x] != colours[y])
        return false;
    m_image.resize(static_cast<size_t>(m_count), -1);
    const bool found = BuildSwap(colours, x, y);
    for (int v : m_imaged)
        m_image[v] = -1;
    m_imaged.clear();
    return found;
}

bool CSmilesSymmetry::BuildSwap(const std::vector<uint32_t>& colours, int x, int y)
{
    std::vector<int>& moved = m_moved;
    moved.clear();
    auto map = [this](int u, int v) {
        m_image[u] = v;
        m_imaged.push_back(u);
    };
    auto swap = [&](int u, int v) {
        map(u, v);
        map(v, u);
        moved.push_back(u);
        moved.push_back(v);
    };
    swap(x, y);
    for (size_t head = 0; head < moved.size(); ++head) {
        const int u = moved[head];
        const int target = m_image[u];
        if (m_start[u + 1] - m_start[u] != m_start[target + 1] - m_start[target])
            return false;
        for (int k = m_start[u]; k < m_start[u + 1]; ++k) {
            const auto [v, weight] = m_neighbours[k];
            if (m_image[v] >= 0)
                continue;
            if (HasEdge(target, v, weight)) {
                map(v, v);
                continue;
            }
            int partner = -1;
            for (int j = m_start[target]; j < m_start[target + 1] && partner < 0; ++j) {
                const auto [c, w] = m_neighbours[j];
                if (w == weight && m_image[c] < 0 && colours[c] == colours[v])
                    partner = c;
            }
            if (partner < 0)
                return false;
            swap(v, partner);
        }
    }
    for (int u : moved) {
        const int target = m_image[u];
        for (int k = m_start[u]; k < m_start[u + 1]; ++k) {
            const auto [v, weight] = m_neighbours[k];
            const int image = m_image[v] >= 0 ? m_image[v] : v;
            if (!HasEdge(target, image, weight))
                return false;
        }
    }
    return true;
}

bool CSmilesSymmetry::OrbitNames(const std::vector<uint32_t>& colours, std::vector<int>& names)
{
    m_rootColours = colours;
    m_path.clear();
    m_firstPath.clear();
    m_unwindTo = kNoUnwind;
    m_firstLabels.clear();
    m_bestLabels.clear();
    m_symmetries.clear();
    m_leaves = 0;
    m_capped = false;
    SearchNode(colours, -1);
    if (m_capped)
        return false;
    std::vector<int> parents(static_cast<size_t>(m_count));
    std::iota(parents.begin(), parents.end(), 0);
    for (const std::vector<int>& symmetry : m_symmetries)
        JoinOrbits(symmetry, parents);
    std::vector<int> least(static_cast<size_t>(m_count), m_count);
    for (int v = 0; v < m_count; ++v) {
        const int root = FindRoot(parents, v);
        least[root] = std::min(least[root], static_cast<int>(m_bestLabels[v]));
    }
    names.resize(static_cast<size_t>(m_count));
    for (int v = 0; v < m_count; ++v)
        names[v] = least[FindRoot(parents, v)];
    return true;
}

void CSmilesSymmetry::SearchNode(std::vector<uint32_t> colours, int individualised)
{
    RefineFrom(colours, individualised);
    std::vector<int> sizes(static_cast<size_t>(m_count), 0);
    for (uint32_t colour : colours)
        ++sizes[colour];
    const auto target = std::find_if(sizes.begin(), sizes.end(), [](int size) { return size > 1; });
    if (target == sizes.end()) {
        VisitLeaf(colours);
        return;
    }
    const uint32_t cell = static_cast<uint32_t>(target - sizes.begin());
    std::vector<int> explored;
    COrbits orbits;
    for (int v = 0; v < m_count; ++v) {
        if (colours[v] != cell)
            continue;
        if (m_leaves >= kMaxLeaves) {
            m_capped = true;
            return;
        }
        if (IsPruned(v, explored, orbits))
            continue;
        explored.push_back(v);
        std::vector<uint32_t> child = colours;
        Individualize(child, v);
        m_path.push_back(v);
        SearchNode(std::move(child), v);
        m_path.pop_back();
        // A leaf equal to the first one makes the rest of its subtree below
        // the first path images of what was searched there.
        if (m_unwindTo < m_path.size())
            return;
        m_unwindTo = kNoUnwind;
    }
}

// A leaf equal to the first or the best one gives a symmetry: the map
// between their labellings.
void CSmilesSymmetry::VisitLeaf(const std::vector<uint32_t>& labels)
{
    ++m_leaves;
    Certificate(labels, m_certificate);
    if (m_firstLabels.empty()) {
        m_firstLabels = m_bestLabels = labels;
        m_firstCertificate = m_bestCertificate = m_certificate;
        m_firstPath = m_path;
        return;
    }
    auto symmetryFrom = [&labels, this](const std::vector<uint32_t>& other) {
        std::vector<int> atLabel(static_cast<size_t>(m_count));
        for (int v = 0; v < m_count; ++v)
            atLabel[labels[v]] = v;
        std::vector<int> symmetry(static_cast<size_t>(m_count));
        for (int v = 0; v < m_count; ++v)
            symmetry[v] = atLabel[other[v]];
        return symmetry;
    };
    if (m_certificate == m_firstCertificate) {
        AddSymmetry(symmetryFrom(m_firstLabels));
        const auto differ =
            std::mismatch(m_path.begin(), m_path.end(), m_firstPath.begin(), m_firstPath.end());
        m_unwindTo = static_cast<size_t>(differ.first - m_path.begin());
    } else if (m_certificate == m_bestCertificate)
        AddSymmetry(symmetryFrom(m_bestLabels));
    else if (m_certificate < m_bestCertificate) {
        m_bestLabels = labels;
        m_bestCertificate = m_certificate;
    }
}

// Each position's neighbours by label and weight, sorted: equal for two
// labellings exactly where the map between them is a symmetry.
void CSmilesSymmetry::Certificate(const std::vector<uint32_t>& labels,
                                  std::vector<uint64_t>& out) const
{
    std::vector<int> atLabel(static_cast<size_t>(m_count));
    for (int v = 0; v < m_count; ++v)
        atLabel[labels[v]] = v;
    out.clear();
    out.reserve(static_cast<size_t>(m_count) + m_neighbours.size());
    for (int p = 0; p < m_count; ++p) {
        const int v = atLabel[p];
        out.push_back(m_rootColours[v]);
        const size_t first = out.size();
        for (int k = m_start[v]; k < m_start[v + 1]; ++k)
            out.push_back((static_cast<uint64_t>(labels[m_neighbours[k].vertex]) << 8) |
                          static_cast<uint64_t>(m_neighbours[k].weight));
        std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    }
}

void CSmilesSymmetry::AddSymmetry(std::vector<int> symmetry)
{
    for (int v = 0; v < m_count; ++v)
        if (symmetry[v] != v) {
            m_symmetries.push_back(std::move(symmetry));
            return;
        }
}

// A child need not be searched where a symmetry fixing the path so far maps
// it onto one searched already: its leaves are the images of theirs.  Twins
// (same cell, same neighbours) are such a pair without a search.
bool CSmilesSymmetry::IsPruned(int v, const std::vector<int>& explored, COrbits& orbits)
{
    for (int e : explored) {
        if (AreTwins(e, v)) {
            std::vector<int> swap(static_cast<size_t>(m_count));
            std::iota(swap.begin(), swap.end(), 0);
            std::swap(swap[e], swap[v]);
            m_symmetries.push_back(std::move(swap));
            return true;
        }
    }
    if (explored.empty() || m_symmetries.empty())
        return false;
    // The orbits grow with each symmetry met since the last check.
    if (orbits.parents.empty()) {
        orbits.parents.resize(static_cast<size_t>(m_count));
        std::iota(orbits.parents.begin(), orbits.parents.end(), 0);
    }
    for (; orbits.joined < m_symmetries.size(); ++orbits.joined) {
        const std::vector<int>& symmetry = m_symmetries[orbits.joined];
        const bool fixesPath = std::all_of(m_path.begin(), m_path.end(),
                                           [&symmetry](int p) { return symmetry[p] == p; });
        if (fixesPath)
            JoinOrbits(symmetry, orbits.parents);
    }
    const int root = FindRoot(orbits.parents, v);
    return std::any_of(explored.begin(), explored.end(),
                       [&](int e) { return FindRoot(orbits.parents, e) == root; });
}

// Same neighbours with the same weights, apart from each other.  Callers
// compare atoms of one cell, so their colours agree.
bool CSmilesSymmetry::AreTwins(int u, int v) const
{
    if (m_start[u + 1] - m_start[u] != m_start[v + 1] - m_start[v])
        return false;
    for (int k = m_start[u]; k < m_start[u + 1]; ++k) {
        const auto [w, weight] = m_neighbours[k];
        if (w != v && !HasEdge(v, w, weight))
            return false;
        if (w == v && !HasEdge(v, u, weight))
            return false;
    }
    return true;
}

void CSmilesSymmetry::JoinOrbits(const std::vector<int>& symmetry, std::vector<int>& parents) const
{
    for (int v = 0; v < m_count; ++v) {
        const int a = FindRoot(parents, v);
        const int b = FindRoot(parents, symmetry[v]);
        if (a != b)
            parents[a] = b;
    }
}
