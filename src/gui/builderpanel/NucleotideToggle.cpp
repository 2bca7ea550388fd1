/*
 * Creates the checkable action as a child of the page and makes it the button's default action, so
 * that a press emits triggered and reaches NucleotideTriggered with this action.
 */
#include "gui/builderpanel/NucleotideToggle.h"

#include "gui/builderpanel/NucleotideBuild.h"

#include <QAction>

CNucleotideToggle::CNucleotideToggle(const std::string& name, const QString& letter, int code,
                                     CNucleotideBuild* pPage)
    : QToolButton(nullptr), m_name(name), m_code(code)
{
    m_pAction = new QAction(letter, pPage);
    m_pAction->setCheckable(true);
    setDefaultAction(m_pAction);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    connect(this, &QToolButton::triggered, pPage,
            qOverload<QAction*>(&CNucleotideBuild::NucleotideTriggered));
}
