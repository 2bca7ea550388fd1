/*
 * Tests FindLigands, which replaces a metal's bonds to a group of connected atoms by one bond to a
 * new centroid atom, and the flood fills that walk over atoms and bonds. The fixture builds small
 * molecules by hand and owns them in two vectors, which FindLigands changes in place. Atoms must
 * exist before the bonds that join them, and their order in the vectors decides the order of some
 * results. The fills leave marks on what they visit, so a test that counts twice has to clear the
 * marks in between.
 */
#include "core/model/Ligands.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/storage/EntityClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The atoms and bonds of one small molecule, owned the way a fragment owns them.
class CMoleculeFixture : public ::testing::Test
{
protected:
    // Names the atoms A1, A2 and so on, and returns a plain pointer. It stays valid while m_atoms
    // grows, because the vector moves the owning pointers and not the atoms.
    CCenter* Atom(int element, double x, double y, double z, int hybrid = 4)
    {
        m_atoms.push_back(std::make_unique<CCenter>("A" + std::to_string(m_atoms.size() + 1),
                                                    element, hybrid, 0, 0, 0, 0, -1, x, y, z));
        return m_atoms.back().get();
    }

    CLink* Bond(CCenter* pA, CCenter* pB, int type = CLink::kSingle)
    {
        m_links.push_back(std::make_unique<CLink>("L", pA, pB, type, -1));
        // The frame comes from the positions of the two atoms, so they must be in place before the
        // bond is made.
        m_links.back()->UpdateFrame();
        return m_links.back().get();
    }

    // A five-membered ring of carbons at height z, each bonded to the metal.
    std::vector<CCenter*> Cyclopentadienyl(CCenter* pMetal, double z)
    {
        std::vector<CCenter*> ring;
        for (int i = 0; i < 5; ++i) {
            // Steps of 72 degrees on a circle of radius 1.2 around the z axis, so the ring's
            // centre is at (0, 0, z).
            const double angle = 2.0 * M_PI * i / 5.0;
            ring.push_back(Atom(6, 1.2 * std::cos(angle), 1.2 * std::sin(angle), z, 3));
        }
        // The remainder closes the ring: the fifth carbon bonds to the first.
        for (int i = 0; i < 5; ++i)
            Bond(ring[i], ring[(i + 1) % 5], CLink::kAromatic);
        for (CCenter* pCarbon : ring)
            Bond(pMetal, pCarbon);
        return ring;
    }

    int RunFindLigands()
    {
        // Bonds and atoms count separately. Element 0, the centroid, gets a name starting with
        // "Lig", which the ferrocene test looks for.
        NewEntityNameFn newName = [this](uint64_t classWord, int element) {
            if (classWord == QV_BOND)
                return "Bond" + std::to_string(++m_bondNames);
            return (element == 0 ? "Lig" : "X") + std::to_string(++m_atomNames);
        };
        return FindLigands(m_atoms, m_links, newName, m_numberOfSegments);
    }

    // Both the element and the hybrid must match. The result follows m_atoms, so centroids come
    // out in the order they were added.
    std::vector<CCenter*> Centroids() const
    {
        std::vector<CCenter*> centroids;
        for (const auto& pAtom : m_atoms)
            if (pAtom->m_element == 0 && pAtom->m_hybrid == CCenter::kCentroidHybrid)
                centroids.push_back(pAtom.get());
        return centroids;
    }

    // Unmarks every atom and bond, as a flood fill needs before it starts.
    void ClearMarks()
    {
        for (const auto& pAtom : m_atoms)
            pAtom->m_mark = 0;
        for (const auto& pLink : m_links)
            pLink->m_mark = 0;
    }

    std::vector<CCenter*> AtomViews() const
    {
        std::vector<CCenter*> atoms;
        for (const auto& pAtom : m_atoms)
            atoms.push_back(pAtom.get());
        return atoms;
    }

    // The views do not own their bonds and hold only those present at the call, so they are taken
    // anew for each search.
    std::vector<CLink*> LinkViews() const
    {
        std::vector<CLink*> links;
        for (const auto& pLink : m_links)
            links.push_back(pLink.get());
        return links;
    }

    std::vector<std::unique_ptr<CCenter>> m_atoms;
    std::vector<std::unique_ptr<CLink>> m_links;
    // No valid count is negative, so a result that was never written shows up.
    int m_numberOfSegments = -1;
    int m_atomNames = 0;
    int m_bondNames = 0;
};

} // namespace

using FindLigandsTest = CMoleculeFixture;

TEST_F(FindLigandsTest, FerroceneGetsTwoCentroidAtoms)
{
    CCenter* pIron = Atom(26, 0, 0, 0, 6);
    const std::vector<CCenter*> upper = Cyclopentadienyl(pIron, 1.65);
    const std::vector<CCenter*> lower = Cyclopentadienyl(pIron, -1.65);

    EXPECT_EQ(RunFindLigands(), 2);

    const std::vector<CCenter*> centroids = Centroids();
    ASSERT_EQ(centroids.size(), 2u);
    std::vector<CCenter*> ironNeighbors;
    pIron->GetNeighbors(ironNeighbors);
    // The vectors are compared whole, so the iron has no other neighbour and meets the centroids
    // in the order they were created.
    EXPECT_EQ(ironNeighbors, centroids); // the old iron-carbon bonds are gone
    // Before the search there were 20 bonds, 10 in the rings and 10 to the iron. Ten go and two
    // come.
    EXPECT_EQ(m_links.size(), 12u);      // 10 ring bonds and 2 centroid bonds
    for (CCenter* pCentroid : centroids) {
        EXPECT_EQ(pCentroid->LinkTypeTo(pIron), CLink::kSingle);
        // The five ring carbons are parents, not bonded neighbours, so the bond to the iron is the
        // only link.
        EXPECT_EQ(pCentroid->CountLinksOfTypes(255), 1);
        EXPECT_EQ(pCentroid->NumberOfParents(), 5u);
        EXPECT_EQ(pCentroid->m_name.substr(0, 3), "Lig");
        double p[3];
        pCentroid->GetPosition(p);
        // The mean of five points spread evenly on a circle is its centre, which lies on the z
        // axis.
        EXPECT_NEAR(p[0], 0.0, 1e-9);
        // One centroid is above the iron and the other below, so only the size of z is compared.
        EXPECT_NEAR(std::fabs(p[2]), 1.65, 1e-9);
        CLink* pLink = pCentroid->FindLinkTo(pIron);
        ASSERT_NE(pLink, nullptr);
        EXPECT_NEAR(pLink->m_length, 1.65, 1e-9); // its frame was computed
    }
    for (CCenter* pCarbon : upper) {
        EXPECT_FALSE(pCarbon->IsBondedTo(pIron));
        EXPECT_EQ(pCarbon->CountLinksOfTypes(255), 2);
        // No ring mark may stay behind on the carbons after the search.
        EXPECT_EQ(pCarbon->m_ringMark, 0);
    }
    // A ring carbon holds its centroid as a child. The upper ring was built first and gets the
    // first centroid.
    EXPECT_EQ(upper[0]->Children().back(), centroids[0]);
    EXPECT_EQ(lower[0]->Children().back(), centroids[1]);
    EXPECT_EQ(m_numberOfSegments, 1);
    // The new centroids are atoms of this list too and must carry the segment number like the
    // rest.
    for (const auto& pAtom : m_atoms)
        EXPECT_EQ(pAtom->m_segment, 1);
}

TEST_F(FindLigandsTest, EthyleneComplexGetsOneCentroid)
{
    CCenter* pPlatinum = Atom(78, 0, 0, 0, 4);
    CCenter* pC1 = Atom(6, -0.7, 0, 2.0, 3);
    CCenter* pC2 = Atom(6, 0.7, 0, 2.0, 3);
    Bond(pC1, pC2, CLink::kDouble);
    Bond(pPlatinum, pC1);
    Bond(pPlatinum, pC2);
    CCenter* pChlorine = Atom(17, 0, 0, -2.3, 1); // a plain ligand stays as it is
    Bond(pPlatinum, pChlorine);

    EXPECT_EQ(RunFindLigands(), 1);
    const std::vector<CCenter*> centroids = Centroids();
    ASSERT_EQ(centroids.size(), 1u);
    // The parents keep the order in which the carbons were built and bonded to the metal.
    EXPECT_EQ(centroids[0]->Parents().ToVector(), (std::vector<CEntity*>{pC1, pC2}));
    EXPECT_TRUE(pPlatinum->IsBondedTo(centroids[0]));
    EXPECT_TRUE(pPlatinum->IsBondedTo(pChlorine));
    EXPECT_FALSE(pPlatinum->IsBondedTo(pC1));
    // Only bonds to the metal are replaced; the double bond inside the ligand keeps its type.
    EXPECT_EQ(pC1->LinkTypeTo(pC2), CLink::kDouble);
}

TEST_F(FindLigandsTest, AllylChainFromAnyStart)
{
    // The middle carbon comes first among the metal's neighbours, so the
    // first search starts inside the chain and must fail before an end succeeds.
    CCenter* pNickel = Atom(28, 0, 0, 0, 4);
    CCenter* pMiddle = Atom(6, 0, 0.5, 1.9, 3);
    CCenter* pEnd1 = Atom(6, -1.2, 0, 1.9, 3);
    CCenter* pEnd2 = Atom(6, 1.2, 0, 1.9, 3);
    Bond(pMiddle, pEnd1);
    Bond(pMiddle, pEnd2, CLink::kDouble);
    // The order of these three bonds sets the order of the metal's neighbours and puts the middle
    // carbon first.
    Bond(pNickel, pMiddle);
    Bond(pNickel, pEnd1);
    Bond(pNickel, pEnd2);

    EXPECT_EQ(RunFindLigands(), 1);
    const std::vector<CCenter*> centroids = Centroids();
    ASSERT_EQ(centroids.size(), 1u);
    EXPECT_EQ(centroids[0]->NumberOfParents(), 3u);
    // One bond to the centroid stands in for the three to the carbons.
    EXPECT_EQ(pNickel->CountLinksOfTypes(255), 1);
}

TEST_F(FindLigandsTest, UnconnectedDonorsAreNoLigand)
{
    // Two ammonia nitrogens on one metal are not bonded to each other.
    CCenter* pCopper = Atom(29, 0, 0, 0, 4);
    Bond(pCopper, Atom(7, 2, 0, 0));
    Bond(pCopper, Atom(7, -2, 0, 0));
    EXPECT_EQ(RunFindLigands(), 0);
    EXPECT_TRUE(Centroids().empty());
    // Both bonds to the nitrogens stay, since nothing was replaced.
    EXPECT_EQ(pCopper->CountLinksOfTypes(255), 2);
}

TEST_F(FindLigandsTest, NoMetalStillRenumbersSegments)
{
    CCenter* pC1 = Atom(6, 0, 0, 0);
    CCenter* pC2 = Atom(6, 1.5, 0, 0);
    Bond(pC1, pC2);
    CCenter* pWater = Atom(8, 5, 0, 0);
    // An old number that must not survive. Segments are counted anew from 1, so the carbon pair
    // becomes 1 and the lone oxygen 2.
    pC1->m_segment = 7;
    EXPECT_EQ(RunFindLigands(), 0);
    EXPECT_EQ(m_numberOfSegments, 2);
    EXPECT_EQ(pC1->m_segment, 1);
    EXPECT_EQ(pC2->m_segment, 1);
    EXPECT_EQ(pWater->m_segment, 2);
    EXPECT_EQ(m_links.size(), 1u);
}

using FloodFillTest = CMoleculeFixture;

TEST_F(FloodFillTest, MovingSideOfAChainBond)
{
    // C1-C2-C3-C4: the C3 side of C2-C3 is C4 alone.
    CCenter* pC1 = Atom(6, 0, 0, 0);
    CCenter* pC2 = Atom(6, 1.5, 0, 0);
    CCenter* pC3 = Atom(6, 3, 0, 0);
    CCenter* pC4 = Atom(6, 4.5, 0, 0);
    Bond(pC1, pC2);
    Bond(pC2, pC3);
    Bond(pC3, pC4);

    // The list goes in with the fixed atom first and the moving one second, and the atoms found
    // are appended behind them.
    std::vector<CCenter*> v = {pC2, pC3};
    EXPECT_FALSE(CollectMovingSide(AtomViews(), LinkViews(), v, false));
    EXPECT_EQ(v, (std::vector<CCenter*>{pC2, pC3, pC4}));

    std::vector<CCenter*> withA = {pC2, pC3};
    // With the flag set, the fixed atom is appended again, so pC2 stands in the list twice. In
    // these tests the result is true just when the first atom is among those appended.
    EXPECT_TRUE(CollectMovingSide(AtomViews(), LinkViews(), withA, true));
    EXPECT_EQ(withA, (std::vector<CCenter*>{pC2, pC3, pC2, pC4}));

    std::vector<CCenter*> bondSide = {pC2, pC3};
    EXPECT_FALSE(CollectBondSide(AtomViews(), LinkViews(), bondSide));
    EXPECT_EQ(bondSide, (std::vector<CCenter*>{pC2, pC3, pC4}));

    // A list without both bond atoms names no bond; it comes back unchanged with false.
    std::vector<CCenter*> tooShort = {pC2};
    EXPECT_FALSE(CollectMovingSide(AtomViews(), LinkViews(), tooShort, true));
    EXPECT_EQ(tooShort.size(), 1u);
}

TEST_F(FloodFillTest, RingBondReachesTheOtherAtom)
{
    std::vector<CCenter*> ring;
    for (int i = 0; i < 6; ++i)
        ring.push_back(Atom(6, std::cos(i * M_PI / 3), std::sin(i * M_PI / 3), 0));
    for (int i = 0; i < 6; ++i)
        Bond(ring[i], ring[(i + 1) % 6]);
    std::vector<CCenter*> v = {ring[0], ring[1]};
    EXPECT_TRUE(CollectMovingSide(AtomViews(), LinkViews(), v, false));
    // Two atoms went in and five are appended. The walk from ring[1] goes round the ring and meets
    // ring[0] from the other side, so ring[0] is counted twice.
    EXPECT_EQ(v.size(), 2u + 5u); // every atom but ring[1], ring[0] included
}

TEST_F(FloodFillTest, CentroidAtomsJoinOnlyTheFullFill)
{
    // A metal bonded to a centroid atom over a ring: the full fill goes from
    // the metal through the centroid into the ring; the bond-only fill stops.
    CCenter* pIron = Atom(26, 0, 0, 0);
    std::vector<CCenter*> ring;
    // 2.1 radians is close to a third of a turn, so the three carbons form a nearly regular
    // triangle.
    for (int i = 0; i < 3; ++i)
        ring.push_back(Atom(6, std::cos(i * 2.1), std::sin(i * 2.1), 1.6));
    for (int i = 0; i < 3; ++i)
        Bond(ring[i], ring[(i + 1) % 3]);
    CCenter* pCentroid = Atom(0, 0, 0, 0, CCenter::kCentroidHybrid);
    // The ring and the centroid are joined by this parent and child relation alone; there is no
    // bond between them for a bond-only fill to follow.
    for (CCenter* pCarbon : ring)
        pCarbon->AddChild(pCentroid);
    Bond(pCentroid, pIron);

    int count = 0;
    pIron->FloodFill(&count);
    // The iron, the centroid and three carbons.
    EXPECT_EQ(count, 5);

    // Atoms still marked by the first fill would count as visited, and the second count would fall
    // short.
    ClearMarks();
    count = 0;
    pIron->FloodFillBonds(&count);
    // The iron and the centroid, which share the only bond on that side.
    EXPECT_EQ(count, 2);

    ClearMarks();
    count = 0;
    m_links.front()->FloodFill(&count); // from a ring bond, bonds not counted
    // The ring bond leads to the carbons, from there to the centroid as their child, and on to the
    // iron.
    EXPECT_EQ(count, 5);
}

TEST_F(FloodFillTest, LongChainDoesNotExhaustTheStack)
{
    // A fill that called itself for each atom would nest 100000 calls deep here.
    constexpr int kLength = 100000;
    CCenter* pPrevious = Atom(6, 0, 0, 0);
    for (int i = 1; i < kLength; ++i) {
        CCenter* pNext = Atom(6, 1.5 * i, 0, 0);
        Bond(pPrevious, pNext);
        pPrevious = pNext;
    }
    int count = 0;
    m_atoms.front()->FloodFill(&count);
    EXPECT_EQ(count, kLength);
    // Only the first atom gets the number; FillSegment has to carry it to the far end, although
    // the marks of the fill above were not cleared by the test.
    m_atoms.front()->m_segment = 3;
    FillSegment(m_atoms.front().get());
    EXPECT_EQ(m_atoms.back()->m_segment, 3);
}

TEST_F(FloodFillTest, FillSegmentWithoutASegmentDoesNothing)
{
    CCenter* pC1 = Atom(6, 0, 0, 0);
    CCenter* pC2 = Atom(6, 1.5, 0, 0);
    Bond(pC1, pC2);
    FillSegment(pC1); // segment 0 has nothing to hand on
    EXPECT_EQ(pC2->m_segment, 0);
}
