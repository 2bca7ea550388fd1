/*
 * Builds a fixed-size checkable tool button around one action and reports its clicks to the page's
 * ExpertTriggered; the shape and bond constructors add only their icon size.
 */
#include "gui/builderpanel/ExpertToggle.h"

#include "gui/builderpanel/ExpertBuild.h"

#include <QAction>
#include <QIcon>

CExpertToggle::CExpertToggle(const QString& imagePath, const QString& text, int code,
                             CExpertBuild* pPage, const QSize& iconSize)
    : QToolButton(nullptr), m_code(code), m_pIcon(std::make_unique<QIcon>(imagePath))
{
    // The page is the action's parent and so deletes it. ExpertTriggered finds the clicked toggle
    // by comparing this pointer, so each toggle needs an action of its own.
    m_pAction = new QAction(*m_pIcon, text, pPage);
    m_pAction->setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setDefaultAction(m_pAction);
    setIconSize(iconSize);
    connect(this, &QToolButton::triggered, pPage,
            static_cast<void (CExpertBuild::*)(QAction*)>(&CExpertBuild::ExpertTriggered));
}

CExpertToggle::~CExpertToggle() = default;

CHybridToggle::CHybridToggle(const QString& imagePath, const QString& text, int code,
                             CExpertBuild* pPage)
    : CExpertToggle(imagePath, text, code, pPage, QSize(34, 26))
{
}

CBondToggle::CBondToggle(const QString& imagePath, const QString& text, int code,
                         CExpertBuild* pPage)
    : CExpertToggle(imagePath, text, code, pPage, QSize(25, 22))
{
}
