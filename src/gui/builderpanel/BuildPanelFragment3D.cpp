/*
 * Turns a mouse press on the 3-D preview into a choice of attachment point. The preview holds a
 * copy of the fragment: on the entry page the copy is changed and written back to the library,
 * while a substituent's label goes to its page by signal, which answers through cycleAttachment.
 */
#include "gui/builderpanel/BuildPanelFragment3D.h"

#include "core/builder/FragmentLibrary.h"
#include "core/model/Fragment.h"
#include "core/render/ColorTable.h"
#include "core/render/GL.h"
#include "gui/common/DocumentWindow.h"
#include "gui/document/QuorSession.h"
#include "gui/view/GLWorkspace.h"

#include <QMouseEvent>

namespace {

constexpr int kBuilderColorTarget = 0x20000000;

// The preview picks while it shows a library fragment the user may attach.
bool PreviewPicks(const CFragmentLibrary& library)
{
    if (library.m_builderKind == BUILD_ENTRY)
        return library.m_customIndex != 0 || library.m_useSmiles != 0;
    return library.m_builderKind == BUILD_SUBSTITUENT;
}

} // namespace

// The background points into the colour table instead of holding a copy, so a new colour shows at
// the next repaint.
CBuildPanelFragment3D::CBuildPanelFragment3D(QWidget* pParent) : CGLWidget(pParent)
{
    // The user recolours the preview's background as "Custom Builder".
    if (const CColorEntry* pEntry = g_colorTable.FindByName("Custom Builder"))
        m_pBackground = &pEntry->m_color;
}

QSize CBuildPanelFragment3D::sizeHint() const
{
    return {224, 120};
}

void CBuildPanelFragment3D::cycleAttachment(const std::string& label)
{
    if (!label.empty())
        (void)PreviewMolecule().SetAttachment(label);
    else
        (void)PreviewMolecule().CycleAttachment();
    update();
}

// Follows the numbering of UpdateDisplayStack: 0 is the SMILES fragment, which may be null, and an
// index below 0 or past the end gives null.
CFragment* CBuildPanelFragment3D::EntryTarget()
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    if (library.m_customIndex == 0)
        return library.m_pSmilesFragment.get();
    const auto index = static_cast<size_t>(library.m_customIndex);
    if (library.m_customIndex < 0 || index >= library.m_customFragments.size())
        return nullptr;
    return library.m_customFragments[index].get();
}

void CBuildPanelFragment3D::mousePressEvent(QMouseEvent* pEvent)
{
    CDocumentWindow* pWindow = CQuorSession::MainWindow();
    if (pWindow != nullptr && pWindow->IsColorPanelVisible())
        pWindow->UpdateColorPanel(kBuilderColorTarget);
    const CMouseState state = DecodeMouseEvent(pEvent->buttons(), pEvent->modifiers());
    CGLWidget::mousePressEvent(pEvent);
    // Picking needs this widget's GL context to be the current one.
    makeCurrent();
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    if (!PreviewPicks(library)) {
        emit clicked();
        return;
    }
    PickBuffer buffer{};
    const int hitCount = SelectAt(pEvent->position().toPoint(), state.m_code, buffer);
    const std::string label = AttachmentLabel(buffer, hitCount);
    // A press that hits nothing still counts as a click but leaves the attachment alone.
    if (hitCount <= 0) {
        emit clicked();
        return;
    }
    if (library.m_builderKind == BUILD_SUBSTITUENT) {
        emit cycleSuperAttachment(label);
        return;
    }
    if (CFragment* pTarget = EntryTarget()) {
        // The name is set aside and put back, so the library entry keeps it whatever CopyFragment
        // writes.
        const std::string name = pTarget->m_name;
        cycleAttachment(label);
        PreviewMolecule().CopyFragment(*pTarget);
        pTarget->m_name = name;
    }
    emit clicked();
}

void CBuildPanelFragment3D::mouseReleaseEvent(QMouseEvent* pEvent)
{
    CGLWidget::mouseReleaseEvent(pEvent);
}
