/*
 * Keeps the list of graphics and the volumes they are computed from, turning request texts into
 * both. The list owns its graphics and volumes; a dependent graphic holds plain pointers to
 * volumes, which several graphics may share, so a volume may go only when no graphic points to it
 * and its reference count is zero. Graphics also hold the addresses of the list's storage handle
 * and exchange pointer, so a change to either reaches them at once. Adding, removing, showing,
 * hiding and resetting set a bit in the change word.
 */
#include "core/surfaces/Graphics.h"

#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"
#include "platform/Assert.h"

#include <algorithm>
#include <limits>

using Parser = CGraphicsRequestParser;

namespace {

// The cast must come before the shift, since shifting a 32-bit value by 32 is undefined. Word(2,
// 0) gives 0x2, Word(0, 1) gives 0x100000000.
uint64_t Word(uint32_t lo, uint32_t hi)
{
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

// Used wherever a property becomes a volume kind or a comparison key, so that the same property
// with and without bars finds the same volume.
std::string PropertyWithoutBars(const std::string& request)
{
    std::string property = Parser::GetProperty(request);
    RemoveChar(property, '|');
    return property;
}

// An empty property and "none" in any case both mean that no property volume is needed.
bool NamesProperty(const std::string& property)
{
    return !property.empty() && ToUpper(property) != "NONE";
}

// Kind "density" and resolution "medium" give "volume=density resolution=medium pending"; the last
// word is the status that ResetResults also puts back.
std::string VolumeRequest(const std::string& kind, const std::string& resolution)
{
    return "volume=" + kind + " resolution=" + resolution + " pending";
}

} // namespace

CGraphics::CGraphics() = default;

CGraphics::~CGraphics()
{
    Clear();
}

void CGraphics::Clear()
{
    // Detaching the handles first means that graphics reaching the storage through the list find
    // it already released.
    ReleaseStorage();
    while (!m_surfaces.empty()) {
        // Each graphic is detached while the volumes it may point to still exist; the volumes are
        // cleared only after this loop.
        m_surfaces.back()->Detach();
        m_surfaces.pop_back();
    }
    m_volumes.clear();
    m_modified = 0;
}

void CGraphics::ReleaseStorage()
{
    m_fileHandle.Detach();
    m_moleculeHandle.Detach();
    m_pExchange = nullptr;
}

CSurface* CGraphics::Append(std::unique_ptr<CSurface> pSurface)
{
    // The graphic gets the address of the pointer, not its value, so it follows when
    // ReleaseStorage sets it to null. This relies on the list staying at one address, which the
    // deleted copy operations help to keep.
    pSurface->m_ppExchange = &m_pExchange;
    m_surfaces.push_back(std::move(pSurface));
    return m_surfaces.back().get();
}

CSurface* CGraphics::Add(std::unique_ptr<CSurface> pSurface)
{
    // A graphic that arrives with its own storage keeps it. Unlike AddRequest, this leaves the
    // change word alone.
    if (!pSurface->m_pStorage)
        pSurface->m_pStorage = &m_fileHandle;
    return Append(std::move(pSurface));
}

CVolume* CGraphics::AddVolume(std::unique_ptr<CVolume> pVolume)
{
    m_volumes.push_back(std::move(pVolume));
    return m_volumes.back().get();
}

CSurface* CGraphics::AtIndex(size_t index) const
{
    // Gives null past the end, which callers such as DisplayAt use as their range check.
    return index < m_surfaces.size() ? m_surfaces[index].get() : nullptr;
}

// Sets bits without touching the others and answers the new word; two zeros just read it.
uint64_t CGraphics::SetModified(uint32_t lo, uint32_t hi)
{
    m_modified |= Word(lo, hi);
    return m_modified;
}

uint64_t CGraphics::ClearModified(uint32_t lo, uint32_t hi)
{
    m_modified &= ~Word(lo, hi);
    return m_modified;
}

CSurface* CGraphics::Find(const std::string& name) const
{
    const int index = IndexOf(name);
    return index >= 0 ? m_surfaces[static_cast<size_t>(index)].get() : nullptr;
}

// Compares without regard to case and answers the first match, or -1.
int CGraphics::IndexOf(const std::string& name) const
{
    for (size_t i = 0; i < m_surfaces.size(); ++i)
        if (EqualsNoCase(m_surfaces[i]->m_name, name))
            return static_cast<int>(i);
    return -1;
}

std::string CGraphics::NewSurfaceName(uint64_t classCode) const
{
    if (classCode != QV_SURFACE)
        FailAssertion("VUZovu/Graphics", __LINE__, "false");
    // With "Surface1" and "surface3" present the answer is "Surface2": gaps are filled, and case
    // does not make a name free.
    for (int n = 1;; ++n) {
        const std::string name = "Surface" + std::to_string(n);
        if (!Find(name))
            return name;
    }
}

std::string CGraphics::NewFileName(const std::string& prefix) const
{
    // Graphics and volumes are both searched because they share the "Graphic" prefix in one
    // storage; a number taken by either would make two streams collide.
    auto used = [this](const std::string& name) {
        for (const auto& pSurface : m_surfaces)
            if (EqualsNoCase(pSurface->m_fileName, name))
                return true;
        for (const auto& pVolume : m_volumes)
            if (EqualsNoCase(pVolume->m_fileName, name))
                return true;
        return false;
    };
    for (int n = 1;; ++n) {
        const std::string name = prefix + std::to_string(n);
        if (!used(name))
            return name;
    }
}

namespace {

// The five values that tell two requests apart, upper-cased.
std::array<std::string, 5> RequestKeys(const std::string& request)
{
    // Upper-casing first makes requests match even after ResetResults has lowered one of them.
    const std::string upper = ToUpper(request);
    return {Parser::GetSurface(upper), Parser::GetSlice(upper), PropertyWithoutBars(upper),
            ToUpper(Parser::GetResolution(upper)), Parser::GetValue(upper)};
}

} // namespace

// The keys leave out the status word, so a pending and a completed form of one request count as
// the same. The first match wins.
int CGraphics::IndexOfRequest(const std::string& request) const
{
    const auto wanted = RequestKeys(request);
    for (size_t i = 0; i < m_surfaces.size(); ++i)
        if (RequestKeys(m_surfaces[i]->m_request) == wanted)
            return static_cast<int>(i);
    return -1;
}

bool CGraphics::FindRequest(const std::string& request, int* pIndex) const
{
    *pIndex = IndexOfRequest(request);
    return *pIndex >= 0;
}

CVolume* CGraphics::FindVolume(const std::string& kind, const std::string& resolution) const
{
    for (const auto& pVolume : m_volumes)
        if (!pVolume->DiffersFrom(kind, resolution))
            return pVolume.get();
    return nullptr;
}

// Sharing happens here: two graphics asking for the same kind and resolution get one volume, and
// so one computation. The pointer stays valid as the vector grows, because the vector holds owning
// pointers, not the volumes themselves.
CVolume* CGraphics::VolumeFor(const std::string& kind, const std::string& resolution)
{
    if (CVolume* pFound = FindVolume(kind, resolution))
        return pFound;
    return AddVolume(std::make_unique<CVolume>(VolumeRequest(kind, resolution),
                                               NewFileName("Graphic"), nullptr));
}

CSurface* CGraphics::AddRequest(const std::string& request, const std::string& name,
                                const double frame[16])
{
    const std::string surface = Parser::GetSurface(request);
    const std::string property = PropertyWithoutBars(request);
    const std::string resolution = Parser::GetResolution(request);
    const std::string given = name.empty() ? NewSurfaceName(QV_SURFACE) : name;
    CSurface* pAdded = nullptr;
    if (Parser::IsDependent(request)) {
        // A dependent request without a surface becomes a slice and gets no surface volume, only a
        // property volume if it names one.
        CVolume* pSurfaceVolume = surface.empty() ? nullptr : VolumeFor(surface, resolution);
        CVolume* pPropertyVolume =
            NamesProperty(property) ? VolumeFor(property, resolution) : nullptr;
        // A dependent graphic stores only settings, under its own prefix; its data come from the
        // volumes.
        const std::string stream = NewFileName("MetaGraphic");
        if (!surface.empty()) {
            pAdded = Append(std::make_unique<CIsoSurface>(given, request, stream, &m_fileHandle,
                                                          pSurfaceVolume, pPropertyVolume,
                                                          nullptr));
        } else {
            pAdded = Append(std::make_unique<CSlice>(given, request, stream, &m_fileHandle,
                                                     &m_pExchange, pPropertyVolume, frame));
        }
    } else {
        pAdded = Append(std::make_unique<CIsoSurface>(given, request, NewFileName("Graphic"),
                                                      &m_fileHandle, nullptr, nullptr, nullptr));
    }
    m_modified |= kChangeGraphics;
    return pAdded;
}

// Duplicates are judged by the request, whereas AddNamedRequest judges them by name.
void CGraphics::AddRequestIfNew(const std::string& request, const double frame[16])
{
    if (IndexOfRequest(request) < 0)
        AddRequest(request, NewSurfaceName(QV_SURFACE), frame);
}

void CGraphics::AddNamedRequest(const std::string& name, const std::string& request,
                                const double frame[16])
{
    // When the name is taken the request is dropped, even if it differs from the one the existing
    // graphic holds.
    if (IndexOf(name) < 0)
        AddRequest(request, name, frame);
}

// Both roles count, so a volume stays while even one graphic uses it as surface or as property.
bool CGraphics::ServesAnyGraphic(const CVolume* pVolume) const
{
    return std::any_of(m_surfaces.begin(), m_surfaces.end(), [pVolume](const auto& pSurface) {
        return pSurface->GetSurfaceVolume() == pVolume || pSurface->GetPropertyVolume() == pVolume;
    });
}

void CGraphics::DeleteOrphanVolumes(bool removeStreams)
{
    // Going from last to first keeps the indexes still to be visited valid after an erase.
    for (size_t i = m_volumes.size(); i-- > 0;) {
        CVolume* pVolume = m_volumes[i].get();
        if (ServesAnyGraphic(pVolume) || pVolume->m_references != 0)
            continue;
        // A job's volume that nothing uses leaves with its stream.
        CFileHandle& storage =
            pVolume->m_saveSource == kDataSelfLoaded ? m_moleculeHandle : m_fileHandle;
        if (removeStreams && !storage.IsNull())
            (void)storage.RemoveStream(pVolume->m_fileName);
        m_volumes.erase(m_volumes.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void CGraphics::RemoveAt(size_t index)
{
    if (index >= m_surfaces.size())
        return;
    // The graphic leaves the list and is destroyed before the orphan search; otherwise it would
    // still count as a user of its own volumes.
    std::unique_ptr<CSurface> pGone = std::move(m_surfaces[index]);
    m_surfaces.erase(m_surfaces.begin() + static_cast<std::ptrdiff_t>(index));
    pGone->Detach();
    pGone.reset();
    // Passing false drops unused volumes from memory but leaves their streams in the storage.
    DeleteOrphanVolumes(false);
    m_modified |= kChangeGraphics;
}

void CGraphics::DisplayAt(size_t index, bool on, CMsgStack& messages)
{
    CSurface* pGraphic = AtIndex(index);
    if (!pGraphic)
        return;
    if (!on) {
        pGraphic->Unload(false);
        pGraphic->m_display = false;
        m_modified |= kChangeGraphics;
        return;
    }
    // Showing a graphic that is already shown neither loads again nor marks a change.
    if (pGraphic->m_display)
        return;
    // Only a graphic whose data are still in the exchange file reads it from
    // there; stored and dependent ones load as usual.
    if (m_pExchange && pGraphic->m_dataSource == kDataInExchange) {
        if (!pGraphic->ReadExchange(*m_pExchange, messages))
            return;
        pGraphic->m_display = true;
    } else {
        // Uses GetStatus rather than the stored status, so that a dependent graphic is judged
        // through its volumes.
        if (pGraphic->GetStatus() != kGraphicCompleted)
            return;
        // A failed load leaves the graphic hidden, since the flag takes the result of Load.
        pGraphic->m_display = pGraphic->Load(messages);
    }
    m_modified |= kChangeGraphics;
}

// Graphics are unloaded before the volumes are treated, because a completed volume must have no
// references left when the second loop reaches it.
void CGraphics::ResetResults()
{
    for (const auto& pGraphic : m_surfaces) {
        if (pGraphic->m_status == kGraphicCompleted) {
            pGraphic->Unload(true);
            pGraphic->m_display = false;
            pGraphic->m_userRangeSet = false;
            pGraphic->m_status = kGraphicPending;
            pGraphic->m_dataSource = kDataInStorage;
            // Lowering the whole text first lets the replacement find "completed" however it was
            // written.
            MakeLower(pGraphic->m_request);
            ReplaceAll(pGraphic->m_request, "completed", "pending");
        } else if (pGraphic->m_status == kGraphicDependent) {
            // A dependent graphic keeps its status and request, as it has no result of its own;
            // only its volumes go back to pending.
            pGraphic->Unload(true);
            pGraphic->m_display = false;
            pGraphic->m_userRangeSet = false;
        }
        // Limits and area values are dropped for every graphic, whatever its status, so none
        // outlives the data it came from.
        pGraphic->m_limitsValid = false;
        pGraphic->m_areaVolumeValid = false;
        pGraphic->m_requested = false;
    }
    for (const auto& pVolume : m_volumes) {
        if (pVolume->m_status == kGraphicCompleted) {
            if (pVolume->m_references != 0)
                FailAssertion("VUZovu/Graphics", __LINE__, "m_volumes[i]->m_references == 0");
            pVolume->Release(true);
            pVolume->m_status = kGraphicPending;
            pVolume->m_saveSource = kDataInStorage;
            MakeLower(pVolume->m_request);
            ReplaceAll(pVolume->m_request, "completed", "pending");
        }
        pVolume->m_requested = false;
    }
    m_modified |= kChangeGraphics;
}

void CGraphics::LinkDependents()
{
    for (const auto& pGraphic : m_surfaces) {
        // Tests the stored status, which stays dependent even when the volumes are completed.
        if (pGraphic->m_status != kGraphicDependent)
            continue;
        const std::string resolution = pGraphic->GetResolutionText();
        const std::string surface = pGraphic->GetSurfaceType();
        // Volumes made here take the property without bars, as AddRequest
        // does, so that the next link finds them again.
        const std::string property = PropertyWithoutBars(pGraphic->m_request);
        // A matching volume replaces the present link; without a match an existing link is kept,
        // and a new pending volume is made only when there is none.
        if (CVolume* pFound = FindVolume(surface, resolution))
            pGraphic->m_pSurfaceVolume = pFound;
        // The class test keeps a slice, which has no surface kind, from getting a surface volume.
        if (!pGraphic->m_pSurfaceVolume && pGraphic->GetClass() == QV_SURFACE)
            pGraphic->m_pSurfaceVolume = VolumeFor(surface, resolution);
        if (CVolume* pFound = FindVolume(property, resolution))
            pGraphic->m_pPropertyVolume = pFound;
        if (!pGraphic->m_pPropertyVolume && NamesProperty(property))
            pGraphic->m_pPropertyVolume = VolumeFor(property, resolution);
    }
}

void CGraphics::ClearComputing()
{
    for (const auto& pGraphic : m_surfaces)
        pGraphic->m_computing = false;
    for (const auto& pVolume : m_volumes)
        pVolume->m_computing = false;
}

bool CGraphics::HasCompleted() const
{
    return std::any_of(m_surfaces.begin(), m_surfaces.end(), [](const auto& pGraphic) {
        return pGraphic->GetStatus() == kGraphicCompleted;
    });
}

bool CGraphics::HasShownProperty() const
{
    return std::any_of(m_surfaces.begin(), m_surfaces.end(), [](const auto& pGraphic) {
        // The property setting must be exactly 1 here, the same value Pick asks for before it
        // reads a value.
        return pGraphic->GetStatus() == kGraphicCompleted && pGraphic->m_property == 1 &&
               pGraphic->m_display;
    });
}

int CGraphics::CountShownIsoSurfaces() const
{
    int count = 0;
    for (const auto& pGraphic : m_surfaces)
        if (pGraphic->m_display && pGraphic->GetClass() == QV_SURFACE &&
            pGraphic->GetStatus() == kGraphicCompleted)
            ++count;
    return count;
}

double CGraphics::GetBoundingRadius() const
{
    // Starting from zero makes an empty list answer 0.
    double radius = 0.0;
    for (const auto& pGraphic : m_surfaces)
        radius = std::max(radius, pGraphic->GetBoundingRadius());
    return radius;
}

// Only slices take the matrix; the cast gives null for other graphics, which are skipped.
void CGraphics::SetSliceFrames(const double m[16])
{
    for (const auto& pGraphic : m_surfaces)
        if (auto* pSlice = dynamic_cast<CSlice*>(pGraphic.get()))
            pSlice->SetMatrix(m);
}

void CGraphics::Draw(bool passFlag, ToolMode mode)
{
    constexpr ToolMode kSecondDrawingMode = 0x20000000;
    // In other modes nothing is drawn, whatever the display flags say.
    if (mode != MODE_VIEW && mode != kSecondDrawingMode)
        return;
    for (const auto& pGraphic : m_surfaces)
        pGraphic->Draw(passFlag ? 0x2 : 0, 0);
}

int CGraphics::Pick(const HitRecord& hit)
{
    constexpr int kColouredPart = 3;
    CEntity* pEntity = HitEntity(hit);
    // The class mask must be checked before the static cast below, which does no check of its own.
    if (!pEntity || !pEntity->MatchesMask(QV_SURFACEMASK))
        FailAssertion("VUZovu/Graphics", __LINE__, "pickFrame.type & QV_SURFACEMASK");
    auto* pGraphic = static_cast<CSurface*>(pEntity);
    pGraphic->m_pickedPart = static_cast<int32_t>(hit[kHitEntityWord + 1]);
    if (pGraphic->m_pickedPart != kColouredPart) {
        // Infinity marks that no value was picked, replacing one left from an earlier click.
        pGraphic->m_pickedValue = std::numeric_limits<double>::infinity();
        return 0;
    }
    // Without a shown property there is no value to look up, so the answer is 0 though the part
    // was recorded.
    if (pGraphic->m_property != 1)
        return 0;
    // Words 0 to 3: the click's y (from the top) and x, the view's height
    // and width; word 12 the picked triangle.
    (void)pGraphic->PickAtPixel(static_cast<int>(hit[1]), static_cast<int>(hit[0]),
                                static_cast<int>(hit[3]), static_cast<int>(hit[2]),
                                static_cast<int>(hit[kHitEntityWord + 2]));
    return 1;
}
