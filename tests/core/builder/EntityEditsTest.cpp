/*
 * Checks the edits that add replacement free valences to a geometry and those that delete atoms
 * and bonds. The first test follows the default names given to added entities, singly and in bulk.
 * The other two delete from a small chain with a selected bond and check that selection, rotating
 * side, pick stack and segment count still fit what remains.
 */
#include "core/builder/EntityEdits.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

namespace {

// Free valences on a carbon, each with its bond, as a deletion or the
// valence filling creates them.
CreatedEntities FreeValences(CCenter* pCarbon, int count)
{
    CreatedEntities created;
    for (int i = 0; i < count; ++i) {
        // Both entities start without a name, which is what the functions under test have to
        // supply. The atom is created first because its bond keeps a raw pointer to it; moving the
        // unique_ptr into the list leaves the atom at the same address.
        auto pH = std::make_unique<CCenter>("", 1, 1, 0, 0, 1, 1, 0, i, 1.0, 0.0);
        auto pBond = std::make_unique<CLink>("", pCarbon, pH.get(), 1, 0);
        created.push_back(std::move(pH));
        created.push_back(std::move(pBond));
    }
    return created;
}

TEST(CEntityEdits, ReplacementsGetDefaultNames)
{
    CGeometry geometry;
    CCenter* pCarbon = geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    geometry.AddNamedAtom("H1", 1, 1, 0, 0.0, 0.0, 1.0);
    // H1 is taken, so the two atoms become H2 and H3 at places 2 and 3; no bond exists yet, so the
    // bonds start at Bond1.
    CreatedEntities created = FreeValences(pCarbon, 2);
    EXPECT_TRUE(AddReplacementEntities(geometry, created));
    EXPECT_TRUE(created.empty());
    ASSERT_EQ(geometry.m_atoms.size(), 4u);
    EXPECT_EQ(geometry.m_atoms[2]->m_name, "H2");
    EXPECT_EQ(geometry.m_atoms[3]->m_name, "H3");
    EXPECT_EQ(geometry.m_links[1]->m_name, "Bond2");
    // The first call emptied the list, and with nothing to add the answer is false.
    EXPECT_FALSE(AddReplacementEntities(geometry, created));

    // Names compare without case; "H07" is not "H7".
    geometry.AddNamedAtom("h5", 1, 1, 0, 0.0, 0.0, 2.0);
    geometry.AddNamedAtom("H07", 1, 1, 0, 0.0, 0.0, 3.0);
    // H1 to H3 and h5 are in use, so the numbering runs H4, H6, H7. Six atoms plus 20 make 26, and
    // two bonds plus 20 end at Bond22.
    CreatedEntities many = FreeValences(pCarbon, 20);
    AddReplacementEntitiesBulk(geometry, many);
    ASSERT_EQ(geometry.m_atoms.size(), 26u);
    EXPECT_EQ(geometry.m_atoms[6]->m_name, "H4");
    EXPECT_EQ(geometry.m_atoms[7]->m_name, "H6");
    EXPECT_EQ(geometry.m_atoms[8]->m_name, "H7");
    EXPECT_EQ(geometry.m_links[2]->m_name, "Bond3");
    EXPECT_EQ(geometry.m_links.back()->m_name, "Bond22");
}

TEST(CEntityEdits, DeletingTheSelectedBondDeselectsIt)
{
    CGeometry geometry;
    CCenter* pA = geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pB = geometry.AddNamedAtom("C2", 6, 4, 0, 1.5, 0.0, 0.0);
    CCenter* pC = geometry.AddNamedAtom("C3", 6, 4, 0, 3.0, 0.0, 0.0);
    CLink* pFirst = geometry.AddNamedLink("Bond1", pA, pB, 1);
    geometry.AddNamedLink("Bond2", pB, pC, 1);
    geometry.SelectLinkAndUpdate(pFirst);
    // Makes sure there is a rotating side to lose; otherwise the emptiness check after the
    // deletion would pass for nothing.
    ASSERT_FALSE(geometry.m_rotatingSide.empty());
    // C3 is not an end of the deleted bond, yet its pick must go too: the deletion empties the
    // whole stack.
    geometry.m_stack.Push(pC);

    const uint64_t changes = RemoveAtom(geometry, pFirst);
    EXPECT_TRUE(changes & CHANGE_STRUCTURE);
    EXPECT_TRUE(changes & CHANGE_SELECTED_BOND);
    EXPECT_EQ(geometry.m_pSelectedLink, nullptr);
    EXPECT_TRUE(geometry.m_rotatingSide.empty());
    EXPECT_EQ(geometry.m_stack.Count(), 0);
    EXPECT_EQ(pC->m_pick, 0);
    EXPECT_TRUE(geometry.GetModified() & CHANGE_STRUCTURE);
    for (const auto& pLink : geometry.m_links)
        EXPECT_NE(pLink.get(), pFirst);
}

TEST(CEntityEdits, DeletingARotatingAtomRecomputesTheSide)
{
    CGeometry geometry;
    CCenter* pA = geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pB = geometry.AddNamedAtom("C2", 6, 4, 0, 1.5, 0.0, 0.0);
    CCenter* pC = geometry.AddNamedAtom("C3", 6, 4, 0, 3.0, 0.0, 0.0);
    // Cl1 is no end of the selected Bond2, so deleting it leaves the selection standing and the
    // rotating side has to be worked out again without it.
    CCenter* pD = geometry.AddNamedAtom("Cl1", 17, 4, 0, 4.5, 0.0, 0.0);
    geometry.AddNamedLink("Bond1", pA, pB, 1);
    CLink* pMiddle = geometry.AddNamedLink("Bond2", pB, pC, 1);
    geometry.AddNamedLink("Bond3", pC, pD, 1);
    geometry.SelectLinkAndUpdate(pMiddle);
    geometry.RenumberSegments();

    DeleteEntities(geometry, {pD});
    EXPECT_EQ(geometry.m_pSelectedLink, pMiddle);
    for (const CCenter* pAtom : geometry.m_rotatingSide)
        EXPECT_NE(pAtom, pD);
    EXPECT_EQ(geometry.m_atoms.size(), 4u); // C3 keeps a free valence in its place
    EXPECT_EQ(geometry.m_numberOfSegments, 1);
}

} // namespace
