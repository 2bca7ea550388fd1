// Settings of one graphic of the list, chosen by index, name or request: the
// property pages, the surfaces panel and the mode bar change them through
// the document.
#include "core/surfaces/Graphics.h"

#include "core/storage/EntityClass.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"

// The index must belong to an existing graphic, since the result of SurfaceAt is used without a
// null test. An iso-surface ignores the value unless its status is kGraphicDependent; when it
// takes it, it marks its mesh for rebuilding and its limits, area and volume as out of date.
void CGraphics::SetIsoValueAt(size_t index, double value)
{
    CSurface* pGraphic = SurfaceAt(index);
    if (pGraphic->GetClass() != QV_SURFACE)
        return;
    // The iso-surface decides what a new value means for its kind.
    pGraphic->SetIsoValue(value);
    m_modified |= kChangeDisplay;
}

// Null bounds are passed on as they are. With both null an iso-surface gives up the user's range:
// it rebuilds the mesh if a rebuild is pending, else it recomputes the range from its data and
// recolours.
void CGraphics::SetPropertyRangeAt(size_t index, const float* pMin, const float* pMax)
{
    CSurface* pGraphic = SurfaceAt(index);
    // Each kind knows its own data range for null bounds.
    pGraphic->SetPropertyRange(pMin, pMax);
    m_modified |= kChangeDisplay;
}

// Stores the style unchecked on a graphic of any kind; the index must exist, as in SetIsoValueAt.
void CGraphics::SetStyleAt(size_t index, int style)
{
    SurfaceAt(index)->m_style = style;
    m_modified |= kChangeDisplay;
}

void CGraphics::SetShowFrameAt(size_t index, int on)
{
    CSurface* pGraphic = AtIndex(index);
    // The class test has to come before the static_cast, because m_showFrame is reached through
    // CSlice. For other kinds m_modified stays unchanged too.
    if (!pGraphic || pGraphic->GetClass() != QV_SLICE)
        return;
    static_cast<CSlice*>(pGraphic)->m_showFrame = on;
    m_modified |= kChangeDisplay;
}

void CGraphics::SetPropertyAt(size_t index, int value)
{
    CSurface* pGraphic = AtIndex(index);
    if (!pGraphic)
        return;
    // An iso-surface reports a hit from PickAtPixel only while this is 1.
    pGraphic->m_property = value;
    m_modified |= kChangeDisplay;
}

void CGraphics::SetContoursAt(size_t index, int count)
{
    CSurface* pGraphic = AtIndex(index);
    if (count <= 0 || !pGraphic || pGraphic->GetClass() != QV_SLICE)
        return;
    auto* pSlice = static_cast<CSlice*>(pGraphic);
    // An unchanged count stops here, which spares the slice a rebuild.
    if (pSlice->m_contours == count)
        return;
    pSlice->m_contours = count;
    pSlice->m_rebuild = 1;
    m_modified |= kChangeGraphics;
}

void CGraphics::SetShowAccessibleAt(size_t index, bool on)
{
    CSurface* pGraphic = AtIndex(index);
    if (!pGraphic || pGraphic->GetClass() != QV_SURFACE)
        return;
    auto* pIso = static_cast<CIsoSurface*>(pGraphic);
    if (pIso->m_showAccessible == on)
        return;
    // No m_rebuild is set: ComputeAccessibleMask works from the vertices of the finished mesh, so
    // switching the flag does not outdate them.
    pIso->m_showAccessible = on;
    m_modified |= kChangeGraphics;
}

// ---- by name ----

namespace {

// A negative index stands for no match. Testing it before the cast keeps -1 from turning into a
// huge size_t, and makes a call for an unknown name or request do nothing.
template <typename Action>
void AtFound(int index, Action&& action)
{
    if (index >= 0)
        action(static_cast<size_t>(index));
}

} // namespace

void CGraphics::Remove(const std::string& name)
{
    AtFound(IndexOf(name), [this](size_t i) { RemoveAt(i); });
}

// An unknown name adds nothing to messages, so the caller is not told that no graphic matched.
void CGraphics::Display(const std::string& name, bool on, CMsgStack& messages)
{
    AtFound(IndexOf(name), [&](size_t i) { DisplayAt(i, on, messages); });
}

void CGraphics::SetIsoValue(const std::string& name, double value)
{
    AtFound(IndexOf(name), [&](size_t i) { SetIsoValueAt(i, value); });
}

void CGraphics::SetProperty(const std::string& name, int value)
{
    AtFound(IndexOf(name), [&](size_t i) { SetPropertyAt(i, value); });
}

void CGraphics::SetPropertyRange(const std::string& name, const float* pMin, const float* pMax)
{
    AtFound(IndexOf(name), [&](size_t i) { SetPropertyRangeAt(i, pMin, pMax); });
}

void CGraphics::SetStyle(const std::string& name, int style)
{
    AtFound(IndexOf(name), [&](size_t i) { SetStyleAt(i, style); });
}

void CGraphics::SetShape(const std::string& name, int shape)
{
    // The cast gives null both for a missing graphic and for one that is not a slice, so testing
    // pSlice covers both cases.
    auto* pSlice = dynamic_cast<CSlice*>(Find(name));
    // A loaded slice needs the grid of its new shape at once; another takes
    // it at its next Load.
    if (pSlice && pSlice->IsLoaded())
        pSlice->SetShape(shape);
    else if (pSlice) {
        pSlice->m_shape = shape;
        pSlice->m_rebuild = 1;
    }
    if (Find(name))
        m_modified |= kChangeDisplay;
}

void CGraphics::SetShowFrame(const std::string& name, int on)
{
    AtFound(IndexOf(name), [&](size_t i) { SetShowFrameAt(i, on); });
}

void CGraphics::SetShowGrid(const std::string& name, int on)
{
    auto* pSlice = dynamic_cast<CSlice*>(Find(name));
    if (!pSlice)
        return;
    pSlice->m_showGrid = on;
    m_modified |= kChangeDisplay;
}

void CGraphics::SetContours(const std::string& name, int count)
{
    AtFound(IndexOf(name), [&](size_t i) { SetContoursAt(i, count); });
}

void CGraphics::SetShowAccessible(const std::string& name, bool on)
{
    AtFound(IndexOf(name), [&](size_t i) { SetShowAccessibleAt(i, on); });
}

void CGraphics::SwapPhase(const std::string& name)
{
    CSurface* pGraphic = Find(name);
    if (!pGraphic || pGraphic->GetClass() != QV_SURFACE || !pGraphic->IsOrbital())
        return;
    // SwapPhases exchanges the two finished meshes when both have strips and flips m_swapped, so
    // nothing needs rebuilding and a second call restores the earlier state.
    static_cast<CIsoSurface*>(pGraphic)->SwapPhases();
    m_modified |= kChangeDisplay;
}

// ---- by request ----

void CGraphics::RemoveRequest(const std::string& request)
{
    AtFound(IndexOfRequest(request), [this](size_t i) { RemoveAt(i); });
}

void CGraphics::DisplayRequest(const std::string& request, bool on, CMsgStack& messages)
{
    AtFound(IndexOfRequest(request), [&](size_t i) { DisplayAt(i, on, messages); });
}

void CGraphics::SetRequestShowFrame(const std::string& request, int on)
{
    AtFound(IndexOfRequest(request), [&](size_t i) { SetShowFrameAt(i, on); });
}

void CGraphics::SetRequestProperty(const std::string& request, int value)
{
    AtFound(IndexOfRequest(request), [&](size_t i) { SetPropertyAt(i, value); });
}

void CGraphics::SetRequestIsoValue(const std::string& request, double value)
{
    AtFound(IndexOfRequest(request), [&](size_t i) { SetIsoValueAt(i, value); });
}

void CGraphics::SetRequestPropertyRange(const std::string& request, const float* pMin,
                                        const float* pMax)
{
    // AtFound runs the action before it returns, so capturing the parameters by reference is
    // enough here and in the other wrappers.
    AtFound(IndexOfRequest(request), [&](size_t i) { SetPropertyRangeAt(i, pMin, pMax); });
}

void CGraphics::SetRequestStyle(const std::string& request, int style)
{
    AtFound(IndexOfRequest(request), [&](size_t i) { SetStyleAt(i, style); });
}
