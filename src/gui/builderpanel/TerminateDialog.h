#pragma once

// Asks how the open chain ends of the focus molecule's peptides are capped:
// the C terminus as carboxylate (0) or carboxylic acid (1), the N terminus as
// ammonium (0) or amine (1).  The peptide page keeps one dialog, so the last
// choices show again at the next use.
#include <QDialog>

class QDialogButtonBox;
class QGroupBox;
class QRadioButton;

class CTerminateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CTerminateDialog(QWidget* pParent);

    // The program's button order on the button box; before every run.
    void ApplyStyle();
    int CTerminus() const;
    int NTerminus() const;

    QGroupBox* m_pCGroup = nullptr;
    QRadioButton* m_pCO2MinusButton = nullptr;
    QRadioButton* m_pCO2HButton = nullptr;
    QGroupBox* m_pNGroup = nullptr;
    QRadioButton* m_pNH3PlusButton = nullptr;
    QRadioButton* m_pNH2Button = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;
};
