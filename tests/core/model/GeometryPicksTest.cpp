/*
 * Checks the operations that work on the picked entities of a geometry: finding, setting and
 * removing constraints, setting folds, freezing atoms and picking ligands. The picks live in the
 * geometry's m_stack, whose order counts when they are matched against a constraint's parents.
 * Mouse picks arrive as a hit buffer made by CPickBufferBuilder, and the handlers answer with
 * change bits that say what has to be refreshed. The prompt functions read the same stack to word
 * the status message.
 */
#include "core/model/Geometry.h"

#include "GeometryFixture.h"
#include "PickBufferFixture.h"
#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/Het.h"
#include "core/model/StatusMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Used for both halves of the class mask, so that Unpick drops picks of whatever class.
constexpr uint32_t kAll = 0xFFFFFFFFu;
// The picked-constraint methods take the class word as two 32-bit halves; these are the low ones,
// passed with a high half of 0.
constexpr uint32_t kDistance = static_cast<uint32_t>(QV_DISTANCE_CONSTRAINT);
constexpr uint32_t kAngle = static_cast<uint32_t>(QV_ANGLE_CONSTRAINT);

// Four carbons 1.5 apart on a line, with a bond between the first two only, so that a distance can
// be picked either as two atoms or as that bond.
class CPickedConstraintTest : public ::testing::Test
{
protected:
    CPickedConstraintTest()
    {
        for (int i = 0; i < 4; ++i)
            m_atoms.push_back(AddTestAtom(m_geometry, "C" + std::to_string(i + 1), 6, 1.5 * i));
        m_pBond = AddTestBond(m_geometry, m_atoms[0], m_atoms[1]);
    }

    // Puts a constraint straight into the geometry, past SetPickedConstraint and its naming. The
    // list is taken by value because it is padded with nulls to the four parents that the
    // constructor wants.
    CConstraint* AddConstraint(std::vector<CEntity*> parents, double value)
    {
        parents.resize(4, nullptr);
        m_geometry.m_constraints.push_back(std::make_unique<CConstraint>(
            "Con9", parents[0], parents[1], parents[2], parents[3], value, 0, 0, 0, 0, 0, 0));
        return m_geometry.m_constraints.back().get();
    }

    // Replaces the selection with the given atoms in the given order; the old picks must go first,
    // or they would be matched as well.
    void Pick(std::initializer_list<int> atoms)
    {
        m_geometry.m_stack.Unpick(kAll, kAll);
        for (int i : atoms)
            m_geometry.m_stack.Push(m_atoms[static_cast<size_t>(i)]);
    }

    // The geometry owns the atoms and the bond; the pointers below merely refer to them and are
    // good as long as it keeps them.
    CGeometry m_geometry;
    std::vector<CCenter*> m_atoms;
    CLink* m_pBond = nullptr;
};

TEST_F(CPickedConstraintTest, PicksMatchParentsInOrderOrReversed)
{
    // The angle sits at index 0 and the distance at index 1, and those indices are what
    // FindPickedConstraint answers, with -1 for no match.
    AddConstraint({m_atoms[0], m_atoms[1], m_atoms[2]}, 109.5);
    AddConstraint({m_atoms[0], m_atoms[1]}, 1.5);
    Pick({1, 0});
    EXPECT_EQ(m_geometry.FindPickedConstraint(kDistance, 0), 1);
    EXPECT_EQ(m_geometry.FindPickedConstraint(kAngle, 0), -1);
    Pick({2, 1, 0});
    EXPECT_EQ(m_geometry.FindPickedConstraint(kAngle, 0), 0);
    // The same three atoms with another one in the middle are a different angle, neither the
    // stored order nor its reverse.
    Pick({0, 2, 1});
    EXPECT_EQ(m_geometry.FindPickedConstraint(kAngle, 0), -1);
    // A picked bond stands for its two end atoms.
    m_geometry.m_stack.Unpick(kAll, kAll);
    m_geometry.m_stack.Push(m_pBond);
    EXPECT_EQ(m_geometry.FindPickedConstraint(kDistance, 0), 1);
    // A constraint that is itself picked is found even with an empty class mask.
    m_geometry.m_stack.Unpick(kAll, kAll);
    m_geometry.m_stack.Push(m_geometry.m_constraints[0].get());
    EXPECT_EQ(m_geometry.FindPickedConstraint(0, 0), 0);
}

TEST_F(CPickedConstraintTest, SettingAValueChangesOnlyWhatDiffers)
{
    CConstraint* pExisting = AddConstraint({m_atoms[0], m_atoms[1]}, 1.5);
    Pick({0, 1});
    // The answer is 0 when the value is already there and 8 when something was changed.
    EXPECT_EQ(m_geometry.SetPickedConstraint(1.5, kDistance, 0), 0);
    EXPECT_EQ(m_geometry.SetPickedConstraint(1.6, kDistance, 0), 8);
    EXPECT_EQ(pExisting->m_value, 1.6);
    // NaN compares unequal to everything, and a difference taken with it is never above a
    // tolerance. Storing over it must still count as a change.
    pExisting->m_value = std::nan("");
    EXPECT_EQ(m_geometry.SetPickedConstraint(1.6, kDistance, 0), 8);
    EXPECT_EQ(pExisting->m_value, 1.6);
    EXPECT_EQ(m_geometry.m_constraints.size(), 1u);
}

TEST_F(CPickedConstraintTest, NewConstraintsTakeTheConNames)
{
    Pick({0, 1, 2});
    EXPECT_EQ(m_geometry.SetPickedConstraint(100.0, kAngle, 0), 8);
    ASSERT_EQ(m_geometry.m_constraints.size(), 1u);
    const CConstraint& angle = *m_geometry.m_constraints[0];
    EXPECT_EQ(angle.m_name, "Con1");
    EXPECT_EQ(angle.GetClass(), QV_ANGLE_CONSTRAINT);
    EXPECT_EQ(angle.Parents().ToVector(),
              (std::vector<CEntity*>{m_atoms[0], m_atoms[1], m_atoms[2]}));

    // From a picked bond the new constraint takes the two end atoms as parents, not the bond
    // itself.
    m_geometry.m_stack.Unpick(kAll, kAll);
    m_geometry.m_stack.Push(m_pBond);
    EXPECT_EQ(m_geometry.SetPickedConstraint(1.4, kDistance, 0), 8);
    EXPECT_EQ(m_geometry.m_constraints[1]->m_name, "Con2");
    EXPECT_EQ(m_geometry.m_constraints[1]->Parents().ToVector(),
              (std::vector<CEntity*>{m_atoms[0], m_atoms[1]}));
    // Bit 0x4 is on because constraints exist. With neither constraints nor frozen atoms the word
    // is 0x1FF0, and with both it is 0x1FFC.
    EXPECT_EQ(m_geometry.m_calculations.m_availability, 0x1FF4u);
}

TEST_F(CPickedConstraintTest, RemovingAPickedConstraintUnpicksIt)
{
    CConstraint* pConstraint = AddConstraint({m_atoms[0], m_atoms[1]}, 1.5);
    // Here the constraint itself is the pick. It must leave the stack when it is destroyed, or the
    // stack would hold a dangling pointer, and it must also leave the child lists of its parent
    // atoms.
    m_geometry.m_stack.Push(pConstraint);
    const uint64_t changes = m_geometry.RemovePickedConstraint(kDistance, 0);
    EXPECT_TRUE(changes & CHANGE_SELECTION);
    EXPECT_TRUE(m_geometry.m_constraints.empty());
    EXPECT_EQ(m_geometry.m_stack.Count(), 0);
    EXPECT_EQ(m_atoms[0]->NumberOfChildren(), 1u); // only the bond
}

TEST_F(CPickedConstraintTest, FoldOfTheFirstPick)
{
    EXPECT_EQ(m_geometry.SetPickedFold(3), 0);
    m_geometry.m_stack.Push(m_pBond);
    EXPECT_EQ(m_geometry.SetPickedFold(3), 1);
    EXPECT_EQ(m_pBond->Fold(), 3);
    EXPECT_EQ(m_geometry.GetModified(), CHANGE_STRUCTURE);
    // Setting the fold that is already there answers 0, just as an empty selection does.
    EXPECT_EQ(m_geometry.SetPickedFold(3), 0);
    Pick({2});
    EXPECT_EQ(m_geometry.SetPickedFold(2), 1);
    EXPECT_EQ(m_atoms[2]->m_fold, 2);
}

// A chain of three bonded carbons and a lone neon, which give two segments. Renumbering comes
// after the bonds, since a shift click picks by segment.
class CFreezePickTest : public ::testing::Test
{
protected:
    CFreezePickTest()
    {
        for (int i = 0; i < 3; ++i)
            m_atoms.push_back(AddTestAtom(m_geometry, "C" + std::to_string(i + 1), 6, 1.5 * i));
        AddTestBond(m_geometry, m_atoms[0], m_atoms[1]);
        AddTestBond(m_geometry, m_atoms[1], m_atoms[2]);
        m_pLone = AddTestAtom(m_geometry, "Ne1", 10, 9.0);
        m_geometry.RenumberSegments();
    }

    // Sends one click through FreezePick; a null entity makes a buffer without hits, a click on
    // empty space.
    uint64_t Click(const CEntity* pEntity, uint32_t flags = kClickLeft)
    {
        CPickBufferBuilder buffer;
        buffer.Header(1, 2, 3, 4, flags);
        if (pEntity)
            buffer.Hit(*pEntity, 10);
        return m_geometry.FreezePick(buffer.Buffer(), buffer.Hits());
    }

    CGeometry m_geometry;
    std::vector<CCenter*> m_atoms;
    CCenter* m_pLone = nullptr;
};

TEST_F(CFreezePickTest, ClickFreezesAndUnfreezesOneAtom)
{
    EXPECT_EQ(Click(nullptr), 0u);
    EXPECT_EQ(Click(m_atoms[0]), CHANGE_SELECTION | CHANGE_FROZEN);
    EXPECT_EQ(m_atoms[0]->m_frozen, 1);
    EXPECT_EQ(m_geometry.m_stack.Count(), 0);
    EXPECT_EQ(Click(m_atoms[0]), CHANGE_SELECTION | CHANGE_FROZEN);
    EXPECT_EQ(m_atoms[0]->m_frozen, 0);
}

// In the first round two of three are frozen, so all are released, although the clicked atom was
// not frozen itself. In the second, one of two is frozen, and the tie freezes both.
TEST_F(CFreezePickTest, MajorityOfThePicksDecides)
{
    m_atoms[0]->m_frozen = 1;
    m_atoms[1]->m_frozen = 1;
    for (CCenter* pAtom : m_atoms)
        m_geometry.m_stack.Push(pAtom);
    Click(m_atoms[2]);
    for (CCenter* pAtom : m_atoms)
        EXPECT_EQ(pAtom->m_frozen, 0);

    m_atoms[0]->m_frozen = 1;
    m_geometry.m_stack.Push(m_atoms[0]);
    m_geometry.m_stack.Push(m_atoms[1]);
    Click(m_atoms[0]);
    EXPECT_EQ(m_atoms[0]->m_frozen, 1);
    EXPECT_EQ(m_atoms[1]->m_frozen, 1);
    EXPECT_EQ(m_geometry.m_stack.Count(), 0);
}

TEST_F(CFreezePickTest, ShiftClickPicksTheSegmentAndFreezesNothing)
{
    EXPECT_EQ(Click(m_atoms[1], kClickShift), CHANGE_SELECTION);
    EXPECT_EQ(m_geometry.m_stack.Count(), 5); // three atoms and two bonds
    for (CCenter* pAtom : m_atoms)
        EXPECT_EQ(pAtom->m_frozen, 0);
    EXPECT_EQ(m_pLone->m_pick, 0);

    EXPECT_EQ(Click(m_pLone), CHANGE_SELECTION); // not picked: the selection goes
    EXPECT_EQ(m_geometry.m_stack.Count(), 0);
    EXPECT_EQ(m_pLone->m_frozen, 0);
}

TEST_F(CFreezePickTest, ToggleReportsTheStructureWithPartial)
{
    EXPECT_EQ(m_geometry.ToggleFrozen(*m_atoms[0]), CHANGE_FROZEN);
    // With PARTIAL on the keyword line, frozen atoms belong to the calculation, so the toggle
    // reports the structure as well as the frozen flags.
    m_geometry.m_calculations.SetKeywordLine("OPT PARTIAL");
    EXPECT_EQ(m_geometry.ToggleFrozen(*m_atoms[1]), 0x11u);
    EXPECT_EQ(m_atoms[1]->m_frozen, 1);
    EXPECT_EQ(m_geometry.GetModified(), 0x11u);
}

TEST_F(CFreezePickTest, PromptNamesTheOnePickedAtom)
{
    CStatusMessage status;
    FreezePickPrompt(status, m_geometry.m_stack);
    EXPECT_EQ(status.m_text, "Select atom to freeze.");
    EXPECT_EQ(status.m_info, "");
    m_atoms[1]->m_frozen = 1;
    m_geometry.m_stack.Push(m_atoms[1]);
    FreezePickPrompt(status, m_geometry.m_stack);
    EXPECT_EQ(status.m_info, "Atom \"C2\" is frozen");
    EXPECT_EQ(status.m_type, 12);
    // The info line speaks of a single atom, so a second pick has to blank the text left in the
    // reused status.
    m_geometry.m_stack.Push(m_atoms[0]);
    FreezePickPrompt(status, m_geometry.m_stack);
    EXPECT_EQ(status.m_info, "");
}

TEST(CLigandPick, TogglesTheHeteroGroupAndPrompts)
{
    CGeometry geometry;
    auto pHet = std::make_unique<CHet>("HEM1", 1, 1, "HEM", 0, "HEME");
    // Taken before the move below, which leaves pHet empty while the group itself stays where it
    // is.
    CHet* pLigand = pHet.get();
    geometry.m_metas.push_back(std::move(pHet));
    CCenter* pAtom = AddTestAtom(geometry, "C1", 6, 0.0);

    CPickBufferBuilder atomOnly;
    atomOnly.Hit(*pAtom, 1);
    EXPECT_EQ(LigandPick(geometry, atomOnly.Buffer(), atomOnly.Hits()), 0u);

    // The atom and the group are both under the pointer; the group is picked although the atom
    // comes first in the buffer.
    CPickBufferBuilder buffer;
    buffer.Hit(*pAtom, 1);
    buffer.Hit(*pLigand, 50);
    EXPECT_EQ(LigandPick(geometry, buffer.Buffer(), buffer.Hits()), 1024u);
    EXPECT_EQ(pLigand->m_pick, 1);

    CStatusMessage status;
    LigandPrompt(status, geometry.m_stack);
    EXPECT_EQ(status.m_text, "Select Ligands.");
    EXPECT_EQ(status.m_info, "Ligand HEM1 Selected");
    EXPECT_EQ(status.m_lockDisabled, 0);
    EXPECT_EQ(status.m_type, 13);

    geometry.m_stack.Push(pAtom);
    LigandPrompt(status, geometry.m_stack);
    EXPECT_EQ(status.m_info, "2 Ligands Selected");
    // Takes the second pick, the atom, off again, so the ligand is the one pick left for the next
    // click to toggle off.
    geometry.m_stack.Remove(2);

    EXPECT_EQ(LigandPick(geometry, buffer.Buffer(), buffer.Hits()), 1024u);
    EXPECT_EQ(pLigand->m_pick, 0);
    LigandPrompt(status, geometry.m_stack);
    EXPECT_EQ(status.m_info, "Select Ligands");
    EXPECT_EQ(status.m_lockDisabled, 1);
}

} // namespace
