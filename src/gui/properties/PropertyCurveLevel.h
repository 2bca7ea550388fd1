#pragma once

// The property page of a picked plot curve.
// Until its page is built it stays blank and its refresh shows nothing.
#include "gui/properties/PropertyLevel.h"

class CPropertyCurveLevel : public CPropertyLevel
{
public:
    CPropertyCurveLevel() = default;
    void Update() override;
};
