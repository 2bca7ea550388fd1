// The list runner as a program, computing with the real engines (MOPAC and
// NWChem, found on PATH; a missing engine fails these tests) on H2 and water.
// Each test has its own job directory, home and documents.
#include "EngineJob.h"
#include "JobProgramSupport.h"
#include "ListRunner.h"
#include "OpenJobDocument.h"

#include "core/formula/FormulaEvaluator.h"
#include "core/jobfiles/InUseOwner.h"
#include "core/jobfiles/ListPidTable.h"
#include "core/jobfiles/MonitorMessages.h"
#include "core/jobfiles/ProcessInfo.h"
#include "core/model/Center.h"
#include "core/model/Link.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace jobtest;

constexpr double kKcalToHartree = 0.0015936001019904065;
constexpr double kEvPerHartree = 27.2113961;

// The number after the last occurrence of the label in the text; NaN when absent.
double LastNumberAfter(const std::string& text, const std::string& label)
{
    const size_t at = text.rfind(label);
    if (at == std::string::npos)
        return std::nan("");
    return std::strtod(text.c_str() + at + label.size(), nullptr);
}

std::string EnginePath(const char* name)
{
    for (const char* directory : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(directory) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::string();
}

class ListRunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        std::filesystem::create_directories(m_dir / "home");
        std::filesystem::create_directories(m_dir / "runtime");
        std::filesystem::create_directories(m_dir / "bin");
        ::chmod((m_dir / "runtime").c_str(), 0700);
        m_path = "/usr/local/bin:/usr/bin:/bin";
    }

    // The engines must be installed: their absence fails the test by name.
    static void RequireEngines()
    {
        ASSERT_FALSE(EnginePath("mopac").empty()) << "the engine mopac is not installed";
        ASSERT_FALSE(EnginePath("nwchem").empty()) << "the engine nwchem is not installed";
    }

    // A stand-in engine: a shell script named like the engine, first on PATH.
    void FakeEngine(const std::string& name, const std::string& script)
    {
        const std::string path = m_dir / ("bin/" + name);
        WriteFileText(path, "#!/bin/sh\n" + script);
        ::chmod(path.c_str(), 0755);
        m_path = m_dir.Path() + "/bin:" + m_path;
    }

    std::vector<std::string> Environment() const
    {
        return {"PATH=" + m_path, "HOME=" + m_dir / "home", "XDG_RUNTIME_DIR=" + m_dir / "runtime",
                "BUILDER_PID=4242"};
    }

    // monitorPort 0: the fixture's monitor stand-in.
    std::vector<std::string> Arguments(const std::string& document, int monitorPort = 0) const
    {
        return {QUORVAT_LIST_RUNNER,
                document,
                "-v",
                "4",
                "-g",
                "4242",
                "-r",
                "P4",
                "-m",
                std::to_string(monitorPort != 0 ? monitorPort : m_monitor.Port())};
    }

    // Runs the list runner on the document and waits for it.
    int RunList(const std::string& document)
    {
        CProgramRun run(Arguments(document), Environment(), m_dir / "stderr");
        return run.Wait();
    }

    std::string Stderr() const { return ReadFileText(m_dir / "stderr"); }
    // The folder of a real MOPAC run on water (AM1, one SCF); empty when the
    // engine failed.
    std::string RealMopacWaterRun() const
    {
        const std::string real = m_dir / "real";
        std::filesystem::create_directories(real);
        WriteFileText(real + "/job.mop", "AM1 1SCF AUX(PRECISION=9)\nwater\n\nO 0 1 0 1 0 1\nH "
                                         "0.96 1 0 1 0 1\nH -0.24 1 0.93 1 0 1\n");
        const int status = std::system(("cd " + real + " && mopac job.mop >/dev/null 2>&1").c_str());
        return status == 0 ? real : std::string();
    }

    // The run folders left in the job directory.
    std::vector<std::string> RunFolders() const
    {
        std::vector<std::string> folders;
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(m_dir / "runtime/quorvat", ignored))
            if (entry.path().filename().string().rfind("run-", 0) == 0)
                folders.push_back(entry.path().string());
        return folders;
    }
    std::string Registry() const { return ReadFileText(m_dir / "home/.quorvatrc/submit_quorvat"); }

    // Starts the job monitor of the test's job directory for the front-end
    // stand-in; its port, 0 when it did not start.  It ends with the test.
    int StartMonitor(CMonitorListener& frontEnd)
    {
        EXPECT_EQ(::access(QUORVAT_JOB_MONITOR, X_OK), 0) << "the job monitor program is missing";
        {
            // The monitor puts itself in the background; the started process ends.
            CProgramRun start({QUORVAT_JOB_MONITOR, "-P", std::to_string(::getpid()), "-R",
                               std::to_string(frontEnd.Port())},
                              Environment(), m_dir / "monitor.stderr");
            if (start.Wait() != 0)
                return 0;
        }
        const std::string prefix = "QuorvatJobMonitor_";
        std::error_code ignored;
        for (const auto& file : std::filesystem::directory_iterator(JobDirectory(), ignored)) {
            const std::string name = file.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && name.find('.') == std::string::npos)
                m_monitorPid = std::atoi(name.c_str() + prefix.size());
        }
        if (m_monitorPid <= 0)
            return 0;
        return std::atoi(
            ReadFileText(JobDirectory() + "/" + prefix + std::to_string(m_monitorPid)).c_str());
    }
    void TearDown() override
    {
        if (m_monitorPid > 0)
            ::kill(m_monitorPid, SIGKILL);
    }
    std::string JobDirectory() const { return m_dir / "runtime/quorvat"; }
    // A tag of the monitor database's last row of the depth, as the monitor
    // window reads it; empty when there is none.
    std::string MonitorRowTag(int depth, const std::string& tag) const
    {
        std::istringstream rows(ReadFileText(JobDirectory() + "/QUORVAT_Monitor_DB"));
        std::string value;
        for (std::string row; std::getline(rows, row);)
            if (RowDepth(row) == depth)
                RowTagValue(row, tag, value);
        return value;
    }

    // The list's end; it names the runner whose rows the monitor got.
    CUnlockListArgument Unlocked()
    {
        CUnlockListArgument parsed;
        const std::vector<std::string> payloads = m_monitor.Payloads("UNLLST");
        EXPECT_EQ(payloads.size(), 1u);
        if (!payloads.empty())
            EXPECT_TRUE(ParseUnlockList(payloads.back(), parsed));
        for (const std::string& row : m_monitor.Rows())
            EXPECT_EQ(parsed.m_first, static_cast<unsigned long>(RowListPid(row)));
        return parsed;
    }

    // The molecules the runner (any, or the one with the pid) started, as its
    // monitor rows tell.
    size_t StartedMolecules(int pid = 0)
    {
        std::set<std::string> started;
        std::string status;
        for (const std::string& row : m_monitor.Rows())
            if (RowDepth(row) == 2 && (pid == 0 || RowListPid(row) == pid) &&
                RowTagValue(row, "JSTAT", status) && status == "In Progress")
                started.insert(row.substr(0, kRowKeyLength));
        return started.size();
    }

    CTempDir m_dir;
    CMonitorListener m_monitor;
    std::string m_path;
    int m_monitorPid = 0;
};

// The list-finished message as the front end receives it: the status, the
// runner's process id, the number of failed molecules and the document.
std::string FinishedMessage(int status, int runner, int failed, const std::string& document)
{
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%d|%x|%x|", status, static_cast<unsigned>(runner),
                  static_cast<unsigned>(failed));
    return "UNLLST\n" + std::string(numbers) + document + "\n";
}

double StoredEnergy(const CMolecule& molecule)
{
    double energy = std::nan("");
    EXPECT_TRUE(molecule.GetEnergy(&energy, 1));
    return energy;
}

std::vector<double> StoredCharges(const CMolecule& molecule)
{
    std::vector<double> charges;
    for (int i = 0; i < molecule.NumberOfAtoms(); ++i)
        charges.push_back(molecule.GetMullikenCharge(i));
    return charges;
}

std::vector<double> StoredRow(const CMolecule& molecule, const std::string& key)
{
    int32_t rows = 0;
    int32_t cols = 0;
    const std::vector<double>* pValues = molecule.m_properties.GetValues(key, rows, cols);
    return pValues != nullptr && rows == 1 ? *pValues : std::vector<double>();
}

TEST_F(ListRunnerTest, HydrogenHartreeFockStoresTheEnginesEnergyAndReports)
{
    RequireEngines();
    const std::string document = m_dir / "h2.quorvat";
    WriteListDocument(document, {{"h2", kH2Xyz, "SOPT HF STO-3G"}});
    ASSERT_EQ(RunList(document), 0) << Stderr();

    CLoadedDocument loaded(document);
    ASSERT_TRUE(loaded.IsLoaded());
    const CMolecule* pMolecule = loaded.Find("h2");
    ASSERT_NE(pMolecule, nullptr);
    EXPECT_EQ(pMolecule->m_jobLog.m_status, 0);
    const std::string output = loaded.Output("h2");
    const double printed = LastNumberAfter(output, "Total SCF energy =");
    ASSERT_FALSE(std::isnan(printed)) << output.substr(0, 400);
    EXPECT_NEAR(StoredEnergy(*pMolecule), printed, 1e-9);
    EXPECT_NEAR(printed, -1.1167593, 1e-6);
    // The engine kept the document's frame.
    double xyz[3] = {0, 0, 0};
    pMolecule->GetAtomPosition(1, xyz);
    EXPECT_NEAR(
        xyz[2] -
            [&] {
                double a[3];
                pMolecule->GetAtomPosition(0, a);
                return a[2];
            }(),
        0.74, 1e-9);

    const CUnlockListArgument unlocked = Unlocked();
    EXPECT_EQ(unlocked.m_status, 0);
    EXPECT_EQ(StartedMolecules(), 1u);
    EXPECT_EQ(unlocked.m_second, 0u);
    EXPECT_EQ(unlocked.m_listPath, document);
    EXPECT_FALSE(HasInUseMarker(document));
    // The monitor took the list-finished message: the front end reports the
    // end from it, and the registry does not report it a second time.
    EXPECT_EQ(Registry(), "");
    // The monitor saw the list and its molecule run and end; the front end
    // was told where the output grows.
    std::vector<std::string> listStates;
    std::vector<std::string> moleculeStates;
    for (const std::string& row : m_monitor.Rows()) {
        std::string status;
        ASSERT_TRUE(RowTagValue(row, "JSTAT", status)) << row;
        (RowDepth(row) == 1 ? listStates : moleculeStates).push_back(status);
        EXPECT_GT(RowListPid(row.substr(0, kRowKeyLength)), 0);
        std::string end;
        ASSERT_TRUE(RowTagValue(row, "WEND", end));
        EXPECT_EQ(end == "0", status == "Pending" || status == "In Progress") << row;
    }
    const std::vector<std::string> states = {"Pending", "In Progress", "Completed"};
    EXPECT_EQ(listStates, states);
    EXPECT_EQ(moleculeStates, states);
    const std::vector<std::string> outputs = m_monitor.Payloads("OUTPTH");
    ASSERT_EQ(outputs.size(), 1u);
    COutputPathArgument parsed;
    ASSERT_TRUE(ParseOutputPath(outputs[0], parsed));
    EXPECT_EQ(parsed.m_type, 'M');
    EXPECT_EQ(parsed.m_itemPath, document + "/h2");
}

TEST_F(ListRunnerTest, WaterAm1StoresTheHeatOfFormationAndChargesOfTheOutput)
{
    RequireEngines();
    const std::string document = m_dir / "water.quorvat";
    WriteListDocument(document, {{"water", kWaterXyz, "SOPT AM1"}});
    ASSERT_EQ(RunList(document), 0) << Stderr();

    CLoadedDocument loaded(document);
    const CMolecule* pMolecule = loaded.Find("water");
    ASSERT_NE(pMolecule, nullptr);
    ASSERT_EQ(pMolecule->m_jobLog.m_status, 0) << pMolecule->m_jobLog.FirstText();
    const std::string output = loaded.Output("water");
    const double printed = LastNumberAfter(output, "FINAL HEAT OF FORMATION =");
    ASSERT_FALSE(std::isnan(printed)) << output.substr(0, 400);
    EXPECT_NEAR(StoredEnergy(*pMolecule) / kKcalToHartree, printed, 5e-6);
    const std::vector<double> charges = StoredCharges(*pMolecule);
    ASSERT_EQ(charges.size(), 3u);
    EXPECT_NEAR(charges[0] + charges[1] + charges[2], 0.0, 1e-6);
    EXPECT_LT(charges[0], -0.3);
    EXPECT_GT(charges[1], 0.1);
    int32_t rows = 0;
    int32_t cols = 0;
    ASSERT_NE(pMolecule->m_properties.GetValues("DIPOLE_VEC", rows, cols), nullptr);
    EXPECT_EQ(cols, 3);
    EXPECT_EQ(Unlocked().m_status, 0);
}

TEST_F(ListRunnerTest, WaterHartreeFockOptimisationStoresTheEnginesLastGeometry)
{
    RequireEngines();
    const std::string document = m_dir / "water.quorvat";
    WriteListDocument(document, {{"water", kWaterXyz, "OPT HF 3-21G"}});
    ASSERT_EQ(RunList(document), 0) << Stderr();

    CLoadedDocument loaded(document);
    const CMolecule* pMolecule = loaded.Find("water");
    ASSERT_NE(pMolecule, nullptr);
    ASSERT_EQ(pMolecule->m_jobLog.m_status, 0) << pMolecule->m_jobLog.FirstText();
    const std::string output = loaded.Output("water");
    ASSERT_NE(output.find("Optimization converged"), std::string::npos);
    // The last coordinate table the engine printed.
    const size_t table = output.rfind("Output coordinates in angstroms");
    ASSERT_NE(table, std::string::npos);
    std::istringstream rows(output.substr(table));
    std::string line;
    for (int i = 0; i < 4; ++i)
        std::getline(rows, line);
    for (int atom = 0; atom < 3; ++atom) {
        ASSERT_TRUE(std::getline(rows, line));
        std::istringstream words(line);
        int number = 0;
        std::string tag;
        double charge = 0;
        double printed[3] = {0, 0, 0};
        words >> number >> tag >> charge >> printed[0] >> printed[1] >> printed[2];
        double stored[3] = {0, 0, 0};
        pMolecule->GetAtomPosition(atom, stored);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(stored[k], printed[k], 1e-7) << "atom " << atom << " axis " << k;
    }
    // The optimised O-H bond of HF/3-21G is shorter than the start's 0.96 A.
    double o[3];
    double h[3];
    pMolecule->GetAtomPosition(0, o);
    pMolecule->GetAtomPosition(1, h);
    EXPECT_NEAR(std::hypot(h[0] - o[0], h[1] - o[1], h[2] - o[2]), 0.967, 0.01);
    const std::vector<double> charges = StoredCharges(*pMolecule);
    EXPECT_NEAR(charges[0] + charges[1] + charges[2], 0.0, 1e-6);
    // The printed populations: charge = nuclear charge - population.
    const size_t populations = output.rfind("gross population on atoms");
    ASSERT_NE(populations, std::string::npos);
    std::istringstream table2(output.substr(populations));
    std::getline(table2, line);
    for (int atom = 0; atom < 3;) {
        ASSERT_TRUE(std::getline(table2, line));
        std::istringstream words(line);
        int number = 0;
        std::string symbol;
        double nuclear = 0;
        double population = 0;
        if (!(words >> number >> symbol >> nuclear >> population))
            continue;
        EXPECT_NEAR(charges[static_cast<size_t>(atom)], nuclear - population, 2e-5);
        ++atom;
    }
}

TEST_F(ListRunnerTest, FrequenciesBecomeTheMoleculesVibrations)
{
    RequireEngines();
    const std::string document = m_dir / "freq.quorvat";
    WriteListDocument(
        document, {{"semi", kWaterXyz, "SOPT AM1 FREQ"}, {"ab", kWaterXyz, "SOPT HF STO-3G FREQ"}});
    ASSERT_EQ(RunList(document), 0) << Stderr();

    CLoadedDocument loaded(document);
    for (const char* name : {"semi", "ab"}) {
        SCOPED_TRACE(name);
        const CMolecule* pMolecule = loaded.Find(name);
        ASSERT_NE(pMolecule, nullptr);
        ASSERT_EQ(pMolecule->m_jobLog.m_status, 0) << pMolecule->m_jobLog.FirstText();
        int32_t rows = 0;
        int32_t cols = 0;
        const std::vector<double>* pFrequencies =
            pMolecule->m_properties.GetValues("FREQ_VAL", rows, cols);
        ASSERT_NE(pFrequencies, nullptr);
        ASSERT_EQ(cols, 3);
        // Bend below the two stretches, all real.
        EXPECT_GT((*pFrequencies)[0], 1000.0);
        EXPECT_GT((*pFrequencies)[1], (*pFrequencies)[0]);
        ASSERT_NE(pMolecule->m_properties.GetValues("FREQ_MODES", rows, cols), nullptr);
        EXPECT_EQ(rows, 3);
        EXPECT_EQ(cols, 9);
        // The equilibrium and the three modes, ready to animate.
        EXPECT_EQ(pMolecule->m_geometry.m_modes.Count(), 4u);
        // MOPAC names each mode by its symmetry; NWChem, run without
        // symmetry, names none.
        for (size_t mode = 1; mode < pMolecule->m_geometry.m_modes.Count(); ++mode)
            EXPECT_EQ(pMolecule->m_geometry.m_modes.Label(mode).empty(),
                      std::string(name) == "ab")
                << mode;
        // Each mode has its IR intensity.
        const std::vector<double> intensities = StoredRow(*pMolecule, "IR_INTENS");
        ASSERT_EQ(intensities.size(), 3u);
        for (double intensity : intensities)
            EXPECT_GT(intensity, 0.0);
    }
}

// The two numbers after the last occurrence of the label (MOPAC may print
// them without a blank between); NaN for each missing.
std::pair<double, double> TwoNumbersAfter(const std::string& text, const std::string& label)
{
    const size_t at = text.rfind(label);
    if (at == std::string::npos)
        return {std::nan(""), std::nan("")};
    const char* pStart = text.c_str() + at + label.size();
    char* pEnd = nullptr;
    const double first = std::strtod(pStart, &pEnd);
    const double second = std::strtod(pEnd, nullptr);
    return {first, second};
}

double StoredValue(const CMolecule& molecule, const std::string& key)
{
    int32_t rows = 0;
    int32_t cols = 0;
    const std::vector<double>* pValues = molecule.m_properties.GetValues(key, rows, cols);
    return pValues != nullptr && pValues->size() == 1 ? (*pValues)[0] : std::nan("");
}

// What a spreadsheet cell of the rule shows for the molecule, as a number.
double FormulaNumber(CMolecule& molecule, const std::string& rule)
{
    CFormulaEvaluator evaluator;
    std::string text;
    if (evaluator.EvaluateForMolecule(molecule, 1, "x", rule, text) != 0)
        return std::nan("");
    return std::strtod(text.c_str(), nullptr);
}

// The numbers of a MOPAC auxiliary entry ("LABEL[n]=" or "LABEL:UNIT[n]="),
// searched from `from`; empty when it is missing or holds fewer.
std::vector<double> AuxEntry(const std::string& aux, const std::string& label, size_t count,
                             size_t from = 0)
{
    const size_t at = aux.find(" " + label, from);
    if (at == std::string::npos)
        return {};
    std::istringstream in(aux.substr(aux.find('=', at) + 1));
    std::vector<double> values;
    std::string word;
    while (values.size() < count && in >> word) {
        for (char& c : word)
            if (c == 'D')
                c = 'E';
        values.push_back(std::strtod(word.c_str(), nullptr));
    }
    return values.size() == count ? values : std::vector<double>();
}

// "Orbitals & Energies" writes PRINTMO: the engine prints the final orbitals,
// and their energies and frontier orbitals are stored with the molecule, the
// same as the engine's own summary line gives them.
TEST_F(ListRunnerTest, PrintedOrbitalsOfMopacAreReadBackIntoTheMolecule)
{
    RequireEngines();
    struct CSpin
    {
        const char* m_suffix; // of the stored keys
        const char* m_label;  // of the engine's summary line
        double m_homo;        // 1-based
    };
    struct CCase
    {
        CMoleculeFixture m_molecule;
        std::vector<CSpin> m_spins;
    };
    const std::vector<CCase> cases = {
        {{"water", kWaterXyz, "SOPT AM1 PRINTMO"}, {{"", "HOMO LUMO ENERGIES (EV) =", 4}}},
        {{"cation", kWaterXyz, "SOPT AM1 PRINTMO", 1, 2},
         {{"", "ALPHA SOMO LUMO (EV)    =", 4}, {"_BETA", "BETA  SOMO LUMO (EV)    =", 3}}},
    };
    const std::string document = m_dir / "orbitals.quorvat";
    std::vector<CMoleculeFixture> molecules;
    for (const CCase& c : cases)
        molecules.push_back(c.m_molecule);
    WriteListDocument(document, molecules);
    ASSERT_EQ(RunList(document), 0) << Stderr();

    CLoadedDocument loaded(document);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_molecule.m_name);
        CMolecule* pMolecule = loaded.Find(c.m_molecule.m_name);
        ASSERT_NE(pMolecule, nullptr);
        ASSERT_EQ(pMolecule->m_jobLog.m_status, 0) << pMolecule->m_jobLog.FirstText();
        const std::string output = loaded.Output(c.m_molecule.m_name);
        // The engine was asked to print them.
        EXPECT_NE(output.find("EIGENVECTORS"), std::string::npos);
        for (const CSpin& spin : c.m_spins) {
            SCOPED_TRACE(spin.m_label);
            const std::string suffix = spin.m_suffix;
            int32_t rows = 0;
            int32_t cols = 0;
            const std::vector<double>* pEnergies =
                pMolecule->m_properties.GetValues("MO_ENERGY" + suffix, rows, cols);
            ASSERT_NE(pEnergies, nullptr);
            EXPECT_EQ(rows, 1);
            ASSERT_EQ(cols, 6); // six atomic orbitals in water
            EXPECT_TRUE(std::is_sorted(pEnergies->begin(), pEnergies->end()));
            EXPECT_EQ(StoredValue(*pMolecule, "HOMO_N" + suffix), spin.m_homo);
            // The engine prints eV; the molecule keeps hartree, as its readers expect.
            const std::pair<double, double> printed = TwoNumbersAfter(output, spin.m_label);
            ASSERT_FALSE(std::isnan(printed.second)) << output.substr(0, 400);
            EXPECT_NEAR(StoredValue(*pMolecule, "E_HOMO" + suffix), printed.first / kEvPerHartree,
                        2e-5);
            EXPECT_NEAR(StoredValue(*pMolecule, "E_LUMO" + suffix), printed.second / kEvPerHartree,
                        2e-5);
            EXPECT_NEAR(
                FormulaNumber(*pMolecule,
                              "=@homo" + std::string(suffix.empty() ? "" : "beta") + "*@hart2ev"),
                printed.first, 1e-3);
        }
        if (c.m_spins.size() == 1) {
            int32_t rows = 0;
            int32_t cols = 0;
            EXPECT_EQ(pMolecule->m_properties.GetValues("MO_ENERGY_BETA", rows, cols), nullptr);
        }
    }
}

// Formaldehyde at a force-field geometry, not at a minimum of AM1 or HF.
const char* const kFormaldehydeXyz = "4\nformaldehyde\nC -0.0121 0.0022 0.0010\n"
                                     "O 1.1889 -0.2158 -0.0979\nH -0.7544 -0.8102 0.0540\n"
                                     "H -0.4224 1.0238 0.0429\n";

// The atoms of an XYZ text as MOPAC's Cartesian lines, every coordinate free.
std::string MopacAtoms(const std::string& xyz)
{
    std::istringstream in(xyz);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::string atoms;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string symbol;
        std::string x;
        std::string y;
        std::string z;
        if (words >> symbol >> x >> y >> z)
            atoms += symbol + " " + x + " 1 " + y + " 1 " + z + " 1\n";
    }
    return atoms;
}

// MOPAC run on the input in a directory of its own: its auxiliary file, and
// its output in pOutput.
std::string RunMopac(const std::string& directory, const std::string& input,
                     std::string* pOutput = nullptr)
{
    std::filesystem::create_directories(directory);
    WriteFileText(directory + "/direct.mop", input);
    CProgramRun run({EnginePath("mopac"), directory + "/direct.mop"}, {}, directory + "/stderr");
    EXPECT_EQ(run.Wait(), 0);
    if (pOutput != nullptr)
        *pOutput = ReadFileText(directory + "/direct.out");
    return ReadFileText(directory + "/direct.aux");
}

// The index of the vibration MOPAC's own description gives to the C=O pair
// (atoms 1 and 2) first; -1 for none.
long DescribedCarbonylStretch(const std::string& output)
{
    std::istringstream in(output.substr(output.find("DESCRIPTION OF VIBRATIONS")));
    long index = -1;
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 10, " FREQUENCY") != 0)
            continue;
        ++index;
        if (line.find("C 1 -- O 2") != std::string::npos)
            return index;
    }
    return -1;
}

// The integrated absorption of a band, km/mol, for a dipole derivative along
// its normal coordinate in Debye / (Angstrom amu^1/2): N_A / (12 eps0 c^2) |dmu/dQ|^2.
double Absorption(double debyePerAngstromAmu)
{
    const double avogadro = 6.02214076e23;
    const double epsilon0 = 8.8541878128e-12;
    const double light = 2.99792458e8;
    const double derivative =
        debyePerAngstromAmu * 3.33564e-30 / 1e-10 / std::sqrt(1.66053906660e-27);
    return avogadro / (12 * epsilon0 * light * light) * derivative * derivative / 1000.0;
}

// "Equilibrium Geometry" with "Compute IR" on MOPAC: the geometry is
// optimised, then the vibrations are computed there, as MOPAC's own run of
// the two steps gives them; each band has the intensity of the dipole's
// change along its normal coordinate, and the C=O stretch absorbs most.
TEST_F(ListRunnerTest, MopacEquilibriumGeometryWithInfraredIsOptimisedBeforeItsVibrations)
{
    RequireEngines();
    const std::string document = m_dir / "ir.quorvat";
    WriteListDocument(document, {{"formaldehyde", kFormaldehydeXyz, "OPT AM1 FREQ"}});
    ASSERT_EQ(RunList(document), 0) << Stderr();
    CLoadedDocument loaded(document);
    const CMolecule* pMolecule = loaded.Find("formaldehyde");
    ASSERT_NE(pMolecule, nullptr);
    ASSERT_EQ(pMolecule->m_jobLog.m_status, 0) << pMolecule->m_jobLog.FirstText();

    // MOPAC by hand: the optimisation, then FORCE at its final geometry.
    const std::string tail = " AUX(PRECISION=9) GEO-OK THREADS=1\nformaldehyde\n\n";
    std::string output;
    const std::string aux = RunMopac(
        m_dir / "direct", "AM1" + tail + MopacAtoms(kFormaldehydeXyz) + "\nAM1 OLDGEO FORCE" + tail,
        &output);
    const size_t force = aux.rfind("START OF MOPAC FILE");
    ASSERT_NE(force, std::string::npos) << aux.substr(0, 200);
    const std::vector<double> direct = AuxEntry(aux, "VIB._FREQ", 12, force);
    ASSERT_EQ(direct.size(), 12u) << aux.substr(force, 400);
    const std::vector<double> frequencies = StoredRow(*pMolecule, "FREQ_VAL");
    ASSERT_EQ(frequencies.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(frequencies[i], direct[i], 0.005) << i;
    const std::vector<double> optimised = AuxEntry(aux, "ATOM_X_OPT", 12);
    ASSERT_EQ(optimised.size(), 12u);
    for (int atom = 0; atom < 4; ++atom) {
        double xyz[3] = {0, 0, 0};
        pMolecule->GetAtomPosition(atom, xyz);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(xyz[k], optimised[static_cast<size_t>(3 * atom + k)], 1e-6);
    }

    const std::vector<double> intensities = StoredRow(*pMolecule, "IR_INTENS");
    ASSERT_EQ(intensities.size(), 6u);
    const long stretch = DescribedCarbonylStretch(output);
    ASSERT_GE(stretch, 0);
    EXPECT_EQ(std::max_element(intensities.begin(), intensities.end()) - intensities.begin(),
              stretch);

    // The dipole's derivative along each normal coordinate Q, by MOPAC's own
    // dipoles at Q = +-h (in the frame of its modes, its axes of inertia).
    const std::vector<double> frame = AuxEntry(aux, "ORIENTATION_ATOM_X", 12, force);
    const std::vector<double> modes = AuxEntry(aux, "NORMAL_MODES", 144, force);
    const std::vector<double> masses = AuxEntry(aux, "ISOTOPIC_MASSES", 4, force);
    ASSERT_EQ(frame.size() + modes.size() + masses.size(), 160u);
    const double h = 0.02;
    const char* const symbols[] = {"C", "O", "H", "H"};
    std::string displaced;
    for (size_t mode = 0; mode < 6; ++mode) {
        for (double side : {h, -h}) {
            displaced += "AM1 1SCF" + tail;
            for (size_t j = 0; j < 12; ++j) {
                const double x = frame[j] + side * modes[mode * 12 + j] / std::sqrt(masses[j / 3]);
                char coordinate[40];
                std::snprintf(coordinate, sizeof coordinate, " %.10f 0", x);
                displaced += (j % 3 == 0 ? std::string(symbols[j / 3]) : std::string()) +
                             coordinate + (j % 3 == 2 ? "\n" : "");
            }
            displaced += "\n";
        }
    }
    const std::string dipoles = RunMopac(m_dir / "displaced", displaced);
    size_t at = 0;
    for (size_t mode = 0; mode < 6; ++mode) {
        SCOPED_TRACE(mode);
        std::vector<double> sides[2];
        for (std::vector<double>& dipole : sides) {
            at = dipoles.find("START OF MOPAC FILE", at + 1);
            ASSERT_NE(at, std::string::npos);
            dipole = AuxEntry(dipoles, "DIP_VEC:DEBYE", 3, at);
            ASSERT_EQ(dipole.size(), 3u);
        }
        const double derivative = std::hypot(sides[0][0] - sides[1][0], sides[0][1] - sides[1][1],
                                             sides[0][2] - sides[1][2]) /
                                  (2 * h);
        const double expected = Absorption(derivative);
        EXPECT_NEAR(intensities[mode], expected, std::max(0.05 * expected, 0.3));
    }
}

// NWChem prints its intensities in km/mol: they are stored as printed, one
// for each vibration, and the C=O stretch absorbs most.
TEST_F(ListRunnerTest, NwchemIntensitiesAreStoredAsPrinted)
{
    RequireEngines();
    const std::string document = m_dir / "ir.quorvat";
    WriteListDocument(document, {{"formaldehyde", kFormaldehydeXyz, "OPT HF 6-31G* FREQ"}});
    ASSERT_EQ(RunList(document), 0) << Stderr();
    CLoadedDocument loaded(document);
    const CMolecule* pMolecule = loaded.Find("formaldehyde");
    ASSERT_NE(pMolecule, nullptr);
    ASSERT_EQ(pMolecule->m_jobLog.m_status, 0) << pMolecule->m_jobLog.FirstText();
    const std::string output = loaded.Output("formaldehyde");
    const size_t table = output.rfind("Projected Infra Red Intensities");
    ASSERT_NE(table, std::string::npos);
    std::istringstream rows(output.substr(table));
    std::vector<double> printed;
    std::string line;
    for (int i = 0; i < 3; ++i)
        std::getline(rows, line);
    while (std::getline(rows, line)) {
        std::istringstream words(line);
        int mode = 0;
        double frequency = 0;
        std::string bars;
        double atomic = 0;
        double debye = 0;
        double km = 0;
        if (!(words >> mode >> frequency >> bars >> atomic >> debye >> km))
            break;
        if (std::fabs(frequency) > 1.0)
            printed.push_back(km);
    }
    ASSERT_EQ(printed.size(), 6u);
    const std::vector<double> intensities = StoredRow(*pMolecule, "IR_INTENS");
    EXPECT_EQ(intensities, printed);
    ASSERT_EQ(intensities.size(), 6u);

    // The C=O stretch: the mode whose carbon and oxygen move most against
    // each other along their bond.
    double c[3];
    double o[3];
    pMolecule->GetAtomPosition(0, c);
    pMolecule->GetAtomPosition(1, o);
    const double bond = std::hypot(o[0] - c[0], o[1] - c[1], o[2] - c[2]);
    int32_t count = 0;
    int32_t width = 0;
    const std::vector<double>* pModes =
        pMolecule->m_properties.GetValues("FREQ_MODES", count, width);
    ASSERT_NE(pModes, nullptr);
    ASSERT_EQ(count, 6);
    ASSERT_EQ(width, 12);
    size_t stretch = 0;
    double most = -1;
    for (size_t mode = 0; mode < 6; ++mode) {
        const double* d = &(*pModes)[mode * 12];
        double norm = 0;
        for (int j = 0; j < 12; ++j)
            norm += d[j] * d[j];
        double along = 0;
        for (int k = 0; k < 3; ++k)
            along += (d[3 + k] - d[k]) * (o[k] - c[k]) / bond;
        if (std::fabs(along) / std::sqrt(norm) > most) {
            most = std::fabs(along) / std::sqrt(norm);
            stretch = mode;
        }
    }
    EXPECT_EQ(static_cast<size_t>(std::max_element(intensities.begin(), intensities.end()) -
                                  intensities.begin()),
              stretch);
}

// The occupations and energies of the vectors the last analysis of that
// title prints, by vector number.
std::map<int, std::pair<double, double>> PrintedVectors(const std::string& output,
                                                        const std::string& title)
{
    std::map<int, std::pair<double, double>> vectors;
    const size_t at = output.rfind(title);
    if (at == std::string::npos)
        return vectors;
    std::istringstream in(output.substr(at));
    const std::regex head(R"(^ Vector +(\d+) +Occ=(\S+) +E= *(\S+))");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (line.find("Orbital Analysis") != std::string::npos ||
            line.find("center of mass") != std::string::npos)
            break;
        std::smatch match;
        if (!std::regex_search(line, match, head))
            continue;
        std::string occupancy = match[2];
        std::string energy = match[3];
        std::replace(occupancy.begin(), occupancy.end(), 'D', 'E');
        std::replace(energy.begin(), energy.end(), 'D', 'E');
        vectors[std::stoi(match[1])] = {std::stod(occupancy), std::stod(energy)};
    }
    return vectors;
}

// The energies of the SCF module's eigenvalue table of that title last
// printed ("Final alpha eigenvalues" ...), vector 1 first.
std::vector<double> EigenvalueTable(const std::string& output, const std::string& title)
{
    std::vector<double> energies;
    const size_t at = output.rfind(title);
    if (at == std::string::npos)
        return energies;
    std::istringstream in(output.substr(at));
    std::string line;
    // The title, its rule, a blank and the column number come before the rows.
    for (int i = 0; i < 4; ++i)
        std::getline(in, line);
    int number = 0;
    double energy = 0.0;
    while (std::getline(in, line) && std::istringstream(line) >> number >> energy &&
           number == static_cast<int>(energies.size()) + 1)
        energies.push_back(energy);
    return energies;
}

// "Orbitals & Energies" on NWChem: the final vectors of each spin become the
// molecule's orbital energies and frontier orbitals, in hartree as printed.
TEST_F(ListRunnerTest, PrintedOrbitalsOfNwchemAreReadBackIntoTheMolecule)
{
    RequireEngines();
    struct CSpin
    {
        const char* m_suffix;
        const char* m_title;
        double m_homo;
        const char* m_table; // the spin's own eigenvalue table; null when not printed
    };
    struct CCase
    {
        CMoleculeFixture m_molecule;
        std::vector<CSpin> m_spins;
    };
    const std::vector<CCase> cases = {
        {{"water", kWaterXyz, "SOPT HF 3-21G PRINTMO"},
         {{"", "ROHF Final Molecular Orbital Analysis", 5, "Final eigenvalues"}}},
        {{"cation", kWaterXyz, "SOPT HF 3-21G PRINTMO", 1, 2},
         {{"", "UHF Final Alpha Molecular Orbital Analysis", 5, "Final alpha eigenvalues"},
          {"_BETA", "UHF Final Beta Molecular Orbital Analysis", 4, "Final beta eigenvalues"}}},
        {{"dft", kWaterXyz, "SOPT B3LYP 3-21G PRINTMO"},
         {{"", "DFT Final Molecular Orbital Analysis", 5, nullptr}}},
    };
    const std::string document = m_dir / "orbitals.quorvat";
    std::vector<CMoleculeFixture> molecules;
    for (const CCase& c : cases)
        molecules.push_back(c.m_molecule);
    WriteListDocument(document, molecules);
    ASSERT_EQ(RunList(document), 0) << Stderr();

    CLoadedDocument loaded(document);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_molecule.m_name);
        CMolecule* pMolecule = loaded.Find(c.m_molecule.m_name);
        ASSERT_NE(pMolecule, nullptr);
        ASSERT_EQ(pMolecule->m_jobLog.m_status, 0) << pMolecule->m_jobLog.FirstText();
        const std::string output = loaded.Output(c.m_molecule.m_name);
        for (const CSpin& spin : c.m_spins) {
            SCOPED_TRACE(spin.m_title);
            const std::string suffix = spin.m_suffix;
            const std::map<int, std::pair<double, double>> printed =
                PrintedVectors(output, spin.m_title);
            const std::vector<double> energies = StoredRow(*pMolecule, "MO_ENERGY" + suffix);
            ASSERT_EQ(energies.size(), 13u); // thirteen basis functions of water in 3-21G
            EXPECT_TRUE(std::is_sorted(energies.begin(), energies.end()));
            // Every vector the analysis prints is stored as printed (to the
            // document's eight digits).
            ASSERT_GE(printed.size(), 12u);
            for (const auto& [number, vector] : printed)
                EXPECT_NEAR(energies.at(static_cast<size_t>(number - 1)), vector.second, 1e-6)
                    << number;
            // Those it leaves out as well: every vector equals the spin's own
            // table, to the table's four decimals (the spins' core orbitals
            // differ by some 0.04 hartree).
            if (spin.m_table != nullptr) {
                const std::vector<double> table = EigenvalueTable(output, spin.m_table);
                ASSERT_EQ(table.size(), energies.size()) << output;
                for (size_t i = 0; i < table.size(); ++i)
                    EXPECT_NEAR(energies[i], table[i], 5.1e-5) << i + 1;
            }
            EXPECT_EQ(StoredValue(*pMolecule, "HOMO_N" + suffix), spin.m_homo);
            const int homo = static_cast<int>(spin.m_homo);
            ASSERT_EQ(printed.count(homo) + printed.count(homo + 1), 2u);
            EXPECT_GT(printed.at(homo).first, 0.0);
            EXPECT_EQ(printed.at(homo + 1).first, 0.0);
            EXPECT_NEAR(StoredValue(*pMolecule, "E_HOMO" + suffix), printed.at(homo).second, 1e-6);
            EXPECT_NEAR(StoredValue(*pMolecule, "E_LUMO" + suffix), printed.at(homo + 1).second,
                        1e-6);
        }
        EXPECT_NEAR(FormulaNumber(*pMolecule, "=@homo*@hart2ev"),
                    StoredValue(*pMolecule, "E_HOMO") * kEvPerHartree, 1e-3);
        if (c.m_spins.size() == 1)
            EXPECT_TRUE(StoredRow(*pMolecule, "MO_ENERGY_BETA").empty());
    }
}

// Every method the keyword table maps, one point on H2 each.
TEST_F(ListRunnerTest, EveryMappedMethodRunsOnHydrogen)
{
    RequireEngines();
    std::vector<CMoleculeFixture> molecules;
    for (const std::string& method : MappedMethods(EEngine::Mopac))
        molecules.push_back({"m_" + method, kH2Xyz, "SOPT " + method});
    for (const std::string& method : MappedMethods(EEngine::Nwchem))
        molecules.push_back({"n_" + method, kH2Xyz, "SOPT " + method + " STO-3G"});
    const std::string document = m_dir / "methods.quorvat";
    WriteListDocument(document, molecules);
    ASSERT_EQ(RunList(document), 0) << Stderr();

    CLoadedDocument loaded(document);
    for (const CMoleculeFixture& fixture : molecules) {
        const CMolecule* pMolecule = loaded.Find(fixture.m_name);
        ASSERT_NE(pMolecule, nullptr) << fixture.m_name;
        EXPECT_EQ(pMolecule->m_jobLog.m_status, 0)
            << fixture.m_keywords << ": " << pMolecule->m_jobLog.FirstText();
        double energy = 0.0;
        EXPECT_TRUE(pMolecule->GetEnergy(&energy, 1)) << fixture.m_keywords;
        // H2 lies near -1.1 hartree with every ab initio method; the
        // semi-empirical heats of formation are a few kcal/mol.
        if (fixture.m_name[0] == 'n')
            EXPECT_NEAR(energy, -1.12, 0.1) << fixture.m_keywords;
        else
            EXPECT_LT(std::fabs(energy / kKcalToHartree), 40.0) << fixture.m_keywords;
    }
    EXPECT_EQ(Unlocked().m_status, 0);
}

// Methanol with a stretched C-O bond and a bent hydroxyl.
const char* const kMethanolXyz = "6\nmethanol\nC 0 0 0\nO 1.55 0 0\nH -0.36 1.03 0\n"
                                 "H -0.36 -0.51 0.89\nH -0.36 -0.51 -0.89\nH 1.80 0.70 0.50\n";

// RDKit's energy of the molecule as stored (kcal/mol), and its energy after
// minimising from there, with MMFF94 ("MMFF94") or UFF ("UFF"); computed by
// Debian's Python, whose absence fails the test.
std::pair<double, double> RdkitEnergies(const CMolecule& molecule, const std::string& field,
                                        const std::string& directory)
{
    std::string script = "from rdkit import Chem\nfrom rdkit.Chem import AllChem\n"
                         "from rdkit.Geometry import Point3D\n"
                         "m = Chem.RWMol()\nc = Chem.Conformer()\n";
    const CGeometry& geometry = molecule.m_geometry;
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i) {
        double xyz[3];
        geometry.m_atoms[i]->GetPosition(xyz);
        char line[200];
        std::snprintf(line, sizeof line,
                      "a = Chem.Atom(%d); a.SetNoImplicit(True); m.AddAtom(a)\n"
                      "c.SetAtomPosition(%zu, Point3D(%.12f, %.12f, %.12f))\n",
                      geometry.m_atoms[i]->m_element, i, xyz[0], xyz[1], xyz[2]);
        script += line;
    }
    auto index = [&geometry](const CEntity* pAtom) {
        for (size_t i = 0; i < geometry.m_atoms.size(); ++i)
            if (geometry.m_atoms[i].get() == pAtom)
                return static_cast<int>(i);
        return -1;
    };
    for (const auto& pLink : geometry.m_links)
        script += "m.AddBond(" + std::to_string(index(pLink->AtomA())) + ", " +
                  std::to_string(index(pLink->AtomB())) + ", Chem.BondType.SINGLE)\n";
    script += "m = m.GetMol(); m.AddConformer(c); Chem.SanitizeMol(m)\n";
    script += field == "UFF" ? "f = AllChem.UFFGetMoleculeForceField(m)\n"
                             : "f = AllChem.MMFFGetMoleculeForceField(m, "
                               "AllChem.MMFFGetMoleculeProperties(m, mmffVariant='MMFF94'))\n";
    script += "e = f.CalcEnergy()\nwhile f.Minimize(maxIts=1000) != 0:\n    pass\n"
              "print('%.8f %.8f' % (e, f.CalcEnergy()))\n";
    const std::string path = directory + "/energy.py";
    WriteFileText(path, script);
    FILE* pipe = ::popen((std::string(QUORVAT_CHECK_PYTHON) + " '" + path + "' 2>&1").c_str(), "r");
    std::string answer;
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        answer += buffer;
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    std::pair<double, double> energies{std::nan(""), std::nan("")};
    EXPECT_EQ(status, 0) << QUORVAT_CHECK_PYTHON << " with RDKit failed: " << answer;
    std::istringstream(answer) >> energies.first >> energies.second;
    return energies;
}

TEST_F(ListRunnerTest, ForceFieldJobsRunInTheMinimiserLibrary)
{
    const std::string document = m_dir / "mechanics.quorvat";
    CMoleculeFixture optimised{"optimised", kMethanolXyz, "OPT MMFF"};
    optimised.m_graphics = {"VOLUME=DENSITY RESOLUTION=coarse pending"};
    WriteListDocument(document, {optimised,
                                 {"single", kMethanolXyz, "SOPT MMFF94"},
                                 {"universal", kWaterXyz, "OPT SYBYL"},
                                 {"saddle", kMethanolXyz, "TSOPT MMFF"}});
    ASSERT_EQ(RunList(document), 0) << Stderr();

    CLoadedDocument loaded(document);
    ASSERT_TRUE(loaded.IsLoaded());
    const CMolecule* pStart = loaded.Find("single");
    ASSERT_NE(pStart, nullptr);
    ASSERT_EQ(pStart->m_jobLog.m_status, 0) << pStart->m_jobLog.FirstText();
    const std::pair<double, double> start = RdkitEnergies(*pStart, "MMFF94", m_dir.Path());
    // A single point: the library's energy of the atoms where they were.
    EXPECT_NEAR(StoredEnergy(*pStart) / kKcalToHartree, start.first, 1e-4);
    CMolecule original("m", "m");
    ReadXyz(original, kMethanolXyz);
    for (int atom = 0; atom < 6; ++atom) {
        double before[3];
        double after[3];
        original.GetAtomPosition(atom, before);
        pStart->GetAtomPosition(atom, after);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(after[k], before[k], 1e-9);
    }
    EXPECT_NE(loaded.Output("single").find("Final energy"), std::string::npos);

    for (const auto& [name, field] : {std::pair{"optimised", "MMFF94"}, {"universal", "UFF"}}) {
        SCOPED_TRACE(name);
        const CMolecule* pMolecule = loaded.Find(name);
        ASSERT_NE(pMolecule, nullptr);
        ASSERT_EQ(pMolecule->m_jobLog.m_status, 0) << pMolecule->m_jobLog.FirstText();
        const double stored = StoredEnergy(*pMolecule) / kKcalToHartree;
        const std::pair<double, double> rdkit = RdkitEnergies(*pMolecule, field, m_dir.Path());
        // The stored energy is that of the stored atoms, and they lie in a
        // minimum: RDKit finds hardly any lower energy from there.
        EXPECT_NEAR(stored, rdkit.first, 1e-4);
        EXPECT_NEAR(rdkit.second, rdkit.first, 0.01);
        int32_t rows = 0;
        int32_t cols = 0;
        const std::vector<double>* pEnergy =
            pMolecule->m_properties.GetValues("FORCE_FIELD_ENERGY", rows, cols);
        ASSERT_NE(pEnergy, nullptr);
        EXPECT_NEAR((*pEnergy)[0], stored, 1e-6);
    }
    const CMolecule* pOptimised = loaded.Find("optimised");
    EXPECT_LT(StoredEnergy(*pOptimised) / kKcalToHartree, start.first - 1.0);
    double carbon[3];
    double oxygen[3];
    pOptimised->GetAtomPosition(0, carbon);
    pOptimised->GetAtomPosition(1, oxygen);
    EXPECT_NEAR(std::hypot(oxygen[0] - carbon[0], oxygen[1] - carbon[1], oxygen[2] - carbon[2]),
                1.42, 0.03);
    EXPECT_NE(loaded.Output("optimised").find("VOLUME=DENSITY RESOLUTION=coarse pending not "
                                              "computed: a force-field run gives no grids"),
              std::string::npos)
        << loaded.Output("optimised");

    ASSERT_NE(loaded.Find("saddle"), nullptr);
    EXPECT_EQ(loaded.Find("saddle")->m_jobLog.m_status, static_cast<int>(kJobNotAvailable));
    EXPECT_EQ(loaded.Find("saddle")->m_jobLog.FirstText(),
              "Method MMFF for a transition state is not available");
    const CUnlockListArgument unlocked = Unlocked();
    EXPECT_EQ(unlocked.m_status, 1);
    EXPECT_EQ(StartedMolecules(), 4u);
    EXPECT_EQ(unlocked.m_second, 1u);
}

// A document of molecules read from SMILES (in 3-D, hydrogens included),
// each with its keyword line.
void WriteSmilesDocument(const std::string& path,
                         const std::vector<std::array<std::string, 3>>& molecules,
                         EDocumentForm form)
{
    CFileHandle document;
    ASSERT_EQ(document.Open(path, "w+", form == EDocumentForm::Folder), OPEN_OK);
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = document.OpenOrCreateMoleculeList(listHandle, names);
    ASSERT_NE(pList, nullptr);
    for (const auto& [name, smiles, keywords] : molecules) {
        CFileHandle child;
        ASSERT_TRUE(child.OpenOrCreateChild(name, pList));
        CMolecule molecule(name, name);
        ASSERT_EQ(molecule.ReadSmiles(smiles, ""), "") << smiles;
        molecule.m_geometry.m_calculations.SetKeywordLine(keywords);
        CMsgStack messages;
        ASSERT_NE(molecule.Save(child, messages), 0);
        molecule.ReleaseStorage();
        child.Detach();
    }
    listHandle.Detach();
    document.Close();
}

// RDKit on the molecule's atoms and bonds (stereo from its coordinates): the
// lowest MMFF94 energy of `count` ETKDG conformers each minimised, and the
// MMFF94 energy of the molecule's own coordinates (kcal/mol); computed by
// Debian's Python, whose absence fails the test.
std::pair<double, double> RdkitConformerMinimum(const CMolecule& molecule, int count,
                                                const std::string& directory)
{
    const CGeometry& geometry = molecule.m_geometry;
    std::string script = "from rdkit import Chem\nfrom rdkit.Chem import AllChem\n"
                         "from rdkit.Geometry import Point3D\n"
                         "m = Chem.RWMol()\nc = Chem.Conformer(" +
                         std::to_string(geometry.m_atoms.size()) + ")\n";
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i) {
        double xyz[3];
        geometry.m_atoms[i]->GetPosition(xyz);
        char line[200];
        std::snprintf(line, sizeof line,
                      "a = Chem.Atom(%d); a.SetNoImplicit(True); m.AddAtom(a)\n"
                      "c.SetAtomPosition(%zu, Point3D(%.12f, %.12f, %.12f))\n",
                      geometry.m_atoms[i]->m_element, i, xyz[0], xyz[1], xyz[2]);
        script += line;
    }
    auto index = [&geometry](const CEntity* pAtom) {
        for (size_t i = 0; i < geometry.m_atoms.size(); ++i)
            if (geometry.m_atoms[i].get() == pAtom)
                return static_cast<int>(i);
        return -1;
    };
    for (const auto& pLink : geometry.m_links) {
        const int a = index(pLink->AtomA());
        const int b = index(pLink->AtomB());
        script += "m.AddBond(" + std::to_string(a) + ", " + std::to_string(b) + ", " +
                  (pLink->m_bondType == 2   ? "Chem.BondType.DOUBLE"
                   : pLink->m_bondType == 3 ? "Chem.BondType.TRIPLE"
                   : pLink->m_bondType == 5 ? "Chem.BondType.AROMATIC"
                                            : "Chem.BondType.SINGLE") +
                  ")\n";
        if (pLink->m_bondType == 5)
            script += "for i in (" + std::to_string(a) + ", " + std::to_string(b) +
                      "): m.GetAtomWithIdx(i).SetIsAromatic(True)\n";
    }
    script += "m = m.GetMol(); m.AddConformer(c); Chem.SanitizeMol(m)\n"
              "own = AllChem.MMFFGetMoleculeForceField(m, AllChem.MMFFGetMoleculeProperties(m, "
              "mmffVariant='MMFF94')).CalcEnergy()\n"
              "Chem.AssignStereochemistryFrom3D(m)\n"
              "p = AllChem.ETKDGv3(); p.randomSeed = 0x5EED; p.numThreads = 1\n"
              "AllChem.EmbedMultipleConfs(m, numConfs=" +
              std::to_string(count) +
              ", params=p)\n"
              "found = AllChem.MMFFOptimizeMoleculeConfs(m, numThreads=1, maxIters=2000, "
              "mmffVariant='MMFF94')\n"
              "print('%.8f %.8f' % (min(e for _, e in found), own))\n";
    const std::string path = directory + "/conformers.py";
    WriteFileText(path, script);
    FILE* pipe = ::popen((std::string(QUORVAT_CHECK_PYTHON) + " '" + path + "' 2>&1").c_str(), "r");
    std::string answer;
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        answer += buffer;
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    std::pair<double, double> energies{std::nan(""), std::nan("")};
    EXPECT_EQ(status, 0) << QUORVAT_CHECK_PYTHON << " with RDKit failed: " << answer;
    std::istringstream(answer) >> energies.first >> energies.second;
    return energies;
}

double HeavyAtomDistance(const std::vector<double>& xyz, size_t a, size_t b)
{
    return std::hypot(xyz[3 * a] - xyz[3 * b], xyz[3 * a + 1] - xyz[3 * b + 1],
                      xyz[3 * a + 2] - xyz[3 * b + 2]);
}

// Conformer Distribution keeps the distinct conformers asked for, lowest
// first, as the molecule's conformer library and the lowest as its geometry;
// Equilibrium Conformer takes the lowest and runs the rest of the job (here
// an AM1 optimisation) on it.  The lowest energy is RDKit's lowest of as many
// ETKDG conformers minimised with MMFF94, and the energy of the stored atoms.
TEST_F(ListRunnerTest, ConformerTasksKeepTheLowestOfAForceFieldSearch)
{
    RequireEngines();
    struct CCase
    {
        const char* m_name;
        const char* m_smiles;
        int m_examined;
        int m_kept;
        double m_tolerance; // kcal/mol, against RDKit's lowest
    };
    const CCase cases[] = {
        {"butane", "CCCC", 10, 5, 0.01},
        {"ibuprofen", "CC(C)Cc1ccc(cc1)[C@@H](C)C(=O)O", 20, 8, 0.01},
    };
    std::vector<std::array<std::string, 3>> molecules;
    for (const CCase& c : cases)
        molecules.push_back({c.m_name, c.m_smiles,
                             "CONFANAL MMFF CONFSEXAMINED=" + std::to_string(c.m_examined) +
                                 " CONFSKEPT=" + std::to_string(c.m_kept)});
    molecules.push_back({"equilibrium", "CCCC", "SCONFANAL AM1 CONFSEXAMINED=10"});
    for (const auto& [form, name] : {std::pair{EDocumentForm::Folder, "conformers.quordir"},
                                     std::pair{EDocumentForm::Compound, "conformers.quorvat"}}) {
        SCOPED_TRACE(name);
        const std::string document = m_dir / name;
        WriteSmilesDocument(document, molecules, form);
        ASSERT_EQ(RunList(document), 0) << Stderr();
        CLoadedDocument loaded(document);
        ASSERT_TRUE(loaded.IsLoaded());

        for (const CCase& c : cases) {
            SCOPED_TRACE(c.m_name);
            CMolecule* pMolecule = loaded.Find(c.m_name);
            ASSERT_NE(pMolecule, nullptr);
            ASSERT_EQ(pMolecule->m_jobLog.m_status, 0) << pMolecule->m_jobLog.FirstText();
            const std::vector<double> energies = StoredRow(*pMolecule, "CONF_ENERGIES");
            ASSERT_FALSE(energies.empty());
            EXPECT_LE(energies.size(), size_t(c.m_kept));
            for (size_t i = 1; i < energies.size(); ++i)
                EXPECT_GE(energies[i] - energies[i - 1], 1e-3) << i;
            int32_t rows = 0;
            int32_t cols = 0;
            const std::vector<double>* pCoordinates =
                pMolecule->m_properties.GetValues("CONF_COORDS", rows, cols);
            ASSERT_NE(pCoordinates, nullptr);
            std::vector<CCenter*> heavy;
            for (const auto& pAtom : pMolecule->m_geometry.m_atoms)
                if (pAtom->m_element >= 2)
                    heavy.push_back(pAtom.get());
            EXPECT_EQ(rows, int32_t(energies.size()));
            EXPECT_EQ(cols, int32_t(3 * heavy.size()));
            // The count the properties panel shows.
            EXPECT_EQ(pMolecule->NumberOfConformers(), int(energies.size()));
            // The geometry is the lowest conformer: its heavy atoms lie as the
            // first row has them.
            std::vector<double> atoms;
            for (const CCenter* pAtom : heavy)
                for (const double value : {pAtom->GetX(), pAtom->GetY(), pAtom->GetZ()})
                    atoms.push_back(value);
            const std::vector<double> first(pCoordinates->begin(), pCoordinates->begin() + cols);
            for (size_t a = 0; a < heavy.size(); ++a)
                for (size_t b = a + 1; b < heavy.size(); ++b)
                    EXPECT_NEAR(HeavyAtomDistance(atoms, a, b), HeavyAtomDistance(first, a, b),
                                0.05)
                        << a << "-" << b;
            const double stored = StoredEnergy(*pMolecule) / kKcalToHartree;
            EXPECT_NEAR(stored, energies[0], 0.01);
            const std::pair<double, double> rdkit =
                RdkitConformerMinimum(*pMolecule, c.m_examined, m_dir.Path());
            EXPECT_NEAR(stored, rdkit.second, 1e-3);
            EXPECT_NEAR(energies[0], rdkit.first, c.m_tolerance);
            EXPECT_EQ(loaded.Output(c.m_name).rfind("Conformer search", 0), 0u)
                << loaded.Output(c.m_name).substr(0, 200);
        }

        // The equilibrium conformer of butane is the anti one, optimised by AM1.
        const CMolecule* pEquilibrium = loaded.Find("equilibrium");
        ASSERT_NE(pEquilibrium, nullptr);
        ASSERT_EQ(pEquilibrium->m_jobLog.m_status, 0) << pEquilibrium->m_jobLog.FirstText();
        EXPECT_EQ(pEquilibrium->NumberOfConformers(), 0);
        const std::string output = loaded.Output("equilibrium");
        const double heat = LastNumberAfter(output, "FINAL HEAT OF FORMATION =");
        ASSERT_FALSE(std::isnan(heat)) << output.substr(0, 400);
        EXPECT_NEAR(StoredEnergy(*pEquilibrium) / kKcalToHartree, heat, 5e-6);
        std::vector<double> carbons;
        for (const auto& pAtom : pEquilibrium->m_geometry.m_atoms)
            if (pAtom->m_element == 6)
                for (const double value : {pAtom->GetX(), pAtom->GetY(), pAtom->GetZ()})
                    carbons.push_back(value);
        ASSERT_EQ(carbons.size(), 12u);
        // Anti: the end carbons as far apart as the chain allows.
        EXPECT_GT(HeavyAtomDistance(carbons, 0, 3), 3.7);
    }
}

TEST_F(ListRunnerTest, AForceFieldJobWithoutTheMinimiserLibraryFailsByItsName)
{
    // A copy of the runner in a bundle without the library, and no bundle
    // named by the environment.
    const std::string bundle = m_dir / "bundle/Contents/SharedSupport";
    std::filesystem::create_directories(bundle);
    std::filesystem::copy_file(QUORVAT_LIST_RUNNER, bundle + "/DodEziDaza");
    const std::string document = m_dir / "nolibrary.quorvat";
    WriteListDocument(document, {{"water", kWaterXyz, "OPT MMFF"}});
    std::vector<std::string> arguments = Arguments(document);
    arguments[0] = bundle + "/DodEziDaza";
    std::vector<std::string> environment = Environment();
    environment.push_back("QUORVAT_SUPPORT_DIR=" + m_dir / "nowhere");
    CProgramRun run(arguments, environment, m_dir / "stderr");
    ASSERT_EQ(run.Wait(), 0) << Stderr();

    CLoadedDocument loaded(document);
    ASSERT_NE(loaded.Find("water"), nullptr);
    EXPECT_EQ(loaded.Find("water")->m_jobLog.m_status, static_cast<int>(kJobEngineMissing));
    EXPECT_EQ(loaded.Find("water")->m_jobLog.FirstText(), "Engine VUZar.dll not found");
    EXPECT_EQ(Unlocked().m_status, 1);
    EXPECT_FALSE(HasInUseMarker(document));
}

TEST_F(ListRunnerTest, AnUnknownOptionOrMissingMethodFailsOnlyItsMolecule)
{
    RequireEngines();
    const std::string document = m_dir / "mixed.quorvat";
    WriteListDocument(document, {{"unknown", kH2Xyz, "SOPT AM1 WOBBLE=3"},
                                 {"lacking", kH2Xyz, "SOPT EDF1 6-31G*"},
                                 {"good", kH2Xyz, "SOPT AM1"}});
    ASSERT_EQ(RunList(document), 0) << Stderr();

    CLoadedDocument loaded(document);
    ASSERT_NE(loaded.Find("unknown"), nullptr);
    EXPECT_EQ(loaded.Find("unknown")->m_jobLog.m_status, static_cast<int>(kJobUnknownOption));
    EXPECT_EQ(loaded.Find("unknown")->m_jobLog.FirstText(), "Unknown option WOBBLE=3");
    EXPECT_EQ(loaded.Find("lacking")->m_jobLog.m_status, 2);
    EXPECT_EQ(loaded.Find("lacking")->m_jobLog.FirstText(), "Method EDF1 is not available");
    EXPECT_EQ(loaded.Find("good")->m_jobLog.m_status, 0);
    const CUnlockListArgument unlocked = Unlocked();
    EXPECT_EQ(unlocked.m_status, 1);
    EXPECT_EQ(StartedMolecules(), 3u);
    EXPECT_EQ(unlocked.m_second, 2u);
    EXPECT_EQ(Registry(), "");
}

// The end of a list is reported once: through the monitor when it takes the
// list-finished message, otherwise through the job registry, which names
// the failure.
TEST_F(ListRunnerTest, AListsEndGoesToTheRegistryOnlyWhenTheMonitorDidNotTakeIt)
{
    const int closedPort = [] {
        CMonitorListener gone;
        return gone.Port();
    }();
    struct Case
    {
        const char* name;
        int port; // 0: the test's monitor
        const char* registry;
    };
    const std::vector<Case> cases = {
        {"taken", 0, ""},
        {"nomonitor", -1, ":error:Unknown option WOBBLE=3\n"},
        {"unreachable", closedPort, ":error:Unknown option WOBBLE=3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path registry = m_dir / "home/.quorvatrc/submit_quorvat";
        std::filesystem::remove(registry);
        const std::string document = m_dir / (std::string(c.name) + ".quorvat");
        WriteListDocument(document, {{"refused", kH2Xyz, "SOPT AM1 WOBBLE=3"}});
        std::vector<std::string> arguments = Arguments(document);
        if (c.port != 0)
            arguments.back() = std::to_string(c.port);
        CProgramRun run(arguments, Environment(), m_dir / "stderr");
        ASSERT_EQ(run.Wait(), 0) << Stderr();
        if (*c.registry == '\0') {
            EXPECT_EQ(Registry(), "");
        } else {
            const std::regex line(std::to_string(::getuid()) + ":" + c.name + ":0:[^:]+:4242" +
                                  c.registry);
            EXPECT_TRUE(std::regex_match(Registry(), line)) << Registry();
        }
        EXPECT_FALSE(HasInUseMarker(document));
    }
}

TEST_F(ListRunnerTest, AnEngineMissingFromPathFailsEveryMolecule)
{
    m_path = m_dir / "bin";
    const std::string document = m_dir / "missing.quorvat";
    WriteListDocument(document, {{"semi", kH2Xyz, "SOPT AM1"}, {"ab", kH2Xyz, "SOPT HF STO-3G"}});
    ASSERT_EQ(RunList(document), 0) << Stderr();

    CLoadedDocument loaded(document);
    EXPECT_EQ(loaded.Find("semi")->m_jobLog.FirstText(), "Engine mopac not found");
    EXPECT_EQ(loaded.Find("ab")->m_jobLog.FirstText(), "Engine nwchem not found");
    EXPECT_NE(loaded.Find("semi")->m_jobLog.m_status, 0);
    EXPECT_NE(Unlocked().m_status, 0);
    EXPECT_FALSE(HasInUseMarker(document));
}

TEST_F(ListRunnerTest, AKilledEngineGivesItsSignalAndTheListStillEnds)
{
    FakeEngine("mopac", "kill -9 $$\n");
    const std::string document = m_dir / "killed.quorvat";
    WriteListDocument(document, {{"water", kWaterXyz, "SOPT AM1"}});
    ASSERT_EQ(RunList(document), 0) << Stderr();

    CLoadedDocument loaded(document);
    EXPECT_EQ(loaded.Find("water")->m_jobLog.m_status, static_cast<int>(kJobEngineSignal + 9));
    EXPECT_EQ(loaded.Find("water")->m_jobLog.FirstText(), "Engine mopac was killed by signal 9");
    EXPECT_EQ(Unlocked().m_status, 1);
    // The monitor's rows of the molecule and the list give the reason.
    std::map<int, std::string> analysis;
    for (const std::string& row : m_monitor.Rows()) {
        std::string status;
        if (RowTagValue(row, "JSTAT", status) && status == "Failed")
            RowTagValue(row, "DESC2", analysis[RowDepth(row)]);
    }
    EXPECT_EQ(analysis, (std::map<int, std::string>{{1, "Engine mopac was killed by signal 9"},
                                                    {2, "Engine mopac was killed by signal 9"}}));
}

TEST_F(ListRunnerTest, ADamagedOutputFailsTheMoleculeAndKeepsItsEarlierResults)
{
    RequireEngines();
    // A real run's files, cut in half.
    const std::string real = RealMopacWaterRun();
    ASSERT_FALSE(real.empty());
    for (const char* name : {"/job.out", "/job.aux"}) {
        const std::string text = ReadFileText(real + name);
        ASSERT_GT(text.size(), 100u);
        WriteFileText(real + name, text.substr(0, text.size() / 2));
    }
    FakeEngine("mopac", "cp '" + real + "/job.out' '" + real + "/job.aux' .\n");
    const std::string document = m_dir / "damaged.quorvat";
    CMoleculeFixture water{"water", kWaterXyz, "SOPT AM1"};
    water.m_earlierOutput = "the earlier run's output\n";
    WriteListDocument(document, {water});
    ASSERT_EQ(RunList(document), 0) << Stderr();

    CLoadedDocument loaded(document);
    EXPECT_EQ(loaded.Find("water")->m_jobLog.m_status, static_cast<int>(kJobOutputDamaged));
    EXPECT_EQ(loaded.Output("water"), water.m_earlierOutput);
    EXPECT_EQ(Unlocked().m_status, 1);
}

TEST_F(ListRunnerTest, AStopRequestEndsTheEngineAndTheListNormally)
{
    FakeEngine("mopac", "exec sleep 60\n");
    const std::string document = m_dir / "stopped.quorvat";
    WriteListDocument(document,
                      {{"first", kWaterXyz, "SOPT AM1"}, {"second", kWaterXyz, "SOPT AM1"}});
    CProgramRun run(Arguments(document), Environment(), m_dir / "stderr");
    ASSERT_TRUE(m_monitor.WaitFor("OUTPTH"));
    ::kill(run.Pid(), SIGTERM);
    EXPECT_EQ(run.Wait(), 0);

    CLoadedDocument loaded(document);
    EXPECT_EQ(loaded.Find("first")->m_jobLog.m_status, 14);
    EXPECT_EQ(loaded.Find("first")->m_jobLog.FirstText(), "terminated by user request");
    // The list ended there: the next molecule did not run.
    EXPECT_TRUE(loaded.Find("second")->m_jobLog.GetRecords().empty());
    (void)Unlocked();
    EXPECT_EQ(StartedMolecules(), 1u);
    EXPECT_FALSE(HasInUseMarker(document));
    // Nothing of the stopped run is left behind, and its list row and its
    // molecule's row say the same word.
    EXPECT_EQ(RunFolders(), std::vector<std::string>{});
    EXPECT_TRUE(ReadListPidKeysAt(m_dir / "runtime/quorvat/QUORVAT_List_PIDs").empty());
    std::string listStatus;
    std::string firstStatus;
    for (const std::string& row : m_monitor.Rows())
        (void)RowTagValue(row, "JSTAT", RowDepth(row) == 1 ? listStatus : firstStatus);
    EXPECT_EQ(listStatus, "Aborted");
    EXPECT_EQ(firstStatus, "Aborted");
}

// A saturated chain of carbons, zig-zag, every atom pushed off its place so
// that minimising it takes many steps: long enough that a stop request sent
// once it has begun lands while it runs.
std::string DistortedChainXyz(int carbons)
{
    std::ostringstream xyz;
    xyz << 3 * carbons + 2 << "\nchain\n";
    auto jitter = [](int i, int k) { return 0.18 * std::sin(1.7 * i + 2.3 * k); };
    for (int i = 0; i < carbons; ++i) {
        const double x = 1.26 * i;
        const double y = i % 2 == 0 ? 0.0 : 0.89;
        const double side = i % 2 == 0 ? -1.0 : 1.0;
        xyz << "C " << x + jitter(i, 0) << " " << y + jitter(i, 1) << " " << jitter(i, 2) << "\n";
        xyz << "H " << x + jitter(i, 3) << " " << y + 0.63 * side << " " << 0.89 + jitter(i, 4)
            << "\n";
        xyz << "H " << x + jitter(i, 5) << " " << y + 0.63 * side << " " << -0.89 + jitter(i, 6)
            << "\n";
    }
    xyz << "H " << -1.0 << " " << -0.2 << " 0\n";
    xyz << "H " << 1.26 * carbons << " " << (carbons % 2 == 0 ? -0.2 : 1.1) << " 0\n";
    return xyz.str();
}

// The first molecule's row turns "In Progress" just before its run.
template <class TMonitor>
bool WaitForFirstRowInProgress(TMonitor& monitor, const std::string& name)
{
    const std::string rowStart = ":0001:0000:0000:0000DESC=\"" + name + "\"";
    for (int wait = 0; wait < 3000; ++wait) {
        for (const std::string& row : monitor.Rows())
            if (row.find(rowStart) != std::string::npos &&
                row.find("JSTAT=\"In Progress\"") != std::string::npos)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A minimisation, and a conformer search (its conformers embedded in
// batches) that would take far longer than the test.
TEST_F(ListRunnerTest, AStopRequestDuringAForceFieldRunEndsItWithCode14)
{
    const std::string chain = DistortedChainXyz(120);
    for (const char* keywords : {"OPT MMFF", "CONFANAL MMFF CONFSEXAMINED=5000 CONFSKEPT=10"}) {
        SCOPED_TRACE(keywords);
        m_monitor.Clear();
        const std::string document = m_dir / (std::string(keywords).substr(0, 3) + ".quorvat");
        WriteListDocument(document,
                          {{"chain", chain, keywords}, {"second", kWaterXyz, "OPT MMFF"}});
        CProgramRun run(Arguments(document), Environment(), m_dir / "stderr");
        ASSERT_TRUE(WaitForFirstRowInProgress(m_monitor, "chain"));
        ::kill(run.Pid(), SIGTERM);
        int status = -1;
        ASSERT_TRUE(run.WaitAtMost(60s, status)) << "the stop was not heard";
        EXPECT_EQ(status, 0) << Stderr();

        CLoadedDocument loaded(document);
        ASSERT_NE(loaded.Find("chain"), nullptr);
        EXPECT_EQ(loaded.Find("chain")->m_jobLog.m_status, 14);
        EXPECT_EQ(loaded.Find("chain")->m_jobLog.FirstText(), "terminated by user request");
        EXPECT_EQ(loaded.Find("chain")->NumberOfConformers(), 0);
        EXPECT_TRUE(loaded.Find("second")->m_jobLog.GetRecords().empty());
        EXPECT_FALSE(HasInUseMarker(document));
    }
}

TEST_F(ListRunnerTest, ASimilarityCalculationSearchesTheLibrariesInsteadOfAnEngine)
{
    const char* const ethanol = "9\nethanol\nC -0.0011 0.0023 0.0005\nC 1.5180 0.0104 -0.0031\n"
                                "O 1.9921 1.3370 0.0120\nH -0.3870 1.0210 0.0410\n"
                                "H -0.3790 -0.5230 0.8810\nH -0.3820 -0.4980 -0.9020\n"
                                "H 1.8950 -0.5120 0.8890\nH 1.8990 -0.4950 -0.8990\n"
                                "H 2.9520 1.3000 0.0310\n";
    const char* const methane = "5\nmethane\nC 0 0 0\nH 0.629 0.629 0.629\nH 0.629 -0.629 -0.629\n"
                                "H -0.629 0.629 -0.629\nH -0.629 -0.629 0.629\n";
    const std::string library = m_dir / "library.quorvat";
    WriteListDocument(library, {{"ethanol", ethanol, ""}, {"methane", methane, ""},
                                {"h2", kH2Xyz, ""}},
                      false);
    const std::string document = m_dir / "similar.quorvat";
    CMoleculeFixture first{"first", ethanol, "ALIGN ALIGNSTRUCT NOGENERATE"};
    CMoleculeFixture second{"second", methane, "ALIGN ALIGNSTRUCT NOGENERATE"};
    first.m_alignEntries = {library};
    second.m_alignEntries = {library};
    WriteListDocument(document, {first, second});
    std::vector<std::string> environment = Environment();
    environment.push_back(std::string("QUORVAT_SUPPORT_DIR=") + QUORVAT_SUPPORT_DIR);
    CProgramRun run(Arguments(document), environment, m_dir / "stderr");
    ASSERT_EQ(run.Wait(), 0) << Stderr();

    CLoadedDocument loaded(document);
    for (const auto& [name, own] : {std::pair{"first", "ethanol"}, {"second", "methane"}}) {
        SCOPED_TRACE(name);
        CMolecule* pMolecule = loaded.Find(name);
        ASSERT_NE(pMolecule, nullptr);
        EXPECT_EQ(pMolecule->m_jobLog.m_status, 0) << pMolecule->m_jobLog.FirstText();
        const std::string output = loaded.Output(name);
        EXPECT_NE(output.find("\nLibrary: " + library + "\n\n"), std::string::npos) << output;
        EXPECT_NE(output.find("\nTotal similarities found: "), std::string::npos) << output;
        pMolecule->m_matches.Sort(2);
        ASSERT_GE(pMolecule->m_matches.Count(), 1u) << output;
        EXPECT_EQ(pMolecule->m_matches.GetAt(0)->m_entry, own);
        EXPECT_GT(pMolecule->m_matches.GetAt(0)->m_score, 0.99);
    }
    EXPECT_EQ(Unlocked().m_status, 0);
    // The library was only read.
    CLoadedDocument searched(library);
    EXPECT_EQ(searched.Count(), 3);
}

TEST_F(ListRunnerTest, AStopRequestDuringASimilaritySearchEndsItWithCode14)
{
    const char* const ethanol = "9\nethanol\nC -0.0011 0.0023 0.0005\nC 1.5180 0.0104 -0.0031\n"
                                "O 1.9921 1.3370 0.0120\nH -0.3870 1.0210 0.0410\n"
                                "H -0.3790 -0.5230 0.8810\nH -0.3820 -0.4980 -0.9020\n"
                                "H 1.8950 -0.5120 0.8890\nH 1.8990 -0.4950 -0.8990\n"
                                "H 2.9520 1.3000 0.0310\n";
    std::vector<CMoleculeFixture> entries;
    for (int i = 0; i < 40; ++i)
        entries.push_back({"ethanol" + std::to_string(i), ethanol, ""});
    const std::string library = m_dir / "library.quorvat";
    WriteListDocument(library, entries, false);
    // Searched over and over: the whole search would take far longer than
    // the stop request is given to land.
    CMoleculeFixture query{"query", ethanol, "ALIGN ALIGNSTRUCT NOGENERATE"};
    query.m_alignEntries.assign(8000, library);
    query.m_earlierOutput = "the earlier search's output\n";
    const std::string document = m_dir / "stopped_search.quorvat";
    WriteListDocument(document, {query, {"second", kWaterXyz, "ALIGN ALIGNSTRUCT NOGENERATE"}});
    std::vector<std::string> environment = Environment();
    environment.push_back(std::string("QUORVAT_SUPPORT_DIR=") + QUORVAT_SUPPORT_DIR);
    CProgramRun run(Arguments(document), environment, m_dir / "stderr");
    ASSERT_TRUE(WaitForFirstRowInProgress(m_monitor, "query"));
    ::kill(run.Pid(), SIGTERM);
    int status = -1;
    ASSERT_TRUE(run.WaitAtMost(std::chrono::seconds(120), status)) << "the search did not stop";
    EXPECT_EQ(status, 0) << Stderr();

    CLoadedDocument loaded(document);
    CMolecule* pQuery = loaded.Find("query");
    ASSERT_NE(pQuery, nullptr);
    EXPECT_EQ(pQuery->m_jobLog.m_status, 14);
    EXPECT_EQ(pQuery->m_jobLog.FirstText(), "terminated by user request");
    // A stopped search leaves no partial result behind.
    EXPECT_EQ(loaded.Output("query"), query.m_earlierOutput);
    EXPECT_EQ(pQuery->m_matches.Count(), 0u);
    EXPECT_TRUE(loaded.Find("second")->m_jobLog.GetRecords().empty());
    EXPECT_FALSE(HasInUseMarker(document));
}

TEST_F(ListRunnerTest, AListWithNothingLeftToDoEndsWithItsStatus)
{
    RequireEngines();
    const std::string document = m_dir / "twice.quorvat";
    WriteListDocument(document, {{"h2", kH2Xyz, "SOPT AM1"}});
    ASSERT_EQ(RunList(document), 0) << Stderr();
    ASSERT_EQ(CLoadedDocument(document).Find("h2")->m_jobLog.m_status, 0);
    ASSERT_EQ(RunList(document), 0) << Stderr();
    // The done molecule kept its results.
    double energy = 0.0;
    EXPECT_TRUE(CLoadedDocument(document).Find("h2")->GetEnergy(&energy, 1));
    const std::vector<std::string> payloads = m_monitor.Payloads("UNLLST");
    ASSERT_EQ(payloads.size(), 2u);
    CUnlockListArgument second;
    ASSERT_TRUE(ParseUnlockList(payloads[1], second));
    EXPECT_EQ(second.m_status, 109);
}

// Each engine completes on either form a document is stored in: the results
// and "Completed" are in the document, the monitor shows no failure, the
// results equal the other form's, and a second submission finds nothing left
// to do.
TEST_F(ListRunnerTest, EachEngineCompletesOnEitherDocumentForm)
{
    RequireEngines();
    const std::vector<CMoleculeFixture> molecules = {{"mmff", kWaterXyz, "OPT MMFF"},
                                                     {"mopac", kWaterXyz, "SOPT AM1"},
                                                     {"nwchem", kH2Xyz, "SOPT HF STO-3G"}};
    std::map<std::string, double> compoundEnergies;
    for (const auto& [form, name] : {std::pair{EDocumentForm::Compound, "file.quorvat"},
                                     std::pair{EDocumentForm::Folder, "folder.quordir"}}) {
        SCOPED_TRACE(name);
        m_monitor.Clear();
        const std::string document = m_dir / name;
        WriteListDocument(document, molecules, true, form);
        ASSERT_EQ(RunList(document), 0) << Stderr();
        EXPECT_FALSE(HasInUseMarker(document));
        {
            CLoadedDocument loaded(document);
            ASSERT_TRUE(loaded.IsLoaded());
            for (const CMoleculeFixture& fixture : molecules) {
                SCOPED_TRACE(fixture.m_name);
                const CMolecule* pMolecule = loaded.Find(fixture.m_name);
                ASSERT_NE(pMolecule, nullptr);
                EXPECT_EQ(pMolecule->m_jobLog.m_status, 0);
                EXPECT_EQ(pMolecule->m_jobLog.FirstText(), "Completed");
                EXPECT_FALSE(loaded.Output(fixture.m_name).empty());
                const double energy = StoredEnergy(*pMolecule);
                if (form == EDocumentForm::Compound)
                    compoundEnergies[fixture.m_name] = energy;
                else
                    EXPECT_NEAR(energy, compoundEnergies[fixture.m_name], 1e-9);
            }
        }
        const CUnlockListArgument unlocked = Unlocked();
        EXPECT_EQ(unlocked.m_status, 0);
        EXPECT_EQ(StartedMolecules(), 3u);
        EXPECT_EQ(unlocked.m_second, 0u);
        // The force-field job runs in the runner itself: only the engines
        // get a run folder, and the monitor hears of those alone.
        int folders = 0;
        for (const std::string& payload : m_monitor.Payloads("LSTRUN")) {
            CRunnerState state;
            ASSERT_TRUE(ParseRunnerState(payload, state)) << payload;
            folders += state.m_runFolder.empty() ? 0 : 1;
        }
        EXPECT_EQ(folders, 2);
        for (const std::string& row : m_monitor.Rows()) {
            std::string status;
            ASSERT_TRUE(RowTagValue(row, "JSTAT", status)) << row;
            EXPECT_NE(status, "Failed") << row;
        }
        // Submitted again, the list has nothing left to do.
        m_monitor.Clear();
        ASSERT_EQ(RunList(document), 0) << Stderr();
        EXPECT_EQ(Unlocked().m_status, kListNothingToDo);
        EXPECT_EQ(CLoadedDocument(document).Find("mopac")->m_jobLog.FirstText(), "Completed");
    }
}

// Drops a listener's action before the locals it refers to go.
struct CBeforeClosingReset
{
    CMonitorListener& m_listener;
    ~CBeforeClosingReset() { m_listener.BeforeClosing(nullptr); }
};

// The front end answers the list-finished message by reloading the
// document: by then the marker is gone and the molecules hold the job's
// results and logs, however the front end opens it, and holding it open
// does not keep the runner from ending.
TEST_F(ListRunnerTest, TheDocumentIsHandedBackBeforeTheListsEndIsAnnounced)
{
    RequireEngines();
    for (const char* mode : {"r+", "r"}) {
        SCOPED_TRACE(mode);
        const std::string document = m_dir / (std::string("held") + mode + ".quorvat");
        WriteListDocument(document, {{"h2", kH2Xyz, "SOPT AM1"}});
        CFileHandle held;
        std::promise<void> opened;
        m_monitor.BeforeClosing([&](const CMessage& message) {
            if (message.m_command != "UNLLST")
                return;
            EXPECT_EQ(held.Open(document, mode, false), OPEN_OK);
            CFileHandle listHandle;
            std::vector<std::string> names;
            EXPECT_NE(held.OpenExistingMoleculeList(listHandle, names), nullptr);
            listHandle.Detach();
            opened.set_value();
        });
        const CBeforeClosingReset reset{m_monitor};
        CProgramRun run(Arguments(document), Environment(), m_dir / "stderr");
        ASSERT_EQ(opened.get_future().wait_for(120s), std::future_status::ready) << Stderr();
        EXPECT_EQ(EndWithTheDocumentLetGo(run, held), 0) << Stderr();
        ASSERT_FALSE(HasInUseMarker(document));
        const CLoadedDocument loaded(document);
        ASSERT_NE(loaded.Find("h2"), nullptr);
        EXPECT_EQ(loaded.Find("h2")->m_jobLog.m_status, 0);
    }
}

// The front end's in-use check opens the document for a moment: a runner
// starting then waits it out and runs the list.  A document kept open by
// another program ends the list as not run once the runner's patience is
// spent; the holder lets go only when the runner's failed row comes, so the
// runner is known to have given up of itself.
TEST_F(ListRunnerTest, ADocumentHeldForAMomentIsWaitedForAndOneKeptEndsTheList)
{
    RequireEngines();
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "a moment");
        m_monitor.Clear();
        const std::string document =
            m_dir / (std::string(kept ? "kept" : "moment") + ".quorvat");
        WriteListDocument(document, {{"h2", kH2Xyz, "SOPT AM1"}});
        CFileHandle held;
        const int32_t opened = held.Open(document, "r+", false);
        ASSERT_TRUE(opened == OPEN_OK || opened == OPEN_IN_USE) << opened;
        std::mutex heldMutex;
        m_monitor.BeforeClosing([&](const CMessage& message) {
            if (message.m_command == "SETROW") {
                std::lock_guard<std::mutex> lock(heldMutex);
                held.Close();
            }
        });
        const CBeforeClosingReset reset{m_monitor};
        const auto start = std::chrono::steady_clock::now();
        CProgramRun run(Arguments(document), Environment(), m_dir / "stderr");
        if (!kept) {
            std::this_thread::sleep_for(1s);
            std::lock_guard<std::mutex> lock(heldMutex);
            held.Close();
        }
        const int status = run.Wait();
        if (kept) {
            EXPECT_EQ(status, 1);
            EXPECT_GE(std::chrono::steady_clock::now() - start, kJobDocumentOpenPatience);
            EXPECT_NE(Stderr().find("cannot open the document " + document), std::string::npos)
                << Stderr();
            EXPECT_EQ(Unlocked().m_status, kListNotRun);
        } else {
            EXPECT_EQ(status, 0) << Stderr();
            EXPECT_EQ(Unlocked().m_status, kListCompleted);
            const CLoadedDocument loaded(document);
            ASSERT_NE(loaded.Find("h2"), nullptr);
            EXPECT_EQ(loaded.Find("h2")->m_jobLog.m_status, 0);
        }
        EXPECT_FALSE(HasInUseMarker(document));
    }
}

TEST_F(ListRunnerTest, ADocumentThatCannotBeOpenedIsLeftAlone)
{
    const std::string garbage = m_dir / "garbage.quorvat";
    WriteFileText(garbage, "not a document at all\n");
    for (const std::string& document : {garbage, m_dir / "absent.quorvat"}) {
        EXPECT_EQ(RunList(document), 1) << document;
        EXPECT_NE(Stderr().find("cannot open the document " + document), std::string::npos)
            << Stderr();
    }
    EXPECT_EQ(ReadFileText(garbage), "not a document at all\n");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "absent.quorvat"));
}

TEST_F(ListRunnerTest, MalformedArgumentsGiveTheUsageAndTouchNothing)
{
    const std::string document = m_dir / "args.quorvat";
    WriteListDocument(document, {{"h2", kH2Xyz, "SOPT AM1"}});
    const std::vector<uint8_t> before = ReadFileBytes(document);
    const std::string runner = QUORVAT_LIST_RUNNER;
    const std::vector<std::vector<std::string>> cases = {
        {runner},
        {runner, document, "-x", "1"},
        {runner, document, "-m"},
        {runner, document, "-g", "12ab"},
        {runner, document, "-m", "70000"},
        {runner, document, "-v", "4", "-v", "4"},
        {runner, document, document},
        {runner, "-v", "4"},
    };
    for (const auto& arguments : cases) {
        CProgramRun run(arguments, Environment(), m_dir / "stderr");
        EXPECT_EQ(run.Wait(), 2) << arguments.size();
        EXPECT_NE(Stderr().find("usage: DodEziDaza"), std::string::npos);
    }
    EXPECT_EQ(ReadFileBytes(document), before);
    EXPECT_TRUE(m_monitor.Messages().empty());
}

TEST_F(ListRunnerTest, TwoListsRunAtOnceInWorkingDirectoriesOfTheirOwn)
{
    // Each engine notes where it runs and waits until both have started.
    FakeEngine("mopac", "pwd >> '" + m_dir / "where" +
                            "'\n"
                            "for i in $(seq 100); do [ $(wc -l < '" +
                            m_dir / "where" +
                            "') -ge 2 ] && break; sleep 0.1; done\n"
                            "[ $(wc -l < '" +
                            m_dir / "where" +
                            "') -ge 2 ] || exit 7\n"
                            "exec " +
                            EnginePath("mopac") + " \"$@\"\n");
    const std::string first = m_dir / "first.quorvat";
    const std::string second = m_dir / "second.quorvat";
    WriteListDocument(first, {{"water", kWaterXyz, "SOPT AM1"}});
    WriteListDocument(second, {{"water", kWaterXyz, "SOPT PM3"}});
    CProgramRun one(Arguments(first), Environment(), m_dir / "stderr1");
    CProgramRun two(Arguments(second), Environment(), m_dir / "stderr2");
    // The front end starts both lists (as its monitor window's Start does).
    const std::string table = m_dir / "runtime/quorvat/QUORVAT_List_PIDs";
    for (int i = 0; i < 800 && ReadListPidKeysAt(table).size() < 2; ++i)
        std::this_thread::sleep_for(25ms);
    for (int key : ReadListPidKeysAt(table))
        UpdateListPidTableAt(table, key, kListPidStarted);
    EXPECT_EQ(one.Wait(), 0);
    EXPECT_EQ(two.Wait(), 0);

    std::istringstream where(ReadFileText(m_dir / "where"));
    std::string a;
    std::string b;
    std::getline(where, a);
    std::getline(where, b);
    EXPECT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(CLoadedDocument(first).Find("water")->m_jobLog.m_status, 0);
    EXPECT_EQ(CLoadedDocument(second).Find("water")->m_jobLog.m_status, 0);
    // Both ended their lists and left the table.
    EXPECT_EQ(m_monitor.Payloads("UNLLST").size(), 2u);
    EXPECT_TRUE(ReadListPidKeysAt(table).empty());
}

TEST_F(ListRunnerTest, ALaterListWaitsUntilTheEarlierOneHasEnded)
{
    const std::string log = m_dir / "engines";
    const std::string go = m_dir / "go";
    FakeEngine("mopac", "echo start >> '" + log +
                            "'\n"
                            "while [ ! -e '" +
                            go +
                            "' ]; do sleep 0.05; done\n"
                            "echo end >> '" +
                            log +
                            "'\n"
                            "exec " +
                            EnginePath("mopac") + " \"$@\"\n");
    const std::string first = m_dir / "first.quorvat";
    const std::string second = m_dir / "second.quorvat";
    WriteListDocument(first, {{"water", kWaterXyz, "SOPT AM1"}});
    WriteListDocument(second, {{"water", kWaterXyz, "SOPT AM1"}});
    CProgramRun one(Arguments(first), Environment(), m_dir / "stderr1");
    for (int i = 0; i < 400 && ReadFileText(log).empty(); ++i)
        std::this_thread::sleep_for(25ms);
    ASSERT_EQ(ReadFileText(log), "start\n");
    CProgramRun two(Arguments(second), Environment(), m_dir / "stderr2");
    // Both lists are in the table in their order; the second is queued
    // behind the running one and starts no engine.
    const std::string table = m_dir / "runtime/quorvat/QUORVAT_List_PIDs";
    for (int i = 0; i < 800 && ReadListPidKeysAt(table).size() < 2; ++i)
        std::this_thread::sleep_for(25ms);
    EXPECT_EQ(ReadListPidKeysAt(table), (std::vector<int>{one.Pid(), two.Pid()}));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(ReadFileText(log), "start\n");
    WriteFileText(go, "");
    EXPECT_EQ(one.Wait(), 0);
    EXPECT_EQ(two.Wait(), 0);
    EXPECT_EQ(ReadFileText(log), "start\nend\nstart\nend\n");
    EXPECT_EQ(CLoadedDocument(second).Find("water")->m_jobLog.m_status, 0);
}

// A list stopped while it waits behind another (as the monitor's cancel of
// a pending job does) ran nothing, yet it ends as stopped: its first
// molecule records the stop and the list-finished message counts it failed.
TEST_F(ListRunnerTest, AListStoppedWhileWaitingItsTurnEndsAsStoppedNotCompleted)
{
    const std::string go = m_dir / "go";
    const std::string started = m_dir / "started";
    FakeEngine("mopac", "touch '" + started + "'\nwhile [ ! -e '" + go +
                            "' ]; do sleep 0.05; done\nexit 1\n");
    const std::string first = m_dir / "first.quorvat";
    const std::string second = m_dir / "second.quorvat";
    WriteListDocument(first, {{"water", kWaterXyz, "SOPT AM1"}});
    WriteListDocument(second, {{"a", kWaterXyz, "SOPT AM1"}, {"b", kWaterXyz, "SOPT AM1"}});
    CProgramRun one(Arguments(first), Environment(), m_dir / "stderr1");
    for (int i = 0; i < 2400 && !std::filesystem::exists(started); ++i)
        std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(std::filesystem::exists(started));
    CProgramRun two(Arguments(second), Environment(), m_dir / "stderr2");
    const std::string table = m_dir / "runtime/quorvat/QUORVAT_List_PIDs";
    for (int i = 0; i < 2400 && ReadListPidKeysAt(table).size() < 2; ++i)
        std::this_thread::sleep_for(25ms);
    ASSERT_EQ(ReadListPidKeysAt(table).size(), 2u);
    ::kill(two.Pid(), SIGTERM);
    EXPECT_EQ(two.Wait(), 0);
    WriteFileText(go, "");
    EXPECT_EQ(one.Wait(), 0);

    CLoadedDocument loaded(second);
    ASSERT_NE(loaded.Find("a"), nullptr);
    EXPECT_EQ(loaded.Find("a")->m_jobLog.m_status, 14);
    EXPECT_EQ(loaded.Find("a")->m_jobLog.FirstText(), "terminated by user request");
    EXPECT_TRUE(loaded.Find("b")->m_jobLog.GetRecords().empty());
    EXPECT_FALSE(HasInUseMarker(second));
    std::vector<CUnlockListArgument> ends;
    for (const std::string& payload : m_monitor.Payloads("UNLLST")) {
        CUnlockListArgument parsed;
        if (ParseUnlockList(payload, parsed) && parsed.m_listPath == second)
            ends.push_back(parsed);
    }
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].m_status, 1);
    EXPECT_EQ(ends[0].m_first, static_cast<unsigned long>(two.Pid()));
    EXPECT_EQ(StartedMolecules(two.Pid()), 0u);
    EXPECT_EQ(ends[0].m_second, 1u);
}

// With the job monitor between them: the monitor's database shows the list
// run and end, and the front end hears that it has finished.
TEST_F(ListRunnerTest, TheJobMonitorShowsTheListAndPassesItsEndToTheFrontEnd)
{
    RequireEngines();
    CMonitorListener frontEnd;
    const int monitorPort = StartMonitor(frontEnd);
    ASSERT_GT(monitorPort, 0);

    const std::string document = m_dir / "h2.quorvat";
    WriteListDocument(document, {{"h2", kH2Xyz, "SOPT HF STO-3G"}});
    CProgramRun run(Arguments(document, monitorPort), Environment(), m_dir / "stderr");
    // The list row as the monitor window reads it, while the list runs and after.
    auto listStatus = [&] { return MonitorRowTag(1, "JSTAT"); };
    bool sawRunning = false;
    for (int i = 0; i < 3000 && !sawRunning; ++i) {
        sawRunning = listStatus() == "In Progress";
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(sawRunning);
    ASSERT_EQ(run.Wait(), 0) << Stderr();
    const std::string finished = FinishedMessage(0, run.Pid(), 0, document);
    ASSERT_TRUE(frontEnd.WaitForRaw(finished));
    EXPECT_EQ(listStatus(), "Completed");
    CUnlockListArgument parsed;
    ASSERT_TRUE(ParseUnlockList(finished.substr(7, finished.size() - 8), parsed));
    EXPECT_EQ(ListFinishedMessage(parsed.m_status, ListNameOf(parsed.m_listPath), CListFailures()),
              "List \"h2\" has completed.");
    double energy = 0.0;
    EXPECT_TRUE(CLoadedDocument(document).Find("h2")->GetEnergy(&energy, 1));
}

// A list of many short force-field jobs: when the front end hears of the
// end, the monitor's database already shows every molecule ended, and the
// document holds every result.
TEST_F(ListRunnerTest, ManyShortJobsEndWithTheMonitorAndTheDocumentUpToDate)
{
    constexpr int kMolecules = 30;
    std::vector<CMoleculeFixture> molecules;
    for (int i = 0; i < kMolecules; ++i)
        molecules.push_back(
            {"m" + std::to_string(i + 1), i % 2 == 0 ? kWaterXyz : kMethanolXyz, "SOPT MMFF"});
    CMonitorListener frontEnd;
    const int monitorPort = StartMonitor(frontEnd);
    ASSERT_GT(monitorPort, 0);
    for (const auto& [form, name] : {std::pair{EDocumentForm::Folder, "many.quordir"},
                                     std::pair{EDocumentForm::Compound, "many.quorvat"}}) {
        SCOPED_TRACE(name);
        std::string databaseAtTheEnd;
        std::promise<void> ended;
        frontEnd.BeforeClosing([&](const CMessage& message) {
            if (message.m_command.rfind("UNLLST", 0) != 0)
                return;
            databaseAtTheEnd = ReadFileText(JobDirectory() + "/QUORVAT_Monitor_DB");
            ended.set_value();
        });
        const CBeforeClosingReset reset{frontEnd};
        const std::string document = m_dir / name;
        WriteListDocument(document, molecules, true, form);
        CProgramRun run(Arguments(document, monitorPort), Environment(), m_dir / "stderr");
        ASSERT_EQ(run.Wait(), 0) << Stderr();
        ASSERT_EQ(ended.get_future().wait_for(60s), std::future_status::ready);
        std::map<std::string, std::string> states;
        std::istringstream rows(databaseAtTheEnd);
        for (std::string row; std::getline(rows, row);) {
            std::string description;
            if (RowDepth(row) > 0 && RowListPid(row.substr(0, kRowKeyLength)) == run.Pid() &&
                RowTagValue(row, "DESC", description))
                RowTagValue(row, "JSTAT", states[description]);
        }
        EXPECT_EQ(states.size(), size_t(kMolecules + 1));
        for (const auto& [description, state] : states)
            EXPECT_EQ(state, "Completed") << description;
        CLoadedDocument loaded(document);
        ASSERT_TRUE(loaded.IsLoaded());
        for (const CMoleculeFixture& fixture : molecules) {
            const CMolecule* pMolecule = loaded.Find(fixture.m_name);
            ASSERT_NE(pMolecule, nullptr);
            EXPECT_EQ(pMolecule->m_jobLog.FirstText(), "Completed") << fixture.m_name;
            EXPECT_TRUE(std::isfinite(StoredEnergy(*pMolecule))) << fixture.m_name;
        }
    }
}

// An engine that says why it failed: its words join the message and its
// output becomes the molecule's, and the run's folder goes.
TEST_F(ListRunnerTest, TheEnginesOwnReasonJoinsTheMessageAndTheOutput)
{
    RequireEngines();
    struct Case
    {
        const char* name;
        const char* keywords;
        unsigned code;
        const char* message;
        const char* reason; // as the engine prints it
    };
    const Case cases[] = {
        {"nwchem", "SOPT HF STO-3G", kJobEngineFailed,
         "Engine nwchem failed with exit status 1: scf: no. of closed-shell electrons is not even!",
         "scf: no. of closed-shell electrons is not even!"},
        {"mopac", "SOPT AM1", kJobOutputDamaged,
         "Engine mopac left no output: DOUBLET SPECIFIED WITH EVEN NUMBER OF ELECTRONS, CORRECT "
         "FAULT",
         "DOUBLET SPECIFIED WITH EVEN NUMBER OF ELECTRONS"},
    };
    std::vector<CMoleculeFixture> molecules;
    for (const Case& c : cases) {
        CMoleculeFixture doublet{c.name, kWaterXyz, c.keywords};
        doublet.m_multiplicity = 2;
        molecules.push_back(doublet);
    }
    const std::string document = m_dir / "doublets.quorvat";
    WriteListDocument(document, molecules);
    ASSERT_EQ(RunList(document), 0) << Stderr();

    CLoadedDocument loaded(document);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(loaded.Find(c.name), nullptr);
        EXPECT_EQ(loaded.Find(c.name)->m_jobLog.m_status, static_cast<int>(c.code));
        EXPECT_EQ(loaded.Find(c.name)->m_jobLog.FirstText(), c.message);
        EXPECT_NE(loaded.Output(c.name).find(c.reason), std::string::npos);
    }
    EXPECT_EQ(RunFolders(), std::vector<std::string>{});
    EXPECT_EQ(Unlocked().m_second, 2u);
}

// A failed run's folder goes once its output is in the molecule; an output
// that says nothing and could not be read stays in its folder, which the
// message names.
TEST_F(ListRunnerTest, AFailedRunsFolderGoesOnceItsOutputIsKept)
{
    struct Case
    {
        const char* name;
        const char* script;
        const char* message; // the start of the job's message
        bool kept;           // the run's folder stays
        const char* output;  // the molecule's output afterwards
    };
    const Case cases[] = {
        {"exits", "echo 'half a run' > job.out\nexit 3\n", "Engine mopac failed with exit status 3",
         false, "half a run\n"},
        {"killed", "echo 'before the signal' > job.out\nkill -9 $$\n",
         "Engine mopac was killed by signal 9", false, "before the signal\n"},
        {"silent", "echo garbage > job.out\necho garbage > job.aux\n", "", true, "earlier\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_path = "/usr/local/bin:/usr/bin:/bin";
        std::filesystem::remove_all(m_dir / "runtime/quorvat");
        FakeEngine("mopac", c.script);
        const std::string document = m_dir / (std::string(c.name) + ".quorvat");
        CMoleculeFixture water{"water", kWaterXyz, "SOPT AM1"};
        water.m_earlierOutput = "earlier\n";
        WriteListDocument(document, {water});
        ASSERT_EQ(RunList(document), 0) << Stderr();
        CLoadedDocument loaded(document);
        const std::string message = loaded.Find("water")->m_jobLog.FirstText();
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        EXPECT_EQ(loaded.Output("water"), c.output);
        const std::vector<std::string> folders = RunFolders();
        if (!c.kept) {
            EXPECT_EQ(folders, std::vector<std::string>{});
            continue;
        }
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_NE(message.find("(the engine's files are kept in " + folders[0] + ")"),
                  std::string::npos)
            << message;
        EXPECT_EQ(ReadFileText(folders[0] + "/job.out"), "garbage\n");
    }
}

// A MOPAC output cut short is no result even when the auxiliary file is whole.
TEST_F(ListRunnerTest, AMopacOutputCutShortFailsEvenWithAWholeAuxiliaryFile)
{
    RequireEngines();
    const std::string real = RealMopacWaterRun();
    ASSERT_FALSE(real.empty());
    const std::string text = ReadFileText(real + "/job.out");
    ASSERT_GT(text.size(), 1000u);
    WriteFileText(real + "/job.out", text.substr(0, text.size() * 3 / 5));
    FakeEngine("mopac", "cp '" + real + "/job.out' '" + real + "/job.aux' .\n");
    const std::string document = m_dir / "cut.quorvat";
    WriteListDocument(document, {{"water", kWaterXyz, "SOPT AM1"}});
    ASSERT_EQ(RunList(document), 0) << Stderr();

    CLoadedDocument loaded(document);
    EXPECT_EQ(loaded.Find("water")->m_jobLog.m_status, static_cast<int>(kJobOutputDamaged));
    EXPECT_EQ(loaded.Find("water")->m_jobLog.FirstText().rfind("Engine mopac output is incomplete", 0),
              0u);
    double energy = 0.0;
    EXPECT_FALSE(loaded.Find("water")->GetEnergy(&energy, 1));
    EXPECT_EQ(Unlocked().m_status, 1);
}

// Results that cannot be written (the document may not grow) leave a
// molecule that is not done: its log tells the failure, never "Completed",
// and the next submission computes it.
TEST_F(ListRunnerTest, AResultsSaveThatFailsLeavesNoCompletedAndRunsAgain)
{
    RequireEngines();
    const std::string real = RealMopacWaterRun();
    ASSERT_FALSE(real.empty());
    // The engine stand-in lifts the limit for itself: only the runner's writes fail.
    FakeEngine("mopac", "ulimit -f unlimited\ncp '" + real + "/job.out' '" + real + "/job.aux' .\n");
    // The compound document may grow by so much: from nothing to room for
    // all but the output text, so that the save fails at its start or part
    // way.  One that cannot grow at all takes no new stream: a molecule run
    // before replaces its earlier log there, one never run keeps having none.
    // In the folder form each file may be as large as the room: the output's
    // is not.
    const struct
    {
        EDocumentForm form;
        uintmax_t room;
        const char* earlierError;
    } cases[] = {{EDocumentForm::Compound, 0, "Engine mopac failed with exit status 1"},
                 {EDocumentForm::Compound, 0, ""},
                 {EDocumentForm::Compound, 512, ""},
                 {EDocumentForm::Compound, 2048, ""},
                 {EDocumentForm::Compound, 8192, ""},
                 {EDocumentForm::Folder, 2048, ""}};
    int failed = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const uintmax_t room = cases[i].room;
        const bool folder = cases[i].form == EDocumentForm::Folder;
        SCOPED_TRACE(std::string(folder ? "folder" : "compound") + ", room " +
                     std::to_string(room) + ", earlier log: " + cases[i].earlierError);
        m_monitor.Clear();
        const std::string document =
            m_dir / ("full" + std::to_string(i) + (folder ? ".quordir" : ".quorvat"));
        CMoleculeFixture water{"water", kWaterXyz, "SOPT AM1"};
        water.m_earlierError = cases[i].earlierError;
        WriteListDocument(document, {water}, true, cases[i].form);
        const uintmax_t limit = folder ? room : std::filesystem::file_size(document) + room;
        // A write past the limit fails (SIGXFSZ ignored) as on a full disk.
        std::vector<std::string> arguments = {
            "/bin/sh", "-c", "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(limit) + ": \"$@\"",
            "sh"};
        for (const std::string& argument : Arguments(document))
            arguments.push_back(argument);
        {
            CProgramRun run(arguments, Environment(), m_dir / "stderr");
            ASSERT_EQ(run.Wait(), 0) << Stderr();
        }
        EXPECT_FALSE(HasInUseMarker(document));
        double energy = 0.0;
        {
            CLoadedDocument loaded(document);
            ASSERT_NE(loaded.Find("water"), nullptr);
            const CJobLog& log = loaded.Find("water")->m_jobLog;
            // "Completed" only with the results.
            if (log.FirstText() == "Completed" && log.m_status == 0) {
                EXPECT_TRUE(loaded.Find("water")->GetEnergy(&energy, 1));
                EXPECT_EQ(Unlocked().m_status, 0);
                continue;
            }
            ++failed;
            if (!folder && room == 0 && water.m_earlierError.empty()) {
                EXPECT_TRUE(log.GetRecords().empty()) << log.FirstText();
            } else {
                EXPECT_EQ(log.m_status, static_cast<int>(kJobStorage));
                EXPECT_EQ(log.FirstText(), "The results could not be written into the document");
            }
            EXPECT_EQ(Unlocked().m_status, 1);
        }
        // Submitted again with room, the molecule runs and is stored.
        ASSERT_EQ(RunList(document), 0) << Stderr();
        CLoadedDocument loaded(document);
        EXPECT_EQ(loaded.Find("water")->m_jobLog.m_status, 0);
        EXPECT_EQ(loaded.Find("water")->m_jobLog.FirstText(), "Completed");
        EXPECT_TRUE(loaded.Find("water")->GetEnergy(&energy, 1));
    }
    EXPECT_GT(failed, 0);
}

// A list that cannot run at all says why to the monitor (its list row) or,
// with no monitor, in the registry; the document's in-use marker goes.
TEST_F(ListRunnerTest, AListThatCannotRunIsReportedWithItsReason)
{
    const std::string whole = m_dir / "whole.quorvat";
    WriteListDocument(whole, {{"h2", kH2Xyz, "SOPT AM1"}});
    const std::string cut = m_dir / "cut.quorvat";
    const std::string bytes = ReadFileText(whole);
    WriteFileText(cut, bytes.substr(0, bytes.size() / 3));
    struct Case
    {
        const char* name;
        std::string document;
        bool monitor;
        bool runtimeIsAFile;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"cut, monitor", cut, true, false, "cannot open the document " + cut},
        {"cut, no monitor", cut, false, false, "cannot open the document " + cut},
        {"no job directory", whole, true, true,
         "Quorvat: the job directory " + m_dir / "runtime/quorvat" +
             " cannot be used: mkdir failed: Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_monitor.Clear();
        std::filesystem::remove(m_dir / "home/.quorvatrc/submit_quorvat");
        std::filesystem::remove_all(m_dir / "runtime");
        if (c.runtimeIsAFile)
            WriteFileText(m_dir / "runtime", "");
        else
            MakeRunDirectories(m_dir.Path());
        std::vector<std::string> arguments = Arguments(c.document);
        if (!c.monitor)
            arguments.back() = "-1";
        CProgramRun run(arguments, Environment(), m_dir / "stderr");
        EXPECT_EQ(run.Wait(), 1);
        EXPECT_NE(Stderr().find(c.reason), std::string::npos) << Stderr();
        if (c.monitor) {
            const std::vector<std::string> rows = m_monitor.Rows();
            ASSERT_EQ(rows.size(), 1u);
            std::string status;
            std::string analysis;
            EXPECT_TRUE(RowTagValue(rows[0], "JSTAT", status));
            EXPECT_TRUE(RowTagValue(rows[0], "DESC2", analysis));
            EXPECT_EQ(status, "Failed");
            EXPECT_EQ(analysis, c.reason);
            EXPECT_EQ(Unlocked().m_status, 2);
            EXPECT_EQ(Registry(), "");
        } else {
            EXPECT_NE(Registry().find(":error:" + c.reason + "\n"), std::string::npos)
                << Registry();
        }
    }
    EXPECT_FALSE(HasInUseMarker(whole));
    std::filesystem::remove(m_dir / "runtime");
}

// The engine does not outlive a runner killed outright.
TEST_F(ListRunnerTest, AnEngineEndsWithItsKilledRunner)
{
    const std::string pidFile = m_dir / "engine.pid";
    FakeEngine("mopac", "echo $$ > '" + pidFile + ".tmp'\nmv '" + pidFile + ".tmp' '" + pidFile +
                            "'\nexec sleep 60\n");
    const std::string document = m_dir / "killed.quorvat";
    WriteListDocument(document, {{"water", kWaterXyz, "SOPT AM1"}});
    CProgramRun run(Arguments(document), Environment(), m_dir / "stderr");
    for (int i = 0; i < 2400 && !std::filesystem::exists(pidFile); ++i)
        std::this_thread::sleep_for(25ms);
    const int engine = std::atoi(ReadFileText(pidFile).c_str());
    ASSERT_GT(engine, 0);
    ASSERT_TRUE(IsLiveProcess(engine));
    ::kill(run.Pid(), SIGKILL);
    run.Wait();
    bool ended = false;
    for (int i = 0; i < 400 && !ended; ++i) {
        ended = !IsLiveProcess(engine);
        std::this_thread::sleep_for(25ms);
    }
    EXPECT_TRUE(ended);
    if (!ended)
        ::kill(engine, SIGKILL);
}

// A runner killed outright in the middle of a job (by hand or for want of
// memory) reports nothing: the monitor notices that it is gone and ends the
// list in its place, the running molecule failed with the reason, the
// document handed back and the run folder removed.
TEST_F(ListRunnerTest, TheMonitorEndsTheListOfARunnerKilledOutright)
{
    RequireEngines();
    CMonitorListener frontEnd;
    const int monitorPort = StartMonitor(frontEnd);
    ASSERT_GT(monitorPort, 0);
    const std::string document = m_dir / "killed.quorvat";
    WriteListDocument(document, {{"water", kWaterXyz, "OPT HF 6-311+G** FREQ"},
                                 {"h2", kH2Xyz, "SOPT HF STO-3G"}});
    CProgramRun run(Arguments(document, monitorPort), Environment(), m_dir / "stderr");
    // The rows' tags by their descriptions.
    const auto rows = [&] {
        std::map<std::string, std::map<std::string, std::string>> tags;
        std::istringstream database(ReadFileText(JobDirectory() + "/QUORVAT_Monitor_DB"));
        for (std::string row; std::getline(database, row);) {
            std::string description;
            if (RowDepth(row) == 0 || !RowTagValue(row, "DESC", description))
                continue;
            for (const char* tag : {"JSTAT", "DESC2", "WEND"})
                RowTagValue(row, tag, tags[description][tag]);
        }
        return tags;
    };
    // The water's engine is at work once it writes its output in the run folder.
    const auto computing = [&] {
        std::error_code missing;
        for (const std::string& folder : RunFolders())
            if (std::filesystem::file_size(folder + "/job.log", missing) > 0 && !missing &&
                rows()["water"]["JSTAT"] == "In Progress")
                return true;
        return false;
    };
    for (int i = 0; i < 4800 && !computing(); ++i)
        std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(computing()) << Stderr();
    const std::string otherBefore = rows()["h2"]["JSTAT"];
    const int runner = run.Pid();
    ASSERT_EQ(::kill(runner, SIGKILL), 0);
    run.Wait();

    const std::string finished = FinishedMessage(1, runner, 1, document);
    ASSERT_TRUE(frontEnd.WaitForRaw(finished, 30s)) << "the front end never heard of the end";
    // The rows: the list and its running molecule failed with the reason and
    // ended; the other molecule is left as it was.
    auto after = rows();
    for (const char* name : {"killed", "water"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(after[name]["JSTAT"], "Failed");
        EXPECT_EQ(after[name]["DESC2"], kRunnerLostReason);
        EXPECT_GT(std::atol(after[name]["WEND"].c_str()), 0);
    }
    EXPECT_EQ(after["h2"]["JSTAT"], otherBefore);
    // The document is back, its molecule's log telling why, and nothing of
    // the run is left behind.
    EXPECT_FALSE(HasInUseMarker(document));
    CListFailures failures;
    {
        CLoadedDocument loaded(document);
        ASSERT_TRUE(loaded.IsLoaded());
        const CJobLog& log = loaded.Find("water")->m_jobLog;
        EXPECT_EQ(log.m_status, int(kJobRunnerLost));
        EXPECT_EQ(log.FirstText(), kRunnerLostReason);
        failures.Add(uint32_t(log.m_status), log.FirstText(), "water");
    }
    EXPECT_EQ(ListFinishedMessage(1, "killed", failures, 1),
              std::string("Molecule \"water\" in list \"killed\" failed with error code 9- ") +
                  kRunnerLostReason);
    // Where the document cannot be read, the rows the message names tell the same.
    CListFailures rowFailures;
    EXPECT_TRUE(AddListRowFailures(ReadFileText(JobDirectory() + "/QUORVAT_Monitor_DB"),
                                   ListRowId("killed", runner), rowFailures));
    EXPECT_EQ(ListFinishedMessage(1, "killed", rowFailures, 1),
              std::string("1 Molecules in list \"killed\" failed with errors.\nMolecule "
                          "\"water\": ") +
                  kRunnerLostReason);
    EXPECT_TRUE(RunFolders().empty());
    const std::vector<int> queued = ReadListPidKeysAt(JobDirectory() + kListPidTableName);
    EXPECT_EQ(std::count(queued.begin(), queued.end(), runner), 0);
    // Submitted again, the molecule runs anew.
    FakeEngine("nwchem", "exit 3\n");
    ASSERT_EQ(RunList(document), 0) << Stderr();
    EXPECT_EQ(CLoadedDocument(document).Find("water")->m_jobLog.FirstText(),
              "Engine nwchem failed with exit status 3");
}

// A runner and its monitor killed together (a crash, a logout, the
// out-of-memory killer) report nothing and end nothing.  The document's marker
// names the runner's process, and its run folder is named after it: the next
// monitor started ends the list from what the killed one kept (its rows fail
// with the reason, the document is handed back, the folder goes), and with
// nothing kept (the runtime folder emptied) the open of the document does.
TEST_F(ListRunnerTest, AListKilledWithItsMonitorIsEndedByTheNextMonitorOrOnOpen)
{
    const std::string started = m_dir / "started";
    FakeEngine("mopac", "touch '" + started + "'\nexec sleep 60\n");
    struct CCase
    {
        const char* m_name;
        EDocumentForm m_form;
        bool m_stateKept; // the killed monitor's runners and rows are still there
    };
    const CCase cases[] = {{"compoundnext", EDocumentForm::Compound, true},
                           {"foldernext", EDocumentForm::Folder, true},
                           {"compoundopen", EDocumentForm::Compound, false},
                           {"folderopen", EDocumentForm::Folder, false}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::filesystem::remove(started);
        CMonitorListener frontEnd;
        const int monitorPort = StartMonitor(frontEnd);
        ASSERT_GT(monitorPort, 0);
        const std::string document = m_dir / (std::string(c.m_name) + ".quorvat");
        WriteListDocument(document, {{"water", kWaterXyz, "SOPT AM1"}}, true, c.m_form);
        CProgramRun run(Arguments(document, monitorPort), Environment(), m_dir / "stderr");
        for (int i = 0; i < 2400 && !std::filesystem::exists(started); ++i)
            std::this_thread::sleep_for(25ms);
        ASSERT_TRUE(std::filesystem::exists(started)) << Stderr();
        const std::vector<std::string> folders = RunFolders();
        ASSERT_EQ(folders.size(), 1u);
        unsigned long long runnerStart = 0;
        ASSERT_TRUE(ProcessStartTicks(run.Pid(), runnerStart));

        ::kill(m_monitorPid, SIGKILL);
        ::kill(run.Pid(), SIGKILL);
        run.Wait();
        // The marker names the runner, and its folder is named after it.
        CInUseOwner owner;
        ASSERT_TRUE(ReadInUseOwner(document, owner));
        EXPECT_EQ(owner.m_pid, run.Pid());
        EXPECT_EQ(owner.m_startTicks, runnerStart);
        EXPECT_EQ(
            folders[0].rfind(RunFolderPrefix(JobDirectory(), owner.m_pid, owner.m_startTicks), 0),
            0u)
            << folders[0];
        for (int i = 0; i < 400 && IsLiveProcess(m_monitorPid); ++i)
            std::this_thread::sleep_for(25ms);
        ASSERT_FALSE(IsLiveProcess(m_monitorPid));
        std::filesystem::remove(JobDirectory() + "/QuorvatJobMonitor_" +
                                std::to_string(m_monitorPid));
        m_monitorPid = 0;
        EXPECT_TRUE(HasInUseMarker(document));
        EXPECT_TRUE(owner.IsGone());
        if (c.m_stateKept) {
            CMonitorListener nextFrontEnd;
            ASSERT_GT(StartMonitor(nextFrontEnd), 0);
            EXPECT_TRUE(nextFrontEnd.WaitForRaw(FinishedMessage(1, owner.m_pid, 1, document), 30s));
            for (int depth : {1, 2}) {
                EXPECT_EQ(MonitorRowTag(depth, "JSTAT"), "Failed");
                EXPECT_EQ(MonitorRowTag(depth, "DESC2"), kRunnerLostReason);
            }
            ::kill(m_monitorPid, SIGKILL);
            m_monitorPid = 0;
        } else {
            for (const char* file : {"/QUORVAT_Monitor_Runners", "/QUORVAT_Monitor_DB"})
                std::filesystem::remove(JobDirectory() + file);
            EXPECT_TRUE(EndLostInUse(document, JobDirectory()));
        }
        EXPECT_FALSE(HasInUseMarker(document));
        EXPECT_TRUE(RunFolders().empty());
        CLoadedDocument loaded(document);
        ASSERT_TRUE(loaded.IsLoaded());
        EXPECT_EQ(loaded.Find("water")->m_jobLog.FirstText(), kRunnerLostReason);
        std::filesystem::remove_all(JobDirectory());
    }
}

// An ended row carries the processor time its job used, engines included,
// never more than its wall time.
TEST_F(ListRunnerTest, AnEndedRowCarriesTheProcessorTimeItsJobUsed)
{
    // About 0.9 s of processor time in the shell's loop, however long the
    // loaded machine takes to give it.
    FakeEngine("mopac", "i=0\nwhile [ $i -lt 800000 ]; do i=$((i+1)); done\nexit 1\n");
    const std::string document = m_dir / "busy.quorvat";
    WriteListDocument(document, {{"water", kWaterXyz, "SOPT AM1"}});
    ASSERT_EQ(RunList(document), 0) << Stderr();
    std::map<int, std::pair<double, double>> ended; // depth: CPU, wall
    for (const std::string& row : m_monitor.Rows()) {
        std::string cpu;
        std::string start;
        std::string end;
        if (!RowTagValue(row, "CPU", cpu))
            continue;
        CJobTime used;
        CJobTime from;
        CJobTime to;
        ASSERT_TRUE(ParseJobTime(cpu, used) && RowTagValue(row, "WSTART", start) &&
                    ParseJobTime(start, from) && RowTagValue(row, "WEND", end) &&
                    ParseJobTime(end, to))
            << row;
        const auto seconds = [](const CJobTime& t) { return t.m_seconds + t.m_microseconds * 1e-6; };
        ended[RowDepth(row)] = {seconds(used), seconds(to) - seconds(from)};
    }
    ASSERT_EQ(ended.size(), 2u);
    for (const auto& [depth, times] : ended) {
        SCOPED_TRACE(depth);
        EXPECT_GT(times.first, 0.05);
        EXPECT_LE(times.first, times.second + 0.05);
    }
    // The engine's loop is the job's time, though another process used it.
    // Processor time, unlike its share of the wall time, does not depend on
    // how busy the machine is.
    EXPECT_GT(ended[2].first, 0.5)
        << ended[2].first << " s of processor time in " << ended[2].second << " s";
    EXPECT_GE(ended[1].first, ended[2].first);
}

} // namespace
