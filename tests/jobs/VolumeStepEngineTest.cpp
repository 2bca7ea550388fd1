// The list runner's grid step with the real engines (MOPAC and NWChem, found
// on PATH; a missing engine fails these tests): pending volume requests of
// water become volume files in the document, checked against the engines'
// own cube files, integrals and charges.
#include "EngineJob.h"
#include "GridVolume.h"
#include "JobProgramSupport.h"

#include "core/jobfiles/MonitorMessages.h"
#include "core/molecule/MolList.h"
#include "core/molecule/Molecule.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Volume.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <tuple>

namespace {

using namespace jobtest;

// Runs the list runner as a child process on a document with one molecule and its graphics
// requests, then checks the grids it stored against known physics and against the engines' own
// results. RunMolecule comes first in each test: it writes the document and sets the name and path
// from which StoredVolumes and Output read back. A request that was computed is found again with
// "pending" turned into "completed"; one that could not be computed leaves a note in the
// molecule's output. EnginePath returns the first executable match in three fixed directories, or
// an empty string, on which the tests fail at their start.
std::string EnginePath(const char* name)
{
    for (const char* directory : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(directory) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::string();
}

// Water in the xy plane, the oxygen at the origin.
const std::vector<double> kWater = {0, 0, 0, 0.96, 0, 0, -0.24, 0.93, 0};

double Bohr3(float spacing)
{
    return std::pow(spacing / kAngstromPerBohr, 3);
}

class VolumeStepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        // The runner gets a home and a runtime directory of its own, so nothing of the user's
        // account takes part. A runtime directory has to be accessible to its owner alone, hence
        // the mode set below.
        for (const char* sub : {"home", "runtime"})
            std::filesystem::create_directories(m_dir / sub);
        ::chmod((m_dir / "runtime").c_str(), 0700);
    }

    // Runs the list on one water molecule with the requests; the runner's
    // exit status.
    int RunWater(const std::string& keywords, const std::vector<std::string>& requests)
    {
        // The tests measure the stored grids at the points of kWater, so kWaterXyz must describe
        // the same geometry in the same orientation.
        CMoleculeFixture water;
        water.m_name = "water";
        water.m_xyz = kWaterXyz;
        water.m_keywords = keywords;
        water.m_graphics = requests;
        return RunMolecule(water);
    }

    // Runs the list on the one molecule; the runner's exit status.
    int RunMolecule(const CMoleculeFixture& molecule)
    {
        // The name and path are kept because StoredVolumes and Output find the molecule through
        // them; a second call points both at the new molecule.
        m_name = molecule.m_name;
        m_document = m_dir / (m_name + ".quorvat");
        WriteListDocument(m_document, {molecule});
        const std::vector<std::string> environment = {
            "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + m_dir / "home",
            "XDG_RUNTIME_DIR=" + m_dir / "runtime"};
        // The port of m_monitor goes along as the last argument, so the messages of the run arrive
        // at the fixture's listener, where a test can look up the final status.
        CProgramRun run({QUORVAT_LIST_RUNNER, m_document, "-v", "4", "-g", "4242", "-r", "P4", "-m",
                         std::to_string(m_monitor.Port())},
                        environment, m_dir / "stderr");
        return run.Wait();
    }

    // Every volume file in the molecule's graphics, by its request.
    std::map<std::string, std::unique_ptr<CVolume>> StoredVolumes()
    {
        std::map<std::string, std::unique_ptr<CVolume>> volumes;
        CFileHandle document;
        EXPECT_EQ(document.Open(m_document, "r", false), OPEN_OK);
        CFileHandle list;
        std::vector<std::string> names;
        CFileHandle* pList = document.OpenExistingMoleculeList(list, names);
        CFileHandle molecule;
        CFileHandle graphics;
        std::vector<std::string> streams;
        // Each step needs the handle opened by the one before it, so the order of the conditions
        // matters. If a list, molecule or graphics child is missing, the map simply stays empty
        // and the callers' count of volumes fails.
        if (pList != nullptr && molecule.OpenExistingChild(m_name, pList) &&
            graphics.OpenExistingChild("Graphics", &molecule) && graphics.ListStreams(streams)) {
            for (const std::string& name : streams) {
                // Two streams are opened on the same data: reading the header moves the first one
                // on, while LoadData needs one that still stands at the beginning.
                CStream head;
                CStream in;
                if (name.rfind("Graphic", 0) != 0 || !head.Open(name, "r", &graphics) ||
                    !in.Open(name, "r", &graphics))
                    continue;
                // The buffer is zeroed and one byte longer than what is read, so the request text
                // that starts at byte 30 is terminated even when the read fills it.
                char header[150] = {};
                head.Read(header, 149);
                auto pVolume = std::make_unique<CVolume>();
                CMsgStack messages;
                const bool loaded = pVolume->LoadData(in, messages);
                // Noted before the result of the load is looked at, so that a failing test also
                // shows the streams that did not load. The text grows over several calls.
                m_seen += name + ": " + std::string(header, 8) + " " + (header + 30) + "\n";
                // Graphics that do not load as a volume are left out. Two volumes with the same
                // request text would share a key, and the later one would replace the earlier.
                if (loaded)
                    volumes[std::string(header + 30)] = std::move(pVolume);
            }
        }
        // The handles are let go from the innermost outwards, and the document that contains them
        // is closed last.
        graphics.Detach();
        molecule.Detach();
        list.Detach();
        document.Close();
        return volumes;
    }

    std::string Output()
    {
        // The document is loaded anew on each call, so the text reflects the latest run and not an
        // earlier state.
        CLoadedDocument loaded(m_document);
        return loaded.Output(m_name);
    }

    // The tail of the output, where the grid step's notes go.
    std::string OutputTail()
    {
        const std::string output = Output();
        // Sizes are unsigned, so subtracting 2000 from a shorter text would wrap round to a huge
        // offset and substr would throw. A text of 2500 characters starts at 500, one of 1200 at
        // 0.
        return output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
    }

    CTempDir m_dir;
    std::string m_name;
    // One listener serves all runs of a test, so its payloads accumulate and the last one belongs
    // to the latest run.
    CMonitorListener m_monitor;
    std::string m_document;
    std::string m_seen; // the graphics streams StoredVolumes found
};

float At(const CVolume& volume, int i, int j, int k)
{
    // The x index runs fastest, then y, then z. On a grid of 18 by 20 points in x and y, the point
    // 2, 3, 7 is value 2 + 18 * (3 + 20 * 7) = 2576. The indices are not checked.
    return volume.m_values[static_cast<size_t>(i + volume.m_divx * (j + volume.m_divy * k))];
}

// The methyl radical, planar in xy, the carbon at the origin.
const char* const kMethylXyz =
    "4\nmethyl\nC 0 0 0\nH 1.08 0 0\nH -0.54 0.935307 0\nH -0.54 -0.935307 0\n";

// The engine's own plot on the volume's grid: the job run afresh in `work`,
// then dplot with the given spin and orbital lines; its cube and log.
void EnginePlot(const std::string& work, const CVolume& volume, const CEngineJob& job,
                const std::vector<CEngineAtom>& atoms, const std::string& what, CCubeGrid& cube,
                std::string& log)
{
    std::filesystem::create_directories(work);
    WriteFileText(work + "/job.nw", NwchemInput(job, atoms, "check"));
    // The restart picks up the database and orbitals that job.nw left in the same directory, so
    // the calculation must have run there first.
    std::string plot = "restart job\nscratch_dir .\npermanent_dir .\ndplot\n vectors job.movecs\n"
                       " LimitXYZ units angstrom\n";
    // Each axis line gives the low end, the high end and the number of intervals, which is one
    // less than the number of points: 18 points make 17 intervals. Passing the point count itself
    // would shift the engine's points against the stored ones.
    for (const auto& [low, high, n] :
         {std::tuple{volume.m_xmin, volume.m_xmax, volume.m_divx},
          std::tuple{volume.m_ymin, volume.m_ymax, volume.m_divy},
          std::tuple{volume.m_zmin, volume.m_zmax, volume.m_divz}})
        plot += " " + std::to_string(low) + " " + std::to_string(high) + " " +
                std::to_string(n - 1) + "\n";
    // The text in `what` brings its own line ends and must end with one, since the gaussian line,
    // which asks for a cube file, follows directly.
    plot += what + " gaussian\n output check.cube\nend\ntask dplot\n";
    WriteFileText(work + "/check.nw", plot);
    const std::string nwchem = EnginePath("nwchem");
    // The commands are chained, so the plot runs only after a successful calculation, and the
    // status is 0 only when both succeeded. The directory change matters because the input names
    // its files relative to it.
    const std::string script = "cd '" + work + "' && '" + nwchem + "' job.nw > job.log 2>&1 && '" +
                               nwchem + "' check.nw > check.log 2>&1";
    // A fatal assertion returns from this function alone, which is why it returns nothing and
    // hands its results back through references.
    ASSERT_EQ(std::system(script.c_str()), 0) << ReadFileText(work + "/check.log");
    log = ReadFileText(work + "/check.log");
    std::string error;
    ASSERT_TRUE(ReadCubeText(ReadFileText(work + "/check.cube"), cube, error)) << error;
    // Callers compare the two grids by flat index, which means the same point only when all three
    // dimensions agree.
    ASSERT_EQ(cube.m_points, (std::array<int, 3>{volume.m_divx, volume.m_divy, volume.m_divz}));
}

// Sum of the values (or of their squares) times the cell volume in bohr^3.
double GridIntegral(const CVolume& volume, bool squared)
{
    // A density is summed as it stands and gives a number of electrons; an orbital is summed
    // squared and gives its total probability. The sum is kept in double because a grid has many
    // small float values.
    double sum = 0.0;
    for (const float v : volume.m_values)
        sum += squared ? static_cast<double>(v) * v : v;
    return sum * Bohr3(volume.m_resolution);
}

} // namespace

TEST_F(VolumeStepTest, HartreeFockWaterGridsFromTheEngine)
{
    ASSERT_FALSE(EnginePath("nwchem").empty()) << "the engine nwchem is not installed";
    // Three of these can be computed. Water has its electrons paired, so the spin request stays
    // pending and is explained in the output instead.
    ASSERT_EQ(RunWater("SOPT HF STO-3G", {"VOLUME=DENSITY RESOLUTION=fine pending",
                                          "VOLUME=HOMO RESOLUTION=coarse Pending",
                                          "VOLUME=ELPOT RESOLUTION=coarse pending",
                                          "VOLUME=SPIN RESOLUTION=coarse pending"}),
              0)
        << ReadFileText(m_dir / "stderr");
    auto volumes = StoredVolumes();
    ASSERT_EQ(volumes.size(), 3u) << m_seen << Output().substr(Output().size() > 2000 ? Output().size() - 2000 : 0);
    // A missing key makes operator[] insert a null pointer, so a request that was not computed
    // shows up in the assertion below rather than as a crash here. This also enlarges the map, so
    // its size has to be checked before. The stored text keeps the capital of "Pending" as
    // "Completed".
    const CVolume* pDensity = volumes["VOLUME=DENSITY RESOLUTION=fine completed"].get();
    const CVolume* pHomo = volumes["VOLUME=HOMO RESOLUTION=coarse Completed"].get();
    const CVolume* pPotential = volumes["VOLUME=ELPOT RESOLUTION=coarse completed"].get();
    ASSERT_TRUE(pDensity && pHomo && pPotential);
    EXPECT_NE(Output().find("VOLUME=SPIN RESOLUTION=coarse pending not computed"),
              std::string::npos);

    // The box: the atoms plus 3 A at the asked spacing.
    EXPECT_FLOAT_EQ(pDensity->m_resolution, 0.15f);
    // The lowest x belongs to the hydrogen at -0.24, and less the 3 A margin that gives -3.24. The
    // lowest y is 0, giving -3.
    EXPECT_FLOAT_EQ(pDensity->m_xmin, -3.24f);
    EXPECT_FLOAT_EQ(pDensity->m_ymin, -3.0f);
    // Only a lower bound is checked here: from -3 to 3.93 is 6.93 A, or 46.2 steps of 0.15 A, so a
    // box made of whole steps has to reach beyond 3.93.
    EXPECT_GE(pDensity->m_ymax, 3.93f - 1e-5f);
    EXPECT_FLOAT_EQ(pHomo->m_resolution, 0.40f);

    // Ten electrons; a grid this coarse overstates the sharp oxygen core, so
    // the engine's own sum over the same points is the close judge.
    double sum = 0.0;
    for (const float v : pDensity->m_values)
        sum += v;
    const double electrons = sum * Bohr3(pDensity->m_resolution);
    EXPECT_NEAR(electrons, 10.0, 2.0);

    // The 0.002 surface closes around all three nuclei inside the box.
    CIsoSurface surface("s");
    surface.ExtractPositivePhase(pDensity, 0.002f);
    EXPECT_GT(surface.VertexCount(), 100);
    EXPECT_FALSE(surface.m_truncated);
    // Three numbers of kWater make one atom. A density above the surface level at a nucleus means
    // that the nucleus lies inside the surface.
    for (size_t a = 0; a < kWater.size(); a += 3)
        EXPECT_GT(pDensity->Interpolate(static_cast<float>(kWater[a]),
                                        static_cast<float>(kWater[a + 1]),
                                        static_cast<float>(kWater[a + 2])),
                  0.002f);

    // The HOMO is the oxygen p orbital out of the molecular plane.
    const float above = pHomo->Interpolate(0.0f, 0.0f, 0.6f);
    const float below = pHomo->Interpolate(0.0f, 0.0f, -0.6f);
    // The overall sign of an orbital is arbitrary, so the size is tested without it, and the
    // product below tests only that the two sides differ in sign.
    EXPECT_GT(std::fabs(above), 0.05f);
    EXPECT_LT(above * below, 0.0f);
    EXPECT_NEAR(above, -below, 0.01f * std::fabs(above));

    // Far from the molecule the potential is that of its dipole: positive
    // beyond the hydrogens, negative beyond the oxygen's lone pairs.
    EXPECT_GT(pPotential->Interpolate(1.2f, 2.2f, 0.0f), 0.0f);
    EXPECT_LT(pPotential->Interpolate(-2.0f, -2.0f, 0.0f), 0.0f);

    // The engine's own potential cube (hartree per charge), computed here
    // afresh, is the stored grid in kcal/mol.
    const std::string work = m_dir / "esp";
    std::filesystem::create_directories(work);
    // Method and basis must match the keywords given to RunWater above, or the two potentials
    // would come from different calculations.
    CEngineJob job;
    job.m_method = "HF";
    job.m_basis = "sto-3g";
    std::vector<CEngineAtom> atoms;
    // Index 0 is the oxygen, with atomic number 8; the two atoms after it are hydrogens.
    for (size_t a = 0; a < kWater.size(); a += 3)
        atoms.push_back({a == 0 ? 8 : 1, {kWater[a], kWater[a + 1], kWater[a + 2]}});
    WriteFileText(work + "/job.nw", NwchemInput(job, atoms, "water"));
    // The pad is wider than the 3 A margin of the stored box, so the points sampled below fall
    // inside the engine's grid.
    WriteFileText(work + "/esp.nw", "restart job\nscratch_dir .\npermanent_dir .\nproperty\n esp\n"
                                    " grid pad 3.4 step 0.4 output esp.cube\nend\n"
                                    "task scf property\n");
    const std::string nwchem = EnginePath("nwchem");
    const std::string script = "cd '" + work + "' && '" + nwchem + "' job.nw > job.log 2>&1 && '" +
                               nwchem + "' esp.nw > esp.log 2>&1";
    ASSERT_EQ(std::system(script.c_str()), 0) << ReadFileText(work + "/esp.log");
    CCubeGrid cube;
    std::string error;
    ASSERT_TRUE(ReadCubeText(ReadFileText(work + "/esp.cube"), cube, error)) << error;
    const float step = pPotential->m_resolution;
    // With a box that begins 3 A below the lowest atom, these indices lie at about (-2.44, -1.8,
    // -0.2), (2.36, 3.0, -0.2) and (-0.04, 0.2, 1.8): beyond the lone pairs, beyond the hydrogens
    // and above the oxygen.
    for (const auto& [i, j, k] : {std::array<int, 3>{2, 3, 7}, std::array<int, 3>{14, 15, 7},
                                  std::array<int, 3>{8, 8, 12}}) {
        double engine = 0.0;
        ASSERT_TRUE(cube.Sample({pPotential->m_xmin + i * step, pPotential->m_ymin + j * step,
                                 pPotential->m_zmin + k * step},
                                engine));
        // One hartree is 627.5095 kcal/mol. The tolerance is a thousandth of the value itself, so
        // a wrong conversion factor would show at each of the three points.
        EXPECT_NEAR(At(*pPotential, i, j, k), 627.5095 * engine,
                    1e-3 * std::fabs(627.5095 * engine))
            << i << " " << j << " " << k;
    }
}

// Requests added to a molecule whose calculation is done, as the Surfaces
// window adds them after a job: the next run computes them (running the
// calculation again for the engine's files), keeps the results, and a run
// after that has nothing left to do.
TEST_F(VolumeStepTest, RequestsAddedAfterARunAreTheNextRunsTasks)
{
    ASSERT_FALSE(EnginePath("nwchem").empty()) << "the engine nwchem is not installed";
    CMoleculeFixture h2;
    h2.m_name = "h2";
    h2.m_xyz = kH2Xyz;
    h2.m_keywords = "SOPT HF STO-3G";
    ASSERT_EQ(RunMolecule(h2), 0);
    // Repeats the command of RunMolecule without writing the document first, since writing it
    // again would discard the results and the requests added in between.
    auto rerun = [&] {
        CProgramRun run({QUORVAT_LIST_RUNNER, m_document, "-v", "4", "-g", "4242", "-r", "P4", "-m",
                         std::to_string(m_monitor.Port())},
                        {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + m_dir / "home",
                         "XDG_RUNTIME_DIR=" + m_dir / "runtime"},
                        m_dir / "stderr");
        return run.Wait();
    };
    // Reads the status from the last unlock message the listener received. The lambda returns a
    // value, so it cannot use fatal assertions; without a message it records a failure and returns
    // the status of an unfilled argument.
    auto lastStatus = [&] {
        CUnlockListArgument parsed;
        const std::vector<std::string> payloads = m_monitor.Payloads("UNLLST");
        EXPECT_FALSE(payloads.empty());
        if (!payloads.empty()) {
            EXPECT_TRUE(ParseUnlockList(payloads.back(), parsed));
        }
        return parsed.m_status;
    };
    ASSERT_EQ(lastStatus(), 0);
    {
        // The inner block ends the life of this list before the runner is started on the same
        // document.
        CMolList list;
        ASSERT_TRUE(list.Open(m_document, "r+"));
        CMsgStack messages;
        ASSERT_TRUE(list.LoadAll(messages));
        ASSERT_EQ(list.Count(), 1);
        constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // As the add-surfaces dialog asks: surfaces drawn from volumes to compute.
        list.GetMolecule(0)->m_graphics.AddRequest("Surface=density Resolution=coarse Dependent",
                                                   "", kIdentity);
        // Neither added request is for a volume. The two volumes counted after the rerun are those
        // the runner worked out as needed by these surfaces.
        list.GetMolecule(0)->m_graphics.AddRequest("Surface=HOMO Resolution=coarse Dependent", "",
                                                   kIdentity);
        // The runner reads the document from disk, so requests that were merely added in memory
        // would never reach it.
        ASSERT_TRUE(list.Save(messages));
    }
    ASSERT_EQ(rerun(), 0) << ReadFileText(m_dir / "stderr");
    EXPECT_EQ(lastStatus(), 0);
    auto volumes = StoredVolumes();
    EXPECT_EQ(volumes.size(), 2u) << m_seen;
    for (const auto& [request, pVolume] : volumes)
        EXPECT_NE(request.find("completed"), std::string::npos) << request;
    {
        // The rerun repeats the calculation for the engine's files, and the molecule must come out
        // of it still completed and with the same energy in hartree.
        CLoadedDocument loaded(m_document);
        ASSERT_NE(loaded.Find("h2"), nullptr);
        EXPECT_EQ(loaded.Find("h2")->m_jobLog.m_status, 0);
        double energy = 0.0;
        EXPECT_TRUE(loaded.Find("h2")->GetEnergy(&energy, 1));
        EXPECT_NEAR(energy, -1.1167593, 1e-6);
    }
    ASSERT_EQ(rerun(), 0);
    // A run with nothing to do still exits with 0; the difference shows only in the status sent to
    // the monitor, 109 where the earlier runs sent 0.
    EXPECT_EQ(lastStatus(), 109);
}

TEST_F(VolumeStepTest, DensityGridIsTheEnginesCubeFile)
{
    ASSERT_FALSE(EnginePath("nwchem").empty()) << "the engine nwchem is not installed";
    // The grid the runner asks for, computed here by the engine through the
    // same route, is compared point by point with the volume it stored.
    ASSERT_EQ(RunWater("SOPT HF STO-3G", {"VOLUME=DENSITY RESOLUTION=coarse pending"}), 0);
    auto volumes = StoredVolumes();
    ASSERT_EQ(volumes.size(), 1u);
    // A reference into the map, which therefore has to outlive the comparison below.
    const CVolume& volume = *volumes.begin()->second;

    const std::string work = m_dir / "engine";
    std::filesystem::create_directories(work);
    CEngineJob job;
    job.m_method = "HF";
    job.m_basis = "sto-3g";
    std::vector<CEngineAtom> atoms;
    for (size_t a = 0; a < kWater.size(); a += 3)
        atoms.push_back({a == 0 ? 8 : 1, {kWater[a], kWater[a + 1], kWater[a + 2]}});
    WriteFileText(work + "/job.nw", NwchemInput(job, atoms, "water"));
    std::string plot = "restart job\nscratch_dir .\npermanent_dir .\ndplot\n vectors job.movecs\n"
                       " LimitXYZ units angstrom\n";
    // The limits come from the stored volume, so the engine evaluates the density at the very
    // points the runner stored. Again the third number counts intervals, not points.
    for (const auto& [low, high, n] :
         {std::tuple{volume.m_xmin, volume.m_xmax, volume.m_divx},
          std::tuple{volume.m_ymin, volume.m_ymax, volume.m_divy},
          std::tuple{volume.m_zmin, volume.m_zmax, volume.m_divz}})
        plot += " " + std::to_string(low) + " " + std::to_string(high) + " " +
                std::to_string(n - 1) + "\n";
    plot += " spin total\n gaussian\n output check.cube\nend\ntask dplot\n";
    WriteFileText(work + "/check.nw", plot);
    const std::string nwchem = EnginePath("nwchem");
    const std::string script = "cd '" + work + "' && '" + nwchem + "' job.nw > job.log 2>&1 && '" +
                               nwchem + "' check.nw > check.log 2>&1";
    ASSERT_EQ(std::system(script.c_str()), 0) << ReadFileText(work + "/check.log");

    CCubeGrid cube;
    std::string error;
    ASSERT_TRUE(ReadCubeText(ReadFileText(work + "/check.cube"), cube, error)) << error;
    // Must hold before the loops below, which apply the volume's dimensions to the values of the
    // cube as well.
    ASSERT_EQ(cube.m_points, (std::array<int, 3>{volume.m_divx, volume.m_divy, volume.m_divz}));
    double sum = 0.0;
    for (int k = 0; k < volume.m_divz; ++k)
        for (int j = 0; j < volume.m_divy; ++j)
            for (int i = 0; i < volume.m_divx; ++i) {
                // A cube file itself lists z fastest; the lookup here relies on ReadCubeText
                // having arranged the values with x fastest, as in the volume.
                const double expected = cube.m_values[static_cast<size_t>(
                    i + volume.m_divx * (j + volume.m_divy * k))];
                // The relative part allows for the rounding of printed and float values. The small
                // absolute part keeps points where the density is practically zero from demanding
                // exact equality.
                EXPECT_NEAR(At(volume, i, j, k), expected, 1e-4 * std::fabs(expected) + 1e-12);
                sum += At(volume, i, j, k);
            }
    // The engine's own integral over the same grid.
    const std::string log = ReadFileText(work + "/check.log");
    // The match holds positions inside the log text, so the log is kept in a named variable for as
    // long as match[1] is read.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, std::regex("Integrated Charge\\s*=\\s*([-0-9.]+)")));
    // The sum must be turned into bohr^3 to be comparable with the engine's figure; the two may
    // differ by 0.2 percent.
    EXPECT_NEAR(sum * Bohr3(volume.m_resolution), std::stod(match[1]), 0.002 * std::stod(match[1]));
}

TEST_F(VolumeStepTest, SemiEmpiricalWaterGridsFromTheAuxFile)
{
    ASSERT_FALSE(EnginePath("mopac").empty()) << "the engine mopac is not installed";
    // AM1 gives water six valence orbitals, four from the oxygen and one from each hydrogen, and
    // eight electrons fill four of them. LUMO+1 is thus the sixth and last, and LUMO+9 does not
    // exist and must be reported.
    ASSERT_EQ(RunWater("SOPT AM1", {"VOLUME=HOMO RESOLUTION=fine pending",
                                    "VOLUME=ELPOT RESOLUTION=coarse pending",
                                    "VOLUME=LUMO{+1} RESOLUTION=coarse pending",
                                    "VOLUME=LUMO{+9} RESOLUTION=coarse pending"}),
              0)
        << ReadFileText(m_dir / "stderr");
    auto volumes = StoredVolumes();
    ASSERT_EQ(volumes.size(), 3u) << m_seen << Output().substr(Output().size() > 2000 ? Output().size() - 2000 : 0);
    const CVolume* pHomo = volumes["VOLUME=HOMO RESOLUTION=fine completed"].get();
    const CVolume* pPotential = volumes["VOLUME=ELPOT RESOLUTION=coarse completed"].get();
    ASSERT_TRUE(pHomo && pPotential);
    // The braces of the request are gone in the stored text: LUMO{+1} comes back as LUMO+1.
    EXPECT_EQ(volumes.count("VOLUME=LUMO+1 RESOLUTION=coarse completed"), 1u);
    EXPECT_NE(Output().find("VOLUME=LUMO+9 RESOLUTION=coarse pending not computed"),
              std::string::npos);

    // The square of a normalised orbital integrates to 1, which would expose a wrong scale or unit
    // in the grid.
    double norm = 0.0;
    for (const float v : pHomo->m_values)
        norm += static_cast<double>(v) * v;
    EXPECT_NEAR(norm * Bohr3(pHomo->m_resolution), 1.0, 0.05);
    EXPECT_LT(pHomo->Interpolate(0.0f, 0.0f, 0.6f) * pHomo->Interpolate(0.0f, 0.0f, -0.6f), 0.0f);

    // 3 A from the oxygen, on a grid point: the sum of q/r over the charges
    // the engine reports in its output.
    const std::string output = Output();
    std::vector<double> charges;
    // Matches a row with an atom number, an O or H and two decimal numbers, and captures the first
    // of these, the charge.
    const std::regex chargeLine(R"(\n\s+\d+\s+[OH]\s+([-+]?\d+\.\d+)\s+[-+]?\d+\.\d+)");
    // The last table is the one wanted, as the output may contain more than one.
    const size_t table = output.rfind("NET ATOMIC CHARGES");
    ASSERT_NE(table, std::string::npos) << output.substr(0, 500);
    // The regex iterators point into this string, so it must be a variable that lives through the
    // loop. Stopping at three charges keeps similar rows further down out of the sum.
    std::string rest = output.substr(table);
    for (std::sregex_iterator it(rest.begin(), rest.end(), chargeLine), end;
         it != end && charges.size() < 3; ++it)
        charges.push_back(std::stod((*it)[1]));
    ASSERT_EQ(charges.size(), 3u);
    // Finds the nearest grid index, and the coordinates are then computed back from it. For x,
    // 3.24 / 0.4 = 8.1 gives index 8, which lies at -0.04 and not at 0. The expected value is
    // worked out at that actual point, so the rounding costs no accuracy.
    const int i = static_cast<int>(std::lround((0.0 - pPotential->m_xmin) / 0.4));
    const int j = static_cast<int>(std::lround((-3.0 - pPotential->m_ymin) / 0.4));
    const int k = static_cast<int>(std::lround((0.0 - pPotential->m_zmin) / 0.4));
    const double point[3] = {pPotential->m_xmin + i * 0.4, pPotential->m_ymin + j * 0.4,
                             pPotential->m_zmin + k * 0.4};
    // Coulomb's law in kcal/mol: 332.0637 kcal A / mol for two unit charges.
    double expected = 0.0;
    for (size_t a = 0; a < 3; ++a) {
        double r2 = 0.0;
        // Relies on the charge table listing the atoms in the order of kWater, the oxygen first.
        for (int c = 0; c < 3; ++c)
            r2 += std::pow(point[c] - kWater[3 * a + c], 2);
        expected += 332.0637 * charges[a] / std::sqrt(r2);
    }
    EXPECT_NEAR(At(*pPotential, i, j, k), expected, 1e-3 * std::fabs(expected));
}

// Formaldehyde, the C=O bond along x: the potential surface at its default
// level (-20 kcal/mol) lies in front of the oxygen, beyond its lone pairs,
// and the property range over the density surface is tens of kcal/mol.
TEST_F(VolumeStepTest, DefaultPotentialSurfaceOfFormaldehydeLiesBeyondTheOxygen)
{
    ASSERT_FALSE(EnginePath("mopac").empty()) << "the engine mopac is not installed";
    CMoleculeFixture formaldehyde;
    formaldehyde.m_name = "formaldehyde";
    formaldehyde.m_xyz = "4\nformaldehyde\nC 0 0 0\nO 1.21 0 0\nH -0.58 0.935 0\n"
                         "H -0.58 -0.935 0\n";
    formaldehyde.m_keywords = "SOPT AM1";
    // The third request is a surface drawn from the first volume. It is not a volume itself, so it
    // does not appear in the map.
    formaldehyde.m_graphics = {"VOLUME=ELPOT RESOLUTION=med pending",
                               "VOLUME=DENSITY RESOLUTION=med pending",
                               "Surface=potential Resolution=med Pending"};
    ASSERT_EQ(RunMolecule(formaldehyde), 0) << ReadFileText(m_dir / "stderr");
    // Not one of the requests may have been given up, which a count of volumes alone would not say
    // about the surface.
    EXPECT_EQ(OutputTail().find("not computed"), std::string::npos) << OutputTail();
    auto volumes = StoredVolumes();
    const CVolume* pPotential = volumes["VOLUME=ELPOT RESOLUTION=med completed"].get();
    const CVolume* pDensity = volumes["VOLUME=DENSITY RESOLUTION=med completed"].get();
    ASSERT_TRUE(pPotential && pDensity) << m_seen;

    // The surface the Surfaces window draws from that grid.
    CIsoSurface surface("", "Surface=potential Resolution=med Dependent", "", nullptr,
                        const_cast<CVolume*>(pPotential), nullptr, nullptr);
    double level = 0.0;
    // The request names no level, so the value returned is the default for a potential surface.
    ASSERT_TRUE(surface.GetIsoValue(&level));
    EXPECT_DOUBLE_EQ(level, -20.0);
    // The mesh has to be built before its vertices can be counted or read.
    surface.BuildMesh();
    ASSERT_GT(surface.VertexCount(), 50);
    EXPECT_FALSE(surface.m_truncated);
    // It wraps the oxygen: nowhere within its lone pairs, not back to the
    // carbon, and in front of the oxygen more than an angstrom out.
    double nearest = 1e9;
    double lowestX = 1e9;
    double front = 0.0;
    for (int v = 0; v < surface.VertexCount(); ++v) {
        // A vertex takes six floats in the mesh, of which the first three are its position.
        const float* p = &surface.m_posMesh[6 * static_cast<size_t>(v)];
        // The oxygen lies at x = 1.21 on the axis, so this is the vertex's distance from its
        // nucleus.
        nearest = std::min(nearest, std::hypot(p[0] - 1.21, p[1], p[2]));
        lowestX = std::min(lowestX, static_cast<double>(p[0]));
        front = std::max(front, p[0] - 1.21);
    }
    // The carbon sits at x = 0, so a lowest x above 0.3 means the surface does not reach back to
    // it. A potential in the wrong unit or sign would move the -20 level and break one of these
    // bounds.
    EXPECT_GT(nearest, 0.5);
    EXPECT_GT(lowestX, 0.3);
    EXPECT_GT(front, 1.5);
    surface.Detach();

    // The density surface coloured by it: negative by the oxygen, positive by
    // the hydrogens, in kcal/mol.
    CIsoSurface density("", "Surface=density Property=potential Resolution=med Dependent", "",
                        nullptr, const_cast<CVolume*>(pDensity), const_cast<CVolume*>(pPotential),
                        nullptr);
    // The order matters: the property is sampled at the vertices, so the mesh must exist first,
    // and the range is taken from the samples.
    density.BuildMesh();
    density.SampleProperty(pPotential);
    float low = 0.0f;
    float high = 0.0f;
    density.ComputePropertyRange(&low, &high);
    // The windows are wide enough for the method's inaccuracy but not for a wrong unit: -25
    // kcal/mol is only about -0.04 hartree.
    EXPECT_LT(low, -25.0f);
    EXPECT_GT(low, -80.0f);
    EXPECT_GT(high, 10.0f);
    EXPECT_LT(high, 60.0f);
    density.Detach();
}

TEST_F(VolumeStepTest, UnrestrictedHartreeFockMethylGivesSpinAndOrbitalsOfEachSpin)
{
    ASSERT_FALSE(EnginePath("nwchem").empty()) << "the engine nwchem is not installed";
    CMoleculeFixture methyl;
    methyl.m_name = "methyl";
    methyl.m_xyz = kMethylXyz;
    methyl.m_keywords = "SOPT HF STO-3G";
    methyl.m_multiplicity = 2;
    // Methyl has nine electrons, five alpha and four beta. The fifth alpha orbital is therefore
    // both AHOMO and SOMO, while BHOMO is the fourth beta orbital, BLUMO the fifth and BHOMO{-1}
    // the third.
    methyl.m_graphics = {"VOLUME=SPIN RESOLUTION=med pending",
                         "VOLUME=SOMO RESOLUTION=med pending",
                         "VOLUME=AHOMO RESOLUTION=med pending",
                         "VOLUME=BHOMO RESOLUTION=coarse pending",
                         "VOLUME=BLUMO RESOLUTION=coarse pending",
                         "VOLUME=BHOMO{-1} RESOLUTION=coarse pending"};
    ASSERT_EQ(RunMolecule(methyl), 0) << ReadFileText(m_dir / "stderr");
    auto volumes = StoredVolumes();
    ASSERT_EQ(volumes.size(), 6u) << m_seen << OutputTail();
    const CVolume* pSpin = volumes["VOLUME=SPIN RESOLUTION=med completed"].get();
    const CVolume* pSomo = volumes["VOLUME=SOMO RESOLUTION=med completed"].get();
    const CVolume* pAlphaHomo = volumes["VOLUME=AHOMO RESOLUTION=med completed"].get();
    const CVolume* pBetaHomo = volumes["VOLUME=BHOMO RESOLUTION=coarse completed"].get();
    const CVolume* pBetaLumo = volumes["VOLUME=BLUMO RESOLUTION=coarse completed"].get();
    const CVolume* pBetaBelow = volumes["VOLUME=BHOMO-1 RESOLUTION=coarse completed"].get();
    ASSERT_TRUE(pSpin && pSomo && pAlphaHomo && pBetaHomo && pBetaLumo && pBetaBelow);

    // One unpaired electron: the spin density integrates to 2S = 1.
    EXPECT_NEAR(GridIntegral(*pSpin, false), 1.0, 0.05);
    EXPECT_GT(pSpin->Interpolate(0.0f, 0.0f, 0.6f), 0.01f);

    // The singly occupied orbital is the carbon p orbital out of the plane:
    // one unit of probability, opposite signs above and below; it is the
    // alpha HOMO.
    EXPECT_NEAR(GridIntegral(*pSomo, true), 1.0, 0.05);
    // The point is 0.6 A straight above the carbon, near where a p orbital is large. In the plane
    // itself the orbital would vanish and the test would say nothing.
    const float above = pSomo->Interpolate(0.0f, 0.0f, 0.6f);
    EXPECT_GT(std::fabs(above), 0.05f);
    EXPECT_NEAR(pSomo->Interpolate(0.0f, 0.0f, -0.6f), -above, 0.01f * std::fabs(above));
    // Exact equality is intended: both names must lead to the same orbital, evaluated in the same
    // way on the same grid.
    EXPECT_EQ(pAlphaHomo->m_values, pSomo->m_values);

    // The beta set: that p orbital is empty (the LUMO), its highest occupied
    // orbitals are bond orbitals in the plane, even across it.
    const float lumoAbove = pBetaLumo->Interpolate(0.0f, 0.0f, 0.6f);
    EXPECT_GT(std::fabs(lumoAbove), 0.05f);
    EXPECT_LT(lumoAbove * pBetaLumo->Interpolate(0.0f, 0.0f, -0.6f), 0.0f);
    for (const CVolume* pBond : {pBetaHomo, pBetaBelow}) {
        // An orbital that is even across the plane has equal values at mirrored points, where a p
        // orbital would change its sign.
        EXPECT_NEAR(pBond->Interpolate(0.4f, 0.4f, 0.4f), pBond->Interpolate(0.4f, 0.4f, -0.4f),
                    1e-4f);
        // A grid of zeros would pass the symmetry test, so some value of either sign has to exceed
        // 0.1.
        EXPECT_GT(std::max(pBond->m_maxValue, -pBond->m_minValue), 0.1f);
    }
    // In planar methyl these two orbitals form a pair of equal energy, so their shapes do not tell
    // which is which; it can only be required that they differ.
    EXPECT_NE(pBetaHomo->m_values, pBetaBelow->m_values);

    // The engine's own spin density on the same grid, point by point, and
    // its own integral of it.
    CEngineJob job;
    // Method, basis, multiplicity and coordinates have to repeat those of the fixture above, or
    // the comparison would be between two different calculations.
    job.m_method = "HF";
    job.m_basis = "sto-3g";
    job.m_multiplicity = 2;
    const std::vector<CEngineAtom> atoms = {{6, {0, 0, 0}},
                                            {1, {1.08, 0, 0}},
                                            {1, {-0.54, 0.935307, 0}},
                                            {1, {-0.54, -0.935307, 0}}};
    CCubeGrid cube;
    std::string log;
    EnginePlot(m_dir / "engine", *pSpin, job, atoms, " spin spindens\n", cube, log);
    // A fatal failure inside EnginePlot ended only that function. Without this check the loop
    // would run over an empty or partly filled cube.
    ASSERT_FALSE(HasFatalFailure());
    // EnginePlot has already compared the dimensions, so one flat index serves both grids. The
    // assertion is fatal so that a mismatch stops at the first point and does not print thousands
    // of lines.
    for (size_t n = 0; n < cube.m_values.size(); ++n)
        ASSERT_NEAR(pSpin->m_values[n], cube.m_values[n], 1e-4 * std::fabs(cube.m_values[n]) + 1e-10)
            << n;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, std::regex("Integrated Charge\\s*=\\s*([-0-9.]+)")));
    EXPECT_NEAR(GridIntegral(*pSpin, false), std::stod(match[1]), 1e-3);
}

TEST_F(VolumeStepTest, UnrestrictedDensityFunctionalMethylGivesSpinAndOrbitalsOfEachSpin)
{
    ASSERT_FALSE(EnginePath("nwchem").empty()) << "the engine nwchem is not installed";
    CMoleculeFixture methyl;
    methyl.m_name = "methyl";
    methyl.m_xyz = kMethylXyz;
    methyl.m_keywords = "SOPT B3LYP STO-3G";
    methyl.m_multiplicity = 2;
    // A density functional run has to provide the same kinds of grid as a Hartree-Fock run, here
    // judged by physics alone: one unpaired electron, a normalised orbital, and a change of sign
    // across the molecular plane.
    methyl.m_graphics = {"VOLUME=SPIN RESOLUTION=med pending",
                         "VOLUME=SOMO RESOLUTION=med pending",
                         "VOLUME=BLUMO RESOLUTION=coarse pending"};
    ASSERT_EQ(RunMolecule(methyl), 0) << ReadFileText(m_dir / "stderr");
    auto volumes = StoredVolumes();
    ASSERT_EQ(volumes.size(), 3u) << m_seen << OutputTail();
    const CVolume* pSpin = volumes["VOLUME=SPIN RESOLUTION=med completed"].get();
    const CVolume* pSomo = volumes["VOLUME=SOMO RESOLUTION=med completed"].get();
    const CVolume* pBetaLumo = volumes["VOLUME=BLUMO RESOLUTION=coarse completed"].get();
    ASSERT_TRUE(pSpin && pSomo && pBetaLumo);
    EXPECT_NEAR(GridIntegral(*pSpin, false), 1.0, 0.05);
    EXPECT_NEAR(GridIntegral(*pSomo, true), 1.0, 0.05);
    EXPECT_LT(pSomo->Interpolate(0.0f, 0.0f, 0.6f) * pSomo->Interpolate(0.0f, 0.0f, -0.6f), 0.0f);
    // The beta partner of the singly occupied orbital is empty, and like it has opposite signs on
    // the two sides of the plane.
    EXPECT_LT(pBetaLumo->Interpolate(0.0f, 0.0f, 0.6f) * pBetaLumo->Interpolate(0.0f, 0.0f, -0.6f),
              0.0f);
}

TEST_F(VolumeStepTest, ClosedShellRunHasNoSingleOccupationButOneSetForBothSpins)
{
    ASSERT_FALSE(EnginePath("nwchem").empty()) << "the engine nwchem is not installed";
    // Asking for a beta orbital is valid here, since both spins share one set of orbitals; asking
    // for a singly occupied one is not, and so two volumes come from three requests.
    ASSERT_EQ(RunWater("SOPT HF STO-3G", {"VOLUME=HOMO RESOLUTION=coarse pending",
                                          "VOLUME=BHOMO RESOLUTION=coarse pending",
                                          "VOLUME=SOMO RESOLUTION=coarse pending"}),
              0);
    auto volumes = StoredVolumes();
    ASSERT_EQ(volumes.size(), 2u) << m_seen << OutputTail();
    const CVolume* pHomo = volumes["VOLUME=HOMO RESOLUTION=coarse completed"].get();
    const CVolume* pBetaHomo = volumes["VOLUME=BHOMO RESOLUTION=coarse completed"].get();
    ASSERT_TRUE(pHomo && pBetaHomo);
    // The two requests must give the same grid value for value, as they mean the same orbital.
    EXPECT_EQ(pHomo->m_values, pBetaHomo->m_values);
    EXPECT_NE(Output().find("VOLUME=SOMO RESOLUTION=coarse pending not computed: a closed-shell "
                            "run has no singly occupied orbital"),
              std::string::npos)
        << OutputTail();
}

TEST_F(VolumeStepTest, UnrestrictedSemiEmpiricalMethylGridsFromTheAuxFile)
{
    ASSERT_FALSE(EnginePath("mopac").empty()) << "the engine mopac is not installed";
    CMoleculeFixture methyl;
    methyl.m_name = "methyl";
    methyl.m_xyz = kMethylXyz;
    methyl.m_keywords = "SOPT AM1";
    methyl.m_multiplicity = 2;
    methyl.m_graphics = {"VOLUME=SPIN RESOLUTION=med pending",
                         "VOLUME=SOMO RESOLUTION=med pending",
                         "VOLUME=DENSITY RESOLUTION=med pending",
                         "VOLUME=BHOMO RESOLUTION=coarse pending",
                         "VOLUME=BLUMO RESOLUTION=coarse pending"};
    ASSERT_EQ(RunMolecule(methyl), 0) << ReadFileText(m_dir / "stderr");
    auto volumes = StoredVolumes();
    ASSERT_EQ(volumes.size(), 5u) << m_seen << OutputTail();
    const CVolume* pSpin = volumes["VOLUME=SPIN RESOLUTION=med completed"].get();
    const CVolume* pSomo = volumes["VOLUME=SOMO RESOLUTION=med completed"].get();
    const CVolume* pDensity = volumes["VOLUME=DENSITY RESOLUTION=med completed"].get();
    const CVolume* pBetaHomo = volumes["VOLUME=BHOMO RESOLUTION=coarse completed"].get();
    const CVolume* pBetaLumo = volumes["VOLUME=BLUMO RESOLUTION=coarse completed"].get();
    ASSERT_TRUE(pSpin && pSomo && pDensity && pBetaHomo && pBetaLumo);

    // Seven valence electrons, one of them unpaired.
    EXPECT_NEAR(GridIntegral(*pDensity, false), 7.0, 0.2);
    EXPECT_NEAR(GridIntegral(*pSpin, false), 1.0, 0.03);
    EXPECT_NEAR(GridIntegral(*pSomo, true), 1.0, 0.05);
    // At mirrored points above and below the carbon, the singly occupied orbital must change its
    // sign, whichever overall sign the engine gave it.
    EXPECT_LT(pSomo->Interpolate(0.0f, 0.0f, 0.6f) * pSomo->Interpolate(0.0f, 0.0f, -0.6f), 0.0f);
    EXPECT_LT(pBetaLumo->Interpolate(0.0f, 0.0f, 0.6f) * pBetaLumo->Interpolate(0.0f, 0.0f, -0.6f),
              0.0f);
    // The highest occupied beta orbital is a bond orbital in the plane, so mirrored points must
    // agree.
    EXPECT_NEAR(pBetaHomo->Interpolate(0.4f, 0.4f, 0.4f), pBetaHomo->Interpolate(0.4f, 0.4f, -0.4f),
                1e-4f);
}
