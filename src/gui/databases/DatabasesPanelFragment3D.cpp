/*
 * Ties the GL preview to the global colour table: the constructor hands the base widget a pointer
 * to the entry's colour, and a press goes to the colour panel, if visible, before the widget's own
 * handling.
 */
#include "gui/databases/DatabasesPanelFragment3D.h"

#include "core/render/ColorTable.h"
#include "gui/common/DocumentWindow.h"
#include "gui/document/QuorSession.h"

#include <QMouseEvent>

namespace {
// The colour panel's target of the database previews' background.
constexpr int kDatabasePreviewTarget = 0x2000000;
} // namespace

CDatabasesPanelFragment3D::CDatabasesPanelFragment3D(QWidget* pParent) : CGLWidget(pParent)
{
    // Holds the address, not a copy, so the entry must stay in place while the preview uses it.
    if (const CColorEntry* pEntry = g_colorTable.FindByName("DB Background"))
        m_pBackground = &pEntry->m_color;
}

QSize CDatabasesPanelFragment3D::sizeHint() const
{
    return {240, 180};
}

void CDatabasesPanelFragment3D::mousePressEvent(QMouseEvent* pEvent)
{
    CDocumentWindow* pWindow = CQuorSession::MainWindow();
    if (pWindow != nullptr && pWindow->IsColorPanelVisible())
        pWindow->UpdateColorPanel(kDatabasePreviewTarget);
    CGLWidget::mousePressEvent(pEvent);
}
