// The keyword table, the engine inputs written from it and the readers of
// the engines' files, on fixtures of real runs (tests/data/jobs) and on
// those files cut short.
#include "EngineJob.h"
#include "EngineResults.h"

#include "core/model/Calculations.h"

#include "FileContents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const std::string kData = std::string(QUORVAT_TEST_DATA_DIR) + "/jobs/";

struct CTranslation
{
    const char* m_line;
    int m_charge;
    int m_multiplicity;
    unsigned m_code;
    const char* m_error;
    EEngine m_engine;
    ETask m_task;
    bool m_frequencies;
    const char* m_method;
    const char* m_basis;
    int m_jobCharge;
    int m_jobMultiplicity;
};

TEST(EngineJobTest, TheKeywordTableTranslatesKnownKeysAndNamesTheFirstUnknownOne)
{
    const CTranslation cases[] = {
        {"SOPT AM1", 0, 1, 0, "", EEngine::Mopac, ETask::SinglePoint, false, "AM1", "", 0, 1},
        {"OPT PM3", -1, 2, 0, "", EEngine::Mopac, ETask::Optimize, false, "PM3", "", -1, 2},
        {"TSOPT HF 3-21G(*)", 0, 1, 0, "", EEngine::Nwchem, ETask::TransitionState, false, "HF",
         "3-21g*", 0, 1},
        {"OPT B3LYP 6-31G* FREQ", 0, 1, 0, "", EEngine::Nwchem, ETask::Optimize, true, "B3LYP",
         "6-31g*", 0, 1},
        {"sopt mp2 cc-pvdz", 0, 1, 0, "", EEngine::Nwchem, ETask::SinglePoint, false, "MP2",
         "cc-pvdz", 0, 1},
        {"SOPT HF STO-3G CHARGE=1 MULT=2", 0, 1, 0, "", EEngine::Nwchem, ETask::SinglePoint, false,
         "HF", "sto-3g", 1, 2},
        {"SOPT HF STO-3G POP MULPOP NOSYMTRY", 0, 1, 0, "", EEngine::Nwchem, ETask::SinglePoint,
         false, "HF", "sto-3g", 0, 1},
        {"SOPT AM1 WOBBLE", 0, 1, kJobUnknownOption, "Unknown option WOBBLE", EEngine::Nwchem,
         ETask::SinglePoint, false, "", "", 0, 1},
        {"SOPT HF STO-3G FREQ=NUMERICAL", 0, 1, kJobUnknownOption, "Unknown option FREQ=NUMERICAL",
         EEngine::Nwchem, ETask::SinglePoint, false, "", "", 0, 1},
        {"SOPT HF STO-3G CHARGE=X", 0, 1, kJobUnknownOption, "Unknown option CHARGE=X",
         EEngine::Nwchem, ETask::SinglePoint, false, "", "", 0, 1},
        {"SOPT HF STO-3G MULT=0", 0, 1, kJobUnknownOption, "Unknown option MULT=0", EEngine::Nwchem,
         ETask::SinglePoint, false, "", "", 0, 1},
        {"SOPT HF DZVP-X", 0, 1, kJobUnknownOption, "Unknown option DZVP-X", EEngine::Nwchem,
         ETask::SinglePoint, false, "", "", 0, 1},
        {"SOPT EDF1 6-31G*", 0, 1, kJobNotAvailable, "Method EDF1 is not available",
         EEngine::Nwchem, ETask::SinglePoint, false, "", "", 0, 1},
        {"OPT MMFF", 0, 1, 0, "", EEngine::ForceField, ETask::Optimize, false, "MMFF", "", 0, 1},
        {"SYBYL CHARGE=1", 0, 2, 0, "", EEngine::ForceField, ETask::SinglePoint, false, "SYBYL",
         "", 1, 2},
        {"TSOPT MMFF94", 0, 1, kJobNotAvailable,
         "Method MMFF94 for a transition state is not available", EEngine::Nwchem,
         ETask::SinglePoint, false, "", "", 0, 1},
        {"OPT MMFF FREQ", 0, 1, kJobNotAvailable, "Method MMFF for frequencies is not available",
         EEngine::Nwchem, ETask::SinglePoint, false, "", "", 0, 1},
        {"ALIGN", 0, 1, kJobNotAvailable, "Method ALIGN is not available", EEngine::Nwchem,
         ETask::SinglePoint, false, "", "", 0, 1},
        {"SOPT B3LYP", 0, 1, kJobNotAvailable, "Method B3LYP without a basis set is not available",
         EEngine::Nwchem, ETask::SinglePoint, false, "", "", 0, 1},
    };
    for (const CTranslation& c : cases) {
        SCOPED_TRACE(c.m_line);
        CCalculations calculations;
        calculations.SetKeywordLine(c.m_line);
        calculations.m_charge = c.m_charge;
        calculations.m_multiplicity = c.m_multiplicity;
        CEngineJob job;
        std::string error;
        EXPECT_EQ(TranslateCalculation(calculations, job, error), c.m_code);
        if (c.m_code != 0) {
            EXPECT_EQ(error, c.m_error);
            continue;
        }
        EXPECT_EQ(job.m_engine, c.m_engine);
        EXPECT_EQ(job.m_task, c.m_task);
        EXPECT_EQ(job.m_frequencies, c.m_frequencies);
        EXPECT_EQ(job.m_method, c.m_method);
        EXPECT_EQ(job.m_basis, c.m_basis);
        EXPECT_EQ(job.m_charge, c.m_jobCharge);
        EXPECT_EQ(job.m_multiplicity, c.m_jobMultiplicity);
    }
}

TEST(EngineJobTest, ForceFieldKeysNameTheLibrarysFieldAndKeepTheAtomsOfASinglePoint)
{
    const struct
    {
        const char* m_line;
        const char* m_keys;
    } cases[] = {
        {"OPT MMFF", "MMFF94 PRINT=10"},
        {"SOPT MERCK", "MMFF94 DO_PROPARC PRINT=10"},
        {"MMFFAQ", "MMFFAQ DO_PROPARC PRINT=10"},
        {"OPT MMFF94S", "MMFF94S PRINT=10"},
        {"OPT SYBYL", "SYBYL PRINT=10"},
    };
    for (const auto& c : cases) {
        CCalculations calculations;
        calculations.SetKeywordLine(c.m_line);
        CEngineJob job;
        std::string error;
        ASSERT_EQ(TranslateCalculation(calculations, job, error), 0u) << c.m_line << error;
        EXPECT_EQ(ForceFieldKeys(job), c.m_keys) << c.m_line;
    }
}

TEST(EngineJobTest, InputsCarryTheTaskChargeSpinAndTheDocumentsFrame)
{
    const std::vector<CEngineAtom> atoms = {
        {8, {0, 0, 0}}, {1, {0.96, 0, 0}}, {1, {-0.24, 0.93, 0}}};
    struct CCase
    {
        CEngineJob m_job;
        bool m_mopac;
        std::vector<std::string> m_present;
        std::vector<std::string> m_absent;
    };
    auto job = [](EEngine engine, ETask task, bool freq, const char* method, const char* basis,
                  int charge, int multiplicity) {
        CEngineJob j;
        j.m_engine = engine;
        j.m_task = task;
        j.m_frequencies = freq;
        j.m_method = method;
        j.m_basis = basis;
        j.m_charge = charge;
        j.m_multiplicity = multiplicity;
        return j;
    };
    const CCase cases[] = {
        {job(EEngine::Mopac, ETask::SinglePoint, false, "AM1", "", 0, 1),
         true,
         {"AM1 1SCF", "AUX(PRECISION=9)", "\nwater\n\nO ", " 0.960000000000 1 "},
         {"CHARGE=", "UHF", " TS"}},
        {job(EEngine::Mopac, ETask::TransitionState, true, "PM3", "", -1, 2),
         true,
         {"PM3 TS FORCE CHARGE=-1 DOUBLET UHF"},
         {"1SCF"}},
        {job(EEngine::Mopac, ETask::SinglePoint, true, "AM1", "", 0, 1),
         true,
         {"AM1 FORCE"},
         {"1SCF"}},
        {job(EEngine::Nwchem, ETask::SinglePoint, false, "HF", "sto-3g", 0, 1),
         false,
         {"nocenter noautoz noautosym", "* library sto-3g", " nopen 0\n rhf", "task scf energy",
          "task scf property"},
         {"task dft", "freq"}},
        {job(EEngine::Nwchem, ETask::Optimize, true, "B3LYP", "6-31g*", 1, 2),
         false,
         {"charge 1\n", "xc b3lyp", "mult 2", "task dft optimize\ntask dft freq\n",
          "task dft property"},
         {"task scf"}},
        {job(EEngine::Nwchem, ETask::SinglePoint, true, "MP2", "cc-pvdz", 0, 3),
         false,
         {" nopen 2\n uhf", "task mp2 freq"},
         {"task mp2 energy", "property"}},
    };
    for (const CCase& c : cases) {
        const std::string text =
            c.m_mopac ? MopacInput(c.m_job, atoms, "water") : NwchemInput(c.m_job, atoms, "water");
        SCOPED_TRACE(text);
        for (const std::string& part : c.m_present)
            EXPECT_NE(text.find(part), std::string::npos) << part;
        for (const std::string& part : c.m_absent)
            EXPECT_EQ(text.find(part), std::string::npos) << part;
    }
}

TEST(EngineReadersTest, TheMopacAuxiliaryFileGivesHeatChargesDipoleAndGeometry)
{
    const std::string aux = ReadFileText(kData + "water_am1_1scf.aux");
    ASSERT_FALSE(aux.empty());
    CEngineResults results;
    std::string error;
    ASSERT_TRUE(ReadMopacAux(aux, 3, true, false, results, error)) << error;
    EXPECT_TRUE(results.m_energyIsHeatOfFormation);
    EXPECT_DOUBLE_EQ(results.m_energy, -59.2329179021599);
    EXPECT_EQ(results.m_charges,
              (std::vector<double>{-0.38529268373337, 0.19261639685851, 0.19267628687486}));
    ASSERT_EQ(results.m_dipole.size(), 3u);
    EXPECT_DOUBLE_EQ(results.m_dipole[0], 1.1364238883007);
    EXPECT_DOUBLE_EQ(results.m_dipole[1], 1.4674372571357);
    ASSERT_EQ(results.m_coordinates.size(), 9u);
    EXPECT_DOUBLE_EQ(results.m_coordinates[3], 0.96);
    EXPECT_DOUBLE_EQ(results.m_coordinates[7], 0.93);
    // A single point keeps the document's geometry.
    ASSERT_TRUE(ReadMopacAux(aux, 3, false, false, results, error));
    EXPECT_TRUE(results.m_coordinates.empty());
    // Another atom count does not fit the file.
    EXPECT_FALSE(ReadMopacAux(aux, 4, false, false, results, error));
}

TEST(EngineReadersTest, MopacVibrationsLeaveOutTheTranslationsAndRotations)
{
    const std::string aux = ReadFileText(kData + "water_am1_force.aux");
    ASSERT_FALSE(aux.empty());
    CEngineResults results;
    std::string error;
    ASSERT_TRUE(ReadMopacAux(aux, 3, false, true, results, error)) << error;
    ASSERT_EQ(results.m_frequencies.size(), 3u);
    EXPECT_NEAR(results.m_frequencies[0], 1881.29, 0.01);
    EXPECT_NEAR(results.m_frequencies[2], 3588.57, 0.01);
    ASSERT_EQ(results.m_modes.size(), 27u);
    EXPECT_NEAR(results.m_modes[0], -0.1667007715483, 1e-12);
    EXPECT_NEAR(results.m_modes[9], -0.2134515538431, 1e-12);
    // A single point's file has none.
    const std::string single = ReadFileText(kData + "water_am1_1scf.aux");
    EXPECT_FALSE(ReadMopacAux(single, 3, false, true, results, error));
}

TEST(EngineReadersTest, TheNwchemOutputGivesEnergyGeometryChargesDipoleAndModes)
{
    const std::string log = ReadFileText(kData + "water_hf_sto3g_opt_freq.log");
    ASSERT_FALSE(log.empty());
    CEngineResults results;
    std::string error;
    ASSERT_TRUE(ReadNwchemOutput(log, "HF", 3, 0, true, true, results, error)) << error;
    EXPECT_FALSE(results.m_energyIsHeatOfFormation);
    EXPECT_DOUBLE_EQ(results.m_energy, -74.965901170396);
    const std::vector<double> geometry = {
        -0.01954411, -0.02499494, 0.0, 0.96902036, 0.01316692, -0.0, -0.22947626, 0.94182802, -0.0};
    EXPECT_EQ(results.m_coordinates, geometry);
    // 8 - 8.33062, 1 - 0.83468, 1 - 0.83470: they add up to 0 already.
    ASSERT_EQ(results.m_charges.size(), 3u);
    EXPECT_NEAR(results.m_charges[0], -0.33062, 1e-12);
    EXPECT_NEAR(results.m_charges[1], 0.16532, 1e-12);
    EXPECT_NEAR(results.m_charges[2], 0.16530, 1e-12);
    EXPECT_EQ(results.m_dipole, (std::vector<double>{1.0469191317, 1.3511243819, -0.0}));
    EXPECT_EQ(results.m_frequencies, (std::vector<double>{2169.78, 4140.86, 4392.01}));
    ASSERT_EQ(results.m_modes.size(), 27u);
    // Without the frequency step asked for, none are read.
    ASSERT_TRUE(ReadNwchemOutput(log, "HF", 3, 0, false, false, results, error));
    EXPECT_TRUE(results.m_coordinates.empty());
    EXPECT_TRUE(results.m_frequencies.empty());
    // The method names the energy line: this run has no DFT energy.
    EXPECT_FALSE(ReadNwchemOutput(log, "B3LYP", 3, 0, false, false, results, error));
}

TEST(EngineReadersTest, PopulationRoundingIsSpreadOverTheAtoms)
{
    const std::string text = "          ----- Total      gross population on atoms ----\n\n"
                             "              1  O    8.0     8.36575\n"
                             "              2  H    1.0     0.81702\n"
                             "              3  H    1.0     0.81722\n\n"
                             "          Mulliken population analysis\n"
                             "   Dipole moment        1.6744563317 Debye(s)\n"
                             "             DMX        1.0257210305 DMXEFC        0.0000000000\n"
                             "             DMY        1.3235181806 DMYEFC        0.0000000000\n"
                             "             DMZ        0.0000000000 DMZEFC        0.0000000000\n"
                             "         Total SCF energy =    -75.0\n"
                             " Total times  cpu:        0.1s     wall:        0.2s\n";
    CEngineResults results;
    std::string error;
    ASSERT_TRUE(ReadNwchemOutput(text, "HF", 3, 0, false, false, results, error)) << error;
    ASSERT_EQ(results.m_charges.size(), 3u);
    EXPECT_NEAR(results.m_charges[0] + results.m_charges[1] + results.m_charges[2], 0.0, 1e-12);
    EXPECT_NEAR(results.m_charges[0], -0.36575, 1e-5);
    EXPECT_NEAR(results.m_charges[2], 0.18278, 1e-5);
    // A cation's charges add up to its charge.
    std::string cation = text;
    cation.replace(cation.find("8.36575"), 7, "7.36575");
    ASSERT_TRUE(ReadNwchemOutput(cation, "HF", 3, 1, false, false, results, error));
    EXPECT_NEAR(results.m_charges[0] + results.m_charges[1] + results.m_charges[2], 1.0, 1e-12);
    EXPECT_NEAR(results.m_charges[0], 0.63425, 1e-5);
}

TEST(EngineReadersTest, EachMethodIsReadFromItsOwnEnergyLine)
{
    const std::string text = "         Total SCF energy =    -1.11\n"
                             "         Total DFT energy =    -1.16\n"
                             " Total MP2 energy:             -1.129897382543519\n"
                             " Total CCSD energy:             -1.137\n"
                             " Total SCS-CCSD energy:                  -1.142\n"
                             " Total CCSD(T) energy:                  -1.138\n"
                             " Total times  cpu:        0.1s     wall:        0.2s\n";
    const std::pair<const char*, double> cases[] = {{"HF", -1.11},    {"B3LYP", -1.16},
                                                    {"PBE", -1.16},   {"MP2", -1.129897382543519},
                                                    {"CCSD", -1.137}, {"CCSD(T)", -1.138}};
    for (const auto& c : cases) {
        CEngineResults results;
        std::string error;
        ASSERT_TRUE(ReadNwchemOutput(text, c.first, 2, 0, false, false, results, error)) << c.first;
        EXPECT_DOUBLE_EQ(results.m_energy, c.second) << c.first;
    }
}

TEST(EngineReadersTest, AnOutputCutShortIsRefused)
{
    const std::string aux = ReadFileText(kData + "water_am1_1scf.aux");
    const std::string log = ReadFileText(kData + "water_hf_sto3g_opt_freq.log");
    for (double part : {0.0, 0.25, 0.5, 0.9, 0.98}) {
        SCOPED_TRACE(part);
        CEngineResults results;
        std::string error;
        EXPECT_FALSE(ReadMopacAux(aux.substr(0, static_cast<size_t>(aux.size() * part)), 3, false,
                                  false, results, error));
        EXPECT_FALSE(error.empty());
        error.clear();
        EXPECT_FALSE(ReadNwchemOutput(log.substr(0, static_cast<size_t>(log.size() * part)), "HF",
                                      3, 0, true, true, results, error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
