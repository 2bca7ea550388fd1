/*
 * Tests how surfaces, slices and volumes are kept in a container as two sections: ISODATA with the
 * encoded data of each graphic, and ISOENTITY with its display settings. Some tests read hand-made
 * section texts into a graphics object, others write a whole molecule to a temporary directory,
 * look at the bytes and read the file back. Reading takes ISODATA first and ISOENTITY second, so
 * an entity can find a graphic that is already there. The status field runs through both
 * directions: 1 is written as completed, 2 as pending, and 4 belongs to dependent graphics that
 * use another volume. The small formatting helpers for requests and tilde fields are tested on
 * their own.
 */
#include "core/calcfiles/QmolIsoSections.h"

#include "FileContents.h"
#include "QmolTestSupport.h"
#include "TempDir.h"
#include "core/calcfiles/QmolFile.h"
#include "core/molecule/Molecule.h"
#include "core/molecule/QmolContainer.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/surfaces/Graphics.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"
#include "core/surfaces/Volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Water's electron density as three spherical Gaussians, sampled in memory.
std::unique_ptr<CVolume> WaterDensity()
{
    // Each row is a centre and a weight; a grid value is the sum of weight * exp(-2 * r * r) over
    // the three centres.
    const float atoms[3][4] = {{0, 0, 0, 8}, {0.96f, 0, 0, 1}, {-0.24f, 0.93f, 0, 1}};
    auto pVolume = std::make_unique<CVolume>();
    // 31 points with a step of 0.2 span 30 * 0.2 = 6, from -3 to 3. Divisions, limits and step
    // have to agree, and the 31 * 31 * 31 values must follow with x running fastest, as the loops
    // below push them.
    pVolume->m_divx = pVolume->m_divy = pVolume->m_divz = 31;
    pVolume->m_xmin = pVolume->m_ymin = pVolume->m_zmin = -3.0f;
    pVolume->m_resolution = 0.2f;
    pVolume->m_xmax = pVolume->m_ymax = pVolume->m_zmax = 3.0f;
    for (int k = 0; k < 31; ++k)
        for (int j = 0; j < 31; ++j)
            for (int i = 0; i < 31; ++i) {
                float value = 0.0f;
                for (const auto& atom : atoms) {
                    const float dx = -3.0f + 0.2f * i - atom[0];
                    const float dy = -3.0f + 0.2f * j - atom[1];
                    const float dz = -3.0f + 0.2f * k - atom[2];
                    value += atom[3] * std::exp(-2.0f * (dx * dx + dy * dy + dz * dz));
                }
                pVolume->m_values.push_back(value);
            }
    return pVolume;
}

// Reads the ISODATA and ISOENTITY contents of a hand-made container into
// the graphics; the result of the entity read.
int ReadIso(CGraphics& graphics, const std::string& data, const std::string& entities)
{
    // Indexes 8 and 9 are ISODATA and ISOENTITY in the test's section table. INPUT and ARCHIVE are
    // added so that the directory passes ParseQmolHeader.
    std::string text = MakeQmol({{0, MinimalInput()}, {1, "a\n"}, {8, data}, {9, entities}});
    CStream stream;
    if (!stream.AttachBuffer(text.data(), "r", static_cast<uint32_t>(text.size())))
        return -1;
    CQmolFile file;
    file.m_path = "memory.qmol";
    // A failing step returns its own code at once. An empty ISODATA section is no failure, as
    // tests that pass no data go on to the entities; an empty ISOENTITY section gives 400.
    if (const int code = ParseQmolHeader(file, stream))
        return code;
    if (const int code = ReadIsoData(graphics, stream, file))
        return code;
    return ReadIsoEntities(graphics, stream, file);
}

// The graphics object owns the surface, and the returned pointer is only for further setup. Names
// are drawn from the same graphics object, so the first surface added is labelled Surface1, which
// the expected texts rely on.
CIsoSurface* AddSurface(CGraphics& graphics, const std::string& request, int status,
                        const CQmolData* pData = nullptr)
{
    auto pSurface = std::make_unique<CIsoSurface>(graphics.NewSurfaceName(QV_SURFACE), request,
                                                  graphics.NewFileName("Graphic"), nullptr, nullptr,
                                                  nullptr, pData);
    pSurface->m_status = status;
    return static_cast<CIsoSurface*>(graphics.Add(std::move(pSurface)));
}

std::string WrittenFile(CMolecule& molecule, CTempDir& dir)
{
    // The output name comes from the molecule's path, so a molecule made with "m" ends up in
    // m.qmol. Any result of the writer other than 1 gives an empty text, which callers can test
    // for.
    molecule.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    if (WriteQmolFile(molecule, dir.Path()) != 1)
        return std::string();
    return ReadFileText(dir / (molecule.GetPath() + ".qmol"));
}

} // namespace

TEST(FormatIsoEntityLine, DisplayStylesFourAndFiveAreModeWords)
{
    CGraphics graphics;
    CIsoSurface* pSurface = AddSurface(graphics, "surface=density resolution=high", 1);
    pSurface->m_isovalue = 0.002f;
    pSurface->m_display = true;
    struct Case
    {
        int style;
        const char* mode;
    };
    // Style 2 is written as it is, while 4 and 5 become 2^30 + 3 and 2^30 + 2. The order is
    // crossed: the higher style has the lower word.
    const Case cases[] = {{2, "DMODE=2~"}, {4, "DMODE=1073741827~"}, {5, "DMODE=1073741826~"}};
    for (const Case& c : cases) {
        pSurface->m_style = c.style;
        EXPECT_EQ(FormatIsoEntityLine(*pSurface, 0),
                  std::string("TYPE=density~PROP=none~ISOVAL=0.002~") + c.mode +
                      "DISP=1~REZ=HIGH~SWAP=0~LABEL=Surface1~\n");
    }
}

TEST(ReadIsoEntities, ModeWordsAndRangesReadBack)
{
    struct Case
    {
        const char* entity;
        int style;
    };
    // The reverse of the mode words that FormatIsoEntityLine writes. A word that is no number and
    // a missing field both give style 0. The first entity also asks for DISP=1, which must not
    // show a surface that has no data.
    const Case cases[] = {{"TYPE=density~DMODE=1073741827~DISP=1~", 4},
                          {"TYPE=density~DMODE=1073741826~", 5},
                          {"TYPE=density~DMODE=2~", 2},
                          {"TYPE=density~DMODE=x~", 0},
                          {"TYPE=density~", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entity);
        CGraphics graphics;
        ASSERT_EQ(ReadIso(graphics, "", std::string(c.entity) + "\n@surface=density\n"), 0);
        ASSERT_EQ(graphics.Count(), 1u);
        EXPECT_EQ(graphics.SurfaceAt(0)->m_style, c.style);
        // A pending surface cannot load: it is not shown.
        EXPECT_FALSE(graphics.SurfaceAt(0)->m_display);
    }
}

TEST(ReadIsoEntities, SliceRangeAndIsovalueFields)
{
    CGraphics graphics;
    ASSERT_EQ(ReadIso(graphics, "",
                      "TYPE=slice~PROP=potential~DMODE=1~DISP=0~REZ=med~PDISP=1~SWAP=0~LABEL=S~"
                      "PVAL= -0.0500@  0.0500~\n@slice=plane property=potential\n"
                      "@volume=potential resolution=med pending\n"),
              0);
    ASSERT_EQ(graphics.Count(), 1u);
    const CSurface& slice = *graphics.SurfaceAt(0);
    EXPECT_EQ(slice.GetClass(), QV_SLICE);
    // The stored request is put together anew: TYPE=slice replaces the plane of the request line,
    // and the result is marked Dependent because a property volume is named on the second @ line.
    EXPECT_EQ(slice.m_request, "slice=slice property=potential resolution=med Dependent");
    // The PVAL field holds both limits, split at the @, and the blanks used as padding are
    // accepted.
    EXPECT_TRUE(slice.m_userRangeSet);
    EXPECT_FLOAT_EQ(slice.m_userRange[0], -0.05f);
    EXPECT_FLOAT_EQ(slice.m_userRange[1], 0.05f);
    EXPECT_EQ(slice.m_propertyDisplay, 1);
    ASSERT_NE(slice.GetPropertyVolume(), nullptr);

    for (const char* entity : {"TYPE=density~DMODE=1~", "TYPE=density~PREFISO=~DMODE=1~"}) {
        SCOPED_TRACE(entity);
        CGraphics kept;
        // The entity must find this surface although its request names no resolution. A count of 1
        // shows that no second surface was made, and 0.07 shows that a missing isovalue field, or
        // an empty PREFISO, leaves the old value alone.
        AddSurface(kept, "surface=density resolution=med", 2)->m_isovalue = 0.07f;
        ASSERT_EQ(ReadIso(kept, "", std::string(entity) + "\n@surface=density pending\n"), 0);
        ASSERT_EQ(kept.Count(), 1u);
        EXPECT_FLOAT_EQ(kept.SurfaceAt(0)->m_isovalue, 0.07f);
    }
}

TEST(ReadIsoData, DataLinesPointAtTheirData)
{
    CGraphics graphics;
    // The data are fine; 400 comes from the empty entity section that ReadIso reads afterwards.
    // What ISODATA brought in is kept all the same.
    ASSERT_EQ(
        ReadIso(graphics,
                "surface=HOMO-1 property=homo resolution=MEDIUM completed~000000000005\nYWJj\n"
                "volume=density resolution=med pending~000000000000\n",
                ""),
        400);
    ASSERT_EQ(graphics.Count(), 1u);
    const CSurface& surface = *graphics.SurfaceAt(0);
    // The file's spelling is turned into the program's: the orbital offset goes into braces, the
    // property gets bars and MEDIUM becomes med. FormatQmolRequest goes the other way.
    EXPECT_EQ(surface.m_request, "surface=homo{-1} property=|homo| resolution=med completed");
    EXPECT_EQ(surface.m_status, 1);
    EXPECT_EQ(surface.m_dataSource, 4);
    // The number after the tilde counts the encoded line with its line end: four characters and a
    // line feed make 5.
    EXPECT_EQ(surface.m_data.m_length, 5);
    EXPECT_EQ(surface.m_fileName, "Graphic1");
    ASSERT_EQ(graphics.VolumeCount(), 1u);
    EXPECT_EQ(graphics.VolumeAt(0)->m_status, 2);
    // Surfaces and volumes are counted apart but draw their file names from one series, so the
    // volume gets Graphic2.
    EXPECT_EQ(graphics.VolumeAt(0)->m_fileName, "Graphic2");
}

TEST(ReadIsoData, LengthReachingPastTheSectionIsDamage)
{
    CGraphics graphics;
    // The line announces 500 bytes where only five follow; the reader must stop with 403 and not
    // take bytes of the next section as data.
    EXPECT_EQ(ReadIso(graphics, "surface=density completed~000000000500\nYWJj\n", ""), 403);
}

TEST(WriteIsoSections, PendingDependentAndCompletedGraphics)
{
    // The directory is declared first and therefore destroyed last, after the molecules and
    // streams that refer to files in it.
    CTempDir dir;
    const std::string source = dir / "source.qmol";
    WriteFileText(source, "xxYWJj\n");
    CMolecule molecule("m", "m");
    molecule.m_geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    CGraphics& graphics = molecule.m_graphics;
    AddSurface(graphics, "surface=density resolution=med", 2);
    // The data start at byte 2, after the two x, and run for 5 bytes including the line feed. The
    // writer has to copy just this range, which the check for the completed line with length 5
    // confirms.
    const CQmolData data(source, 2, 5);
    AddSurface(graphics, "surface=HOMO{-1} resolution=med", 1, &data)->m_isovalue = 0.032f;
    CVolume* pVolume = graphics.AddVolume(std::make_unique<CVolume>());
    pVolume->m_request = "volume=potential resolution=med";
    // A grid of a single point is enough for the volume to be written as completed.
    pVolume->m_divx = pVolume->m_divy = pVolume->m_divz = 1;
    pVolume->m_values = {1.0f};
    for (const char* request : {"surface=density property=potential resolution=med Dependent",
                                "surface=density property=potential value=0.02 Dependent"}) {
        CIsoSurface* pDependent = AddSurface(graphics, request, 4);
        // Both dependent surfaces share one volume, so its data must appear in ISODATA only once.
        pDependent->m_pPropertyVolume = pVolume;
    }

    const std::string bytes = WrittenFile(molecule, dir);
    ASSERT_FALSE(bytes.empty());
    EXPECT_NE(bytes.find("\nsurface=density resolution=med pending~000000000000\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("\nsurface=homo-1 resolution=med completed~000000000005\nYWJj\n"),
              std::string::npos);
    const size_t volumeLine = bytes.find("\nvolume=potential resolution=med completed~");
    ASSERT_NE(volumeLine, std::string::npos);
    // The search starts at volumeLine + 2 because volumeLine is the line feed and the text itself
    // begins one character later; from there the first occurrence cannot be found again.
    EXPECT_EQ(bytes.find("volume=potential resolution=med completed~", volumeLine + 2),
              std::string::npos);
    EXPECT_NE(bytes.find("TYPE=density~PROP=none~ISOVAL=0.002~DMODE=3~DISP=0~REZ=MED~SWAP=0~"
                         "LABEL=Surface1~\n@surface=density resolution=med \n"),
              std::string::npos);
    EXPECT_NE(bytes.find("ISOVAL=adjustable"), std::string::npos);

    CMolecule back("m", "m");
    CStream in;
    ASSERT_TRUE(in.OpenFile(dir / "m.qmol", "r"));
    ASSERT_EQ(GetFromQmol(back, in, dir / "m.qmol"), 0);
    // Two surfaces with their own data lines and two dependent ones come back; the volume is kept
    // in a separate list and is not part of the 4.
    ASSERT_EQ(back.m_graphics.Count(), 4u);
    const CSurface& homo = *back.m_graphics.SurfaceAt(1);
    EXPECT_EQ(homo.m_status, 1);
    std::string temp;
    CMsgStack messages;
    ASSERT_TRUE(homo.m_data.DecodeToTempFile(temp, messages));
    EXPECT_EQ(ReadFileText(temp), "abc");
    // Decoding leaves the temporary file to the caller, so it has to be removed here.
    std::remove(temp.c_str());
    EXPECT_EQ(back.m_graphics.SurfaceAt(2)->m_status, 4);
    ASSERT_NE(back.m_graphics.SurfaceAt(2)->GetPropertyVolume(), nullptr);
    EXPECT_EQ(back.m_graphics.SurfaceAt(2)->GetPropertyVolume()->m_status, 1);
}

TEST(WriteIsoSections, WithoutGraphicsBothSectionsAreEmptyPairs)
{
    CTempDir dir;
    CMolecule molecule("m", "m");
    const std::string bytes = WrittenFile(molecule, dir);
    // ISOENTITY stands before ISODATA in the written file, although it is read second and listed
    // after it in the directory.
    EXPECT_NE(bytes.find("BEGINISOENTITY\nENDISOENTITY\nBEGINISODATA\nENDISODATA\n"),
              std::string::npos);
}

TEST(FormatQmolRequest, LowerCaseFormWithResolution)
{
    struct Case
    {
        const char* request;
        const char* form;
    };
    // The form for the file drops braces, bars and the word Dependent, shortens medium to med,
    // adds resolution=med when none is given and ends with a blank.
    const Case cases[] = {
        {"SURFACE=Density PROPERTY=Potential",
         "surface=density property=potential resolution=med "},
        {"surface=HOMO{-1} property=|HOMO| resolution=HIGH Dependent",
         "surface=homo-1 property=homo resolution=high "},
        {"slice=plane value=0.5 resolution=medium", "slice=plane value=0.5 resolution=med "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatQmolRequest(c.request), c.form) << c.request;
}

TEST(GetTildeValue, KeysAtFieldStartsOnly)
{
    // PDISP stands before DISP and has another value, so a plain search for DISP= would hit the
    // inside of PDISP= and give 1. The last field has no closing tilde and must still be found.
    const std::string line = "TYPE=x~PDISP=1~DISP=0~PVAL=1@2";
    EXPECT_EQ(GetTildeValue(line, "DISP="), "0");
    EXPECT_EQ(GetTildeValue(line, "PDISP="), "1");
    EXPECT_EQ(GetTildeValue(line, "PVAL="), "1@2");
    EXPECT_EQ(GetTildeValue(line, "REZ="), "");
    const char* cursor = line.c_str();
    EXPECT_EQ(TakeTildeField(cursor), "TYPE=x");
    EXPECT_EQ(TakeTildeField(cursor), "PDISP=1");
}

TEST(WriteIsoSections, CompletedMeshInMemoryIsSavedAndReadBack)
{
    CTempDir dir;
    CMolecule molecule("m", "m");
    molecule.m_geometry.AddNamedAtom("O1", 8, 4, 0, 0.0, 0.0, 0.0);
    const std::unique_ptr<CVolume> pDensity = WaterDensity();
    CIsoSurface* pSurface =
        AddSurface(molecule.m_graphics, "surface=density property=elpot resolution=med completed", 1);
    // The mesh has to exist before the property is sampled, since the samples belong to its
    // vertices.
    pSurface->ExtractPositivePhase(pDensity.get(), 0.05f);
    pSurface->m_meshType = CIsoSurface::kSingleMesh;
    pSurface->SampleProperty(pDensity.get());
    pSurface->m_dataSource = kDataInMemory;
    pSurface->m_display = true;
    pSurface->m_style = 4;
    // Guards the comparisons at the end, which would also hold for two empty meshes.
    ASSERT_GT(pSurface->VertexCount(), 100);

    const std::string bytes = WrittenFile(molecule, dir);
    ASSERT_FALSE(bytes.empty());
    // A data length of zero would mean that the mesh in memory was not saved.
    EXPECT_EQ(bytes.find("completed~000000000000"), std::string::npos);

    CMolecule back("m", "m");
    CStream in;
    ASSERT_TRUE(in.OpenFile(dir / "m.qmol", "r"));
    ASSERT_EQ(GetFromQmol(back, in, dir / "m.qmol"), 0);
    ASSERT_EQ(back.m_graphics.Count(), 1u);
    auto& read = static_cast<CIsoSurface&>(*back.m_graphics.SurfaceAt(0));
    EXPECT_EQ(read.m_style, 4);
    CMsgStack messages;
    ASSERT_TRUE(read.IsLoaded() || read.Load(messages)) << messages.Count();
    // The arrays are compared exactly, without a tolerance, so writing and reading must not round
    // any vertex or potential value.
    EXPECT_EQ(read.m_posIndex, pSurface->m_posIndex);
    EXPECT_EQ(read.m_posMesh, pSurface->m_posMesh);
    EXPECT_EQ(read.m_potential, pSurface->m_potential);
    EXPECT_EQ(read.m_meshColor.size(), read.m_potential.size());
}
