#pragma once

#include <QToolButton>

#include <string>

class CNucleotideBuild;
class QAction;

// A base button of the nucleotide page: its letter is the text of a
// checkable action owned by the page, and a press reaches the page's
// NucleotideTriggered.
class CNucleotideToggle : public QToolButton
{
    Q_OBJECT

public:
    CNucleotideToggle(const std::string& name, const QString& letter, int code,
                      CNucleotideBuild* pPage);

    std::string m_name; // the base's name, "Adenine (A)"
    int m_code = 0;     // 1..5 = A, G, T, C, U
    QAction* m_pAction = nullptr;
};
