// The free-valence placement of CCenter and its direction templates.
#include "core/model/Center.h"

#include "core/builder/AdjustUnfilledValence.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "util/VectorMath.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

// The template constants are the rounded values the builder has always used,
// not the exact roots, so that placed geometries stay reproducible.
constexpr double kRoot3 = 1.732;
constexpr double kTwoRoot2 = 2.828;
constexpr double kRoot2 = 1.414;
constexpr double kHalfRoot2 = 0.707;
constexpr double kThreeHalvesRoot2 = 2.121;
constexpr Vec kE = {1.0, 0.0, 0.0};

Vec operator+(const Vec& a, const Vec& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

Vec operator-(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec operator*(double f, const Vec& v)
{
    return {f * v[0], f * v[1], f * v[2]};
}

Vec Cross(const Vec& a, const Vec& b)
{
    Vec out;
    crossProduct3d(a.data(), b.data(), out.data());
    return out;
}

// Normalised copy; a vector too short to normalise comes back as the
// normalisation leaves it.
Vec Unit(Vec v)
{
    normalizeVector3d(v.data());
    return v;
}

bool CanNormalize(Vec v)
{
    return normalizeVector3d(v.data()) == 1;
}

Vec Perpendicular(const Vec& v)
{
    Vec out;
    perpendicularVector3d(v.data(), out.data());
    return out;
}

double Distance(const Vec& a, const Vec& b)
{
    return distance3d(a.data(), b.data());
}

// The atom, its position and its bonded neighbours with the unit vectors
// u[i] = unit(A - N[i]) pointing from each neighbour to the atom.
struct CSite
{
    explicit CSite(CCenter& center) : atom(center)
    {
        atom.GetPosition(position.data());
        atom.GetNeighbors(neighbors);
        for (CCenter* pNeighbor : neighbors) {
            Vec n;
            pNeighbor->GetPosition(n.data());
            neighborPositions.push_back(n);
            u.push_back(Unit(position - n));
        }
    }

    size_t Count() const { return neighbors.size(); }

    CCenter& atom;
    Vec position{};
    std::vector<CCenter*> neighbors;
    std::vector<Vec> neighborPositions;
    std::vector<Vec> u;
};

// Creates one free valence per direction, in order: the atom, its residue
// membership, the bond, then the standard length.
void Place(CCenter& atom, const std::vector<Vec>& directions, CreatedEntities& created)
{
    Vec a;
    atom.GetPosition(a.data());
    for (const Vec& direction : directions) {
        const Vec p = a + direction;
        CMeta* pResidue = atom.Residue();
        std::string name = pResidue ? atom.HydrogenName() : std::string();
        auto pHydrogen = std::make_unique<CCenter>(std::move(name), 1, 1, 0, 0, atom.m_segment,
                                                   pResidue ? 0 : 1, -1, p[0], p[1], p[2]);
        pHydrogen->SetModelWord(atom.GetModel());
        CCenter* pHydrogenView = pHydrogen.get();
        created.push_back(std::move(pHydrogen));
        if (pResidue)
            pHydrogenView->AddChild(pResidue);

        auto pLink =
            std::make_unique<CLink>(std::string(), &atom, pHydrogenView, CLink::kSingle, -1);
        pLink->SetModelWord(atom.GetModel());
        CLink* pLinkView = pLink.get();
        created.push_back(std::move(pLink));
        AdjustUnfilledValence(pLinkView, nullptr, 0.0);
    }
}

// The four directions of a regular tetrahedron about the x axis; the
// one-neighbour templates turn its x axis onto the existing bond.
const Vec kTetrahedron[4] = {{kHalfRoot2, -kRoot3, 1.0},
                             {kHalfRoot2, kRoot3, 1.0},
                             {kHalfRoot2, 0.0, -2.0},
                             {-kThreeHalvesRoot2, 0.0, 0.0}};

std::vector<Vec> LinearDirections(const CSite& site, int count)
{
    if (count == 1)
        return {site.Count() >= 1 ? site.position - site.neighborPositions[0] : kE};
    if (count == 2)
        return {kE, -1.0 * kE};
    return {};
}

std::vector<Vec> TrigonalDirections(const CSite& site, int count)
{
    const Vec kLower = {1.0, -kRoot3, 0.0};
    const Vec kUpper = {1.0, kRoot3, 0.0};
    if (count == 3)
        return {kLower, kUpper, {-2.0, 0.0, 0.0}};
    if (count != 1 && count != 2)
        return {};
    if (site.Count() == 0)
        return count == 1 ? std::vector<Vec>{kE} : std::vector<Vec>{kLower, kUpper};
    if (count == 1 && site.Count() >= 2) {
        const Vec middle = 0.5 * (site.neighborPositions[0] + site.neighborPositions[1]);
        if (Distance(middle, site.position) > 0.01)
            return {site.position - middle};
        if (Distance(site.neighborPositions[0], site.position) > 0.01)
            return {Perpendicular(site.neighborPositions[0] - site.position)};
        return {kE};
    }
    // In the plane of the first bond and its reference plane, 120 degrees
    // from the bond to the first neighbour.
    const Vec d = site.u[0];
    Vec n = {0.0, 0.0, 0.0};
    std::vector<CLink*> links;
    if (site.atom.GetLinks(links) > 0)
        links[0]->AxisY(n.data());
    const Vec w = Unit(Cross(d, n));
    if (count == 1)
        return {d + kRoot3 * w};
    return {d + kRoot3 * w, d - kRoot3 * w};
}

std::vector<Vec> TetrahedralDirections(const CSite& site, int count)
{
    const size_t neighbors = site.Count();
    if (neighbors == 0) {
        switch (count) {
        case 1:
            return {kE};
        case 2:
            return {{1.0, kRoot2, 0.0}, {1.0, -kRoot2, 0.0}};
        case 3:
            return {kTetrahedron[0], kTetrahedron[1], kTetrahedron[2]};
        case 4:
            return {kTetrahedron[0], kTetrahedron[1], kTetrahedron[2], kTetrahedron[3]};
        default:
            return {};
        }
    }
    const Vec& u0 = site.u[0];
    const Vec w = Perpendicular(u0);
    const Vec v = Unit(Cross(u0, w));
    if (neighbors == 1) {
        switch (count) {
        case 1:
            return {u0 + kTwoRoot2 * w};
        case 2:
            return {kHalfRoot2 * u0 + kRoot3 * w + v, kHalfRoot2 * u0 - kRoot3 * w + v};
        case 3:
            return {kHalfRoot2 * u0 + kRoot3 * w + v, kHalfRoot2 * u0 - kRoot3 * w + v,
                    kHalfRoot2 * u0 - 2.0 * v};
        default:
            return {};
        }
    }
    if (neighbors == 2 && (count == 1 || count == 2)) {
        const Vec sum = u0 + site.u[1];
        if (!CanNormalize(sum))
            return {}; // the two bonds point in opposite directions
        const Vec s = Unit(sum);
        const Vec c = Unit(Cross(u0, s));
        if (count == 1)
            return {s + kRoot2 * c};
        return {s + kRoot2 * c, s - kRoot2 * c};
    }
    if (neighbors == 3 && count == 1) {
        const Vec& u1 = site.u[1];
        const Vec& u2 = site.u[2];
        const Vec c1 = Cross(u0, u1);
        const Vec c2 = Cross(u0, u2);
        if (std::fabs(dotProduct3d(c1.data(), u2.data())) > 0.1)
            return {u0 + u1 + u2};
        if (CanNormalize(c1))
            return {Unit(c1)};
        if (CanNormalize(c2))
            return {Unit(c2)};
        return {w};
    }
    return {};
}

} // namespace

void CCenter::AddLinearFreeValences(int count, CreatedEntities& created)
{
    Place(*this, LinearDirections(CSite(*this), count), created);
}

void CCenter::AddTrigonalFreeValences(int count, CreatedEntities& created)
{
    Place(*this, TrigonalDirections(CSite(*this), count), created);
}

void CCenter::AddTetrahedralFreeValences(int count, CreatedEntities& created)
{
    Place(*this, TetrahedralDirections(CSite(*this), count), created);
}
