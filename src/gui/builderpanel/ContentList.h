#pragma once

// A fragment list of the builder: each row holds one molecule-list payload
// (clipboard format "Quorvat Molecule List R3").  A read-only list refuses
// changes.
#include <QListWidget>

class CContentList : public QListWidget
{
    Q_OBJECT

public:
    explicit CContentList(QWidget* pParent = nullptr);

    bool m_readOnly = false;

    // Not read-only and a current row.
    bool CanDelete() const;
    // Not read-only and the clipboard holds molecule-list data.
    bool CanPaste() const;
    // Adds the clipboard's molecule-list data as a new row, made current.
    void Paste();
};
