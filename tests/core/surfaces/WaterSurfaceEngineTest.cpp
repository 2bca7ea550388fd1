// Water's HF/STO-3G density surface coloured by its HOMO, both grids computed
// by NWChem through a run of the list runner that the test starts (a
// missing engine fails the test).
#include "JobProgramSupport.h"
#include "TempDir.h"

#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"
#include "core/surfaces/DensityFile.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace jobtest;

// RunWater writes a document and has the runner fill it, then LoadVolumes opens it and takes a
// hold on each finished grid. TearDown gives everything back, also when a test stops at a failed
// assertion.
class WaterSurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        MakeRunDirectories(m_dir.Path());
    }
    void TearDown() override
    {
        // The grids go first, by force, and then the handles from the innermost storage outwards:
        // each was opened inside the next one, and the document holds them all.
        for (auto& entry : m_volumes)
            entry.second->Release(true);
        m_volumes.clear();
        m_graphics.Detach();
        m_molecule.Detach();
        m_list.Detach();
        m_document.Close();
    }

    // Returns the result of the runner, which the test expects to be 0. The run gets its own
    // environment with home and runtime directories inside the temporary directory, and its error
    // output goes to a file there that the test prints on failure.
    int RunWater(const std::vector<std::string>& requests)
    {
        m_path = m_dir / "water.quorvat";
        CMoleculeFixture water;
        water.m_name = "water";
        water.m_xyz = kWaterXyz;
        water.m_keywords = "SOPT HF STO-3G";
        water.m_graphics = requests;
        WriteListDocument(m_path, {water});
        CProgramRun run({QUORVAT_LIST_RUNNER, m_path, "-v", "4", "-g", "4242", "-r", "P4", "-m",
                         std::to_string(m_monitor.Port())},
                        {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + m_dir / "home",
                         "XDG_RUNTIME_DIR=" + m_dir / "runtime"},
                        m_dir / "stderr");
        return run.Wait();
    }

    // The completed volumes of the water's graphics storage, held, by kind.
    void LoadVolumes()
    {
        // A failed ASSERT leaves only this function and not the test that called it, so the test
        // checks afterwards which volumes have arrived.
        ASSERT_EQ(m_document.Open(m_path, "r", false), OPEN_OK);
        std::vector<std::string> names;
        ASSERT_NE(m_document.OpenExistingMoleculeList(m_list, names), nullptr);
        ASSERT_TRUE(m_molecule.OpenExistingChild("water", &m_list));
        ASSERT_TRUE(m_graphics.OpenExistingChild("Graphics", &m_molecule));
        std::vector<std::string> streams;
        ASSERT_TRUE(m_graphics.ListStreams(streams));
        for (const std::string& name : streams) {
            CStream head;
            // One byte less than the zeroed array is read, so the text from byte 30 on is ended in
            // any case. Fewer than 31 bytes would hold no request, and a header without the volume
            // tag has no grid to load.
            char header[150] = {};
            if (name.rfind("Graphic", 0) != 0 || !head.Open(name, "r", &m_graphics) ||
                head.Read(header, 149) < 31 || std::strncmp(header, "volume", 6) != 0)
                continue;
            auto pVolume = std::make_unique<CVolume>(header + 30, name, nullptr);
            CMsgStack messages;
            // Load takes the hold that TearDown releases. The key can be read from pVolume in the
            // same statement because std::move is only a cast; the pointer changes hands in the
            // assignment, after the key is known.
            if (pVolume->m_status == kGraphicCompleted && pVolume->Load(&m_graphics, messages))
                m_volumes[CGraphicsRequestParser::GetVolume(pVolume->m_request)] =
                    std::move(pVolume);
        }
    }

    // Declared first and so destroyed last, after the handles on files inside it.
    CTempDir m_dir;
    CMonitorListener m_monitor;
    std::string m_path;
    CFileHandle m_document;
    CFileHandle m_list;
    CFileHandle m_molecule;
    CFileHandle m_graphics;
    std::map<std::string, std::unique_ptr<CVolume>> m_volumes;
};

} // namespace

TEST_F(WaterSurfaceTest, DensitySurfaceColouredByTheHomo)
{
    ASSERT_TRUE(EngineInstalled("nwchem")) << "the engine nwchem is not installed";
    ASSERT_EQ(RunWater({"VOLUME=DENSITY RESOLUTION=coarse pending",
                        "VOLUME=HOMO RESOLUTION=coarse pending"}),
              0)
        << ReadFileText(m_dir / "stderr");
    LoadVolumes();
    // The counts come before the lookups because operator[] would insert a null pointer for a
    // missing kind, and the next lines dereference it.
    ASSERT_EQ(m_volumes.count("DENSITY"), 1u);
    ASSERT_EQ(m_volumes.count("HOMO"), 1u);
    CVolume& density = *m_volumes["DENSITY"];
    CVolume& homo = *m_volumes["HOMO"];

    // The surface gets plain pointers to both grids, which m_volumes goes on owning.
    CIsoSurface surface("Surface1",
                        "SURFACE=DENSITY PROPERTY=|HOMO| RESOLUTION=coarse Dependent",
                        "MetaGraphic1", &m_graphics, &density, &homo, nullptr);
    EXPECT_EQ(surface.GetStatus(), kGraphicCompleted);
    CMsgStack messages;
    ASSERT_TRUE(surface.Load(messages));
    EXPECT_FLOAT_EQ(surface.m_isovalue, 0.002f);
    surface.m_display = true;
    surface.BuildMesh();
    ASSERT_GT(surface.VertexCount(), 100);
    EXPECT_FALSE(surface.m_truncated);
    ASSERT_EQ(surface.m_potential.size(), static_cast<size_t>(surface.VertexCount()));
    size_t valued = 0;
    for (const float value : surface.m_potential) {
        // The property is an absolute value, so no vertex may be negative. NaN is accepted for a
        // vertex without a value, but more than half of them must have one.
        EXPECT_TRUE(std::isnan(value) || value >= 0.0f) << value;
        valued += std::isnan(value) ? 0 : 1;
    }
    EXPECT_GT(valued, surface.m_potential.size() / 2);
    float low = 0.0f;
    float high = 0.0f;
    ASSERT_EQ(surface.GetPropertyLimits(&low, &high), 0);
    EXPECT_GE(low, 0.0f);
    EXPECT_GT(high, low);
    ASSERT_EQ(surface.m_meshColor.size(), surface.m_potential.size());
    int lowest = 256;
    int highest = 0;
    for (const int32_t index : surface.m_meshColor) {
        EXPECT_GE(index, 0);
        EXPECT_LE(index, 256);
        lowest = std::min(lowest, index);
        // Index 256 is allowed but counted as 0 here, so it cannot by itself satisfy the check for
        // a colour above 200.
        highest = std::max(highest, index == 256 ? 0 : index);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_GT(highest, 200);
    double area = 0.0;
    double volume = 0.0;
    bool truncated = true;
    ASSERT_EQ(surface.GetAreaVolume(&area, &volume, &truncated), 0);
    EXPECT_GT(area, 20.0); // a few square angstrom per atom at 0.002
    EXPECT_GT(volume, 10.0);

    // Stored as a density file and loaded back as a completed surface.
    CStream file;
    ASSERT_TRUE(file.OpenMemory());
    WriteDensityFile(surface, file);
    // Writing leaves the position at the end of the stream, and reading has to begin at the start.
    file.Rewind();
    // This surface is given no grids, so its mesh can only come from the file.
    CIsoSurface completed("Surface2", "SURFACE=DENSITY PROPERTY=|HOMO| completed", "Graphic9",
                          nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(completed.ReadMesh(file, messages));
    EXPECT_EQ(completed.m_posMesh, surface.m_posMesh);
    EXPECT_EQ(messages.Count(), 0u);
    // Unloading gives back the holds the surface took on both grids, which leaves one hold each
    // from LoadVolumes.
    surface.Unload(true);
    EXPECT_EQ(density.m_references, 1); // the test's own hold
    EXPECT_EQ(homo.m_references, 1);
}
