/*
 * Exercises the graphics list in memory, with no document behind it. Request strings go into a
 * CGraphics, which makes surfaces and slices from them, and for dependent requests also the
 * volumes that these share. The tests then follow names, matching, resets, display, removal,
 * drawing, settings and picks through that list. Each test builds its own list, so numbering
 * starts afresh. Where the modified flags matter after some set-up, they are cleared first, so
 * that the later check sees only the step under test.
 */
#include "core/surfaces/Graphics.h"

#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"

#include "MeshFiles.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

namespace {

// A completed iso-surface whose mesh is held in memory, so that it shows
// without a storage.
CIsoSurface* AddCompleted(CGraphics& graphics, const std::string& name, const std::string& request)
{
    auto pSurface = std::make_unique<CIsoSurface>(name, request, graphics.NewFileName("Graphic"),
                                                  nullptr, nullptr, nullptr, nullptr);
    FillSingle(*pSurface, {3});
    // Marks the filled mesh as the data to use. ResetResults puts this back to kDataInStorage when
    // it drops the mesh.
    pSurface->m_dataSource = kDataInMemory;
    // The list takes ownership here, so the returned pointer is good only as long as the list
    // keeps the surface.
    return static_cast<CIsoSurface*>(graphics.Add(std::move(pSurface)));
}

// Counts its drawings.
class CCountingSurface : public CIsoSurface
{
public:
    using CIsoSurface::CIsoSurface;
    // Keeps the options word of each call instead of drawing: the length of the vector is the
    // number of calls, and its elements show what the list passed.
    void Draw(uint32_t drawOptions, uint64_t) override { m_draws.push_back(drawOptions); }
    std::vector<uint32_t> m_draws;
};

} // namespace

TEST(CGraphicsList, NamesTakeTheSmallestFreeNumber)
{
    CGraphics graphics;
    graphics.AddRequest("SURFACE=HOMO pending", "Surface2", nullptr);
    // Only Surface2 is taken, so the gap at 1 is filled before 3 is tried.
    EXPECT_EQ(graphics.NewSurfaceName(QV_SURFACE), "Surface1");
    graphics.AddRequest("SURFACE=LUMO pending", "Surface1", nullptr);
    // Names are compared without regard to case. Otherwise Surface2 would look free after this
    // renaming and be handed out again.
    graphics.SurfaceAt(0)->m_name = "surface2";
    EXPECT_EQ(graphics.NewSurfaceName(QV_SURFACE), "Surface3");

    CGraphics files;
    // The file names of volumes count as taken too, again in any case. Each prefix is numbered on
    // its own, so GRAPHIC1 blocks Graphic1 but not MetaGraphic1.
    files.AddVolume(std::make_unique<CVolume>("volume=density pending", "GRAPHIC1", nullptr));
    EXPECT_EQ(files.NewFileName("Graphic"), "Graphic2");
    EXPECT_EQ(files.NewFileName("MetaGraphic"), "MetaGraphic1");
}

TEST(CGraphicsList, DependentRequestsShareTheirVolumes)
{
    CGraphics graphics;
    CSurface* pFirst = graphics.AddRequest("SURFACE=density PROPERTY=potential dependent", "",
                                           nullptr);
    // One dependent request brings two volumes, the surface's grid first and the property's
    // second. Both get a resolution of med, since the request names none.
    ASSERT_EQ(graphics.VolumeCount(), 2u);
    EXPECT_EQ(graphics.VolumeAt(0)->m_request, "volume=density resolution=med pending");
    EXPECT_EQ(graphics.VolumeAt(0)->m_fileName, "Graphic1");
    EXPECT_EQ(graphics.VolumeAt(1)->m_request, "volume=potential resolution=med pending");
    EXPECT_EQ(graphics.VolumeAt(1)->m_fileName, "Graphic2");
    EXPECT_EQ(pFirst->m_name, "Surface1");
    EXPECT_EQ(pFirst->m_fileName, "MetaGraphic1");
    EXPECT_TRUE(pFirst->IsClass(QV_SURFACE));
    EXPECT_EQ(pFirst->GetSurfaceVolume(), graphics.VolumeAt(0));
    EXPECT_EQ(pFirst->GetPropertyVolume(), graphics.VolumeAt(1));
    EXPECT_EQ(graphics.GetModified(), CGraphics::kChangeGraphics);

    // Differs from the first request only in case, so it must reuse both volumes; only its own
    // MetaGraphic file is new.
    CSurface* pSecond = graphics.AddRequest("SURFACE=DENSITY PROPERTY=POTENTIAL dependent", "",
                                            nullptr);
    EXPECT_EQ(graphics.VolumeCount(), 2u);
    EXPECT_EQ(pSecond->GetSurfaceVolume(), graphics.VolumeAt(0));
    EXPECT_EQ(pSecond->m_fileName, "MetaGraphic2");

    const double frame[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1};
    CSurface* pSlice = graphics.AddRequest("SLICE=plane PROPERTY=potential dependent", "Cut", frame);
    ASSERT_TRUE(pSlice->IsClass(QV_SLICE));
    EXPECT_EQ(pSlice->GetPropertyVolume(), graphics.VolumeAt(1));
    EXPECT_DOUBLE_EQ(static_cast<CSlice*>(pSlice)->GetPlacement()[0], 2.0);

    // PROPERTY=NONE asks for no property volume, so only the one for HOMO is added, taking the
    // count from 2 to 3.
    CSurface* pNone = graphics.AddRequest("SURFACE=HOMO PROPERTY=NONE dependent", "", nullptr);
    EXPECT_EQ(pNone->GetPropertyVolume(), nullptr);
    EXPECT_EQ(graphics.VolumeCount(), 3u);
    // Without the dependent word any request is a pending iso-surface.
    CSurface* pPlain = graphics.AddRequest("SLICE=plane pending", "", nullptr);
    EXPECT_TRUE(pPlain->IsClass(QV_SURFACE));
    // A pending surface draws its file name from the same series as the volumes. Three volumes
    // hold Graphic1 to Graphic3, so it gets Graphic4.
    EXPECT_EQ(pPlain->m_fileName, "Graphic4");
}

TEST(CGraphicsList, RequestsMatchOnTheirFiveValuesInAnyCase)
{
    CGraphics graphics;
    graphics.AddRequest("SURFACE=homo PROPERTY=NONE pending", "A", nullptr);
    graphics.AddRequest("SURFACE=DENSITY PROPERTY=|HOMO| RESOLUTION=HIGH dependent", "B", nullptr);
    graphics.AddRequest("SURFACE=LUMO VALUE=0.05 pending", "C", nullptr);
    // Word order and the status word play no part in a match, but a value present on one side only
    // does: SURFACE=LUMO misses the request stored with VALUE=0.05.
    struct
    {
        const char* request;
        int index;
    } const cases[] = {
        {"surface=HOMO property=none completed", 0},
        {"PROPERTY=none SURFACE=Homo", 0},
        {"surface=density property=homo resolution=high", 1}, // bars and case of resolutions
        {"surface=density property=|homo| resolution=med", -1},
        {"SURFACE=LUMO VALUE=0.05", 2},
        {"SURFACE=LUMO VALUE=0.06", -1},
        {"SURFACE=LUMO", -1},
        {"SLICE=homo", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // Starts from an index that no case expects, so a miss has to write -1 and cannot pass by
        // leaving the variable alone.
        int index = 7;
        EXPECT_EQ(graphics.FindRequest(c.request, &index), c.index >= 0);
        EXPECT_EQ(index, c.index);
    }
}

TEST(CGraphicsList, ResetResultsTurnsResultsBackIntoRequests)
{
    CGraphics graphics;
    CIsoSurface* pHomo = AddCompleted(graphics, "Homo", "SURFACE=HOMO Completed");
    CMsgStack messages;
    graphics.DisplayAt(0, true, messages);
    ASSERT_TRUE(pHomo->m_display);
    pHomo->m_userRangeSet = true;
    pHomo->m_requested = true;
    CSurface* pDependent =
        graphics.AddRequest("SURFACE=DENSITY dependent", "Dependent", nullptr);
    CVolume* pVolume = graphics.VolumeAt(0);
    pVolume->m_request = "volume=DENSITY resolution=med Completed";
    pVolume->m_status = kGraphicCompleted;
    // Two points along each axis make 2 x 2 x 2 = 8 values, the number assigned below.
    pVolume->m_divx = pVolume->m_divy = pVolume->m_divz = 2;
    pVolume->m_values.assign(8, 1.0f);
    pVolume->m_saveSource = kDataInStorage;
    pVolume->m_requested = true;
    pDependent->m_display = true;
    // Clears what the set-up flagged, so the flag checked at the end can come only from
    // ResetResults.
    graphics.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);

    graphics.ResetResults();
    // The request is rewritten in lower case with its status word turned to pending, so the text
    // and m_status stay in step.
    EXPECT_EQ(pHomo->m_request, "surface=homo pending");
    EXPECT_EQ(pHomo->m_status, kGraphicPending);
    EXPECT_FALSE(pHomo->m_display);
    EXPECT_FALSE(pHomo->m_userRangeSet);
    EXPECT_FALSE(pHomo->m_requested);
    EXPECT_TRUE(pHomo->m_posMesh.empty());
    EXPECT_EQ(pHomo->m_dataSource, kDataInStorage);
    EXPECT_FALSE(pDependent->m_display);
    EXPECT_EQ(pDependent->m_status, kGraphicDependent);
    EXPECT_EQ(pVolume->m_request, "volume=density resolution=med pending");
    EXPECT_EQ(pVolume->m_status, kGraphicPending);
    EXPECT_FALSE(pVolume->IsLoaded());
    EXPECT_FALSE(pVolume->m_requested);
    // The dependent surface keeps its own status of dependent, while the status asked of the list
    // follows its volume, which is pending again.
    EXPECT_EQ(graphics.GetStatusAt(1), kGraphicPending);
    EXPECT_EQ(graphics.GetModified(), CGraphics::kChangeGraphics);
}

TEST(CGraphicsList, ShowingLoadsAndOnlyCompletedGraphicsShow)
{
    CGraphics graphics;
    graphics.AddRequest("SURFACE=LUMO pending", "Pending", nullptr);
    CIsoSurface* pDone = AddCompleted(graphics, "Done", "SURFACE=HOMO completed");
    graphics.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    CMsgStack messages;

    // A pending surface is refused without a flag, so a failed attempt to show it does not mark
    // the list as changed.
    graphics.DisplayAt(0, true, messages);
    EXPECT_FALSE(graphics.IsDisplayedAt(0));
    EXPECT_EQ(graphics.GetModified(), 0u);
    graphics.DisplayAt(7, true, messages); // out of range: nothing
    EXPECT_EQ(graphics.GetModified(), 0u);

    graphics.Display("done", true, messages);
    EXPECT_TRUE(pDone->m_display);
    EXPECT_EQ(graphics.GetModified(), CGraphics::kChangeGraphics);
    graphics.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    // Showing what is already shown changes nothing and must leave the flags alone.
    graphics.DisplayAt(1, true, messages); // already shown
    EXPECT_EQ(graphics.GetModified(), 0u);
    graphics.DisplayAt(1, false, messages);
    EXPECT_FALSE(pDone->m_display);
    EXPECT_EQ(graphics.GetModified(), CGraphics::kChangeGraphics);
    EXPECT_EQ(graphics.GetStatusTextAt(0), "Pending");
    EXPECT_EQ(graphics.GetStatusTextAt(1), "Completed");
}

TEST(CGraphicsList, RemovingTheLastUserOfAVolumeDeletesIt)
{
    CGraphics graphics;
    graphics.AddRequest("SURFACE=density dependent", "One", nullptr);
    graphics.AddRequest("SURFACE=density PROPERTY=potential dependent", "Two", nullptr);
    ASSERT_EQ(graphics.VolumeCount(), 2u);
    // The density volume stays because the second surface still uses it, so the count of volumes
    // remains 2.
    graphics.Remove("ONE");
    EXPECT_EQ(graphics.Count(), 1u);
    EXPECT_EQ(graphics.VolumeCount(), 2u);
    // Finds the surface by its request in any case. With its last user gone, each of the two
    // volumes goes as well.
    graphics.RemoveRequest("surface=DENSITY property=POTENTIAL");
    EXPECT_EQ(graphics.Count(), 0u);
    EXPECT_EQ(graphics.VolumeCount(), 0u);
    graphics.RemoveAt(3); // out of range: nothing
}

TEST(CGraphicsList, LinkDependentsMakesVolumesThatItFindsAgain)
{
    CGraphics graphics;
    // Enters through Add, not AddRequest, so making the volumes is left to LinkDependents.
    auto pSurface = std::make_unique<CIsoSurface>("S", "surface=density property=|HOMO| dependent",
                                                  "MetaGraphic1", nullptr, nullptr, nullptr,
                                                  nullptr);
    graphics.Add(std::move(pSurface));
    graphics.LinkDependents();
    ASSERT_EQ(graphics.VolumeCount(), 2u);
    // The bars around HOMO are dropped in the volume's request, while its case is kept.
    EXPECT_EQ(graphics.VolumeAt(1)->m_request, "volume=HOMO resolution=med pending");
    // With the link cut, linking again must find the existing volume by its request; a third
    // volume would mean a duplicate grid.
    graphics.SurfaceAt(0)->m_pPropertyVolume = nullptr;
    graphics.LinkDependents();
    EXPECT_EQ(graphics.VolumeCount(), 2u);
    EXPECT_EQ(graphics.SurfaceAt(0)->GetPropertyVolume(), graphics.VolumeAt(1));
}

TEST(CGraphicsList, DrawsOnlyInTheViewingModes)
{
    struct
    {
        ToolMode mode;
        bool pass;
        // The options word expected for each call: 0 in the first pass, 0x2 in the second, and an
        // empty list where Draw must not be called. Joining MODE_ADD to MODE_VIEW is enough to
        // stop the drawing.
        std::vector<uint32_t> draws;
    } const cases[] = {{MODE_VIEW, false, {0}},
                       {MODE_VIEW, true, {0x2}},
                       {0x20000000, false, {0}},
                       {MODE_ADD, false, {}},
                       {MODE_VIEW | MODE_ADD, false, {}}};
    for (const auto& c : cases) {
        CGraphics graphics;
        auto* pSurface = static_cast<CCountingSurface*>(
            graphics.Add(std::make_unique<CCountingSurface>("S")));
        graphics.Draw(c.pass, c.mode);
        EXPECT_EQ(pSurface->m_draws, c.draws) << std::hex << c.mode;
    }
}

TEST(CGraphicsList, SettingsChangeOnlyWhatTheyName)
{
    CGraphics graphics;
    graphics.AddRequest("SLICE=plane PROPERTY=density dependent", "Cut", nullptr);
    auto* pSlice = static_cast<CSlice*>(graphics.SurfaceAt(0));
    graphics.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    // Setting the present count is no change, and counts of 0 and -3 are ignored, so no flag may
    // be raised before the 8 below.
    graphics.SetContoursAt(0, pSlice->m_contours);
    graphics.SetContours("cut", 0);
    graphics.SetContours("cut", -3);
    EXPECT_EQ(graphics.GetModified(), 0u);
    graphics.SetContours("cut", 8);
    EXPECT_EQ(pSlice->m_contours, 8);
    EXPECT_EQ(graphics.GetModified(), CGraphics::kChangeGraphics);
    graphics.SetShowFrameAt(5, 0);
    graphics.SetStyle("Cut", 2);
    EXPECT_EQ(graphics.GetStyle("cut"), 2);
    EXPECT_EQ(graphics.GetStyle("nothing"), -1);

    // Preset to ordinary numbers to show that an unknown name still overwrites both, with an
    // inverted range whose low end lies above its high end.
    float low = 1.0f;
    float high = 2.0f;
    EXPECT_FALSE(graphics.GetPropertyRange("nothing", &low, &high));
    EXPECT_EQ(low, FLT_MAX);
    EXPECT_EQ(high, -FLT_MAX);
    double area = 0.0;
    double volume = 0.0;
    bool truncated = false;
    EXPECT_EQ(graphics.GetAreaVolume("nothing", &area, &volume, &truncated), 5);
    EXPECT_TRUE(std::isinf(graphics.GetPickedValue("nothing")));
}

TEST(CGraphicsList, PicksKeepAValueOnlyOnColouredParts)
{
    CGraphics graphics;
    CIsoSurface* pSurface = AddCompleted(graphics, "S", "SURFACE=DENSITY completed");
    // A preset value shows whether a pick keeps it or clears it.
    pSurface->m_pickedValue = 4.0;
    HitRecord hit{};
    // The list finds the surface by the selection handle in this word; the word after it holds the
    // part that was hit.
    hit[kHitEntityWord] = pSurface->SelectionHandle();
    hit[kHitEntityWord + 1] = 3;
    pSurface->m_property = 0;
    EXPECT_EQ(graphics.Pick(hit), 0);
    EXPECT_EQ(pSurface->m_pickedValue, 4.0);
    EXPECT_EQ(pSurface->m_pickedPart, 3);
    // Only the part differs from the first pick. With m_property at 0, part 3 kept the 4.0, while
    // part 2 replaces it with infinity, which is also what GetPickedValue gives for an unknown
    // name.
    hit[kHitEntityWord + 1] = 2;
    EXPECT_EQ(graphics.Pick(hit), 0);
    EXPECT_TRUE(std::isinf(pSurface->m_pickedValue));
}
