#include "gui/builderpanel/ExpertBuild.h"

CExpertBuild::CExpertBuild(QWidget* pParent) : QWidget(pParent)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
}

void CExpertBuild::ExpertTriggered(QAction*)
{
    emit iconChanged(m_pIcon, QString());
    emit fragmentChanged();
    emit clicked();
}

void CExpertBuild::cycleAttachment() {}
