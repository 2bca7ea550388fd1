/*
 * Checks how a CGraphics list turns request texts into surfaces, slices and volumes, and how it
 * saves them in a "Graphics" child of the molecule storage and reads them back. The usual path is
 * AddRequest, Write, ReleaseStorage, then Read into a second list, so that what is compared has
 * really been through the storage. Other tests put streams there by hand or take them away to see
 * what Write keeps, removes or skips. Handles and streams on the child are closed or detached
 * before the test moves on. The storage tests run once for each of the two values of their
 * parameter.
 */
#include "core/surfaces/Graphics.h"

#include "../records/MoleculeStorageFixture.h"
#include "core/records/Card.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/DensityFile.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"

#include "MeshFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using GraphicsStorage = CMoleculeStorageTest;

constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The shift 1, 2, 3 sits in elements 12 to 14, which is why the tests look for 2.0 at index 13 and
// 3.0 at index 14.
constexpr double kShifted[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};

// Gives one pending surface and one dependent slice. The slice's PROPERTY also brings a volume
// into the list, so the result is two graphics and a volume at index 0.
void AddTwo(CGraphics& graphics)
{
    graphics.AddRequest("SURFACE=DENSITY RESOLUTION=MEDIUM pending", "Density", kIdentity);
    graphics.AddRequest("SLICE=plane PROPERTY=POTENTIAL dependent", "Cut", kShifted);
}

// Looks only for an existing child and does not create one, so asking does not change the answer.
bool HasGraphicsStorage(CFileHandle& molecule)
{
    CFileHandle child;
    const bool found = child.OpenExistingChild("Graphics", &molecule);
    child.Detach();
    return found;
}

} // namespace

// The first keyword of the request decides the class: SURFACE gives an iso-surface and SLICE a
// slice. The slice's own request does not appear in the request text; the volume it depends on
// stands there in its place.
TEST(CGraphicsRequests, SliceRequestsMakeSlicesPlacedByTheMatrix)
{
    CGraphics graphics;
    AddTwo(graphics);
    ASSERT_EQ(graphics.Count(), 2u);
    EXPECT_TRUE(graphics.SurfaceAt(0)->IsClass(QV_SURFACE));
    ASSERT_TRUE(graphics.SurfaceAt(1)->IsClass(QV_SLICE));
    const auto& slice = static_cast<const CSlice&>(*graphics.SurfaceAt(1));
    EXPECT_DOUBLE_EQ(slice.GetPlacement()[13], 2.0);
    EXPECT_EQ(slice.GetPropertyVolume(), graphics.VolumeAt(0));
    EXPECT_EQ(graphics.GetRequestStatusAt(0), kGraphicPending);
    EXPECT_NE(graphics.GetModified(), 0u);
    // A dependent graphic is listed through its volume.
    EXPECT_EQ(graphics.GetRequestsText(), "SURFACE=DENSITY RESOLUTION=MEDIUM pending\r\n"
                                          "volume=POTENTIAL resolution=med pending\r\n");
}

TEST_P(GraphicsStorage, WriteThenReadGivesTheEntriesBack)
{
    CGraphics graphics;
    AddTwo(graphics);
    ASSERT_EQ(graphics.Write(m_molecule), 1);
    EXPECT_EQ(graphics.GetModified(), 0u);
    // Let go of the list's hold on the child before the test opens the same child itself.
    graphics.ReleaseStorage();

    CFileHandle storage;
    ASSERT_TRUE(storage.OpenExistingChild("Graphics", &m_molecule));
    CStream placeholder;
    ASSERT_TRUE(placeholder.Open("Graphic1", "r", &storage));
    // A pending surface has no data yet, so its stream is just a block of 150 bytes, with the
    // request as a zero-terminated text from offset 30.
    EXPECT_EQ(placeholder.GetSize(), 150);
    char header[150] = {};
    ASSERT_EQ(placeholder.Read(header, 150), 150u);
    EXPECT_EQ(std::string(header, 10), "Dorvane PC");
    EXPECT_STREQ(header + 30, "SURFACE=DENSITY RESOLUTION=MEDIUM pending");
    placeholder.Close();
    storage.Detach();

    CGraphics read;
    CMsgStack messages;
    ASSERT_EQ(read.Read(m_molecule, messages), 1);
    ASSERT_EQ(read.Count(), 2u);
    // Both lookups use another case than the names "Density" and "Cut" that were stored.
    const CSurface* pDensity = read.Find("DENSITY");
    const CSurface* pCut = read.Find("cut");
    ASSERT_NE(pDensity, nullptr);
    ASSERT_NE(pCut, nullptr);
    EXPECT_TRUE(pDensity->IsClass(QV_SURFACE));
    EXPECT_TRUE(pCut->IsClass(QV_SLICE));
    // Stored iso-surface requests come back lower-cased, volume requests as
    // they were.
    EXPECT_EQ(read.GetRequestsText(), "surface=density resolution=medium pending\r\n"
                                      "volume=POTENTIAL resolution=med pending\r\n");
    EXPECT_EQ(pCut->GetPropertyVolume(), read.VolumeAt(0));
    EXPECT_DOUBLE_EQ(static_cast<const CSlice*>(pCut)->GetPlacement()[14], 3.0);
    read.ReleaseStorage();
}

TEST_P(GraphicsStorage, StyleAndPropertyShownSurviveSaving)
{
    CGraphics graphics;
    AddTwo(graphics);
    CSurface* pDensity = graphics.Find("Density");
    CSurface* pCut = graphics.Find("Cut");
    // Style and property are set directly in the fields, and each differs between the two
    // graphics, so values mixed up between entries would be noticed.
    pDensity->m_style = 4;
    pDensity->m_property = 1;
    pCut->m_style = 5;
    pCut->m_property = 0;
    pCut->m_userRangeSet = true;
    pCut->m_rangeMin = -2.0f;
    pCut->m_rangeMax = 3.0f;
    ASSERT_EQ(graphics.Write(m_molecule), 1);
    graphics.ReleaseStorage();

    CGraphics read;
    CMsgStack messages;
    ASSERT_EQ(read.Read(m_molecule, messages), 1);
    ASSERT_NE(read.Find("Density"), nullptr);
    ASSERT_NE(read.Find("Cut"), nullptr);
    EXPECT_EQ(read.Find("Density")->m_style, 4);
    EXPECT_EQ(read.Find("Density")->m_property, 1);
    EXPECT_EQ(read.Find("Cut")->m_style, 5);
    EXPECT_EQ(read.Find("Cut")->m_property, 0);
    EXPECT_TRUE(read.Find("Cut")->m_userRangeSet);
    EXPECT_EQ(read.Find("Cut")->m_rangeMax, 3.0f);
    read.ReleaseStorage();
}

TEST_P(GraphicsStorage, DamagedStyleAndPropertyReadAsSolidAndNone)
{
    CGraphics graphics;
    AddTwo(graphics);
    // Neither 9 nor 7 is accepted on reading. Write stores them as they are, and Read replaces
    // them with style 3 and property -1, so a bad record does not make the whole read fail.
    graphics.Find("Cut")->m_style = 9;
    graphics.Find("Cut")->m_property = 7;
    ASSERT_EQ(graphics.Write(m_molecule), 1);
    graphics.ReleaseStorage();
    CGraphics read;
    CMsgStack messages;
    ASSERT_EQ(read.Read(m_molecule, messages), 1);
    ASSERT_NE(read.Find("Cut"), nullptr);
    EXPECT_EQ(read.Find("Cut")->m_style, 3);
    EXPECT_EQ(read.Find("Cut")->m_property, -1);
    read.ReleaseStorage();
}

// Writes a finished density file by hand, lets a list read it and save again, and then reads the
// mesh from the stream. A Write that put a placeholder over a completed surface would lose the
// mesh.
TEST_P(GraphicsStorage, DensityFilesOfCompletedSurfacesAreKept)
{
    CIsoSurface surface("s", "SURFACE=DENSITY completed", "Graphic1", nullptr, nullptr, nullptr,
                        nullptr);
    FillSingle(surface, {4, 3});
    CFileHandle storage;
    ASSERT_TRUE(storage.OpenOrCreateChild("Graphics", &m_molecule));
    CStream file;
    ASSERT_TRUE(file.Open("Graphic1", "w", &storage));
    WriteDensityFile(surface, file);
    ASSERT_TRUE(file.CloseChecked());
    storage.Detach();

    CGraphics graphics;
    CMsgStack messages;
    ASSERT_EQ(graphics.Read(m_molecule, messages), 1);
    ASSERT_EQ(graphics.Count(), 1u);
    // Without a modified bit Write leaves the storage alone, and the test would pass without
    // having saved anything.
    graphics.SetModified(0x2, 0);
    ASSERT_EQ(graphics.Write(m_molecule), 1);
    graphics.ReleaseStorage();

    ASSERT_TRUE(storage.OpenExistingChild("Graphics", &m_molecule));
    CStream in;
    ASSERT_TRUE(in.Open("Graphic1", "r", &storage));
    CIsoSurface read("r", "SURFACE=DENSITY completed", "Graphic1", nullptr, nullptr, nullptr,
                     nullptr);
    ASSERT_TRUE(read.ReadMesh(in, messages));
    EXPECT_EQ(read.m_posMesh, surface.m_posMesh);
    in.Close();
    storage.Detach();
}

// Follows a computed surface through SaveComputed into two streams: the density file under its own
// name and an annex with "Static" before that name. A second object with the same stream name then
// loads both.
TEST_P(GraphicsStorage, ComputedSurfaceIsStoredWithItsAnnexAndLoadsBack)
{
    CFileHandle storage;
    ASSERT_TRUE(storage.OpenOrCreateChild("Graphics", &m_molecule));
    CIsoSurface surface("Density", "SURFACE=DENSITY PROPERTY=ELPOT completed", "Graphic3",
                        nullptr, nullptr, nullptr, nullptr);
    FillSingle(surface, {4, 3});
    surface.m_dataSource = kDataInMemory;
    // Set to a value other than -1, so the reset after saving can be seen along with the move from
    // memory to storage.
    surface.m_exchangeOffset = 40;
    surface.m_style = 2;
    surface.m_isovalue = 0.01f;
    surface.m_positiveColor = 0x123456;
    surface.SaveComputed(&storage);
    EXPECT_EQ(surface.m_dataSource, kDataInStorage);
    EXPECT_EQ(surface.m_exchangeOffset, -1);

    CStream annex;
    ASSERT_TRUE(annex.Open("StaticGraphic3", "r", &storage));
    // The banner has 37 characters and a closing zero, 38 bytes in all. The first record starts
    // right behind it, so reading a different length would put ReadRecord out of step.
    char banner[38] = {};
    ASSERT_EQ(annex.Read(banner, 38), 38u);
    EXPECT_STREQ(banner, "*** Static Surface Graphics Annex ***");
    CCard card;
    uint32_t id = 0;
    // The base record, the same kind that WriteBaseRecord makes, comes first; the iso-surface's
    // own record follows.
    ASSERT_TRUE(card.ReadRecord(&annex, id));
    EXPECT_EQ(id, 0xBD0000D0u);
    ASSERT_TRUE(card.ReadRecord(&annex, id));
    EXPECT_EQ(id, 0xBD0000E0u);
    bool swapped = true;
    double isovalue = 0.0;
    uint32_t colors[3] = {};
    // The fields have no labels and must be taken in the order they were written. The && chain
    // keeps that order and stops at the first one that fails.
    ASSERT_TRUE(card.GetBool(swapped) && card.GetDouble(isovalue) && card.GetUInt(colors[0]) &&
                card.GetUInt(colors[1]) && card.GetUInt(colors[2]));
    EXPECT_FALSE(swapped);
    EXPECT_FLOAT_EQ(static_cast<float>(isovalue), 0.01f);
    EXPECT_EQ(colors[1], 0x123456u);
    annex.Close();

    CIsoSurface loaded("Density", "SURFACE=DENSITY PROPERTY=ELPOT completed", "Graphic3",
                       &storage, nullptr, nullptr, nullptr);
    CStream header;
    ASSERT_TRUE(header.Open("Graphic3", "r", &storage));
    loaded.ReadDensityHeader(header);
    header.Close();
    // The style is already back after the header; the meshes and potentials come only with Load.
    EXPECT_EQ(loaded.m_style, 2);
    CMsgStack messages;
    ASSERT_TRUE(loaded.Load(messages));
    EXPECT_EQ(loaded.m_posMesh, surface.m_posMesh);
    EXPECT_EQ(loaded.m_potential, surface.m_potential);
    EXPECT_TRUE(loaded.m_limitsValid);
    EXPECT_EQ(loaded.m_rangeMin, -1.0f);
    EXPECT_EQ(loaded.m_meshColor.front(), 0);

    // The settings alone go into the surface's own stream.
    ASSERT_TRUE(loaded.Save(&storage));
    CStream settings;
    ASSERT_TRUE(settings.Open("Graphic3", "r", &storage));
    ASSERT_TRUE(card.ReadRecord(&settings, id));
    EXPECT_EQ(id, 0xBD0000D0u);
    settings.Close();
    // With an empty stream name there is nowhere to save to, so Save has to report failure.
    CIsoSurface unnamed("x", "SURFACE=DENSITY", "", nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(unnamed.Save(&storage));
    storage.Detach();
}

TEST_P(GraphicsStorage, NothingToSaveCreatesNoStorage)
{
    CGraphics graphics;
    // The bit makes Write do its work, but the list is empty. It must report success and clear the
    // bit without leaving an empty child behind.
    graphics.SetModified(0x20, 0);
    EXPECT_EQ(graphics.Write(m_molecule), 1);
    EXPECT_EQ(graphics.GetModified(), 0u);
    EXPECT_FALSE(HasGraphicsStorage(m_molecule));
}

// The first save leaves streams for three entries and the second has only one. If the others
// stayed in the storage, Read would bring the dropped graphics back.
TEST_P(GraphicsStorage, StreamsOfDroppedEntriesGoAtTheNextSave)
{
    CGraphics graphics;
    AddTwo(graphics);
    graphics.AddRequest("SURFACE=HOMO pending", "Homo", kIdentity);
    ASSERT_EQ(graphics.Write(m_molecule), 1);
    graphics.Clear();
    graphics.AddRequest("SURFACE=LUMO pending", "Lumo", kIdentity);
    ASSERT_EQ(graphics.Write(m_molecule), 1);
    graphics.ReleaseStorage();

    CGraphics read;
    CMsgStack messages;
    ASSERT_EQ(read.Read(m_molecule, messages), 1);
    ASSERT_EQ(read.Count(), 1u);
    EXPECT_EQ(read.GetRequestAt(0), "surface=lumo pending");
    read.ReleaseStorage();
}

TEST_P(GraphicsStorage, UnchangedListIsNotWrittenAgain)
{
    CGraphics graphics;
    AddTwo(graphics);
    ASSERT_EQ(graphics.Write(m_molecule), 1);
    CFileHandle storage;
    ASSERT_TRUE(storage.OpenExistingChild("Graphics", &m_molecule));
    // The stream is taken away behind the list's back. It would reappear if the second Write did
    // any work, so its absence proves that an unmodified list is skipped.
    ASSERT_TRUE(storage.RemoveStream("Graphic1"));
    EXPECT_EQ(graphics.Write(m_molecule), 1);
    CStream in;
    EXPECT_FALSE(in.Open("Graphic1", "r", &storage));
    storage.Detach();
    graphics.ReleaseStorage();
}

// Bool() runs each storage test with false and with true, one run for each form of storage.
INSTANTIATE_TEST_SUITE_P(BothStorageForms, GraphicsStorage, ::testing::Bool(), StorageFormName);
