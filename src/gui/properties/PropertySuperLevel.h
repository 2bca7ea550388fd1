#pragma once

// The property page of a picked substituent point.
// Until its page is built it stays blank and its refresh shows nothing.
#include "gui/properties/PropertyLevel.h"

class CPropertySuperLevel : public CPropertyLevel
{
public:
    CPropertySuperLevel() = default;
    void Update() override;
};
