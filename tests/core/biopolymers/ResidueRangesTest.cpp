/*
 * Checks how ApplyResidueRanges sets secondary-structure codes on the residues of a fragment. The
 * tests push residues straight into m_metas, apply a list of ranges, and read the codes back with
 * Codes in the same order, so an expected vector lines up with the push order. A range holds a
 * first number, a last number, a code and an optional chain letter. The residues start with code
 * 0, so a 0 in an expected vector marks a residue that no range reached.
 */
#include "core/biopolymers/ResidueRanges.h"

#include "core/model/Fragment.h"
#include "core/model/Het.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// Peptides 1..4, a nucleotide 5 and a hetero group 3.
void AddResidues(CFragment& fragment)
{
    for (int number = 1; number <= 4; ++number)
        fragment.m_metas.push_back(
            std::make_unique<CPeptide>("ALA" + std::to_string(number), 1, number, "ALA", 0));
    fragment.m_metas.push_back(std::make_unique<CNucleotide>("A5", 1, 5, "A", 0));
    // Number 3 lies inside ranges used below, so a 0 left here shows that the hetero group is
    // passed over for its class and not for its number.
    fragment.m_metas.push_back(std::make_unique<CHet>("HEM3", 1, 3, "HEM", 0, "HEME"));
}

// The cast is unchecked, so every entry of m_metas must be a CResidue; a fragment holding
// perceived rings must not be passed in.
std::vector<int> Codes(const CFragment& fragment)
{
    std::vector<int> codes;
    for (const auto& pMeta : fragment.m_metas)
        codes.push_back(static_cast<const CResidue&>(*pMeta).m_secondaryStructure);
    return codes;
}
} // namespace

TEST(ApplyResidueRanges, EmptyListChangesNothing)
{
    CFragment fragment;
    AddResidues(fragment);
    EXPECT_EQ(ApplyResidueRanges({}, fragment), 0);
    EXPECT_EQ(Codes(fragment), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

TEST(ApplyResidueRanges, EndsIncludedLaterRangesWinHetGroupsUntouched)
{
    CFragment fragment;
    AddResidues(fragment);
    // The first range gives residues 2 and 3 code 1, the second gives nucleotide 5 code 2, and the
    // third turns 3 and 4 to 3, replacing the earlier 1 on residue 3.
    const std::vector<CResidueRange> ranges = {{2, 3, 1}, {5, 5, 2}, {3, 4, 3}};
    EXPECT_EQ(ApplyResidueRanges(ranges, fragment), 3);
    EXPECT_EQ(Codes(fragment), (std::vector<int>{0, 1, 3, 3, 2, 0}));
}

TEST(ApplyResidueRanges, ChainsNumbersOutOfOrderAndRepeatedNumbers)
{
    // Chain A (1) holds 7, 2, 5, 5 (an insertion) in that order, chain B (2)
    // holds 2 and 5, and a residue without a chain (0) holds 5.
    struct CCase
    {
        const char* what;
        std::vector<CResidueRange> ranges;
        std::vector<int> codes; // in the fragment's order
    };
    // A blank or a zero letter matches every chain, chain 0 included. In the case of three ranges,
    // A7 goes 1, 2 and stays 2, while A5 goes 1, 2, 3.
    const CCase cases[] = {
        {"a chain's range", {{2, 5, 1, 'A'}}, {0, 1, 1, 1, 0, 0, 0}},
        {"lower-case chain", {{5, 9, 2, 'b'}}, {0, 0, 0, 0, 0, 2, 0}},
        {"no chain: every chain", {{5, 5, 3, ' '}}, {0, 0, 3, 3, 0, 3, 3}},
        {"later ranges win across chains",
         {{1, 9, 1, ' '}, {5, 7, 2, 'A'}, {5, 5, 3, '\0'}},
         {2, 1, 3, 3, 1, 3, 3}},
        {"a chain without residues", {{1, 9, 1, 'Q'}}, {0, 0, 0, 0, 0, 0, 0}},
        {"ends the wrong way round", {{7, 2, 1, 'A'}}, {0, 0, 0, 0, 0, 0, 0}},
        {"outside every number", {{8, 100, 1, ' '}, {-5, 1, 2, ' '}}, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CFragment fragment;
        const std::pair<int8_t, int> residues[] = {{1, 7}, {1, 2}, {1, 5}, {1, 5},
                                                   {2, 2}, {2, 5}, {0, 5}};
        for (const auto& [chain, number] : residues)
            fragment.m_metas.push_back(std::make_unique<CPeptide>("GLY" + std::to_string(number),
                                                                  chain, number, "GLY", 0));
        // The result counts the ranges given, not the residues changed: the range for chain Q
        // matches nothing and still counts as 1.
        EXPECT_EQ(ApplyResidueRanges(c.ranges, fragment), static_cast<int>(c.ranges.size()));
        EXPECT_EQ(Codes(fragment), c.codes);
    }
}

TEST(ApplyResidueRanges, AChainWhoseResiduesComeInSeveralRuns)
{
    // Chain A (1) in two runs around chain B (2) and a nucleotide of chain A:
    // 1, 2 (A), 1, 3 (B), 3 (A nucleotide), 4, 0 (A), then 2 (B).
    struct CCase
    {
        const char* what;
        std::vector<CResidueRange> ranges;
        std::vector<int> codes; // in the fragment's order
    };
    // In the last case the first range sets all eight to 2, then A1 and A0 become 3, while B1
    // keeps 2 because the second range names chain A.
    const CCase cases[] = {
        {"chain A only", {{1, 4, 1, 'A'}}, {1, 1, 0, 0, 1, 1, 0, 0}},
        {"chain B only", {{1, 3, 2, 'B'}}, {0, 0, 2, 2, 0, 0, 0, 2}},
        {"both chains, one range each", {{2, 3, 1, 'A'}, {2, 2, 3, 'B'}}, {0, 1, 0, 0, 1, 0, 0, 3}},
        {"every chain, then A wins on 0..1", {{0, 9, 2, ' '}, {0, 1, 3, 'A'}},
         {3, 2, 2, 2, 2, 2, 3, 2}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CFragment fragment;
        const std::pair<int8_t, int> peptides[] = {{1, 1}, {1, 2}, {2, 1}, {2, 3}};
        for (const auto& [chain, number] : peptides)
            fragment.m_metas.push_back(std::make_unique<CPeptide>("GLY" + std::to_string(number),
                                                                  chain, number, "GLY", 0));
        fragment.m_metas.push_back(std::make_unique<CNucleotide>("A3", 1, 3, "A", 0));
        fragment.m_metas.push_back(std::make_unique<CPeptide>("GLY4", 1, 4, "GLY", 0));
        // Number 0 comes after 4, so a run's numbers need not ascend, and 0 is an ordinary number
        // that the range 0..1 includes.
        fragment.m_metas.push_back(std::make_unique<CPeptide>("GLY0", 1, 0, "GLY", 0));
        fragment.m_metas.push_back(std::make_unique<CPeptide>("GLY2", 2, 2, "GLY", 0));
        EXPECT_EQ(ApplyResidueRanges(c.ranges, fragment), static_cast<int>(c.ranges.size()));
        EXPECT_EQ(Codes(fragment), c.codes);
    }
}
