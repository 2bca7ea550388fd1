/*
 * Exercises moving an electron pair along transition arrows in two half steps, on small geometries
 * built atom by atom. An arrow runs from a tail, an atom or bond, to a head, which is an atom, a
 * bond or the gap between two atoms. The first half takes whole bonds to half-way types and the
 * second takes those on to whole bonds. Both halves edit the same bonds and arrow ends in place,
 * so the second continues from what the first left; refused arrows are reported in the message
 * stack.
 */
#include "core/model/Geometry.h"

#include "GeometryFixture.h"
#include "core/model/Cycle.h"
#include "core/model/Transition.h"
#include "core/storage/MsgStack.h"

#include <gtest/gtest.h>

namespace {

// Without pThird the head is pHead alone; with it the head is the gap between the atoms pHead and
// pThird. The geometry owns the arrow, and the returned pointer survives later growth of
// m_transitions.
CTransition* AddArrow(CGeometry& geometry, const std::string& name, CEntity* pTail, CEntity* pHead,
                      CEntity* pThird = nullptr)
{
    geometry.m_transitions.push_back(std::make_unique<CTransition>(name, pTail, pHead, pThird, 0));
    return geometry.m_transitions.back().get();
}

// Benzene with its ring group; answers the ring bonds in ring order.
std::vector<CLink*> BuildBenzene(CGeometry& geometry, bool withRing = true)
{
    std::vector<CCenter*> atoms;
    for (int i = 0; i < 6; ++i)
        atoms.push_back(AddTestAtom(geometry, "C" + std::to_string(i + 1), 6, i));
    std::vector<CLink*> bonds;
    // Bond i joins atom i to atom i + 1, and the modulo lets bond 5 close the ring from atom 5
    // back to atom 0.
    for (int i = 0; i < 6; ++i)
        bonds.push_back(AddTestBond(geometry, atoms[i], atoms[(i + 1) % 6], CLink::kAromatic));
    if (!withRing)
        return bonds;
    auto pRing = std::make_unique<CCycle>("Cycle1", 0);
    for (CLink* pBond : bonds)
        pBond->AddChild(pRing.get());
    geometry.m_metas.push_back(std::move(pRing));
    return bonds;
}

TEST(CGeometryTransitions, HalfStepsMoveAPairFromCarbonCarbonToCarbonOxygen)
{
    CGeometry geometry;
    CCenter* pC1 = AddTestAtom(geometry, "C1", 6, 0.0);
    CCenter* pC2 = AddTestAtom(geometry, "C2", 6, 1.3);
    CCenter* pO = AddTestAtom(geometry, "O1", 8, 2.8);
    CLink* pDouble = AddTestBond(geometry, pC1, pC2, CLink::kDouble);
    // The pair leaves the C=C bond for the gap between C2 and O1. No bond exists there yet, so the
    // first half has to create one and make it the arrow's head.
    CTransition* pArrow = AddArrow(geometry, "Trans1", pDouble, pC2, pO);
    geometry.m_smiles = "C=C.O";

    CMsgStack messages;
    EXPECT_TRUE(geometry.ApplyTransitionsFirstHalf(messages));
    EXPECT_EQ(messages.Count(), 0u);
    ASSERT_EQ(geometry.m_links.size(), 2u);
    CLink* pNew = geometry.m_links[1].get();
    EXPECT_EQ(pNew->m_name, "Bond1");
    // Half a step each: the double bond is now one and a half, and the new one is a half bond,
    // type 0.
    EXPECT_EQ(pDouble->m_bondType, CLink::kAromatic);
    EXPECT_EQ(pNew->m_bondType, 0);
    EXPECT_EQ(pNew->AtomA(), pC2);
    EXPECT_EQ(pArrow->Parents().ToVector(), (std::vector<CEntity*>{pDouble, pNew}));
    EXPECT_TRUE(geometry.m_smiles.empty());

    EXPECT_TRUE(geometry.ApplyTransitionsSecondHalf(messages));
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(pDouble->m_bondType, CLink::kSingle);
    EXPECT_EQ(pNew->m_bondType, CLink::kSingle);
    // Once the move is complete the arrow is turned round, from the new bond back to the old one,
    // so it describes the reverse step.
    EXPECT_EQ(pArrow->Parents().ToVector(), (std::vector<CEntity*>{pNew, pDouble}));
}

TEST(CGeometryTransitions, EachBondMovesByHalfAnOrder)
{
    // Departures step the tail down, arrivals step the head up, whatever
    // their number.
    struct Case
    {
        int tail;
        int head;
        int tailAfter;
        int headAfter;
    };
    // Type 6 is the 2.5 bond. In the first row 3 becomes 2.5 and 1 becomes 1.5; in the second 2
    // becomes 1.5 and 2 becomes 2.5.
    const Case cases[] = {{CLink::kTriple, CLink::kSingle, 6, CLink::kAromatic},
                          {CLink::kDouble, CLink::kDouble, CLink::kAromatic, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        CGeometry geometry;
        CCenter* pC1 = AddTestAtom(geometry, "C1", 6, 0.0);
        CCenter* pC2 = AddTestAtom(geometry, "C2", 6, 1.3);
        CCenter* pO = AddTestAtom(geometry, "O1", 8, 2.8);
        CLink* pTail = AddTestBond(geometry, pC1, pC2, c.tail);
        CLink* pHead = AddTestBond(geometry, pC2, pO, c.head);
        // Two arrows share both ends. Were the steps counted per arrow, the triple tail would drop
        // to a double bond instead of 2.5.
        AddArrow(geometry, "Trans1", pTail, pHead);
        AddArrow(geometry, "Trans2", pTail, pHead);
        CMsgStack messages;
        EXPECT_TRUE(geometry.ApplyTransitionsFirstHalf(messages));
        EXPECT_EQ(pTail->m_bondType, c.tailAfter);
        EXPECT_EQ(pHead->m_bondType, c.headAfter);
    }
}

TEST(CGeometryTransitions, BadTailIsReportedAndNothingChanges)
{
    struct Case
    {
        int tailType;
        bool second;
        std::string reason;
    };
    // Whether a tail is allowed depends on the half: type 0 is refused by the first half, yet
    // VanishingTailBondBecomesAGapHead shows the second accepting it. The unmatched type -1 gets a
    // general wording that names what the half expects, a whole bond first and a half bond second.
    const Case cases[] = {
        {CLink::kQuad, false, " cannot originate on a quadruple bond."},
        {0, false, " cannot originate on a half bond."},
        {-1, false, " does not originate on a whole bond."},
        {6, false, " cannot originate on a 2.5 bond."},
        {CLink::kSingle, true, " cannot originate on a single bond."},
        {-1, true, " does not originate on a half bond."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        CGeometry geometry;
        CCenter* pC1 = AddTestAtom(geometry, "C1", 6, 0.0);
        CCenter* pC2 = AddTestAtom(geometry, "C2", 6, 1.3);
        CCenter* pO = AddTestAtom(geometry, "O1", 8, 2.8);
        CLink* pTail = AddTestBond(geometry, pC1, pC2, c.tailType);
        AddArrow(geometry, "Trans1", pTail, pO);
        CMsgStack messages;
        const bool changed = c.second ? geometry.ApplyTransitionsSecondHalf(messages)
                                      : geometry.ApplyTransitionsFirstHalf(messages);
        EXPECT_FALSE(changed);
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Records()[0].m_type, kMsgFailure);
        EXPECT_EQ(messages.Text(0), "Bad transition arrow.\nTrans1" + c.reason);
        EXPECT_EQ(pTail->m_bondType, c.tailType);
    }
}

TEST(CGeometryTransitions, BadHeadIsReported)
{
    struct Case
    {
        int headType; // -2: two unbonded atoms
        bool second;
        std::string reason;
    };
    // The limits again depend on the half: the first raises a double head to 2.5, while the second
    // refuses it. A gap is refused by the second half too, since turning a gap into a bond of type
    // 0 is the work of the first.
    const Case cases[] = {
        {CLink::kTriple, false, " cannot terminate on a triple bond."},
        {CLink::kAromatic, false, " cannot terminate on an aromatic bond."},
        {CLink::kDouble, true, " cannot terminate on a double bond."},
        {-2, true, " cannot terminate on gap."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        CGeometry geometry;
        CCenter* pN = AddTestAtom(geometry, "N1", 7, 0.0);
        CCenter* pC1 = AddTestAtom(geometry, "C1", 6, 1.3);
        CCenter* pC2 = AddTestAtom(geometry, "C2", 6, 2.8);
        if (c.headType == -2)
            AddArrow(geometry, "Trans1", pN, pC1, pC2);
        else
            AddArrow(geometry, "Trans1", pN, AddTestBond(geometry, pC1, pC2, c.headType));
        CMsgStack messages;
        EXPECT_FALSE(c.second ? geometry.ApplyTransitionsSecondHalf(messages)
                              : geometry.ApplyTransitionsFirstHalf(messages));
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Text(0), "Bad transition arrow.\nTrans1" + c.reason);
    }
}

TEST(CGeometryTransitions, AromaticTailIsKekulizedWithThatBondDouble)
{
    CGeometry geometry;
    std::vector<CLink*> bonds = BuildBenzene(geometry, false); // the ring is perceived
    CCenter* pN = AddTestAtom(geometry, "N1", 7, 9.0);
    CCenter* pC = AddTestAtom(geometry, "C9", 6, 10.0);
    // The head fails, so only the rewrite of the tail's ring is left.
    AddArrow(geometry, "Trans1", bonds[1], AddTestBond(geometry, pN, pC, CLink::kTriple));
    CMsgStack messages;
    EXPECT_FALSE(geometry.ApplyTransitionsFirstHalf(messages));
    EXPECT_EQ(messages.Text(0), "Bad transition arrow.\nTrans1 cannot terminate on a triple bond.");
    // bonds[1] must come out double, which fixes the alternation: odd indexes double, even ones
    // single. These changes stay although the call returned false, so a false result does not
    // prove that every bond is untouched.
    const int expected[] = {1, 2, 1, 2, 1, 2};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(bonds[i]->m_bondType, expected[i]) << i;

    EXPECT_TRUE(geometry.KekulizeRingAt(bonds[0]) == false); // no longer aromatic
}

TEST(CGeometryTransitions, KekulizeNeedsAnIsolatedAromaticSixRing)
{
    CGeometry geometry;
    std::vector<CLink*> bonds = BuildBenzene(geometry);
    EXPECT_TRUE(geometry.KekulizeRingAt(bonds[2]));
    EXPECT_EQ(bonds[2]->m_bondType, CLink::kDouble);
    EXPECT_EQ(bonds[3]->m_bondType, CLink::kSingle);

    // A lone aromatic bond belongs to no six-ring, so there is nothing to alternate.
    CGeometry plain;
    CCenter* pA = AddTestAtom(plain, "C1", 6, 0.0);
    CLink* pLink = AddTestBond(plain, pA, AddTestAtom(plain, "C2", 6, 1.4), CLink::kAromatic);
    EXPECT_FALSE(plain.KekulizeRingAt(pLink));
}

TEST(CGeometryTransitions, BridgingHydrogenLosesItsFreeValence)
{
    CGeometry geometry;
    CCenter* pC = AddTestAtom(geometry, "C1", 6, 0.0);
    CCenter* pH = AddTestAtom(geometry, "H1", 1, 1.1);
    CCenter* pO = AddTestAtom(geometry, "O1", 8, 2.5);
    AddTestBond(geometry, pC, pH);
    pH->m_freeValence = 1;
    // O1 is the tail and also one side of the gap to H1, which is already bonded to C1. The new
    // partial bond makes the hydrogen a bridge, so its hybrid becomes 2 and its free valence is
    // used up.
    AddArrow(geometry, "Trans1", pO, pO, pH);
    CMsgStack messages;
    EXPECT_TRUE(geometry.ApplyTransitionsFirstHalf(messages));
    EXPECT_EQ(pH->m_hybrid, 2);
    EXPECT_EQ(pH->m_freeValence, 0);
}

TEST(CGeometryTransitions, ApplyTransitionsKeepsTheFirstMessageOnlyWhenBothFail)
{
    CGeometry geometry;
    CMsgStack messages;
    messages.Add(kMsgWarning, "stale", "test", 1);
    EXPECT_FALSE(geometry.ApplyTransitions(messages)); // no arrows
    EXPECT_EQ(messages.Count(), 0u);

    CCenter* pC1 = AddTestAtom(geometry, "C1", 6, 0.0);
    CCenter* pC2 = AddTestAtom(geometry, "C2", 6, 1.3);
    CLink* pTail = AddTestBond(geometry, pC1, pC2, CLink::kQuad);
    AddArrow(geometry, "Trans1", pTail, pC2);
    EXPECT_FALSE(geometry.ApplyTransitions(messages));
    EXPECT_EQ(messages.Count(), 1u);

    // One successful half is enough for true, and the failed half's message is dropped. This bond
    // is in no ring, so the first half cannot rewrite it as double, while the second takes it from
    // 1.5 to single.
    pTail->m_bondType = CLink::kAromatic; // first half fails, second passes
    EXPECT_TRUE(geometry.ApplyTransitions(messages));
    EXPECT_EQ(messages.Count(), 0u);
}

TEST(CGeometryTransitions, VanishingTailBondBecomesAGapHead)
{
    CGeometry geometry;
    CCenter* pC1 = AddTestAtom(geometry, "C1", 6, 0.0);
    CCenter* pC2 = AddTestAtom(geometry, "C2", 6, 1.5);
    CCenter* pO = AddTestAtom(geometry, "O1", 8, 3.0);
    CLink* pHalf = AddTestBond(geometry, pC1, pC2, 0);
    CLink* pHead = AddTestBond(geometry, pC2, pO, 0);
    // Both ends are half bonds, the state between the two halves. The second half takes the tail
    // from a half to nothing and the head from a half to single.
    CTransition* pArrow = AddArrow(geometry, "Trans1", pHalf, pHead);
    CMsgStack messages;
    EXPECT_TRUE(geometry.ApplyTransitionsSecondHalf(messages));
    ASSERT_EQ(geometry.m_links.size(), 1u);
    EXPECT_EQ(geometry.m_links[0].get(), pHead);
    EXPECT_EQ(pHead->m_bondType, CLink::kSingle);
    // With the tail bond gone, the turned arrow runs from the surviving bond to the gap between C1
    // and C2. pHalf has left m_links and must not be read from here on.
    EXPECT_EQ(pArrow->Parents().ToVector(), (std::vector<CEntity*>{pHead, pC1, pC2}));
    EXPECT_EQ(geometry.m_atoms.size(), 3u); // no free valences for the lost bond
    EXPECT_NE(pC1->m_segment, pC2->m_segment);
}

} // namespace
