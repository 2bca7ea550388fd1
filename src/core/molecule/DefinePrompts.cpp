// Prompts of the Define Point, Plane, Ligand Point and CFD tools.
#include "core/molecule/DefinePrompts.h"

#include "core/model/Entity.h"
#include "core/model/PickStack.h"
#include "core/model/StatusMessage.h"

#include <string>

namespace {

// The cast leaves the upper 32 bits zero. KeepOnly widens the mask and inverts it, so a class bit
// above the lower 32 makes a pick unacceptable.
constexpr uint32_t kAtomsAndPoints = static_cast<uint32_t>(QV_ATOM | QV_POINT);
constexpr uint64_t kCfdPicks = QV_ATOM | QV_CFDGROUP | QV_CFD;
constexpr int kMaxPlanePicks = 3;
constexpr int kListedLabels = 4;
constexpr const char* kSelectAtoms = "Select atoms. Repeat to terminate.";

// Removes, from the top down, every pick whose class word has bits outside
// the allowed set.
void KeepOnly(CPickStack& stack, uint64_t allowed)
{
    // Positions run from 1 to Count(). Going down, a removal does not shift the positions still to
    // be visited.
    for (int i = stack.Count(); i >= 1; --i) {
        if ((stack.Entity(i)->GetClass() & ~allowed) != 0)
            stack.Remove(i);
    }
}

// "Name(" and the labels, the last four with "..." before them when more
// were picked, then "... )".
std::string OpenList(const std::string& name, const CPickStack& stack)
{
    const int count = stack.Count();
    std::string line = name + "(";
    int first = 1;
    if (count > kListedLabels) {
        line += "...";
        // With six picks, first is 6 - 4 + 1 = 3, so picks 3 to 6 follow the dots.
        first = count - kListedLabels + 1;
    }
    for (int i = first; i <= count; ++i) {
        if (i > first)
            line += ",";
        line += stack.EntityName(i);
    }
    return line + "... )";
}

void ListPrompt(CStatusMessage& status, const CPickStack& stack, const std::string& name,
                const std::string& tool)
{
    // Only the empty case sets both lines. With picks present the prompt text set earlier stays.
    if (stack.Count() == 0) {
        status.SetText(kSelectAtoms);
        status.SetInfo(tool);
        return;
    }
    status.SetInfo(OpenList(name, stack));
}

} // namespace

void PointPrompt(CStatusMessage& status, CPickStack& stack)
{
    KeepOnly(stack, kAtomsAndPoints);
    ListPrompt(status, stack, "Point", "Define Point");
}

void PlanePrompt(CStatusMessage& status, CPickStack& stack)
{
    KeepOnly(stack, kAtomsAndPoints);
    // Picks come off the top, so the first three stay and later ones are dropped.
    while (stack.Count() > kMaxPlanePicks)
        stack.Pop(true);
    const int count = stack.Count();
    if (count == 0) {
        status.SetText("Select three atoms.");
        status.SetInfo("");
        return;
    }
    // Open places stay visible: one pick A gives "Plane(A, , )", two give "Plane(A,B, )" and three
    // "Plane(A,B,C)".
    std::string line = "Plane(" + stack.EntityName(1);
    line += count >= 2 ? "," + stack.EntityName(2) : ", ";
    line += count >= 3 ? "," + stack.EntityName(3) + ")" : ", )";
    status.SetInfo(line);
}

void LigandPointPrompt(CStatusMessage& status, CPickStack& stack)
{
    for (int i = stack.Count(); i >= 1; --i) {
        if (!stack.Entity(i)->IsClass(QV_ATOM))
            stack.Remove(i);
    }
    ListPrompt(status, stack, "Ligand", "Define Ligand Point");
}

void CFDPrompt(CStatusMessage& status, CPickStack& stack)
{
    KeepOnly(stack, kCfdPicks);
    // The atoms are listed from a local copy, so groups and features stay in the caller's stack.
    // When only those are picked, the copy is empty and the user is still asked to select atoms.
    CPickStack atoms;
    stack.CopyClasses(atoms, static_cast<uint32_t>(QV_ATOM), 0);
    ListPrompt(status, atoms, "CFD", "Define CFD");
}
