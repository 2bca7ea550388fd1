#pragma once

// The property page of a picked nucleotide: the kind of its base.
#include "gui/properties/PropertyLevel.h"
#include "gui/properties/PropertyNucleotideLevelForm.h"

class CNucleotide;

class CPropertyNucleotideLevel : public CPropertyLevel
{
    Q_OBJECT

public:
    CPropertyNucleotideLevel();

    // Shows the one picked nucleotide; otherwise the page keeps its text.
    void Update() override;
    // The current document's one picked nucleotide, or null.
    static CNucleotide* GetResidue();

    const Ui::PropertyNucleotideLevel& Form() const { return m_form; }

private:
    Ui::PropertyNucleotideLevel m_form;
};
