#pragma once

// The style page: colour and model of the picked objects, in the panel's extended mode.
// Until its page is built it stays blank and its refresh shows nothing.
#include "gui/properties/PropertyLevel.h"

class CPropertyEntityLevel : public CPropertyLevel
{
public:
    CPropertyEntityLevel() = default;
    void Update() override;
};
