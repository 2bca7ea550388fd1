// The list runner as a program, computing with the real engines (MOPAC and
// NWChem, found on PATH; a missing engine fails these tests) on H2 and water.
// Each test has its own job directory, home and documents.
#include "EngineJob.h"
#include "JobProgramSupport.h"

#include "core/jobfiles/ListPidTable.h"
#include "core/jobfiles/MonitorMessages.h"
#include "core/model/Center.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>

namespace {

using namespace jobtest;

constexpr double kKcalToHartree = 0.0015936001019904065;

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

    std::vector<std::string> Arguments(const std::string& document) const
    {
        return {QUORVAT_LIST_RUNNER, document, "-v", "4", "-g", "4242", "-r", "P4", "-m",
                std::to_string(m_monitor.Port())};
    }

    // Runs the list runner on the document and waits for it.
    int RunList(const std::string& document)
    {
        CProgramRun run(Arguments(document), Environment(), m_dir / "stderr");
        return run.Wait();
    }

    std::string Stderr() const { return ReadFileText(m_dir / "stderr"); }
    std::string Registry() const { return ReadFileText(m_dir / "home/.quorvatrc/submit_quorvat"); }

    CUnlockListArgument Unlocked()
    {
        CUnlockListArgument parsed;
        const std::vector<std::string> payloads = m_monitor.Payloads("UNLLST");
        EXPECT_EQ(payloads.size(), 1u);
        if (!payloads.empty())
            EXPECT_TRUE(ParseUnlockList(payloads.back(), parsed));
        return parsed;
    }

    CTempDir m_dir;
    CMonitorListener m_monitor;
    std::string m_path;
};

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
    EXPECT_NEAR(xyz[2] - [&] { double a[3]; pMolecule->GetAtomPosition(0, a); return a[2]; }(), 0.74, 1e-9);

    const CUnlockListArgument unlocked = Unlocked();
    EXPECT_EQ(unlocked.m_status, 0);
    EXPECT_EQ(unlocked.m_first, 1u);
    EXPECT_EQ(unlocked.m_second, 0u);
    EXPECT_EQ(unlocked.m_listPath, document);
    EXPECT_FALSE(HasInUseMarker(document));
    const std::regex registry(std::to_string(::getuid()) + ":h2:0:[^:]+:4242:completed:\n");
    EXPECT_TRUE(std::regex_match(Registry(), registry)) << Registry();
    // The monitor saw the list and its molecule run and end; the front end
    // was told where the output grows.
    bool listDone = false;
    bool moleculeDone = false;
    for (const std::string& row : m_monitor.Payloads("SETROW")) {
        std::string status;
        ASSERT_TRUE(RowTagValue(row, "JSTAT", status)) << row;
        listDone = listDone || (RowDepth(row) == 1 && status == "Completed");
        moleculeDone = moleculeDone || (RowDepth(row) == 2 && status == "Completed");
        EXPECT_EQ(RowListPid(row.substr(0, kRowKeyLength)) > 0, true);
    }
    EXPECT_TRUE(listDone);
    EXPECT_TRUE(moleculeDone);
    const std::vector<std::string> outputs = m_monitor.Payloads("OUTPTH");
    ASSERT_EQ(outputs.size(), 1u);
    COutputPathArgument parsed;
    ASSERT_TRUE(ParseOutputPath(outputs[0], parsed));
    EXPECT_EQ(parsed.m_type, 'M');
    EXPECT_EQ(parsed.m_itemPath, document + "/h2");
}

} // namespace
