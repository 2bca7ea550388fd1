#pragma once

// The progress of pharmacophore extraction from the selected ligands of a
// molecule into a new document, shown modally while the extraction runs.
#include <QDialog>

#include <vector>

class CMolecule;
class CQuorDoc;
class QProgressBar;

class CPharmaProgressDialog : public QDialog
{
    Q_OBJECT

public:
    // The document receives the extracted pharmacophores; ligands are
    // indices into the source molecule's group entities.  Neither pointer is
    // the dialog's.
    CPharmaProgressDialog(CQuorDoc* pDocument, CMolecule* pSource, std::vector<int> ligands,
                          QWidget* pMainWindow);
    ~CPharmaProgressDialog() override;

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    void Extract();

    CQuorDoc* m_pDocument = nullptr;
    CMolecule* m_pSource = nullptr;
    std::vector<int> m_ligands;
    QProgressBar* m_pProgress = nullptr;
};
