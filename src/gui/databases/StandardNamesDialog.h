#pragma once

// The standard-names popup of the status bar: the database entries that
// match the focus molecule.
#include <QWidget>

#include <string>

class CMolecule;
class QListWidget;

class CStandardNamesDialog : public QWidget
{
    Q_OBJECT

public:
    explicit CStandardNamesDialog(QWidget* pMainWindow);

    // Fills the list with the name the index gave the molecule; a null
    // molecule or an empty name leaves it empty.
    void SetEntry(const CMolecule* pMolecule, const std::string& name);
    QSize sizeHint() const override;
    int EntryCount() const;

private:
    QListWidget* m_pList = nullptr;
};
