#include "gui/preferences/ColorPanel.h"

#include <QLabel>

CColorPanel::CColorPanel(QWidget* pMainWindow) : QDockWidget(tr("Colors"), pMainWindow)
{
    setObjectName("ColorPanel");
    setWidget(new QLabel(this));
}

void CColorPanel::SetColorTarget(uint32_t classLo, uint32_t classHi)
{
    m_target = (static_cast<uint64_t>(classHi) << 32) | classLo;
}

std::string CColorPanel::TargetColorName() const
{
    constexpr uint64_t kBuilderPreview = 0x20000000;
    return m_target == kBuilderPreview ? "Custom Builder" : std::string();
}

void CColorPanel::showEvent(QShowEvent* pEvent)
{
    QDockWidget::showEvent(pEvent);
    emit shown();
}

void CColorPanel::hideEvent(QHideEvent* pEvent)
{
    QDockWidget::hideEvent(pEvent);
    emit hidden();
}
