/*
 * Handles clicks and status rows for measuring a distance and for constraining one. Each click
 * handler edits the geometry's pick stack and reports whether it changed; the matching status
 * function then works out the row from that stack alone, keeping nothing between calls. At most
 * two picks count, and a line can stand alone in place of its two ends. The status functions trim
 * surplus picks and clear combinations they cannot show, so they too can alter the selection.
 */
#include "core/tools/DistanceTool.h"

#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/Geometry.h"
#include "core/model/Measurement.h"
#include "core/model/StatusMessage.h"
#include "core/tools/MeasureText.h"

#include <cmath>
#include <string>

namespace {

constexpr uint64_t kLines = QV_BOND | QV_DISTANCE_CONSTRAINT;
constexpr uint64_t kMeasureHits = 0x100A5 | QV_CFD;
// Bonds and distance constraints are left out, so once one of them is picked the next click starts
// a new selection.
constexpr uint64_t kMeasureKept = QV_ATOM | QV_POINT | QV_PLANE | QV_CFD;
constexpr uint64_t kConstraints = QV_DISTANCE_CONSTRAINT | QV_DYNAMIC_DISTANCE;
constexpr uint64_t kConstrainHits = QV_BOND | QV_ATOM | kConstraints;
constexpr const char* kPrompt = "Select two atoms, a bond, ...";

bool IsBrokenLine(const CEntity& entity)
{
    // The union adds dynamic distances, which kLines alone lacks; an entity of no line class is
    // never broken.
    return IsOf(entity, kLines | kConstraints) && !HasTwoEnds(entity);
}

bool HasParent(const CEntity& line, const CEntity* pEntity)
{
    return line.FirstParent() == pEntity || line.SecondParent() == pEntity;
}

double LineLength(const CEntity& line)
{
    // Both parents are read here, so callers test HasTwoEnds first. Ends at (0,0,0) and (3,4,0)
    // give 5. For a constraint this is the present distance, not its target.
    double a[3], b[3];
    line.FirstParent()->GetPosition(a);
    line.SecondParent()->GetPosition(b);
    double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

std::string NotDefinedLine(const CEntity& a, const CEntity& b, const std::string& pair)
{
    // The classes alone choose the wording, and a pair that is neither two planes nor includes a
    // bond gets the last one.
    std::string lead;
    if (a.IsClass(QV_PLANE) && b.IsClass(QV_PLANE))
        lead = "Planes not parallel, ";
    else if (a.IsClass(QV_BOND) || b.IsClass(QV_BOND))
        lead = "Plane not parallel to bond.\n";
    else
        lead = "Plane not parallel to constraint.\n";
    return lead + "Distance(" + pair + ") is not defined.";
}

void EmptyMeasure(CStatusMessage& status)
{
    status.SetMeasure("Distance( , )", "", true, "");
}

void EmptyConstraint(CStatusMessage& status)
{
    status.SetConstraint("Constraint( , ) = ", "", true, false, true, 0, "");
}

// The row of picks that define a constraint or could: its target when the
// geometry holds one of the picks, else the current distance with an open lock.
void ConstraintRow(CGeometry& geometry, CStatusMessage& status, const std::string& label,
                   double current, uint64_t newClass)
{
    // A negative index means that no constraint belongs to the picks. When one is found, its own
    // target and class replace the current and newClass arguments.
    const int index = geometry.FindPickedConstraint(static_cast<uint32_t>(kConstraints), 0);
    if (index < 0) {
        status.SetConstraint(label, FormatMeasure(kAngstromFormat, current), true, false, false,
                             newClass, "");
        return;
    }
    const CConstraint& constraint = *geometry.m_constraints[static_cast<size_t>(index)];
    status.SetConstraint(label, FormatMeasure(kAngstromFormat, constraint.m_value), false, true,
                         false, constraint.GetClass(),
                         MeasureFormula("constraint", {constraint.GetName()}));
}

} // namespace

uint64_t DistancePick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    CEntity* pHit = NearestHit(buffer, hitCount, kMeasureHits);
    if (!pHit || IsBrokenLine(*pHit))
        return 0;
    CPickStack& stack = geometry.m_stack;
    if (stack.Count() > 1 || (stack.Count() == 1 && !IsOf(*stack.Entity(1), kMeasureKept)))
        ClearPicks(stack);
    if (stack.Count() == 0) {
        stack.Push(pHit);
        return CHANGE_SELECTION;
    }
    CEntity* pEntry = stack.Entity(1);
    stack.Push(pHit);
    // Clicking the picked entity again deselects it: the pick just pushed and the earlier one both
    // come off.
    if (pHit == pEntry) {
        stack.Pop(true);
        stack.Pop(true);
    } else if (IsOf(*pHit, kLines) && HasParent(*pHit, pEntry)) {
        // Pop removes only the top, so the atom must be swapped there first: A, bond becomes bond,
        // A and then the bond alone, which DistanceStatus shows as a length.
        stack.SwapTopTwo();
        stack.Pop(true);
    }
    return CHANGE_SELECTION;
}

uint64_t DistanceConstraintPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    CEntity* pHit = NearestHit(buffer, hitCount, kConstrainHits);
    if (!pHit || IsBrokenLine(*pHit))
        return 0;
    CPickStack& stack = geometry.m_stack;
    // A lone bond or constraint is already a complete choice, so the next click replaces it.
    // Clicking that same line again therefore selects it anew, and the equality test further down
    // is reached only with another kind of entity picked, such as an atom.
    if (stack.Count() > 1 ||
        (stack.Count() == 1 && IsOf(*stack.Entity(1), QV_BOND | kConstraints)))
        ClearPicks(stack);
    if (stack.Count() == 0) {
        stack.Push(pHit);
        return CHANGE_SELECTION;
    }
    CEntity* pEntry = stack.Entity(1);
    if (pHit == pEntry) {
        ClearPicks(stack);
    } else if (pHit->IsClass(QV_BOND)) {
        if (!HasParent(*pHit, pEntry))
            return 0;
        // The bond itself is not kept: with A picked, bond A-B leaves the picks A, B, just as if B
        // had been clicked.
        stack.Push(pHit->FirstParent() == pEntry ? pHit->SecondParent() : pHit->FirstParent());
    } else if (IsOf(*pHit, kConstraints)) {
        if (!HasParent(*pHit, pEntry))
            return 0;
        // A constraint must stand alone, so the atom goes first; a line without the picked atom
        // has already returned 0 and left the pick in place.
        ClearPicks(stack);
        stack.Push(pHit);
    } else {
        stack.Push(pHit);
    }
    return CHANGE_SELECTION;
}

void DistanceStatus(CStatusMessage& status, CPickStack& stack)
{
    TrimPicks(stack, 2);
    if (stack.Count() == 0) {
        status.SetText(kPrompt);
        EmptyMeasure(status);
        return;
    }
    const std::vector<std::string> names = PickedNames(stack, 2);
    const CEntity& first = *stack.Entity(1);
    if (stack.Count() == 1) {
        if (IsOf(first, kLines) && HasTwoEnds(first))
            status.SetMeasure("Length(" + names[0] + ")",
                              FormatMeasure(kAngstromFormat, LineLength(first)), false,
                              MeasureFormula("Length", names));
        else if (IsOf(first, kMeasureKept))
            status.SetMeasure(MeasureLabel("Distance", names, 2), "", true, "");
        else
            status.SetInfo("Distance not defined.");
        return;
    }
    const CEntity& second = *stack.Entity(2);
    double distance = 0.0;
    // A result of 1 brings a value, 0 keeps the picks and explains why there is no distance, and
    // any other result drops the picks.
    const int result = DistanceValue(&first, &second, distance);
    if (result == 1) {
        status.SetMeasure(MeasureLabel("Distance", names, 2),
                          FormatMeasure(kAngstromFormat, distance), false,
                          MeasureFormula("distance", names));
    } else if (result == 0) {
        status.SetInfo(NotDefinedLine(first, second, names[0] + "," + names[1]));
    } else {
        ClearPicks(stack);
        EmptyMeasure(status);
    }
}

void DistanceConstraintStatus(CGeometry& geometry, CStatusMessage& status)
{
    CPickStack& stack = geometry.m_stack;
    TrimPicks(stack, 2);
    if (stack.Count() == 0) {
        status.SetText(kPrompt);
        EmptyConstraint(status);
        return;
    }
    const std::vector<std::string> names = PickedNames(stack, 2);
    const CEntity& first = *stack.Entity(1);
    if (stack.Count() == 1) {
        const std::string label = "Constraint(" + names[0] + ") = ";
        if (IsOf(first, kConstraints)) {
            // Only the class test above makes this cast valid. The value shown is the target, even
            // when the atoms are at another distance.
            const auto& constraint = static_cast<const CConstraint&>(first);
            status.SetConstraint(label, FormatMeasure(kAngstromFormat, constraint.m_value), false,
                                 true, false, constraint.GetClass(),
                                 MeasureFormula("constraint", names));
        } else if (first.IsClass(QV_BOND) && HasTwoEnds(first)) {
            // For a bond without a constraint the row carries the measured length and the class a
            // new constraint would have; two picked atoms pass 0 instead.
            ConstraintRow(geometry, status, label, LineLength(first), QV_DISTANCE_CONSTRAINT);
        } else if (first.IsClass(QV_ATOM)) {
            status.SetConstraint(MeasureLabel("Constraint", names, 2) + " = ", "", true, false,
                                 true, 0, "");
        } else {
            ClearPicks(stack);
            EmptyConstraint(status);
        }
        return;
    }
    const CEntity& second = *stack.Entity(2);
    if (!first.IsClass(QV_ATOM) || !second.IsClass(QV_ATOM)) {
        ClearPicks(stack);
        EmptyConstraint(status);
        return;
    }
    double distance = 0.0;
    // Both picks are known to be atoms here, so the result code is not checked.
    DistanceValue(&first, &second, distance);
    ConstraintRow(geometry, status, MeasureLabel("Constraint", names, 2) + " = ", distance, 0);
}
