#pragma once

// The property page of a picked surface or slice.
// Until its page is built it stays blank and its refresh shows nothing.
#include "gui/properties/PropertyLevel.h"

class CPropertySurfaceLevel : public CPropertyLevel
{
public:
    CPropertySurfaceLevel() = default;
    void Update() override;
};
