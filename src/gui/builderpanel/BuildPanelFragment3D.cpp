#include "gui/builderpanel/BuildPanelFragment3D.h"

#include "core/builder/FragmentLibrary.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/HitTest.h"
#include "core/render/ColorTable.h"
#include "core/render/GL.h"
#include "core/storage/DebugLog.h"
#include "core/storage/EntityClass.h"
#include "gui/common/DocumentWindow.h"
#include "gui/document/QuorSession.h"
#include "gui/view/GLWorkspace.h"

#include <QMouseEvent>

#include <cstdio>

namespace {

constexpr int kSelectionWords = 4091;
constexpr int kBuilderColorTarget = 0x20000000;

// A GL error during a preview pick is logged and the pick counts as a miss.
bool GLFailed(const char* condition, unsigned line)
{
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return false;
    std::fprintf(stderr, "BuildPanelFragment3D:%u: %s failed\n", line, condition);
    DebugLog("BuildPanelFragment3D:%u: %s failed\n", line, condition);
    return true;
}

// The preview picks while it shows a library fragment the user may attach.
bool PreviewPicks(const CFragmentLibrary& library)
{
    if (library.m_builderKind == BUILD_ENTRY)
        return library.m_customIndex != 0 || library.m_useSmiles != 0;
    return library.m_builderKind == BUILD_SUBSTITUENT;
}

} // namespace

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

std::string CBuildPanelFragment3D::AttachmentLabel(const PickBuffer& buffer, int hitCount)
{
    HitRecord hit{};
    const uint32_t atom = static_cast<uint32_t>(QV_ATOM);
    if (FindNearestHit(buffer, hitCount, atom, static_cast<uint32_t>(QV_ATOM >> 32), hit) < 0)
        return std::string();
    const auto* pAtom = dynamic_cast<const CCenter*>(HitEntity(hit));
    if (pAtom == nullptr || !pAtom->IsFreeValence())
        return std::string();
    for (const CEntity* pChild : pAtom->Children())
        if (pChild->IsClass(QV_BOND))
            return pChild->GetName();
    return std::string();
}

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

int CBuildPanelFragment3D::SelectAt(QPoint position, uint32_t flags, PickBuffer& buffer)
{
    buffer.fill(0);
    buffer[0] = static_cast<uint32_t>(position.x());
    buffer[1] = static_cast<uint32_t>(position.y());
    buffer[2] = static_cast<uint32_t>(width());
    buffer[3] = static_cast<uint32_t>(height());
    buffer[4] = flags;
    if (GLFailed("glGetError() == GL_NO_ERROR", __LINE__))
        return 0;
    glSelectBuffer(kSelectionWords, buffer.data() + kPickHeaderWords);
    if (GLFailed("glGetError() != GL_INVALID_OPERATION", __LINE__))
        return 0;
    glRenderMode(GL_SELECT);
    if (GLFailed("glGetError() == GL_NO_ERROR", __LINE__)) {
        (void)glRenderMode(GL_RENDER);
        return 0;
    }
    glInitNames();
    SetupProjection(true, position.x(), position.y(), -1, -1);
    DrawScene(true, true);
    const int hitCount = glRenderMode(GL_RENDER);
    if (GLFailed("glGetError() == GL_NO_ERROR", __LINE__))
        return 0;
    if (hitCount < 0) {
        DebugLog("BuildPanelFragment3D: the selection buffer is full\n");
        return 0;
    }
    return hitCount;
}

void CBuildPanelFragment3D::mousePressEvent(QMouseEvent* pEvent)
{
    CDocumentWindow* pWindow = CQuorSession::MainWindow();
    if (pWindow != nullptr && pWindow->IsColorPanelVisible())
        pWindow->UpdateColorPanel(kBuilderColorTarget);
    const CMouseState state = DecodeMouseEvent(pEvent->buttons(), pEvent->modifiers());
    CGLWidget::mousePressEvent(pEvent);
    makeCurrent();
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    if (!PreviewPicks(library)) {
        emit clicked();
        return;
    }
    PickBuffer buffer{};
    const int hitCount = SelectAt(pEvent->position().toPoint(), state.m_code, buffer);
    const std::string label = AttachmentLabel(buffer, hitCount);
    if (hitCount <= 0) {
        emit clicked();
        return;
    }
    if (library.m_builderKind == BUILD_SUBSTITUENT) {
        emit cycleSuperAttachment(label);
        return;
    }
    if (CFragment* pTarget = EntryTarget()) {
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
