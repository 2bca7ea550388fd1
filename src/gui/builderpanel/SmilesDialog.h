#pragma once

// The SMILES entry dialog: OK reads the typed structure into the builder's
// SMILES fragment and closes only when the reader had nothing to say; its
// message otherwise shows in the text area and the dialog stays open.
#include <QDialog>

class QPlainTextEdit;

class CSmilesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CSmilesDialog(QWidget* pParent);

    QPlainTextEdit* TextEdit() const { return m_pText; }

public slots:
    void accept() override;

private:
    QPlainTextEdit* m_pText = nullptr;
};
