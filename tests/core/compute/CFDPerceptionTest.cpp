/*
 * Runs feature perception on small molecules and checks which atoms end up in which groups. The
 * fixture reads a SMILES string or takes atoms built by hand, sets exposed areas itself so that
 * the hydrophobe sums are known, calls PerceiveCFDs and then looks up groups by label in the
 * geometry's metas. Areas of 0 keep hydrophobes out of the pattern tests. Areas have to be set
 * before Perceive runs, and pointers to perceived groups are stale after the next run.
 * NeighborShells is tested by itself on a ring of four atoms.
 */
#include "core/compute/CFDPerception.h"

#include "../model/GeometryFixture.h"
#include "core/calcfiles/GeometryFormats.h"
#include "core/model/CFDGroup.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/smiles/SmilesReader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Joins the negative charge bit 0x80000 with the hydrogen bond bits 0x11; the next one joins the
// aromatic ring bit 0x10000 with the hydrophobe bits 0xFF00.
constexpr uint32_t kFormicAcid = 0x80080011;
constexpr uint32_t kAromaticHydrophobe = 0x8001FF00;

class CPerceptionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterGeometryFormats(); }

    // The molecule of the SMILES with every heavy atom's exposed area set to
    // `area` (hydrogens 0), as the CPK library would leave it.
    void Read(const std::string& smiles, double area = 0.0)
    {
        CSmilesReader reader;
        // A failed ASSERT leaves only this function, and the calling test goes on with whatever
        // was read.
        ASSERT_EQ(reader.ReadSmiles(m_g, smiles), 0) << smiles;
        m_g.RenumberSegments();
        SetAreas(area);
    }

    void SetAreas(double area)
    {
        for (const auto& pAtom : m_g.m_atoms)
            pAtom->SetExtra(&CCenterExtras::m_cpkValue, pAtom->m_element > 1 ? area : 0.0);
        m_g.m_cpkValid = true;
    }

    int Perceive(int* pCount = nullptr)
    {
        CCFDPerception perception;
        // -1 is no possible count, so an output left unwritten shows up.
        int count = -1;
        const int result = PerceiveCFDs(perception, m_g, &count);
        if (pCount)
            *pCount = count;
        return result;
    }

    // An empty label selects every group, user groups included. The pointers belong to the
    // geometry and must not be kept across another Perceive or Clear.
    std::vector<const CCFDGroup*> Groups(const std::string& label = std::string()) const
    {
        std::vector<const CCFDGroup*> groups;
        for (const auto& pMeta : m_g.m_metas)
            if (pMeta->GetClass() == QV_CFDGROUP) {
                const auto* pGroup = static_cast<const CCFDGroup*>(pMeta.get());
                if (label.empty() || pGroup->m_label == label)
                    groups.push_back(pGroup);
            }
        return groups;
    }

    // The element numbers of a group's atom members, sorted.
    static std::vector<int> MemberElements(const CCFDGroup& group)
    {
        std::vector<CCenter*> atoms;
        group.MemberAtoms(atoms);
        std::vector<int> elements;
        for (const CCenter* pAtom : atoms)
            elements.push_back(pAtom->m_element);
        std::sort(elements.begin(), elements.end());
        return elements;
    }

    // An atom holds its groups as children, so this tells how many groups share it;
    // NumberOfParents is the same link seen from the group.
    static int GroupCount(const CEntity& atom)
    {
        return static_cast<int>(std::count_if(
            atom.Children().begin(), atom.Children().end(),
            [](const CEntity* p) { return p->GetClass() == QV_CFDGROUP; }));
    }

    CGeometry m_g;
};

} // namespace

TEST_F(CPerceptionTest, AnAcidIsOneGroupAndItsOxygensJoinNoOther)
{
    Read("CC(=O)O");
    int count = 0;
    ASSERT_EQ(Perceive(&count), 0);
    const auto acids = Groups("Formic acid");
    ASSERT_EQ(acids.size(), 1u);
    EXPECT_EQ(acids[0]->m_kind, kFormicAcid);
    EXPECT_EQ(acids[0]->m_attribute, 1);
    EXPECT_EQ(acids[0]->m_name, "cfd1");
    // The carboxyl carbon and both oxygens belong to the group; the methyl carbon stays out.
    EXPECT_EQ(MemberElements(*acids[0]), (std::vector<int>{6, 8, 8}));
    EXPECT_TRUE(Groups("Hydroxyl").empty());
    EXPECT_TRUE(Groups("H-Bond Acceptor").empty());
    for (const auto& pAtom : m_g.m_atoms)
        EXPECT_LE(GroupCount(*pAtom), 1) << pAtom->m_name;
    EXPECT_EQ(count, static_cast<int>(Groups().size()));
}

TEST_F(CPerceptionTest, PatternRulesNameTheirGroups)
{
    struct Case
    {
        const char* smiles;
        const char* label;
        uint32_t kind;
        std::vector<int> elements;
    };
    // The member lists differ in reach: the primary amine takes the nitrogen and one of the two
    // carbons in CCN, hence {6, 7}, while the tertiary amine takes all three carbons.
    const Case cases[] = {
        {"CCO", "Hydroxyl", 0x80000011, {8}},
        {"CCN", "Primary Aliphatic Amine", 0x80040001, {6, 7}},
        {"CN(C)C", "Tertiary Aliphatic Amine", 0x80040001, {6, 6, 6, 7}},
        {"CCS", "Thiol", 0x80000011, {16}},
        {"CC=O", "H-Bond Acceptor", 0x80000001, {8}},
        {"COC", "H-Bond Acceptor", 0x80000001, {8}},
        {"c1ccncc1", "Aromatic Nitrogen", 0x80000001, {7}},
        {"c1ccccc1", "Aromatic Ring", 0x80010000, {6, 6, 6, 6, 6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smiles);
        // The rows share one fixture object, so the atoms and groups of the row before have to go
        // first.
        m_g.Clear();
        Read(c.smiles);
        ASSERT_EQ(Perceive(), 0);
        const auto groups = Groups(c.label);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0]->m_kind, c.kind);
        EXPECT_EQ(MemberElements(*groups[0]), c.elements);
    }
}

TEST_F(CPerceptionTest, AUserGroupSurvivesAndItsAtomsAreSkipped)
{
    Read("CCO");
    CCenter* pOxygen = nullptr;
    for (const auto& pAtom : m_g.m_atoms)
        if (pAtom->m_element == 8)
            pOxygen = pAtom.get();
    m_g.m_metas.push_back(std::make_unique<CCFDGroup>("mine", 0, "", 7));
    CEntity* pUser = m_g.m_metas.back().get();
    // The oxygen of CCO would make a Hydroxyl group by itself; membership in the user's group is
    // what keeps it out.
    pOxygen->AddChild(pUser);
    // A perceived feature of an earlier run goes.
    m_g.m_metas.push_back(std::make_unique<CCFD>("old", 0x80000001, nullptr, 1, 1.0, 0, 5, 5));
    ASSERT_EQ(Perceive(), 0);
    EXPECT_EQ(m_g.FindEntity("old"), nullptr);
    EXPECT_EQ(m_g.FindEntity("mine"), pUser);
    EXPECT_EQ(GroupCount(*pOxygen), 1);
    EXPECT_TRUE(Groups("Hydroxyl").empty());
    EXPECT_TRUE(Groups("H-Bond Acceptor").empty());
}

TEST_F(CPerceptionTest, ALargeAromaticRingBecomesOneRingHydrophobe)
{
    // Six carbons at 4.0 sum to 24.0, enough for the combined group; at 3.0 they sum to 18.0 and
    // the plain ring group returns.
    Read("c1ccccc1", 4.0);
    ASSERT_EQ(Perceive(), 0);
    const auto groups = Groups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->m_label, "Aromatic Ring/Hydrophobe");
    EXPECT_EQ(groups[0]->m_kind, kAromaticHydrophobe);

    // At 3.0 each the ring stays below the threshold (18.0).
    SetAreas(3.0);
    // The second run replaces the first run's group, so the result is fetched anew and the count
    // stays 1.
    ASSERT_EQ(Perceive(), 0);
    ASSERT_EQ(Groups().size(), 1u);
    EXPECT_EQ(Groups()[0]->m_label, "Aromatic Ring");
}

TEST_F(CPerceptionTest, ASaturatedRingAboveTheThresholdIsAHydrophobe)
{
    Read("C1CCCCC1", 4.0);
    ASSERT_EQ(Perceive(), 0);
    const auto groups = Groups("Hydrophobe");
    ASSERT_EQ(groups.size(), 1u);
    // The sum is 24.0 as for the aromatic ring, but without the ring bit the kind is that of a
    // plain hydrophobe.
    EXPECT_EQ(groups[0]->m_kind, 0x8000FF00u);
    EXPECT_EQ(groups[0]->NumberOfParents(), 6u);
}

TEST_F(CPerceptionTest, ChainHydrophobesStopPastTheThresholdAndSkipWeightZero)
{
    // C0..C6 then the hydroxyl oxygen: the carbons next to and two bonds
    // from the hydroxyl have weight 0.
    Read("CCCCCCCO", 10.0);
    ASSERT_EQ(Perceive(), 0);
    std::vector<CCenter*> carbons;
    for (const auto& pAtom : m_g.m_atoms)
        if (pAtom->m_element == 6)
            carbons.push_back(pAtom.get());
    // The indexes below follow the order of the SMILES, so carbons[6] is the one bonded to oxygen.
    ASSERT_EQ(carbons.size(), 7u);
    EXPECT_EQ(carbons[6]->Extras().m_featureWeight, 0.0);
    EXPECT_EQ(carbons[5]->Extras().m_featureWeight, 0.0);
    EXPECT_EQ(carbons[4]->Extras().m_featureWeight, 1.0);
    const auto groups = Groups("Hydrophobe");
    ASSERT_EQ(groups.size(), 2u);
    for (const CCFDGroup* pGroup : groups)
        EXPECT_EQ(pGroup->NumberOfParents(), 2u); // 10 + 10 passes 19
    // C4 has weight 1 but stays alone: C5 has weight 0 and C3 is already taken, and 10 does not
    // pass 19.
    for (int i = 4; i < 7; ++i)
        EXPECT_EQ(GroupCount(*carbons[static_cast<size_t>(i)]), 0) << i;
}

TEST_F(CPerceptionTest, AboveFiveHundredAtomsNothingIsPerceivedAndUserGroupsStay)
{
    // 501 atoms are one past the limit; the run ends with 23 and a count of 0, which leaves the
    // user's group out.
    for (int i = 0; i < 501; ++i)
        AddTestAtom(m_g, "O" + std::to_string(i), 8, 3.0 * i);
    m_g.RenumberSegments();
    m_g.m_metas.push_back(std::make_unique<CCFDGroup>("mine", 0, "", 1));
    m_g.m_atoms[0]->AddChild(m_g.m_metas.back().get());
    m_g.m_cpkValid = false;
    int count = -1;
    EXPECT_EQ(Perceive(&count), 23);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(Groups().size(), 1u);
    EXPECT_EQ(Groups()[0]->m_name, "mine");
}

TEST(NeighborShells, ShellThreeHoldsTheShellOneAtomsLinkedToShellTwo)
{
    CGeometry g;
    // A square A-B-C-D-A: shell 1 of A is B and D, shell 2 is C, shell 3 is
    // B and D again.
    CCenter* pA = AddTestAtom(g, "A", 6, 0.0);
    CCenter* pB = AddTestAtom(g, "B", 6, 1.5);
    CCenter* pC = AddTestAtom(g, "C", 6, 1.5, 1.5);
    CCenter* pD = AddTestAtom(g, "D", 6, 0.0, 1.5);
    AddTestBond(g, pA, pB);
    AddTestBond(g, pB, pC);
    AddTestBond(g, pC, pD);
    AddTestBond(g, pD, pA);
    std::vector<CCenter*> shell1;
    std::vector<CCenter*> shell2;
    std::vector<CCenter*> shell3;
    NeighborShells(*pA, shell1, shell2, shell3);
    // Comparing whole vectors fixes the order as well, B before D.
    EXPECT_EQ(shell1, (std::vector<CCenter*>{pB, pD}));
    EXPECT_EQ(shell2, (std::vector<CCenter*>{pC}));
    EXPECT_EQ(shell3, (std::vector<CCenter*>{pB, pD}));
}

// A failed chain frees its atoms for a later start: from the side atom A no
// path passes 19 (1 + 1 + 5 + 5), but from L2 the whole chain does (21).
TEST_F(CPerceptionTest, AtomsOfAFailedChainAreFreeForLaterStarts)
{
    // The graph is a chain L2-L1-X-R1-R2 with A hanging from the middle atom X.
    CCenter* pA = AddTestAtom(m_g, "A", 6, 0.0, 1.5);
    CCenter* pX = AddTestAtom(m_g, "X", 6, 0.0);
    CCenter* pL1 = AddTestAtom(m_g, "L1", 6, -1.5);
    CCenter* pL2 = AddTestAtom(m_g, "L2", 6, -3.0);
    CCenter* pR1 = AddTestAtom(m_g, "R1", 6, 1.5);
    CCenter* pR2 = AddTestAtom(m_g, "R2", 6, 3.0);
    AddTestBond(m_g, pA, pX);
    AddTestBond(m_g, pL1, pX);
    AddTestBond(m_g, pL2, pL1);
    AddTestBond(m_g, pR1, pX);
    AddTestBond(m_g, pR2, pR1);
    m_g.RenumberSegments();
    SetAreas(5.0);
    // Set after SetAreas, which would overwrite them. The chain then holds 5 + 5 + 1 + 5 + 5 = 21,
    // while a path from A reaches at most 1 + 1 + 5 + 5 = 12 along either arm.
    pA->SetExtra(&CCenterExtras::m_cpkValue, 1.0);
    pX->SetExtra(&CCenterExtras::m_cpkValue, 1.0);
    ASSERT_EQ(Perceive(), 0);
    const auto groups = Groups("Hydrophobe");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->NumberOfParents(), 5u);
    EXPECT_EQ(GroupCount(*pA), 0);
}

// The patterns are looked for across every fragment, the last included, and
// leave no atom paired with a pattern atom.
TEST_F(CPerceptionTest, PatternGroupsAreFoundInEveryFragment)
{
    Read("CCO.CCN.CC.OCC");
    // The dots separate fragments, numbered from 1; hydroxyls sit in the first and the last, which
    // gives {1, 4} below.
    ASSERT_EQ(m_g.m_numberOfSegments, 4);
    ASSERT_EQ(Perceive(), 0);
    std::vector<int> hydroxylSegments;
    for (const CCFDGroup* pGroup : Groups("Hydroxyl")) {
        std::vector<CCenter*> atoms;
        pGroup->MemberAtoms(atoms);
        ASSERT_EQ(atoms.size(), 1u);
        hydroxylSegments.push_back(atoms[0]->m_segment);
    }
    std::sort(hydroxylSegments.begin(), hydroxylSegments.end());
    EXPECT_EQ(hydroxylSegments, (std::vector<int>{1, 4}));
    EXPECT_EQ(Groups("Primary Aliphatic Amine").size(), 1u);
    for (const auto& pAtom : m_g.m_atoms)
        EXPECT_EQ(pAtom->m_pPartner, nullptr) << pAtom->m_name;
}
