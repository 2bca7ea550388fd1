#include "core/biopolymers/ResidueRanges.h"

#include "core/model/Fragment.h"
#include "core/model/Residue.h"
#include "core/storage/EntityClass.h"

int ApplyResidueRanges(const std::vector<CResidueRange>& ranges, CFragment& fragment)
{
    for (const CResidueRange& range : ranges) {
        for (const auto& pMeta : fragment.m_metas) {
            if (!pMeta->IsClass(QV_PEPTIDE) && !pMeta->IsClass(QV_NUCLEOTIDE))
                continue;
            auto* pResidue = static_cast<CResidue*>(pMeta.get());
            if (pResidue->m_residueNumber >= range.first && pResidue->m_residueNumber <= range.last)
                pResidue->m_secondaryStructure = range.code;
        }
    }
    return static_cast<int>(ranges.size());
}
