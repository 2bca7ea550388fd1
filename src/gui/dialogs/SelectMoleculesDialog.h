#pragma once

// The question before a molecule list is exported: every molecule of the
// document, or only the current one.
#include <QDialog>

class QRadioButton;

class CSelectMoleculesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CSelectMoleculesDialog(QWidget* pParent);

    // "Write all molecules" is checked (also when the dialog was never shown).
    bool WriteAll() const;

private:
    QRadioButton* m_pAll = nullptr;
    QRadioButton* m_pCurrent = nullptr;
};
