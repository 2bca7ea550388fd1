#include "gui/document/DocumentJobFailures.h"

#include "core/molecule/Molecule.h"
#include "gui/document/QuorDoc.h"

#include <cstdint>

CListFailures DocumentJobFailures(const CQuorDoc& document)
{
    CListFailures failures;
    for (int i = 0; i < document.MoleculeCount(); ++i) {
        const CMolecule* pMolecule = document.GetMolecule(i);
        failures.Add(static_cast<uint32_t>(pMolecule->m_jobLog.m_status),
                     pMolecule->m_jobLog.FirstText(), pMolecule->GetPath());
    }
    return failures;
}
