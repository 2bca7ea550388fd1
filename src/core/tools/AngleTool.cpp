/*
 * Collects up to three picks for an angle on the geometry's pick stack and fills the status
 * message from them. AnglePick looks at how many entries the stack holds and hands the hit to
 * FirstPick, SecondPick or ThirdPick, which push, pop or ask for another hit. AngleStatus and
 * AngleConstraintStatus later read the same stack, in which entry 1 is the oldest pick and entry 2
 * the vertex of a three-atom angle. Both trim the stack to three entries and clear it when the
 * picks do not fit their tool, so asking for the status can change the selection.
 */
#include "core/tools/AngleTool.h"

#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/Geometry.h"
#include "core/model/Measurement.h"
#include "core/model/StatusMessage.h"
#include "core/tools/MeasureText.h"
#include "platform/Assert.h"

#include <string>

namespace {

constexpr uint64_t kHigh08 = 0x08ULL << 32;
constexpr uint64_t kHighLines = 0x30ULL << 32; // NOE and the two-atom keyword kind
// Entities that stand for their two parents, bonds included.
constexpr uint64_t kLines = QV_BOND | QV_DISTANCE_CONSTRAINT | QV_DYNAMIC_DISTANCE | kHighLines;
constexpr uint64_t kFirstHits = 0x3185 | kHigh08 | kHighLines;
constexpr uint64_t kLaterHits = 0x1085 | kHighLines;
constexpr uint64_t kConstraints = QV_ANGLE_CONSTRAINT | QV_DYNAMIC_ANGLE;
constexpr const char* kPrompt = "Select three atoms, two bonds, ...";

bool IsPointLike(const CEntity& entity)
{
    return IsOf(entity, QV_ATOM | QV_POINT | QV_CFD);
}

// The first two steps of every click: a line is pushed as its two parents,
// anything else as itself.
uint64_t FirstPick(CPickStack& stack, CEntity* pHit)
{
    if (IsOf(*pHit, kLines)) {
        // Two entries at once: the next click goes straight to ThirdPick. AnglePick has already
        // checked the line with HasTwoEnds.
        stack.Push(pHit->FirstParent());
        stack.Push(pHit->SecondParent());
    } else {
        stack.Push(pHit);
    }
    return CHANGE_SELECTION;
}

// Done means the stack changed and the click is over, Unchanged that the click has no effect.
// Narrow means the hit does not fit the picks so far, and AnglePick searches the same click again
// without the dropped classes.
enum class Step { Done, Unchanged, Narrow };

struct CStepResult
{
    Step step;
    uint64_t dropped; // the classes to leave out of the next search
};

// Needs exactly one entry on the stack. Picking that entry again takes it back.
CStepResult SecondPick(CPickStack& stack, CEntity* pHit)
{
    CEntity* pEntry = stack.Entity(1);
    if (IsOf(*pHit, kLines)) {
        CEntity* pA = pHit->FirstParent();
        CEntity* pB = pHit->SecondParent();
        // A line is useful here only if it starts at the picked entry: with A picked, the bond A-B
        // adds B, which becomes the vertex. A line elsewhere is passed over for whatever else lies
        // under the click.
        if (pA != pEntry && pB != pEntry)
            return {Step::Narrow, kLines};
        stack.Push(pA == pEntry ? pB : pA);
        return {Step::Done, 0};
    }
    // A plane joins only another plane, and the two then make a complete angle.
    if (pHit->IsClass(QV_PLANE)) {
        if (pHit == pEntry)
            stack.Pop(true);
        else if (pEntry->IsClass(QV_PLANE))
            stack.Push(pHit);
        else
            return {Step::Narrow, QV_PLANE};
        return {Step::Done, 0};
    }
    if (pHit == pEntry)
        stack.Pop(true);
    else
        stack.Push(pHit);
    return {Step::Done, 0};
}

// Needs exactly two entries on the stack. IndexOf answers 0 for an entity that is not there,
// otherwise its position from 1.
CStepResult ThirdPick(CPickStack& stack, CEntity* pHit)
{
    if (IsOf(*pHit, kLines)) {
        const int indexA = stack.IndexOf(pHit->FirstParent());
        const int indexB = stack.IndexOf(pHit->SecondParent());
        if (indexA == 0 && indexB == 0)
            return {Step::Narrow, kLines};
        // Both ends are already picked, so clicking the line again takes both back.
        if (indexA != 0 && indexB != 0) {
            if (indexA == indexB)
                FailAssertion("VUZovu/AnglePick", __LINE__, "InA != InB");
            stack.Pop(true);
            stack.Pop(true);
            return {Step::Done, 0};
        }
        // The shared end must be entry 2 before the far end is pushed. With A, B picked, the bond
        // A-C first turns the stack into B, A and then adds C, giving the angle B-A-C at A; the
        // bond B-C needs no swap and gives A-B-C.
        if ((indexA != 0 ? indexA : indexB) == 1)
            stack.SwapTopTwo();
        stack.Push(indexA != 0 ? pHit->SecondParent() : pHit->FirstParent());
        return {Step::Done, 0};
    }
    if (pHit->IsClass(QV_PLANE)) {
        // A plane can follow two other entries, but not a pair that began with a plane.
        if (stack.Entity(1)->IsClass(QV_PLANE))
            return {Step::Narrow, QV_PLANE};
        stack.Push(pHit);
        return {Step::Done, 0};
    }
    // Only the newest pick can be taken back. Clicking entry 1 again leaves the stack alone,
    // because removing it would make entry 2 the first pick.
    const int index = stack.IndexOf(pHit);
    if (index == 0)
        stack.Push(pHit);
    else if (index == 2)
        stack.Pop(true);
    else
        return {Step::Unchanged, 0};
    return {Step::Done, 0};
}

void EmptyMeasure(CStatusMessage& status)
{
    status.SetMeasure("Angle( , , )", "", true, "");
}

void EmptyConstraint(CStatusMessage& status)
{
    status.SetConstraint("Constraint( , , ) = ", "", true, false, true, 0, "");
}

bool AllAtoms(const CPickStack& stack)
{
    for (int i = 1; i <= stack.Count(); ++i)
        if (!stack.Entity(i)->IsClass(QV_ATOM))
            return false;
    return true;
}

} // namespace

uint64_t AnglePick(CGeometry& geometry, const PickBuffer& buffer, int hitCount, uint32_t lo,
                   uint32_t hi)
{
    const uint64_t extra = MakeClassWord(lo, hi);
    // This search comes before any clearing, so a click that hits nothing usable leaves the
    // earlier picks in place.
    CEntity* pHit = NearestHit(buffer, hitCount, extra | kFirstHits);
    if (!pHit || (IsOf(*pHit, kLines) && !HasTwoEnds(*pHit))) {
        FailureHook();
        return 0;
    }
    CPickStack& stack = geometry.m_stack;
    const uint64_t kept = extra | QV_ATOM;
    // A new angle starts when three entries are there, when an entry is of a class this tool does
    // not accept, or when entry 2 is a plane, since two planes are already a complete angle.
    bool clear = stack.Count() > 2;
    for (int i = 1; i <= stack.Count() && !clear; ++i)
        clear = !IsOf(*stack.Entity(i), kept) || (i == 2 && stack.Entity(i)->IsClass(QV_PLANE));
    if (clear)
        ClearPicks(stack);
    if (stack.Count() == 0)
        return FirstPick(stack, pHit);
    uint64_t mask = extra | kLaterHits;
    // Each Narrow removes classes from the mask and nothing adds them back, so the search cannot
    // return the same kind of hit again. With atom A picked and a bond B-C lying in front of atom
    // D, the first round drops the lines and the second can push D.
    for (;;) {
        pHit = NearestHit(buffer, hitCount, mask);
        if (!pHit || (IsOf(*pHit, kLines) && !HasTwoEnds(*pHit))) {
            FailureHook();
            return 0;
        }
        const CStepResult result =
            stack.Count() == 1 ? SecondPick(stack, pHit) : ThirdPick(stack, pHit);
        if (result.step == Step::Done)
            return CHANGE_SELECTION;
        if (result.step == Step::Unchanged)
            return 0;
        mask &= ~result.dropped;
    }
}

void AngleStatus(CStatusMessage& status, CPickStack& stack)
{
    TrimPicks(stack, 3);
    const int count = stack.Count();
    if (count == 0) {
        status.SetText(kPrompt);
        EmptyMeasure(status);
        return;
    }
    const std::vector<std::string> names = PickedNames(stack, 3);
    const CEntity& first = *stack.Entity(1);
    double angle = 0.0;
    // An angle constraint picked alone is measured through its own entity, without three atoms on
    // the stack.
    if (count == 1 && first.IsClass(QV_ANGLE_CONSTRAINT) && AngleValue({&first}, angle) == 1) {
        status.SetMeasure("Angle(" + names[0] + ")", FormatMeasure(kDegreeFormat, angle), true,
                          MeasureFormula("angle", names));
    } else if (count == 1 && (IsPointLike(first) || first.IsClass(QV_PLANE))) {
        // From here on, a pick that still lacks partners shows its label with an empty value.
        status.SetMeasure(MeasureLabel("Angle", names, 3), "", true, "");
    } else if (count == 2 && first.IsClass(QV_PLANE) && stack.Entity(2)->IsClass(QV_PLANE)) {
        AngleValue({&first, stack.Entity(2)}, angle);
        status.SetMeasure(MeasureLabel("Angle", names, 2), FormatMeasure(kDegreeFormat, angle),
                          true, MeasureFormula("angle", names));
    } else if (count == 2 && ((IsOf(first, QV_ATOM | QV_POINT | QV_PLANE) &&
                               IsOf(*stack.Entity(2), QV_ATOM | QV_POINT)) ||
                              (first.IsClass(QV_CFD) && stack.Entity(2)->IsClass(QV_CFD)))) {
        status.SetMeasure(MeasureLabel("Angle", names, 3), "", true, "");
    } else if (count == 3 && AngleValue({&first, stack.Entity(2), stack.Entity(3)}, angle) == 1) {
        status.SetMeasure(MeasureLabel("Angle", names, 3), FormatMeasure(kDegreeFormat, angle),
                          false, MeasureFormula("angle", names));
    } else {
        // Combinations that form no angle end here, as do three picks for which AngleValue does
        // not answer 1.
        ClearPicks(stack);
        EmptyMeasure(status);
    }
}

void AngleConstraintStatus(CGeometry& geometry, CStatusMessage& status)
{
    CPickStack& stack = geometry.m_stack;
    TrimPicks(stack, 3);
    const int count = stack.Count();
    if (count == 0) {
        status.SetText(kPrompt);
        EmptyConstraint(status);
        return;
    }
    const std::vector<std::string> names = PickedNames(stack, 3);
    const CEntity& first = *stack.Entity(1);
    // The class test must come before the cast to CConstraint.
    if (count == 1 && IsOf(first, kConstraints)) {
        const auto& constraint = static_cast<const CConstraint&>(first);
        status.SetConstraint("Constraint(" + names[0] + ") = ",
                             FormatMeasure(kDegreeFormat, constraint.m_value), false, true, false,
                             constraint.GetClass(), MeasureFormula("constraint", names));
        return;
    }
    // Constraints are set on atoms alone, unlike measurements, which also take points, planes and
    // features.
    if (!AllAtoms(stack)) {
        ClearPicks(stack);
        EmptyConstraint(status);
        return;
    }
    const std::string label = MeasureLabel("Constraint", names, 3) + " = ";
    if (count < 3) {
        status.SetConstraint(label, "", true, false, true, 0, "");
        return;
    }
    const int index = geometry.FindPickedConstraint(static_cast<uint32_t>(kConstraints), 0);
    // Index 0 is a valid constraint; only a negative one means that none exists for these atoms.
    // The current angle is then shown as the value.
    if (index < 0) {
        double angle = 0.0;
        AngleValue({&first, stack.Entity(2), stack.Entity(3)}, angle);
        status.SetConstraint(label, FormatMeasure(kDegreeFormat, angle), true, false, false, 0,
                             "");
        return;
    }
    const CConstraint& constraint = *geometry.m_constraints[static_cast<size_t>(index)];
    status.SetConstraint(label, FormatMeasure(kDegreeFormat, constraint.m_value), false, true,
                         false, constraint.GetClass(),
                         MeasureFormula("constraint", {constraint.GetName()}));
}
