/*
 * Owns a document's plots, curves and regressions and moves them to and from its storage. Saving
 * gathers the records in memory and then writes them out as one stream; loading reads that stream
 * into memory and hands each record to ReadObject. Plots refer to curves by list position, so
 * curves are written first and must already be in m_curves when a plot is read. Elsewhere curves
 * and plots are tied by parent and child links, which own nothing.
 */
#include "core/sheet/Charts.h"

#include "core/records/Card.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>

namespace {

constexpr const char* kSource = "Charts";
constexpr const char* kStorageName = "Charts";
constexpr const char* kStreamName = "Plots";
constexpr uint32_t kCurveRecord = 0xBD000120;
constexpr uint32_t kSingleAxisPlotRecord = 0xBD000130;
constexpr uint32_t kTwoAxisPlotRecord = 0xBD000131;
constexpr uint32_t kRegressionRecord = 0xBD000190;

template <class TObject>
TObject* Append(std::vector<std::unique_ptr<TObject>>& list, std::unique_ptr<TObject> pObject)
{
    // The list takes ownership. The plain pointer answered survives growth of the vector, since
    // only the unique_ptr moves, and ends when the object is erased.
    list.push_back(std::move(pObject));
    return list.back().get();
}

template <class TObject>
CEntity* FindIn(const std::vector<std::unique_ptr<TObject>>& list, const std::string& upper)
{
    for (const auto& pObject : list)
        if (!pObject->IsDeleting() && ToUpper(pObject->m_name) == upper)
            return pObject.get();
    return nullptr;
}

// Destroys, last first, the objects the test picks.
template <class TObject, class TTest>
void EraseFromEnd(std::vector<std::unique_ptr<TObject>>& list, TTest doomed)
{
    // Going backwards, an erase shifts only objects already tested. The test precedes the
    // decrement, so i ends at 0 without wrapping: three objects are visited as 2, 1, 0.
    for (size_t i = list.size(); i-- > 0;)
        if (doomed(*list[i]))
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace

CCharts::~CCharts()
{
    // Called explicitly so that plots go first; the members by themselves would be destroyed in
    // reverse order, regressions first.
    DeleteAll();
}

CPlot* CCharts::AddPlot(const std::string& name)
{
    return Append(m_plots, std::make_unique<CPlot>(name, 0));
}

CPlotCurve* CCharts::AddCurve(CPlot* pPlot, const std::string& name, const std::string& dataKey,
                              int number)
{
    return Append(m_curves, std::make_unique<CPlotCurve>(name, pPlot, dataKey, number, 0));
}

CPlotCurve* CCharts::NewCurve(CPlot* pPlot, const std::string& name, const std::string& dataKey)
{
    // The number is asked for before the curve exists, so the new curve cannot influence it. A
    // curve without a plot gets 0.
    const int number = pPlot != nullptr ? pPlot->NextCurveIndex() : 0;
    return AddCurve(pPlot, name, dataKey, number);
}

CEntity* CCharts::FindObject(std::string name) const
{
    // Folded once here, as FindIn expects an upper-case name. The search order matters when names
    // clash: a curve hides a plot or regression of the same name.
    MakeUpper(name);
    if (CEntity* pCurve = FindIn(m_curves, name))
        return pCurve;
    if (CEntity* pPlot = FindIn(m_plots, name))
        return pPlot;
    return FindIn(m_regressions, name);
}

double CCharts::GetViewRadius() const
{
    double radius = 0.0;
    for (const auto& pPlot : m_plots)
        radius = std::max(radius, pPlot->GetViewRadius());
    return radius;
}

void CCharts::InvalidateRegressions()
{
    // Only marks them; no fit is run here.
    for (const auto& pRegression : m_regressions)
        pRegression->m_needsFit = true;
}

void CCharts::Purge()
{
    // This test runs before any curve is erased below. A picked plot without curves survives it,
    // but still goes in the next pass if it is marked as being deleted.
    EraseFromEnd(m_plots, [](const CPlot& plot) {
        return plot.NumberOfChildren() == 0 && plot.m_pick == 0;
    });
    EraseFromEnd(m_plots, [](const CPlot& plot) { return plot.IsDeleting(); });
    EraseFromEnd(m_curves, [](const CPlotCurve& curve) { return curve.IsDeleting(); });
}

void CCharts::DeleteAll()
{
    m_plots.clear();
    m_curves.clear();
    m_regressions.clear();
}

bool CCharts::Save(CFileHandle* pHandle)
{
    // Removing the storage keeps charts deleted since the last save from coming back on the next
    // load.
    if (m_plots.empty() && m_curves.empty() && m_regressions.empty())
        return pHandle->RemoveStorage(kStorageName);
    CStream memory;
    // All records are built before the document is touched, so an object that fails to write
    // leaves the stored charts alone.
    if (!memory.OpenMemory() || !WriteRecords(memory))
        return false;
    CFileHandle storage;
    if (!storage.OpenOrCreateChild(kStorageName, pHandle))
        return false;
    const bool written = WriteStreamFromMemory(kStreamName, storage, memory);
    storage.Detach();
    return written;
}

bool CCharts::WriteRecords(CStream& stream)
{
    // A plot names its curves by their place in the list.
    for (size_t i = 0; i < m_curves.size(); ++i)
        m_curves[i]->m_serial = static_cast<int32_t>(i);
    // Curves come first because reading a plot looks them up in the list filled so far.
    for (const auto& pCurve : m_curves)
        if (!pCurve->Write(stream))
            return false;
    for (const auto& pPlot : m_plots)
        if (!pPlot->Write(stream))
            return false;
    for (const auto& pRegression : m_regressions)
        if (!pRegression->Write(stream))
            return false;
    return true;
}

bool CCharts::Load(CFileHandle* pHandle, CMsgStack& messages)
{
    CFileHandle storage;
    // A document without the storage simply has no charts. A storage whose stream cannot be read
    // is a failure, reported below.
    if (!storage.OpenExistingChild(kStorageName, pHandle))
        return true;
    CStream memory;
    const bool opened = ReadStreamToMemory(kStreamName, storage, memory);
    storage.Detach();
    if (!opened) {
        messages.Add(kMsgFailure, "Unable to open Plots stream.", kSource, 0);
        return false;
    }
    return ReadRecords(memory, messages);
}

bool CCharts::ReadRecords(CStream& stream, CMsgStack& messages)
{
    CCard card;
    uint32_t id = 0;
    // Success needs the end record. Data that stops before it and an object that cannot be read
    // both reach the message below; objects already appended stay.
    while (card.ReadRecord(&stream, id)) {
        if (id == kRecordEnd)
            return true;
        if (!ReadObject(id, card))
            break;
    }
    messages.Add(kMsgFailure, "Plots stream is corrupted.", kSource, 0);
    return false;
}

bool CCharts::ReadObject(uint32_t id, CCard& card)
{
    switch (id) {
    case kCurveRecord: {
        // Built blank, filled from the card and appended only when complete; on failure the
        // unique_ptr destroys it.
        auto pCurve = std::make_unique<CPlotCurve>("", nullptr, "", 0, 0);
        if (!pCurve->GetFields(card))
            return false;
        m_curves.push_back(std::move(pCurve));
        return true;
    }
    case kSingleAxisPlotRecord:
    case kTwoAxisPlotRecord: {
        auto pPlot = std::make_unique<CPlot>("", 0);
        const bool read = id == kTwoAxisPlotRecord ? pPlot->Read(card, m_curves)
                                                   : pPlot->ReadSingleAxis(card, m_curves);
        // A failed read may already have linked some curves to this plot, which is destroyed on
        // return. The children are copied first, since RemoveChild changes the list being walked,
        // and both directions of each link are undone.
        if (!read) {
            // The curves it joined stay, without a parent that goes.
            const std::vector<CEntity*> joined = pPlot->Children().ToVector();
            for (CEntity* pCurve : joined) {
                pCurve->RemoveParent(pPlot.get());
                pPlot->RemoveChild(pCurve);
            }
            return false;
        }
        m_plots.push_back(std::move(pPlot));
        return true;
    }
    case kRegressionRecord: {
        auto pRegression = std::make_unique<CRegression>("", 0);
        if (!pRegression->GetFields(card))
            return false;
        m_regressions.push_back(std::move(pRegression));
        return true;
    }
    // Records with other ids are skipped, so they do not stop the load.
    default:
        return true;
    }
}
