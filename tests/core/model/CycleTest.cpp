/*
 * Tests rings that know their bonds as parents and derive atoms, links, centre, normal and
 * aromaticity from them. CRingFixture lays out a regular polygon and attaches a ring to its bonds
 * in a chosen order, because the ordering code has to cope with bonds that arrive scrambled. The
 * last test covers the record, where bonds are written as references by serial and, on reading,
 * looked up in a list of links that must already exist.
 */
#include "core/model/Cycle.h"

#include "GraphFixture.h"
#include "RecordBytes.h"
#include "core/records/Card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A regular ring of n atoms in the xy plane; bond i joins atom i and i + 1.
struct CRingFixture
{
    // Owns the atoms, bonds and rings; the two vectors only point into it and are indexed by
    // position around the ring.
    CTestGraph graph;
    std::vector<CCenter*> atoms;
    std::vector<CLink*> bonds;

    CRingFixture(int n, int type)
    {
        for (int i = 0; i < n; ++i) {
            const double angle = 2.0 * M_PI * i / n;
            atoms.push_back(
                graph.Atom("C" + std::to_string(i), 6, std::cos(angle), std::sin(angle), 0));
        }
        // The modulo closes the ring: with n = 6, bond 5 joins atom 5 to atom 0.
        for (int i = 0; i < n; ++i)
            bonds.push_back(graph.Bond(atoms[i], atoms[(i + 1) % n], type));
    }

    // Attaches a new ring to the listed bonds in exactly this order; leaving bonds out gives an
    // open chain.
    CCycle* Ring(const std::vector<int>& order)
    {
        auto* pRing = graph.Add(std::make_unique<CCycle>("Cycle1", 0));
        for (int i : order)
            bonds[i]->AddChild(pRing);
        return pRing;
    }
};

// Consecutive atoms (cyclically) are bonded and every atom appears once.
bool IsRingOrder(const std::vector<CCenter*>& order, size_t n)
{
    // Has to come first, since the loop indexes order up to n - 1.
    if (order.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (!order[i] || !order[i]->IsBondedTo(order[(i + 1) % n]))
            return false;
        // Bonded neighbours alone are not enough: A, B, A, B with n = 4 would pass the test above
        // by stepping back and forth over one bond.
        if (std::count(order.begin(), order.end(), order[i]) != 1)
            return false;
    }
    return true;
}

} // namespace

TEST(CCycleOrder, BenzeneInAnyBondOrderGivesARingOrder)
{
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3, 4, 5}, {3, 0, 5, 1, 4, 2}, {0, 3, 4, 2, 5, 1}, {5, 4, 3, 2, 1, 0}};
    for (const auto& order : orders) {
        CRingFixture benzene(6, CLink::kAromatic);
        CCycle* pRing = benzene.Ring(order);
        std::vector<CCenter*> atoms;
        EXPECT_TRUE(pRing->GetOrderedAtoms(atoms)) << order[1];
        EXPECT_TRUE(IsRingOrder(atoms, 6)) << order[1];
        // The first attached bond fixes both ends. With {3, 0, 5, 1, 4, 2}, bond 3 joins atoms 3
        // and 4, so the list starts at atom 3 and goes the long way round, 2, 1, 0, 5, to end at
        // atom 4.
        EXPECT_EQ(atoms.front(), benzene.bonds[order[0]]->AtomA());
        EXPECT_EQ(atoms.back(), benzene.bonds[order[0]]->AtomB());

        std::vector<CLink*> links;
        EXPECT_TRUE(pRing->GetLinks(links));
        EXPECT_TRUE(CCycle::OrderLinks(links));
        for (size_t i = 0; i + 1 < links.size(); ++i)
            EXPECT_TRUE(links[i]->SharesAtom(links[i + 1]));
    }
}

TEST(CCycleOrder, LargeRingsGiveARingOrder)
{
    // The even bonds before the odd ones: the ring closes over several passes.
    for (int n : {31, 32, 33, 48}) {
        SCOPED_TRACE(n);
        CRingFixture ring(n, CLink::kSingle);
        std::vector<int> order;
        // For n = 31 this lists 0, 2, ..., 30 and then 1, 3, ..., 29, so within each half no bond
        // shares an atom with the next one in the list.
        for (int start : {0, 1})
            for (int i = start; i < n; i += 2)
                order.push_back(i);
        std::vector<CCenter*> atoms;
        EXPECT_TRUE(ring.Ring(order)->GetOrderedAtoms(atoms));
        EXPECT_TRUE(IsRingOrder(atoms, static_cast<size_t>(n)));
    }
}

TEST(CCycleOrder, BondsThatFormNoSingleCycleGiveFalse)
{
    CRingFixture chain(6, CLink::kSingle);
    std::vector<CCenter*> atoms;
    // An open chain of three bonds, in order and scrambled.
    EXPECT_FALSE(chain.Ring({0, 1, 2})->GetOrderedAtoms(atoms));
    // Bonds 0 to 2 link atoms 0 to 3 without a gap, so it is the missing way back to atom 0 that
    // must make both calls fail.
    EXPECT_FALSE(chain.Ring({1, 0, 2})->GetOrderedAtoms(atoms));

    // Two separate triangles.
    CTestGraph graph;
    std::vector<CCenter*> a;
    for (int i = 0; i < 6; ++i)
        a.push_back(graph.Atom("A", 6, i, i % 3, 0));
    auto* pRing = graph.Add(std::make_unique<CCycle>("Cycle1", 0));
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 3; ++i)
            graph.Bond(a[3 * t + i], a[3 * t + (i + 1) % 3])->AddChild(pRing);
    // Each atom has two ring bonds here, so counting bonds per atom would accept this; only
    // following them shows that the walk closes after three of the six.
    EXPECT_FALSE(pRing->GetOrderedAtoms(atoms));
    std::vector<CLink*> links;
    pRing->GetLinks(links);
    EXPECT_FALSE(CCycle::OrderLinks(links));
    // A failed ordering must not drop links: both triangles are still in the list.
    EXPECT_EQ(links.size(), 6u);

    CCycle empty("Cycle2", 0);
    EXPECT_FALSE(empty.GetOrderedAtoms(atoms));
    // The vector is shared with the calls above, and a ring without bonds must leave it empty
    // rather than keep earlier atoms.
    EXPECT_TRUE(atoms.empty());
    EXPECT_FALSE(empty.GetLinks(links));
}

TEST(CCycleProperties, NaphthaleneRingsShareOneBondAndAreNotIsolated)
{
    CRingFixture left(6, CLink::kAromatic);
    CCycle* pLeft = left.Ring({0, 1, 2, 3, 4, 5});
    // The second ring: bond 0 of the first plus four new atoms.
    CTestGraph& graph = left.graph;
    std::vector<CCenter*> extra;
    for (int i = 0; i < 4; ++i)
        extra.push_back(graph.Atom("N" + std::to_string(i), 6, 2.0 + i, 1.0, 0));
    auto* pRight = graph.Add(std::make_unique<CCycle>("Cycle2", 0));
    left.bonds[0]->AddChild(pRight);
    graph.Bond(left.atoms[1], extra[0], CLink::kAromatic)->AddChild(pRight);
    graph.Bond(extra[0], extra[1], CLink::kAromatic)->AddChild(pRight);
    graph.Bond(extra[1], extra[2], CLink::kAromatic)->AddChild(pRight);
    graph.Bond(extra[2], extra[3], CLink::kAromatic)->AddChild(pRight);
    // The one bond that is not aromatic: five aromatic bonds out of six do not make the right ring
    // aromatic.
    graph.Bond(extra[3], left.atoms[0], CLink::kSingle)->AddChild(pRight);

    // Bond 0 is the only parent the two rings have in common, and that one bond is enough to make
    // neither isolated.
    EXPECT_EQ(pLeft->CountSharedParents(*pRight), 1);
    EXPECT_EQ(pRight->CountSharedParents(*pLeft), 1);
    EXPECT_FALSE(pLeft->IsIsolated());
    EXPECT_FALSE(pRight->IsIsolated());
    EXPECT_TRUE(pLeft->IsAromatic());
    EXPECT_FALSE(pRight->IsAromatic());

    CRingFixture alone(5, CLink::kSingle);
    EXPECT_TRUE(alone.Ring({0, 1, 2, 3, 4})->IsIsolated());
}

TEST(CCycleProperties, CenterNormalRankAndDirection)
{
    CRingFixture ring(4, CLink::kSingle);
    // Shifts the ring from the origin to (1, 2, 3), so a centre left at zero cannot pass.
    for (CCenter* pAtom : ring.atoms)
        pAtom->SetPosition(std::array<double, 3>{pAtom->GetX() + 1, pAtom->GetY() + 2, 3}.data());
    CCycle* pRing = ring.Ring({0, 1, 2, 3});
    double center[3];
    pRing->GetCenter(center);
    EXPECT_NEAR(center[0], 1.0, 1e-12);
    EXPECT_NEAR(center[1], 2.0, 1e-12);
    EXPECT_NEAR(center[2], 3.0, 1e-12);
    double normal[3];
    pRing->GetNormal(normal);
    EXPECT_NEAR(normal[0], 0.0, 1e-12);
    EXPECT_NEAR(normal[1], 0.0, 1e-12);
    // Either sign is accepted, since both directions are normal to a ring lying flat in z.
    EXPECT_NEAR(std::fabs(normal[2]), 1.0, 1e-12);

    for (size_t i = 0; i < ring.atoms.size(); ++i)
        ring.atoms[i]->m_rank = 10 * (i + 1); // 10, 20, 30, 40
    EXPECT_EQ(pRing->RankSum(), 200u);        // every atom in two bonds

    // Bond 0 runs from (2, 2, 3) to (1, 3, 3).
    pRing->SetDirectionFromBond(*ring.bonds[0]);
    EXPECT_NEAR(pRing->m_direction[0], -M_SQRT1_2, 1e-12);
    EXPECT_NEAR(pRing->m_direction[1], M_SQRT1_2, 1e-12);
    // A double bond turns the direction round: the step (-1, 1, 0), which gave x = -0.707 as a
    // single bond, now gives x = +0.707.
    ring.bonds[0]->m_bondType = CLink::kDouble;
    pRing->SetDirectionFromBond(*ring.bonds[0]);
    EXPECT_NEAR(pRing->m_direction[0], M_SQRT1_2, 1e-12);
    ring.bonds[0]->m_bondType = CLink::kAromatic;
    pRing->SetDirectionFromBond(*ring.bonds[1]);
    EXPECT_NEAR(pRing->m_direction[0], -M_SQRT1_2, 1e-12); // bond 1 runs to (0, 2, 3)
    pRing->SetDirectionFromBond(*ring.bonds[0]);           // aromatic: unchanged
    EXPECT_NEAR(pRing->m_direction[0], -M_SQRT1_2, 1e-12);
}

TEST(CCycleRecord, WritesBondsAndReadsOnlyBondsInTheList)
{
    CRingFixture ring(3, CLink::kSingle);
    CCycle* pRing = ring.Ring({0, 1, 2});
    for (int i = 0; i < 3; ++i)
        ring.bonds[i]->m_serial = i;
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(pRing->Write(out));
    CRecordBytes expected(0xBD000320);
    // A 16-bit bond count follows the name, then one reference per bond in the order the bonds
    // were attached.
    expected.Str("Cycle1").I16(3).Ref(33, 0).Ref(33, 1).Ref(33, 2);
    EXPECT_EQ(StreamBytes(out), expected.Bytes());

    std::vector<std::unique_ptr<CLink>> links;
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("B", 6, 1, 0, 0);
    links.push_back(std::make_unique<CLink>("L0", pA, pB, 1, -1));
    links.push_back(std::make_unique<CLink>("L1", pA, pB, 1, -1));

    // References out of the list, of another class, then a cut-off one.
    CRecordBytes record(0xBD000320);
    // The count announces five references, but only the first is usable with two links: index 2 is
    // past the end, class 1 is not the bond class 33, -1 is negative, and the fifth stops after
    // its first byte.
    record.Str("Ring9").I16(5).Ref(33, 1).Ref(33, 2).Ref(1, 0).Ref(33, -1).U8(33);
    std::vector<uint8_t> bytes = record.Bytes();
    CStream in;
    ASSERT_TRUE(in.AttachBuffer(bytes.data(), "rb", static_cast<uint32_t>(bytes.size())));
    CCard card;
    uint32_t id = 0;
    ASSERT_TRUE(card.ReadRecord(&in, id));
    CCycle read("", 0);
    // Set beforehand to show that Read puts the colour back to 0 when the record supplies none.
    read.SetColor(5);
    read.Read(card, links);
    EXPECT_EQ(read.m_name, "Ring9");
    EXPECT_EQ(read.Parents().ToVector(), (std::vector<CEntity*>{links[1].get()}));
    EXPECT_EQ(read.GetColor(), 0u);
    EXPECT_EQ(read.GetModel(), 0u);
    // The ring is declared after the links and is destroyed before them, so it is detached here to
    // keep links[1] from holding a dead child.
    links[1]->RemoveChild(&read);
}
