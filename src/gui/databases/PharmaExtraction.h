#pragma once

// One pharmacophore model per ligand of a biopolymer complex: the ligand's
// features, perceived on the ligand alone with its hydrogens completed, are
// tested against the receptor, and the options word decides which features
// and which structures the model keeps.
#include "core/model/CFDList.h"

#include <cstdint>
#include <memory>

class CMolecule;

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

// The model of the het group at position `ligand` of the source's group list,
// in a molecule of its own (unnamed, View mode).  A position that is not a
// het group, or a het group without atoms, gives the copied complex without
// features.  Reads the source only.
std::unique_ptr<CMolecule> BuildLigandModel(const CMolecule& source, int ligand, uint32_t options);

// The features of that het group perceived on the group alone, with its
// hydrogens completed; none for a position that is not a het group.
CCFDList LigandFeatures(const CMolecule& source, int ligand);
