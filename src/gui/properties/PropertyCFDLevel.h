#pragma once

// The property page of a picked pharmacophore feature or feature group.
// Until its page is built it stays blank and its refresh shows nothing.
#include "gui/properties/PropertyLevel.h"

class CPropertyCFDLevel : public CPropertyLevel
{
public:
    CPropertyCFDLevel() = default;
    void Update() override;
};
