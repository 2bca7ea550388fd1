/*
 * Checks how two atoms or free valences are joined into a bond, which cases are refused with a
 * warning, and how the prompt trims the pick stack. The helpers build carbons with free valences
 * at chosen places; a test then calls MakeLink and counts what is left, since a join consumes the
 * free valences it uses. A refusal returns 0 and leaves its text in the message stack, which is
 * cleared between attempts so that an old warning cannot satisfy a later check. One test runs the
 * same join with and without a current name set and requires equal results.
 */
#include "core/builder/MakeLink.h"

#include "../model/GeometryFixture.h"
#include "core/model/ChangeBits.h"
#include "core/model/StatusMessage.h"
#include "core/model/Peptide.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kSelfBond = "Atoms cannot be bonded to themselves.";

CCenter* AddFreeValence(CGeometry& geometry, CCenter* pAtom, double x, double y, int type = 1)
{
    CCenter* pValence = geometry.AddNamedAtom("", 1, 1, 1, x, y, 0.0);
    // Takes the segment of its atom, so that a free valence added later belongs to the right
    // fragment without a renumbering.
    pValence->m_segment = pAtom->m_segment;
    geometry.AddNamedLink("", pAtom, pValence, type);
    return pValence;
}

// A methyl carbon at (x, 0) with three hydrogens and one free valence
// pointing toward +x (toward = 1) or -x (toward = -1); answers the valence.
CCenter* AddMethyl(CGeometry& geometry, const std::string& name, double x, double toward,
                   CCenter** ppCarbon = nullptr)
{
    CCenter* pC = AddTestAtom(geometry, name, 6, x);
    // The hydrogens sit on the side away from the free valence, at y = -1, 0 and 1; with x = 3 and
    // toward = -1 they lie at x = 3.3 and the valence at x = 2.
    for (int i = 0; i < 3; ++i)
        AddTestBond(geometry, pC, AddTestAtom(geometry, "H", 1, x - 0.3 * toward, i - 1.0, 0.5));
    if (ppCarbon)
        *ppCarbon = pC;
    return AddFreeValence(geometry, pC, x + 1.0 * toward, 0.0);
}

int CountFreeValences(const CGeometry& geometry)
{
    return static_cast<int>(std::count_if(geometry.m_atoms.begin(), geometry.m_atoms.end(),
                                          [](const auto& p) { return p->IsFreeValence(); }));
}

bool Said(const CMsgStack& messages, const std::string& text)
{
    // The text alone is not enough: the record must also have been issued as a warning.
    for (const CMsgRecord& record : messages.Records())
        if (record.m_text == text && record.m_type == kMsgWarning)
            return true;
    return false;
}

} // namespace

TEST(MakeLink, TwoMethylFreeValencesMakeOneEthaneFragment)
{
    CGeometry g;
    CCenter* pC1 = nullptr;
    CCenter* pC2 = nullptr;
    CCenter* pA = AddMethyl(g, "C1", 0.0, 1.0, &pC1);
    CCenter* pB = AddMethyl(g, "C2", 3.0, -1.0, &pC2);
    g.RenumberSegments();
    // Two separate fragments to begin with, so the single segment after the join is a real change.
    ASSERT_EQ(g.m_numberOfSegments, 2);
    CMsgStack messages;

    const uint64_t flags = MakeLink(g, pA, pB, true, messages);

    EXPECT_EQ(flags & CHANGE_STRUCTURE, CHANGE_STRUCTURE);
    EXPECT_EQ(messages.Count(), 0u);
    CLink* pBond = pC1->FindLinkTo(pC2);
    ASSERT_NE(pBond, nullptr);
    EXPECT_EQ(pBond->m_bondType, CLink::kSingle);
    EXPECT_EQ(g.m_pSelectedLink, pBond);
    EXPECT_EQ(CountFreeValences(g), 0);
    // Each methyl has 5 atoms and 4 bonds. From 10 atoms the two free valences go, leaving 8; from
    // 8 bonds their two go and the new one comes, giving 7.
    EXPECT_EQ(g.m_atoms.size(), 8u);
    EXPECT_EQ(g.m_links.size(), 7u);
    EXPECT_EQ(g.m_numberOfSegments, 1);
    for (const auto& pAtom : g.m_atoms)
        EXPECT_EQ(pAtom->m_segment, 1) << pAtom->m_name;
}

TEST(MakeLink, PickedAtomsUseTheirNearestEquivalentFreeValences)
{
    CGeometry g;
    CCenter* pC1 = AddTestAtom(g, "C1", 6, 0.0);
    CCenter* pC2 = AddTestAtom(g, "C2", 6, 3.0);
    // The valences of C1 lie at x = -1 and 1, those of C2 at 2 and 4. The pair 1 and 2 is 1 apart,
    // the other pairs 3 or 5, so that pair is used up and pFar and pOther must remain.
    CCenter* pFar = AddFreeValence(g, pC1, -1.0, 0.0);
    AddFreeValence(g, pC1, 1.0, 0.0);
    AddFreeValence(g, pC2, 2.0, 0.0);
    CCenter* pOther = AddFreeValence(g, pC2, 4.0, 0.0);
    CMsgStack messages;

    MakeLink(g, pC1, pC2, true, messages);

    ASSERT_NE(pC1->FindLinkTo(pC2), nullptr);
    // The two free valences facing each other went; the far ones stay.
    EXPECT_EQ(CountFreeValences(g), 2);
    EXPECT_TRUE(pC1->IsBondedTo(pFar));
    EXPECT_TRUE(pC2->IsBondedTo(pOther));
}

TEST(MakeLink, EachJoinRaisesTheOrderUpToQuadruple)
{
    CGeometry g;
    CCenter* pC1 = AddTestAtom(g, "C1", 6, 0.0);
    CCenter* pC2 = AddTestAtom(g, "C2", 6, 1.5);
    CLink* pBond = AddTestBond(g, pC1, pC2);
    CMsgStack messages;
    for (int expected : {2, 3, 4}) {
        // Each round needs a fresh pair, as the join before it consumed the last one. The carbons
        // are already bonded, so the existing bond rises from 1 to 2, 3 and 4 and no second one is
        // made.
        CCenter* pA = AddFreeValence(g, pC1, -1.0, 0.0);
        CCenter* pB = AddFreeValence(g, pC2, 2.5, 0.0);
        EXPECT_NE(MakeLink(g, pA, pB, true, messages) & CHANGE_STRUCTURE, 0u);
        EXPECT_EQ(pBond->m_bondType, expected);
        EXPECT_EQ(CountFreeValences(g), 0);
    }
    CCenter* pA = AddFreeValence(g, pC1, -1.0, 0.0);
    CCenter* pB = AddFreeValence(g, pC2, 2.5, 0.0);
    // Forgets the marks left by building and by the earlier joins, so that GetModified below
    // reports on the refused join alone.
    g.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(MakeLink(g, pA, pB, true, messages), 0u);
    EXPECT_TRUE(Said(messages, "Bond orders greater than 4 are not allowed."));
    EXPECT_EQ(pBond->m_bondType, 4);
    EXPECT_EQ(CountFreeValences(g), 2);
    // A refused join leaves the geometry unmarked.
    EXPECT_EQ(g.GetModified(), 0u);
}

TEST(MakeLink, AromaticFreeValencesAcrossAnAromaticBondMakeATripleBond)
{
    CGeometry g;
    CCenter* pC1 = AddTestAtom(g, "C1", 6, 0.0);
    CCenter* pC2 = AddTestAtom(g, "C2", 6, 1.4);
    CLink* pBond = AddTestBond(g, pC1, pC2, CLink::kAromatic);
    CCenter* pA = AddFreeValence(g, pC1, -1.0, 0.0, CLink::kAromatic);
    CCenter* pB = AddFreeValence(g, pC2, 2.4, 0.0, CLink::kAromatic);
    CMsgStack messages;

    MakeLink(g, pA, pB, true, messages);

    // The expected order is stated outright because an aromatic bond is not raised by one step as
    // in the test above.
    EXPECT_EQ(pBond->m_bondType, CLink::kTriple);
}

TEST(MakeLink, TheFlagRefusesFreeValencesOfDifferentTypes)
{
    CGeometry g;
    CCenter* pC1 = AddTestAtom(g, "C1", 6, 0.0);
    CCenter* pC2 = AddTestAtom(g, "C2", 6, 3.0);
    CCenter* pA = AddFreeValence(g, pC1, 1.0, 0.0, CLink::kDouble);
    CCenter* pB = AddFreeValence(g, pC2, 2.0, 0.0, CLink::kSingle);
    CMsgStack messages;

    EXPECT_EQ(MakeLink(g, pA, pB, true, messages), 0u);
    EXPECT_TRUE(Said(messages, "Only equivalent free valences can be joined."));
    EXPECT_EQ(pC1->FindLinkTo(pC2), nullptr);

    messages.Clear();
    // The refusal left both free valences in place, so the same pair can be tried again. Without
    // the flag the types may differ, and the bond becomes double like that of pA.
    EXPECT_NE(MakeLink(g, pA, pB, false, messages), 0u);
    ASSERT_NE(pC1->FindLinkTo(pC2), nullptr);
    EXPECT_EQ(pC1->FindLinkTo(pC2)->m_bondType, CLink::kDouble);
}

TEST(MakeLink, AnAtomCannotBeBondedToItself)
{
    CGeometry g;
    CCenter* pC = AddTestAtom(g, "C1", 6, 0.0);
    CCenter* pA = AddFreeValence(g, pC, 1.0, 0.0);
    CCenter* pB = AddFreeValence(g, pC, -1.0, 0.0);
    CMsgStack messages;

    // Two ways to the same refusal: one free valence given twice, and two different ones that
    // share a carbon. Neither may use up a valence.
    EXPECT_EQ(MakeLink(g, pA, pA, true, messages), 0u);
    EXPECT_TRUE(Said(messages, kSelfBond));
    messages.Clear();
    EXPECT_EQ(MakeLink(g, pA, pB, true, messages), 0u);
    EXPECT_TRUE(Said(messages, kSelfBond));
    EXPECT_EQ(CountFreeValences(g), 2);
}

// A caller that vouches for a current name set gets the very bond name, and
// the very molecule, that a search of the entities gives: names in use in
// any case, held by an atom, or by an atom of a residue (which the set holds
// by its full name) are all passed over.
TEST(MakeLink, ACurrentNameSetNamesTheBondAsTheSearchDoes)
{
    struct Case
    {
        const char* label;
        std::function<void(CGeometry&)> addNames;
        const char* expected;
    };
    const Case cases[] = {
        {"no names in use", [](CGeometry&) {}, "Bond1"},
        {"bonds in any case",
         [](CGeometry& g) {
             // The two renamed bonds belong to the first methyl. They block Bond1 and Bond2 only
             // if case is ignored, which makes Bond3 the first free name.
             g.m_links[0]->m_name = "bond1";
             g.m_links[1]->m_name = "BOND2";
         },
         "Bond3"},
        {"an atom holds the name", [](CGeometry& g) { g.m_atoms[1]->m_name = "Bond1"; }, "Bond2"},
        {"a residue atom holds the name",
         [](CGeometry& g) {
             // Once the atom belongs to a residue its full name is no longer plain "Bond1", yet
             // that name must still count as taken.
             g.m_atoms[1]->m_name = "Bond1";
             g.m_atoms[1]->AddChild(g.AddPeptide("ALA"));
         },
         "Bond2"},
    };
    // The names are set before the join and before the name set is rebuilt, so both ways of naming
    // see them.
    auto build = [](CGeometry& g, const Case& c) {
        CCenter* pA = AddMethyl(g, "C1", 0.0, 1.0);
        CCenter* pB = AddMethyl(g, "C2", 3.0, -1.0);
        c.addNames(g);
        g.RenumberSegments();
        return std::make_pair(pA, pB);
    };
    // Serializes the whole geometry, so that a difference anywhere in the written molecule shows
    // and not just one in the bond name.
    auto bytes = [](CGeometry& g) {
        CStream stream;
        EXPECT_TRUE(stream.OpenMemory());
        EXPECT_TRUE(g.WriteStream(stream));
        return StreamBytes(stream);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CGeometry searched;
        CGeometry looked;
        // The same case is built twice because MakeLink changes its geometry; each run needs its
        // own untouched start.
        const auto [pA, pB] = build(searched, c);
        const auto [pC, pD] = build(looked, c);
        // NameSetState::Current is a promise by the caller, so the set has to be rebuilt after the
        // last change of names and before the call.
        looked.RebuildNameSet();
        CMsgStack messages;

        const uint64_t searchedFlags = MakeLink(searched, pA, pB, true, messages);
        const uint64_t lookedFlags =
            MakeLink(looked, pC, pD, true, messages, NameSetState::Current);

        ASSERT_NE(looked.m_pSelectedLink, nullptr);
        EXPECT_EQ(looked.m_pSelectedLink->m_name, c.expected);
        EXPECT_EQ(searchedFlags, lookedFlags);
        EXPECT_EQ(searched.GetModified(), looked.GetModified());
        EXPECT_EQ(bytes(searched), bytes(looked));
        // The join is expected to keep the set current for the next one; a geometry with residues
        // is exempt from that.
        EXPECT_TRUE(looked.NameSetIsCurrent() || looked.HasResidues());
    }
}

// A consumed free valence that holds a further bond goes with it one
// deletion at a time; the hydrogen on that bond goes too, nothing is left
// dangling and no free valence remains.
TEST(MakeLink, AFreeValenceWithAFurtherBondGoesWithIt)
{
    CGeometry g;
    CCenter* pC1 = nullptr;
    CCenter* pC2 = nullptr;
    CCenter* pA = AddMethyl(g, "C1", 0.0, 1.0, &pC1);
    CCenter* pB = AddMethyl(g, "C2", 3.0, -1.0, &pC2);
    // Gives the free valence pA a second bond, to H9, beside the one to its carbon.
    AddTestBond(g, pA, AddTestAtom(g, "H9", 1, 1.0, 1.0));
    g.RenumberSegments();
    CMsgStack messages;

    EXPECT_NE(MakeLink(g, pA, pB, true, messages) & CHANGE_STRUCTURE, 0u);

    EXPECT_NE(pC1->FindLinkTo(pC2), nullptr);
    EXPECT_EQ(CountFreeValences(g), 0);
    EXPECT_EQ(g.FindEntity("H9"), nullptr);
    // Two methyls and H9 make 11 atoms and 9 bonds. Both free valences and H9 go, leaving 8 atoms;
    // their three bonds go and one comes, leaving 7.
    EXPECT_EQ(g.m_atoms.size(), 8u);
    EXPECT_EQ(g.m_links.size(), 7u);
}

TEST(MakeLinkPrompt, KeepsAtMostTwoAtomsAndThenOnlyFreeValences)
{
    CGeometry g;
    CCenter* pC1 = AddTestAtom(g, "C1", 6, 0.0);
    CCenter* pC2 = AddTestAtom(g, "C2", 6, 1.5);
    CLink* pBond = AddTestBond(g, pC1, pC2);
    CStatusMessage status;

    CCenter* pV1 = AddFreeValence(g, pC1, -1.0, 0.0);
    g.m_stack.Push(pV1);
    // A bond is no candidate for joining: the prompt must drop it and also reset its pick number,
    // while the free valence keeps its place.
    g.m_stack.Push(pBond);
    MakeLinkPrompt(status, g.m_stack);
    ASSERT_EQ(g.m_stack.Count(), 1);
    EXPECT_EQ(g.m_stack.Entity(1), pV1);
    EXPECT_EQ(pBond->m_pick, 0);
    EXPECT_EQ(status.m_text, "Select two free valences.");
    EXPECT_EQ(status.m_info, "");

    // Empties the stack so that the second part starts without earlier picks.
    g.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
    CCenter* pV2 = AddFreeValence(g, pC2, 2.5, 0.0);
    CCenter* pV3 = AddFreeValence(g, pC2, 2.5, 1.0);
    // Four picks are cut to two: C1 goes as an ordinary atom although it was picked second, V2
    // moves up from third to second place, and V3 goes because two free valences are already kept.
    g.m_stack.Push(pV1);
    g.m_stack.Push(pC1);
    g.m_stack.Push(pV2);
    g.m_stack.Push(pV3);
    MakeLinkPrompt(status, g.m_stack);
    ASSERT_EQ(g.m_stack.Count(), 2);
    EXPECT_EQ(g.m_stack.Entity(1), pV1);
    EXPECT_EQ(g.m_stack.Entity(2), pV2);
    EXPECT_EQ(pC1->m_pick, 0);
    EXPECT_EQ(pV3->m_pick, 0);
}
