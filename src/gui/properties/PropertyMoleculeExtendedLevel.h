#pragma once

// The "Molecule Utilities" page: the focus molecule's notes, whole-molecule
// repairs and clean-ups (colours, model styles, hydrogens, bonds, peptides,
// coordinates, features, mirror image, default folds) and the document's
// "Global Model" switch, which makes those act on every molecule.
#include "gui/properties/PropertyLevel.h"

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QPushButton;

class CPropertyMoleculeExtendedLevel : public CPropertyLevel
{
    Q_OBJECT

public:
    CPropertyMoleculeExtendedLevel();

    // Refills the notes and the switch and enables what the document's lock
    // allows.  Writes nothing.
    void Update() override;

    QLineEdit* NotesEdit() const { return m_pNotes; }
    QPushButton* ResetColorsButton() const { return m_pResetColors; }
    QPushButton* ResetModelButton() const { return m_pResetModel; }
    QPushButton* GrowHydrogensButton() const { return m_pGrowHydrogens; }
    QPushButton* GrowBondsButton() const { return m_pGrowBonds; }
    QPushButton* RegisterPeptidesButton() const { return m_pRegisterPeptides; }
    QPushButton* ReplaceCoordinatesButton() const { return m_pReplaceCoordinates; }
    QPushButton* RegisterCFDsButton() const { return m_pRegisterCFDs; }
    QPushButton* EnantiomerButton() const { return m_pEnantiomer; }
    QPushButton* DefaultFoldsButton() const { return m_pDefaultFolds; }
    QCheckBox* GlobalModelBox() const { return m_pGlobalModel; }

public slots:
    void notesEditingFinished();
    void resetColorsClicked();
    void resetModelClicked();
    void growHydrogensClicked();
    void growBondsClicked();
    void registerPeptidesClicked();
    void replaceCoordinatesClicked();
    void registerCFDsClicked();
    void globalModelsStateChanged(int state);
    void enantiomerClicked();
    void defaultFoldsClicked();

private:
    QPushButton* AddButton(const QString& text, int row, int column,
                           void (CPropertyMoleculeExtendedLevel::*slot)());
    // The buttons that change structures, which a lock disables.
    void EnableStructureButtons(bool enabled);

    QGridLayout* m_pLayout = nullptr;
    QLineEdit* m_pNotes = nullptr;
    QPushButton* m_pResetColors = nullptr;
    QPushButton* m_pResetModel = nullptr;
    QPushButton* m_pGrowHydrogens = nullptr;
    QPushButton* m_pGrowBonds = nullptr;
    QPushButton* m_pRegisterPeptides = nullptr;
    QPushButton* m_pReplaceCoordinates = nullptr;
    QPushButton* m_pRegisterCFDs = nullptr;
    QPushButton* m_pEnantiomer = nullptr;
    QPushButton* m_pDefaultFolds = nullptr;
    QCheckBox* m_pGlobalModel = nullptr;
};
