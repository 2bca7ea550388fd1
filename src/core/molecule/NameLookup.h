#pragma once

#include <cstdint>
#include <string>

// What the molecule library asks of a database of known compounds by
// SMILES: its name, CAS number and heat of formation.  The database lives in
// a layer above this one, which fills the seam at start-up with one
// registration call; until then every look-up finds nothing.
class CNameLookup
{
public:
    virtual ~CNameLookup() = default;
    // The compound's name and CAS number (0 when it has none); false, both
    // untouched, for an unknown compound.
    virtual bool LookupName(const std::string& smiles, std::string& name, uint32_t& cas) const = 0;
    // The heat of formation in kJ/mol; false for an unknown compound and
    // for one without a stored heat.
    virtual bool LookupHeat(const std::string& smiles, double& heatKJPerMol) const = 0;
};

// Makes the look-up the program-wide one (null removes it).  The caller
// keeps it alive while it is registered.
void RegisterNameLookup(const CNameLookup* pLookup);
// The registered look-up, or null.
const CNameLookup* RegisteredNameLookup();
