#include "core/structure/DrawnStereo.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/structure/SmilesSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

namespace {

using Vec = std::array<double, 3>;

// A drawn substituent closer than this fraction of its bond length to the
// line of its double bond shows no side.
constexpr double kLeastSideways = 0.1;

Vec operator-(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec operator+(const Vec& a, const Vec& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

Vec operator*(double f, const Vec& v)
{
    return {f * v[0], f * v[1], f * v[2]};
}

double Dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec Cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Length(const Vec& v)
{
    return std::sqrt(Dot(v, v));
}

Vec Unit(const Vec& v)
{
    const double length = Length(v);
    return length < 1e-12 ? Vec{0.0, 0.0, 0.0} : (1.0 / length) * v;
}

Vec PositionOf(const CCenter& atom)
{
    Vec p;
    atom.GetPosition(p.data());
    return p;
}

Vec Flat(Vec v)
{
    v[2] = 0.0;
    return v;
}

// The volume the neighbours span: of the tetrahedron of four neighbours, or
// of the three bond vectors of a centre with three.
double SpannedVolume(const CCenter& centre, const std::vector<CCenter*>& neighbours)
{
    const Vec origin = neighbours.size() == 4 ? PositionOf(*neighbours[0]) : PositionOf(centre);
    const size_t first = neighbours.size() == 4 ? 1 : 0;
    const Vec a = PositionOf(*neighbours[first]) - origin;
    const Vec b = PositionOf(*neighbours[first + 1]) - origin;
    const Vec c = PositionOf(*neighbours[first + 2]) - origin;
    return Dot(a, Cross(b, c));
}

// The part of v across the unit axis, or zero when v runs almost along it.
Vec Sideways(const Vec& v, const Vec& axis)
{
    const Vec across = v - Dot(v, axis) * axis;
    return Length(across) < kLeastSideways * Length(v) ? Vec{0.0, 0.0, 0.0} : across;
}

// The atoms reached from `start` without passing `barrier`; empty when they
// reach `barrier` again (start and barrier share a ring).  Ligand centres,
// which follow their parents, are passed through but not answered.
std::vector<CCenter*> SideOf(const CCenter& barrier, CCenter& start)
{
    std::vector<CCenter*> side = {&start};
    std::unordered_set<const CCenter*> seen = {&barrier, &start};
    for (size_t i = 0; i < side.size(); ++i) {
        std::vector<CCenter*> next;
        side[i]->GetConnectedAtoms(next);
        for (CCenter* pAtom : next) {
            if (pAtom == &barrier && side[i] != &start)
                return {};
            if (seen.insert(pAtom).second)
                side.push_back(pAtom);
        }
    }
    side.erase(std::remove_if(side.begin(), side.end(),
                              [](const CCenter* p) { return p->NumberOfParents() > 0; }),
               side.end());
    return side;
}

void Turn(const std::vector<CCenter*>& atoms, const Vec& origin, const Vec& axis, double angle)
{
    for (CCenter* pAtom : atoms) {
        Vec p = PositionOf(*pAtom);
        RotatePoint(p.data(), origin.data(), axis.data(), angle);
        pAtom->SetPosition(p.data());
    }
}

// Exchanges the places of two substituents that lie on no ring with the
// centre, or moves the only such substituent of a centre with three
// neighbours to the free fourth place: a half turn about the line halfway
// between the two places.  Each side moves rigidly.
void Invert(CCenter& centre)
{
    std::vector<CCenter*> neighbours;
    centre.GetNeighbors(neighbours);
    std::vector<std::vector<CCenter*>> open;
    std::vector<CCenter*> ringed;
    for (CCenter* pNeighbour : neighbours) {
        std::vector<CCenter*> side = SideOf(centre, *pNeighbour);
        if (side.empty())
            ringed.push_back(pNeighbour);
        else
            open.push_back(std::move(side));
    }
    // The smallest sides move: the fewest atoms change place.
    std::sort(open.begin(), open.end(),
              [](const auto& a, const auto& b) { return a.size() < b.size(); });
    const Vec c = PositionOf(centre);
    if (open.size() >= 2) {
        const Vec axis =
            Unit(Unit(PositionOf(*open[0][0]) - c) + Unit(PositionOf(*open[1][0]) - c));
        if (Length(axis) == 0.0)
            return;
        Turn(open[0], c, axis, M_PI);
        Turn(open[1], c, axis, M_PI);
    } else if (open.size() == 1 && ringed.size() == 2) {
        const Vec axis =
            Unit(-1.0 * (Unit(PositionOf(*ringed[0]) - c) + Unit(PositionOf(*ringed[1]) - c)));
        if (Length(axis) == 0.0)
            return;
        Turn(open[0], c, axis, M_PI);
    }
}

} // namespace

void CDrawnStereo::Take(const CFragment& fragment)
{
    m_centres.clear();
    m_doubleBonds.clear();
    for (const auto& pLink : fragment.m_links) {
        CCenter* pA = pLink->AtomA();
        CCenter* pB = pLink->AtomB();
        if (!pA || !pB)
            continue;
        // The narrow end of a wedge is the atom it describes.
        if (pLink->m_stereo == CLink::kStereoUp || pLink->m_stereo == CLink::kStereoDown)
            TakeCentre(*pA);
        if (pLink->m_bondType == CLink::kDouble)
            TakeDoubleBond(*pA, *pB);
    }
}

void CDrawnStereo::TakeCentre(CCenter& atom)
{
    if (std::any_of(m_centres.begin(), m_centres.end(),
                    [&atom](const CCentre& c) { return c.pAtom == &atom; }))
        return;
    CCentre centre;
    centre.pAtom = &atom;
    atom.GetNeighbors(centre.neighbours);
    if (centre.neighbours.size() != 3 && centre.neighbours.size() != 4)
        return;
    const double volume = SpannedVolume(atom, centre.neighbours);
    if (volume == 0.0)
        return;
    centre.positive = volume > 0.0;
    m_centres.push_back(std::move(centre));
}

void CDrawnStereo::TakeDoubleBond(CCenter& atomA, CCenter& atomB)
{
    CDoubleBond bond{&atomA, &atomB, nullptr, nullptr, false};
    std::vector<CCenter*> neighbours;
    atomA.GetNeighbors(neighbours);
    for (CCenter* p : neighbours)
        if (p != &atomB && !bond.pNextToA)
            bond.pNextToA = p;
    atomB.GetNeighbors(neighbours);
    for (CCenter* p : neighbours)
        if (p != &atomA && !bond.pNextToB)
            bond.pNextToB = p;
    if (!bond.pNextToA || !bond.pNextToB)
        return;
    const Vec a = Flat(PositionOf(atomA));
    const Vec b = Flat(PositionOf(atomB));
    const Vec axis = Unit(b - a);
    const Vec sideA = Sideways(Flat(PositionOf(*bond.pNextToA)) - a, axis);
    const Vec sideB = Sideways(Flat(PositionOf(*bond.pNextToB)) - b, axis);
    if (Length(axis) == 0.0 || Length(sideA) == 0.0 || Length(sideB) == 0.0)
        return;
    bond.cis = Dot(sideA, sideB) > 0.0;
    m_doubleBonds.push_back(bond);
}

void CDrawnStereo::Restore(CFragment& fragment) const
{
    for (const CDoubleBond& bond : m_doubleBonds) {
        const Vec a = PositionOf(*bond.pA);
        const Vec axis = Unit(PositionOf(*bond.pB) - a);
        const Vec sideA = Sideways(PositionOf(*bond.pNextToA) - a, axis);
        const Vec sideB = Sideways(PositionOf(*bond.pNextToB) - PositionOf(*bond.pB), axis);
        if (Length(axis) == 0.0 || Length(sideA) == 0.0 || Length(sideB) == 0.0)
            continue;
        const double angle = std::atan2(Dot(axis, Cross(sideA, sideB)), Dot(sideA, sideB));
        if ((std::cos(angle) > 0.0) == bond.cis)
            continue;
        // B's side turns until its substituent lies in the plane, on the
        // drawn side.
        const std::vector<CCenter*> side = SideOf(*bond.pA, *bond.pB);
        Turn(side, a, axis, (bond.cis ? 0.0 : M_PI) - angle);
    }
    // Turns about double bonds move whole sides rigidly, so the centres are
    // judged after them.
    for (const CCentre& centre : m_centres) {
        const double volume = SpannedVolume(*centre.pAtom, centre.neighbours);
        if (volume != 0.0 && (volume > 0.0) != centre.positive)
            Invert(*centre.pAtom);
    }
    fragment.UpdateLinks();
}
