#pragma once

// The property page of a picked measurement or constraint.
// Until its page is built it stays blank and its refresh shows nothing.
#include "gui/properties/PropertyLevel.h"

class CPropertyConstraintLevel : public CPropertyLevel
{
public:
    CPropertyConstraintLevel() = default;
    void Update() override;
};
