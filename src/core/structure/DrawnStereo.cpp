#include "core/structure/DrawnStereo.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/structure/Smiles.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Vec = std::array<double, 3>;

// A drawn substituent closer than this fraction of its bond length to the
// line of its double bond shows no side.
constexpr double kLeastSideways = 0.1;
// Three bonds of a drawn centre spanning less than this fraction of the
// volume of their lengths lie in a plane with its wedge; a plain bond then
// leans out of the drawing's plane by this fraction of its length.
constexpr double kLeastVolume = 0.02;
constexpr double kLean = 0.2;

Vec operator-(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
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

// Where a neighbour of a drawn centre stands seen from the centre: its drawn
// place, raised toward the viewer by a wedge and lowered by a hash, by the
// bond's drawn length, when the bond's narrow end is the centre.  A wedge
// describes its narrow end only, so a bond whose narrow end is the
// neighbour, and every plain bond, lies in the plane of the drawing.
Vec DrawnArm(const CCenter& centre, const CCenter& neighbour)
{
    Vec arm = Flat(PositionOf(neighbour)) - Flat(PositionOf(centre));
    const CLink* pLink = CSmiles::LinkBetween(&neighbour, &centre);
    if (pLink && pLink->AtomA() == &centre) {
        if (pLink->m_stereo == CLink::kStereoUp)
            arm[2] = Length(arm);
        else if (pLink->m_stereo == CLink::kStereoDown)
            arm[2] = -Length(arm);
    }
    return arm;
}

// +1 or -1: the sign of the volume the neighbours, in the order given, span
// as the wedges at the centre draw them; 0 when the drawing leaves it open.
// Three neighbours span the volume of their bond vectors.  Four span that of
// their tetrahedron, which is read from the turn of the three beside a wedged
// one around the centre, as seen from the wedged one: the positions of the
// three alone mislead when they lie on one side of the centre.  Seen from
// the first neighbour, the other three turning anticlockwise is negative.
int DrawnVolumeSign(const CCenter& centre, const std::vector<CCenter*>& neighbours)
{
    std::vector<Vec> arms;
    for (const CCenter* pNeighbour : neighbours)
        arms.push_back(DrawnArm(centre, *pNeighbour));
    if (arms.size() == 3) {
        double volume = Dot(arms[0], Cross(arms[1], arms[2]));
        double scale = 1.0;
        double lift = 0.0;
        for (const Vec& arm : arms) {
            scale *= Length(arm);
            lift += arm[2];
        }
        // Two plain bonds drawn along one line (a T-shaped centre, common in
        // drawings of fused rings) span no volume with the wedge: they lean
        // away from the wedges, as the fourth place stands with them.
        if (std::fabs(volume) < kLeastVolume * scale && lift != 0.0) {
            for (Vec& arm : arms)
                if (arm[2] == 0.0)
                    arm[2] = (lift > 0.0 ? -kLean : kLean) * Length(arm);
            volume = Dot(arms[0], Cross(arms[1], arms[2]));
        }
        return volume > 0.0 ? 1 : volume < 0.0 ? -1 : 0;
    }
    const auto wedged =
        std::find_if(arms.begin(), arms.end(), [](const Vec& arm) { return arm[2] != 0.0; });
    if (wedged == arms.end())
        return 0;
    const size_t w = static_cast<size_t>(wedged - arms.begin());
    std::vector<double> angles;
    for (size_t i = 0; i < arms.size(); ++i)
        if (i != w)
            angles.push_back(std::atan2(arms[i][1], arms[i][0]));
    auto turn = [](double from, double to) {
        return std::fmod(to - from + 4.0 * M_PI, 2.0 * M_PI);
    };
    const double toSecond = turn(angles[0], angles[1]);
    const double toThird = turn(angles[0], angles[2]);
    if (toSecond < 1e-6 || toThird < 1e-6 || std::fabs(toSecond - toThird) < 1e-6)
        return 0;
    // Anticlockwise as the viewer sees them, and so as a wedge toward the
    // viewer sees them; a hash sees them from behind.
    const bool anticlockwise = (toSecond < toThird) == (arms[w][2] > 0.0);
    int sign = anticlockwise ? -1 : 1;
    // The wedged neighbour moves from the front to its place.
    if (w % 2 == 1)
        sign = -sign;
    return sign;
}

// The part of v across the unit axis, or zero when v runs almost along it.
Vec Sideways(const Vec& v, const Vec& axis)
{
    const Vec across = v - Dot(v, axis) * axis;
    return Length(across) < kLeastSideways * Length(v) ? Vec{0.0, 0.0, 0.0} : across;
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
    const int sign = DrawnVolumeSign(atom, centre.neighbours);
    if (sign == 0)
        return;
    centre.positive = sign > 0;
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

std::vector<CCenter*> CDrawnStereo::Centres() const
{
    std::vector<CCenter*> atoms;
    for (const CCentre& centre : m_centres)
        atoms.push_back(centre.pAtom);
    return atoms;
}

int CDrawnStereo::DrawnSense(const CCenter& atom, const std::vector<const CCenter*>& order) const
{
    const auto found = std::find_if(m_centres.begin(), m_centres.end(),
                                    [&atom](const CCentre& c) { return c.pAtom == &atom; });
    if (found == m_centres.end() || order.size() != 4)
        return 0;
    const std::vector<CCenter*>& drawn = found->neighbours;
    // Of three drawn bonds a, b, c with the fourth place opposite their sum,
    // the tetrahedron a, b, c, fourth spans the opposite sign of a, b, c.
    int sense = found->positive ? 1 : -1;
    if (drawn.size() == 3)
        sense = -sense;
    // The places of the order's atoms in the drawn order, the undrawn one last.
    std::array<size_t, 4> place{};
    bool undrawnSeen = false;
    for (size_t i = 0; i < 4; ++i) {
        const auto at = std::find(drawn.begin(), drawn.end(), order[i]);
        if (at != drawn.end()) {
            place[i] = static_cast<size_t>(at - drawn.begin());
        } else {
            if (drawn.size() != 3 || undrawnSeen)
                return 0;
            undrawnSeen = true;
            place[i] = 3;
        }
    }
    // Each exchange of two places turns the sense.
    for (size_t i = 0; i < 4; ++i)
        for (size_t k = i + 1; k < 4; ++k) {
            if (place[i] == place[k])
                return 0;
            if (place[i] > place[k])
                sense = -sense;
        }
    return sense;
}
