// Geometry operations on the picked entities: the constraint the picks
// define, fold values, frozen atoms, and the ligand and freeze tools.
#include "core/model/Geometry.h"

#include "core/calcsettings/Keywords.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/EntityEdits.h"
#include "core/model/Link.h"
#include "core/model/StatusMessage.h"
#include "core/model/Vibration.h"
#include "core/storage/StringHelpers.h"
#include "platform/Assert.h"

#include <cmath>

namespace {

constexpr const char* kAssertSource = "VUZovu/PickStack";
constexpr uint32_t kAllClasses = 0xFFFFFFFFu;
// Counts a terminating null, so a prompt keeps at most 63 characters.
constexpr size_t kPromptBufferSize = 64;

// The class masks of the constraints with two, three and four parents.
struct CParentCountMask
{
    // Low and high halves of the 64-bit class word, split the same way as the lo and hi arguments
    // of the methods below.
    uint32_t low;
    uint32_t high;
};
constexpr CParentCountMask kTwoParents{0x1080, 0x30};
constexpr CParentCountMask kThreeParents{0x2100, 0x8};
constexpr CParentCountMask kFourParents{0x4200, 0x4};

// A class bit counts only when the entity, the caller's mask and the group all have it; one such
// bit in either half is enough.
bool MeetsMask(const CEntity& entity, uint32_t lo, uint32_t hi, CParentCountMask group)
{
    const uint64_t word = entity.GetClass();
    return ((static_cast<uint32_t>(word) & lo & group.low) |
            (static_cast<uint32_t>(word >> 32) & hi & group.high)) != 0;
}

// Compares only the leading parents: a constraint on A, B, C also passes for the entities A, B.
// The callers' group mask is what ties the match to a parent count.
bool ParentsAre(const CEntity& constraint, const std::vector<const CEntity*>& entities)
{
    if (constraint.NumberOfParents() < entities.size())
        return false;
    for (size_t i = 0; i < entities.size(); ++i) {
        if (constraint.Parents()[i] != entities[i])
            return false;
    }
    return true;
}

// Parents equal the entities in order or in reverse.
bool ParentsMatch(const CEntity& constraint, std::vector<const CEntity*> entities)
{
    if (ParentsAre(constraint, entities))
        return true;
    // A bond angle A-B-C is the same as C-B-A, so the picking direction must not matter. B-A-C has
    // another middle atom and matches neither way.
    std::reverse(entities.begin(), entities.end());
    return ParentsAre(constraint, entities);
}

// The format must hold exactly one %s. "Ligand %s Selected" has 16 fixed characters, so a name
// longer than 47 loses the end of the line.
std::string FormatPrompt(const char* format, const std::string& text)
{
    std::string line;
    FormatString(line, format, text.c_str());
    if (line.size() >= kPromptBufferSize)
        line.resize(kPromptBufferSize - 1);
    return line;
}

} // namespace

// Returns an index into m_constraints, or -1 when nothing matches. Needs one to four picks; a
// single pick must be a constraint or a bond.
int CGeometry::FindPickedConstraint(uint32_t lo, uint32_t hi)
{
    const int count = m_stack.Count();
    std::vector<const CEntity*> picks;
    CParentCountMask group{};
    switch (count) {
    case 1: {
        const CEntity* pPick = m_stack.Entity(1);
        // A constraint picked directly is found by its address, so lo and hi play no part here.
        if (pPick->MatchesMask(kConstraintMask)) {
            for (size_t i = 0; i < m_constraints.size(); ++i)
                if (m_constraints[i].get() == pPick)
                    return static_cast<int>(i);
            return -1;
        }
        if (!pPick->IsClass(QV_BOND))
            FailAssertion(kAssertSource, __LINE__, "false");
        // A bond stands for its two atoms, so picking it finds the same constraint as picking both
        // atoms.
        const auto* pLink = static_cast<const CLink*>(pPick);
        picks = {pLink->AtomA(), pLink->AtomB()};
        group = kTwoParents;
        break;
    }
    case 2:
    case 3:
    case 4:
        // Stack positions start at 1. The pick order is kept because the parents are compared by
        // place.
        for (int i = 1; i <= count; ++i)
            picks.push_back(m_stack.Entity(i));
        group = count == 2 ? kTwoParents : count == 3 ? kThreeParents : kFourParents;
        break;
    default:
        FailAssertion(kAssertSource, __LINE__, "false");
    }
    for (size_t i = 0; i < m_constraints.size(); ++i) {
        const CConstraint& constraint = *m_constraints[i];
        if (MeetsMask(constraint, lo, hi, group) && ParentsMatch(constraint, picks))
            return static_cast<int>(i);
    }
    return -1;
}

uint64_t CGeometry::RemovePickedConstraint(uint32_t lo, uint32_t hi)
{
    uint64_t changes = 0;
    const int index = FindPickedConstraint(lo, hi);
    if (index >= 0) {
        CConstraint* pConstraint = m_constraints[static_cast<size_t>(index)].get();
        // The pick is dropped first, so the stack does not hold the constraint while it is being
        // removed.
        if (m_stack.Entity(1) == pConstraint)
            changes |= m_stack.Unpick(kAllClasses, kAllClasses);
        changes |= RemoveAtom(*this, pConstraint);
    }
    UpdateCalculationKeywords();
    return changes;
}

// Gives the matching constraint the value, or creates one from the picks. Returns kChanged, or 0
// when the value was already set.
int CGeometry::SetPickedConstraint(double value, uint32_t lo, uint32_t hi)
{
    constexpr int kChanged = 8;
    const int index = FindPickedConstraint(lo, hi);
    if (index >= 0) {
        CConstraint& constraint = *m_constraints[static_cast<size_t>(index)];
        // NaN counts as different even from NaN, so setting it is reported as a change every time.
        const bool differs =
            std::isnan(constraint.m_value) || std::isnan(value) || constraint.m_value != value;
        if (!differs)
            return 0;
        constraint.m_value = value;
        UpdateCalculationKeywords();
        return kChanged;
    }

    // No constraint matched, so the picks become the parents of a new one; a single pick must then
    // be a bond.
    const int count = m_stack.Count();
    std::vector<CEntity*> parents;
    if (count == 1) {
        if (!m_stack.Entity(1)->IsClass(QV_BOND))
            FailAssertion(kAssertSource, __LINE__, "m_stack.Entity(1)->m_class == QV_BOND");
        auto* pLink = static_cast<CLink*>(m_stack.Entity(1));
        parents = {pLink->AtomA(), pLink->AtomB()};
    } else if (count >= 2 && count <= 4) {
        for (int i = 1; i <= count; ++i)
            parents.push_back(m_stack.Entity(i));
    } else {
        FailAssertion(kAssertSource, __LINE__, "false");
    }
    // The constructor takes four parents: two atoms give A, B, null, null.
    parents.resize(4, nullptr);
    // The mask selects the "Con" stem in DefaultNamePattern, where the table index has no effect.
    // With the counter at 3 the name is Con3, or the next free number.
    const std::string name = NewEntityName(kConstraintMask, 0);
    m_constraints.push_back(std::make_unique<CConstraint>(
        name, parents[0], parents[1], parents[2], parents[3], value, 0.0, 0.0, 0, 0, lo, hi));
    UpdateCalculationKeywords();
    return kChanged;
}

// Works on the first pick only, an atom or a bond. Returns 1 on a change and 0 otherwise, leaving
// the modified state alone when the fold is already the same.
int CGeometry::SetPickedFold(int fold)
{
    if (m_stack.Count() == 0)
        return 0;
    CEntity* pPick = m_stack.Entity(1);
    if (pPick->IsClass(QV_ATOM)) {
        auto* pAtom = static_cast<CCenter*>(pPick);
        if (pAtom->m_fold == fold)
            return 0;
        pAtom->m_fold = fold;
    } else if (pPick->IsClass(QV_BOND)) {
        auto* pLink = static_cast<CLink*>(pPick);
        if (pLink->Fold() == fold)
            return 0;
        pLink->SetFold(fold);
    } else {
        return 0;
    }
    SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return 1;
}

// With picks present, a click on one of them freezes or unfreezes the lot, and a click elsewhere
// only clears the stack. With an empty stack the clicked atom is picked and toggled at once,
// unless shift is held.
uint64_t CGeometry::FreezePick(const PickBuffer& buffer, int hitCount)
{
    HitRecord hit;
    if (m_stack.Count() > 0) {
        // IndexOf gives 0 for an entity that is not on the stack, so a hit on something unpicked
        // is treated like a miss.
        const bool onStack = FindNearestHit(buffer, hitCount, kAllClasses, kAllClasses, hit) >= 0 &&
                             m_stack.IndexOf(HitEntity(hit)) != 0;
        if (!onStack) {
            m_stack.Unpick(kAllClasses, kAllClasses);
            return CHANGE_SELECTION;
        }
    } else {
        if (FindNearestHit(buffer, hitCount, static_cast<uint32_t>(QV_ATOM), 0, hit) < 0)
            return 0;
        CEntity* pAtom = HitEntity(hit);
        if (!pAtom || !pAtom->IsClass(QV_ATOM))
            return 0;
        m_stack.Push(pAtom);
        // With shift the fragment stays picked and nothing is frozen yet; a later click on one of
        // its members does that.
        if (buffer[4] & kClickShift) {
            PickFragmentOf(pAtom);
            return CHANGE_SELECTION;
        }
    }
    // The majority decides: three frozen atoms and two free ones give 1, so all are unfrozen. A
    // tie gives 0 and freezes. Picks other than atoms have no vote.
    int balance = 0;
    for (int i = 1; i <= m_stack.Count(); ++i) {
        const CEntity* pPick = m_stack.Entity(i);
        if (pPick->IsClass(QV_ATOM))
            balance += static_cast<const CCenter*>(pPick)->m_frozen != 0 ? 1 : -1;
    }
    const uint64_t changes = SetFrozenAtoms(*this, balance <= 0 ? kFreezePicked : kUnfreezePicked);
    m_stack.Unpick(kAllClasses, kAllClasses);
    return changes | CHANGE_SELECTION;
}

// Any non-zero state counts as frozen and becomes 0.
uint64_t CGeometry::ToggleFrozen(CCenter& atom)
{
    atom.m_frozen = atom.m_frozen == 0 ? 1 : 0;
    return MarkFrozenChange();
}

uint64_t CGeometry::MarkFrozenChange()
{
    SetModified(static_cast<uint32_t>(CHANGE_FROZEN), 0);
    uint64_t changes = CHANGE_FROZEN;
    // The keyword line is tested before UpdateCalculationKeywords runs, so the test sees the line
    // as it stood at the change.
    if (HasPartialKeyword(m_calculations.KeywordLine())) {
        SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
        changes |= CHANGE_STRUCTURE;
    }
    if (UpdateCalculationKeywords())
        changes |= CHANGE_STRUCTURE;
    return changes;
}

// Toggles the clicked entity on the stack and leaves the other picks in place. Returns 0 when
// nothing suitable was hit.
uint64_t LigandPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    HitRecord hit;
    // The QV_HET bit lies in the upper half of the class word, so it is shifted down and passed as
    // the high mask.
    if (FindNearestHit(buffer, hitCount, 0, static_cast<uint32_t>(QV_HET >> 32), hit) < 0)
        return 0;
    CEntity* pLigand = HitEntity(hit);
    if (!pLigand)
        return 0;
    const int position = geometry.m_stack.IndexOf(pLigand);
    if (position != 0)
        geometry.m_stack.Remove(position);
    else
        geometry.m_stack.Push(pLigand);
    return CHANGE_SELECTION;
}

void LigandPrompt(CStatusMessage& status, const CPickStack& stack)
{
    status.SetText("Select Ligands.");
    const int count = stack.Count();
    if (count == 0)
        status.SetLigands("Select Ligands", true);
    else if (count == 1)
        status.SetLigands(FormatPrompt("Ligand %s Selected", stack.Entity(1)->m_name), false);
    else
        status.SetLigands(FormatPrompt("%s Ligands Selected", std::to_string(count)), false);
}

// The main text is set only while the stack is empty; otherwise it stays as it was and just the
// freeze line changes.
void FreezePickPrompt(CStatusMessage& status, const CPickStack& stack)
{
    if (stack.Count() == 0) {
        status.SetText("Select atom to freeze.");
        status.SetFreeze("");
        return;
    }
    // Stays empty for several picks or a pick that is not an atom, which clears the state shown
    // for an earlier atom.
    std::string second;
    if (stack.Count() == 1 && stack.Entity(1)->IsClass(QV_ATOM)) {
        const auto* pAtom = static_cast<const CCenter*>(stack.Entity(1));
        second = "Atom \"" + pAtom->GetName() + "\" " +
                 (pAtom->m_frozen != 0 ? "is frozen" : "is not frozen");
    }
    status.SetFreeze(second);
}
