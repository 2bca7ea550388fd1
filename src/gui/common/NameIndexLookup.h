#pragma once

// A name index as the molecule library's look-up of known compounds, so that
// formulas and the core reach the database without a call upward.
#include "core/molecule/NameLookup.h"

class CNameDatabase;

class CNameIndexLookup : public CNameLookup
{
public:
    // The index must outlive the look-up.
    explicit CNameIndexLookup(const CNameDatabase& index) : m_rIndex(index) {}

    bool LookupName(const std::string& smiles, std::string& name, uint32_t& cas) const override;
    bool LookupHeat(const std::string& smiles, double& heatKJPerMol) const override;

private:
    const CNameDatabase& m_rIndex;
};

// Registers the look-up over the molecular database's name index as the
// program's; RegisterNameLookup(nullptr) removes it.
void RegisterMoleculeNameLookup();
