/*
 * Turns clicks on atoms and bonds into transition arrows, and guesses a transition-state geometry
 * from those arrows. TransitPick gathers picks on the geometry's pick stack until they complete an
 * arrow, and ReactionStatus words its prompt from the same stack. TransitionStateGuess hands the
 * structure and its arrows to the conformer library, takes coordinates and temporary constraints
 * back, and relaxes the result with the minimiser it was given. Places in the atom list serve as
 * the library's atom numbers, so the list must keep its order during a guess. The name found goes
 * into m_reactionName, which ReactionStatus then shows instead of the prompts.
 */
#include "core/compute/ReactionTool.h"

#include "core/compute/AlignPicks.h"
#include "core/compute/BrLibrary.h"
#include "core/compute/MinLibrary.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/EntityEdits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/StatusMessage.h"
#include "core/model/Transition.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/tools/ConformerLibrary.h"
#include "platform/BundlePath.h"

#include <array>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kAllClasses = 0xFFFFFFFFu;
// Answers of TransitPick: 1024 after a click that touched the picks, 1025 once an arrow exists,
// and 0 for a miss with nothing picked.
constexpr uint64_t kPicksChanged = 1024;
constexpr uint64_t kArrowMade = 1025;
constexpr const char* kSourceFile = "VUZovu/TransitPick";
// The keyword line of both relaxations. As it is not empty, MinimizeMolecule does not fall back on
// the geometry's own calculation keywords.
constexpr const char* kKeywords = " NOSYMTRY ";

bool IsAtomOrBond(const CEntity* pEntity)
{
    return pEntity->IsClass(QV_ATOM) || pEntity->IsClass(QV_BOND);
}

// The bond between two picked atoms, or null.
CLink* BondBetween(CEntity* pA, CEntity* pB)
{
    if (!pA->IsClass(QV_ATOM) || !pB->IsClass(QV_ATOM))
        return nullptr;
    // The casts hold only because both entities passed the class check above.
    return static_cast<CCenter*>(pA)->FindLinkTo(static_cast<CCenter*>(pB));
}

// pThird is null unless the head is two atoms without a bond between them. The picks are cleared
// once the arrow holds its entities, so the next click starts a new tail.
uint64_t MakeArrow(CGeometry& geometry, CEntity* pTail, CEntity* pHead, CEntity* pThird)
{
    const std::string name = geometry.NewEntityName(QV_TRANSITION, 0);
    geometry.m_transitions.push_back(
        std::make_unique<CTransition>(name, pTail, pHead, pThird, 0));
    geometry.m_stack.Unpick(kAllClasses, kAllClasses);
    geometry.SetModified(1, 0);
    return kArrowMade;
}

// Pushes the click by the number of entries before it; false when the click
// cancelled picks (the answer is then 1024 at once).
bool PushClick(CPickStack& stack, CEntity* pHit, bool shift)
{
    const int before = stack.Count();
    // With three picks already there the click is not pushed; TransitPick then builds the arrow
    // from those three.
    if (before >= 3)
        return true;
    stack.Push(pHit);
    // A second plain click on the tail takes the tail back: both entries go and the stack is empty
    // again. With shift the pair stays.
    if (before == 1 && !shift && stack.LastTwoSame()) {
        stack.Pop(true);
        stack.Pop(true);
        return false;
    }
    if (before == 2) {
        // The same atom clicked twice as head cancels the head only; the tail remains as the
        // single pick.
        if (shift && stack.LastTwoSame()) {
            stack.Pop(true);
            stack.Pop(true);
            return false;
        }
        // Only a shift-click on an atom can be the second head atom. Otherwise the third entry is
        // dropped, and after a plain click TransitPick makes the arrow from the first two picks.
        if (pHit->IsClass(QV_BOND) || !shift)
            stack.Pop(true);
    }
    return true;
}

} // namespace

// Plain clicks need two picks: tail, then an atom or bond as head. Shift-clicks need three: for a
// tail and then atoms 2 and 3, the head becomes the bond between 2 and 3 if there is one, else the
// two atoms themselves.
uint64_t TransitPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    CPickStack& stack = geometry.m_stack;
    const bool shift = (buffer[4] & kClickShift) != 0;
    // While shift is held only atoms can be hit, because a head of two picks is made of atoms.
    const uint32_t classes = static_cast<uint32_t>(shift ? QV_ATOM : QV_ATOM | QV_BOND);
    HitRecord hit{};
    CEntity* pHit = nullptr;
    if (FindNearestHit(buffer, hitCount, classes, 0, hit) >= 0)
        pHit = HitEntity(hit);
    // A click that hits nothing drops all picks; with none to drop it answers 0.
    if (pHit == nullptr) {
        if (stack.Count() == 0)
            return 0;
        stack.Unpick(kAllClasses, kAllClasses);
        return kPicksChanged;
    }
    geometry.ClearReactionResult();
    if (!PushClick(stack, pHit, shift))
        return kPicksChanged;
    // With shift held, two picks are not yet an arrow: the second is the first half of a two-atom
    // head.
    if (stack.Count() == 2 && !shift)
        return MakeArrow(geometry, stack.Entity(1), stack.Entity(2), nullptr);
    if (stack.Count() == 3) {
        if (CLink* pBond = BondBetween(stack.Entity(2), stack.Entity(3)))
            return MakeArrow(geometry, stack.Entity(1), pBond, nullptr);
        return MakeArrow(geometry, stack.Entity(1), stack.Entity(2), stack.Entity(3));
    }
    return kPicksChanged;
}

namespace {

// Leaves on the stack only what the tool can complete an arrow from.
void TrimPicks(CPickStack& stack)
{
    // Runs from the top down, so that a removal does not shift the entries still to be checked.
    // Stack entries count from 1.
    for (int i = stack.Count(); i >= 1; --i)
        if (!IsAtomOrBond(stack.Entity(i)))
            stack.Remove(i);
    while (stack.Count() >= 4)
        stack.Pop(true);
    // Three picks stand only if all are atoms. A bond among them cuts the stack to two, and the
    // loop must stop there because entry 3 is gone.
    if (stack.Count() == 3)
        for (int i = 1; i <= 3; ++i)
            if (stack.Entity(i)->IsClass(QV_BOND)) {
                stack.Pop(true);
                break;
            }
}

} // namespace

// Asking for the status can change the picks, since TrimPicks works on the geometry's own stack. A
// running minimisation comes first, then the name of a finished guess, and only then the prompts.
void ReactionStatus(CGeometry& geometry, CStatusMessage& status)
{
    if (CMinLibrary::AnyActive())
        return MinimizerStatus(geometry, status);
    status.SetText(" ");
    if (!geometry.m_reactionName.empty())
        return status.SetReaction(geometry.m_reactionName, true);
    CPickStack& stack = geometry.m_stack;
    TrimPicks(stack);
    const bool noArrow = geometry.m_transitions.empty();
    switch (stack.Count()) {
    case 0:
        status.SetText("Select atom or bond as tail.");
        return status.SetReaction("Transition( , )", noArrow);
    case 1:
        status.SetText("Select atom, bond, or two atoms as head. If two atoms hold SHIFT key.");
        return status.SetReaction("Transition(" + stack.EntityName(1) + ", )", noArrow);
    case 2:
        // An atom as second pick may still be joined by another head atom, so the name is left
        // open with a trailing comma. A bond completes the head.
        if (stack.Entity(2)->IsClass(QV_ATOM)) {
            status.SetText("Select second atom as head.");
            return status.SetReaction(
                "Transition(" + stack.EntityName(1) + "," + stack.EntityName(2) + ", )", noArrow);
        }
        return status.SetReaction(
            "Transition(" + stack.EntityName(1) + "," + stack.EntityName(2) + ")", noArrow);
    default:
        return status.SetReaction("Transition(" + stack.EntityName(1) + "," +
                                      stack.EntityName(2) + "," + stack.EntityName(3) + ")",
                                  noArrow);
    }
}

std::string TransitionStateDatabasePath()
{
    return GetBundlePath() + "/Contents/Resources/Databases" + "/ts.db";
}

// Binds the program-wide conformer library and minimiser. MinimizeMolecule runs on the calling
// thread, so the call returns only when the whole guess is over.
void TransitionStateGuess(CGeometry& geometry, CMsgStack& messages)
{
    const MinimizeFn minimize = [](CGeometry& g, const std::string& keywords, CMsgStack& m) {
        return CMinLibrary::Instance().MinimizeMolecule(g, keywords, m);
    };
    TransitionStateGuess(geometry, messages, CConformerLibrary::Instance(), minimize,
                         TransitionStateDatabasePath());
}

namespace {

constexpr int kNoAtom = -1;

// Gives the atom's place in the list only after SendStructure has renumbered the atoms; null and
// entities that are not atoms give -1.
int Serial(const CEntity* pEntity)
{
    return pEntity != nullptr && pEntity->IsClass(QV_ATOM) ? pEntity->m_serial : kNoAtom;
}

// An atom gives (atom, -1), a bond its two atoms, anything else (-1, -1).
void EndAtoms(const CEntity* pEntity, int out[2])
{
    out[0] = out[1] = kNoAtom;
    if (pEntity == nullptr)
        return;
    if (pEntity->IsClass(QV_ATOM)) {
        out[0] = pEntity->m_serial;
    } else if (pEntity->IsClass(QV_BOND)) {
        const auto* pLink = static_cast<const CLink*>(pEntity);
        out[0] = Serial(pLink->AtomA());
        out[1] = Serial(pLink->AtomB());
    }
}

// Called twice in a guess: first with the drawn positions, then with the relaxed ones that
// FinishReaction needs.
void SendAtoms(const CGeometry& geometry, CConformerLibrary& library)
{
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i) {
        const CCenter& atom = *geometry.m_atoms[i];
        double xyz[3];
        atom.GetPosition(xyz);
        library.SetAtom(static_cast<int>(i), atom.m_element, atom.m_frozen, xyz[0], xyz[1],
                        xyz[2]);
    }
}

void SendStructure(CGeometry& geometry, CConformerLibrary& library)
{
    // Must come first: the bonds, constraints and arrows below name their atoms by these serials.
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i)
        geometry.m_atoms[i]->m_serial = static_cast<int32_t>(i);
    SendAtoms(geometry, library);
    for (size_t i = 0; i < geometry.m_links.size(); ++i) {
        const CLink& link = *geometry.m_links[i];
        library.SetBond(static_cast<int>(i), Serial(link.AtomA()), Serial(link.AtomB()),
                        link.m_bondType);
    }
    // Counts only the constraints that are sent, so the library's numbers have no gaps. With atom
    // counts 2, 0 and 3, the first constraint gets number 0 and the third gets 1.
    int number = 0;
    for (const auto& pConstraint : geometry.m_constraints) {
        const int count = ConstraintAtomCount(*pConstraint);
        if (count == 0)
            continue;
        int atoms[4] = {kNoAtom, kNoAtom, kNoAtom, kNoAtom};
        const auto& parents = pConstraint->Parents();
        for (size_t k = 0; k < parents.size() && k < static_cast<size_t>(count); ++k)
            atoms[k] = Serial(parents[k]);
        library.SetConstraint(number++, atoms[0], atoms[1], atoms[2], atoms[3],
                              pConstraint->m_value, pConstraint->m_endValue);
    }
    for (size_t i = 0; i < geometry.m_transitions.size(); ++i) {
        const CTransition& arrow = *geometry.m_transitions[i];
        const auto& parents = arrow.Parents();
        int tail[2] = {kNoAtom, kNoAtom};
        int head[2] = {kNoAtom, kNoAtom};
        // Two parents are tail and head, each an atom or a bond; three are a tail and two head
        // atoms. A tail bond between atoms 0 and 1 with head atom 4 is sent as 0, 1, 4, -1.
        if (parents.size() == 2) {
            EndAtoms(parents[0], tail);
            EndAtoms(parents[1], head);
        } else if (parents.size() == 3) {
            EndAtoms(parents[0], tail);
            head[0] = Serial(parents[1]);
            head[1] = Serial(parents[2]);
        }
        library.SetTransition(static_cast<int>(i), tail[0], tail[1], head[0], head[1]);
    }
}

void Centroid(const CGeometry& geometry, double out[3])
{
    out[0] = out[1] = out[2] = 0.0;
    // Without atoms the centroid stays at the origin, which avoids a division by zero below.
    if (geometry.m_atoms.empty())
        return;
    for (const auto& pAtom : geometry.m_atoms) {
        double p[3];
        pAtom->GetPosition(p);
        for (int k = 0; k < 3; ++k)
            out[k] += p[k];
    }
    for (int k = 0; k < 3; ++k)
        out[k] /= static_cast<double>(geometry.m_atoms.size());
}

// Takes the library's positions, keeping the centroid where it was; with
// frozenFlags the library's frozen flags too (the atoms' own are kept there).
void TakeCoordinates(CGeometry& geometry, CConformerLibrary& library,
                     std::vector<int32_t>* pOwnFrozen)
{
    double before[3];
    Centroid(geometry, before);
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i) {
        int value = 0;
        int frozen = 0;
        std::string name;
        double x = 0.0, y = 0.0, z = 0.0;
        // An atom the library does not answer for keeps its position, though the shift below still
        // moves it with the rest.
        if (library.GetAtom(static_cast<int>(i), value, frozen, name, x, y, z) == 0)
            continue;
        CCenter& atom = *geometry.m_atoms[i];
        const double p[3] = {x, y, z};
        atom.SetPosition(p);
        if (pOwnFrozen) {
            (*pOwnFrozen)[i] = atom.m_frozen;
            atom.m_frozen = frozen;
        }
    }
    double after[3];
    Centroid(geometry, after);
    // Moves the whole structure back by the drift of its centroid: if x went from 2.0 to 5.0,
    // every atom gets -3.0 in x.
    for (auto& pAtom : geometry.m_atoms) {
        double p[3];
        pAtom->GetPosition(p);
        for (int k = 0; k < 3; ++k)
            p[k] += before[k] - after[k];
        pAtom->SetPosition(p);
    }
    geometry.UpdateLinks();
}

// Null for a number outside the atom list, which includes the -1 of an unused place.
CEntity* AtomAt(CGeometry& geometry, int serial)
{
    if (serial < 0 || serial >= static_cast<int>(geometry.m_atoms.size()))
        return nullptr;
    return geometry.m_atoms[static_cast<size_t>(serial)].get();
}

// Adds the library's constraints from number `first` on; answers how many.
size_t AddLibraryConstraints(CGeometry& geometry, CConformerLibrary& library, int first)
{
    size_t added = 0;
    // Numbers below `first` are the geometry's own constraints, sent earlier. The loop has no
    // other bound than the library answering 0.
    for (int number = first;; ++number) {
        int atoms[4] = {kNoAtom, kNoAtom, kNoAtom, kNoAtom};
        double value = 0.0;
        double second = 0.0;
        if (library.GetConstraint(number, atoms, value, second) == 0)
            break;
        CEntity* parents[4];
        int count = 0;
        for (int k = 0; k < 4; ++k)
            if ((parents[k] = AtomAt(geometry, atoms[k])) != nullptr)
                ++count;
        if (count < 2 || count > 4)
            continue; // not a constraint the model knows
        // Closes gaps between the atoms found: numbers 3, -1, 5, -1 become atoms 3 and 5 followed
        // by two nulls.
        std::vector<CEntity*> named;
        for (CEntity* pParent : parents)
            if (pParent)
                named.push_back(pParent);
        named.resize(4, nullptr);
        const std::string name = geometry.NewEntityName(kConstraintMask, 0);
        geometry.m_constraints.push_back(std::make_unique<CConstraint>(
            name, named[0], named[1], named[2], named[3], value, 0.0, second, 0, 0, 0, 0));
        ++added;
    }
    return added;
}

// Removes the constraints the guess added, from the end of the list.
void RemoveAddedConstraints(CGeometry& geometry, size_t keep)
{
    // Relies on added constraints standing at the end of the list, and on RemoveAtom taking the
    // entity out of it; otherwise the loop would not end.
    while (geometry.m_constraints.size() > keep)
        RemoveAtom(geometry, geometry.m_constraints.back().get());
}

// The second refinement the library may ask for after the first relaxation.
void Refine(CGeometry& geometry, CConformerLibrary& library, const MinimizeFn& minimize,
            int fixedConstraints, CMsgStack& messages)
{
    std::vector<int32_t> ownFrozen(geometry.m_atoms.size(), 0);
    TakeCoordinates(geometry, library, &ownFrozen);
    // Taken before the library's constraints are added, so that the clean-up removes just those.
    const size_t keep = geometry.m_constraints.size();
    AddLibraryConstraints(geometry, library, fixedConstraints);
    // The answer is not used: the guess goes on to its name even when this second relaxation
    // fails.
    static_cast<void>(minimize(geometry, kKeywords, messages));
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i)
        geometry.m_atoms[i]->m_frozen = ownFrozen[i];
    RemoveAddedConstraints(geometry, keep);
}

// Atom positions as the user left them, put back when a guess fails.
std::vector<std::array<double, 3>> SavePositions(const CGeometry& geometry)
{
    std::vector<std::array<double, 3>> positions(geometry.m_atoms.size());
    for (size_t i = 0; i < positions.size(); ++i)
        geometry.m_atoms[i]->GetPosition(positions[i].data());
    return positions;
}

// Matches positions to atoms by index, so it needs the atom order that SavePositions saw.
void RestorePositions(CGeometry& geometry, const std::vector<std::array<double, 3>>& positions)
{
    for (size_t i = 0; i < positions.size() && i < geometry.m_atoms.size(); ++i)
        geometry.m_atoms[i]->SetPosition(positions[i].data());
}

} // namespace

void TransitionStateGuess(CGeometry& geometry, CMsgStack& messages, CConformerLibrary& library,
                          const MinimizeFn& minimize, const std::string& databasePath)
{
    if (!library.IsAvailable(messages))
        return;
    // A bond of type zero is the sign that the arrows are already applied. They are reverted
    // before the session is made, because the link count and bond types sent are read from the
    // geometry afterwards.
    const bool drawnApplied = geometry.HasZeroTypeLink();
    if (drawnApplied) {
        CMsgStack discarded;
        geometry.RevertTransitionArrows(discarded);
    }
    geometry.m_stack.Unpick(kAllClasses, kAllClasses);
    const int fixedConstraints = geometry.CountConstraints();
    CConformerSession session(library, static_cast<int>(geometry.m_atoms.size()),
                              static_cast<int>(geometry.m_links.size()), fixedConstraints);
    if (!session.Created()) {
        messages.Add(0, "Align C_createMolecule failed.", kSourceFile, __LINE__);
        return;
    }
    // Must precede the first TakeCoordinates, which overwrites the atoms' positions even when
    // nothing matched.
    const std::vector<std::array<double, 3>> drawnPositions = SavePositions(geometry);
    SendStructure(geometry, library);
    const bool matched = library.StartReaction(databasePath) != 0;
    TakeCoordinates(geometry, library, nullptr);
    {
        CMsgStack discarded;
        geometry.ApplyTransitionArrows(discarded);
    }
    if (matched) {
        const size_t keep = geometry.m_constraints.size();
        AddLibraryConstraints(geometry, library, fixedConstraints);
        const bool minimized = minimize(geometry, kKeywords, messages);
        // Done before the result is looked at, so that success and failure both leave only the
        // constraints that were there before.
        RemoveAddedConstraints(geometry, keep);
        if (!minimized) {
            // A failed relaxation leaves a half-made structure: give the user
            // the drawing back (the session frees the library molecule).
            RestorePositions(geometry, drawnPositions);
            // Puts the bonds back as they were on entry: arrows applied only by this guess are
            // reverted, those already applied stay. The return below leaves m_reactionName as it
            // was.
            if (!drawnApplied) {
                CMsgStack discarded;
                geometry.RevertTransitionArrows(discarded);
            }
            return;
        }
        // The library still holds the positions from before the relaxation, so the new ones go
        // over before FinishReaction. An answer other than 0 asks for a second round.
        SendAtoms(geometry, library);
        if (library.FinishReaction() != 0)
            Refine(geometry, library, minimize, fixedConstraints, messages);
    }
    std::string name;
    library.GetName(name);
    // Reached with or without a match; an empty name from the library is what makes it "No Match".
    geometry.m_reactionName = name.empty() ? "No Match" : name;
    geometry.SetModified(1, 0);
}
