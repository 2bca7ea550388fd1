/*
 * Wraps a checkable action owned by the page in a fixed-size icon button and hands that action to
 * the page's EntryTriggered; the page is the connection's context, so the connection ends with it.
 */
#include "gui/builderpanel/SybylToggle.h"

#include "gui/builderpanel/EntryBuild.h"

#include <QAction>

CSybylToggle::CSybylToggle(const QString& iconPath, const QString& label, int typeCode,
                           CEntryBuild* pPage)
    : QToolButton(nullptr), m_typeCode(typeCode), m_icon(iconPath)
{
    m_pAction = new QAction(m_icon, label, pPage);
    m_pAction->setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setDefaultAction(m_pAction);
    setIconSize(QSize(44, 44));
    connect(this, &QToolButton::triggered, pPage,
            [pPage](QAction* pAction) { pPage->EntryTriggered(pAction); });
}
