#pragma once

#include <QToolButton>

#include <string>

class CPeptideBuild;
class QAction;

// A residue button of the peptide page: its three-letter code is the text of
// a checkable action owned by the page, and a press reaches the page's
// PeptideTriggered.
class CPeptideToggle : public QToolButton
{
    Q_OBJECT

public:
    CPeptideToggle(const std::string& name, const QString& code, int index, CPeptideBuild* pPage);

    std::string m_name; // the full label, "Glycine (gly, G)"
    int m_index = 0;    // 1..20, the residue order of the add operations
    QAction* m_pAction = nullptr;
};
