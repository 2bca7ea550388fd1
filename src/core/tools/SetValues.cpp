/*
 * Moves picked entities until their distance, angle or dihedral has the target value. SetDistance,
 * SetAngle and SetDihedral read the picks from the geometry's stack, sort them by kind and pass
 * them to a mover, which shifts or turns one side of a bond, a whole segment or a single entity.
 * The choice between side and segment rests on the segment numbers, so these must be current when
 * a setter is called. Angles come in as degrees and are turned into radians just before the
 * rotation. A result of 0 means that no structure change is reported, in some cases with a warning
 * on the message list.
 */
#include "core/tools/SetValues.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Geometry.h"
#include "core/model/Ligands.h"
#include "core/model/Link.h"
#include "core/model/Measurement.h"
#include "core/storage/MsgStack.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr const char* kDistanceSource = "VUZovu/SetDistance";
constexpr const char* kAngleSource = "VUZovu/SetAngle";
constexpr const char* kDihedralSource = "VUZovu/SetDihedral";
constexpr double kDegreesToRadians = 0.017453292519943295;
// Two bonded atoms come no closer than this.
constexpr double kShortestDistance = 0.25;

enum class Kind { Atom, Point, Feature, Other };

// The first matching class decides, and everything else falls to Other, which the setters refuse
// or ignore.
Kind KindOf(const CEntity* pEntity)
{
    if (pEntity->IsClass(QV_ATOM))
        return Kind::Atom;
    if (pEntity->IsClass(QV_POINT))
        return Kind::Point;
    if (pEntity->IsClass(QV_CFD))
        return Kind::Feature;
    return Kind::Other;
}

// The caller passes its own line, so the message points at the place that refused and not at this
// helper. The 0 lets a setter refuse and return in one statement.
uint64_t Refuse(CMsgStack& messages, const char* text, const char* source, int line)
{
    messages.Add(kMsgWarning, text, source, line);
    return 0;
}

// [A, B, the atoms reached from B without the A-B bond]; true when A was
// reached (not bonded directly, or a ring).  The lists of all atoms and
// bonds that the walk clears its marks over keep their storage between
// calls: a long chain would otherwise pay for fresh pages every time.
bool MovingSide(const CGeometry& geometry, CEntity* pA, CEntity* pB, std::vector<CCenter*>& side)
{
    static thread_local std::vector<CCenter*> atoms;
    static thread_local std::vector<CLink*> links;
    atoms.clear();
    links.clear();
    for (const auto& pAtom : geometry.m_atoms)
        atoms.push_back(pAtom.get());
    for (const auto& pLink : geometry.m_links)
        links.push_back(pLink.get());
    side.clear();
    // Both ends must be atoms, because the casts are unchecked. Entry 0 is the end that stays,
    // which is why the movers start at entry 1.
    side.push_back(static_cast<CCenter*>(pA));
    side.push_back(static_cast<CCenter*>(pB));
    return CollectMovingSide(atoms, links, side, false);
}

// Skips the fixed first entry, so the list must hold at least one; MovingSide puts two there.
bool Contains(const std::vector<CCenter*>& list, const CEntity* pEntity)
{
    return std::find(list.begin() + 1, list.end(), pEntity) != list.end();
}

// Looks through atoms only: a point is not in the result even if it reports the same segment.
// There is no fixed entry in front, so callers turn this list from index 0.
std::vector<CEntity*> FragmentAtoms(const CGeometry& geometry, int segment)
{
    std::vector<CEntity*> atoms;
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_segment == segment)
            atoms.push_back(pAtom.get());
    return atoms;
}

// Entities placed by their parents follow them.
bool MovesItself(const CEntity* pEntity)
{
    return pEntity->NumberOfParents() == 0;
}

// Shifts each entity that has no parents; one with parents would otherwise be moved in addition to
// following them.
void Translate(const std::vector<CEntity*>& entities, const double shift[3])
{
    for (CEntity* pEntity : entities) {
        if (!MovesItself(pEntity))
            continue;
        double p[3];
        pEntity->GetPosition(p);
        addVector3d(p, shift, p);
        pEntity->SetPosition(p);
    }
}

// Turns the entities about the axis through origin along the unit axis by
// the angle (right-hand rule), from the entry `first` on.
template <class TEntity>
void Rotate(const std::vector<TEntity*>& entities, size_t first, const double origin[3],
            const double axis[3], double angleRadians)
{
    // Rodrigues' formula: v cos + (axis x v) sin + axis (axis . v)(1 - cos). It keeps distances
    // only for a unit axis. An entity on the axis stays where it is, so a list may contain the
    // vertex or an axis atom.
    const double c = std::cos(angleRadians);
    const double s = std::sin(angleRadians);
    for (size_t i = first; i < entities.size(); ++i) {
        CEntity* pEntity = entities[i];
        if (!MovesItself(pEntity))
            continue;
        double p[3], v[3], cross[3];
        pEntity->GetPosition(p);
        subtractVector3d(p, origin, v);
        crossProduct3d(axis, v, cross);
        const double along = dotProduct3d(axis, v) * (1.0 - c);
        for (int k = 0; k < 3; ++k)
            p[k] = origin[k] + v[k] * c + cross[k] * s + axis[k] * along;
        pEntity->SetPosition(p);
    }
}

// The unit direction from A to B ((1, 0, 0) when they coincide) and their distance.
double UnitDirection(const CEntity* pA, const CEntity* pB, double u[3])
{
    double a[3], b[3];
    pA->GetPosition(a);
    pB->GetPosition(b);
    subtractVector3d(b, a, u);
    const double length = vectorLength3d(u);
    // Coincident ends have no direction, so the x axis stands in and the pair can still be pulled
    // apart; the returned length is then 0.
    if (normalizeVector3d(u) == 0) {
        u[0] = 1.0;
        u[1] = u[2] = 0.0;
    }
    return length;
}

// The turn of an angle P1-P2-P3 that brings it to the target: the axis
// through P2 and the angle in radians; false when an arm has no length.
bool AngleTurn(const CEntity* pFixed, const CEntity* pVertex, const CEntity* pMoving,
               double target, double vertex[3], double axis[3], double* pRadians)
{
    double p1[3], p3[3], arm1[3], arm3[3];
    pFixed->GetPosition(p1);
    pVertex->GetPosition(vertex);
    pMoving->GetPosition(p3);
    subtractVector3d(p1, vertex, arm1);
    subtractVector3d(p3, vertex, arm3);
    // Tested before the cross product, since without a length on both arms there is no angle to
    // measure.
    if (vectorLength3d(arm1) == 0.0 || vectorLength3d(arm3) == 0.0)
        return false;
    // With the axis along arm1 x arm3, a positive right-hand turn takes the moving arm away from
    // the fixed one and opens the angle. From 100 to 109.5 degrees the turn is +9.5 degrees, about
    // 0.166 radians.
    crossProduct3d(arm1, arm3, axis);
    // Arms in one line give a zero cross product; a perpendicular to the first arm then fixes a
    // plane to bend in.
    if (normalizeVector3d(axis) == 0)
        PerpendicularVector(arm1, axis);
    *pRadians = (target - pointAngle3d(p1, vertex, p3) / kDegreesToRadians) * kDegreesToRadians;
    return true;
}

// Measures first and turns afterwards; on false nothing has moved. Swapping the fixed and the
// moving pick turns the other arm by the same rule.
template <class TEntity>
bool TurnAngle(const std::vector<TEntity*>& moving, size_t first, const CEntity* pFixed,
               const CEntity* pVertex, const CEntity* pMoving, double target)
{
    double vertex[3], axis[3], radians = 0.0;
    if (!AngleTurn(pFixed, pVertex, pMoving, target, vertex, axis, &radians))
        return false;
    Rotate(moving, first, vertex, axis, radians);
    return true;
}

// The dihedral 1-2-3-4 turned to the target about the axis 2-3, through the
// origin pick; false when 2 and 3 coincide.
template <class TEntity>
bool TurnDihedral(const std::vector<TEntity*>& moving, size_t first, CEntity* const picks[4],
                  double target, const CEntity* pOrigin)
{
    double p[4][3];
    for (int i = 0; i < 4; ++i)
        picks[i]->GetPosition(p[i]);
    double axis[3], origin[3];
    subtractVector3d(p[2], p[1], axis);
    if (normalizeVector3d(axis) == 0)
        return false;
    // Picks 2 and 3 both lie on the axis, so either may serve as origin with the same result.
    pOrigin->GetPosition(origin);
    // The measured value is in radians, so only the target is converted. From 60 to 180 degrees
    // the turn is +120 degrees, about 2.094 radians, right-handed about the direction from 2 to 3.
    const double current = dihedralAngle3d(p[0], p[1], p[2], p[3]);
    Rotate(moving, first, origin, axis, target * kDegreesToRadians - current);
    return true;
}

// An exact test: picks that are merely very close still count as apart.
bool Coincident(const CEntity* pA, const CEntity* pB)
{
    double a[3], b[3];
    pA->GetPosition(a);
    pB->GetPosition(b);
    return distance3d(a, b) == 0.0;
}

// Searches the children of one atom for a bond that is also a child of the other, so the order of
// the two does not matter.
bool Bonded(const CEntity* pA, const CEntity* pB)
{
    for (const CEntity* pChild : pA->Children())
        if (pChild->IsClass(QV_BOND) && pChild->IsChildOf(pB))
            return true;
    return false;
}

// The bonds of the turned side: after a turn about a bond no other bond's
// length or frame changed.  `side` is [A, B, the moved atoms] as the walk
// left it: the moved atoms (B included) marked, A not.  A bond between two
// moved atoms is met from both ends: its frame, which depends on positions
// only, is computed from the end at the lower address alone, so that one
// pass over the side does it.
void RefreshBondsOf(CGeometry& geometry, const std::vector<CCenter*>& side)
{
    for (size_t i = 1; i < side.size(); ++i) {
        CCenter* pAtom = side[i];
        for (CEntity* pChild : pAtom->Children()) {
            if (!pChild->IsClass(QV_BOND))
                continue;
            CLink* pLink = static_cast<CLink*>(pChild);
            const CCenter* pOther = pLink->OtherAtom(pAtom);
            // The bond to the fixed atom A is met from B alone, because A carries no mark; it must
            // not wait for a visit from the other end. The marks are those of the last walk, so no
            // other walk may come between MovingSide and this loop.
            const bool metTwice = pOther != nullptr && pOther != pAtom && pOther->m_mark != 0;
            // std::less gives a total order even for pointers into unrelated objects, where a
            // plain < does not promise one.
            if (!metTwice || std::less<const CCenter*>()(pAtom, pOther))
                pLink->UpdateFrame();
        }
    }
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
}

// Refreshes the links of the whole geometry and needs no marks, unlike RefreshBondsOf, so it also
// serves moves made without a walk.
void MarkMoved(CGeometry& geometry)
{
    geometry.UpdateLinks();
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
}

} // namespace

uint64_t SetDistanceMoveSide(CGeometry& geometry, CEntity* pA, CEntity* pB, double target,
                             CMsgStack& messages)
{
    std::vector<CCenter*> side;
    // If A can be reached from B by another way, shifting the side would drag A along or tear a
    // ring, so nothing is moved.
    if (MovingSide(geometry, pA, pB, side))
        return Refuse(messages, "Unable to set dependent distance", kDistanceSource, __LINE__);
    double u[3], b[3];
    const double shift = target - UnitDirection(pA, pB, u);
    // B's old place is copied before the loop, because B is the first atom the loop moves and the
    // others are measured from it.
    pB->GetPosition(b);
    for (size_t i = 1; i < side.size(); ++i) {
        CCenter* pAtom = side[i];
        if (!MovesItself(pAtom))
            continue;
        double p[3], fromB[3];
        pAtom->GetPosition(p);
        subtractVector3d(p, b, fromB);
        // A target of 0 or more shifts the side as a whole. A negative one puts B beyond A and
        // mirrors the side along the axis, so that it still points away from A. From 1.5 to -1.0
        // the shift is -2.5; an atom 0.5 past B moves by -2.5 - 1.0 = -3.5, from 2.0 to -1.5,
        // again 0.5 past B.
        const double along = target >= 0.0 ? shift : shift - 2.0 * dotProduct3d(fromB, u);
        for (int k = 0; k < 3; ++k)
            p[k] += along * u[k];
        pAtom->SetPosition(p);
    }
    MarkMoved(geometry);
    return CHANGE_STRUCTURE;
}

// Shifts what B belongs to by the missing length along A-B. A point with parents cannot be placed
// itself, so the atoms of its segment are shifted. A negative target carries the fragment past A
// without mirroring it.
uint64_t SetDistanceMoveFragment(CGeometry& geometry, CEntity* pA, CEntity* pB, double target)
{
    double u[3];
    const double shift = target - UnitDirection(pA, pB, u);
    double step[3];
    scaleVector3d(shift, u, step);
    if (pB->IsClass(QV_CFD)) {
        Translate({pB}, step);
        return 0; // a feature's place is no structure change
    }
    // A free point belongs to no fragment: it moves by itself.
    if (pB->IsClass(QV_POINT) && pB->NumberOfParents() == 0)
        Translate({pB}, step);
    else
        Translate(FragmentAtoms(geometry, pB->GetSegment()), step);
    MarkMoved(geometry);
    return CHANGE_STRUCTURE;
}

uint64_t SetDistance(CGeometry& geometry, double target, CMsgStack& messages)
{
    // NaN or infinity would spread into the coordinates of everything that moves.
    if (!std::isfinite(target))
        return 0;
    const CPickStack& stack = geometry.m_stack;
    CEntity* pA = nullptr;
    CEntity* pB = nullptr;
    // Stack entries count from 1. Two picks are the ends themselves; a single bond or distance
    // constraint stands for its two parents, the first of which stays in place.
    if (stack.Count() == 2) {
        pA = stack.Entity(1);
        pB = stack.Entity(2);
    } else if (stack.Count() == 1 &&
               (stack.Entity(1)->IsClass(QV_BOND) ||
                stack.Entity(1)->IsClass(QV_DISTANCE_CONSTRAINT)) &&
               stack.Entity(1)->NumberOfParents() >= 2) {
        pA = stack.Entity(1)->FirstParent();
        pB = stack.Entity(1)->SecondParent();
    }
    if (!pA || !pB || pA == pB)
        return 0;
    const Kind a = KindOf(pA);
    const Kind b = KindOf(pB);
    // The sign survives the limit: 0.1 becomes 0.25 and -0.1 becomes -0.25. It comes before the
    // comparison below, so two atoms already exactly 0.25 apart are left alone when 0.1 is asked
    // for.
    if (a == Kind::Atom && b == Kind::Atom && std::fabs(target) < kShortestDistance)
        target = target < 0.0 ? -kShortestDistance : kShortestDistance;
    double u[3];
    if (target == UnitDirection(pA, pB, u))
        return 0;
    const bool sameFragment = pA->GetSegment() == pB->GetSegment();
    // Within one segment only B's side may move, as shifting the whole segment would take A along.
    // Between segments the whole of B's segment can follow.
    if (a == Kind::Atom && b == Kind::Atom)
        return sameFragment ? SetDistanceMoveSide(geometry, pA, pB, target, messages)
                            : SetDistanceMoveFragment(geometry, pA, pB, target);
    const bool atomsOrPoints = (a == Kind::Atom || a == Kind::Point) &&
                               (b == Kind::Atom || b == Kind::Point);
    // An atom and a point that share a segment would move together, so the request ends without a
    // message.
    if (atomsOrPoints)
        return sameFragment ? 0 : SetDistanceMoveFragment(geometry, pA, pB, target);
    if (a == Kind::Feature && b == Kind::Feature)
        return SetDistanceMoveFragment(geometry, pA, pB, target);
    return Refuse(messages, "Can only set distance between atoms and points.", kDistanceSource,
                  __LINE__);
}

uint64_t SetAngleMoveSide(CGeometry& geometry, CEntity* const picks[3], double target,
                          CMsgStack& messages)
{
    std::vector<CCenter*> side;
    // The side of the third pick is tried first. It is usable only if the walk does not come back
    // to the vertex and does not hold the first pick, which would turn along and leave the angle
    // unchanged.
    if (!MovingSide(geometry, picks[1], picks[2], side) && !Contains(side, picks[0])) {
        if (!TurnAngle(side, 1, picks[0], picks[1], picks[2], target))
            return Refuse(messages, "Cannot set angle.", kAngleSource, __LINE__);
    } else if (!MovingSide(geometry, picks[1], picks[0], side) && !Contains(side, picks[2])) {
        if (!TurnAngle(side, 1, picks[2], picks[1], picks[0], target))
            return Refuse(messages, "Cannot set angle.", kAngleSource, __LINE__);
    } else {
        return Refuse(messages, "Unable to set dependent angle", kAngleSource, __LINE__);
    }
    MarkMoved(geometry);
    return CHANGE_STRUCTURE;
}

uint64_t SetAngleMoveFragment(CGeometry& geometry, CEntity* const picks[3], double target)
{
    // Turns the whole segment of the third pick. An arm without length ends with 0 and no message.
    if (!TurnAngle(FragmentAtoms(geometry, picks[2]->GetSegment()), 0, picks[0], picks[1],
                   picks[2], target))
        return 0;
    MarkMoved(geometry);
    return CHANGE_STRUCTURE;
}

uint64_t SetAngleMoveEntity(CEntity* const picks[3], double target)
{
    const std::vector<CEntity*> moving{picks[2]};
    return TurnAngle(moving, 0, picks[0], picks[1], picks[2], target) ? CHANGE_STRUCTURE : 0;
}

// The kinds decide what moves: three atoms turn one side, a last atom with a point among the
// others turns its segment, and a last point or three features turn the last pick alone.
uint64_t SetAngle(CGeometry& geometry, double target, CMsgStack& messages)
{
    if (!std::isfinite(target) || geometry.m_stack.Count() != 3)
        return 0;
    CEntity* const picks[3] = {geometry.m_stack.Entity(1), geometry.m_stack.Entity(2),
                               geometry.m_stack.Entity(3)};
    const Kind k1 = KindOf(picks[0]);
    const Kind k2 = KindOf(picks[1]);
    const Kind k3 = KindOf(picks[2]);
    const auto atomOrPoint = [](Kind k) { return k == Kind::Atom || k == Kind::Point; };
    if (k1 == Kind::Atom && k2 == Kind::Atom && k3 == Kind::Atom)
        return SetAngleMoveSide(geometry, picks, target, messages);
    if (k1 == Kind::Atom && k2 == Kind::Point && k3 == Kind::Atom) {
        // Both ends on one fragment would turn together about the point, and the angle would not
        // change.
        if (picks[0]->GetSegment() == picks[2]->GetSegment())
            return Refuse(messages,
                          "Unable to set angle. The first and third atoms are on the same "
                          "fragment.",
                          kAngleSource, __LINE__);
        return SetAngleMoveFragment(geometry, picks, target);
    }
    if (k1 == Kind::Point && atomOrPoint(k2) && k3 == Kind::Atom)
        return SetAngleMoveFragment(geometry, picks, target);
    const bool allFeatures = k1 == Kind::Feature && k2 == Kind::Feature && k3 == Kind::Feature;
    if ((atomOrPoint(k1) && atomOrPoint(k2) && k3 == Kind::Point) || allFeatures)
        return SetAngleMoveEntity(picks, target);
    return Refuse(messages, "Cannot set angle.", kAngleSource, __LINE__);
}

uint64_t SetDihedralMoveSide(CGeometry& geometry, CEntity* const picks[4], double target,
                             CMsgStack& messages)
{
    if (Coincident(picks[1], picks[2]))
        return Refuse(messages,
                      "Unable to set dihedral. Second and third atoms/points are coincident",
                      kDihedralSource, __LINE__);
    // Without a bond between the middle atoms there is no side to cut off, so the whole segment of
    // the fourth pick is turned instead.
    if (!Bonded(picks[1], picks[2]))
        return SetDihedralMoveFragment(geometry, picks, target, messages);
    // Kept between calls like the walk's own lists: turning a long chain
    // again and again would otherwise grow a fresh list every time.
    static thread_local std::vector<CCenter*> side;
    if (MovingSide(geometry, picks[1], picks[2], side))
        return Refuse(messages, "Unable to set a dependent dihedral", kDihedralSource, __LINE__);
    // The first pick must stay behind: if it turned with the fourth, the dihedral would keep its
    // value.
    if (Contains(side, picks[0]))
        return Refuse(messages, "Unable to set a dependent dihedral.", kDihedralSource, __LINE__);
    TurnDihedral(side, 1, picks, target, picks[1]);
    // Must follow the turn, since the frames are computed from the new positions, and uses the
    // marks that MovingSide left.
    RefreshBondsOf(geometry, side);
    return CHANGE_STRUCTURE;
}

uint64_t SetDihedralMoveFragment(CGeometry& geometry, CEntity* const picks[4], double target,
                                 CMsgStack& messages, bool pointVariant)
{
    // Two end atoms of one segment would turn together, so the dihedral could not change.
    if (!pointVariant && picks[0]->IsClass(QV_ATOM) && picks[3]->IsClass(QV_ATOM) &&
        picks[0]->GetSegment() == picks[3]->GetSegment())
        return Refuse(messages, "Unable to set dihedral.", kDihedralSource, __LINE__);
    if (Coincident(picks[1], picks[2]))
        return Refuse(messages,
                      pointVariant
                          ? "Unable to set dihedral.\nSecond and third atoms/points are coincident"
                          : "Unable to set dihedral. Second and third atoms/points are coincident",
                      kDihedralSource, __LINE__);
    TurnDihedral(FragmentAtoms(geometry, picks[3]->GetSegment()), 0, picks, target, picks[2]);
    MarkMoved(geometry);
    return CHANGE_STRUCTURE;
}

// Turns the fourth pick alone. The test for a missing axis is left to TurnDihedral, which moves
// nothing when it fails.
uint64_t SetDihedralMoveEntity(CEntity* const picks[4], double target, CMsgStack& messages)
{
    const std::vector<CEntity*> moving{picks[3]};
    if (!TurnDihedral(moving, 0, picks, target, picks[2]))
        return Refuse(messages,
                      "Unable to set dihedral. Second and third atoms/points are coincident",
                      kDihedralSource, __LINE__);
    return CHANGE_STRUCTURE;
}

// The order of the tests matters: four atoms are settled first, then a point in fourth place wins
// whatever the other picks are, and only then do the ends decide.
uint64_t SetDihedral(CGeometry& geometry, double target, CMsgStack& messages)
{
    if (!std::isfinite(target) || geometry.m_stack.Count() != 4)
        return 0;
    CEntity* const picks[4] = {geometry.m_stack.Entity(1), geometry.m_stack.Entity(2),
                               geometry.m_stack.Entity(3), geometry.m_stack.Entity(4)};
    bool allAtoms = true;
    for (CEntity* pPick : picks)
        allAtoms = allAtoms && pPick->IsClass(QV_ATOM);
    if (allAtoms)
        return picks[0]->GetSegment() == picks[3]->GetSegment()
                   ? SetDihedralMoveSide(geometry, picks, target, messages)
                   : SetDihedralMoveFragment(geometry, picks, target, messages);
    if (picks[3]->IsClass(QV_POINT))
        return SetDihedralMoveEntity(picks, target, messages);
    if (picks[0]->IsClass(QV_ATOM) && picks[3]->IsClass(QV_ATOM))
        return SetDihedralMoveFragment(geometry, picks, target, messages);
    // The first pick is no atom here, so the segment test would not apply anyway; the flag changes
    // the wording of the coincidence message.
    if (picks[0]->IsClass(QV_POINT) && picks[3]->IsClass(QV_ATOM))
        return SetDihedralMoveFragment(geometry, picks, target, messages, true);
    return Refuse(messages, "Can only set a dihedral between atoms and points", kDihedralSource,
                  __LINE__);
}

void SetLinkBondType(CFragment& fragment, int linkIndex, int bondType)
{
    // Valid indices run from 0 to size - 1. The negative case is tested before the cast, which
    // would turn -1 into a huge number.
    if (linkIndex < 0 || static_cast<size_t>(linkIndex) >= fragment.m_links.size())
        FailAssertion("VUZovu/SetLinkBondType", __LINE__, "index < links");
    fragment.m_links[static_cast<size_t>(linkIndex)]->SetBondType(bondType);
}
