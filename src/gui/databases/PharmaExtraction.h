#pragma once

// One pharmacophore model per ligand of a biopolymer complex: the ligand's
// features, perceived on the ligand alone with its hydrogens completed, are
// tested against the receptor, and the options word decides which features
// and which structures the model keeps.
#include "core/model/CFDList.h"

#include <cstdint>
#include <memory>

class CMolecule;
class CComplexIndex;
class CLigandSourceAtoms;

// Bits of the options word (the preference PharmaOptions).
namespace PharmaOption {
constexpr uint32_t kHydrophobes = 0x1;
constexpr uint32_t kHydrogenBondCentres = 0x2;
constexpr uint32_t kLigand = 0x4;
constexpr uint32_t kEnvironment = 0x8;
constexpr uint32_t kExcludedVolumes = 0x10;
constexpr uint32_t kBiopolymer = 0x20;
constexpr uint32_t kGrowHydrogens = 0x40;
constexpr uint32_t kRepairBonds = 0x80;
} // namespace PharmaOption

// Builds the models of one source's ligands.  Each model copies only the part
// of the complex it can keep or its builder can search, unless it keeps the
// whole biopolymer; what is found out about the source once serves every
// ligand.  The source must not change while the builder lives.
class CLigandModelBuilder
{
public:
    explicit CLigandModelBuilder(const CMolecule& source);
    ~CLigandModelBuilder();
    CLigandModelBuilder(const CLigandModelBuilder&) = delete;
    CLigandModelBuilder& operator=(const CLigandModelBuilder&) = delete;

    // As BuildLigandModel and LigandFeatures below.
    std::unique_ptr<CMolecule> Build(int ligand, uint32_t options);
    CCFDList Features(int ligand);

private:
    // Made on first use: a model that keeps the whole complex needs neither.
    const CComplexIndex& Index();
    const CLigandSourceAtoms& Atoms();

    const CMolecule& m_source;
    std::unique_ptr<CComplexIndex> m_pIndex;
    std::unique_ptr<CLigandSourceAtoms> m_pAtoms;
};

// The model of the het group at position `ligand` of the source's group list,
// in a molecule of its own (unnamed, View mode).  A position that is not a
// het group, or a het group without atoms, gives the copied complex without
// features.  Reads the source only.
std::unique_ptr<CMolecule> BuildLigandModel(const CMolecule& source, int ligand, uint32_t options);

// The features of that het group perceived on the group alone, with its
// hydrogens completed; none for a position that is not a het group.
CCFDList LigandFeatures(const CMolecule& source, int ligand);
