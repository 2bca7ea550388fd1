#pragma once

// The property page of a picked plot.
// Until its page is built it stays blank and its refresh shows nothing.
#include "gui/properties/PropertyLevel.h"

class CPropertyPlotLevel : public CPropertyLevel
{
public:
    CPropertyPlotLevel() = default;
    void Update() override;
};
