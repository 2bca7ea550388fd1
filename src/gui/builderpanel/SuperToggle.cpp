/*
 * Ties a tool button to a checkable action owned by the page, and passes the button's triggered
 * signal with that action to the page's QAction overload of SuperTriggered.
 */
#include "gui/builderpanel/SuperToggle.h"

#include "gui/builderpanel/SuperBuild.h"

#include <QAction>

CSuperToggle::CSuperToggle(const std::string& name, const QString& text, int family,
                           CSuperBuild* pPage)
    : QToolButton(nullptr), m_name(name), m_family(family)
{
    m_pAction = new QAction(text, pPage);
    m_pAction->setCheckable(true);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setDefaultAction(m_pAction);
    connect(this, &QToolButton::triggered, pPage,
            qOverload<QAction*>(&CSuperBuild::SuperTriggered));
}
