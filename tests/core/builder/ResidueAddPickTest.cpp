#include "core/builder/BuilderPicks.h"

#include "../model/PickBufferFixture.h"
#include "ResidueFixture.h"
#include "core/model/ChangeBits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The add tool's click with the peptide and nucleotide pages.
class CResidueAddPickTest : public ::testing::Test
{
protected:
    CResidueAddPickTest() { m_scope = std::make_unique<CBuilderStateScope>(); }

    uint64_t ClickOnNothing()
    {
        CPickBufferBuilder builder;
        return AddPick(m_geometry, builder.Buffer(), 0, m_messages);
    }

    // A click on a residue's end: part 1 the amino end, 2 the carboxyl end.
    uint64_t ClickOnResidueEnd(const CPeptide& residue, uint32_t part)
    {
        CPickBufferBuilder builder;
        const uint64_t word = residue.GetClass();
        builder.Record({0, 1, 2, static_cast<uint32_t>(word), static_cast<uint32_t>(word >> 32),
                        residue.SelectionHandle(), part},
                       5);
        return AddPick(m_geometry, builder.Buffer(), builder.Hits(), m_messages);
    }

    static CFragmentLibrary& Library() { return CFragmentLibrary::Instance(); }

    std::unique_ptr<CBuilderStateScope> m_scope;
    CResidueStateScope m_state;
    CGeometry m_geometry;
    CMsgStack m_messages;
};

TEST_F(CResidueAddPickTest, ThePeptidePageAddsItsResidueOrItsSequence)
{
    Library().m_builderKind = BUILD_PEPTIDE;
    Library().m_aminoAcid = 6;
    Library().m_stereo = 0;
    // One residue answers exactly the structure bit.
    EXPECT_EQ(ClickOnNothing(), CHANGE_STRUCTURE);
    ASSERT_EQ(Peptides(m_geometry).size(), 1u);
    EXPECT_EQ(Peptides(m_geometry).front()->m_residueName, "SER");

    // Its carboxyl end takes the next residue.
    Library().m_aminoAcid = 1;
    const CPeptide& serine = *Peptides(m_geometry).front();
    EXPECT_EQ(ClickOnResidueEnd(serine, 2) & CHANGE_STRUCTURE, CHANGE_STRUCTURE);
    ASSERT_EQ(Peptides(m_geometry).size(), 2u);
    EXPECT_TRUE(Peptides(m_geometry).back()->m_nitrogen->IsBondedTo(serine.m_carbonylCarbon));

    // In sequence mode the page's text is added.
    m_geometry.Clear();
    Library().m_peptideSequenceMode = 1;
    Library().m_peptideSequence = "gly-pro-";
    EXPECT_EQ(ClickOnNothing(), CHANGE_STRUCTURE);
    ASSERT_EQ(Peptides(m_geometry).size(), 2u);
    EXPECT_EQ(Peptides(m_geometry).back()->m_residueName, "PRO");
}

TEST_F(CResidueAddPickTest, TheNucleotidePageBuildsItsHelix)
{
    Library().m_builderKind = BUILD_NUCLEOTIDE;
    Library().m_nucleotideSequence = "G-G-";
    Library().m_strandType = 1;
    EXPECT_EQ(ClickOnNothing(), CHANGE_STRUCTURE);
    ASSERT_EQ(Nucleotides(m_geometry).size(), 2u);
    EXPECT_EQ(Nucleotides(m_geometry).back()->m_residueName, "G");

    // Single mode builds the page's base; a molecule with atoms takes none.
    m_geometry.Clear();
    Library().m_nucleotideSequenceMode = 0;
    Library().m_base = 5;
    Library().m_strandType = 3;
    EXPECT_EQ(ClickOnNothing(), CHANGE_STRUCTURE);
    ASSERT_EQ(Nucleotides(m_geometry).size(), 2u);
    EXPECT_EQ(Nucleotides(m_geometry).front()->m_residueName, "U");
    EXPECT_EQ(Nucleotides(m_geometry).back()->m_residueName, "A");
}

} // namespace
