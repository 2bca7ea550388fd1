#pragma once

// The SMILES entry dialog: OK reads the typed structure, exactly as typed,
// into the builder's SMILES fragment and closes only when the reader had
// nothing to say; its message otherwise replaces the "Errors" box and the
// dialog stays open with the string for correction.
#include <QDialog>

class QDialogButtonBox;
class QGroupBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSpacerItem;
class QTextEdit;
class QVBoxLayout;

// The dialog's widgets, laid out as the form SmilesDialogClass.
class SmilesDialogClass
{
public:
    void setupUi(QDialog* pDialog);

    QVBoxLayout* vboxLayout = nullptr;
    QVBoxLayout* vboxLayout1 = nullptr;
    QVBoxLayout* vboxLayout2 = nullptr;
    QHBoxLayout* hboxLayout = nullptr;
    QLabel* label = nullptr;
    QSpacerItem* spacerItem = nullptr;
    QLineEdit* m_pSmilesInput = nullptr;
    QGroupBox* groupBox = nullptr;
    QGridLayout* gridLayout = nullptr;
    QTextEdit* m_pErrorText = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;
};

class CSmilesDialog : public QDialog, public SmilesDialogClass
{
    Q_OBJECT

public:
    explicit CSmilesDialog(QWidget* pParent);

public slots:
    void accept() override;
    void reject() override;
};
