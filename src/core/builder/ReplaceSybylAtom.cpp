// Atom replacement: an atom of a molecule becomes an atom of a chosen SYBYL
// atom type, in place or by the type's template.
#include "core/builder/ReplaceSybylAtom.h"

#include "core/builder/AddSybylAtom.h"
#include "core/builder/FragmentLibrary.h"
#include "core/model/AdjustUnfilledValence.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/EntityEdits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "platform/Assert.h"
#include "util/MatrixMath.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

constexpr const char* kAssertSource = "ReplaceSybylAtom.cpp";
constexpr int kTypeCount = 35;
constexpr size_t kMaxHeavyBonds = 99;
// About 54.7 degrees, half the tetrahedral angle of 109.5.
constexpr double kTetrahedralHalfAngle = 0.9553146927253563; // radians
constexpr double kVectorTolerance = 0.0001;
// Compared with the triple product of three unit vectors; at or below it they count as lying in
// one plane.
constexpr double kPlanarThreshold = 0.01;
// Compared with the absolute cosine; vectors within about 8 degrees of one line count as
// collinear.
constexpr double kCollinearThreshold = 0.99;

constexpr int kSingle = CLink::kSingle;
constexpr int kDouble = CLink::kDouble;
constexpr int kTriple = CLink::kTriple;
constexpr int kAromatic = CLink::kAromatic;

// Where the new free valences of a retyped atom go.
enum class Directions
{
    None,            // no new free valence
    Bisector,        // one, away from both neighbours
    TetrahedralPair, // two, out of the plane of the two neighbours
    // one, the first direction of TetrahedralPair; the other position stays empty
    TetrahedralFirst,
    TetrahedralSingle // one, away from three neighbours
};

enum class Outcome
{
    // The atom is rebuilt from the type's template through ReplaceByAtomType; the table uses this
    // for a single heavy bond.
    Attach,
    // The atom keeps its place and its heavy bonds, and only its element, m_hybrid, name and free
    // valences change.
    Retype
};

// One accepted combination of types and heavy bonds (bond types sorted).
struct CRule
{
    std::initializer_list<int> types;
    std::initializer_list<int> bonds;
    Outcome outcome;
    Directions directions;
    // Type of the bonds to the new free valences; 0 where the rule adds none itself.
    int newBondType;
};

// Every combination not listed refuses.
const CRule kRules[] = {
    {{1, 27, 31}, {kSingle}, Outcome::Attach, Directions::None, 0},
    {{1, 27, 31}, {kSingle, kSingle}, Outcome::Retype, Directions::TetrahedralPair, kSingle},
    {{1, 27, 31},
     {kSingle, kSingle, kSingle},
     Outcome::Retype,
     Directions::TetrahedralSingle,
     kSingle},
    {{1, 27, 31}, {kSingle, kSingle, kSingle, kSingle}, Outcome::Retype, Directions::None, 0},
    {{2}, {kSingle}, Outcome::Attach, Directions::None, 0},
    {{2}, {kDouble}, Outcome::Attach, Directions::None, 0},
    {{2}, {kSingle, kSingle}, Outcome::Retype, Directions::Bisector, kDouble},
    {{2}, {kSingle, kDouble}, Outcome::Retype, Directions::Bisector, kSingle},
    {{2}, {kSingle, kSingle, kDouble}, Outcome::Retype, Directions::None, 0},
    {{3}, {kSingle}, Outcome::Attach, Directions::None, 0},
    {{3}, {kAromatic}, Outcome::Attach, Directions::None, 0},
    {{3}, {kAromatic, kAromatic}, Outcome::Retype, Directions::Bisector, kSingle},
    {{3}, {kSingle, kAromatic}, Outcome::Retype, Directions::Bisector, kAromatic},
    {{3}, {kSingle, kAromatic, kAromatic}, Outcome::Retype, Directions::None, 0},
    {{19, 33, 34}, {kSingle}, Outcome::Attach, Directions::None, 0},
    {{19, 33, 34}, {kSingle, kSingle}, Outcome::Retype, Directions::Bisector, kSingle},
    {{19, 33, 34}, {kSingle, kSingle, kSingle}, Outcome::Retype, Directions::None, 0},
    {{4}, {kSingle}, Outcome::Attach, Directions::None, 0},
    {{4}, {kTriple}, Outcome::Attach, Directions::None, 0},
    {{4}, {kSingle, kTriple}, Outcome::Retype, Directions::None, 0},
    {{5, 12}, {kSingle}, Outcome::Attach, Directions::None, 0},
    {{5, 12}, {kSingle, kSingle}, Outcome::Retype, Directions::TetrahedralFirst, kSingle},
    {{5, 12}, {kSingle, kSingle, kSingle}, Outcome::Retype, Directions::None, 0},
    {{6}, {kSingle}, Outcome::Attach, Directions::None, 0},
    {{6}, {kDouble}, Outcome::Attach, Directions::None, 0},
    {{6}, {kSingle, kDouble}, Outcome::Retype, Directions::None, 0},
    {{11}, {kAromatic}, Outcome::Attach, Directions::None, 0},
    {{11}, {kAromatic, kAromatic}, Outcome::Retype, Directions::None, 0},
    {{7}, {kTriple}, Outcome::Attach, Directions::None, 0},
    {{8, 10}, {kSingle}, Outcome::Attach, Directions::None, 0},
    {{8, 10}, {kSingle, kSingle}, Outcome::Retype, Directions::None, 0},
    {{9, 18}, {kDouble}, Outcome::Attach, Directions::None, 0},
    {{13, 14, 15, 16, 17}, {kSingle}, Outcome::Attach, Directions::None, 0},
};

// The bond types must arrive sorted, because they are compared position by position with the
// table. The lengths must agree too, so one single bond does not match a rule for two. Type 2 with
// a single and a double bond finds the Bisector rule, whose new valence gets a single bond.
const CRule* FindRule(int type, const std::vector<int>& bondTypes)
{
    for (const CRule& rule : kRules) {
        if (std::find(rule.types.begin(), rule.types.end(), type) == rule.types.end())
            continue;
        if (std::equal(rule.bonds.begin(), rule.bonds.end(), bondTypes.begin(), bondTypes.end()))
            return &rule;
    }
    return nullptr;
}

struct CVec
{
    double v[3] = {0.0, 0.0, 0.0};
};

CVec Add(const CVec& a, const CVec& b)
{
    CVec out;
    addVector3d(a.v, b.v, out.v);
    return out;
}

CVec Cross(const CVec& a, const CVec& b)
{
    CVec out;
    crossProduct3d(a.v, b.v, out.v);
    return out;
}

double Dot(const CVec& a, const CVec& b)
{
    return dotProduct3d(a.v, b.v);
}

// Normalises in place; false, unchanged, for a vector shorter than the tolerance.
bool Unit(CVec& a)
{
    return normalizeVector3dTol(a.v, kVectorTolerance) != 0;
}

// The coordinate axis of u's smallest component (x before y before z on a tie).
CVec SmallestAxis(const CVec& u)
{
    // The axis least aligned with u keeps the cross product in UnitOrFallback well away from zero:
    // the smallest component of a unit vector is at most 0.577, so the product is at least 0.816
    // long. For (1, 0, 0) the tie between y and z goes to y.
    const double x = std::fabs(u.v[0]);
    const double y = std::fabs(u.v[1]);
    const double z = std::fabs(u.v[2]);
    CVec e;
    if (x <= y && x <= z)
        e.v[0] = 1.0;
    else if (y <= x && y <= z)
        e.v[1] = 1.0;
    else
        e.v[2] = 1.0;
    return e;
}

// unit(v), or unit(u1 x e) when v is zero.
CVec UnitOrFallback(CVec v, const CVec& u1)
{
    if (Unit(v))
        return v;
    // Reached when the input nearly cancels out, as the sum does for neighbours on opposite sides
    // of the atom. The result is perpendicular to u1, which must be a unit vector.
    CVec fallback = Cross(u1, SmallestAxis(u1));
    Unit(fallback);
    return fallback;
}

// c turned about w by the angle through the rotation routine (a row vector
// times the matrix).
CVec Rotated(const CVec& c, const CVec& w, double angle)
{
    double m[9];
    rotationMatrix3d(m, angle, w.v);
    CVec out;
    transformVector3d(c.v, m, out.v);
    return out;
}

// The directions of the new free valences from the unit vectors away from
// the heavy neighbours.
std::vector<CVec> NewDirections(Directions kind, const std::vector<CVec>& u)
{
    // The rule table guarantees enough entries in u: the Bisector, TetrahedralPair and
    // TetrahedralFirst rules have two heavy bonds, and TetrahedralSingle has three.
    switch (kind) {
    case Directions::None:
        return {};
    case Directions::Bisector:
        // With u at (1, 0, 0) and (-0.5, 0.866, 0) the sum is (0.5, 0.866, 0), the third direction
        // of a trigonal centre.
        return {UnitOrFallback(Add(u[0], u[1]), u[0])};
    case Directions::TetrahedralPair:
    case Directions::TetrahedralFirst: {
        // For neighbours not in line with the atom, c points away from both within their plane and
        // p is the normal of that plane. Their cross product w lies in the plane, so turning c
        // about it by plus and minus 54.7 degrees tilts it to either side, giving directions 109.5
        // degrees apart.
        const CVec c = UnitOrFallback(Add(u[0], u[1]), u[0]);
        const CVec p = UnitOrFallback(Cross(u[0], u[1]), u[0]);
        const CVec w = Cross(c, p);
        if (kind == Directions::TetrahedralFirst)
            return {Rotated(c, w, kTetrahedralHalfAngle)};
        return {Rotated(c, w, kTetrahedralHalfAngle), Rotated(c, w, -kTetrahedralHalfAngle)};
    }
    case Directions::TetrahedralSingle: {
        CVec d;
        // In a pyramidal arrangement the sum points away from all three neighbours; an ideal
        // tetrahedral centre has a triple product of about 0.77. In a flat one the sum can cancel,
        // as with three neighbours 120 degrees apart, so the plane's normal is used, taken from
        // the first pair that is not nearly collinear. If every pair is collinear, the last branch
        // builds a vector perpendicular to u[0].
        if (std::fabs(Dot(Cross(u[0], u[1]), u[2])) > kPlanarThreshold)
            d = Add(Add(u[0], u[1]), u[2]);
        else if (std::fabs(Dot(u[0], u[1])) < kCollinearThreshold)
            d = Cross(u[0], u[1]);
        else if (std::fabs(Dot(u[1], u[2])) < kCollinearThreshold)
            d = Cross(u[1], u[2]);
        else if (std::fabs(Dot(u[0], u[2])) < kCollinearThreshold)
            d = Cross(u[0], u[2]);
        else
            d = CVec{{-(u[0].v[1] + u[0].v[2]), u[0].v[0] - u[0].v[2], u[0].v[0] + u[0].v[1]}};
        Unit(d);
        return {d};
    }
    }
    return {};
}

// The heavy bonds of the atom in child order: bonds to atoms that are not
// free valences.
std::vector<CLink*> HeavyBonds(const CCenter& atom, std::vector<CCenter*>& neighbours)
{
    // Bonds and neighbours are appended in step, so an index means the same bond in both lists.
    // The caller passes neighbours empty.
    std::vector<CLink*> bonds;
    for (size_t i = 0; i < atom.Children().size(); ++i) {
        CCenter* pNeighbour = atom.Neighbor(static_cast<int>(i));
        if (pNeighbour && !pNeighbour->IsFreeValence()) {
            bonds.push_back(static_cast<CLink*>(atom.Children()[i]));
            neighbours.push_back(pNeighbour);
        }
    }
    return bonds;
}

// The typed atom of the type's template: its first atom that is not a free
// valence; null for the placeholders.
const CCenter* TypedAtom(int type)
{
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    // A type beyond the loaded library answers null, which ReplaceSybylAtom turns into a refusal.
    if (static_cast<size_t>(type) >= library.m_atomTypes.size())
        return nullptr;
    for (const auto& pAtom : library.m_atomTypes[static_cast<size_t>(type)]->m_atoms) {
        if (!pAtom->IsFreeValence())
            return pAtom.get();
    }
    return nullptr;
}

CVec Position(const CEntity& entity)
{
    CVec p;
    entity.GetPosition(p.v);
    return p;
}

} // namespace

void RemoveFreeValences(CGeometry& geometry, CCenter* pAtom)
{
    // The valences are collected first and deleted afterwards, since deleting while walking would
    // change the child list under the loop.
    std::vector<CCenter*> valences;
    const CRelationList& children = pAtom->Children();
    for (size_t i = children.size(); i-- > 0;) {
        CCenter* pNeighbour = pAtom->Neighbor(static_cast<int>(i));
        if (pNeighbour && pNeighbour->IsFreeValence()) {
            // Switches off replacement on the bond, so that deleting the valence does not fill the
            // place again.
            static_cast<CLink*>(children[i])->m_fillOnDelete = 0;
            valences.push_back(pNeighbour);
        }
    }
    for (CCenter* pValence : valences)
        RemoveAtom(geometry, pValence);
}

void AddFreeValence(CGeometry& geometry, CCenter* pAtom, const double position[3], int bondType)
{
    CCenter* pValence = geometry.AddNamedAtom(geometry.NewEntityName(QV_ATOM, 1), 1, 1, 1,
                                              position[0], position[1], position[2]);
    if (!pValence)
        FailAssertion(kAssertSource, __LINE__, "pCenter != NULL");
    // The new atom takes its parent's fragment number, so both belong to the same fragment.
    pValence->m_segment = pAtom->m_segment;
    CLink* pLink =
        geometry.AddNamedLink(geometry.NewEntityName(QV_BOND, 0), pAtom, pValence, bondType);
    if (!pLink)
        FailAssertion(kAssertSource, __LINE__, "pLink != NULL");
    // Comes last because it works on the finished bond and its valence.
    AdjustUnfilledValence(pLink, pValence, 0.0);
}

// Strips the atom's own free valences, then dresses the atom itself up as a free valence with
// element 1, so that AddSybylAtom can build the requested type on it as on any open position. The
// heavy bonds are not touched here.
uint64_t ReplaceByAtomType(CGeometry& geometry, CCenter* pAtom, int type, CMsgStack& messages)
{
    RemoveFreeValences(geometry, pAtom);
    pAtom->m_name = geometry.NewEntityName(QV_ATOM, 1);
    pAtom->SetAtomicNumber(1, true);
    pAtom->m_hybrid = 1;
    pAtom->m_freeValence = 1;
    return AddSybylAtom(geometry, pAtom, nullptr, nullptr, 0, 0, type, 0, 0, 0, 0, 0, 0, 0, nullptr,
                        messages);
}

// Answers 1 after a replacement and 0 for a refusal. The selected bond and the rotating side are
// cleared in either case; the atom itself is not edited before the last refusal is past.
int ReplaceSybylAtom(CGeometry& geometry, CCenter* pAtom, int type, CMsgStack& messages)
{
    (void)geometry.SetSelectedLink(nullptr);
    geometry.m_rotatingSide.clear();
    std::vector<CCenter*> neighbours;
    const std::vector<CLink*> bonds = HeavyBonds(*pAtom, neighbours);
    if (bonds.size() > kMaxHeavyBonds)
        return 0;
    // A negative type stands for its absolute value, so -5 acts as 5. INT32_MIN has no positive
    // counterpart and is mapped to 35, which the next test refuses.
    if (type < 0)
        type = type == INT32_MIN ? kTypeCount : -type;
    if (type >= kTypeCount)
        return 0;
    // Without heavy bonds the rule table is not consulted, and types 0 to 34 all go to the
    // template route.
    if (bonds.empty()) {
        ReplaceByAtomType(geometry, pAtom, type, messages);
        return 1;
    }
    std::vector<int> bondTypes;
    for (const CLink* pBond : bonds)
        bondTypes.push_back(pBond->m_bondType);
    // FindRule needs this order; the bonds themselves stay in child order.
    std::sort(bondTypes.begin(), bondTypes.end());
    const CRule* pRule = FindRule(type, bondTypes);
    if (!pRule)
        return 0;
    if (pRule->outcome == Outcome::Attach) {
        ReplaceByAtomType(geometry, pAtom, type, messages);
        geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
        return 1;
    }

    const CCenter* pTyped = TypedAtom(type);
    if (!pTyped)
        return 0;
    // Directions are worked out before the first edit, because a neighbour lying on top of the
    // atom gives no direction and must refuse with the atom still intact.
    std::vector<CVec> directions;
    if (pRule->directions != Directions::None) {
        const CVec a = Position(*pAtom);
        std::vector<CVec> away;
        for (const CCenter* pNeighbour : neighbours) {
            const CVec n = Position(*pNeighbour);
            CVec u{{a.v[0] - n.v[0], a.v[1] - n.v[1], a.v[2] - n.v[2]}};
            if (!Unit(u))
                return 0;
            away.push_back(u);
        }
        directions = NewDirections(pRule->directions, away);
    }

    const int element = pTyped->m_element;
    pAtom->m_name = geometry.NewEntityName(QV_ATOM, element);
    pAtom->SetAtomicNumber(element, true);
    pAtom->m_hybrid = pTyped->m_hybrid;
    // The old free valences go before the new ones are added; otherwise this call would delete the
    // new ones too.
    RemoveFreeValences(geometry, pAtom);
    const CVec a = Position(*pAtom);
    for (const CVec& d : directions) {
        // Directions have unit length, so a valence starts at distance 1: an atom at (2, 0, 0)
        // with direction (0, 1, 0) gets one at (2, 1, 0).
        const double position[3] = {a.v[0] + d.v[0], a.v[1] + d.v[1], a.v[2] + d.v[2]};
        AddFreeValence(geometry, pAtom, position, pRule->newBondType);
    }
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return 1;
}
