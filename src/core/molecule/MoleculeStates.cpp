/*
 * Takes a snapshot of each molecule's storage handle and change words before a save, then either
 * puts it back or lets the old handles go.
 */
#include "core/molecule/MoleculeStates.h"

#include "core/molecule/Molecule.h"

CMoleculeStates::CMoleculeStates(const std::vector<std::unique_ptr<CMolecule>>& molecules)
{
    for (const auto& pMolecule : molecules) {
        // The handle is copied before ReleaseStorage gives up the molecule's own.
        m_states.push_back({pMolecule.get(), pMolecule->m_fileHandle, pMolecule->m_modified,
                            pMolecule->m_geometry.m_modified, pMolecule->m_graphics.GetModified(),
                            pMolecule->m_entryIndex});
        pMolecule->ReleaseStorage();
    }
}

void CMoleculeStates::Restore()
{
    for (CState& state : m_states) {
        CMolecule& molecule = *state.m_pMolecule;
        molecule.ReleaseStorage();
        molecule.m_fileHandle = state.m_handle;
        molecule.m_modified = state.m_modified;
        molecule.m_geometry.m_modified = state.m_geometry;
        // Clearing first removes bits set during the save; the 64-bit word then returns as its low
        // and high halves.
        molecule.m_graphics.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
        molecule.m_graphics.SetModified(static_cast<uint32_t>(state.m_graphics),
                                        static_cast<uint32_t>(state.m_graphics >> 32));
        molecule.m_entryIndex = state.m_entryIndex;
    }
}

void CMoleculeStates::Forget()
{
    for (CState& state : m_states)
        state.m_handle.Detach();
}
