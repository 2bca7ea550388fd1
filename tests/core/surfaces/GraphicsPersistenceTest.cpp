/*
 * Saves lists of graphics into a molecule's storage, reads them back through a second list and
 * compares the two. What a save leaves behind is checked on two levels: the raw streams of the
 * "Graphics" child storage, and the objects a new list builds from them. The fixture holds the
 * list being written and one lazily opened handle on that child, and both must let go of the
 * storage before the base fixture closes it. Most cases follow the order add, Write, inspect the
 * streams, ReadBack, ReleaseStorage. The last case works without the fixture, since it needs two
 * processes on one document.
 */
#include "core/surfaces/Graphics.h"

#include "../records/MoleculeStorageFixture.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"

#include "MeshFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Shares one list and one handle on the "Graphics" child between the helpers. The parameter,
// supplied by the suite instantiation further down, picks the storage form.
class GraphicsPersistence : public CMoleculeStorageTest
{
protected:
    // Lets go from the inside out: first what the list holds in the storage, then the child
    // handle, then the molecule and document that the base class looks after.
    void TearDown() override
    {
        m_graphics.ReleaseStorage();
        m_storage.Detach();
        CMoleculeStorageTest::TearDown();
    }

    // Opens the child on first use, because it does not exist until a save has created it. Later
    // calls reuse the handle, so streams written by a second save are looked up through the same
    // one. A failed open is recorded as a test failure, but the null handle is still returned.
    CFileHandle& Storage()
    {
        if (m_storage.IsNull())
            EXPECT_TRUE(m_storage.OpenExistingChild("Graphics", &m_molecule));
        return m_storage;
    }
    // Sorting makes the result independent of the order in which the storage lists its streams, so
    // tests can compare against a fixed list.
    std::vector<std::string> StreamNames()
    {
        std::vector<std::string> names;
        EXPECT_TRUE(Storage().ListStreams(names));
        std::sort(names.begin(), names.end());
        return names;
    }
    // Gives the raw bytes of a stream, or the text "<missing>" when it cannot be opened, so that
    // absence can be checked with a plain comparison.
    std::string GraphicsStream(const std::string& name)
    {
        CStream in;
        if (!in.Open(name, "r", &Storage()))
            return "<missing>";
        // A negative size is clamped to 0 before the cast, which would otherwise turn it into a
        // huge length. The second resize cuts the string to what was really read, so a short read
        // shows up as a shorter string.
        std::string bytes(static_cast<size_t>(std::max(in.GetSize(), 0)), '\0');
        bytes.resize(in.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
        return bytes;
    }
    // Collects the record ids of a stream in file order. The end record is left out, and a stream
    // that cannot be opened gives an empty list.
    std::vector<uint32_t> RecordIds(const std::string& name)
    {
        CStream in;
        std::vector<uint32_t> ids;
        if (!in.Open(name, "r", &Storage()))
            return ids;
        CCard card;
        uint32_t id = 0;
        // The loop also stops when a record cannot be read, so a damaged stream gives a shorter
        // list, not an endless loop.
        while (card.ReadRecord(&in, id) && id != kRecordEnd)
            ids.push_back(id);
        return ids;
    }
    // A fresh list read from the document.
    std::unique_ptr<CGraphics> ReadBack()
    {
        auto pRead = std::make_unique<CGraphics>();
        CMsgStack messages;
        // A failed read is noted without ending the helper, so callers assert the count before
        // they index into the list.
        EXPECT_EQ(pRead->Read(m_molecule, messages), 1);
        return pRead;
    }

    CGraphics m_graphics;
    CFileHandle m_storage;
};

// Adds a volume whose numbers agree with each other: 2 * 3 * 2 points make 12 values, and with a
// spacing of 0.5 the last points lie at (2-1)*0.5 = 0.5 and (3-1)*0.5 = 1.0. The list takes
// ownership, so the returned pointer is valid no longer than the volume stays in the list.
CVolume* AddCompletedVolume(CGraphics& graphics)
{
    auto pVolume =
        std::make_unique<CVolume>("volume=density resolution=med completed", "Graphic9", nullptr);
    pVolume->m_divx = 2;
    pVolume->m_divy = 3;
    pVolume->m_divz = 2;
    pVolume->m_resolution = 0.5f;
    pVolume->m_xmax = 0.5f;
    pVolume->m_ymax = 1.0f;
    pVolume->m_zmax = 0.5f;
    // The values run from -0.37 to 0.73 in steps that binary floats cannot hold exactly, so a
    // comparison for equality would notice a detour through rounded text.
    for (int i = 0; i < 12; ++i)
        pVolume->m_values.push_back(0.1f * static_cast<float>(i) - 0.37f);
    // Tells the save that the values are held in memory, not in a stream it could leave as it is.
    pVolume->m_saveSource = kDataInMemory;
    return graphics.AddVolume(std::move(pVolume));
}

} // namespace

TEST_P(GraphicsPersistence, PendingGraphicsLeavePlaceholdersAndAnnexes)
{
    m_graphics.AddRequest("SURFACE=LUMO pending", "First", nullptr);
    m_graphics.AddRequest("SURFACE=HOMO{-1} PROPERTY=|LUMO| pending", "Second", nullptr);
    ASSERT_EQ(m_graphics.Write(m_molecule), 1);
    // A successful save clears the change flags, and later saves rely on them to decide whether
    // there is work to do.
    EXPECT_EQ(m_graphics.GetModified(), 0u);
    EXPECT_EQ(StreamNames(), (std::vector<std::string>{"Graphic1", "Graphic2", "StaticGraphic1",
                                                       "StaticGraphic2"}));
    const std::string placeholder = GraphicsStream("Graphic2");
    // Asserted, not just expected, because the next check points 30 bytes into the string. The
    // request text starts there and ends at a zero byte.
    ASSERT_EQ(placeholder.size(), 150u);
    // The placeholder carries the plain spelling: HOMO{-1} has become HOMO-1 and |LUMO| has become
    // LUMO.
    EXPECT_STREQ(placeholder.c_str() + 30, "SURFACE=HOMO-1 PROPERTY=LUMO pending");
    // The title has 37 characters, so a length of 38 includes the zero byte after it in the
    // comparison.
    EXPECT_EQ(GraphicsStream("StaticGraphic2").substr(0, 38),
              std::string("*** Static Surface Graphics Annex ***", 38));

    auto pRead = ReadBack();
    ASSERT_EQ(pRead->Count(), 2u);
    EXPECT_EQ(pRead->GetNameAt(1), "Second");
    // Braces and bars are back after reading, but the letters are now lower case. Code that
    // compares requests across a save has to ignore case.
    EXPECT_EQ(pRead->GetRequestAt(1), "surface=homo{-1} property=|lumo| pending");
    EXPECT_EQ(pRead->GetRequestStatusAt(1), kGraphicPending);
    pRead->ReleaseStorage();
}

TEST_P(GraphicsPersistence, DependentGraphicsKeepTheirSettingsRecords)
{
    m_graphics.AddRequest("SURFACE=density PROPERTY=potential dependent", "Iso", nullptr);
    const double frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    m_graphics.AddRequest("SLICE=plane PROPERTY=potential dependent", "Cut", frame);
    // The cast relies on the order of the two requests: the slice was added second and so sits at
    // index 1.
    static_cast<CSlice*>(m_graphics.SurfaceAt(1))->m_contours = 12;
    ASSERT_EQ(m_graphics.Write(m_molecule), 1);
    // Neither dependent graphic has a result stream of its own. Graphic1 and Graphic2 belong to
    // the volumes they draw on, and their settings go to the MetaGraphic streams.
    EXPECT_EQ(StreamNames(), (std::vector<std::string>{"Graphic1", "Graphic2", "MetaGraphic1",
                                                       "MetaGraphic2"}));
    // Both streams open with the same kind of record; the second record differs between an
    // isosurface and a slice.
    EXPECT_EQ(RecordIds("MetaGraphic1"), (std::vector<uint32_t>{0xBD0000D0, 0xBD0000E0}));
    EXPECT_EQ(RecordIds("MetaGraphic2"), (std::vector<uint32_t>{0xBD0000D0, 0xBD0000F0}));
    EXPECT_STREQ(GraphicsStream("Graphic2").c_str() + 30,
                 "volume=potential resolution=med pending");

    auto pRead = ReadBack();
    ASSERT_EQ(pRead->Count(), 2u);
    // Three uses need two volumes: density for the surface, and one potential volume shared as the
    // property of both graphics.
    ASSERT_EQ(pRead->VolumeCount(), 2u);
    // The names were given as "Iso" and "Cut", so these lookups also show that Find ignores case.
    const CSurface* pIso = pRead->Find("iso");
    const auto* pCut = dynamic_cast<const CSlice*>(pRead->Find("cut"));
    ASSERT_TRUE(pIso && pCut);
    EXPECT_EQ(pIso->m_status, kGraphicDependent);
    EXPECT_EQ(pIso->GetSurfaceVolume()->m_fileName, "Graphic1");
    EXPECT_EQ(pCut->GetPropertyVolume()->m_fileName, "Graphic2");
    EXPECT_EQ(pCut->m_contours, 12);
    // The last four of the 16 elements hold the shift 4, 5, 6, so element 13 is the 5.
    EXPECT_DOUBLE_EQ(pCut->GetPlacement()[13], 5.0);
    // The text lists the volumes that have to be computed, not the graphics that depend on them,
    // and ends each line with CR LF.
    EXPECT_EQ(pRead->GetRequestsText(), "volume=density resolution=med pending\r\n"
                                        "volume=potential resolution=med pending\r\n");
    pRead->ReleaseStorage();
}

TEST_P(GraphicsPersistence, ASliceFromARequestComesBackPlacedShapedAndColoured)
{
    // A turned, scaled and moved placement: every element differs.
    const double frame[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1.5, -2.25, 3.125, 1};
    struct Case
    {
        const char* name;
        int shape;
        bool userRange;
    };
    const Case cases[] = {{"plane with its own range", 1, false},
                          {"sphere with a user range", 2, true},
                          {"cylinder with a user range", 3, true}};
    // Each case uses new lists on the same molecule, so it overwrites what the case before it
    // saved.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGraphics graphics;
        auto* pMade = dynamic_cast<CSlice*>(
            graphics.AddRequest("SLICE=plane PROPERTY=potential dependent", "Cut", frame));
        ASSERT_NE(pMade, nullptr);
        graphics.SetShape("Cut", c.shape);
        pMade->m_extent = 2.5f;
        pMade->m_showFrame = 0;
        pMade->m_showGrid = 1;
        const float low = -0.75f;
        const float high = 1.25f;
        // The first case leaves the range alone, so the flag must come back false there. A reader
        // that set it for any stored range would fail that case.
        if (c.userRange)
            graphics.SetPropertyRange("Cut", &low, &high);
        ASSERT_EQ(graphics.Write(m_molecule), 1);

        auto pRead = ReadBack();
        const auto* pCut = dynamic_cast<const CSlice*>(pRead->Find("Cut"));
        ASSERT_NE(pCut, nullptr);
        // The request of a dependent graphic keeps its original case, unlike the pending surface
        // request above, which comes back in lower case.
        EXPECT_EQ(pCut->m_request, "SLICE=plane PROPERTY=potential dependent");
        EXPECT_EQ(pCut->GetStatus(), kGraphicPending); // its volume is not computed yet
        EXPECT_NE(pCut->GetPropertyVolume(), nullptr);
        // With unequal elements, a transposed or shifted matrix cannot pass by chance.
        for (int i = 0; i < 16; ++i)
            EXPECT_DOUBLE_EQ(pCut->GetPlacement()[i], frame[i]) << "element " << i;
        EXPECT_EQ(pCut->m_shape, c.shape);
        EXPECT_FLOAT_EQ(pCut->m_extent, 2.5f);
        EXPECT_EQ(pCut->m_showFrame, 0);
        EXPECT_EQ(pCut->m_showGrid, 1);
        EXPECT_EQ(pCut->m_userRangeSet, c.userRange);
        if (c.userRange) {
            EXPECT_FLOAT_EQ(pCut->m_rangeMin, low);
            EXPECT_FLOAT_EQ(pCut->m_rangeMax, high);
        }
        // The reading list, the writing list and the fixture's handle all let go before the next
        // case saves into the same molecule.
        pRead->ReleaseStorage();
        graphics.ReleaseStorage();
        m_storage.Detach();
    }
}

TEST_P(GraphicsPersistence, NothingIsWrittenWithoutGraphicsOrChanges)
{
    // Even when marked as changed, an empty list reports success and does not create the child
    // storage.
    m_graphics.SetModified(CGraphics::kChangeGraphics, 0);
    EXPECT_EQ(m_graphics.Write(m_molecule), 1);
    CFileHandle child;
    EXPECT_FALSE(child.OpenExistingChild("Graphics", &m_molecule));

    m_graphics.AddRequest("SURFACE=LUMO pending", "", nullptr);
    ASSERT_EQ(m_graphics.Write(m_molecule), 1);
    // Removing a stream behind the list's back serves as a probe: had the second Write stored
    // anything, the stream would be there again.
    ASSERT_TRUE(Storage().RemoveStream("StaticGraphic1"));
    EXPECT_EQ(m_graphics.Write(m_molecule), 1); // unchanged: nothing written
    EXPECT_EQ(GraphicsStream("StaticGraphic1"), "<missing>");
}

TEST_P(GraphicsPersistence, ComputedDataComeBackBitForBit)
{
    auto pSurface = std::make_unique<CIsoSurface>("Density", "SURFACE=DENSITY completed",
                                                  "Graphic1", nullptr, nullptr, nullptr, nullptr);
    FillSingle(*pSurface, {4, 3});
    pSurface->m_dataSource = kDataInMemory;
    pSurface->m_display = true;
    // The arrays are copied before the surface is moved into the list, so the comparison does not
    // depend on what a save does with the originals.
    const std::vector<float> mesh = pSurface->m_posMesh;
    const std::vector<float> values = pSurface->m_potential;
    m_graphics.Add(std::move(pSurface));
    const CVolume* pVolume = AddCompletedVolume(m_graphics);
    // This request names no resolution and is served by the completed density volume at "med", so
    // no second volume appears below.
    m_graphics.AddRequest("SURFACE=density dependent", "Extracted", nullptr);
    const std::vector<float> grid = pVolume->m_values;
    ASSERT_EQ(m_graphics.Write(m_molecule), 1);
    // The first bytes of a stream tell the kinds apart: "su_march" for a surface mesh, "volume"
    // for a grid.
    EXPECT_EQ(GraphicsStream("Graphic1").substr(0, 8), "su_march");
    EXPECT_EQ(GraphicsStream("Graphic9").substr(0, 6), "volume");

    auto pRead = ReadBack();
    // Volumes are counted apart, so the two here are the surface and the dependent graphic.
    ASSERT_EQ(pRead->Count(), 2u);
    const auto* pDensity = dynamic_cast<const CIsoSurface*>(pRead->Find("density"));
    ASSERT_NE(pDensity, nullptr);
    EXPECT_TRUE(pDensity->m_display); // shown again, so loaded
    EXPECT_EQ(pDensity->m_posMesh, mesh);
    EXPECT_EQ(pDensity->m_potential, values);
    ASSERT_EQ(pRead->VolumeCount(), 1u);
    CVolume* pGrid = pRead->VolumeAt(0);
    EXPECT_EQ(pGrid->m_status, kGraphicCompleted);
    EXPECT_EQ(pRead->Find("Extracted")->GetSurfaceVolume(), pGrid);
    // A dependent graphic reports the status of its volume, here completed, although its own
    // request says "dependent".
    EXPECT_EQ(pRead->GetStatus("extracted"), kGraphicCompleted);
    CMsgStack messages;
    // The grid is loaded explicitly before its values are compared, while the displayed surface
    // above came back with its mesh.
    ASSERT_TRUE(pGrid->Load(&Storage(), messages));
    EXPECT_EQ(pGrid->m_values, grid);
    pGrid->Release(false);
    pRead->ReleaseStorage();
}

TEST_P(GraphicsPersistence, AJobsRequestListMovesIntoTheGraphicsStorage)
{
    // The list is made of line pairs, a request and then the stream that answers it. It mixes CR
    // LF with LF and has blanks around the first name, which the reader must tolerate. The third
    // name does not end in a plain number and stops the list, so the valid fourth pair is not
    // taken either.
    WriteStream("info", "SURFACE=HOMO-1 pending\r\n gr_request.7 \r\n"
                        "VOLUME=density RESOLUTION=MEDIUM pending\ngr_request.12\n"
                        "SURFACE=LUMO pending\ngr_request.7a\n"
                        "SURFACE=SOMO pending\ngr_request.8\n");
    WriteStream("gr_request.7", CBigEndianBytes().Header("Dorvane ", "SURFACE=HOMO-1 pending").Bytes());
    WriteStream("gr_request.12",
                CBigEndianBytes().Header("Dorvane ", "VOLUME=density pending").Bytes());
    auto pRead = ReadBack();
    ASSERT_EQ(pRead->Count(), 1u); // the list ends at gr_request.7a
    // Reading normalises the words: HOMO-1 gains its braces, and MEDIUM becomes med.
    EXPECT_EQ(pRead->GetRequestAt(0), "SURFACE=HOMO{-1} pending");
    EXPECT_EQ(pRead->SurfaceAt(0)->m_fileName, "gr_request.7");
    ASSERT_EQ(pRead->VolumeCount(), 1u);
    EXPECT_EQ(pRead->VolumeAt(0)->m_request, "VOLUME=density RESOLUTION=med pending");
    EXPECT_EQ(pRead->GetRequestsText(), "SURFACE=HOMO-1 pending\r\n"
                                        "VOLUME=density RESOLUTION=med pending\r\n");

    pRead->AddRequest("SURFACE=density dependent", "Dep", nullptr);
    ASSERT_EQ(pRead->VolumeCount(), 1u); // the job's volume serves it
    ASSERT_EQ(pRead->Write(m_molecule), 1);
    // Until the save, the graphics keep the job's stream names; Write gives them regular names and
    // moves them, surface first.
    EXPECT_EQ(pRead->SurfaceAt(0)->m_fileName, "Graphic1");
    EXPECT_EQ(pRead->VolumeAt(0)->m_fileName, "Graphic2");
    // Once the contents are in the child storage, the list and the job's streams are gone from the
    // molecule, so a later read does not take them up twice.
    EXPECT_FALSE(StreamExists("info"));
    EXPECT_FALSE(StreamExists("gr_request.7"));
    EXPECT_FALSE(StreamExists("gr_request.12"));
    // The surface has a static annex and the dependent graphic a settings stream; the volume has
    // neither.
    EXPECT_EQ(StreamNames(),
              (std::vector<std::string>{"Graphic1", "Graphic2", "MetaGraphic1", "StaticGraphic1"}));
    EXPECT_STREQ(GraphicsStream("Graphic1").c_str() + 30, "SURFACE=HOMO-1 pending");
    pRead->ReleaseStorage();
}

TEST_P(GraphicsPersistence, RequestTextShowsOffsetsAndPropertiesPlainly)
{
    m_graphics.AddRequest("SURFACE=HOMO{-1} PROPERTY=|LUMO{+1}| pending", "", nullptr);
    EXPECT_EQ(m_graphics.GetRequestsText(), "SURFACE=HOMO-1 PROPERTY=LUMO+1 pending\r\n");
}

TEST_P(GraphicsPersistence, ARequestWithoutSurfaceOrVolumeStaysPending)
{
    // With neither word present there is nothing to tell the kind of graphic. It must still
    // survive a round trip under its name.
    m_graphics.AddRequest("PROPERTY=potential pending", "Odd", nullptr);
    ASSERT_EQ(m_graphics.Write(m_molecule), 1);
    auto pRead = ReadBack();
    ASSERT_EQ(pRead->Count(), 1u);
    EXPECT_EQ(pRead->GetNameAt(0), "Odd");
    EXPECT_EQ(pRead->GetRequestStatusAt(0), kGraphicPending);
    pRead->ReleaseStorage();
}

TEST_P(GraphicsPersistence, AFailedSaveKeepsTheOldStreamsAndTheChange)
{
    m_graphics.AddRequest("SURFACE=LUMO pending", "Kept", nullptr);
    ASSERT_EQ(m_graphics.Write(m_molecule), 1);
    // Keeps the bytes of a valid placeholder for the leftover stream made further down.
    const std::string before = GraphicsStream("Graphic1");
    // A completed result that a job said it left, but whose stream is gone.
    WriteStream("info", "SURFACE=HOMO completed\ngr_request.3\n");
    CGraphics job;
    CMsgStack messages;
    ASSERT_EQ(job.Read(m_molecule, messages), 1);
    // The stored graphic and the one from the job's list are read into the same list.
    ASSERT_EQ(job.Count(), 2u);
    // The completed graphic has no data to store, so Write reports 0. The change flag and the
    // job's list remain, which leaves the save open to a retry.
    EXPECT_EQ(job.Write(m_molecule), 0);
    EXPECT_NE(job.GetModified(), 0u);
    EXPECT_TRUE(StreamExists("info"));
    EXPECT_EQ(GraphicsStream("Graphic1").size(), 150u);
    EXPECT_EQ(ToLower(GraphicsStream("Graphic1").c_str() + 30), "surface=lumo pending");
    job.ReleaseStorage();

    // A leftover of a save cut short is no graphic, and the next save drops it.
    ASSERT_TRUE(m_molecule.RemoveStream("info"));
    CStream out;
    // The leftover holds the bytes of a valid placeholder, so it is its name, not damaged content,
    // that must keep it out of the list.
    ASSERT_TRUE(out.Open("~Graphic4", "w", &Storage()));
    ASSERT_TRUE(out.Write(before.data(), static_cast<uint32_t>(before.size())));
    ASSERT_TRUE(out.CloseChecked());
    auto pRead = ReadBack();
    EXPECT_EQ(pRead->Count(), 1u);
    // Without a marked change Write would return early and leave the leftover in place.
    pRead->SetModified(CGraphics::kChangeGraphics, 0);
    ASSERT_EQ(pRead->Write(m_molecule), 1);
    EXPECT_EQ(GraphicsStream("~Graphic4"), "<missing>");
    pRead->ReleaseStorage();
}

TEST_P(GraphicsPersistence, ACopyWritesEverythingFromMemory)
{
    auto pSurface = std::make_unique<CIsoSurface>("Density", "SURFACE=DENSITY completed",
                                                  "Graphic1", nullptr, nullptr, nullptr, nullptr);
    FillSingle(*pSurface, {3});
    pSurface->m_dataSource = kDataInMemory;
    m_graphics.Add(std::move(pSurface));
    // Replaces the name Graphic9, so that the surface and the volume occupy Graphic1 and Graphic2
    // without a gap.
    AddCompletedVolume(m_graphics)->m_fileName = "Graphic2";
    m_graphics.AddRequest("SURFACE=density dependent", "Dep", nullptr);
    ASSERT_EQ(m_graphics.Write(m_molecule), 1);
    m_graphics.ReleaseStorage();

    auto pSource = ReadBack();
    // Must run while the source molecule is still open, since the data are fetched from there.
    pSource->PrepareCopy(m_molecule);
    EXPECT_NE(pSource->GetModified() & CGraphics::kChangeGraphics, 0u);
    // Volumes are renamed first, around the graphics' old names, then the
    // graphics around the volumes' new ones.
    EXPECT_EQ(pSource->VolumeAt(0)->m_fileName, "Graphic2");
    EXPECT_EQ(pSource->Find("Density")->m_fileName, "Graphic1");
    EXPECT_EQ(pSource->Find("Dep")->m_fileName, "MetaGraphic1");
    // The source storage is let go before the copy is written, so the save has to draw on what
    // PrepareCopy left in memory.
    pSource->ReleaseStorage();

    CFileHandle other;
    ASSERT_TRUE(other.OpenOrCreateChild("M0002", &m_document));
    ASSERT_EQ(pSource->Write(other), 1);
    CGraphics copy;
    CMsgStack messages;
    ASSERT_EQ(copy.Read(other, messages), 1);
    ASSERT_EQ(copy.Count(), 2u);
    ASSERT_EQ(copy.VolumeCount(), 1u);
    EXPECT_EQ(copy.GetStatus("Dep"), kGraphicCompleted);
    // Showing the surface needs its mesh, so this proves that the copy holds the data and not just
    // the request.
    copy.Display("Density", true, messages);
    EXPECT_TRUE(copy.IsDisplayed("Density"));
    copy.ReleaseStorage();
    other.Detach();
}

// Runs each fixture test twice, once for each storage form.
INSTANTIATE_TEST_SUITE_P(BothStorageForms, GraphicsPersistence, ::testing::Bool(),
                         StorageFormName);

// A save killed at any moment leaves every graphic stream whole: each is
// renamed into place.  The directory form is the one written in place; a
// compound document is saved into a copy by the shell.
TEST(GraphicsPersistenceKilled, AKilledSaveLeavesTheOldGraphicsReadable)
{
    CTempDir dir;
    const std::string path = dir / "doc.qvt";
    constexpr int kGraphics = 40;
    {
        // The inner scope ends the use of the document before the fork, so the child does not
        // inherit an open handle on it.
        CFileHandle document;
        ASSERT_EQ(document.Open(path, "w", true), OPEN_OK);
        CFileHandle molecule;
        ASSERT_TRUE(molecule.OpenOrCreateChild("M0001", &document));
        CGraphics graphics;
        for (int i = 0; i < kGraphics; ++i)
            graphics.AddRequest("SURFACE=HOMO-" + std::to_string(i) + " pending", "", nullptr);
        ASSERT_EQ(graphics.Write(molecule), 1);
        graphics.ReleaseStorage();
        molecule.Detach();
    }
    // The child runs the saves in its own process, because SIGKILL gives it no chance to clean up.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CFileHandle document;
        // Distinct exit codes tell which step failed. _exit leaves without running the exit
        // handlers and test reporting inherited from the parent.
        if (document.Open(path, "r+", true) != OPEN_OK)
            _exit(2);
        CFileHandle molecule;
        if (!molecule.OpenExistingChild("M0001", &document))
            _exit(3);
        CGraphics graphics;
        // The child saves as many graphics as are already stored, so the count stays 40 whatever
        // mix of old and new streams the kill leaves.
        for (int i = 0; i < kGraphics; ++i)
            graphics.AddRequest("SURFACE=LUMO+" + std::to_string(i) + " pending", "", nullptr);
        for (;;) {
            // An unchanged list would write nothing, so the change is marked again in each round.
            graphics.SetModified(CGraphics::kChangeGraphics, 0);
            if (graphics.Write(molecule) != 1)
                _exit(4);
        }
    }
    // Gives the child 0.15 seconds, so that the kill is likely to fall in the midst of a save.
    usleep(150000);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // If the child had left by itself, no save would have been interrupted and the checks below
    // would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped on its own: " << status;

    CFileHandle document;
    const int32_t opened = document.Open(path, "r", true);
    // The killed child could not close the document, so being reported as in use is accepted as
    // well.
    ASSERT_TRUE(opened == OPEN_OK || opened == OPEN_IN_USE);
    CFileHandle molecule;
    ASSERT_TRUE(molecule.OpenExistingChild("M0001", &document));
    CGraphics read;
    CMsgStack messages;
    ASSERT_EQ(read.Read(molecule, messages), 1);
    ASSERT_EQ(read.Count(), static_cast<size_t>(kGraphics));
    for (size_t i = 0; i < read.Count(); ++i) {
        const std::string request = read.GetRequestAt(i);
        // rfind with position 0 is a test for a prefix. Each graphic may be the old HOMO or the
        // new LUMO one, but it must be one of them in full.
        EXPECT_TRUE(request.rfind("surface=homo{-", 0) == 0 ||
                    request.rfind("surface=lumo{+", 0) == 0)
            << request;
    }
    read.ReleaseStorage();
    molecule.Detach();
    document.Close();
}
