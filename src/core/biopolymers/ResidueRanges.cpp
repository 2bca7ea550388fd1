#include "core/biopolymers/ResidueRanges.h"

#include "core/biopolymers/PDBDictionary.h"
#include "core/model/Fragment.h"
#include "core/model/Residue.h"
#include "core/storage/EntityClass.h"

#include <algorithm>
#include <map>

namespace {
// A residue with its number, read once: sorting and bisecting a chain then
// read no residue object, which on a large protein each cost a cache miss.
struct CNumberedResidue
{
    int32_t number;
    CResidue* pResidue;
};
// A chain's residues by ascending number, the fragment's order kept among equals.
using NumberedResidues = std::vector<CNumberedResidue>;

// A lambda, not a function: the sort inlines it.
constexpr auto kNumberBefore = [](const CNumberedResidue& a, const CNumberedResidue& b) {
    return a.number < b.number;
};

std::map<int, NumberedResidues> ResiduesByChain(const CFragment& fragment)
{
    std::map<int, NumberedResidues> chains;
    // A chain's residues mostly follow each other: its list is looked up
    // again only where the chain changes.
    NumberedResidues* pChain = nullptr;
    int chainNumber = 0;
    for (const auto& pMeta : fragment.m_metas)
        if (pMeta->IsClass(QV_PEPTIDE) || pMeta->IsClass(QV_NUCLEOTIDE)) {
            auto* pResidue = static_cast<CResidue*>(pMeta.get());
            if (pChain == nullptr || pResidue->m_chain != chainNumber) {
                chainNumber = pResidue->m_chain;
                pChain = &chains[chainNumber];
            }
            pChain->push_back({pResidue->m_residueNumber, pResidue});
        }
    // A file's chains are usually in order already.
    for (auto& [chain, residues] : chains)
        if (!std::is_sorted(residues.begin(), residues.end(), kNumberBefore))
            std::stable_sort(residues.begin(), residues.end(), kNumberBefore);
    return chains;
}

void Apply(const CResidueRange& range, const NumberedResidues& residues)
{
    auto it = std::lower_bound(residues.begin(), residues.end(), range.first,
                               [](const CNumberedResidue& residue, int32_t number) {
                                   return residue.number < number;
                               });
    for (; it != residues.end() && it->number <= range.last; ++it)
        it->pResidue->m_secondaryStructure = range.code;
}
} // namespace

// Each range reaches its residues by bisection in its chain, so that a file
// of many ranges costs as much as the residues the ranges hold.
int ApplyResidueRanges(const std::vector<CResidueRange>& ranges, CFragment& fragment)
{
    if (ranges.empty())
        return 0;
    const std::map<int, NumberedResidues> chains = ResiduesByChain(fragment);
    for (const CResidueRange& range : ranges) {
        const bool anyChain = range.chain == ' ' || range.chain == '\0';
        if (anyChain) {
            for (const auto& [chain, residues] : chains)
                Apply(range, residues);
        } else if (const auto found = chains.find(CPDBDictionary::ChainNumber(range.chain));
                   found != chains.end()) {
            Apply(range, found->second);
        }
    }
    return static_cast<int>(ranges.size());
}
