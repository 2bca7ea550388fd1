#pragma once

// The standard-names popup of the status bar: the database entries that
// match the focus molecule.
#include <QWidget>

#include <string>

class CMolecule;
class QListWidget;
struct CNameEntry;

class CStandardNamesDialog : public QWidget
{
    Q_OBJECT

public:
    explicit CStandardNamesDialog(QWidget* pMainWindow);

    // Fills the list from the entry found for the molecule; both may be null.
    void SetEntry(const CMolecule* pMolecule, const CNameEntry* pEntry);
    QSize sizeHint() const override;
    int EntryCount() const;

private:
    QListWidget* m_pList = nullptr;
};
