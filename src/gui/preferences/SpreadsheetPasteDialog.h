#pragma once

// The question the spreadsheet's paste asks when the clipboard holds both
// molecules and text: which of the two to paste.  Made for one question.
#include <QDialog>

class QDialogButtonBox;
class QPushButton;

class CSpreadsheetPasteDialog : public QDialog
{
    Q_OBJECT

public:
    // Results of the modal run; a rejection (Cancel, Escape) gives 0.
    static constexpr int kPasteText = 2;
    static constexpr int kPasteMolecules = 3;

    explicit CSpreadsheetPasteDialog(QWidget* pParent);

    QPushButton* PasteTextButton() const { return m_pPasteText; }
    QPushButton* PasteMoleculesButton() const { return m_pPasteMolecules; }

public slots:
    void sPasteText();
    void sPasteMolecules();

private:
    QPushButton* m_pPasteText = nullptr;
    QPushButton* m_pPasteMolecules = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;
};
