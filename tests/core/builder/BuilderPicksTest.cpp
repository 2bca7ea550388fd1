/*
 * Drives the builder's mouse actions on small molecules: deleting, picking a fragment, breaking a
 * bond, moving a segment and appending one geometry to another. A click is simulated by filling a
 * pick buffer with a hit, or leaving it empty for a miss, and passing it to the function under
 * test. The tests then check the returned change bits or segment number against the geometry's
 * atoms, links, pick stack and segments. Segment numbers come from RenumberSegments, so the
 * molecules are fully bonded before it is called.
 */
#include "core/builder/BuilderPicks.h"

#include "../model/GeometryFixture.h"
#include "../model/PickBufferFixture.h"
#include "core/builder/SegmentMoves.h"
#include "core/model/CFD.h"
#include "core/model/ChangeBits.h"
#include "core/model/EntityEdits.h"
#include "core/storage/MsgStack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;

// Ethane's carbons (C1, C2, bonded) and a lone carbon C3 in a fragment of its own.
class CBuilderPickTest : public ::testing::Test
{
protected:
    // Renumbering comes last because the bond decides which atoms belong together: C1 and C2 share
    // a segment and C3 gets its own.
    CBuilderPickTest()
    {
        m_pC1 = AddTestAtom(m_geometry, "C1", 6, 0.0);
        m_pC2 = AddTestAtom(m_geometry, "C2", 6, 1.5);
        m_pC3 = AddTestAtom(m_geometry, "C3", 6, 6.0);
        m_pBond = AddTestBond(m_geometry, m_pC1, m_pC2);
        m_geometry.RenumberSegments();
    }

    // Simulates one click in delete mode. A null entity leaves the buffer without a hit, which is
    // a click on empty space, and flags carries modifiers such as kClickShift.
    uint64_t DeleteClick(CEntity* pEntity, uint32_t flags = 0)
    {
        CPickBufferBuilder builder;
        builder.Header(10, 20, 300, 400, flags);
        if (pEntity)
            builder.Hit(*pEntity, 5);
        return DeletePick(m_geometry, builder.Buffer(), builder.Hits());
    }

    CGeometry m_geometry;
    CCenter* m_pC1 = nullptr;
    CCenter* m_pC2 = nullptr;
    CCenter* m_pC3 = nullptr;
    CLink* m_pBond = nullptr;
};

} // namespace

TEST_F(CBuilderPickTest, DeleteClickRemovesTheAtomHit)
{
    EXPECT_NE(DeleteClick(m_pC3) & CHANGE_STRUCTURE, 0u);
    EXPECT_EQ(m_geometry.FindEntity("C3"), nullptr);
    EXPECT_NE(m_geometry.FindEntity("C1"), nullptr);
    // A miss with nothing picked reports no change at all.
    EXPECT_EQ(DeleteClick(nullptr), 0u);
}

TEST_F(CBuilderPickTest, ShiftDeleteClickPicksTheWholeFragment)
{
    // Only the picks change, so the result is exactly 1024 and all three atoms stay. The bond is
    // picked along with its two atoms, while C3 in the other segment is not.
    EXPECT_EQ(DeleteClick(m_pC1, kClickShift), 1024u);
    EXPECT_EQ(m_geometry.m_atoms.size(), 3u);
    EXPECT_EQ(m_pC1->m_pick, 1);
    EXPECT_EQ(m_pC2->m_pick, 1);
    EXPECT_EQ(m_pBond->m_pick, 1);
    EXPECT_EQ(m_pC3->m_pick, 0);

    // A click on a pick deletes every pick; a click elsewhere only unpicks.
    EXPECT_EQ(DeleteClick(m_pC3), 1024u);
    EXPECT_EQ(m_geometry.m_stack.Count(), 0);
    // The previous click emptied the stack, so these two atoms are the only picks. Clicking C2
    // must then delete C1 as well, although C1 was not hit.
    m_geometry.m_stack.Push(m_pC1);
    m_geometry.m_stack.Push(m_pC2);
    EXPECT_NE(DeleteClick(m_pC2) & CHANGE_STRUCTURE, 0u);
    EXPECT_EQ(m_geometry.FindEntity("C1"), nullptr);
    EXPECT_EQ(m_geometry.FindEntity("C2"), nullptr);
    EXPECT_NE(m_geometry.FindEntity("C3"), nullptr);
}

TEST_F(CBuilderPickTest, PickFragmentMakesTheFragmentHitCurrent)
{
    CPickBufferBuilder builder;
    // A bond can be hit as well as an atom; the result is the segment its atoms are in.
    builder.Hit(*m_pBond, 5);
    EXPECT_EQ(PickFragment(m_geometry, builder.Buffer(), builder.Hits()), m_pC1->m_segment);
    EXPECT_EQ(m_geometry.m_currentSegment, m_pC1->m_segment);
    CPickBufferBuilder miss;
    // Set to another segment first, so that the check below can tell a miss that leaves the
    // current segment alone from one that resets it. A miss returns 0, which is no valid segment
    // because numbering starts at 1.
    m_geometry.m_currentSegment = m_pC3->m_segment;
    EXPECT_EQ(PickFragment(m_geometry, miss.Buffer(), 0), 0);
    EXPECT_EQ(m_geometry.m_currentSegment, m_pC3->m_segment);
}

TEST_F(CBuilderPickTest, SegmentMovesTouchOnlyTheCurrentSegment)
{
    m_geometry.m_currentSegment = m_pC3->m_segment;
    // Moves C3 from x = 6 to 7 and returns 1, while C1 in the other segment stays at 0.
    EXPECT_EQ(TranslateCurrentSegment(m_geometry, 1.0, 2.0, 3.0), 1);
    EXPECT_DOUBLE_EQ(m_pC3->GetX(), 7.0);
    EXPECT_DOUBLE_EQ(m_pC3->GetZ(), 3.0);
    EXPECT_DOUBLE_EQ(m_pC1->GetX(), 0.0);

    // With no bond selected yet, both bond moves do nothing and return 0, so these calls must come
    // before SetSelectedLink.
    EXPECT_EQ(RotateAboutSelectedBond(m_geometry, 90.0), 0);
    EXPECT_EQ(SlideAlongSelectedBond(m_geometry, 0.5), 0);
    m_geometry.SetSelectedLink(m_pBond);
    // The bond is 1.5 long, so a slide of -5 would carry one atom through the other. The move
    // still returns 1 but stops at a length of 0.5.
    EXPECT_EQ(SlideAlongSelectedBond(m_geometry, -5.0), 1);
    EXPECT_NEAR(m_pBond->CurrentLength(), 0.5, 1e-9);
}

TEST(AppendFragment, EntitiesMoveUnderUniqueNames)
{
    CGeometry target;
    CGeometry source;
    AddTestAtom(target, "C1", 6, 0.0);
    CCenter* pA = AddTestAtom(source, "C1", 6, 3.0);
    CCenter* pB = AddTestAtom(source, "O1", 8, 4.2);
    AddTestBond(source, pA, pB);
    AppendFragment(target, source);
    EXPECT_TRUE(source.m_atoms.empty());
    EXPECT_TRUE(source.m_links.empty());
    ASSERT_EQ(target.m_atoms.size(), 3u);
    // The target already owns C1, so the incoming one is renamed, while O1 is free and kept.
    // Appended atoms follow the existing ones, which puts them at indices 1 and 2.
    EXPECT_NE(target.m_atoms[1]->GetName(), "C1");
    EXPECT_EQ(target.m_atoms[2]->GetName(), "O1");
    EXPECT_EQ(target.m_links.size(), 1u);
}

namespace {

// Ethane with plain hydrogens (H1..H6) and a free valence on C1 ("F1").
struct CEthane
{
    // Each carbon gets two plain hydrogens, H1 and H2 on C1 and H4 and H5 on C2. F1 is added
    // before renumbering so that it too belongs to the single segment.
    CEthane()
    {
        pC1 = AddTestAtom(geometry, "C1", 6, 0.0);
        pC2 = AddTestAtom(geometry, "C2", 6, 1.54);
        pCC = AddTestBond(geometry, pC1, pC2);
        for (int i = 0; i < 2; ++i) {
            AddTestBond(geometry, pC1, AddTestAtom(geometry, "H" + std::to_string(i + 1), 1,
                                                   -0.4, i == 0 ? 1.0 : -0.5, 0.5));
            AddTestBond(geometry, pC2, AddTestAtom(geometry, "H" + std::to_string(i + 4), 1,
                                                   1.94, i == 0 ? 1.0 : -0.5, -0.5));
        }
        pFree = geometry.AddNamedAtom("F1", 1, 1, 1, -0.4, -0.5, -0.9);
        pToFree = AddTestBond(geometry, pC1, pFree);
        geometry.RenumberSegments();
    }

    // Simulates a click on pBond and hands back BreakBond's result; warnings are collected in
    // messages.
    uint64_t Break(CEntity* pBond, CMsgStack& messages)
    {
        CPickBufferBuilder builder;
        builder.Hit(*pBond, 5);
        return BreakBond(geometry, builder.Buffer(), builder.Hits(), messages);
    }

    CGeometry geometry;
    CCenter* pC1 = nullptr;
    CCenter* pC2 = nullptr;
    CCenter* pFree = nullptr;
    CLink* pCC = nullptr;
    CLink* pToFree = nullptr;
};

// The free valence bonded to the atom that was not there before, or null.
const CCenter* NewFreeValenceOn(const CCenter* pAtom, const CCenter* pOld)
{
    std::vector<CCenter*> neighbours;
    pAtom->GetNeighbors(neighbours);
    for (const CCenter* pNeighbour : neighbours)
        if (pNeighbour->IsFreeValence() && pNeighbour != pOld)
            return pNeighbour;
    return nullptr;
}

} // namespace

TEST(BreakBond, CarbonCarbonBondLeavesAFreeValenceOnEachCarbon)
{
    CEthane e;
    // Copied before the break, so the checks below compare with the original positions whatever
    // the call does to the atoms.
    const double c1[3] = {e.pC1->GetX(), e.pC1->GetY(), e.pC1->GetZ()};
    const double c2[3] = {e.pC2->GetX(), e.pC2->GetY(), e.pC2->GetZ()};
    CMsgStack messages;
    EXPECT_EQ(e.Break(e.pCC, messages), 1u);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(e.geometry.m_numberOfSegments, 2);
    EXPECT_NE(e.pC1->m_segment, e.pC2->m_segment);
    EXPECT_EQ(e.geometry.FindLink(e.pC1, e.pC2), nullptr);

    // Each new free valence points where the other carbon was, at the C-H length.
    const struct
    {
        const CCenter* pAtom;
        const double* from;
        const double* to;
    } sides[] = {{e.pC1, c1, c2}, {e.pC2, c2, c1}};
    for (const auto& side : sides) {
        const CCenter* pValence = NewFreeValenceOn(side.pAtom, e.pFree);
        ASSERT_NE(pValence, nullptr);
        EXPECT_EQ(pValence->m_segment, side.pAtom->m_segment);
        const CLink* pLink = e.geometry.FindLink(side.pAtom, pValence);
        ASSERT_NE(pLink, nullptr);
        // The exact positions below use the link's own ideal length; the loose check only confirms
        // that it is a C-H length.
        const double length = pLink->IdealLength();
        EXPECT_NEAR(length, 1.096, 0.05);
        const double d[3] = {side.to[0] - side.from[0], side.to[1] - side.from[1],
                             side.to[2] - side.from[2]};
        const double dLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // With C1 at x = 0 and C2 at 1.54, the valence on C1 lands at about x = 1.096 and the one
        // on C2 at about 1.54 - 1.096 = 0.444. The two therefore point past each other along the
        // old bond.
        EXPECT_NEAR(pValence->GetX(), side.from[0] + d[0] * length / dLength, 1e-9);
        EXPECT_NEAR(pValence->GetY(), side.from[1] + d[1] * length / dLength, 1e-9);
        EXPECT_NEAR(pValence->GetZ(), side.from[2] + d[2] * length / dLength, 1e-9);
    }
}

TEST(BreakBond, BondToAFreeValenceIsRefused)
{
    CEthane e;
    // Counts taken beforehand show that a refusal leaves the molecule as it was.
    const size_t atoms = e.geometry.m_atoms.size();
    const size_t links = e.geometry.m_links.size();
    CMsgStack messages;
    // A refused break returns 0 and pushes exactly one warning. The count is asserted before the
    // first record is read.
    EXPECT_EQ(e.Break(e.pToFree, messages), 0u);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Records()[0].m_type, kMsgWarning);
    EXPECT_EQ(messages.Records()[0].m_text, "Free valences cannot be broken.");
    EXPECT_EQ(messages.Records()[0].m_sourceFile, "BreakBond");
    EXPECT_EQ(e.geometry.m_atoms.size(), atoms);
    EXPECT_EQ(e.geometry.m_links.size(), links);

    CPickBufferBuilder miss;
    // A miss also returns 0 and breaks nothing.
    EXPECT_EQ(BreakBond(e.geometry, miss.Buffer(), 0, messages), 0u);
    EXPECT_EQ(e.geometry.m_links.size(), links);
}

TEST(DeletePick, ClickDeletesPicksHitOrFragment)
{
    // Propane C1-C2-C3 and a lone C4, all carbons without hydrogens.
    struct Case
    {
        std::string name;
        std::vector<std::string> picked;
        std::string clicked; // "bond" for the C1-C2 bond
        uint32_t modifiers;
        uint64_t result; // exact, or only CHANGE_STRUCTURE tested when 1
        std::vector<std::string> heavyLeft;
        int freeValences;
        int segments;
    };
    // Deleting an atom leaves a free valence on each surviving neighbour. Without C2, both C1 and
    // C3 gain one and the chain falls into two parts, which with C4 makes three segments. Deleting
    // C1 and C2 together leaves only C3 with a cut bond, so one valence and two segments. A plain
    // click on a bond with nothing picked changes nothing and returns 0.
    const Case cases[] = {
        {"nothing picked, bond clicked", {}, "bond", 0, 0, {"C1", "C2", "C3", "C4"}, 0, 2},
        {"unpicked atom clicked", {"C4"}, "C1", 0, 1024, {"C1", "C2", "C3", "C4"}, 0, 2},
        {"picked atom clicked", {"C1", "C2"}, "C2", 0, 1, {"C3", "C4"}, 1, 2},
        {"atom clicked", {}, "C2", 0, 1, {"C1", "C3", "C4"}, 2, 3},
        {"end atom clicked", {}, "C1", 0, 1, {"C2", "C3", "C4"}, 1, 2},
        {"shift picks the fragment", {}, "C2", kClickShift, 1024, {"C1", "C2", "C3", "C4"}, 0,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGeometry geometry;
        CCenter* pC1 = AddTestAtom(geometry, "C1", 6, 0.0);
        CCenter* pC2 = AddTestAtom(geometry, "C2", 6, 1.5);
        CCenter* pC3 = AddTestAtom(geometry, "C3", 6, 3.0);
        AddTestAtom(geometry, "C4", 6, 9.0);
        CLink* pBond = AddTestBond(geometry, pC1, pC2);
        AddTestBond(geometry, pC2, pC3);
        geometry.RenumberSegments();
        // Picks go on the stack after renumbering and before the click, because DeletePick acts
        // differently when something is already picked.
        for (const std::string& name : c.picked)
            geometry.m_stack.Push(geometry.FindEntity(name));
        CPickBufferBuilder builder;
        builder.Header(10, 20, 300, 400, c.modifiers);
        // The cast turns the link into a CEntity so that both branches of the conditional have the
        // same type.
        builder.Hit(c.clicked == "bond" ? *static_cast<CEntity*>(pBond)
                                        : *geometry.FindEntity(c.clicked),
                    5);
        const uint64_t result = DeletePick(geometry, builder.Buffer(), builder.Hits());
        // Deletions may set further bits, so only the lowest one is tested; the other results must
        // match exactly.
        if (c.result == 1)
            EXPECT_NE(result & 1u, 0u);
        else
            EXPECT_EQ(result, c.result);

        std::vector<std::string> heavy;
        int freeValences = 0;
        // Free valences are counted and the remaining atoms listed by name. The vectors are
        // compared in order, so survivors must also keep their sequence.
        for (const auto& pAtom : geometry.m_atoms) {
            if (pAtom->IsFreeValence())
                ++freeValences;
            else
                heavy.push_back(pAtom->m_name);
        }
        EXPECT_EQ(heavy, c.heavyLeft);
        EXPECT_EQ(freeValences, c.freeValences);
        EXPECT_EQ(geometry.m_numberOfSegments, c.segments);
        if (c.modifiers == kClickShift)
            EXPECT_EQ(geometry.m_stack.Count(), 5); // three atoms and two bonds
        else
            EXPECT_EQ(geometry.m_stack.Count(), 0);
        // Every atom's segment is one of the numbered segments.
        for (const auto& pAtom : geometry.m_atoms) {
            // Includes the free valences just created, so an atom left without a segment number
            // after a delete would fail here.
            EXPECT_GE(pAtom->m_segment, 1);
            EXPECT_LE(pAtom->m_segment, geometry.m_numberOfSegments);
        }
    }
}

TEST(AppendFragment, ClashingNamesTakeTheLowestFreeNamesAfterACounterReset)
{
    CGeometry target;
    AddTestAtom(target, "C1", 6, 0.0);
    AddTestAtom(target, "C3", 6, 1.5);
    // Moves the counter on without adding an atom, so the reset that follows has something to
    // undo.
    target.NewEntityName(QV_ATOM, 6); // advances the carbon counter
    target.ResetNameCounters();

    CGeometry source;
    CMeta* pGroup = source.AddCFD(1);
    pGroup->m_name = "C2"; // free in the target: taken before any atom is named
    CCenter* pFirst = AddTestAtom(source, "C1", 6, 3.0);
    // Lower case on purpose for the clash with C3: names are compared without regard to case, so
    // this atom is renamed too.
    CCenter* pSecond = AddTestAtom(source, "c3", 6, 4.5);
    CCenter* pOxygen = AddTestAtom(source, "O5", 8, 6.0);
    AddTestBond(source, pFirst, pSecond);
    AddTestBond(source, pSecond, pOxygen);
    AppendFragment(target, source);

    EXPECT_EQ(pGroup->m_name, "C2");
    // C1 and C3 belong to the target and C2 to the group, so the first free carbon name is C4.
    // That name is then taken, and the second atom gets C5.
    EXPECT_EQ(pFirst->m_name, "C4");
    EXPECT_EQ(pSecond->m_name, "C5");
    EXPECT_EQ(pOxygen->m_name, "O5");
    EXPECT_TRUE(source.m_atoms.empty());
    EXPECT_TRUE(source.m_links.empty());
    EXPECT_TRUE(source.m_metas.empty());
    ASSERT_EQ(target.m_atoms.size(), 5u);
    // The same object now sits behind the target's two own atoms: entities are moved, not copied,
    // so pointers taken from the source stay usable.
    EXPECT_EQ(target.m_atoms[2].get(), pFirst);
    EXPECT_EQ(target.m_links.size(), 2u);
    EXPECT_EQ(target.m_metas.size(), 1u);
}
