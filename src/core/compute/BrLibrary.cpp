/*
 * Passes a geometry to an external library and stores the fold numbers it returns on the links and
 * atoms. SelectDefaultFolds drives one round: create the library's molecule, fill it with
 * SendStructure, read the result with TakeFolds, free it. The handle in m_molecule is shared by
 * these steps and is valid only during that call, so two calls on the one instance must not
 * overlap.
 */
#include "core/compute/BrLibrary.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"

#include <new>
#include <vector>

namespace {

constexpr const char* kSourceFile = "VUZovu/BrLibrary";

} // namespace

// The count also serves as a filter: 0 means a kind of constraint that SendStructure does not pass
// on.
int ConstraintAtomCount(const CConstraint& constraint)
{
    if (constraint.MatchesMask(QV_DISTANCE_CONSTRAINT))
        return 2;
    if (constraint.MatchesMask(QV_ANGLE_CONSTRAINT))
        return 3;
    if (constraint.MatchesMask(QV_DIHEDRAL_CONSTRAINT))
        return 4;
    return 0;
}

CBrLibrary::CBrLibrary(const std::string& libraryName)
    : m_library(libraryName, "File: KVBr.dll is missing.", "File: KVBr.dll is out of date.",
                kSourceFile)
{
    // The pointers filled here are called only after IsAvailable has agreed.
    m_library.Resolve("BR_createMolecule", m_pC_createMolecule);
    m_library.Resolve("BR_freeMolecule", m_pC_freeMolecule);
    m_library.Resolve("BR_setAtom", m_pC_setAtom);
    m_library.Resolve("BR_setBond", m_pC_setBond);
    m_library.Resolve("BR_setConstraint", m_pC_setConstraint);
    m_library.Resolve("BR_selectBR2", m_pC_selectBR2);
}

CBrLibrary& CBrLibrary::Instance()
{
    static CBrLibrary s_library;
    return s_library;
}

bool CBrLibrary::SelectDefaultFolds(CGeometry& geometry, int rule, CMsgStack& messages)
{
    // Without the library the geometry is left untouched and the caller gets false.
    if (!IsAvailable(messages))
        return false;
    m_molecule = m_pC_createMolecule(static_cast<int>(geometry.m_atoms.size()),
                                     static_cast<int>(geometry.m_links.size()),
                                     geometry.CountConstraints());
    SendStructure(geometry);
    TakeFolds(geometry, rule);
    m_pC_freeMolecule(m_molecule);
    m_molecule = 0;
    return true;
}

void CBrLibrary::SendStructure(CGeometry& geometry) const
{
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i) {
        CCenter& atom = *geometry.m_atoms[i];
        // The serial becomes the atom's index from 0. Bonds and constraints below name their atoms
        // by it, so this loop must run first.
        atom.m_serial = static_cast<int32_t>(i);
        double xyz[3];
        atom.GetPosition(xyz);
        m_pC_setAtom(m_molecule, static_cast<int>(i), atom.m_element, atom.m_frozen, 0, xyz[0],
                     xyz[1], xyz[2]);
    }
    for (size_t i = 0; i < geometry.m_links.size(); ++i) {
        const CLink& link = *geometry.m_links[i];
        m_pC_setBond(m_molecule, static_cast<int>(i), link.AtomA()->m_serial,
                     link.AtomB()->m_serial, link.m_bondType);
    }
    // Counts only the constraints sent, so skipped ones leave no gaps in the numbering.
    int number = 0;
    for (const auto& pConstraint : geometry.m_constraints) {
        const int count = ConstraintAtomCount(*pConstraint);
        if (count == 0)
            continue;
        // Unused places stay -1: a distance between atoms 3 and 7 is sent as 3, 7, -1, -1. A
        // missing or null parent also gives -1.
        int atoms[4] = {-1, -1, -1, -1};
        const auto& parents = pConstraint->Parents();
        for (size_t k = 0; k < parents.size() && k < static_cast<size_t>(count); ++k)
            atoms[k] = parents[k] != nullptr ? parents[k]->m_serial : -1;
        m_pC_setConstraint(m_molecule, number++, atoms[0], atoms[1], atoms[2], atoms[3],
                           pConstraint->m_value, pConstraint->m_endValue);
    }
}

void CBrLibrary::TakeFolds(CGeometry& geometry, int rule) const
{
    std::vector<int> bondFolds;
    std::vector<int> atomFolds;
    try {
        // Both arrays are sized before the library writes into them, one entry per link and per
        // atom in the order they were sent. Catching a failed allocation here lets
        // SelectDefaultFolds go on to free the molecule.
        bondFolds.assign(geometry.m_links.size(), 0);
        atomFolds.assign(geometry.m_atoms.size(), 0);
    } catch (const std::bad_alloc&) {
        return; // the folds stay as they were
    }
    int scratch = 0;
    // The library needs somewhere to write its fourth argument; the value is not used afterwards.
    m_pC_selectBR2(m_molecule, bondFolds.data(), atomFolds.data(), &scratch, rule);
    for (size_t i = 0; i < geometry.m_links.size(); ++i) {
        CLink& link = *geometry.m_links[i];
        // Only a real difference marks the geometry as changed, so a repeated run with the same
        // result does not.
        if (link.Fold() != bondFolds[i]) {
            link.SetFold(bondFolds[i]);
            geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
        }
    }
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i) {
        CCenter& atom = *geometry.m_atoms[i];
        if (atom.m_fold != atomFolds[i]) {
            atom.m_fold = atomFolds[i];
            geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
        }
    }
}

// Resets the folds without the library, and, unlike TakeFolds, makes no SetModified call of its
// own.
void CBrLibrary::ClearFolds(CGeometry& geometry)
{
    for (auto& pAtom : geometry.m_atoms)
        pAtom->m_fold = 0;
    for (auto& pLink : geometry.m_links)
        pLink->SetFold(0);
}
