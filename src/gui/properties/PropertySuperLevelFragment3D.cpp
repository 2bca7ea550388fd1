/*
 * Turns a mouse press on the fragment preview into a request to change the attachment bond. The
 * press goes to the base widget first, then a pick at the cursor decides whether cycleAttachment
 * is sent.
 */
#include "gui/properties/PropertySuperLevelFragment3D.h"

#include "core/render/ColorTable.h"
#include "gui/common/DocumentWindow.h"
#include "gui/document/QuorSession.h"
#include "gui/view/GLWorkspace.h"

#include <QMouseEvent>

namespace {

// The colour editor's target class of the fragment previews' background.
constexpr int kPreviewBackgroundTarget = 0x20000000;

} // namespace

// m_pBackground points at the colour inside the table entry, not at a copy, so that entry must
// stay in place while the preview uses it.
CPropertySuperLevelFragment3D::CPropertySuperLevelFragment3D(QWidget* pParent) : CGLWidget(pParent)
{
    // The same background as the builder's preview: "Custom Builder".
    if (const CColorEntry* pEntry = g_colorTable.FindByName("Custom Builder"))
        m_pBackground = &pEntry->m_color;
}

QSize CPropertySuperLevelFragment3D::sizeHint() const
{
    return {240, 180};
}

void CPropertySuperLevelFragment3D::mousePressEvent(QMouseEvent* pEvent)
{
    CDocumentWindow* pWindow = CQuorSession::MainWindow();
    if (pWindow != nullptr && pWindow->IsColorPanelVisible())
        pWindow->UpdateColorPanel(kPreviewBackgroundTarget);
    const CMouseState state = DecodeMouseEvent(pEvent->buttons(), pEvent->modifiers());
    CGLWidget::mousePressEvent(pEvent);
    // A mouse handler runs outside painting, so the GL context is made current before the pick.
    makeCurrent();
    PickBuffer buffer{};
    const int hitCount = SelectAt(pEvent->position().toPoint(), state.m_code, buffer);
    // No hit means the background was pressed, and no signal is sent.
    if (hitCount <= 0)
        return;
    emit cycleAttachment(AttachmentLabel(buffer, hitCount));
}

void CPropertySuperLevelFragment3D::mouseReleaseEvent(QMouseEvent* pEvent)
{
    CGLWidget::mouseReleaseEvent(pEvent);
}
