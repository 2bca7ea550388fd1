/*
 * Wires one residue button to its page: the code becomes the text of its default action, and the
 * button's triggered signal hands that action to the page's slot.
 */
#include "gui/builderpanel/PeptideToggle.h"

#include "gui/builderpanel/PeptideBuild.h"

#include <QAction>

CPeptideToggle::CPeptideToggle(const std::string& name, const QString& code, int index,
                               CPeptideBuild* pPage)
    : QToolButton(nullptr), m_name(name), m_index(index)
{
    m_pAction = new QAction(code, pPage);
    m_pAction->setCheckable(true);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setDefaultAction(m_pAction);
    connect(this, &QToolButton::triggered, pPage,
            qOverload<QAction*>(&CPeptideBuild::PeptideTriggered));
}
