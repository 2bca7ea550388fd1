#pragma once

// The property page of a picked peptide residue: its amino acid and alpha
// carbon, and its secondary structure, which the page edits (also in a
// read-only document: it only changes how ribbons are drawn).
#include "gui/properties/PropertyLevel.h"
#include "gui/properties/PropertyPeptideLevelForm.h"

class CPeptide;

class CPropertyPeptideLevel : public CPropertyLevel
{
    Q_OBJECT

public:
    CPropertyPeptideLevel();

    // Shows the one picked peptide; otherwise the page keeps its texts.
    // Writes nothing.
    void Update() override;
    // The current document's one picked peptide, or null.
    static CPeptide* GetResidue();

    const Ui::PropertyPeptideLevel& Form() const { return m_form; }

public slots:
    void secondaryActivated(int index);

private:
    Ui::PropertyPeptideLevel m_form;
};
