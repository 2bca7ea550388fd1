#pragma once

// The property page of one picked atom.
// Until its page is built it stays blank and its refresh shows nothing.
#include "gui/properties/PropertyLevel.h"

class CPropertyAtomLevel : public CPropertyLevel
{
public:
    CPropertyAtomLevel() = default;
    void Update() override;
};
