#pragma once

// The property page of a picked peptide residue.
// Until its page is built it stays blank and its refresh shows nothing.
#include "gui/properties/PropertyLevel.h"

class CPropertyPeptideLevel : public CPropertyLevel
{
public:
    CPropertyPeptideLevel() = default;
    void Update() override;
};
