/*
 * Exercises CLink, the bond between two CCenter atoms, inside small graphs that the tests build
 * for themselves. The tests follow what removing a bond does to its atoms and rings, how rings are
 * counted by walking the bonds, how lengths and frames are derived from atom positions, and how a
 * bond is written to a record and read back. Atoms must exist before the bond that joins them, and
 * removing a bond can delete atoms or add new ones, so a test takes what it needs from a bond
 * first. Expected geometry comes from hand-placed coordinates or from a second computation of the
 * frame.
 */
#include "core/model/Link.h"

#include "GraphFixture.h"
#include "RecordBytes.h"
#include "core/model/AdjustUnfilledValence.h"
#include "core/model/ElementData.h"
#include "core/model/Meta.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "util/VectorMath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Methane or ethane with hydrogens placed tetrahedrally.
struct CAlkane
{
    CTestGraph graph;
    std::vector<CCenter*> carbons;
    // Filled carbon by carbon: in ethane entries 0 to 2 belong to carbons[0] and 3 to 5 to
    // carbons[1]; methane has entries 0 to 3.
    std::vector<CLink*> hydrogenBonds; // C-H bonds in order
    // Stays null for methane, so a test that removes it must build two carbons.
    CLink* pCarbonBond = nullptr;

    explicit CAlkane(int carbonCount)
    {
        const double dirs[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
        for (int i = 0; i < carbonCount; ++i)
            carbons.push_back(graph.Atom("C" + std::to_string(i + 1), 6, 1.54 * i, 0, 0));
        if (carbonCount == 2)
            pCarbonBond = graph.Bond(carbons[0], carbons[1]);
        for (int i = 0; i < carbonCount; ++i) {
            const int hydrogens = carbonCount == 1 ? 4 : 3;
            for (int h = 0; h < hydrogens; ++h) {
                const double sign = i == 0 ? -1.0 : 1.0; // away from the other carbon
                // Methane uses all four directions. Ethane starts at index 1, leaving out (1, 1,
                // 1), and takes the last three for each carbon.
                const double* d = dirs[h + (carbonCount == 1 ? 0 : 1)];
                // Each direction has components of 1 or -1 and so a length of sqrt(3); dividing by
                // that makes the C-H distance 1.09, about 0.629 along each axis.
                const double k = 1.09 / std::sqrt(3.0);
                // Taking the absolute x component leaves the side to sign alone: C1's hydrogens
                // sit at x = -0.629 and ethane's C2 has its own at 1.54 + 0.629 = 2.169, so none
                // lies between the carbons.
                CCenter* pH = graph.Atom("H", 1, 1.54 * i + sign * std::fabs(d[0]) * k, d[1] * k,
                                         d[2] * k, 1);
                hydrogenBonds.push_back(graph.Bond(carbons[i], pH));
            }
        }
    }
};

CCenter* FreeValenceOn(const CCenter* pAtom)
{
    // The first free valence in the neighbour list wins, so the answer is definite only while the
    // atom has at most one. Null means that it has none.
    std::vector<CCenter*> neighbors;
    pAtom->GetNeighbors(neighbors);
    for (CCenter* pNeighbor : neighbors)
        if (pNeighbor->IsFreeValence())
            return pNeighbor;
    return nullptr;
}

std::vector<uint8_t> RecordOf(const CLink& link)
{
    // Writing to memory lets a test compare the record byte for byte with one assembled by hand.
    // The checks are EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(link.Write(stream));
    return StreamBytes(stream);
}

// The bond the record's bytes hold, read as a geometry stream reads it; null
// when the record is refused or cannot be read.
std::unique_ptr<CLink> ReadBondRecord(std::vector<uint8_t>& bytes, const EntityResolver& resolve,
                                      CMsgStack& messages)
{
    // The steps depend on each other: attach the bytes, read one record into the card, then let
    // CLink build a bond from the card, turning atom references into pointers through resolve. A
    // failed step skips the rest and also returns null, so only the two expectations tell an
    // unreadable record from a refused bond.
    CStream stream;
    CCard card;
    uint32_t id = 0;
    const bool attached =
        stream.AttachBuffer(bytes.data(), "rb", static_cast<uint32_t>(bytes.size()));
    EXPECT_TRUE(attached);
    const bool read = attached && card.ReadRecord(&stream, id);
    EXPECT_TRUE(read);
    return read ? CLink::ReadRecord(card, resolve, messages) : nullptr;
}

// A ring group as the ring classes will make it: a child of its bonds.
class CTestCycle : public CMeta
{
public:
    // The class code is set in the body, after CMeta's constructor has run. The object holds no
    // atoms or bonds of its own; a test ties it to a bond with AddChild.
    CTestCycle() : CMeta("Cycle1", 0) { m_class = QV_CYCLE; }
    std::unique_ptr<CMeta> Clone() const override { return std::make_unique<CTestCycle>(*this); }
    bool Write(CStream&) const override { return true; }
};

} // namespace

TEST(CLinkDelete, BondToAHydrogenDeletesTheHydrogen)
{
    CAlkane methane(1);
    CCenter* pC = methane.carbons[0];
    // Taken before the removal, while the bond still exists. Afterwards the pointer is only a
    // value for Owns to look up and must not be dereferenced.
    CCenter* pH = methane.hydrogenBonds[0]->AtomB();
    methane.graph.Remove(methane.hydrogenBonds[0]);

    EXPECT_FALSE(methane.graph.Owns(pH));
    // The carbon gets no free valence in the hydrogen's place, so its count drops from 4 to 3, and
    // of five atoms four remain.
    EXPECT_EQ(pC->CountLinksOfTypes(255), 3);
    EXPECT_EQ(methane.graph.Atoms().size(), 4u);
    EXPECT_EQ(FreeValenceOn(pC), nullptr);
}

TEST(CLinkDelete, BondBetweenHeavyAtomsLeavesAFreeValenceOnEach)
{
    CAlkane ethane(2);
    CCenter* pC1 = ethane.carbons[0];
    CCenter* pC2 = ethane.carbons[1];
    ethane.pCarbonBond->m_bondType = CLink::kDouble; // the caps take the type
    ethane.graph.Remove(ethane.pCarbonBond);

    // All eight atoms of ethane survive and each carbon gains one cap: 8 + 2 = 10.
    EXPECT_EQ(ethane.graph.Atoms().size(), 10u);
    // This is 0.95352, so C1's cap belongs at x = 0.95352 and C2's at 1.54 - 0.95352 = 0.58648.
    const double length = 1.096 * 0.87; // C-H single length scaled for a double bond
    struct Side
    {
        CCenter* pCarbon;
        double partnerX; // where the other carbon was
    };
    for (const Side& side : {Side{pC1, 1.54}, Side{pC2, 0.0}}) {
        SCOPED_TRACE(side.pCarbon->m_name);
        EXPECT_EQ(side.pCarbon->CountLinksOfTypes(255), 4);
        CCenter* pValence = FreeValenceOn(side.pCarbon);
        // ASSERT ends the test here, because the lines below dereference the pointer.
        ASSERT_NE(pValence, nullptr);
        EXPECT_EQ(pValence->m_element, 1);
        EXPECT_EQ(pValence->m_fold, -1);
        EXPECT_EQ(pValence->m_segment, 1);
        CLink* pCap = side.pCarbon->FindLinkTo(pValence);
        EXPECT_EQ(pCap->AtomA(), side.pCarbon);
        EXPECT_EQ(pCap->m_bondType, CLink::kDouble);
        // Toward the partner's old place, at the default length.
        const double direction = side.partnerX > side.pCarbon->GetX() ? 1.0 : -1.0;
        EXPECT_NEAR(pValence->GetX(), side.pCarbon->GetX() + direction * length, 1e-9);
        EXPECT_NEAR(pValence->GetY(), 0.0, 1e-12);
        EXPECT_NEAR(pCap->m_length, length, 1e-9);
        // The cap's frame must point from the carbon, its atom A, to the free valence: +x for C1
        // and -x for C2.
        double axis[3];
        pCap->AxisZ(axis);
        EXPECT_NEAR(axis[0], direction, 1e-12);
    }
}

TEST(CLinkDelete, FillOnDeleteZeroLeavesBothAtomsAsTheyWere)
{
    CAlkane ethane(2);
    // Zero switches the capping off for this bond: the atom count stays at 8 and each carbon keeps
    // only its three hydrogens.
    ethane.pCarbonBond->m_fillOnDelete = 0;
    ethane.graph.Remove(ethane.pCarbonBond);
    EXPECT_EQ(ethane.graph.Atoms().size(), 8u);
    EXPECT_EQ(ethane.carbons[0]->CountLinksOfTypes(255), 3);
    EXPECT_EQ(ethane.carbons[1]->CountLinksOfTypes(255), 3);
}

TEST(CLinkDelete, DeletingAnAtomCapsItsHeavyNeighboursOnly)
{
    CAlkane ethane(2);
    CCenter* pC2 = ethane.carbons[1];
    ethane.graph.Remove(ethane.carbons[0]);
    // C1 and its three hydrogens are gone; C2 got one free valence.
    EXPECT_EQ(ethane.graph.Atoms().size(), 5u);
    EXPECT_EQ(pC2->CountLinksOfTypes(255), 4);
    EXPECT_NE(FreeValenceOn(pC2), nullptr);
    // The three C-H bonds of C2 and the one to its new free valence; none of C1's four bonds is
    // left.
    EXPECT_EQ(ethane.graph.CountOfClass(QV_BOND), 4u);
}

TEST(CLinkDelete, DeletingABondDeletesTheRingOnIt)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("B", 6, 1.5, 0, 0);
    CLink* pBond = graph.Bond(pA, pB);
    auto* pRing = graph.Add(std::make_unique<CTestCycle>());
    // Being a child of the bond is what makes the ring go with it. Capping is switched off so that
    // only the ring and the two atoms are in play.
    pBond->AddChild(pRing);
    pBond->m_fillOnDelete = 0;
    graph.Remove(pBond);
    EXPECT_FALSE(graph.Owns(pRing));
    EXPECT_TRUE(graph.Owns(pA));
}

TEST(CLinkRings, RingSizeMaskCountsRingsBySize)
{
    // Bonds neighbouring atoms and closes the loop through the modulo: bond i joins atoms i and i
    // + 1, and the last bond runs from the last atom to atoms[0].
    auto ring = [](CTestGraph& graph, std::vector<CCenter*> atoms) {
        std::vector<CLink*> bonds;
        for (size_t i = 0; i < atoms.size(); ++i)
            bonds.push_back(graph.Bond(atoms[i], atoms[(i + 1) % atoms.size()]));
        return bonds;
    };
    {
        CTestGraph graph;
        std::vector<CCenter*> atoms;
        for (int i = 0; i < 6; ++i)
            atoms.push_back(graph.Atom("C", 6, std::cos(i * M_PI / 3), std::sin(i * M_PI / 3), 0));
        std::vector<CLink*> bonds = ring(graph, atoms);
        // Brings every ring atom to four bonds, the most the walk passes through. atoms[0] gets
        // one hydrogen here because the chain carbon below takes its fourth place; the others get
        // two.
        for (CCenter* pAtom : atoms) // hydrogens do not close rings
            for (int h = pAtom == atoms[0] ? 1 : 0; h < 2; ++h)
                graph.Bond(pAtom, graph.Atom("H", 1, 0, 0, 1, 1));
        CLink* pChain = graph.Bond(atoms[0], graph.Atom("C7", 6, 3, 0, 0));
        // The mask holds one counter per byte, byte n - 3 for rings of n atoms, from 3 up to 10.
        // One six-ring therefore puts a 1 in byte 3, which is 0x1000000. The chain bond leads to a
        // dead end and lies in no ring.
        EXPECT_EQ(bonds[2]->RingSizeMask(), 0x1000000u);
        EXPECT_EQ(pChain->RingSizeMask(), 0u);
        // The walk goes only through atoms with at most four bonds.
        graph.Bond(atoms[0], graph.Atom("H", 1, 0, 0, 1, 1));
        // atoms[0] now has five bonds. bonds[2] joins atoms 2 and 3, and its way round has to pass
        // through atoms[0], so its count falls to zero; bonds[5] joins atoms 5 and 0 and merely
        // ends there.
        EXPECT_EQ(bonds[2]->RingSizeMask(), 0u);
        EXPECT_EQ(bonds[5]->RingSizeMask(), 0x1000000u); // the closing end may have five
        // The walk leaves no marks behind.
        for (CCenter* pAtom : atoms)
            EXPECT_EQ(pAtom->m_pathMark, 0);
        EXPECT_EQ(bonds[2]->m_pathMark, 0);
    }
    {
        // Naphthalene: two six-rings sharing the bond 0-5.
        CTestGraph graph;
        std::vector<CCenter*> atoms;
        for (int i = 0; i < 10; ++i)
            atoms.push_back(graph.Atom("C" + std::to_string(i), 6, i, 0, 0));
        // This loop already makes the bond 5-0, which the second ring 0, 5, 6, 7, 8, 9 shares. The
        // atoms stand on a straight line, since only the connections matter to the count.
        ring(graph, {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5]});
        graph.Bond(atoms[5], atoms[6]);
        graph.Bond(atoms[6], atoms[7]);
        graph.Bond(atoms[7], atoms[8]);
        graph.Bond(atoms[8], atoms[9]);
        CLink* pOuter = graph.Bond(atoms[9], atoms[0]);
        CLink* pFusion = atoms[0]->FindLinkTo(atoms[5]);
        // The shared bond lies in both six-rings, so byte 3 holds 2, and it is no part of the
        // outer loop. The bond 9-0 lies in one six-ring and in the ten-atom perimeter, which
        // counts in byte 10 - 3 = 7, from bit 56 up.
        EXPECT_EQ(pFusion->RingSizeMask(), 0x2000000u);
        EXPECT_EQ(pOuter->RingSizeMask(), 0x1000000u | (uint64_t{1} << 56)); // and the ten-ring
    }
    {
        // A three-ring and a four-ring on one bond.
        CTestGraph graph;
        CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
        CCenter* pB = graph.Atom("B", 6, 1, 0, 0);
        CCenter* pC = graph.Atom("C", 6, 0, 1, 0);
        CCenter* pD = graph.Atom("D", 6, 1, 1, 0);
        CCenter* pE = graph.Atom("E", 6, 2, 1, 0);
        // A-B-C closes a ring of three, counted in byte 0, and A-D-E-B one of four, counted in
        // byte 1, so the mask reads 0x0101.
        CLink* pAB = graph.Bond(pA, pB);
        graph.Bond(pB, pC);
        graph.Bond(pC, pA);
        graph.Bond(pA, pD);
        graph.Bond(pD, pE);
        graph.Bond(pE, pB);
        EXPECT_EQ(pAB->RingSizeMask(), 0x0101u);
    }
}

// The walk bounded by distance from the far end counts what the full walk
// counts: a ladder of fused four-rings has rings of 4, 6, 8 and 10 atoms (and
// longer ones past the limit) through each rung, and paths running off into
// the rest of the ladder.
TEST(CLinkRings, DistanceBoundedWalkCountsAsTheFullWalk)
{
    CTestGraph graph;
    std::vector<CCenter*> top;
    std::vector<CCenter*> bottom;
    for (int i = 0; i < 12; ++i) {
        top.push_back(graph.Atom("T" + std::to_string(i), 6, i, 1, 0));
        bottom.push_back(graph.Atom("B" + std::to_string(i), 6, i, 0, 0));
        // A value other than zero shows at the end that the walk restores m_mark and does not just
        // clear it.
        top.back()->m_mark = 7;
        bottom.back()->m_mark = 7;
    }
    std::vector<CLink*> bonds;
    for (int i = 0; i < 12; ++i) {
        // Column 0 adds one bond and each later column three, rung first, so index 3 * i holds the
        // bottom bond between columns i - 1 and i. Index 18, used below, joins columns 5 and 6.
        bonds.push_back(graph.Bond(top[i], bottom[i]));
        if (i > 0) {
            bonds.push_back(graph.Bond(top[i - 1], top[i]));
            bonds.push_back(graph.Bond(bottom[i - 1], bottom[i]));
        }
    }
    // All 34 bonds are compared, including those near the ends of the ladder, where fewer rings
    // fit.
    for (CLink* pBond : bonds)
        EXPECT_EQ(pBond->RingSizeMask(true), pBond->RingSizeMask(false));
    // A rung in the middle lies in rings of 4, 6, 8 and 10 atoms.
    EXPECT_EQ(bonds[3 * 6]->RingSizeMask(true) & 0x00FF00FF00FF00FFu, 0u);
    // The check above selects bytes 0, 2, 4 and 6, the counters for 3, 5, 7 and 9 atoms, which
    // stay zero because a ladder has only rings of even size. Byte 7 counts the ten-atom rings,
    // each spanning five columns; those that include columns 5 and 6 start at columns 2 to 5.
    EXPECT_NE(bonds[3 * 6]->RingSizeMask(true) >> 56, 0u);
    // The distances it borrowed the flood-fill mark for are put back.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(top[i]->m_mark, 7);
        EXPECT_EQ(top[i]->m_pathMark, 0);
    }
}

TEST(CLinkRings, RingQueriesLookAtRingChildren)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("B", 6, 2, 0, 0);
    CLink* pBond = graph.Bond(pA, pB);
    // The sevens show that RingCentre leaves the array alone when it returns false.
    double centre[3] = {7, 7, 7};
    EXPECT_FALSE(pBond->RingCentre(centre));
    EXPECT_EQ(centre[0], 7);
    auto* pRing = graph.Add(std::make_unique<CTestCycle>());
    pBond->AddChild(pRing);
    EXPECT_EQ(pBond->CountRings(), 1);
    EXPECT_EQ(pBond->RingAt(0), pRing);
    EXPECT_EQ(pBond->RingAt(1), nullptr);
    EXPECT_TRUE(pBond->RingCentre(centre));
    // The ring hangs on this one bond, so the centre's x lies midway between the atoms at 0 and 2.
    EXPECT_DOUBLE_EQ(centre[0], 1.0);
    // The ring is a child of the bond and not of the atom, so the atom has to find it through its
    // bonds.
    EXPECT_EQ(pA->FirstCycle(), pRing);
}

TEST(CLinkLength, OrderFromLengthByPairAndLength)
{
    struct Case
    {
        int elementA;
        int elementB;
        double length;
        int expected;
    };
    // The results are bond type codes, with 5 for aromatic and 0 for generic. The same length
    // reads differently by pair: 1.40 is aromatic for C-C but single for O-N and O-O, and 1.20 is
    // triple for C-C but double for N-N. The pairs with chlorine and hydrogen give 0.
    const Case cases[] = {
        {6, 6, 1.54, 1}, {6, 6, 1.44, 5}, {6, 6, 1.40, 5},  {6, 6, 1.37, 2}, {6, 6, 1.20, 3},
        {7, 6, 1.33, 5}, {6, 8, 1.30, 2}, {8, 6, 1.10, 3},  {7, 7, 1.20, 2}, {8, 7, 1.40, 1},
        {8, 8, 1.40, 1}, {8, 8, 1.20, 2}, {7, 17, 1.70, 0}, {1, 6, 1.09, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.elementA) + "-" + std::to_string(c.elementB) + " at " +
                     std::to_string(c.length));
        CTestGraph graph;
        CLink* pBond =
            graph.Bond(graph.Atom("A", c.elementA, 0, 0, 0), graph.Atom("B", c.elementB, 1, 0, 0));
        // Set after bonding, because the order is read from m_length and not from the atoms, which
        // stand 1.0 apart.
        pBond->m_length = c.length;
        EXPECT_EQ(pBond->OrderFromLength(), c.expected);
    }
}

TEST(CLinkFold, FoldStepsWrapBothWays)
{
    CTestGraph graph;
    CLink* pBond = graph.Bond(graph.Atom("A", 6, 0, 0, 0), graph.Atom("B", 6, 1, 0, 0));
    // With three steps the counter runs 0, 1, 2, 0. A false return reports a wrap, yet the step
    // still changes: advancing from 2 gives 0, and retreating from 0 gives 2.
    pBond->SetFold(3);
    EXPECT_TRUE(pBond->AdvanceFold());
    EXPECT_TRUE(pBond->AdvanceFold());
    EXPECT_EQ(pBond->m_foldStep, 2);
    EXPECT_FALSE(pBond->AdvanceFold());
    EXPECT_EQ(pBond->m_foldStep, 0);
    EXPECT_FALSE(pBond->RetreatFold());
    EXPECT_EQ(pBond->m_foldStep, 2);
    EXPECT_TRUE(pBond->RetreatFold());
    EXPECT_EQ(pBond->m_foldStep, 1);
    // A new fold starts again at step 0; the step was 1 until here.
    pBond->SetFold(5);
    EXPECT_EQ(pBond->m_foldStep, 0);
}

TEST(CLinkGeometry, PerpendicularFallsBackToAFixedAxisAlongTheBond)
{
    CTestGraph graph;
    CLink* pAlongY = graph.Bond(graph.Atom("A", 6, 0, 0, 0), graph.Atom("B", 6, 0, 2, 0));
    CLink* pAlongX = graph.Bond(graph.Atom("C", 6, 0, 0, 0), graph.Atom("D", 6, 2, 0, 0));
    double w[3];
    const double y[3] = {0, 1, 0};
    // A return of 1 reports that the given vector lies along the bond, in either direction, so
    // that nothing of it across the bond is left and a fixed axis is used.
    EXPECT_EQ(pAlongY->GetPerpendicular(y, w), 1); // y x x = -z
    EXPECT_NEAR(w[2], -1.0, 1e-12);
    const double x[3] = {-1, 0, 0};
    EXPECT_EQ(pAlongX->GetPerpendicular(x, w), 1); // x x x is zero: -x x y = -z
    EXPECT_NEAR(w[2], -1.0, 1e-12);
    // Not parallel to the bond, so the return is 0 and w is the part across the bond, scaled to
    // unit length: taking x out of (0.707, 0.707, 0) leaves +y.
    const double slanted[3] = {M_SQRT1_2, M_SQRT1_2, 0};
    EXPECT_EQ(pAlongX->GetPerpendicular(slanted, w), 0);
    EXPECT_NEAR(w[1], 1.0, 1e-12);
}

TEST(CLinkGeometry, FrameFollowsTheAtomsAndTheNeighbourPlane)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 1, 1, 1);
    CCenter* pB = graph.Atom("B", 6, 1, 1, 1);
    CLink* pBond = graph.Bond(pA, pB);
    // Atoms at one point give no direction, so the frame is the identity; i % 5 == 0 picks
    // elements 0, 5, 10 and 15, its diagonal.
    EXPECT_EQ(pBond->m_length, 0.0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pBond->Frame()[i], (i % 5 == 0) ? 1.0 : 0.0);

    // A double bond at a trigonal carbon lies in the plane of its substituent.
    CCenter* pC = graph.Atom("C", 6, 0, 0, 0, 3);
    CCenter* pO = graph.Atom("O", 8, 0, 0, 1.2, 3);
    // Bonded before the double bond, so that the substituent is already there when the double
    // bond's frame is built; no UpdateFrame follows. All three atoms lie in the x-z plane, which
    // makes y the normal.
    graph.Bond(pC, graph.Atom("H", 1, 1, 0, -0.5, 1));
    CLink* pDouble = graph.Bond(pC, pO, CLink::kDouble);
    double axis[3];
    pDouble->AxisZ(axis);
    EXPECT_NEAR(axis[2], 1.0, 1e-12);
    // The sign of these axes is left open, hence fabs. Without the substituent this bond along z
    // would get its X axis along y and its Y axis along x, so the two checks tell a refined frame
    // from a plain one.
    pDouble->AxisY(axis); // the plane normal
    EXPECT_NEAR(std::fabs(axis[1]), 1.0, 1e-12);
    pDouble->AxisX(axis); // lines offset within the plane
    EXPECT_NEAR(std::fabs(axis[0]), 1.0, 1e-12);
}

namespace {

// The frame of a bond no refinement touches, as bonds were framed before
// the bond length was reused: the length computed twice, once on its own
// and again inside the normalisation.
void FrameAsBefore(const double a[3], const double b[3], double& length, double frame[16])
{
    // The identity is the result for a bond without a usable direction. The length is stored
    // before the early return, so a bond too short to normalise still reports it.
    std::fill(frame, frame + 16, 0.0);
    frame[0] = frame[5] = frame[10] = frame[15] = 1.0;
    double x[3];
    subtractVector3d(b, a, x);
    length = vectorLength3d(x);
    if (length == 0.0 || !normalizeVector3d(x))
        return;
    static const double kZ[3] = {0.0, 0.0, 1.0};
    static const double kX[3] = {1.0, 0.0, 0.0};
    double u[3];
    double v[3];
    // A bond along z makes this product zero, and the x axis then takes over. For x = (0, 0, 1)
    // the fallback gives u = (0, 1, 0) and v = (1, 0, 0).
    crossProduct3d(x, kZ, u);
    if (!normalizeVector3d(u)) {
        crossProduct3d(x, kX, u);
        normalizeVector3d(u);
    }
    // The operand order matters: x cross u would flip v, and the comparison bit for bit would
    // fail.
    crossProduct3d(u, x, v);
    std::copy(u, u + 3, frame);
    std::copy(v, v + 3, frame + 4);
    std::copy(x, x + 3, frame + 8);
}

// Bonds from a first atom a along d: the axes both ways, along z give or
// take a hair (the fallback axis), components past 1000, too short, zero,
// not finite.
std::vector<std::array<double, 6>> EdgeCaseBonds()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double d[][3] = {
        {1.5, 0, 0},  {-1.5, 0, 0},     {0, 1.5, 0},     {0, -1.5, 0},      {0, 0, 1.5},
        {0, 0, -1.5}, {1e-13, 0, 1.5},  {0, -1e-12, -1}, {3e-7, 2e-7, 1},   {1500, 2, -3},
        {-0.5, 1200, 1e4}, {1000, -1000, 1000}, {1e-13, 0, 0}, {0, 0, 0}, {5e-324, 0, 0},
        {inf, 0, 1},  {nan, 1, 0},      {1, 1, 1},
    };
    const double a[][3] = {{0, 0, 0}, {-2.5, 7.25, 1.0 / 3.0}, {1.3e5, -0.89, 0.3}};
    std::vector<std::array<double, 6>> bonds;
    // Gives 3 * 18 = 54 bonds. Away from zero the sums are rounded: 1e-13 added to 1.3e5 vanishes,
    // so that step becomes a bond of zero length.
    for (const auto& origin : a)
        for (const auto& step : d)
            bonds.push_back({origin[0], origin[1], origin[2], origin[0] + step[0],
                             origin[1] + step[1], origin[2] + step[2]});
    return bonds;
}

// Bonds of usual lengths in any direction, near the origin and far out on a
// long chain, and a few of any length.
std::vector<std::array<double, 6>> RandomBonds()
{
    // The seed is fixed, so runs with the same standard library draw the same bonds and a failure
    // can be repeated.
    std::mt19937_64 random(54);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<std::array<double, 6>> bonds;
    for (const double reach : {2.0, 300.0, 1.3e5}) {
        for (int i = 0; i < 2000; ++i) {
            // Every tenth bond may reach 3000 along each axis. The others stay within 1.6 per
            // axis, so they are at most about 2.77 long.
            const double scale = i % 10 == 0 ? 3000.0 : 1.6;
            std::array<double, 6> bond;
            for (int k = 0; k < 3; ++k) {
                bond[k] = reach * unit(random);
                bond[3 + k] = bond[k] + scale * unit(random);
            }
            bonds.push_back(bond);
        }
    }
    return bonds;
}

uint64_t BitsOf(double value)
{
    // Comparing bits is stricter than == for zeros, where 0.0 and -0.0 count as different, and it
    // lets a NaN match a NaN with the same bits, which == never does. The edge cases with infinity
    // and NaN need this.
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

// Reusing the bond length inside the frame computation must change no bit
// of any frame or length: drawing, building and reading all rely on them.
TEST(CLinkGeometry, UnrefinedFramesAreThoseOfTheFullComputationBitForBit)
{
    std::vector<std::array<double, 6>> bonds = EdgeCaseBonds();
    const std::vector<std::array<double, 6>> random = RandomBonds();
    bonds.insert(bonds.end(), random.begin(), random.end());
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("B", 6, 1, 0, 0);
    CLink* pBond = graph.Bond(pA, pB);
    int differing = 0;
    for (const auto& bond : bonds) {
        // Both ends are placed before UpdateFrame, so the frame comes from one complete pair. The
        // two atoms have no other bonds, so no neighbour refines the frame and FrameAsBefore is
        // the right thing to compare with.
        pA->SetPosition(bond.data());
        pB->SetPosition(bond.data() + 3);
        pBond->UpdateFrame();
        double length = 0.0;
        double frame[16];
        FrameAsBefore(bond.data(), bond.data() + 3, length, frame);
        bool same = BitsOf(pBond->m_length) == BitsOf(length);
        for (int k = 0; k < 16; ++k)
            same = same && BitsOf(pBond->Frame()[k]) == BitsOf(frame[k]);
        // The counter rises only on a mismatch. The first five are printed and later ones are just
        // counted, which keeps a broad failure readable.
        if (!same && ++differing <= 5)
            ADD_FAILURE() << "bond " << ::testing::PrintToString(bond);
    }
    EXPECT_EQ(differing, 0);
}

TEST(CLinkGeometry, AromaticRingBondsTakeTheRingPlane)
{
    // A ring in the x-z plane: the default frame would put the plane normal
    // inside the ring plane; the ring neighbours turn it to y.
    CTestGraph graph;
    std::vector<CCenter*> atoms;
    for (int i = 0; i < 6; ++i)
        atoms.push_back(
            graph.Atom("C", 6, 1.4 * std::cos(i * M_PI / 3), 0, 1.4 * std::sin(i * M_PI / 3), 3));
    std::vector<CLink*> bonds;
    // The first bonds are made while their ring neighbours are still missing, so the frames they
    // get here cannot yet follow the ring plane.
    for (int i = 0; i < 6; ++i)
        bonds.push_back(graph.Bond(atoms[i], atoms[(i + 1) % 6], CLink::kAromatic));
    for (CLink* pBond : bonds)
        pBond->UpdateFrame(); // now that every atom has both ring bonds
    for (CLink* pBond : bonds) {
        double normal[3];
        double offset[3];
        pBond->AxisY(normal);
        pBond->AxisX(offset);
        EXPECT_NEAR(std::fabs(normal[1]), 1.0, 1e-12);
        EXPECT_NEAR(offset[1], 0.0, 1e-12);
    }
}

TEST(CLinkGeometry, AdjustUnfilledValenceMovesTheFreeEnd)
{
    CTestGraph graph;
    CCenter* pC = graph.Atom("C", 6, 0, 0, 0);
    CCenter* pN = graph.Atom("N", 7, 0, 3, 0);
    CLink* pBond = graph.Bond(pC, pN);
    // The named atom slides along the bond until it is 1.25 from the other: 3 - 1.25 = 1.75.
    AdjustUnfilledValence(pBond, pC, 1.25); // C moves, N stays
    EXPECT_NEAR(pC->GetY(), 1.75, 1e-12);
    EXPECT_NEAR(pN->GetY(), 3.0, 1e-12);
    EXPECT_NEAR(pBond->m_length, 1.25, 1e-12);

    CCenter* pH = graph.Atom("H", 1, 5, 0, 0, 1);
    CLink* pToH = graph.Bond(pH, pC); // the hydrogen is atom A
    // Null leaves the choice of the moving end to the function, and 0.0 asks for the default
    // length. The hydrogen moves although it is atom A, and the carbon stays where the first call
    // put it.
    AdjustUnfilledValence(pToH, nullptr, 0.0);
    EXPECT_NEAR(pToH->m_length, 1.096, 1e-12); // the H-C single-bond length
    EXPECT_NEAR(pC->GetY(), 1.75, 1e-12);
}

TEST(CLinkGeometry, AdjustUnfilledValenceChoosesTheEndThatMoves)
{
    // A at the origin, B along +y; which end moves, and whether it moves.
    struct End
    {
        int element;
        int hybrid;
        bool freeValence;
    };
    enum class Mover { A, B, None };
    struct Case
    {
        std::string name;
        End a, b;
        double distance; // of B from A before the call
        bool moveNamedA, moveNamedB;
        Mover mover;
    };
    const End carbon{6, 4, false};
    const End nitrogen{7, 4, false};
    const End valence{1, 1, true};
    const End chlorine{17, 1, false};
    // Together the rows fix an order of choice: a named atom moves, even when the other is a free
    // valence; then a free valence; then a terminal atom, here one with hybrid 1. Two heavy atoms
    // with neither named stay put, and so do coincident atoms, which give no direction to move
    // along.
    const Case cases[] = {
        {"free-valence hydrogen", carbon, valence, 2.0, false, false, Mover::B},
        {"free valence first as A", valence, carbon, 2.0, false, false, Mover::A},
        {"two heavy atoms, none named", carbon, nitrogen, 2.0, false, false, Mover::None},
        {"the carbon named", carbon, valence, 2.0, true, false, Mover::A},
        {"the heavy partner named", nitrogen, carbon, 2.0, false, true, Mover::B},
        {"terminal chlorine", carbon, chlorine, 2.5, false, false, Mover::B},
        {"terminal chlorine as A", chlorine, carbon, 2.5, false, false, Mover::A},
        {"free valence before a terminal atom", chlorine, valence, 2.5, false, false, Mover::B},
        {"coincident atoms", carbon, valence, 0.0, false, false, Mover::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestGraph graph;
        CCenter* pA = graph.Atom("A", c.a.element, 0, 0, 0, c.a.hybrid);
        CCenter* pB = graph.Atom("B", c.b.element, 0, c.distance, 0, c.b.hybrid);
        pA->m_freeValence = c.a.freeValence ? 1 : 0;
        pB->m_freeValence = c.b.freeValence ? 1 : 0;
        CLink* pLink = graph.Bond(pA, pB);
        // Overwrites the length that bonding set. The row of two heavy atoms expects a fresh 2.0
        // although nothing moves; only the coincident pair keeps 99.0.
        pLink->m_length = 99.0; // stale: shows whether the frame was refreshed
        const CCenter* pMove = c.moveNamedA ? pA : (c.moveNamedB ? pB : nullptr);
        const double ideal = pLink->IdealLength();
        AdjustUnfilledValence(pLink, pMove, 0.0);
        // The mover ends at the ideal length from the end that stays. With an ideal of 1.096 and a
        // distance of 2.0, A would go to y = 0.904, or B to y = 1.096.
        const double aY = c.mover == Mover::A ? c.distance - ideal : 0.0;
        const double bY = c.mover == Mover::B ? ideal : c.distance;
        EXPECT_NEAR(pA->GetY(), aY, 1e-12);
        EXPECT_NEAR(pB->GetY(), bY, 1e-12);
        EXPECT_NEAR(pA->GetX() + pB->GetX() + pA->GetZ() + pB->GetZ(), 0.0, 1e-12);
        EXPECT_NEAR(pLink->m_length, c.distance == 0.0 ? 99.0 : bY - aY, 1e-12);
    }
}

TEST(CLinkRecord, BondRecordWritesOptionalFieldsOnlyWhenSet)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("B", 6, 1, 0, 0);
    pA->m_serial = 4;
    pB->m_serial = 9;
    CLink* pBond = graph.Bond(pA, pB, CLink::kAromatic);
    pBond->m_name = "Bond3";
    // A fold of -1 is written as 0: the three I16 values below are the bond type, the fold and the
    // wildcard.
    pBond->SetFold(-1);
    pBond->m_wildcard = 2;
    CRecordBytes plain(0xBD000020);
    plain.Str("Bond3").Ref(1, 4).Ref(1, 9).I16(5).I16(0).I16(2);
    EXPECT_EQ(RecordOf(*pBond), plain.Bytes());

    pBond->m_stereo = CLink::kStereoDown;
    CRecordBytes withStereo = plain;
    // Setting the stereo alone brings out the whole optional group: colour and model go ahead of
    // it as zeros, so that it keeps its place in the record.
    withStereo.U32(0).U64(0).I16(2);
    EXPECT_EQ(RecordOf(*pBond), withStereo.Bytes());
}

// A double bond whose configuration its text left open (mark 12) keeps the
// flag as a field after the optional ones: older readers stop before it, and
// older records, without it, read as not left open.
TEST(CLinkRecord, OpenGeometryFlagFollowsTheOptionalFields)
{
    constexpr int32_t kOpenGeometry = 12;
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("B", 6, 1.34, 0, 0);
    pA->m_serial = 0;
    pB->m_serial = 1;
    CLink* pBond = graph.Bond(pA, pB, CLink::kDouble);
    pBond->m_name = "Bond1";
    CRecordBytes plain(0xBD000020);
    plain.Str("Bond1").Ref(1, 0).Ref(1, 1).I16(2).I16(0).I16(0);
    CRecordBytes open = plain;
    // The flag is stored as 1 and not as the mark's own value. Colour, model and stereo are
    // written as zeros before it, although none of them is set.
    open.U32(0).U64(0).I16(0).I16(1);
    struct Case
    {
        const char* what;
        int32_t mark;
        std::vector<uint8_t> written;
    };
    const Case cases[] = {{"no mark", 0, plain.Bytes()},
                          {"a direction mark is not kept", 11, plain.Bytes()},
                          {"left open", kOpenGeometry, open.Bytes()}};
    std::vector<CCenter*> atoms = {pA, pB};
    auto resolve = [&](uint8_t code, int32_t serial) -> CEntity* {
        return code == 1 && serial >= 0 && serial < 2 ? atoms[static_cast<size_t>(serial)] : nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only mark 12 survives the round trip. Mark 11 leaves the record as it was without a mark
        // and reads back as 0.
        pBond->m_directionMark = c.mark;
        std::vector<uint8_t> bytes = RecordOf(*pBond);
        EXPECT_EQ(bytes, c.written);
        CMsgStack messages;
        std::unique_ptr<CLink> pRead = ReadBondRecord(bytes, resolve, messages);
        ASSERT_NE(pRead, nullptr);
        EXPECT_EQ(pRead->m_directionMark, c.mark == kOpenGeometry ? kOpenGeometry : 0);
        EXPECT_EQ(pRead->m_stereo, 0);
        EXPECT_EQ(pRead->GetColor(), 0u);
        graph.Add(std::move(pRead));
    }
}

TEST(CLinkRecord, ReaderRefusesBondsWithoutTwoDistinctAtoms)
{
    CTestGraph graph;
    std::vector<CCenter*> atoms = {graph.Atom("A", 6, 0, 0, 0), graph.Atom("B", 6, 1, 0, 0)};
    // Code 1 stands for an atom, and the serial is its index in the vector. Any other code or
    // serial gives null, which is how serial 5 becomes the unknown atom.
    auto resolve = [&](uint8_t code, int32_t serial) -> CEntity* {
        if (code == 1 && serial >= 0 && serial < 2)
            return atoms[serial];
        return nullptr;
    };
    struct Case
    {
        const char* what;
        int32_t serialA;
        int32_t serialB;
        bool accepted;
    };
    const Case cases[] = {
        {"good", 0, 1, true}, {"unknown atom", 0, 5, false}, {"same atom twice", 1, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRecordBytes record(0xBD000020);
        record.Str("Bond1").Ref(1, c.serialA).Ref(1, c.serialB).I16(2).I16(3).I16(0);
        record.U32(0x12345678).U64(0x8).I16(1);
        std::vector<uint8_t> bytes = record.Bytes();
        CMsgStack messages;
        std::unique_ptr<CLink> pLink = ReadBondRecord(bytes, resolve, messages);
        EXPECT_EQ(pLink != nullptr, c.accepted);
        // A refusal shows in two ways, a null result and exactly one message; an accepted bond
        // adds no message.
        EXPECT_EQ(messages.Count(), c.accepted ? 0u : 1u);
        if (!pLink)
            continue;
        EXPECT_EQ(pLink->AtomA(), atoms[0]);
        EXPECT_EQ(pLink->m_bondType, 2);
        EXPECT_EQ(pLink->m_fold, 3);
        EXPECT_EQ(pLink->GetColor(), 0x12345678u);
        EXPECT_EQ(pLink->GetModel(), 0x8u);
        EXPECT_EQ(pLink->m_stereo, 1);
        // The graph takes the accepted bond over, so it outlives this pass of the loop and the
        // child counts below can include it.
        graph.Add(std::move(pLink));
    }
    EXPECT_EQ(atoms[0]->NumberOfChildren(), 1u); // refused bonds registered nowhere
    EXPECT_EQ(atoms[1]->NumberOfChildren(), 1u);
}

TEST(CLinkQueries, SharedAtomsAndFreeValenceLinks)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("B", 6, 1, 0, 0);
    CCenter* pC = graph.Atom("C", 6, 2, 0, 0);
    CCenter* pValence = graph.Add(std::make_unique<CCenter>("", 1, 1, 0, 0, 1, 1, -1, 3, 0, 0));
    CLink* pAB = graph.Bond(pA, pB);
    CLink* pBC = graph.Bond(pB, pC);
    CLink* pCV = graph.Bond(pC, pValence);
    EXPECT_TRUE(pAB->SharesAtom(pBC));
    EXPECT_FALSE(pAB->SharesAtom(pCV));
    // A bond does not count as sharing an atom with itself, although both of its atoms match.
    EXPECT_FALSE(pAB->SharesAtom(pAB));
    EXPECT_TRUE(pCV->IsFreeValenceLink());
    EXPECT_FALSE(pAB->IsFreeValenceLink());
    // Swaps the ends without moving the atoms, so the current length stays 1.0. The ideal length
    // does not depend on the positions and is 1.531 for this pair.
    pAB->Reverse();
    EXPECT_EQ(pAB->AtomA(), pB);
    EXPECT_NEAR(pAB->CurrentLength(), 1.0, 1e-12);
    EXPECT_NEAR(pAB->IdealLength(), 1.531, 1e-12);
    EXPECT_EQ(pAB->DisplayRadius(0, kModelWire), 0.0);
    EXPECT_GT(pAB->DisplayRadius(0, kModelBallAndSpoke), 0.0);
    // The bond's own model now outweighs the one passed in: wire gave a radius of zero above, and
    // with tube set the same call gives a positive one.
    pAB->SetModel(kModelTube);
    EXPECT_GT(pAB->DisplayRadius(0, kModelWire), 0.0);
}

TEST(CLinkDelete, DummyLeftWithoutBondsGoesWithTheBond)
{
    // A free valence on a dummy atom: the free valence goes with the bond and
    // is not replaced, so the dummy is left without bonds and goes too.  A
    // carbon in the same place stays.
    struct Case
    {
        int element;
        size_t atomsLeft;
    };
    // Both rows start with two atoms and lose the free valence. The dummy, element 0, goes as well
    // and leaves none, while the carbon remains as the one atom.
    for (const Case c : {Case{0, 0}, Case{6, 1}}) {
        SCOPED_TRACE(c.element);
        CTestGraph graph;
        CCenter* pEnd = graph.Atom("X", c.element, 0, 0, 0);
        CCenter* pValence = graph.Atom("", 1, 1.0, 0, 0, 1);
        pValence->m_freeValence = 1;
        CLink* pBond = graph.Bond(pValence, pEnd);
        graph.Remove(pBond);
        EXPECT_EQ(graph.Atoms().size(), c.atomsLeft);
        EXPECT_EQ(graph.CountOfClass(QV_BOND), 0u);
    }
}

TEST(CLinkNames, BondTypeAndStereoNames)
{
    // The position in each table is the code that goes into records, so reordering an entry would
    // break the pairing: 5 must stay Aromatic here and 2 must stay Down in the stereo table.
    const char* const kTypes[] = {"Generic", "Single", "Double", "Triple", "Quad", "Aromatic"};
    for (int type = 0; type < 6; ++type)
        EXPECT_STREQ(CLink::BondTypeName(type), kTypes[type]);
    EXPECT_STREQ(CLink::BondTypeName(6), "");
    EXPECT_STREQ(CLink::BondTypeName(-1), "");
    const char* const kStereo[] = {"Unspecified", "Up", "Down", "Bar"};
    for (int stereo = 0; stereo < 4; ++stereo)
        EXPECT_STREQ(CLink::StereoName(stereo), kStereo[stereo]);
    EXPECT_STREQ(CLink::StereoName(4), "");
}

TEST(CLinkCopy, ReservedWordsAreCarried)
{
    CTestGraph graph;
    // Declared after the graph and therefore destroyed before it, so the atoms are still there
    // when the bond goes away.
    CLink bond("b", graph.Atom("A", 6, 0, 0, 0), graph.Atom("B", 6, 1.5, 0, 0), 1, -1);
    EXPECT_EQ(bond.Reserved().m_reserved, 0);
    EXPECT_EQ(bond.Reserved().m_reservedWords[2], 0);
    // Checked after the two reads, which shows that Reserved returns zeros without creating the
    // block; EditReserved is the call that makes one.
    EXPECT_FALSE(bond.HasReserved());
    bond.EditReserved().m_reserved = 7;
    bond.EditReserved().m_reserved2 = 8;
    bond.EditReserved().m_reservedWords[2] = 9;
    CLink copy(bond);
    EXPECT_EQ(copy.Reserved().m_reserved, 7);
    EXPECT_EQ(copy.Reserved().m_reserved2, 8);
    EXPECT_EQ(copy.Reserved().m_reservedWords[2], 9);
    // The copy's words are its own.
    copy.EditReserved().m_reserved = 1;
    EXPECT_EQ(bond.Reserved().m_reserved, 7);
    // A copy of a bond that never set them makes no block either.
    const CLink plain("p", graph.Atom("C", 6, 0, 1, 0), graph.Atom("D", 6, 1.5, 1, 0), 1, -1);
    EXPECT_FALSE(CLink(plain).HasReserved());
}

TEST(CLinkGeometry, FrameKeepsItsAxesAndTheConstantRowAndColumn)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0.0, 0.0, 0.0);
    CCenter* pB = graph.Atom("B", 6, 0.3, 1.2, -0.7);
    CLink* pBond = graph.Bond(pA, pB);
    const std::array<double, 16> frame = pBond->Frame();
    // The sixteen values are stored column by column, with the axes starting at 0, 4 and 8.
    // Elements 3, 7 and 11 form the constant row, and the last column is 0, 0, 0, 1.
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(frame[4 * column + 3], 0.0) << column;
    EXPECT_EQ((std::array<double, 4>{frame[12], frame[13], frame[14], frame[15]}),
              (std::array<double, 4>{0.0, 0.0, 0.0, 1.0}));
    double axis[3];
    pBond->AxisZ(axis);
    EXPECT_NEAR(axis[1], frame[9], 1e-15);
    // B - A is (0.3, 1.2, -0.7) with length sqrt(2.02), so this element is about 0.844.
    EXPECT_GT(frame[9], 0.0); // along B - A

    const CLink copy(*pBond);
    EXPECT_EQ(copy.Frame(), frame);
    // Turns the axes in a cycle, x to y, y to z and z to x, and keeps the constant row and column.
    // The bond must return it unchanged although its atoms still point elsewhere, and the copy
    // must keep the earlier frame.
    const std::array<double, 16> turned = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    pBond->SetFrame(turned.data());
    EXPECT_EQ(pBond->Frame(), turned);
    EXPECT_EQ(copy.Frame(), frame);
}
