/*
 * Reads whole PDB fixture files from the test data directory and checks the molecule that comes
 * out: residues, bonds, segments and secondary structure. ReadFixture fills a CFileRead, Residues
 * picks the residues out of the fragment's groups in their order, and Member and BondTypeBetween
 * then reach single atoms and bonds. The pointers they hand out belong to the fragment and hold
 * only as long as the CFileRead does.
 */
#include "core/formats/ReadPDB.h"

#include "core/biopolymers/PDBDictionary.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Het.h"
#include "core/model/Link.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "EnvironmentGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct CFileRead
{
    CPDBDictionary dictionary;
    CFragment fragment;
    CMsgStack messages;
};

// An ASSERT that fails here leaves only this helper: after a missing fixture the test goes on with
// an empty fragment and is stopped by its own check of the residue count.
void ReadFixture(CFileRead& read, const std::string& name)
{
    CStream stream;
    ASSERT_TRUE(stream.OpenFile(std::string(QUORVAT_TEST_DATA_DIR) + "/pdb/" + name, "r")) << name;
    ReadPDB(read.dictionary, stream, 1, read.fragment, read.messages);
}

std::vector<CResidue*> Residues(const CFragment& fragment)
{
    std::vector<CResidue*> residues;
    // The groups can also hold things other than residues, such as rings; the class check is what
    // makes the static_cast valid.
    for (const auto& pMeta : fragment.m_metas)
        if (pMeta->IsClass(QV_PEPTIDE) || pMeta->IsClass(QV_NUCLEOTIDE) || pMeta->IsClass(QV_HET))
            residues.push_back(static_cast<CResidue*>(pMeta.get()));
    return residues;
}

CCenter* Member(const CResidue& residue, const std::string& name)
{
    for (CEntity* pParent : residue.Parents())
        if (pParent->m_name == name)
            return static_cast<CCenter*>(pParent);
    return nullptr;
}

// Every atom of every residue has a link, and no link is left of order 7.
void ExpectEveryResidueBonded(const CFragment& fragment)
{
    for (const CResidue* pResidue : Residues(fragment))
        for (const CEntity* pParent : pResidue->Parents())
            EXPECT_GT(static_cast<const CCenter*>(pParent)->CountLinksOfTypes(255), 0)
                << pResidue->m_name << " " << pParent->m_name;
    // 7 is the provisional type that CONECT bonds get until the read settles their order.
    for (const auto& pLink : fragment.m_links)
        EXPECT_NE(pLink->m_bondType, 7);
}

int BondTypeBetween(const CFragment& fragment, const CCenter* pA, const CCenter* pB)
{
    const CLink* pLink = fragment.FindLink(pA, pB);
    // 0 stands for no link, so a missing bond fails a comparison with 1 or 2 without a null check
    // in the tests.
    return pLink == nullptr ? 0 : pLink->m_bondType;
}
} // namespace

TEST(ReadPDBFiles, CappedTripeptideWithHetGroupsAndConect)
{
    // Set before the read, because the component dictionary is looked up below this directory
    // while reading.
    CEnvironmentGuard support("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR);
    CFileRead read;
    ReadFixture(read, "capped_tripeptide.pdb");
    EXPECT_EQ(read.messages.Count(), 0u);
    const std::vector<CResidue*> residues = Residues(read.fragment);
    ASSERT_EQ(residues.size(), 6u);
    // A residue is named by its three-letter name followed by its number: NH2 with number 4 gives
    // NH24, SO4 with 101 gives SO4101.
    const std::vector<std::string> names = {"ACE0", "ALA1", "GLY2", "SER3", "NH24", "SO4101"};
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(residues[i]->m_name, names[i]);
    ExpectEveryResidueBonded(read.fragment);
    EXPECT_EQ(read.fragment.m_numberOfSegments, 2); // the capped chain and the sulfate
    const CResidue& ace = *residues[0];
    const CResidue& ala = *residues[1];
    const CResidue& ser = *residues[3];
    const CResidue& nh2 = *residues[4];
    const CResidue& so4 = *residues[5];
    EXPECT_EQ(BondTypeBetween(read.fragment, Member(ace, "C"), Member(ace, "O")), 2);
    EXPECT_EQ(BondTypeBetween(read.fragment, Member(ala, "N"), Member(ace, "C")), 1);
    EXPECT_EQ(BondTypeBetween(read.fragment, Member(ser, "C"), Member(nh2, "N")), 1);
    EXPECT_EQ(BondTypeBetween(read.fragment, Member(nh2, "N"), Member(nh2, "HN1")), 1);
    EXPECT_EQ(BondTypeBetween(read.fragment, Member(so4, "S"), Member(so4, "O1")), 2);
    EXPECT_EQ(BondTypeBetween(read.fragment, Member(so4, "S"), Member(so4, "O4")), 1);
    EXPECT_EQ(static_cast<const CHet&>(so4).m_hetName, "SULFATE ION");
    for (std::size_t i = 1; i <= 3; ++i)
        EXPECT_EQ(residues[i]->m_secondaryStructure, 1) << residues[i]->m_name;
    EXPECT_EQ(ace.m_secondaryStructure, 0);
}

TEST(ReadPDBFiles, DnaFragmentInBothAtomNamings)
{
    CFileRead read;
    ReadFixture(read, "dna_fragment.pdb");
    EXPECT_EQ(read.messages.Count(), 0u);
    const std::vector<CResidue*> residues = Residues(read.fragment);
    ASSERT_EQ(residues.size(), 8u);
    ExpectEveryResidueBonded(read.fragment);
    EXPECT_EQ(read.fragment.m_numberOfSegments, 2);
    for (std::size_t i = 0; i < residues.size(); ++i) {
        auto* pNucleotide = dynamic_cast<CNucleotide*>(residues[i]);
        ASSERT_NE(pNucleotide, nullptr);
        CCenter* ring[6] = {};
        EXPECT_TRUE(pNucleotide->FindBaseRing(ring)) << pNucleotide->m_name;
        // Eight nucleotides in two strands of four: 0 and 4 start a strand and have no previous
        // residue. The others must follow their list neighbour, and as 0 is a strand start, i - 1
        // stays in range.
        const bool strandStart = i % 4 == 0;
        EXPECT_EQ(pNucleotide->PreviousResidue() != nullptr, !strandStart) << i;
        if (!strandStart)
            EXPECT_EQ(pNucleotide->PreviousResidue(), residues[i - 1]) << i;
    }
}

TEST(ReadPDBFiles, ChainsSharingResidueNumbersKeepTheirOwnStructure)
{
    CFileRead read;
    ReadFixture(read, "two_chains.pdb");
    const std::vector<CResidue*> residues = Residues(read.fragment);
    ASSERT_EQ(residues.size(), 6u);
    ExpectEveryResidueBonded(read.fragment);
    EXPECT_EQ(read.fragment.m_numberOfSegments, 2);
    // With residue numbers shared by both chains, a structure range matched by number alone would
    // reach into the other chain and mix these 1s and 2s.
    const int expected[] = {1, 1, 1, 2, 2, 0};
    for (std::size_t i = 0; i < residues.size(); ++i) {
        EXPECT_EQ(residues[i]->m_chain, i < 3 ? 1 : 2);
        EXPECT_EQ(residues[i]->m_secondaryStructure, expected[i]) << residues[i]->m_name;
    }
}
