// Ring systems laid again as a whole where the ring templates could not lay
// them: cages whose rings share more than one bond, spiro centres and rings
// too large for a template.  The templates lay one ring after another onto
// the bonds already placed, which puts atoms of a cage on top of each other
// and leaves the last bond of a large ring spanning the whole ring.  Such a
// system is laid from its distances alone: bond lengths, the distances of
// the bond angles, flat trigonal atoms and cis bonds inside small rings, and
// atoms further apart kept apart.  The distances are met first in four
// dimensions, where atoms can pass each other, and the fourth is then
// squeezed out.
#include "core/structure/SmilesSupport.h"

#include "core/model/Center.h"
#include "core/model/ElementData.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

namespace {

using Vec = std::array<double, 3>;

constexpr double kPi = 3.14159265358979323846;
// A placed ring bond further than this (angstrom) from its estimate, or two
// atoms of a ring system three bonds apart or further closer than
// kCrowdedRingAtoms, make the system misplaced.  The templates are rings of
// tetrahedral or trigonal carbons: a single bond between two carbons, one of
// them tetrahedral, must have its length and a double bond between carbons
// nearly; any other bond may be further off.
constexpr double kMisplacedBond = 0.1;
constexpr double kMisplacedDoubleBond = 0.12;
constexpr double kMisplacedOtherBond = 0.3;
// While a text is completed the bonds of aromatic rings are single and
// double: a bond in a ring of five or six trigonal atoms is laid at the
// length of an aromatic bond.
constexpr size_t kLargestAromaticRing = 6;
constexpr double kCrowdedRingAtoms = 1.6;
// Two bonds of one atom whose ends are closer than this (angstrom) make an
// angle too narrow outside rings of three atoms.
constexpr double kNarrowAngleSide = 1.9;
// Two ring bonds of a tetrahedral atom further apart than this (degrees)
// make the system misplaced.
constexpr double kWideTetrahedralAngle = 150.0;
// Systems larger than this are left as placed: each step sees every pair.
constexpr size_t kMostSystemAtoms = 150;
// A laid system is taken when its bonds are within kLaidBond of their
// estimates, its angles within kLaidAngle degrees of their targets, its
// trigonal atoms within kLaidPlane of their neighbours' plane, and no two
// atoms three bonds apart or further are closer than kLaidApart.
constexpr double kLaidBond = 0.08;
constexpr double kLaidAngle = 25.0;
constexpr double kLaidPlane = 0.15;
constexpr double kLaidApart = 1.9;
// The least distances of atoms three bonds apart, and further.
constexpr double kApartAtThree = 2.3;
constexpr double kApartBeyond = 2.6;
// A centre given a sense is pushed until its three ring neighbours span at
// least this share of a regular centre's volume, on the side asked for.
constexpr double kLeastSenseShare = 0.5;
// The volume three unit bonds of a regular tetrahedral centre span.
constexpr double kRegularVolume = 0.7698;
// Starts tried: the placed positions, then random ones, as many as keep the
// pairs the starts look at within those of kMostAttempts starts of a system
// of kMostAttemptsUpTo atoms, and at least kLeastAttempts.  Each start sees
// every pair of its system thousands of times: a system no start lays well
// would otherwise cost a larger system the square of its size twelve times.
constexpr size_t kMostAttempts = 12;
constexpr size_t kMostAttemptsUpTo = 12;
constexpr size_t kLeastAttempts = 2;
constexpr int kMostIterations = 1500;

double Distance(const double* a, const double* b, size_t dim)
{
    double sum = 0.0;
    for (size_t x = 0; x < dim; ++x)
        sum += (a[x] - b[x]) * (a[x] - b[x]);
    return std::sqrt(sum);
}

// The square Distance takes the root of, summed the same way, for a number
// of dimensions fixed when compiled.
template <size_t kDim> double SquaredDistance(const double* a, const double* b)
{
    double sum = 0.0;
    for (size_t x = 0; x < kDim; ++x)
        sum += (a[x] - b[x]) * (a[x] - b[x]);
    return sum;
}

// The least square whose root is at least `least`: a pair whose squared
// distance reaches it meets a lower bound of `least`, known without a root.
double LeastSquareReaching(double least)
{
    double square = least * least;
    while (std::sqrt(square) < least)
        square = std::nextafter(square, std::numeric_limits<double>::infinity());
    for (double lower = std::nextafter(square, 0.0); std::sqrt(lower) >= least;
         lower = std::nextafter(square, 0.0))
        square = lower;
    return square;
}

// In degrees; 0 when either vector is zero.
double AngleBetween(const Vec& u, const Vec& v)
{
    const double nu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const double nv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (nu < 1e-9 || nv < 1e-9)
        return 0.0;
    const double cosine = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (nu * nv);
    return std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / kPi;
}

// Atoms and bonds as indices, for a whole fragment or one ring system.
struct CGraph
{
    std::vector<CCenter*> atoms;
    std::vector<std::vector<size_t>> neighbours;
    std::vector<std::vector<const CLink*>> links; // beside neighbours

    bool Bonded(size_t i, size_t k) const
    {
        return std::find(neighbours[i].begin(), neighbours[i].end(), k) != neighbours[i].end();
    }
};

// For each atom the bond-sharing rings it is joined to, as a system number
// (-1 for atoms in no ring).
std::vector<int> RingSystemNumbers(const CGraph& graph)
{
    const size_t n = graph.atoms.size();
    const std::vector<std::pair<size_t, size_t>> bridges = SmilesBridgeBonds(graph.neighbours);
    auto isBridge = [&bridges](size_t a, size_t b) {
        return std::binary_search(bridges.begin(), bridges.end(),
                                  std::make_pair(std::min(a, b), std::max(a, b)));
    };
    std::vector<int> system(n, -1);
    int count = 0;
    for (size_t seed = 0; seed < n; ++seed) {
        if (system[seed] >= 0)
            continue;
        std::vector<size_t> stack = {seed};
        bool ring = false;
        system[seed] = count;
        while (!stack.empty()) {
            const size_t v = stack.back();
            stack.pop_back();
            for (size_t w : graph.neighbours[v]) {
                if (isBridge(v, w))
                    continue;
                ring = true;
                if (system[w] < 0) {
                    system[w] = count;
                    stack.push_back(w);
                }
            }
        }
        if (ring)
            ++count;
        else
            system[seed] = -1;
    }
    return system;
}

// The number of bonds on the shortest path from a to b that avoids the
// atoms in `avoid`, up to `most`; most + 1 when there is none that short.
size_t PathLength(const CGraph& graph, size_t a, size_t b, const std::vector<size_t>& avoid,
                  size_t most)
{
    std::vector<size_t> depth(graph.atoms.size(), most + 1);
    std::vector<size_t> frontier = {a};
    depth[a] = 0;
    for (size_t d = 1; d <= most && !frontier.empty(); ++d) {
        std::vector<size_t> next;
        for (size_t v : frontier)
            for (size_t w : graph.neighbours[v]) {
                if (depth[w] <= most || std::find(avoid.begin(), avoid.end(), w) != avoid.end())
                    continue;
                depth[w] = d;
                if (w == b)
                    return d;
                next.push_back(w);
            }
        frontier.swap(next);
    }
    return most + 1;
}

// Bond counts between every pair of atoms of a system.
std::vector<std::vector<size_t>> TopologicalDistances(const CGraph& graph)
{
    const size_t n = graph.atoms.size();
    std::vector<std::vector<size_t>> d(n, std::vector<size_t>(n, n + 1));
    for (size_t s = 0; s < n; ++s) {
        d[s][s] = 0;
        std::vector<size_t> frontier = {s};
        while (!frontier.empty()) {
            std::vector<size_t> next;
            for (size_t v : frontier)
                for (size_t w : graph.neighbours[v])
                    if (d[s][w] > n) {
                        d[s][w] = d[s][v] + 1;
                        next.push_back(w);
                    }
            frontier.swap(next);
        }
    }
    return d;
}

double EstimateOf(const CLink& link)
{
    const CCenter& a = *link.AtomA();
    const CCenter& b = *link.AtomB();
    return EstimateBondLength(a.m_element, a.m_hybrid, b.m_element, b.m_hybrid, link.m_bondType);
}

bool IsTetrahedralCarbon(const CCenter& atom)
{
    return atom.m_element == 6 && atom.m_hybrid == 4;
}

bool IsMisplacedBond(const CLink& link, double length)
{
    const CCenter& a = *link.AtomA();
    const CCenter& b = *link.AtomB();
    const bool carbons = a.m_element == 6 && b.m_element == 6;
    double tolerance = kMisplacedOtherBond;
    if (carbons && link.m_bondType == CLink::kDouble)
        tolerance = kMisplacedDoubleBond;
    else if (carbons && (IsTetrahedralCarbon(a) || IsTetrahedralCarbon(b)))
        tolerance = kMisplacedBond;
    return std::fabs(length - EstimateOf(link)) > tolerance;
}

struct CTarget
{
    size_t i = 0;
    size_t k = 0;
    double target = 0.0;
    double weight = 1.0;
    bool lowerOnly = false;
    // Of a lower bound: the least squared distance that meets it.
    double metFromSquare = 0.0;
};

// A trigonal atom and its three neighbours, to be kept flat.
struct CPlane
{
    size_t centre = 0;
    size_t a = 0;
    size_t b = 0;
    size_t c = 0;
};

// A centre whose three neighbours a, b, c must span a volume of the sign
// given about it, at least `least` in size.
struct CSenseTarget
{
    size_t centre = 0;
    size_t a = 0;
    size_t b = 0;
    size_t c = 0;
    double sign = 1.0;
    double least = 0.0;
};

// One ring system with the distances it is laid from, and the senses its
// centres must have (in the system's own atom numbers).
class CRingSystemLayout
{
public:
    CRingSystemLayout(CGraph graph, const std::vector<Vec>& placed,
                      std::vector<CSenseTarget> senses = {})
        : m_graph(std::move(graph)), m_placed(placed), m_senses(std::move(senses))
    {
        m_distances = TopologicalDistances(m_graph);
        m_closedCage = IsClosedCage(m_graph);
        CollectBonds();
        SizeSenses();
        CollectAngles();
        CollectApart();
        // A closed shell is neither flat at its atoms nor cis about its
        // bonds: every path round a bond of a cage closes a ring.
        if (!m_closedCage) {
            CollectCisBonds();
            CollectPlanes();
        }
    }

    // Positions from the placed ones first, then from random starts; empty
    // when no start gives a system that passes.
    std::vector<Vec> Lay()
    {
        const size_t n = m_graph.atoms.size();
        uint64_t seed = 0x9e3779b97f4a7c15ull ^ n;
        auto random = [&seed]() {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<double>(seed >> 11) / static_cast<double>(1ull << 53) - 0.5;
        };
        const double side = 3.3 * std::cbrt(static_cast<double>(n));
        if (m_closedCage) {
            std::vector<Vec> laid = LayInThree(SpreadOverShell());
            if (Passes(laid))
                return laid;
        }
        const size_t attempts = std::clamp(kMostAttempts * kMostAttemptsUpTo * kMostAttemptsUpTo /
                                               std::max<size_t>(1, n * n),
                                           kLeastAttempts, kMostAttempts);
        for (size_t attempt = 0; attempt < attempts; ++attempt) {
            std::vector<double> x(n * 4);
            for (size_t i = 0; i < n; ++i)
                for (size_t c = 0; c < 4; ++c)
                    x[i * 4 + c] =
                        attempt == 0 && c < 3 ? m_placed[i][c] + 0.2 * random() : side * random();
            std::vector<Vec> laid = LayFrom(x);
            if (Passes(laid))
                return laid;
        }
        return {};
    }

private:
    void CollectBonds()
    {
        const size_t n = m_graph.atoms.size();
        m_bondLength.assign(n, std::vector<double>(n, 0.0));
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < m_graph.neighbours[i].size(); ++j) {
                const size_t k = m_graph.neighbours[i][j];
                const double length = BondTarget(i, k, *m_graph.links[i][j]);
                m_bondLength[i][k] = length;
                if (i < k)
                    m_targets.push_back({i, k, length, 4.0, false});
            }
    }

    // A closed shell of trigonal atoms, a fullerene, alternates its bonds
    // less than single and double bonds do, whether or not it is aromatic:
    // its bonds are laid half way between their own length and the aromatic.
    double BondTarget(size_t i, size_t k, const CLink& link) const
    {
        if (!InTrigonalRing(i, k))
            return EstimateOf(link);
        const CCenter& a = *link.AtomA();
        const CCenter& b = *link.AtomB();
        const double aromatic = EstimateBondLength(a.m_element, a.m_hybrid, b.m_element,
                                                   b.m_hybrid, CLink::kAromatic);
        return m_closedCage ? 0.5 * (aromatic + EstimateOf(link)) : aromatic;
    }

    // Whether the bond i-k lies on a ring of at most six atoms, all trigonal.
    bool InTrigonalRing(size_t i, size_t k) const
    {
        if (m_graph.atoms[i]->m_hybrid != 3 || m_graph.atoms[k]->m_hybrid != 3)
            return false;
        const size_t most = kLargestAromaticRing - 1;
        std::vector<size_t> depth(m_graph.atoms.size(), most + 1);
        std::vector<size_t> frontier = {i};
        depth[i] = 0;
        for (size_t d = 1; d <= most && !frontier.empty(); ++d) {
            std::vector<size_t> next;
            for (size_t v : frontier)
                for (size_t w : m_graph.neighbours[v]) {
                    if ((v == i && w == k) || depth[w] <= most || m_graph.atoms[w]->m_hybrid != 3)
                        continue;
                    if (w == k)
                        return d >= 2;
                    depth[w] = d;
                    next.push_back(w);
                }
            frontier.swap(next);
        }
        return false;
    }

    // The angle at c between its neighbours a and b: a right angle in a ring
    // of four, 108 degrees in a ring of five, else the hybrid's.
    double AngleTarget(size_t a, size_t c, size_t b) const
    {
        const size_t ring = PathLength(m_graph, a, b, {c}, 3) + 2;
        if (ring == 4)
            return 90.0;
        if (ring == 5)
            return 108.0;
        switch (m_graph.atoms[c]->m_hybrid) {
        case 2:
            return 180.0;
        case 3:
            return 120.0;
        default:
            return 109.47;
        }
    }

    double OppositeSide(size_t a, size_t c, size_t b, double degrees) const
    {
        const double la = m_bondLength[a][c];
        const double lb = m_bondLength[b][c];
        return std::sqrt(la * la + lb * lb - 2.0 * la * lb * std::cos(degrees * kPi / 180.0));
    }

    void CollectAngles()
    {
        for (size_t c = 0; c < m_graph.atoms.size(); ++c) {
            const std::vector<size_t>& list = m_graph.neighbours[c];
            const bool octahedral = IsOctahedralCentre(*m_graph.atoms[c]);
            for (size_t x = 0; x < list.size(); ++x)
                for (size_t y = x + 1; y < list.size(); ++y) {
                    const size_t a = list[x];
                    const size_t b = list[y];
                    if (m_graph.Bonded(a, b) || m_distances[a][b] < 2)
                        continue;
                    // The neighbours of an octahedral centre stand at
                    // least at right angles: a chelate ring of up to six
                    // atoms closes at one, the other pairs are cis or trans,
                    // whichever the start reaches.
                    if (octahedral && PathLength(m_graph, a, b, {c}, 4) + 2 > 6) {
                        const double least = OppositeSide(a, c, b, 90.0);
                        m_targets.push_back({a, b, least, 1.0, true, LeastSquareReaching(least)});
                        continue;
                    }
                    const double angle = octahedral ? 90.0 : AngleTarget(a, c, b);
                    m_angles.push_back({a, c, b, angle});
                    m_targets.push_back({a, b, OppositeSide(a, c, b, angle), 1.0, false});
                }
        }
    }

    // Four atoms a-c-d-b of one ring of up to eight atoms whose middle
    // bond joins two trigonal atoms lie flat and cis: the ring goes on
    // through a and b on the same side.
    void CollectCisBonds()
    {
        for (size_t c = 0; c < m_graph.atoms.size(); ++c) {
            if (m_graph.atoms[c]->m_hybrid != 3)
                continue;
            for (size_t d : m_graph.neighbours[c]) {
                if (d < c || m_graph.atoms[d]->m_hybrid != 3)
                    continue;
                for (size_t a : m_graph.neighbours[c])
                    for (size_t b : m_graph.neighbours[d])
                        if (a != d && b != c && a != b && m_distances[a][b] == 3 &&
                            PathLength(m_graph, a, b, {c, d}, 5) <= 5)
                            AddCis(a, c, d, b);
            }
        }
    }

    void AddCis(size_t a, size_t c, size_t d, size_t b)
    {
        const double ac = m_bondLength[a][c];
        const double cd = m_bondLength[c][d];
        const double db = m_bondLength[d][b];
        const double angleC = AngleTarget(a, c, d) * kPi / 180.0;
        const double angleD = AngleTarget(c, d, b) * kPi / 180.0;
        // In the plane: c at the origin, d along x, a and b above.
        const double ax = ac * std::cos(angleC);
        const double ay = ac * std::sin(angleC);
        const double bx = cd - db * std::cos(angleD);
        const double by = db * std::sin(angleD);
        m_targets.push_back({a, b, std::hypot(bx - ax, by - ay), 0.5, false});
    }

    void CollectApart()
    {
        const size_t n = m_graph.atoms.size();
        for (size_t i = 0; i < n; ++i)
            for (size_t k = i + 1; k < n; ++k)
                if (m_distances[i][k] >= 3) {
                    const double least = m_distances[i][k] == 3 ? kApartAtThree : kApartBeyond;
                    m_targets.push_back({i, k, least, 1.0, true, LeastSquareReaching(least)});
                }
    }

    void CollectPlanes()
    {
        for (size_t c = 0; c < m_graph.atoms.size(); ++c) {
            const std::vector<size_t>& list = m_graph.neighbours[c];
            if (m_graph.atoms[c]->m_hybrid == 3 && list.size() == 3)
                m_planes.push_back({c, list[0], list[1], list[2]});
        }
    }

    // The energy of positions x with `dim` coordinates per atom; the fourth
    // weighs squeeze4, the planes count in three dimensions only.
    double Energy(const std::vector<double>& x, size_t dim, double squeeze4,
                  std::vector<double>* pGradient) const
    {
        double energy = dim == 4 ? TargetEnergy<4>(x, pGradient) : TargetEnergy<3>(x, pGradient);
        for (const CSenseTarget& sense : m_senses)
            energy += SenseEnergy(x, dim, sense, pGradient);
        if (dim == 4) {
            for (size_t i = 0; i < m_graph.atoms.size(); ++i) {
                energy += squeeze4 * x[i * 4 + 3] * x[i * 4 + 3];
                if (pGradient)
                    (*pGradient)[i * 4 + 3] += 2.0 * squeeze4 * x[i * 4 + 3];
            }
            return energy;
        }
        for (const CPlane& p : m_planes)
            energy += PlaneEnergy(x, p, pGradient);
        return energy;
    }

    // The distance targets' share of Energy, the number of coordinates per
    // atom fixed when compiled: the minimisations evaluate it thousands of
    // times, each over every pair of the system.
    template <size_t kDim>
    double TargetEnergy(const std::vector<double>& x, std::vector<double>* pGradient) const
    {
        double energy = 0.0;
        for (const CTarget& t : m_targets) {
            const double* a = &x[t.i * kDim];
            const double* b = &x[t.k * kDim];
            const double squared = SquaredDistance<kDim>(a, b);
            // Most pairs kept apart are far enough: they add nothing, seen so
            // without a root.
            if (t.lowerOnly && squared >= t.metFromSquare)
                continue;
            const double r = std::max(std::sqrt(squared), 1e-9);
            const double gap = r - t.target;
            if (t.lowerOnly && gap >= 0.0)
                continue;
            energy += t.weight * gap * gap;
            if (!pGradient)
                continue;
            const double f = 2.0 * t.weight * gap / r;
            for (size_t c = 0; c < kDim; ++c) {
                (*pGradient)[t.i * kDim + c] += f * (a[c] - b[c]);
                (*pGradient)[t.k * kDim + c] -= f * (a[c] - b[c]);
            }
        }
        return energy;
    }

    // The least volume each centre with a sense keeps: a share of a regular
    // centre's with the bond lengths to its three neighbours.
    void SizeSenses()
    {
        for (CSenseTarget& sense : m_senses)
            sense.least = kLeastSenseShare * kRegularVolume * m_bondLength[sense.centre][sense.a] *
                          m_bondLength[sense.centre][sense.b] * m_bondLength[sense.centre][sense.c];
    }

    // The volume of the three neighbours about the centre, in the first three
    // of `dim` coordinates: in four dimensions the centre may still pass
    // through the plane of its neighbours, which is what lets a start of the
    // wrong sense reach the right one.
    static double SenseVolume(const std::vector<double>& x, size_t dim, const CSenseTarget& s,
                              std::array<Vec, 3>* pArms = nullptr)
    {
        std::array<Vec, 3> arms;
        const size_t ends[3] = {s.a, s.b, s.c};
        for (size_t e = 0; e < 3; ++e)
            for (size_t k = 0; k < 3; ++k)
                arms[e][k] = x[ends[e] * dim + k] - x[s.centre * dim + k];
        if (pArms)
            *pArms = arms;
        const Vec& a = arms[0];
        const Vec& b = arms[1];
        const Vec& c = arms[2];
        return a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
               a[2] * (b[0] * c[1] - b[1] * c[0]);
    }

    static double SenseEnergy(const std::vector<double>& x, size_t dim, const CSenseTarget& s,
                              std::vector<double>* pGradient)
    {
        std::array<Vec, 3> arms;
        const double gap = s.sign * SenseVolume(x, dim, s, &arms) - s.least;
        if (gap >= 0.0)
            return 0.0;
        if (pGradient) {
            auto cross = [](const Vec& u, const Vec& v) {
                return Vec{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                           u[0] * v[1] - u[1] * v[0]};
            };
            const Vec ga = cross(arms[1], arms[2]);
            const Vec gb = cross(arms[2], arms[0]);
            const Vec gc = cross(arms[0], arms[1]);
            const double f = 2.0 * gap * s.sign;
            for (size_t k = 0; k < 3; ++k) {
                (*pGradient)[s.a * dim + k] += f * ga[k];
                (*pGradient)[s.b * dim + k] += f * gb[k];
                (*pGradient)[s.c * dim + k] += f * gc[k];
                (*pGradient)[s.centre * dim + k] -= f * (ga[k] + gb[k] + gc[k]);
            }
        }
        return gap * gap;
    }

    static double PlaneEnergy(const std::vector<double>& x, const CPlane& p,
                              std::vector<double>* pGradient)
    {
        Vec a, b, c;
        for (size_t k = 0; k < 3; ++k) {
            a[k] = x[p.a * 3 + k] - x[p.centre * 3 + k];
            b[k] = x[p.b * 3 + k] - x[p.centre * 3 + k];
            c[k] = x[p.c * 3 + k] - x[p.centre * 3 + k];
        }
        auto cross = [](const Vec& u, const Vec& v) {
            return Vec{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                       u[0] * v[1] - u[1] * v[0]};
        };
        const Vec ga = cross(b, c);
        const double volume = a[0] * ga[0] + a[1] * ga[1] + a[2] * ga[2];
        if (pGradient) {
            const Vec gb = cross(c, a);
            const Vec gc = cross(a, b);
            for (size_t k = 0; k < 3; ++k) {
                (*pGradient)[p.a * 3 + k] += 2.0 * volume * ga[k];
                (*pGradient)[p.b * 3 + k] += 2.0 * volume * gb[k];
                (*pGradient)[p.c * 3 + k] += 2.0 * volume * gc[k];
                (*pGradient)[p.centre * 3 + k] -= 2.0 * volume * (ga[k] + gb[k] + gc[k]);
            }
        }
        return volume * volume;
    }

    void Minimise(std::vector<double>& x, size_t dim, double squeeze4) const
    {
        MinimiseByConjugateGradients(
            x,
            [this, dim, squeeze4](const std::vector<double>& at, std::vector<double>* pGradient) {
                return Energy(at, dim, squeeze4, pGradient);
            },
            kMostIterations);
    }

    std::vector<Vec> LayFrom(std::vector<double> x) const
    {
        const size_t n = m_graph.atoms.size();
        Minimise(x, 4, 0.0);
        Minimise(x, 4, 1.0);
        Minimise(x, 4, 20.0);
        std::vector<double> three(n * 3);
        for (size_t i = 0; i < n; ++i)
            for (size_t c = 0; c < 3; ++c)
                three[i * 3 + c] = x[i * 4 + c];
        return LayInThree(std::move(three));
    }

    std::vector<Vec> LayInThree(std::vector<double> three) const
    {
        const size_t n = m_graph.atoms.size();
        Minimise(three, 3, 0.0);
        std::vector<Vec> laid(n);
        for (size_t i = 0; i < n; ++i)
            for (size_t c = 0; c < 3; ++c)
                laid[i][c] = three[i * 3 + c];
        return laid;
    }

    bool Passes(const std::vector<Vec>& p) const
    {
        const size_t n = m_graph.atoms.size();
        for (size_t i = 0; i < n; ++i)
            for (size_t k = i + 1; k < n; ++k) {
                const double r = Distance(p[i].data(), p[k].data(), 3);
                if (m_graph.Bonded(i, k) && std::fabs(r - m_bondLength[i][k]) > kLaidBond)
                    return false;
                if (m_distances[i][k] >= 3 && r < kLaidApart)
                    return false;
            }
        for (const CAngle& a : m_angles) {
            Vec u, v;
            for (size_t c = 0; c < 3; ++c) {
                u[c] = p[a.a][c] - p[a.centre][c];
                v[c] = p[a.b][c] - p[a.centre][c];
            }
            if (std::fabs(AngleBetween(u, v) - a.degrees) > kLaidAngle)
                return false;
        }
        for (const CPlane& plane : m_planes)
            if (OutOfPlane(p, plane) > kLaidPlane)
                return false;
        std::vector<double> x;
        for (const Vec& q : p)
            x.insert(x.end(), q.begin(), q.end());
        return std::all_of(m_senses.begin(), m_senses.end(), [&x](const CSenseTarget& s) {
            return s.sign * SenseVolume(x, 3, s) > 0.0;
        });
    }

    // The distance of the centre from the plane of its three neighbours.
    static double OutOfPlane(const std::vector<Vec>& p, const CPlane& plane)
    {
        Vec u, v, w;
        for (size_t c = 0; c < 3; ++c) {
            u[c] = p[plane.b][c] - p[plane.a][c];
            v[c] = p[plane.c][c] - p[plane.a][c];
            w[c] = p[plane.centre][c] - p[plane.a][c];
        }
        const Vec n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                       u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length < 1e-9)
            return 0.0;
        return std::fabs(n[0] * w[0] + n[1] * w[1] + n[2] * w[2]) / length;
    }

    struct CAngle
    {
        size_t a;
        size_t centre;
        size_t b;
        double degrees;
    };

    // A start for a closed cage: the three eigenvectors of the bonds
    // (adjacency) matrix that follow the constant one.  They vary smoothly
    // over the shell, as the coordinates of a sphere do, so a fullerene
    // comes out as the hollow ball it is and the minimisation only refines
    // it; random starts tangle a shell of many rings.  Scaled so that the
    // bonds have their mean target length.
    std::vector<double> SpreadOverShell() const
    {
        const size_t n = m_graph.atoms.size();
        size_t shift = 0;
        for (const std::vector<size_t>& list : m_graph.neighbours)
            shift = std::max(shift, list.size());
        std::vector<std::vector<double>> found = {
            std::vector<double>(n, 1.0 / std::sqrt(static_cast<double>(n)))};
        for (size_t axis = 0; axis < 3; ++axis) {
            std::vector<double> v(n);
            for (size_t i = 0; i < n; ++i)
                v[i] = std::sin(1.0 + static_cast<double>(i * (axis + 2) + axis));
            for (int iteration = 0; iteration < 400; ++iteration) {
                // The shift makes every eigenvalue positive, so the largest
                // left after the ones found is the one that wins.
                std::vector<double> next(n);
                for (size_t i = 0; i < n; ++i) {
                    next[i] = static_cast<double>(shift) * v[i];
                    for (size_t j : m_graph.neighbours[i])
                        next[i] += v[j];
                }
                for (const std::vector<double>& f : found) {
                    double along = 0.0;
                    for (size_t i = 0; i < n; ++i)
                        along += next[i] * f[i];
                    for (size_t i = 0; i < n; ++i)
                        next[i] -= along * f[i];
                }
                double norm = 0.0;
                for (double x : next)
                    norm += x * x;
                norm = std::sqrt(norm);
                if (norm < 1e-12)
                    break;
                for (size_t i = 0; i < n; ++i)
                    v[i] = next[i] / norm;
            }
            found.push_back(v);
        }
        std::vector<double> x(n * 3);
        for (size_t i = 0; i < n; ++i)
            for (size_t c = 0; c < 3; ++c)
                x[i * 3 + c] = found[c + 1][i];
        double laid = 0.0;
        double wanted = 0.0;
        for (const CTarget& t : m_targets)
            if (m_graph.Bonded(t.i, t.k)) {
                laid += Distance(&x[t.i * 3], &x[t.k * 3], 3);
                wanted += t.target;
            }
        const double scale = laid > 1e-12 ? wanted / laid : 1.0;
        for (double& value : x)
            value *= scale;
        return x;
    }

    // Every atom bonded to three or more of the system: a closed shell of
    // rings, such as a fullerene, whose trigonal atoms cannot be flat.
    static bool IsClosedCage(const CGraph& graph)
    {
        return std::all_of(graph.neighbours.begin(), graph.neighbours.end(),
                           [](const std::vector<size_t>& list) { return list.size() >= 3; });
    }

    CGraph m_graph;
    bool m_closedCage = false;
    std::vector<Vec> m_placed;
    std::vector<std::vector<size_t>> m_distances;
    std::vector<std::vector<double>> m_bondLength;
    std::vector<CTarget> m_targets;
    std::vector<CAngle> m_angles;
    std::vector<CPlane> m_planes;
    std::vector<CSenseTarget> m_senses;
};

CGraph FragmentGraph(const CFragment& fragment)
{
    CGraph graph;
    for (const auto& pAtom : fragment.m_atoms) {
        pAtom->m_mark = static_cast<int32_t>(graph.atoms.size());
        graph.atoms.push_back(pAtom.get());
    }
    graph.neighbours.resize(graph.atoms.size());
    graph.links.resize(graph.atoms.size());
    for (const auto& pLink : fragment.m_links) {
        const CCenter* pA = pLink->AtomA();
        const CCenter* pB = pLink->AtomB();
        if (!pA || !pB || pA == pB)
            continue;
        const size_t a = static_cast<size_t>(pA->m_mark);
        const size_t b = static_cast<size_t>(pB->m_mark);
        if (a >= graph.atoms.size() || b >= graph.atoms.size() || graph.atoms[a] != pA ||
            graph.atoms[b] != pB || graph.Bonded(a, b))
            continue;
        graph.neighbours[a].push_back(b);
        graph.neighbours[b].push_back(a);
        graph.links[a].push_back(pLink.get());
        graph.links[b].push_back(pLink.get());
    }
    return graph;
}

// The system's atoms as a graph of their own, with the bonds among them.
CGraph SystemGraph(const CGraph& whole, const std::vector<size_t>& members)
{
    // The members ascend: a search among them, not a table over the whole
    // molecule for every one of its (perhaps thousands of) ring systems.
    auto localOf = [&members, &whole](size_t v) {
        const auto found = std::lower_bound(members.begin(), members.end(), v);
        return found != members.end() && *found == v ? static_cast<size_t>(found - members.begin())
                                                     : whole.atoms.size();
    };
    CGraph graph;
    graph.neighbours.resize(members.size());
    graph.links.resize(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        graph.atoms.push_back(whole.atoms[members[i]]);
        const size_t v = members[i];
        for (size_t j = 0; j < whole.neighbours[v].size(); ++j) {
            const size_t w = localOf(whole.neighbours[v][j]);
            if (w == whole.atoms.size())
                continue;
            graph.neighbours[i].push_back(w);
            graph.links[i].push_back(whole.links[v][j]);
        }
    }
    return graph;
}

bool CanBeLaid(const CGraph& system)
{
    if (system.atoms.size() > kMostSystemAtoms)
        return false;
    return std::none_of(system.atoms.begin(), system.atoms.end(), [](const CCenter* p) {
        return p->m_element < 1 || p->IsCentroid() || p->NumberOfParents() > 0;
    });
}

Vec PositionOf(const CCenter& atom)
{
    Vec p;
    atom.GetPosition(p.data());
    return p;
}

// Two ring bonds of a tetrahedral atom nearly in line: a ring fused onto a
// ring of three atoms laid along the small ring's plane rather than where
// its atoms' substituents go.
bool HasWideAngle(const CGraph& system, const std::vector<Vec>& p)
{
    for (size_t c = 0; c < system.atoms.size(); ++c) {
        if (system.atoms[c]->m_hybrid != 4)
            continue;
        const std::vector<size_t>& list = system.neighbours[c];
        for (size_t x = 0; x < list.size(); ++x)
            for (size_t y = x + 1; y < list.size(); ++y) {
                Vec u, v;
                for (size_t d = 0; d < 3; ++d) {
                    u[d] = p[list[x]][d] - p[c][d];
                    v[d] = p[list[y]][d] - p[c][d];
                }
                if (AngleBetween(u, v) > kWideTetrahedralAngle)
                    return true;
            }
    }
    return false;
}

bool IsMisplaced(const CGraph& system)
{
    const size_t n = system.atoms.size();
    std::vector<Vec> p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = PositionOf(*system.atoms[i]);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < system.neighbours[i].size(); ++j) {
            const double r = Distance(p[i].data(), p[system.neighbours[i][j]].data(), 3);
            if (IsMisplacedBond(*system.links[i][j], r))
                return true;
        }
    auto angleApart = [&system](size_t i, size_t k) {
        if (system.Bonded(i, k))
            return false;
        for (size_t j : system.neighbours[i])
            if (system.Bonded(j, k))
                return true;
        return false;
    };
    for (size_t i = 0; i < n; ++i)
        for (size_t k = i + 1; k < n; ++k) {
            const double r = Distance(p[i].data(), p[k].data(), 3);
            if (r < kCrowdedRingAtoms && !system.Bonded(i, k) && !angleApart(i, k))
                return true;
            if (r < kNarrowAngleSide && angleApart(i, k))
                return true;
        }
    return HasWideAngle(system, p);
}

// The fragment as a graph, each atom's scratch mark as it was.
CGraph GraphKeepingMarks(const CFragment& fragment)
{
    std::vector<int32_t> marks;
    for (const auto& pAtom : fragment.m_atoms)
        marks.push_back(pAtom->m_mark);
    CGraph whole = FragmentGraph(fragment);
    for (size_t i = 0; i < marks.size(); ++i)
        fragment.m_atoms[i]->m_mark = marks[i];
    return whole;
}

// The atom numbers of each ring system of the graph.
std::vector<std::vector<size_t>> RingSystemMembers(const CGraph& whole)
{
    const std::vector<int> number = RingSystemNumbers(whole);
    const int count = number.empty() ? 0 : *std::max_element(number.begin(), number.end()) + 1;
    std::vector<std::vector<size_t>> members(static_cast<size_t>(count));
    for (size_t i = 0; i < number.size(); ++i)
        if (number[i] >= 0)
            members[static_cast<size_t>(number[i])].push_back(i);
    return members;
}

std::vector<Vec> PlacedPositions(const CGraph& system)
{
    std::vector<Vec> placed;
    for (const CCenter* pAtom : system.atoms)
        placed.push_back(PositionOf(*pAtom));
    return placed;
}

// The senses of the centres of one system in its own atom numbers; false
// when a centre or one of its neighbours lies outside it.
bool SenseTargetsOf(const CGraph& system, const std::vector<CRingCentreSense>& senses,
                    std::vector<CSenseTarget>& targets)
{
    auto local = [&system](const CCenter* pAtom) {
        return static_cast<size_t>(std::find(system.atoms.begin(), system.atoms.end(), pAtom) -
                                   system.atoms.begin());
    };
    const size_t n = system.atoms.size();
    for (const CRingCentreSense& sense : senses) {
        const size_t centre = local(sense.pCentre);
        if (centre == n)
            continue;
        CSenseTarget target{centre, local(sense.neighbours[0]), local(sense.neighbours[1]),
                            local(sense.neighbours[2]), sense.sign, 0.0};
        if (target.a == n || target.b == n || target.c == n)
            return false;
        targets.push_back(target);
    }
    return true;
}

} // namespace

std::vector<CLaidRingSystem> LayMisplacedRingSystems(const CFragment& fragment)
{
    const CGraph whole = GraphKeepingMarks(fragment);
    std::vector<CLaidRingSystem> laid;
    for (const std::vector<size_t>& list : RingSystemMembers(whole)) {
        CGraph system = SystemGraph(whole, list);
        if (!CanBeLaid(system) || !IsMisplaced(system))
            continue;
        const std::vector<Vec> placed = PlacedPositions(system);
        std::vector<CCenter*> atoms = system.atoms;
        std::vector<Vec> positions = CRingSystemLayout(std::move(system), placed).Lay();
        if (!positions.empty())
            laid.push_back({std::move(atoms), std::move(positions)});
    }
    return laid;
}

bool IsRingSystemMisplacedAt(const CFragment& fragment, const std::vector<const CCenter*>& atoms)
{
    const CGraph whole = GraphKeepingMarks(fragment);
    for (const std::vector<size_t>& list : RingSystemMembers(whole)) {
        const bool through = std::any_of(list.begin(), list.end(), [&whole, &atoms](size_t i) {
            return std::find(atoms.begin(), atoms.end(), whole.atoms[i]) != atoms.end();
        });
        if (!through)
            continue;
        const CGraph system = SystemGraph(whole, list);
        if (CanBeLaid(system) && IsMisplaced(system))
            return true;
    }
    return false;
}

std::vector<CLaidRingSystem> LayRingSystemsWithSenses(const CFragment& fragment,
                                                      const std::vector<CRingCentreSense>& senses)
{
    const CGraph whole = GraphKeepingMarks(fragment);
    std::vector<CLaidRingSystem> laid;
    for (const std::vector<size_t>& list : RingSystemMembers(whole)) {
        CGraph system = SystemGraph(whole, list);
        std::vector<CSenseTarget> targets;
        if (!SenseTargetsOf(system, senses, targets))
            return {};
        if (targets.empty())
            continue;
        if (!CanBeLaid(system))
            return {};
        const std::vector<Vec> placed = PlacedPositions(system);
        std::vector<CCenter*> atoms = system.atoms;
        std::vector<Vec> positions =
            CRingSystemLayout(std::move(system), placed, std::move(targets)).Lay();
        if (positions.empty())
            return {};
        laid.push_back({std::move(atoms), std::move(positions)});
    }
    return laid;
}

void MinimiseByConjugateGradients(
    std::vector<double>& x,
    const std::function<double(const std::vector<double>&, std::vector<double>*)>& energyOf,
    int mostIterations)
{
    const size_t size = x.size();
    std::vector<double> gradient(size, 0.0);
    double energy = energyOf(x, &gradient);
    std::vector<double> direction(size);
    for (size_t i = 0; i < size; ++i)
        direction[i] = -gradient[i];
    std::vector<double> trial(size);
    std::vector<double> nextGradient(size);
    double step = 0.1;
    for (int iteration = 0; iteration < mostIterations; ++iteration) {
        double squared = 0.0;
        double slope = 0.0;
        for (size_t i = 0; i < size; ++i) {
            squared += gradient[i] * gradient[i];
            slope += gradient[i] * direction[i];
        }
        if (squared < 1e-12 || energy < 1e-12)
            return;
        if (slope >= 0.0) {
            for (size_t i = 0; i < size; ++i)
                direction[i] = -gradient[i];
            slope = -squared;
        }
        double longest = 0.0;
        for (double d : direction)
            longest = std::max(longest, std::fabs(d));
        // No atom moves more than half an angstrom in one step.
        step = std::min(step * 4.0, 0.5 / longest);
        double next = 0.0;
        for (;;) {
            for (size_t i = 0; i < size; ++i)
                trial[i] = x[i] + step * direction[i];
            next = energyOf(trial, nullptr);
            if (next <= energy + 1e-4 * step * slope || step < 1e-14)
                break;
            step *= 0.5;
        }
        if (next >= energy)
            return;
        x.swap(trial);
        energy = next;
        std::fill(nextGradient.begin(), nextGradient.end(), 0.0);
        energyOf(x, &nextGradient);
        double numerator = 0.0;
        for (size_t i = 0; i < size; ++i)
            numerator += nextGradient[i] * (nextGradient[i] - gradient[i]);
        const double beta = std::max(0.0, numerator / squared);
        for (size_t i = 0; i < size; ++i)
            direction[i] = -nextGradient[i] + beta * direction[i];
        gradient.swap(nextGradient);
    }
}
