#pragma once

// Molecule libraries written by a test or a benchmark: a compound document
// whose molecule entries are saved by the program's own writer, with the
// stored conformers a molecule has.
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/molecule/Molecule.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"

#include <string>
#include <vector>

// Writes the molecules into a new document at path, one entry each under
// its name; false when any step fails.
inline bool WriteLibraryDocument(const std::string& path, const std::vector<CMolecule*>& molecules)
{
    CFileHandle document;
    if (document.Open(path, "w+", false) != OPEN_OK)
        return false;
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = document.OpenOrCreateMoleculeList(listHandle, names);
    bool ok = pList != nullptr;
    for (CMolecule* pMolecule : molecules) {
        if (!ok)
            break;
        CFileHandle entry;
        CMsgStack messages;
        ok = entry.OpenOrCreateChild(pMolecule->m_name, pList) && entry.WriteMarkerFile() &&
             pMolecule->Save(entry, messages) != 0;
        pMolecule->ReleaseStorage();
        entry.Reset();
    }
    listHandle.Detach();
    document.Close();
    return ok;
}

// Stores `count` conformers: conformer k moves every heavy atom by k * shift
// along x (hydrogens follow when a conformer is selected).
inline void AddShiftedConformers(CMolecule& molecule, int count, double shift)
{
    std::vector<double> rows;
    int heavy = 0;
    for (int k = 0; k < count; ++k) {
        heavy = 0;
        for (const auto& pAtom : molecule.m_geometry.m_atoms) {
            if (pAtom->m_element < 2)
                continue;
            double p[3];
            pAtom->GetPosition(p);
            p[0] += k * shift;
            rows.insert(rows.end(), p, p + 3);
            ++heavy;
        }
    }
    molecule.m_properties.SetValues("CONF_COORDS", count, 3 * heavy, rows.data());
    molecule.m_modified |= static_cast<uint32_t>(CHANGE_PROPERTIES); // saved with the molecule
}
