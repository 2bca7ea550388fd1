#pragma once

// The property page of a picked nucleotide.
// Until its page is built it stays blank and its refresh shows nothing.
#include "gui/properties/PropertyLevel.h"

class CPropertyNucleotideLevel : public CPropertyLevel
{
public:
    CPropertyNucleotideLevel() = default;
    void Update() override;
};
