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
    fragment.m_metas.push_back(std::make_unique<CHet>("HEM3", 1, 3, "HEM", 0, "HEME"));
}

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
    const std::vector<CResidueRange> ranges = {{2, 3, 1}, {5, 5, 2}, {3, 4, 3}};
    EXPECT_EQ(ApplyResidueRanges(ranges, fragment), 3);
    EXPECT_EQ(Codes(fragment), (std::vector<int>{0, 1, 3, 3, 2, 0}));
}
