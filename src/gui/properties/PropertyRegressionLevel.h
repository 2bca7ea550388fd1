#pragma once

// The property page of a picked regression.
// Until its page is built it stays blank and its refresh shows nothing.
#include "gui/properties/PropertyLevel.h"

class CPropertyRegressionLevel : public CPropertyLevel
{
public:
    CPropertyRegressionLevel() = default;
    void Update() override;
};
