#pragma once

#include <QToolButton>

#include <string>

class CSuperBuild;
class QAction;

// A family button of the substituent page: its text is that of a checkable
// action owned by the page, and a press reaches the page's SuperTriggered.
class CSuperToggle : public QToolButton
{
    Q_OBJECT

public:
    CSuperToggle(const std::string& name, const QString& text, int family, CSuperBuild* pPage);

    std::string m_name; // the family's name, shown in the page heading
    int m_family = 0;   // index into the builder state's substituent list, 1..12
    QAction* m_pAction = nullptr;
};
