/*
 * Turns one side of a molecule about its selected bond, either to a given dihedral angle or to the
 * nearest preferred one. Both entry points measure the present torsion from atom positions, work
 * out the difference in degrees and pass it to a common turning step. The snapping path first
 * looks for a secondary amide and hands that case to the path with an explicit target. The atoms
 * to move come from the geometry's rotating side, which must be set up beforehand, its first two
 * entries being the bond's atoms.
 */
#include "core/builder/TorsionSnap.h"

#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "util/VectorMath.h"

#include <cmath>
#include <vector>

namespace {

// Torsions are handled in degrees, while the neighbour window below stays in radians.
constexpr double kDegreesPerRadian = 57.29577951308232;
// A reference neighbour must make a real angle with the bond: one almost
// along the bond axis gives no usable torsion.
constexpr double kMinNeighbourAngle = 0.1;
// About 172.7 degrees; the lower limit is about 5.7 degrees.
constexpr double kMaxNeighbourAngle = 3.01415;
constexpr int kTrigonal = 3;
constexpr int kTetrahedral = 4;
constexpr int kSixCoordinate = 6;
constexpr int kHydrogen = 1;
constexpr int kCarbon = 6;
constexpr int kNitrogen = 7;
constexpr int kOxygen = 8;

double DihedralDegrees(const CCenter* pA, const CCenter* pB, const CCenter* pC, const CCenter* pD)
{
    double a[3];
    double b[3];
    double c[3];
    double d[3];
    pA->GetPosition(a);
    pB->GetPosition(b);
    pC->GetPosition(c);
    pD->GetPosition(d);
    return dihedralAngle3d(a, b, c, d) * kDegreesPerRadian;
}

double AngleRadians(const CCenter* pA, const CCenter* pB, const CCenter* pC)
{
    double a[3];
    double b[3];
    double c[3];
    pA->GetPosition(a);
    pB->GetPosition(b);
    pC->GetPosition(c);
    return pointAngle3d(a, b, c);
}

// The first bonded neighbour of the atom, in its child order, other than
// `pPartner`; with `windowed` only one whose angle to the bond lies inside
// the window.
const CCenter* ReferenceNeighbour(const CCenter* pAtom, const CCenter* pPartner, bool windowed)
{
    for (size_t i = 0; i < pAtom->NumberOfChildren(); ++i) {
        const CCenter* pNeighbour = pAtom->Neighbor(static_cast<int>(i));
        if (!pNeighbour || pNeighbour == pPartner)
            continue;
        if (!windowed)
            return pNeighbour;
        const double angle = AngleRadians(pNeighbour, pAtom, pPartner);
        if (angle > kMinNeighbourAngle && angle < kMaxNeighbourAngle)
            return pNeighbour;
    }
    // Null makes SnapTorsion leave the bond alone, since no torsion can be measured from this end.
    return nullptr;
}

// Zero counts as positive, so an exactly eclipsed tetrahedral pair turns to +60 and not to a
// target of 0.
double SignOf(double value)
{
    return value >= 0.0 ? 1.0 : -1.0;
}

void TurnSide(CGeometry& geometry, double degrees, BondFrames frames = BondFrames::Refresh)
{
    // A copy, so the list handed on stays the same whatever the turn does to the geometry's own
    // list.
    const std::vector<CCenter*> side = geometry.m_rotatingSide;
    if (frames == BondFrames::Refresh)
        geometry.RotateAtoms(side[0], side[1], degrees, side);
    else
        geometry.TurnAtoms(side[0], side[1], degrees, side);
}

// A secondary amide across the selected bond: its carbonyl oxygen and the one
// hydrogen on the nitrogen, or false.
bool FindAmide(const CGeometry& geometry, const CCenter* pCarbon, const CCenter* pNitrogen,
               const CCenter*& pOxygen, const CCenter*& pHydrogen)
{
    pOxygen = nullptr;
    pHydrogen = nullptr;
    const CLink* pSelected = geometry.m_pSelectedLink;
    std::vector<CLink*> links;
    pCarbon->GetLinks(links);
    for (const CLink* pLink : links) {
        const CCenter* pOther = pLink->OtherAtom(pCarbon);
        if (pLink != pSelected && pLink->m_bondType == CLink::kDouble && pOther &&
            pOther->m_element == kOxygen) {
            pOxygen = pOther;
            break;
        }
    }
    int hydrogens = 0;
    pNitrogen->GetLinks(links);
    for (const CLink* pLink : links) {
        const CCenter* pOther = pLink->OtherAtom(pNitrogen);
        if (pLink != pSelected && pLink->m_bondType == CLink::kSingle && pOther &&
            pOther->IsHydrogen()) {
            // Counted to the end without a break: an NH2 nitrogen gives 2 and is rejected below,
            // because it has no single hydrogen to place trans.
            ++hydrogens;
            pHydrogen = pOther;
        }
    }
    return hydrogens == 1 && pOxygen;
}

} // namespace

void SetTorsion(CGeometry& geometry, const CCenter* pA, const CCenter* pB, const CCenter* pC,
                const CCenter* pD, double targetDegrees)
{
    if (geometry.m_rotatingSide.size() < 2 || !pA || !pB || !pC || !pD)
        return;
    // Takes the shorter way round: from -170 to a target of 180 the raw difference is 350, which
    // becomes -10.
    double delta = targetDegrees - DihedralDegrees(pA, pB, pC, pD);
    if (delta > 180.0)
        delta -= 360.0;
    else if (delta < -180.0)
        delta += 360.0;
    TurnSide(geometry, delta);
}

void SnapTorsion(CGeometry& geometry, BondFrames frames)
{
    const std::vector<CCenter*>& side = geometry.m_rotatingSide;
    if (side.size() < 2)
        return;
    const CCenter* pA = side[0];
    const CCenter* pB = side[1];
    const int hA = pA->m_hybrid;
    const int hB = pB->m_hybrid;
    // Only pairs with equal hybrid codes have a preferred torsion here.
    if (hA != hB)
        return;
    if (hA == kTrigonal) {
        const bool carbonNitrogen = pA->m_element == kCarbon && pB->m_element == kNitrogen;
        const bool nitrogenCarbon = pA->m_element == kNitrogen && pB->m_element == kCarbon;
        if (carbonNitrogen || nitrogenCarbon) {
            const CCenter* pCarbon = carbonNitrogen ? pA : pB;
            const CCenter* pNitrogen = carbonNitrogen ? pB : pA;
            const CCenter* pOxygen = nullptr;
            const CCenter* pHydrogen = nullptr;
            if (FindAmide(geometry, pCarbon, pNitrogen, pOxygen, pHydrogen)) {
                SetTorsion(geometry, pOxygen, pCarbon, pNitrogen, pHydrogen, 180.0);
                return;
            }
        }
    }
    if (hA != kTrigonal && hA != kTetrahedral && hA != kSixCoordinate)
        return;
    // A six-coordinate atom can have a neighbour opposite the bond, almost on its axis, so only
    // here are candidates tested by angle.
    const bool windowed = hA == kSixCoordinate;
    const CCenter* pQ = ReferenceNeighbour(pA, pB, windowed);
    const CCenter* pR = ReferenceNeighbour(pB, pA, windowed);
    if (!pQ || !pR)
        return;
    const double theta = DihedralDegrees(pR, pB, pA, pQ);
    const double sign = SignOf(theta);
    // The limits lie midway between two targets, so the nearer one wins. Tetrahedral: 100 goes to
    // 60 and -130 to -180. Trigonal: 30 goes to 0 and -100 to -180. Six-coordinate: 100 goes to
    // 135.
    double target = 0.0;
    if (hA == kSixCoordinate)
        target = std::fabs(theta) >= 90.0 ? sign * 135.0 : sign * 45.0;
    else if (hA == kTetrahedral)
        target = std::fabs(theta) >= 120.0 ? sign * 180.0 : sign * 60.0;
    else
        target = std::fabs(theta) >= 90.0 ? sign * 180.0 : 0.0;
    // Needs no wrapping as in SetTorsion: the target is 0 or has the sign of theta, so the turn is
    // at most 90 degrees.
    TurnSide(geometry, target - theta, frames);
}
