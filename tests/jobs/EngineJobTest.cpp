// The keyword table, the engine inputs written from it and the readers of
// the engines' files, on fixtures of real runs (tests/data/jobs) and on
// those files cut short.
#include "EngineJob.h"
#include "EngineResults.h"

#include "core/calcsettings/Calculations.h"

#include "FileContents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Follows a calculation through the job code: a keyword line is translated into a CEngineJob or
// refused with a code and a reason, the job is written as input text for MOPAC or NWChem, and the
// text those programs leave behind is read into a CEngineResults. The translation tests are
// tables, a local struct per row and a loop that traces the row it is on. The reader tests take
// their text from the stored runs under kData, from edited copies of them, or from text built
// here. The tests share no changing state, so they can run in any order, but they need the stored
// runs and, for one test, NWChem's installed basis library.
const std::string kData = std::string(QUORVAT_TEST_DATA_DIR) + "/jobs/";

// One row of the keyword table: the line, charge and multiplicity go in; the code and either the
// reason or the job's fields come out. The rows are brace initialisers without names, so a new
// member has to be added at the same place in each of them.
struct CTranslation
{
    const char* m_line;
    // Set on the calculation beside the line, where CHARGE= or MULT= wins over it. Charge 0 and
    // multiplicity 1 with CHARGE=1 MULT=2 give a job of 1 and 2, while SYBYL CHARGE=1 with
    // multiplicity 2 gives charge 1 and keeps the 2.
    int m_charge;
    int m_multiplicity;
    // 0 for a line that is translated. For any other code the members from m_engine on only fill
    // the row and are not compared.
    unsigned m_code;
    // The whole reason, compared for refused rows only, so its exact wording is fixed by the
    // table.
    const char* m_error;
    EEngine m_engine;
    ETask m_task;
    bool m_frequencies;
    const char* m_method;
    // The name the engine's library uses, not the one typed: 3-21G(*) becomes 3-21g*. It is empty
    // for the semi-empirical methods and the force fields, which take no basis.
    const char* m_basis;
    int m_jobCharge;
    int m_jobMultiplicity;
};

// Each row gets a new CCalculations, job and error string, so a field that the translation leaves
// unset cannot pass on a value from the row before.
TEST(EngineJobTest, TheKeywordTableTranslatesKnownKeysAndNamesTheFirstUnknownOne)
{
    // Two kinds of refusal are kept apart. A word that is not known, or a known one with a value
    // it cannot take (WOBBLE, FREQ=NUMERICAL, MULT=0), gives kJobUnknownOption and is quoted with
    // its value. A known word that cannot be run, alone or in that combination (EDF1, MMFF94 with
    // TSOPT, B3LYP with no basis), gives kJobNotAvailable. The rows also show that case does not
    // matter and that a line with no task word, such as SYBYL CHARGE=1, is a single point.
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
        {"SYBYL CHARGE=1", 0, 2, 0, "", EEngine::ForceField, ETask::SinglePoint, false, "SYBYL", "",
         1, 2},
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
        // A refused line has no job worth comparing, so the row ends with its reason.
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

// What an option does to the engine input, measured against the same line without the option. The
// loop below settles Refused first, since such a job has no input to write, then NoEffect, and
// what is left must be Translated.
enum class EOutcome
{
    Translated, // the engine input changes, and holds the fragment
    NoEffect,   // the engine input stays as without it
    Refused     // the job fails with the reason, naming the option
};

// The same job written for its engine.
std::string EngineInput(const CEngineJob& job)
{
    // Oxygen first, then the hydrogens, each as atomic number and position. Atoms and title are
    // the same for every job, so two inputs can differ only through the job, which is what the
    // comparison with the plain input rests on.
    const std::vector<CEngineAtom> atoms = {
        {8, {0, 0, 0}}, {1, {0.96, 0, 0}}, {1, {-0.24, 0.93, 0}}};
    // Any engine other than Mopac takes the second branch, so a force field job must not be passed
    // in. The base lines used below give Mopac and Nwchem jobs only.
    return job.m_engine == EEngine::Mopac ? MopacInput(job, atoms, "water")
                                          : NwchemInput(job, atoms, "water");
}

// Translates a bare keyword line. Charge and multiplicity stay as a new CCalculations has them
// unless the line sets them. The job and the error belong to the caller, who clears the error
// before using it again.
unsigned Translate(const std::string& line, CEngineJob& job, std::string& error)
{
    CCalculations calculations;
    calculations.SetKeywordLine(line);
    return TranslateCalculation(calculations, job, error);
}

// For each base line the job without options gives a reference input, then every option is
// appended in turn and its result judged against that reference. The three bases take the options
// through MOPAC, through NWChem's SCF module and through its DFT module.
TEST(EngineJobTest, EveryOptionTheCalculationsDialogWritesIsTranslatedIgnoredOrRefusedWithItsReason)
{
    struct COption
    {
        const char* m_token; // as the dialog writes it
        EOutcome m_outcome;
        // What MOPAC's input must contain once the option is on; empty unless the outcome is
        // Translated.
        const char* m_mopacFragment;
        // The same for NWChem, in the form that fits the HF base. For the B3LYP base the loop
        // swaps the frequency line for its dft form.
        const char* m_nwchemFragment;
    };
    // Blanks and line ends in the fragments count. The one for FREQ begins with a line end, so it
    // matches only where AM1 OLDGEO FORCE starts a line of its own, and a FORCE added to the first
    // keyword line would not satisfy it.
    const COption options[] = {
        {"PRINTMO", EOutcome::Translated, " VECTORS EIGEN ",
         " print \"final vectors\" \"final vectors analysis\"\n"},
        {"FREQ", EOutcome::Translated, "\nAM1 OLDGEO FORCE ", "task scf freq\n"},
        {"POP MULPOP", EOutcome::NoEffect, "", ""},
        {"NOSYMTRY", EOutcome::NoEffect, "", ""},
        {"THERMO", EOutcome::NoEffect, "", ""},
        {"PRINTFREQ", EOutcome::NoEffect, "", ""},
        {"CONVERGE", EOutcome::NoEffect, "", ""},
        {"ONLYENERGY", EOutcome::NoEffect, "", ""},
        {"PREOPT=MMFF", EOutcome::NoEffect, "", ""},
        {"PREOPT=AM1", EOutcome::NoEffect, "", ""},
        {"CONFSEXAMINED=100", EOutcome::NoEffect, "", ""},
        {"CONFSKEPT=10", EOutcome::NoEffect, "", ""},
        {"NOGENERATE", EOutcome::NoEffect, "", ""},
        {"MAXMATCHES=3", EOutcome::NoEffect, "", ""},
        {"MAXMATCHES=0", EOutcome::NoEffect, "", ""},
        {"MINSCORE=0.50", EOutcome::NoEffect, "", ""},
        {"ALIGNSTRUCT", EOutcome::NoEffect, "", ""},
        {"CONSTRAIN", EOutcome::Refused, "", ""},
        {"PARTIAL", EOutcome::Refused, "", ""},
        {"UVVIS", EOutcome::Refused, "", ""},
        {"NMR", EOutcome::Refused, "", ""},
        {"IRC", EOutcome::Refused, "", ""},
        {"ESTATE=1", EOutcome::Refused, "", ""},
        {"DUALBASIS", EOutcome::Refused, "", ""},
        {"STDECP", EOutcome::Refused, "", ""},
        {"FINDBEST=MMFF", EOutcome::Refused, "", ""},
        {"FINDBEST=MMFFAQ", EOutcome::Refused, "", ""},
    };
    for (const char* base : {"SOPT AM1", "SOPT HF 6-31G*", "OPT B3LYP 6-31G*"}) {
        CEngineJob plain;
        std::string error;
        // An ASSERT, because without a valid plain job there is no reference and each comparison
        // after it would mean nothing.
        ASSERT_EQ(Translate(base, plain, error), 0u) << base;
        const std::string plainInput = EngineInput(plain);
        const bool mopac = plain.m_engine == EEngine::Mopac;
        for (const COption& option : options) {
            const std::string line = std::string(base) + " " + option.m_token;
            SCOPED_TRACE(line);
            CEngineJob job;
            // The string is shared by all options of one base line; cleared here, it cannot show
            // the reason of the option before.
            error.clear();
            const unsigned code = Translate(line, job, error);
            // The dialog writes these words itself, so the table has to know each of them even
            // where it refuses the job.
            EXPECT_NE(code, kJobUnknownOption) << error;
            // The front end's check before submitting gives the runner's verdict.
            CCalculations calculations;
            calculations.SetKeywordLine(line);
            std::string reason;
            // The check and the translation must agree on the code and, below, on the wording. If
            // they drifted apart, a job could be accepted at submission and then fail in the
            // runner, or be turned away although it would run.
            EXPECT_EQ(CheckCalculationRuns(calculations, reason), code);
            EXPECT_EQ(reason, code == 0 ? "" : error);
            if (option.m_outcome == EOutcome::Refused) {
                EXPECT_EQ(code, kJobNotAvailable);
                const std::string token = option.m_token;
                // The reason names the option without its value: for FINDBEST=MMFF the test looks
                // for Option FINDBEST. A token with no equals sign is used whole, since find then
                // gives npos and substr runs to the end.
                EXPECT_NE(error.find("Option " + token.substr(0, token.find('='))),
                          std::string::npos)
                    << error;
                EXPECT_NE(error.find(" is not available"), std::string::npos) << error;
                continue;
            }
            ASSERT_EQ(code, 0u) << error;
            const std::string input = EngineInput(job);
            if (option.m_outcome == EOutcome::NoEffect) {
                // Equality of the whole text, not of a part: an ignored option may not leave even
                // a blank behind.
                EXPECT_EQ(input, plainInput);
                continue;
            }
            // Two checks are needed. The difference shows that the option reached the input at
            // all, and the fragment below shows in which form.
            EXPECT_NE(input, plainInput);
            const std::string fragment = mopac ? option.m_mopacFragment : option.m_nwchemFragment;
            // The functional's module carries its own print and frequency step.
            const std::string wanted = plain.m_method == "B3LYP" && fragment == "task scf freq\n"
                                           ? "task dft freq\n"
                                           : fragment;
            EXPECT_NE(input.find(wanted), std::string::npos) << input;
        }
    }
}

// Tests CheckCalculationRuns by itself. It lets an ALIGN line through although
// TranslateCalculation refuses the same word, as the keyword table above expects, so the two agree
// only on lines that are not similarity searches.
TEST(EngineJobTest, TheCheckBeforeSubmittingPassesSimilaritySearchesAndNamesWhatTheRunnerRefuses)
{
    struct CCheck
    {
        const char* m_line;
        // Set beside the line, as the dialog would; no line in this table carries MULT=.
        int m_multiplicity;
        unsigned m_code;
        const char* m_reason;
    };
    // The two PM3 rows pin a limit: multiplicity 6 passes and 7 is refused. A similarity search
    // passes even with FREQ and PRINTMO in its line, words that mean something only to an engine.
    const CCheck checks[] = {
        {"OPT HF 3-21G(*) PRINTMO THERMO", 1, 0, ""},
        {"SOPT AM1 CHARGE=1", 2, 0, ""},
        // A similarity search does not go through an engine: its settings are its own.
        {"ALIGN ALIGNSTRUCT MAXMATCHES=3 MINSCORE=0.50", 1, 0, ""},
        {"ALIGN NOSYMTRY FREQ PRINTMO", 1, 0, ""},
        {"SLCONFANAL MMFF", 1, kJobNotAvailable, "Method SLCONFANAL is not available"},
        // Free options typed into the dialog are written unchanged.
        {"OPT HF 3-21G(*) GUESS=CORE", 1, kJobUnknownOption, "Unknown option GUESS=CORE"},
        {"OPT HF 3-21G(*) CONSTRAIN", 1, kJobNotAvailable,
         "Option CONSTRAIN (constraints) is not available"},
        {"SOPT PM3", 7, kJobNotAvailable, "Method PM3 for this multiplicity is not available"},
        {"SOPT PM3", 6, 0, ""},
    };
    for (const CCheck& c : checks) {
        SCOPED_TRACE(c.m_line);
        CCalculations calculations;
        calculations.SetKeywordLine(c.m_line);
        calculations.m_multiplicity = c.m_multiplicity;
        // Filled beforehand so that the rows that pass prove the check empties the reason;
        // otherwise an old message could be shown for a job that is fine.
        std::string reason = "left from before";
        EXPECT_EQ(CheckCalculationRuns(calculations, reason), c.m_code);
        EXPECT_EQ(reason, c.m_reason);
        // rfind from position 0 can match only at the very start, which makes this a test for
        // lines that begin with ALIGN. Both answers are checked: true for the two ALIGN rows and
        // false for all others.
        EXPECT_EQ(IsSimilarityCalculation(calculations),
                  std::string(c.m_line).rfind("ALIGN ", 0) == 0);
    }
}

// Looks only at whether a line runs and on which engine. A refusal has to be kJobNotAvailable:
// these are words the dialog offers, so reporting one as unknown would mean that the table lacks
// it.
TEST(EngineJobTest, EveryTaskMethodAndLevelOfTheDialogRunsOnAnEngineOrIsRefusedByName)
{
    struct CChoice
    {
        const char* m_line;
        bool m_runs;
        // Compared only where m_runs is true.
        EEngine m_engine;
    };
    // The conformer tasks follow the method to its engine: MMFF goes to the force field, AM1 to
    // Mopac and HF to Nwchem. Similar names need not share a fate: 6-311++G(3DF,3PD) runs while
    // 6-311++G(2DF,2PD) is refused.
    const CChoice choices[] = {
        {"SOPT HF 6-31G*", true, EEngine::Nwchem},
        {"OPT HF 6-31G*", true, EEngine::Nwchem},
        {"TSOPT HF 6-31G*", true, EEngine::Nwchem},
        {"CONFANAL HF 6-31G*", true, EEngine::Nwchem},
        {"SCONFANAL HF 6-31G*", true, EEngine::Nwchem},
        {"CONFANAL MMFF", true, EEngine::ForceField},
        {"SCONFANAL AM1", true, EEngine::Mopac},
        {"SLCONFANAL HF 6-31G*", false, EEngine::Nwchem},
        {"DYNCON HF 6-31G*", false, EEngine::Nwchem},
        {"SOPT BP 6-31G*", true, EEngine::Nwchem},
        {"SOPT BLYP 6-31G*", true, EEngine::Nwchem},
        {"SOPT EDF1 6-31G*", false, EEngine::Nwchem},
        {"SOPT EDF2 6-31G*", false, EEngine::Nwchem},
        {"SOPT B3LYP 6-31G*", true, EEngine::Nwchem},
        {"SOPT SVWN 6-31G*", true, EEngine::Nwchem},
        {"SOPT CIS 6-31G*", false, EEngine::Nwchem},
        {"SOPT CIS(D) 6-31G*", false, EEngine::Nwchem},
        {"SOPT MP2 6-31G*", true, EEngine::Nwchem},
        {"SOPT RIMP2 6-31G*", false, EEngine::Nwchem},
        {"SOPT LOCALMP2 6-31G*", false, EEngine::Nwchem},
        {"SOPT MP3 6-31G*", false, EEngine::Nwchem},
        {"SOPT MP4 6-31G*", false, EEngine::Nwchem},
        {"SOPT CCSD 6-31G*", true, EEngine::Nwchem},
        {"SOPT CCSD(T) 6-31G*", true, EEngine::Nwchem},
        {"SOPT G3(MP2) 6-31G*", false, EEngine::Nwchem},
        {"SOPT T1 6-31G*", false, EEngine::Nwchem},
        {"OPT MMFF", true, EEngine::ForceField},
        {"OPT MMFFAQ", true, EEngine::ForceField},
        {"OPT SYBYL", true, EEngine::ForceField},
        {"SOPT AM1", true, EEngine::Mopac},
        {"SOPT RM1", true, EEngine::Mopac},
        {"SOPT PM3", true, EEngine::Mopac},
        {"SOPT MNDO", true, EEngine::Mopac},
        {"SOPT HF STO-3G", true, EEngine::Nwchem},
        {"SOPT HF 3-21G(*)", true, EEngine::Nwchem},
        {"SOPT HF 6-31G**", true, EEngine::Nwchem},
        {"SOPT HF 6-31+G*", true, EEngine::Nwchem},
        {"SOPT HF 6-311G*", true, EEngine::Nwchem},
        {"SOPT HF 6-311+G**", true, EEngine::Nwchem},
        {"SOPT HF 6-311++G**", true, EEngine::Nwchem},
        {"SOPT HF 6-311++G(2DF,2PD)", false, EEngine::Nwchem},
        {"SOPT HF 6-311++G(3DF,3PD)", true, EEngine::Nwchem},
        {"SOPT HF CC-PVTZ", true, EEngine::Nwchem},
    };
    for (const CChoice& c : choices) {
        SCOPED_TRACE(c.m_line);
        CEngineJob job;
        std::string error;
        const unsigned code = Translate(c.m_line, job, error);
        if (!c.m_runs) {
            EXPECT_EQ(code, kJobNotAvailable);
            EXPECT_NE(error.find(" is not available"), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(code, 0u) << error;
        EXPECT_EQ(job.m_engine, c.m_engine);
    }
}

// The conformer tasks: a search of the conformers asked for (or of the
// default numbers) first, then an optimisation with the method; only
// Conformer Distribution keeps a library.
TEST(EngineJobTest, ConformerTasksSearchTheCountsAskedForThenOptimise)
{
    struct CCase
    {
        const char* m_line;
        unsigned m_code;
        // 0 where the job makes no conformer search.
        int m_examined;
        // Never above the number examined: 20 examined with 50 asked for keeps 20, and 7 examined
        // with no number to keep gives 7. It is 0 for SCONFANAL even when CONFSKEPT=5 is given.
        int m_kept;
        ETask m_task;
    };
    // A task word after CONFANAL decides what follows: OPT still searches, while SOPT turns the
    // job into a plain single point with both counts 0. CONFSKEPT with no value falls back to the
    // default, but 0, a negative number or a word as the value is refused as an unknown option. On
    // a plain OPT line the counts have no effect.
    const CCase cases[] = {
        {"CONFANAL MMFF CONFSEXAMINED=10000 CONFSKEPT=100", 0, 10000, 100, ETask::Optimize},
        {"CONFANAL MMFF CONFSEXAMINED=20 CONFSKEPT=50", 0, 20, 20, ETask::Optimize},
        {"CONFANAL MMFF", 0, kDefaultConformersExamined, kDefaultConformersKept, ETask::Optimize},
        {"CONFANAL AM1 CONFSKEPT", 0, kDefaultConformersExamined, kDefaultConformersKept,
         ETask::Optimize},
        {"SCONFANAL MMFF CONFSEXAMINED=30 CONFSKEPT=5", 0, 30, 0, ETask::Optimize},
        {"CONFANAL OPT MMFF CONFSEXAMINED=7", 0, 7, 7, ETask::Optimize},
        {"CONFANAL SOPT MMFF", 0, 0, 0, ETask::SinglePoint},
        {"OPT MMFF CONFSEXAMINED=30 CONFSKEPT=5", 0, 0, 0, ETask::Optimize},
        {"CONFANAL MMFF CONFSEXAMINED=0", kJobUnknownOption, 0, 0, ETask::Optimize},
        {"CONFANAL MMFF CONFSKEPT=many", kJobUnknownOption, 0, 0, ETask::Optimize},
        {"SCONFANAL HF 6-31G* CONFSEXAMINED=-3", kJobUnknownOption, 0, 0, ETask::Optimize},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_line);
        CEngineJob job;
        std::string error;
        ASSERT_EQ(Translate(c.m_line, job, error), c.m_code) << error;
        // The counts and the task in a refused row only fill the struct.
        if (c.m_code != 0)
            continue;
        EXPECT_EQ(job.m_conformersExamined, c.m_examined);
        EXPECT_EQ(job.m_conformersKept, c.m_kept);
        EXPECT_EQ(job.m_task, c.m_task);
    }
}

// The lower-case names under which the engine's basis library holds hydrogen.
std::vector<std::string> EngineHydrogenBases()
{
    // Filled from every regular file of the library directory. A name can occur more than once and
    // the order is that of the directory, neither of which matters to a search with std::find.
    std::vector<std::string> names;
    // With an error code the iterator does not throw when the directory cannot be opened but
    // starts at its end. The list then stays empty, and the caller reports a missing library
    // instead of an exception.
    std::error_code failure;
    for (const auto& file :
         std::filesystem::directory_iterator("/usr/share/nwchem/libraries", failure)) {
        if (!file.is_regular_file())
            continue;
        std::ifstream in(file.path());
        std::string line;
        while (std::getline(in, line)) {
            // The prefix is nine characters long: the word basis, a blank, a quote, H and an
            // underscore. Hydrogen stands for the whole set here, so a basis that lacks other
            // elements would still be listed.
            if (line.compare(0, 9, "basis \"H_") != 0)
                continue;
            // Takes what lies between the prefix and the closing quote: a line that opens with
            // basis "H_6-31G*" yields 6-31G*. The search for the quote starts at 9 so that it does
            // not stop at the opening one.
            std::string name = line.substr(9, line.find('"', 9) - 9);
            // The cast to unsigned char is required, because tolower is undefined for negative
            // values other than EOF and char may be signed.
            for (char& ch : name)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            names.push_back(name);
        }
    }
    return names;
}

// Ties the translation to the installed engine: a basis name that the library does not hold would
// otherwise show up only when a job fails.
TEST(EngineJobTest, EveryBasisTheTableNamesIsInTheEnginesLibrary)
{
    const std::vector<std::string> library = EngineHydrogenBases();
    // An ASSERT with its own message, so that a machine without the library gives one clear
    // failure rather than one for each basis.
    ASSERT_FALSE(library.empty()) << "the engine nwchem's basis library is not installed";
    for (const char* basis :
         {"STO-3G", "3-21G", "3-21G*", "3-21G(*)", "6-31G", "6-31G*", "6-31G**", "6-31+G*",
          "6-311G*", "6-311+G**", "6-311++G**", "6-311++G(3DF,3PD)", "CC-PVDZ", "CC-PVTZ"}) {
        SCOPED_TRACE(basis);
        CEngineJob job;
        std::string error;
        ASSERT_EQ(Translate(std::string("SOPT HF ") + basis, job, error), 0u) << error;
        // An exact match against lower-case names, so the job must carry the library's complete
        // name in lower case; a near spelling fails here.
        EXPECT_NE(std::find(library.begin(), library.end(), job.m_basis), library.end())
            << job.m_basis;
    }
}

// DO_PROPARC is expected in the single points (SOPT MERCK and MMFFAQ without a task word) and
// absent from the optimisations. MERCK is another word for MMFF94.
TEST(EngineJobTest, ForceFieldKeysNameTheLibrarysFieldAndKeepTheAtomsOfASinglePoint)
{
    const struct
    {
        // The complete key string, compared whole, so the order of the keys and the single blanks
        // between them are fixed too.
        const char* m_line;
        const char* m_keys;
    } cases[] = {
        {"OPT MMFF", "MMFF94 PRINT=10"},          {"SOPT MERCK", "MMFF94 DO_PROPARC PRINT=10"},
        {"MMFFAQ", "MMFFAQ DO_PROPARC PRINT=10"}, {"OPT MMFF94S", "MMFF94S PRINT=10"},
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

// Searches the written inputs for fragments that must occur and others that must not, rather than
// comparing whole files, so unrelated lines can change without touching the table.
TEST(EngineJobTest, InputsCarryTheTaskChargeSpinAndTheDocumentsFrame)
{
    const std::vector<CEngineAtom> atoms = {
        {8, {0, 0, 0}}, {1, {0.96, 0, 0}}, {1, {-0.24, 0.93, 0}}};
    struct CCase
    {
        CEngineJob m_job;
        // Chooses the writer and has to agree with the engine set in m_job; nothing derives one
        // from the other.
        bool m_mopac;
        std::vector<std::string> m_present;
        // Catches what a present fragment cannot, such as a word added to a job that did not ask
        // for it.
        std::vector<std::string> m_absent;
    };
    // Builds a job directly, without the keyword table, so a mistake in the translation cannot
    // hide one in the writers. Members not listed keep the defaults of CEngineJob.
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
        // The vibrations come from a second data set at the first one's
        // final geometry: FORCE alone neither optimises nor finds a saddle.
        {job(EEngine::Mopac, ETask::TransitionState, true, "PM3", "", -1, 2),
         true,
         {"PM3 TS CHARGE=-1 DOUBLET UHF AUX(PRECISION=9)",
          " 1\n\nPM3 OLDGEO FORCE CHARGE=-1 DOUBLET UHF AUX(PRECISION=9) GEO-OK THREADS=1\n"
          "water\n\n"},
         {"1SCF", "TS FORCE"}},
        {job(EEngine::Mopac, ETask::Optimize, true, "AM1", "", 0, 1),
         true,
         {"AM1 AUX(PRECISION=9)", "\nAM1 OLDGEO FORCE AUX(PRECISION=9)"},
         {"1SCF", " TS", "AM1 FORCE"}},
        {job(EEngine::Mopac, ETask::SinglePoint, true, "AM1", "", 0, 1),
         true,
         {"AM1 1SCF AUX(PRECISION=9)", "\nAM1 OLDGEO FORCE AUX(PRECISION=9)"},
         {"1SCF FORCE"}},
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
        // Puts the whole input into the failure message, where the fragment reported below can be
        // compared with it.
        SCOPED_TRACE(text);
        for (const std::string& part : c.m_present)
            EXPECT_NE(text.find(part), std::string::npos) << part;
        for (const std::string& part : c.m_absent)
            EXPECT_EQ(text.find(part), std::string::npos) << part;
    }
}

// The two flags ask for the geometry and for the vibrations. This file comes from a single point,
// so only the first can be met.
TEST(EngineReadersTest, TheMopacAuxiliaryFileGivesHeatChargesDipoleAndGeometry)
{
    const std::string aux = ReadFileText(kData + "water_am1_1scf.aux");
    ASSERT_FALSE(aux.empty());
    CEngineResults results;
    std::string error;
    ASSERT_TRUE(ReadMopacAux(aux, 3, true, false, results, error)) << error;
    // Tells the caller that m_energy is a heat of formation and not a total energy; the NWChem
    // reader is expected to leave it false.
    EXPECT_TRUE(results.m_energyIsHeatOfFormation);
    EXPECT_DOUBLE_EQ(results.m_energy, -59.2329179021599);
    EXPECT_EQ(results.m_charges,
              (std::vector<double>{-0.38529268373337, 0.19261639685851, 0.19267628687486}));
    ASSERT_EQ(results.m_dipole.size(), 3u);
    EXPECT_DOUBLE_EQ(results.m_dipole[0], 1.1364238883007);
    EXPECT_DOUBLE_EQ(results.m_dipole[1], 1.4674372571357);
    // Three numbers per atom in the atoms' order: index 3 is the x of the second atom (0.96) and
    // index 7 the y of the third (0.93).
    ASSERT_EQ(results.m_coordinates.size(), 9u);
    EXPECT_DOUBLE_EQ(results.m_coordinates[3], 0.96);
    EXPECT_DOUBLE_EQ(results.m_coordinates[7], 0.93);
    // A single point keeps the document's geometry.
    ASSERT_TRUE(ReadMopacAux(aux, 3, false, false, results, error));
    // The same results object held nine coordinates after the first call, so this also shows that
    // the reader clears what it was not asked for.
    EXPECT_TRUE(results.m_coordinates.empty());
    // Another atom count does not fit the file.
    EXPECT_FALSE(ReadMopacAux(aux, 4, false, false, results, error));
}

// Checks that each mode (3 displacements per atom, in the atoms' frame) is
// a vibration of the atoms {mass, x, y, z}: of unit length, moving neither
// their centre of mass nor turning them about it.
void ExpectVibrationsOf(const std::vector<std::array<double, 4>>& atoms,
                        const std::vector<double>& modes)
{
    // Numbers per mode. The count of modes below is a whole division by this width, so leftover
    // numbers would go unchecked and an empty list would pass; callers assert the size of the list
    // before they call.
    const size_t width = 3 * atoms.size();
    double total = 0;
    std::array<double, 3> centre = {0, 0, 0};
    for (const auto& atom : atoms) {
        // Sums masses and mass-weighted positions, divided out below. For the water used here the
        // total mass is 18.0152 and the centre's x is 1.0079 * (0.96 - 0.24) / 18.0152, about
        // 0.040.
        total += atom[0];
        for (size_t k = 0; k < 3; ++k)
            centre[k] += atom[0] * atom[k + 1];
    }
    for (double& c : centre)
        c /= total;
    for (size_t mode = 0; mode < modes.size() / width; ++mode) {
        SCOPED_TRACE(mode);
        // The modes lie one after another: mode 1 of three atoms starts at index 9, and atom i
        // takes the three numbers from 3 * i on within its mode.
        const double* d = &modes[mode * width];
        double length = 0;
        std::array<double, 3> shift = {0, 0, 0};
        std::array<double, 3> turn = {0, 0, 0};
        for (size_t i = 0; i < atoms.size(); ++i) {
            const double m = atoms[i][0];
            // Measured from the centre of mass, because a uniform shift then adds nothing to the
            // turn and the two checks fail independently.
            const double r[3] = {atoms[i][1] - centre[0], atoms[i][2] - centre[1],
                                 atoms[i][3] - centre[2]};
            const double* v = d + 3 * i;
            // The plain sum of squares over all atoms without masses: the reader must give
            // displacements of unit length, not mass-weighted ones.
            length += v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            for (size_t k = 0; k < 3; ++k)
                shift[k] += m * v[k];
            // The mass-weighted cross product of position and displacement, summed over the atoms.
            // A true vibration has no net angular momentum, so all three components must vanish.
            turn[0] += m * (r[1] * v[2] - r[2] * v[1]);
            turn[1] += m * (r[2] * v[0] - r[0] * v[2]);
            turn[2] += m * (r[0] * v[1] - r[1] * v[0]);
        }
        EXPECT_NEAR(length, 1.0, 1e-9);
        for (size_t k = 0; k < 3; ++k) {
            // Wider than the limit on the length because these sums carry the masses: an error of
            // 1e-4 in an oxygen's displacement already counts as 1.6e-3.
            EXPECT_NEAR(shift[k], 0.0, 2e-3) << k;
            EXPECT_NEAR(turn[k], 0.0, 2e-3) << k;
        }
    }
}

// Three atoms have nine degrees of freedom, of which three translations and three rotations must
// be dropped, leaving three modes of nine numbers.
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
    // MOPAC's symmetry labels name the vibrations, in their order.
    EXPECT_EQ(results.m_modeLabels, (std::vector<std::string>{"1A1", "1B2", "2A1"}));
    // An ASSERT, since the checks below index up to 26 and divide the list by the width of a mode.
    ASSERT_EQ(results.m_modes.size(), 27u);
    ExpectVibrationsOf({{15.9994, 0, 0, 0}, {1.0079, 0.96, 0, 0}, {1.0079, -0.24, 0.93, 0}},
                       results.m_modes);
    // The plane of the molecule is that of the document, not MOPAC's own.
    for (size_t j = 2; j < 27; j += 3)
        EXPECT_NEAR(results.m_modes[j], 0.0, 1e-6);
    // A single point's file has none.
    const std::string single = ReadFileText(kData + "water_am1_1scf.aux");
    // Vibrations that were asked for but are not in the file are a failure, not an empty success.
    EXPECT_FALSE(ReadMopacAux(single, 3, false, true, results, error));
}

// An optimisation followed by FORCE at its geometry: the geometry, heat and
// dipole are those of the optimisation, in the document's frame; the
// vibrations and their intensities those of the FORCE data set.
TEST(EngineReadersTest, MopacVibrationsAfterAnOptimisationComeFromTheLastDataSet)
{
    const std::string aux = ReadFileText(kData + "formaldehyde_am1_opt_force.aux");
    ASSERT_FALSE(aux.empty());
    CEngineResults results;
    std::string error;
    ASSERT_TRUE(ReadMopacAux(aux, 4, true, true, results, error)) << error;
    EXPECT_DOUBLE_EQ(results.m_energy, -31.5113531650604);
    // The geometry after the optimisation, so index 3 is no round input value but the oxygen's
    // final x.
    ASSERT_EQ(results.m_coordinates.size(), 12u);
    EXPECT_DOUBLE_EQ(results.m_coordinates[3], 1.1912469996792);
    EXPECT_DOUBLE_EQ(results.m_coordinates[4], -0.2163391169656);
    ASSERT_EQ(results.m_dipole.size(), 3u);
    EXPECT_GT(std::fabs(results.m_dipole[1]), 0.1); // not turned onto the C=O axis
    EXPECT_EQ(results.m_frequencies,
              (std::vector<double>{1165.34, 1178.01, 1443.72, 2052.37, 3081.74, 3117.33}));
    EXPECT_EQ(results.m_modeLabels,
              (std::vector<std::string>{"1B1", "1B2", "1A1", "2A1", "2B2", "3A1"}));
    // Four atoms give 3 * 4 - 6 = 6 vibrations of 12 numbers each.
    ASSERT_EQ(results.m_modes.size(), 6u * 12u);
    // The modes move the optimised atoms, in the document's frame.
    std::vector<std::array<double, 4>> atoms;
    // In the order of the atoms in the file: carbon, oxygen and the two hydrogens. A different
    // order would spoil the centre of mass and fail the checks.
    const double masses[] = {12.011, 15.9994, 1.0079, 1.0079};
    for (size_t i = 0; i < 4; ++i)
        atoms.push_back({masses[i], results.m_coordinates[3 * i], results.m_coordinates[3 * i + 1],
                         results.m_coordinates[3 * i + 2]});
    ExpectVibrationsOf(atoms, results.m_modes);
    // The carbon and the oxygen of the C=O stretch move along their bond.
    const double* pStretch = &results.m_modes[3 * 12];
    std::array<double, 3> bond;
    std::array<double, 3> apart;
    for (size_t k = 0; k < 3; ++k) {
        // Carbon is atom 0 and oxygen atom 1, so the difference of the two triples gives the bond
        // and, in the mode, the relative movement of its ends.
        bond[k] = results.m_coordinates[3 + k] - results.m_coordinates[k];
        apart[k] = pStretch[3 + k] - pStretch[k];
    }
    // The cosine of the angle between the bond and the relative movement. Its absolute value is
    // tested because the sign of a mode is arbitrary.
    const double cosine =
        (bond[0] * apart[0] + bond[1] * apart[1] + bond[2] * apart[2]) /
        std::sqrt((bond[0] * bond[0] + bond[1] * bond[1] + bond[2] * bond[2]) *
                  (apart[0] * apart[0] + apart[1] * apart[1] + apart[2] * apart[2]));
    EXPECT_GT(std::fabs(cosine), 0.999);
    ASSERT_EQ(results.m_intensities.size(), 6u);
    // The C=O stretch, MOPAC's fourth vibration, absorbs most; every band
    // absorbs something.
    const auto strongest =
        std::max_element(results.m_intensities.begin(), results.m_intensities.end());
    EXPECT_EQ(strongest - results.m_intensities.begin(), 3);
    for (double intensity : results.m_intensities)
        EXPECT_GT(intensity, 0.0);
    // Without the transition dipoles the vibrations stay, with no intensities.
    std::string bare = aux;
    // Renames the last occurrence, the one in the FORCE data set, and keeps the length of ten
    // characters so that nothing after it moves.
    bare.replace(bare.rfind("VIB._T_DIP"), 10, "VIB._X_DIP");
    ASSERT_TRUE(ReadMopacAux(bare, 4, true, true, results, error)) << error;
    EXPECT_EQ(results.m_frequencies.size(), 6u);
    EXPECT_TRUE(results.m_intensities.empty());
    // Without the labels the vibrations stay, unnamed.
    std::string unnamed = aux;
    // Again the last occurrence and an equal length: only the first eleven characters of the name
    // are replaced, which is enough for it not to be found.
    unnamed.replace(unnamed.rfind("NORMAL_MODE_SYMMETRY_LABELS"), 11, "NORMAL_MODX");
    ASSERT_TRUE(ReadMopacAux(unnamed, 4, true, true, results, error)) << error;
    EXPECT_EQ(results.m_frequencies.size(), 6u);
    EXPECT_TRUE(results.m_modeLabels.empty());
    // The first data set alone (an optimisation) holds no vibrations.
    EXPECT_FALSE(
        ReadMopacAux(aux.substr(0, aux.rfind("START OF MOPAC FILE")) + " END OF MOPAC PROGRAM\n", 4,
                     true, true, results, error));
}

// The numbers after the method are the atom count and the total charge; the flags ask for the
// optimised geometry and the frequencies. The stored run holds both, and the later calls leave
// steps out or ask for what it does not have.
TEST(EngineReadersTest, TheNwchemOutputGivesEnergyGeometryChargesDipoleAndModes)
{
    const std::string log = ReadFileText(kData + "water_hf_sto3g_opt_freq.log");
    ASSERT_FALSE(log.empty());
    CEngineResults results;
    std::string error;
    ASSERT_TRUE(ReadNwchemOutput(log, "HF", 3, 0, true, true, results, error)) << error;
    EXPECT_FALSE(results.m_energyIsHeatOfFormation);
    EXPECT_DOUBLE_EQ(results.m_energy, -74.965901170396);
    // Compared exactly with the printed figures. The sign on some zeros makes no difference, since
    // -0.0 equals 0.0.
    const std::vector<double> geometry = {
        -0.01954411, -0.02499494, 0.0, 0.96902036, 0.01316692, -0.0, -0.22947626, 0.94182802, -0.0};
    EXPECT_EQ(results.m_coordinates, geometry);
    // 8 - 8.33062, 1 - 0.83468, 1 - 0.83470: they add up to 0 already.
    ASSERT_EQ(results.m_charges.size(), 3u);
    EXPECT_NEAR(results.m_charges[0], -0.33062, 1e-12);
    EXPECT_NEAR(results.m_charges[1], 0.16532, 1e-12);
    EXPECT_NEAR(results.m_charges[2], 0.16530, 1e-12);
    EXPECT_EQ(results.m_dipole, (std::vector<double>{1.0469191317, 1.3511243819, -0.0}));
    // Nine modes less the six of zero frequency leave three, in rising order.
    EXPECT_EQ(results.m_frequencies, (std::vector<double>{2169.78, 4140.86, 4392.01}));
    ASSERT_EQ(results.m_modes.size(), 27u);
    // The km/mol column of the projected intensities, as printed, for the
    // modes kept (the six of zero frequency left out).
    EXPECT_EQ(results.m_intensities, (std::vector<double>{7.246, 44.268, 29.943}));
    // A table that does not fit the modes gives no intensities, and no failure.
    std::string cut = log;
    // Takes text out at the row of mode 9, the last of the 3 * 3 modes. rfind reaches the last
    // place where that row begins, and the frequencies, read elsewhere, must survive the loss.
    cut.erase(cut.rfind("    9     4392.006"), 73);
    ASSERT_TRUE(ReadNwchemOutput(cut, "HF", 3, 0, true, true, results, error)) << error;
    EXPECT_EQ(results.m_frequencies.size(), 3u);
    EXPECT_TRUE(results.m_intensities.empty());
    // Without the frequency step asked for, none are read.
    ASSERT_TRUE(ReadNwchemOutput(log, "HF", 3, 0, false, false, results, error));
    // results still held data from the calls before, so empty lists show that the reader starts
    // afresh each time.
    EXPECT_TRUE(results.m_coordinates.empty());
    EXPECT_TRUE(results.m_frequencies.empty());
    // The method names the energy line: this run has no DFT energy.
    EXPECT_FALSE(ReadNwchemOutput(log, "B3LYP", 3, 0, false, false, results, error));
}

// Populations are printed to five decimals, so their sum can miss the electron count. Here they
// add up to 9.99999 instead of 10, and the 0.00001 left over must be shared out so that the
// charges sum to the molecule's charge exactly.
TEST(EngineReadersTest, PopulationRoundingIsSpreadOverTheAtoms)
{
    // Holds just the parts this reading needs: the populations, the dipole, the energy and the
    // closing line with the times.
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
    // 8 - 8.36575 is -0.36575 before the correction, which takes about 0.000003 from each atom;
    // the limit of 1e-5 leaves room for that.
    EXPECT_NEAR(results.m_charges[0], -0.36575, 1e-5);
    EXPECT_NEAR(results.m_charges[2], 0.18278, 1e-5);
    // A cation's charges add up to its charge.
    std::string cation = text;
    // One electron less on the oxygen: the raw charges now add up to 1.00001, and the call passes
    // 1 as the total charge to correct towards.
    cation.replace(cation.find("8.36575"), 7, "7.36575");
    ASSERT_TRUE(ReadNwchemOutput(cation, "HF", 3, 1, false, false, results, error));
    EXPECT_NEAR(results.m_charges[0] + results.m_charges[1] + results.m_charges[2], 1.0, 1e-12);
    EXPECT_NEAR(results.m_charges[0], 0.63425, 1e-5);
}

// One text carries every energy line at once, so a reader that took the first or the last match
// would give the wrong number for some method.
TEST(EngineReadersTest, EachMethodIsReadFromItsOwnEnergyLine)
{
    // The SCS-CCSD line stands between the two coupled cluster lines as a trap: CCSD must give
    // -1.137, neither the -1.142 of that line nor the -1.138 of CCSD(T).
    const std::string text = "         Total SCF energy =    -1.11\n"
                             "         Total DFT energy =    -1.16\n"
                             " Total MP2 energy:             -1.129897382543519\n"
                             " Total CCSD energy:             -1.137\n"
                             " Total SCS-CCSD energy:                  -1.142\n"
                             " Total CCSD(T) energy:                  -1.138\n"
                             " Total times  cpu:        0.1s     wall:        0.2s\n";
    // B3LYP and PBE share one line because the DFT module prints the same words for any
    // functional. The text has no population or dipole section, so these must be optional for the
    // reading to succeed.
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

TEST(EngineReadersTest, MopacOrbitalsGiveEnergiesOccupanciesAndOrthonormalVectorsPerSpin)
{
    struct CCase
    {
        const char* m_file;
        // With 1 the beta set must be empty; with 2 it must not be.
        size_t m_sets;         // 1 closed shell, 2 alpha and beta
        double m_electrons;    // in all sets together
        // NaN where no reference value is stored. The loop tests for it, since a comparison with
        // NaN can never succeed.
        double m_lowestEnergy; // of the first set, hartree
    };
    // MOPAC prints eV: -36.462981621586 eV for water's lowest orbital.
    const CCase cases[] = {{"water_am1_vectors.aux", 1, 8.0, -36.462981621586 / 27.2113961},
                           {"water_cation_am1_vectors.aux", 2, 7.0, std::nan("")}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_file);
        const std::string aux = ReadFileText(kData + c.m_file);
        ASSERT_FALSE(aux.empty());
        CEngineResults results;
        std::string error;
        ASSERT_TRUE(ReadMopacOrbitals(aux, results, error)) << error;
        EXPECT_EQ(results.m_betaOrbitals.m_energies.empty(), c.m_sets == 1);
        if (!std::isnan(c.m_lowestEnergy)) {
            // The reader has to convert: -36.463 eV divided by 27.2114 is about -1.340 hartree.
            EXPECT_DOUBLE_EQ(results.m_orbitals.m_energies.at(0), c.m_lowestEnergy);
        }
        // Counted over both sets. AM1 treats valence electrons only: six of the oxygen and one of
        // each hydrogen make 8, and the cation has 7.
        double electrons = 0;
        for (const COrbitals* pSet : {&results.m_orbitals, &results.m_betaOrbitals}) {
            if (pSet->m_energies.empty())
                continue;
            // Water in AM1: six atomic orbitals, so six molecular ones.
            const size_t n = 6;
            ASSERT_EQ(pSet->m_energies.size(), n);
            ASSERT_EQ(pSet->m_occupancies.size(), n);
            ASSERT_EQ(pSet->m_vectors.size(), n * n);
            EXPECT_TRUE(std::is_sorted(pSet->m_energies.begin(), pSet->m_energies.end()));
            for (double occupancy : pSet->m_occupancies)
                electrons += occupancy;
            for (size_t a = 0; a < n; ++a)
                for (size_t b = 0; b < n; ++b) {
                    // Orbital a occupies the n numbers from a * n on. A plain dot product is
                    // enough, with no overlap matrix, because AM1 treats its atomic orbitals as
                    // orthogonal.
                    double overlap = 0;
                    for (size_t k = 0; k < n; ++k)
                        overlap += pSet->m_vectors[a * n + k] * pSet->m_vectors[b * n + k];
                    EXPECT_NEAR(overlap, a == b ? 1.0 : 0.0, 1e-6) << a << " " << b;
                }
        }
        EXPECT_NEAR(electrons, c.m_electrons, 1e-9);
    }
    // Orbitals cut short, or missing, are no orbitals.
    const std::string aux = ReadFileText(kData + "water_am1_vectors.aux");
    // Three kinds of damage: a cut shortly after the heading of the energies, a cut at the last
    // coefficient printed as 0.000, and a file that is properly closed but holds no orbitals.
    for (const std::string& damaged :
         {aux.substr(0, aux.find("EIGENVALUES") + 40), aux.substr(0, aux.rfind(" 0.000")),
          std::string("HEAT_OF_FORMATION:KCAL/MOL=-0.5\n END OF MOPAC PROGRAM\n")}) {
        CEngineResults results;
        std::string error;
        EXPECT_FALSE(ReadMopacOrbitals(damaged, results, error));
        EXPECT_FALSE(error.empty());
        // A refusal must not leave a partly filled set that a caller could take for orbitals.
        EXPECT_TRUE(results.m_orbitals.m_energies.empty());
    }
}

// A number as the engine prints it: "-2.042881D+01".
std::string FortranNumber(double value)
{
    char text[40];
    // Six decimals make seven significant digits. The energies in the test below have no more than
    // that, so the text loses nothing and they can be compared exactly.
    std::snprintf(text, sizeof text, "%.6E", value);
    std::string number = text;
    // The value must be finite, since the text of an infinity or a NaN has no E to replace.
    // -20.42881 is printed as -2.042881E+01 and becomes -2.042881D+01.
    number[number.find('E')] = 'D';
    return number;
}

// An analysis of all the final vectors as the SCF and DFT modules print it
// (each vector with a single coefficient row).
std::string NwchemAnalysis(const char* title, const std::vector<std::pair<double, double>>& vectors)
{
    std::string text = std::string("                       ") + title +
                       "\n                       ----------------\n\n";
    // Counts from 1 as the engine does; it is raised while the heading is printed, so the first
    // vector is number 1.
    int number = 0;
    for (const auto& [occupancy, energy] : vectors) {
        char head[40];
        std::snprintf(head, sizeof head, " Vector %4d  Occ=", ++number);
        // A positive energy is printed after a blank: "E= 2.610741D-01".
        text += head + FortranNumber(occupancy) + "  E=" + (energy < 0 ? "" : " ") +
                FortranNumber(energy) +
                "\n              MO Center=  1.8D-04,  2.3D-04, -5.7D-20, r^2= 1.5D-02\n"
                "   Bfn.  Coefficient  Atom+Function         Bfn.  Coefficient  Atom+Function\n"
                "  ----- ------------  ---------------      ----- ------------  ---------------\n"
                "     1      0.983232  1 O  s          \n\n";
    }
    // Ends with a line shaped like a vector but placed after the next heading. A reader that runs
    // past the end of the analysis would pick up an energy of -1 and two more electrons.
    return text + "\n center of mass\n --------------\n Vector    9  Occ=2.0D+00  E=-1.0D+00\n";
}

TEST(EngineReadersTest, NwchemOrbitalsAreTheLastAnalysisOfEverySpin)
{
    const std::vector<std::pair<double, double>> closed = {
        {2, -20.42881}, {2, -1.328009}, {2, -0.4772329}, {0, 0.2610741}};
    // Stands for the analysis printed before the final one. Its energies of -9 and 9 occur in no
    // expected list, so taking the wrong analysis is noticed at once.
    const std::vector<std::pair<double, double>> earlier = {{2, -9.0}, {0, 9.0}};
    const std::vector<std::pair<double, double>> alpha = {{1, -1.5}, {1, -0.8}, {0, -0.2}};
    const std::vector<std::pair<double, double>> beta = {{1, -1.4}, {0, -0.6}, {0, -0.1}};
    struct CCase
    {
        std::string m_text;
        std::vector<double> m_alpha; // energies; empty: refused
        std::vector<double> m_beta;
        // The sum over both spins: 2 + 2 + 2 for the closed shell, and two alpha with one beta for
        // the open one. It is 0 where the reading is refused.
        double m_electrons;
    };
    const std::string optimisation =
        NwchemAnalysis("ROHF Final Molecular Orbital Analysis", earlier);
    const CCase cases[] = {
        {optimisation + NwchemAnalysis("ROHF Final Molecular Orbital Analysis", closed),
         {-20.42881, -1.328009, -0.4772329, 0.2610741},
         {},
         6},
        {NwchemAnalysis("DFT Final Alpha Molecular Orbital Analysis", alpha) +
             NwchemAnalysis("DFT Final Beta Molecular Orbital Analysis", beta),
         {-1.5, -0.8, -0.2},
         {-1.4, -0.6, -0.1},
         3},
        // A beta set without its alpha set, and no analysis at all.
        {NwchemAnalysis("UHF Final Beta Molecular Orbital Analysis", beta), {}, {}, 0},
        {" Total times  cpu:        0.1s\n", {}, {}, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_text.substr(0, 80));
        CEngineResults results;
        std::string error;
        const bool read = ReadNwchemOrbitals(c.m_text, results, error);
        // An empty list of alpha energies marks a case that must be refused, and the comparisons
        // after it then also require that nothing was stored.
        EXPECT_EQ(read, !c.m_alpha.empty()) << error;
        EXPECT_EQ(results.m_orbitals.m_energies, c.m_alpha);
        EXPECT_EQ(results.m_betaOrbitals.m_energies, c.m_beta);
        double electrons = 0;
        for (const COrbitals* pSet : {&results.m_orbitals, &results.m_betaOrbitals})
            for (double occupancy : pSet->m_occupancies)
                electrons += occupancy;
        EXPECT_EQ(electrons, c.m_electrons);
    }
    // An analysis from the second vector on (as the SCF module prints an open
    // shell's) takes the first from the eigenvalue table printed before it;
    // without the table the set is incomplete.
    std::string window = NwchemAnalysis("ROHF Final Molecular Orbital Analysis", closed);
    const size_t second = window.find(" Vector    2");
    // Removes the whole block of vector 1, from its heading to that of vector 2, so that the
    // analysis starts at number 2.
    window.erase(window.find(" Vector    1"), second - window.find(" Vector    1"));
    // The table rounds to four decimals, which tells the two sources apart: the expected -20.4288
    // can only come from here, while vector 2 must keep the -1.328009 of the analysis and not take
    // -1.3280. The table has no occupancies, yet the first orbital must come out with 2.
    const std::string table = "          Final eigenvalues\n          -----------------\n\n"
                              "              1      \n    1  -20.4288\n    2   -1.3280\n\n";
    CEngineResults results;
    std::string error;
    ASSERT_TRUE(ReadNwchemOrbitals(table + window, results, error)) << error;
    EXPECT_EQ(results.m_orbitals.m_energies,
              (std::vector<double>{-20.4288, -1.328009, -0.4772329, 0.2610741}));
    EXPECT_EQ(results.m_orbitals.m_occupancies, (std::vector<double>{2, 2, 2, 0}));
    // Without the table the gap must be refused; numbering what is left from 1 would move every
    // orbital down by one place.
    EXPECT_FALSE(ReadNwchemOrbitals(window, results, error));
    EXPECT_FALSE(error.empty());
    // The stored run: the default print's window, from the second vector on.
    const std::string log = ReadFileText(kData + "water_hf_sto3g_opt_freq.log");
    ASSERT_TRUE(ReadNwchemOrbitals(log, results, error)) << error;
    ASSERT_GE(results.m_orbitals.m_energies.size(), 6u);
    // Index 4 is the highest occupied orbital: water's ten electrons fill five orbitals in pairs,
    // so the next one, index 5, is empty.
    EXPECT_EQ(results.m_orbitals.m_energies[4], -0.3926122);
    EXPECT_EQ(results.m_orbitals.m_occupancies[4], 2.0);
    EXPECT_EQ(results.m_orbitals.m_occupancies[5], 0.0);
}

TEST(EngineReadersTest, AnOutputCutShortIsRefused)
{
    const std::string aux = ReadFileText(kData + "water_am1_1scf.aux");
    const std::string log = ReadFileText(kData + "water_hf_sto3g_opt_freq.log");
    // 0.0 gives an empty text. 0.98 loses only the tail, where most of the results may already be
    // present, and must be refused all the same.
    for (double part : {0.0, 0.25, 0.5, 0.9, 0.98}) {
        SCOPED_TRACE(part);
        CEngineResults results;
        std::string error;
        EXPECT_FALSE(ReadMopacAux(aux.substr(0, static_cast<size_t>(aux.size() * part)), 3, false,
                                  false, results, error));
        EXPECT_FALSE(error.empty());
        // Cleared so that the second check sees a reason given by the NWChem reader and not the
        // one MOPAC's reader just left.
        error.clear();
        EXPECT_FALSE(ReadNwchemOutput(log.substr(0, static_cast<size_t>(log.size() * part)), "HF",
                                      3, 0, true, true, results, error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
