#pragma once

// The property page of one picked bond.
// Until its page is built it stays blank and its refresh shows nothing.
#include "gui/properties/PropertyLevel.h"

class CPropertyBondLevel : public CPropertyLevel
{
public:
    CPropertyBondLevel() = default;
    void Update() override;
};
