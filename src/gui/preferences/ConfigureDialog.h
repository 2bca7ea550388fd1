#pragma once

// The label configuration dialog of the Model menu: which label each atom
// carries, which other objects are labelled and shown, and how biopolymer
// ribbons are drawn and coloured, for the focus molecule (or every molecule
// while the document's global model is on).  All of these are bits of the
// molecule's display-model word; the dialog owns the bits of
// kLabelConfigurationMask and leaves every other bit alone.  The main window
// creates it on first use, keeps it and initialises it before every run.
#include <QDialog>

#include <cstdint>
#include <vector>

class QAbstractButton;
class QDialogButtonBox;
class QPushButton;
class QTabWidget;

class CConfigureDialog : public QDialog
{
    Q_OBJECT

public:
    // Lower word 0xF0BFBE00, upper word 0x0FFC6FFB.
    static constexpr uint64_t kLabelConfigurationMask = 0x0FFC6FFBF0BFBE00ULL;

    explicit CConfigureDialog(QWidget* pMainWindow);

    // Sets the controls from the focus molecule's word.  Without a current
    // document the controls keep what they showed last time.
    void Initialize();
    // The bits of the controls that are on, hidden and removed ones included.
    uint64_t CollectBits() const;
    // The focus molecule's configuration bits differ from the controls'.
    bool HasChanges() const;

    QPushButton* ApplyButton() const;
    QTabWidget* Tabs() const { return m_pTabs; }

public slots:
    void ApplyClicked();
    void OkClicked();
    void CancelClicked();
    void EnableApplyButton();
    void atomLabelClicked();
    void atomElementClicked();
    void atomMassNumberClicked();
    void atomRSClicked();
    void atomXTypeClicked();
    void atomMullikenChargeClicked();
    void atomElectrostaticChargeClicked();
    void atomNaturalChargeClicked();
    void atomStrandResLabelClicked();
    void atomHydrophobicityClicked();
    void atomExposedAreaClicked();
    void atomChemShiftClicked();
    void atomHashClicked();
    void atomFormalChargeClicked();

private:
    // One control and the display-word bit it stands for.
    struct CBitButton
    {
        QAbstractButton* m_pButton = nullptr;
        uint64_t m_bit = 0;
    };

    QWidget* BuildLabelsTab();
    QWidget* BuildObjectsTab();
    QWidget* BuildRibbonsTab();
    QWidget* BuildCFDsTab();
    // The clicked atom kind is the only one left on (or none, when the click
    // turned it off).
    void AtomKindClicked(int kind);
    // The first button of the group whose bit is set is checked alone; with
    // none set the group stays as it was, or, when clearWhenNone, shows none.
    static void CheckFirstSet(const std::vector<CBitButton>& group, uint64_t word,
                              bool clearWhenNone);

    QTabWidget* m_pTabs = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;
    std::vector<CBitButton> m_atomKinds; // in the order of the atom slots
    std::vector<CBitButton> m_checks;    // label, show and display check boxes
    std::vector<CBitButton> m_styles;
    std::vector<CBitButton> m_colorings;
    std::vector<QAbstractButton*> m_testOnly;
};
