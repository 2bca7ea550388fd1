#include "core/biopolymers/ResidueRanges.h"

#include "core/biopolymers/PDBDictionary.h"
#include "core/model/Fragment.h"
#include "core/model/Residue.h"
#include "core/storage/EntityClass.h"

int ApplyResidueRanges(const std::vector<CResidueRange>& ranges, CFragment& fragment)
{
    for (const CResidueRange& range : ranges) {
        const bool anyChain = range.chain == ' ' || range.chain == '\0';
        const int chain = CPDBDictionary::ChainNumber(range.chain);
        for (const auto& pMeta : fragment.m_metas) {
            if (!pMeta->IsClass(QV_PEPTIDE) && !pMeta->IsClass(QV_NUCLEOTIDE))
                continue;
            auto* pResidue = static_cast<CResidue*>(pMeta.get());
            if (!anyChain && pResidue->m_chain != chain)
                continue;
            if (pResidue->m_residueNumber >= range.first && pResidue->m_residueNumber <= range.last)
                pResidue->m_secondaryStructure = range.code;
        }
    }
    return static_cast<int>(ranges.size());
}
