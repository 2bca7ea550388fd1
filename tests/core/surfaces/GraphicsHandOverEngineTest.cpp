// The hand-over of a molecule's graphics to a job and back: the requests are
// saved with the document, the list runner that the test starts runs the
// engine on them and leaves completed grids and density files, and the
// reloaded list shows, colours and picks them (a missing engine fails the
// test).
#include "JobProgramSupport.h"
#include "TempDir.h"

#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/surfaces/Graphics.h"
#include "core/surfaces/IsoSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace jobtest;

class GraphicsHandOverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        MakeRunDirectories(m_dir.Path());
    }
    void TearDown() override
    {
        m_graphics.Clear();
        m_molecule.Detach();
        m_list.Detach();
        m_document.Close();
    }

    // Runs the list runner on water with the requests, then reads the
    // water's graphics back as the front end does after the job.
    void RunAndReload(const std::string& keywords, const std::vector<std::string>& requests)
    {
        const std::string path = m_dir / "water.quorvat";
        CMoleculeFixture water;
        water.m_name = "water";
        water.m_xyz = kWaterXyz;
        water.m_keywords = keywords;
        water.m_graphics = requests;
        WriteListDocument(path, {water});
        CProgramRun run({QUORVAT_LIST_RUNNER, path, "-v", "4", "-g", "4242", "-r", "P4", "-m",
                         std::to_string(m_monitor.Port())},
                        {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + m_dir / "home",
                         "XDG_RUNTIME_DIR=" + m_dir / "runtime"},
                        m_dir / "stderr");
        ASSERT_EQ(run.Wait(), 0) << ReadFileText(m_dir / "stderr");
        ASSERT_EQ(m_document.Open(path, "r", false), OPEN_OK);
        std::vector<std::string> names;
        ASSERT_NE(m_document.OpenExistingMoleculeList(m_list, names), nullptr);
        ASSERT_TRUE(m_molecule.OpenExistingChild("water", &m_list));
        ASSERT_EQ(m_graphics.Read(m_molecule, m_messages), 1);
    }

    // Shows the orbital surface that the job computed and checks both lobes.
    void ExpectOrbitalShown(const std::string& name)
    {
        int index = -1;
        ASSERT_TRUE(m_graphics.FindRequest("SURFACE=HOMO RESOLUTION=coarse", &index)) << name;
        EXPECT_EQ(m_graphics.GetStatusTextAt(static_cast<size_t>(index)), "Completed");
        m_graphics.DisplayAt(static_cast<size_t>(index), true, m_messages);
        ASSERT_TRUE(m_graphics.IsDisplayedAt(static_cast<size_t>(index)));
        const auto& homo = static_cast<const CIsoSurface&>(*m_graphics.SurfaceAt(static_cast<size_t>(index)));
        EXPECT_EQ(homo.m_meshType, CIsoSurface::kOrbitalMesh);
        EXPECT_GT(homo.VertexCount(), 50);
        EXPECT_FALSE(homo.m_negMesh.empty());
    }

    CTempDir m_dir;
    CMonitorListener m_monitor;
    CFileHandle m_document;
    CFileHandle m_list;
    CFileHandle m_molecule;
    CGraphics m_graphics;
    CMsgStack m_messages;
};

} // namespace

TEST_F(GraphicsHandOverTest, HartreeFockWaterComesBackWithVolumesAndSurfaces)
{
    ASSERT_TRUE(EngineInstalled("nwchem")) << "the engine nwchem is not installed";
    RunAndReload("SOPT HF STO-3G", {"SURFACE=DENSITY PROPERTY=|HOMO| RESOLUTION=coarse dependent",
                                    "SURFACE=HOMO RESOLUTION=coarse"});
    ASSERT_EQ(m_graphics.VolumeCount(), 2u);
    for (size_t i = 0; i < m_graphics.VolumeCount(); ++i)
        EXPECT_EQ(m_graphics.VolumeAt(i)->m_status, kGraphicCompleted)
            << m_graphics.VolumeAt(i)->m_request;
    int index = -1;
    ASSERT_TRUE(m_graphics.FindRequest("SURFACE=DENSITY PROPERTY=HOMO RESOLUTION=coarse", &index));
    const auto at = static_cast<size_t>(index);
    EXPECT_EQ(m_graphics.GetRequestStatusAt(at), kGraphicDependent);
    EXPECT_EQ(m_graphics.GetStatusAt(at), kGraphicCompleted);

    // Shown, the dependent surface is extracted from the density grid and
    // coloured by the orbital's grid.
    m_graphics.DisplayAt(at, true, m_messages);
    ASSERT_TRUE(m_graphics.IsDisplayedAt(at));
    auto& surface = static_cast<CIsoSurface&>(*m_graphics.SurfaceAt(at));
    surface.BuildMesh();
    ASSERT_GT(surface.VertexCount(), 100);
    ASSERT_EQ(surface.m_meshColor.size(), static_cast<size_t>(surface.VertexCount()));
    float low = 0.0f;
    float high = 0.0f;
    ASSERT_EQ(m_graphics.GetPropertyLimits(surface.m_name, &low, &high), 0);
    EXPECT_GT(high, low);

    // Picked on its first triangle, from outside along the normal.
    const float* a = &surface.m_posMesh[0];
    double ray[6];
    for (int k = 0; k < 3; ++k) {
        const double centre =
            (static_cast<double>(a[k]) + surface.m_posMesh[6 + k] + surface.m_posMesh[12 + k]) / 3;
        ray[k] = centre - 5.0 * a[3 + k];
        ray[3 + k] = centre + 5.0 * a[3 + k];
    }
    ASSERT_EQ(surface.IntersectRay(0, ray), 1);
    EXPECT_TRUE(std::isfinite(m_graphics.GetPickedValue(surface.m_name)));

    ExpectOrbitalShown("HOMO");
    EXPECT_EQ(m_messages.Count(), 0u);
}

TEST_F(GraphicsHandOverTest, SemiEmpiricalWaterGivesTheHomoFromTheAuxOrbitals)
{
    ASSERT_TRUE(EngineInstalled("mopac")) << "the engine mopac is not installed";
    RunAndReload("SOPT AM1", {"SURFACE=HOMO RESOLUTION=coarse"});
    ASSERT_EQ(m_graphics.Count(), 1u);
    ExpectOrbitalShown("HOMO");
}
