#pragma once

// Whether retrieved PDB models go into a new document or into the current
// one: bit 0 of "PDBPostFilters", saved only when it changed.
#include <QDialog>

#include <cstdint>

class QDialogButtonBox;
class QGroupBox;
class QRadioButton;

class CPDBRetrieveOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CPDBRetrieveOptionsDialog(QWidget* pParent);

public slots:
    void accept() override;
    void NewDocumentClicked(bool checked);
    void CurrentDocumentClicked(bool checked);

private:
    QGroupBox* m_pRetrieveToGroup = nullptr;
    QRadioButton* m_pNewDocument = nullptr;
    QRadioButton* m_pCurrentDocument = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;
    uint32_t m_postFilters = 0;
};
