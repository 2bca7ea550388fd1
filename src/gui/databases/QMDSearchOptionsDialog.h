#pragma once

// The search options of the molecular database: its directories, the
// calculation methods accepted, the kind of search and the spectra an entry
// must have ("QCDDirectoryMask", "QCDFilters2", "QCDMask").  Only the shown
// boxes' bits survive OK: the words are reduced to them when the sheet opens
// (methods) and when it is accepted (spectra).
#include "gui/common/NameDatabase.h"
#include "gui/databases/DBOptionsSheet.h"

class QRadioButton;

class CQMDSearchOptionsDialog : public CSearchOptionsDialog
{
    Q_OBJECT

public:
    // The method bits and kind byte the sheet shows.
    static constexpr uint32_t kShownFilters = 0xFF000113;
    // The spectra bits the sheet shows: calculated and experimental IR.
    static constexpr uint32_t kShownData = 0x101;

    explicit CQMDSearchOptionsDialog(QWidget* pParent,
                                     const CNameDatabase& index = MoleculeNameIndex());

public slots:
    void accept() override;
    void Method321GStateChanged(int state);
    void Method631GStarStateChanged(int state);
    void Method6311PlusGStarStarStateChanged(int state);
    void MethodEDF1_631GStarStateChanged(int state);
    void MethodB3LYP_631GStarStateChanged(int state);
    void MethodB3LYP_6311PlusGStarStarStateChanged(int state);
    void MethodMP2_631GStarStateChanged(int state);
    void MethodMP2_6311PlusGStarStarStateChanged(int state);
    void MethodG3_MP2StateChanged(int state);
    void MethodOtherStateChanged(int state);
    void StructureClicked(bool checked);
    void NameClicked(bool checked);
    void FormulaClicked(bool checked);
    void WeightClicked(bool checked);
    void IsomerClicked(bool checked);
    void CalculatedIRStateChanged(int state);
    void ExperimentalIRStateChanged(int state);
    void CalculatedUVStateChanged(int state);
    void ExperimentalUVStateChanged(int state);
    void CalculatedNMRStateChanged(int state);
    void ExperimentalNMRStateChanged(int state);

private:
    void AddMethodBoxes();
    void AddKindButtons();
    void AddSpectraBoxes();
    QRadioButton* AddKind(const char* objectName, const char* text, uint32_t kind,
                          void (CQMDSearchOptionsDialog::*slot)(bool));
    // A kind button pressed: its kind replaces the whole kind byte.
    void ChooseKind(bool checked, uint32_t kind);

    QCheckBox* m_p321G = nullptr;
    QCheckBox* m_p631GStar = nullptr;
    QCheckBox* m_p6311PlusGStarStar = nullptr;
    QCheckBox* m_pEDF1_631GStar = nullptr;
    QCheckBox* m_pB3LYP_631GStar = nullptr;
    QCheckBox* m_pB3LYP_6311PlusGStarStar = nullptr;
    QCheckBox* m_pMP2_631GStar = nullptr;
    QCheckBox* m_pMP26311PlusGStarStar = nullptr;
    QCheckBox* m_pG3_MP2 = nullptr;
    QCheckBox* m_pOther = nullptr;
    QGroupBox* m_pSearchByGroup = nullptr;
    QRadioButton* m_pStructure = nullptr;
    QRadioButton* m_pName = nullptr;
    QRadioButton* m_pFormula = nullptr;
    QRadioButton* m_pWeight = nullptr;
    QRadioButton* m_pIsomer = nullptr;
    QGroupBox* m_pLimitSearchGroup = nullptr;
    QCheckBox* m_pCalculatedIR = nullptr;
    QCheckBox* m_pExperimentalIR = nullptr;
    QCheckBox* m_pCalculatedUV = nullptr;
    QCheckBox* m_pExperimentalUV = nullptr;
    QCheckBox* m_pCalculatedNMR = nullptr;
    QCheckBox* m_pExperimentalNMR = nullptr;
};
