#include "core/biopolymers/ResidueRanges.h"

#include "core/biopolymers/PDBDictionary.h"
#include "core/model/Fragment.h"
#include "core/model/Residue.h"
#include "core/storage/EntityClass.h"

#include <algorithm>
#include <map>

namespace {
// A chain's residues by ascending number, the fragment's order kept among equals.
using NumberedResidues = std::vector<CResidue*>;

bool NumberBefore(const CResidue* pA, const CResidue* pB)
{
    return pA->m_residueNumber < pB->m_residueNumber;
}

std::map<int, NumberedResidues> ResiduesByChain(const CFragment& fragment)
{
    std::map<int, NumberedResidues> chains;
    for (const auto& pMeta : fragment.m_metas)
        if (pMeta->IsClass(QV_PEPTIDE) || pMeta->IsClass(QV_NUCLEOTIDE)) {
            auto* pResidue = static_cast<CResidue*>(pMeta.get());
            chains[pResidue->m_chain].push_back(pResidue);
        }
    for (auto& [chain, residues] : chains)
        std::stable_sort(residues.begin(), residues.end(), NumberBefore);
    return chains;
}

void Apply(const CResidueRange& range, const NumberedResidues& residues)
{
    auto it = std::lower_bound(residues.begin(), residues.end(), range.first,
                               [](const CResidue* pResidue, int32_t number) {
                                   return pResidue->m_residueNumber < number;
                               });
    for (; it != residues.end() && (*it)->m_residueNumber <= range.last; ++it)
        (*it)->m_secondaryStructure = range.code;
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
