#include "gui/common/NameIndexLookup.h"

#include "gui/common/NameDatabase.h"

bool CNameIndexLookup::LookupName(const std::string& smiles, std::string& name, uint32_t& cas) const
{
    // The index normalises the key in place; the caller's text stays as it is.
    std::string key = smiles;
    return m_rIndex.LookupName(key, name, cas);
}

bool CNameIndexLookup::LookupHeat(const std::string& smiles, double& heatKJPerMol) const
{
    std::string key = smiles;
    return m_rIndex.LookupHeat(key, heatKJPerMol);
}

void RegisterMoleculeNameLookup()
{
    static const CNameIndexLookup lookup(MoleculeNameIndex());
    RegisterNameLookup(&lookup);
}
