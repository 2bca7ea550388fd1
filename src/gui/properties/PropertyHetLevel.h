#pragma once

// The property page of a picked het group (ligand).
// Until its page is built it stays blank and its refresh shows nothing.
#include "gui/properties/PropertyLevel.h"

class CPropertyHetLevel : public CPropertyLevel
{
public:
    CPropertyHetLevel() = default;
    void Update() override;
};
