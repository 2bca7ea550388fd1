/*
 * Builds a chain of picks from clicks and shows the dihedral angle they span, as a measurement or
 * as a constraint. DihedralPick finds the nearest suitable hit, clears a finished or unusable pick
 * stack, and lets helpers seed or lengthen the chain. The status functions then fill their row
 * from that same stack; they also trim or clear picks they cannot show, so calling them can change
 * the selection. Stack positions count from 1, and IndexOf is read as 0 for an entity that is not
 * picked.
 */
#include "core/tools/DihedralTool.h"

#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/Geometry.h"
#include "core/model/Measurement.h"
#include "core/model/StatusMessage.h"
#include "core/tools/MeasureText.h"
#include "platform/Assert.h"

#include <string>

namespace {

constexpr uint64_t kHighLines = 0x30ULL << 32;
constexpr uint64_t kLines = QV_BOND | QV_DISTANCE_CONSTRAINT | QV_DYNAMIC_DISTANCE | kHighLines;
constexpr uint64_t kAngleLike = QV_ANGLE_CONSTRAINT | QV_DYNAMIC_ANGLE | (0x08ULL << 32);
constexpr uint64_t kDihedralLike = QV_DIHEDRAL_CONSTRAINT | QV_DYNAMIC_DIHEDRAL | (0x04ULL << 32);
constexpr uint64_t kFirstHits = 0x7385 | (0x3CULL << 32);
// Later clicks keep only the line part of the high word: DihedralPick hands a hit that is not a
// line to TogglePoint, which would push an angle as if it were a single point.
constexpr uint64_t kLaterHits = 0x1085 | kHighLines;
constexpr const char* kPrompt = "Select four atoms, three bonds, or a dihedral constraint.";

bool IsAtomOrPoint(const CEntity& entity)
{
    return entity.IsClass(QV_ATOM) || entity.IsClass(QV_POINT);
}

// A line or angle that a damaged file left without its distinct parents.
bool IsBroken(const CEntity& entity)
{
    if (IsOf(entity, kLines))
        return !HasTwoEnds(entity);
    // FirstPick pushes three parents of such an entity, so fewer must be refused before it runs.
    if (IsOf(entity, kAngleLike))
        return entity.NumberOfParents() < 3;
    return false;
}

uint64_t FirstPick(CPickStack& stack, CEntity* pHit)
{
    if (IsOf(*pHit, kLines)) {
        stack.Push(pHit->FirstParent());
        stack.Push(pHit->SecondParent());
    } else if (IsOf(*pHit, kAngleLike)) {
        stack.Push(pHit->FirstParent());
        stack.Push(pHit->SecondParent());
        stack.Push(pHit->ThirdParent());
    } else {
        stack.Push(pHit);
    }
    return CHANGE_SELECTION;
}

// A line clicked with one or two picks: it must hold exactly one picked
// atom, which becomes the chain's end.
uint64_t ExtendByLine(CPickStack& stack, CEntity* pLine)
{
    const int indexA = stack.IndexOf(pLine->FirstParent());
    const int indexB = stack.IndexOf(pLine->SecondParent());
    // Equal tests mean that both ends are picked or neither is, so the line offers no single new
    // atom. Equal non-zero positions would need the same parent twice, which IsBroken already
    // refuses.
    if ((indexA == 0) == (indexB == 0)) {
        if (indexA != 0 && indexA == indexB)
            FailAssertion("VUZovu/DihedralPick", __LINE__, "InA != InB");
        return 0;
    }
    // New atoms go on top only, so a line at the first pick turns the pair round: picks A, B and a
    // line A-C give B, A and then B, A, C.
    if (stack.Count() == 2 && (indexA != 0 ? indexA : indexB) == 1)
        stack.SwapTopTwo();
    stack.Push(indexA != 0 ? pLine->SecondParent() : pLine->FirstParent());
    return CHANGE_SELECTION;
}

// A line clicked with three picks continues the chain from the third.
uint64_t ContinueByLine(CPickStack& stack, CEntity* pLine)
{
    // The chain grows only from the third pick here, and the IndexOf tests reject a line that
    // leads back to an atom already in it, as in a three-membered ring.
    CEntity* pEnd = stack.Entity(3);
    CEntity* pA = pLine->FirstParent();
    CEntity* pB = pLine->SecondParent();
    if (pA == pEnd && stack.IndexOf(pB) == 0)
        stack.Push(pB);
    else if (pB == pEnd && stack.IndexOf(pA) == 0)
        stack.Push(pA);
    else
        return 0;
    return CHANGE_SELECTION;
}

uint64_t TogglePoint(CPickStack& stack, CEntity* pHit)
{
    // Only the newest pick can be taken back; dropping an earlier one would make neighbours of
    // picks that were not adjacent in the chain.
    const int index = stack.IndexOf(pHit);
    if (index == 0)
        stack.Push(pHit);
    else if (index == stack.Count())
        stack.Pop(true);
    else
        return 0;
    return CHANGE_SELECTION;
}

void EmptyMeasure(CStatusMessage& status)
{
    status.SetMeasure("Dihedral( , , , )", "", true, "");
}

void EmptyConstraint(CStatusMessage& status)
{
    status.SetConstraint("Constraint( , , , ) = ", "", true, false, true, 0, "");
}

bool AllOf(const CPickStack& stack, bool (*test)(const CEntity&))
{
    for (int i = 1; i <= stack.Count(); ++i)
        if (!test(*stack.Entity(i)))
            return false;
    return true;
}

bool IsAtom(const CEntity& entity)
{
    return entity.IsClass(QV_ATOM);
}

} // namespace

uint64_t DihedralPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount, uint32_t lo,
                      uint32_t hi)
{
    const uint64_t extra = MakeClassWord(lo, hi);
    CEntity* pHit = NearestHit(buffer, hitCount, extra | kFirstHits);
    if (!pHit || IsBroken(*pHit))
        return 0;
    CPickStack& stack = geometry.m_stack;
    // A full chain starts over, and so does a stack holding anything but the accepted point
    // classes, such as a lone dihedral constraint. A cleared stack goes straight to FirstPick, so
    // the change is reported.
    bool clear = stack.Count() > 3;
    for (int i = 1; i <= stack.Count() && !clear; ++i)
        clear = !IsOf(*stack.Entity(i), extra | QV_ATOM);
    if (clear)
        ClearPicks(stack);
    if (stack.Count() == 0)
        return FirstPick(stack, pHit);
    // The search is repeated with the narrower mask because the nearest first-click hit may be an
    // angle lying in front of a usable atom or bond.
    pHit = NearestHit(buffer, hitCount, extra | kLaterHits);
    if (!pHit || IsBroken(*pHit))
        return 0;
    if (!IsOf(*pHit, kLines))
        return TogglePoint(stack, pHit);
    if (stack.Count() == 1) {
        CEntity* pEntry = stack.Entity(1);
        if (pHit->FirstParent() != pEntry && pHit->SecondParent() != pEntry)
            return 0;
        stack.Push(pHit->FirstParent() == pEntry ? pHit->SecondParent() : pHit->FirstParent());
        return CHANGE_SELECTION;
    }
    return stack.Count() == 2 ? ExtendByLine(stack, pHit) : ContinueByLine(stack, pHit);
}

void DihedralStatus(CStatusMessage& status, CPickStack& stack)
{
    TrimPicks(stack, 4);
    const int count = stack.Count();
    if (count == 0) {
        status.SetText(kPrompt);
        EmptyMeasure(status);
        return;
    }
    const std::vector<std::string> names = PickedNames(stack, 4);
    const CEntity& first = *stack.Entity(1);
    double angle = 0.0;
    if (count == 1 && IsOf(first, kDihedralLike) &&
        DihedralValue(&first, nullptr, nullptr, nullptr, &angle) == 1) {
        status.SetMeasure("Dihedral(" + names[0] + ")", FormatMeasure(kDegreeFormat, angle),
                          true, MeasureFormula("dihedral", names));
    } else if (count < 4 && AllOf(stack, IsAtomOrPoint)) {
        // Names missing from an unfinished chain show as blanks: picks C1 and C2 give
        // "Dihedral(C1,C2,   ,   )".
        status.SetMeasure(MeasureLabel("Dihedral", names, 4), "", true, "");
    } else if (count == 4 && DihedralValue(&first, stack.Entity(2), stack.Entity(3),
                                           stack.Entity(4), &angle) == 1) {
        status.SetMeasure(MeasureLabel("Dihedral", names, 4),
                          FormatMeasure(kDegreeFormat, angle), false,
                          MeasureFormula("dihedral", names));
    } else {
        ClearPicks(stack);
        EmptyMeasure(status);
    }
}

void DihedralConstraintStatus(CGeometry& geometry, CStatusMessage& status)
{
    CPickStack& stack = geometry.m_stack;
    TrimPicks(stack, 4);
    const int count = stack.Count();
    if (count == 0) {
        status.SetText(kPrompt);
        EmptyConstraint(status);
        return;
    }
    const std::vector<std::string> names = PickedNames(stack, 4);
    const CEntity& first = *stack.Entity(1);
    constexpr uint64_t kConstraints = QV_DIHEDRAL_CONSTRAINT | QV_DYNAMIC_DIHEDRAL;
    if (count == 1 && IsOf(first, kConstraints)) {
        // The class test above is what permits this cast. The row shows the stored target, not the
        // angle the atoms form now.
        const auto& constraint = static_cast<const CConstraint&>(first);
        status.SetConstraint("Constraint(" + names[0] + ") = ",
                             FormatMeasure(kDegreeFormat, constraint.m_value), false, true, false,
                             constraint.GetClass(), MeasureFormula("constraint", names));
        return;
    }
    if (!AllOf(stack, IsAtom)) {
        ClearPicks(stack);
        EmptyConstraint(status);
        return;
    }
    std::string label = MeasureLabel("Constraint", names, 4);
    // The one-atom label has no " = ".
    if (count > 1)
        label += " = ";
    if (count < 4) {
        status.SetConstraint(label, "", true, false, true, 0, "");
        return;
    }
    const int index = geometry.FindPickedConstraint(static_cast<uint32_t>(kConstraints), 0);
    if (index < 0) {
        double angle = 0.0;
        // The result code can be ignored because AllOf has shown that the picks are atoms, a kind
        // DihedralValue accepts.
        DihedralValue(&first, stack.Entity(2), stack.Entity(3), stack.Entity(4), &angle);
        status.SetConstraint(label, FormatMeasure(kDegreeFormat, angle), true, false, false, 0,
                             "");
        return;
    }
    const CConstraint& constraint = *geometry.m_constraints[static_cast<size_t>(index)];
    // The label still lists the four atoms, while the formula refers to the constraint by its own
    // name.
    status.SetConstraint(label, FormatMeasure(kDegreeFormat, constraint.m_value), false, true,
                         false, constraint.GetClass(),
                         MeasureFormula("constraint", {constraint.GetName()}));
}
