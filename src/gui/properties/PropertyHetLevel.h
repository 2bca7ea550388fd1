#pragma once

// The property page of a picked het group (ligand): its het name.
#include "gui/properties/PropertyHetLevelForm.h"
#include "gui/properties/PropertyLevel.h"

class CHet;

class CPropertyHetLevel : public CPropertyLevel
{
    Q_OBJECT

public:
    CPropertyHetLevel();

    // Shows the one picked het group; otherwise the page keeps its text.
    void Update() override;
    // The current document's one picked het group, or null.
    static CHet* GetResidue();

    const Ui::PropertyHetLevel& Form() const { return m_form; }

private:
    Ui::PropertyHetLevel m_form;
};
