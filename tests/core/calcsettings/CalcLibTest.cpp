// The calculation vocabulary with and without the calculation library.  The
// program-wide bridge finds no library here (the test's support directory
// holds none); bridges on the plug-in and its test variants are made by path.
#include "core/calcsettings/CalcLib.h"

#include "core/storage/MsgStack.h"
#include "platform/Library.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

// The calls a recording variant of the library has seen, one per line.
std::string RecordedCalls(const char* path, bool clear)
{
    // The library is loaded by the same path as the bridge under test, so that the log read here
    // is the one the bridge's calls went into.
    void* pLibrary = LoadDynamicLibrary(path);
    auto pLog = reinterpret_cast<const char* (*)()>(FindLibrarySymbol(pLibrary, "KVCalcLog"));
    auto pClear = reinterpret_cast<void (*)()>(FindLibrarySymbol(pLibrary, "KVCalcClearLog"));
    EXPECT_NE(pLog, nullptr);
    // The log is copied into a string before it is cleared, because the pointer belongs to the
    // library. The check for null is needed as well, since a failed EXPECT does not end the
    // function.
    std::string log = pLog != nullptr ? pLog() : "";
    if (clear && pClear != nullptr)
        pClear();
    return log;
}

// One name with the answer expected from each query. The flags hold with and without the library,
// so one table serves both; the family does not, as HF is 0 here but 4 from the library.
struct CNameCase
{
    const char* name;
    bool theory;
    bool basis;
    bool mechanics;
    bool semiEmpirical;
    bool property;
    int family; // without the library
};

// The same answers from the built-in lists and from our library, except the
// method families, which only the library knows beyond the force fields, the
// semi-empirical methods, MECH, SEMI and BLYP.
const CNameCase kNames[] = {
    {"MERCK", false, true, false, false, false, 0},
    {"MMFF", false, true, true, false, false, 1},
    {"MMFF94S", false, true, true, false, false, 1},
    {"AM1", false, true, false, true, false, 2},
    {"PM3D", false, true, false, true, false, 2},
    {"6-31G*", false, true, false, false, false, 0},
    {"6-31g*", false, false, false, false, false, 0},
    {"CC-PVTZ++**", false, true, false, false, false, 0},
    {"HF", true, false, false, false, false, 0},
    {"T:B3LYP", true, false, false, false, false, 0},
    {"BLYP", true, false, false, false, false, 8},
    {"blyp", false, false, false, false, false, 8},
    {"CIS(D)", true, false, false, false, false, 0},
    {"THERMO", false, false, false, false, true, 0},
    {"DUMPVOLUME", false, false, false, false, false, 0},
    {"MECH", false, false, false, false, false, 1},
    {"semi", false, false, false, false, false, 2},
    {"OPT", false, false, false, false, false, 0},
};

// Runs the table against one bridge. With familiesFromTheLibrary set, families and codes are left
// out, because the library knows more of them than the table lists.
void ExpectNames(const CCalcLib& library, bool familiesFromTheLibrary)
{
    for (const CNameCase& c : kNames) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(library.IsTheory(c.name), c.theory);
        EXPECT_EQ(library.IsBasis(c.name), c.basis);
        EXPECT_EQ(library.IsMechanics(c.name), c.mechanics);
        EXPECT_EQ(library.IsSemiEmpirical(c.name), c.semiEmpirical);
        EXPECT_EQ(library.IsMechanicsOrSemiEmpirical(c.name), c.mechanics || c.semiEmpirical);
        EXPECT_EQ(library.IsProperty(c.name), c.property);
        // The quick refusal never refuses a theory or basis set.
        if (c.theory || c.basis)
            EXPECT_TRUE(library.MayBeTheoryOrBasis(c.name));
        if (!familiesFromTheLibrary) {
            EXPECT_EQ(library.MethodFamily(c.name), c.family);
            EXPECT_EQ(library.MethodCode(c.name), 0);
        }
    }
    EXPECT_TRUE(library.IsTask("SLCONFANAL"));
    // Task names are matched with their case, as theories and basis sets are; only the family
    // accepts blyp and semi in small letters.
    EXPECT_FALSE(library.IsTask("opt"));
}

TEST(CCalcLib, WithoutTheLibraryTheBuiltInListsAnswer)
{
    const CCalcLib& library = CCalcLib::Instance();
    // The state is 0 for a library in use, 1 for one that was not found and 2 for one that lacks
    // an entry point. States 1 and 2 both fall back to the built-in lists.
    EXPECT_EQ(library.LibraryState(), 1);
    ExpectNames(library, false);
    EXPECT_FALSE(library.IsNMRAvailable("HF"));
    EXPECT_FALSE(library.IsUVAvailable("CIS"));
    const std::string properties = library.PropertyKeywordList();
    EXPECT_EQ(properties.substr(0, 9), " NOMOVE T");
    // The comparison is exact, including the double blanks where the groups meet.
    EXPECT_EQ(library.NonJobKeywordList(),
              properties + " DUMPVOLUME GRAPHPREC GRAPHZERO  SAVEFILES RERUN " +
                  " MAXCONFS WINDOW MAXITR STARTTEMP METHOD ");
    // Without the library, words of none of the lists are refused at once.
    for (const char* name : {"OPT", "THERMO", "6-31g*", "blyp", "MECH", "B3LYP=1"})
        EXPECT_FALSE(library.MayBeTheoryOrBasis(name)) << name;
    // The empty name is in the lists that are built from groups.
    EXPECT_TRUE(library.IsTheory(""));
    EXPECT_TRUE(library.IsProperty(""));
}

TEST(CCalcLib, ALibraryLackingAnEntryPointIsNotUsedAtAll)
{
    const CCalcLib library(QUORVAT_KVCALC_WITHOUT_NMR);
    EXPECT_EQ(library.LibraryState(), 2);
    ExpectNames(library, false);
    // The complete library says true for CIS. This variant lacks only the NMR entry, yet the
    // spectra answers are refused altogether, so the bridge does not mix library and built-in
    // answers.
    EXPECT_FALSE(library.IsUVAvailable("CIS"));
    EXPECT_EQ(library.PropertyKeywordList(), CCalcLib::Instance().PropertyKeywordList());
    // The old text shows that a failing call clears the output and does not leave an earlier
    // command list in place.
    std::string commands = "old";
    CMsgStack messages;
    EXPECT_EQ(library.CommandList("M1", "OPT HF", "", "", "", "", "", "", "C=1", 0, commands, 1, 0,
                                  messages),
              2);
    EXPECT_EQ(commands, "");
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "Missing KVCalc.dll routine");
    EXPECT_EQ(messages.Records()[0].m_type, 2);

    const CCalcLib missing("NoSuchCalculationLibrary.dll");
    EXPECT_EQ(missing.LibraryState(), 1);
    // The messages pile up over calls, so without clearing them Text(0) would still be the one
    // from the first bridge. Both failures return 2, and only the text tells them apart.
    messages.Clear();
    EXPECT_EQ(missing.CommandList("M1", "", "", "", "", "", "", "", "", 0, commands, 1, 0,
                                  messages),
              2);
    EXPECT_EQ(messages.Text(0), "KVCalc.dll not found");
}

TEST(CCalcLib, TheLibraryAnswersWithItsFamiliesAndSpectra)
{
    const CCalcLib library(QUORVAT_KVCALC);
    ASSERT_EQ(library.LibraryState(), 0);
    // The library, not the built-in lists, judges every name.
    EXPECT_TRUE(library.MayBeTheoryOrBasis("NOT-IN-ANY-LIST"));
    ExpectNames(library, true);
    struct Case
    {
        const char* name;
        int code;
        int family;
        bool uv;
        bool nmr;
    };
    // Code and family are separate answers: blyp and MECH have a family but code 0, while NOSUCH
    // has neither.
    const Case cases[] = {
        {"MMFF", 1, 1, false, false},     {"AM1", 2, 2, false, false},
        {"HF", 3, 4, false, true},        {"B3LYP", 4, 8, true, true},
        {"blyp", 0, 8, false, false},     {"MP2", 5, 16, false, false},
        {"CCSD(T)", 6, 32, false, false}, {"G3", 8, 128, false, false},
        {"CIS", 9, 64, true, false},      {"MECH", 0, 1, false, false},
        {"NOSUCH", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(library.MethodCode(c.name), c.code);
        EXPECT_EQ(library.MethodFamily(c.name), c.family);
        EXPECT_EQ(library.IsUVAvailable(c.name), c.uv);
        EXPECT_EQ(library.IsNMRAvailable(c.name), c.nmr);
    }
    std::string properties = library.PropertyKeywordList();
    EXPECT_EQ(properties.substr(0, 16), " NOMOVE TIDYSYM ");
    // The list begins and ends with a blank, so a search for a name with a blank on both sides
    // finds whole words, even the last one.
    EXPECT_EQ(properties.back(), ' ');
    EXPECT_NE(properties.find(" PRINTCOORDS "), std::string::npos);
}

TEST(CCalcLib, ForceFieldsAndMethodsAreBasisSetsWithoutAskingTheLibrary)
{
    const CCalcLib library(QUORVAT_KVCALC_RECORDING);
    ASSERT_EQ(library.LibraryState(), 0);
    // Empties the log first, so that the calls compared below come only from the queries in this
    // test.
    RecordedCalls(QUORVAT_KVCALC_RECORDING, true);
    EXPECT_TRUE(library.IsBasis("MMFF"));
    // The whole log is compared: the method query already settles MMFF, and a call of IsBasis
    // would add a second line. For 6-31G* only the presence of the IsBasis line is checked, as
    // other calls may come before it.
    EXPECT_EQ(RecordedCalls(QUORVAT_KVCALC_RECORDING, true), "IsMethod MMFF\n");
    EXPECT_TRUE(library.IsBasis("6-31G*"));
    EXPECT_NE(RecordedCalls(QUORVAT_KVCALC_RECORDING, true).find("IsBasis 6-31G*\n"),
              std::string::npos);
}

TEST(CCalcLib, CommandListPassesTheTwentyTwoArgumentsInOrder)
{
    const CCalcLib library(QUORVAT_KVCALC_RECORDING);
    RecordedCalls(QUORVAT_KVCALC_RECORDING, true);
    std::string commands;
    CMsgStack messages;
    EXPECT_EQ(library.CommandList("Water", "OPT HF 3-21G(*) ", "THERMO WT=2~2 ", "DIPOLE ",
                                  "Surface=density\r\n", "GUESS=CORE ", "ANALYTIC", "default",
                                  "O=1 H=2", 3, commands, 2, -1, messages),
              1);
    // The recording variant writes an empty list.
    EXPECT_EQ(commands, "<Empty Command List>");
    EXPECT_EQ(messages.Count(), 0u);
    // The order differs from the one CommandList takes: GUESS=CORE moves up to second place. The
    // word default is passed as an empty text, and O=1 H=2 becomes 1:2 8:1, sorted by atomic
    // number. The three places marked out are filled by the library.
    const std::string expected = "CmdList5|OPT HF 3-21G(*) |GUESS=CORE |THERMO WT=2~2 |DIPOLE |1|"
                                 "Surface=density\r\n|0|ANALYTIC||1:2 8:1 |-1|2|3|-1|2|1|32768|"
                                 "out|out|1024|out|10000\n";
    EXPECT_EQ(RecordedCalls(QUORVAT_KVCALC_RECORDING, true), expected);
}

TEST(CCalcLib, CommandListFromTheLibraryAndItsErrors)
{
    const CCalcLib library(QUORVAT_KVCALC);
    std::string commands;
    CMsgStack messages;
    EXPECT_EQ(library.CommandList("Water", "SOPT AM1 ", "", "", "", "", "", "DEFAULT", "O=1 H=2",
                                  0, commands, 1, 0, messages),
              1);
    EXPECT_EQ(commands.substr(0, 36), "PROGRAM=MOPAC\nTASK=SOPT\nTHEORY=SEMI\n");
    EXPECT_NE(commands.find("ELEMENT=1:2\nELEMENT=8:1\n"), std::string::npos);
    // DEFAULT in capitals counts as default too, so no WF line is written.
    EXPECT_EQ(commands.find("WF="), std::string::npos);
    EXPECT_EQ(messages.Count(), 0u);

    // Xx is no known element, so the library is given no atoms. Its error 16 is both the return
    // value and the type of the message, and the molecule's name is put in front of the text.
    EXPECT_EQ(library.CommandList("Empty", "OPT HF", "", "", "", "", "", "", "Xx=3", 0, commands,
                                  1, 0, messages),
              16);
    EXPECT_EQ(commands, "<Empty Command List>");
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "Molecule: Empty, the molecule has no atoms");
    EXPECT_EQ(messages.Records()[0].m_type, 16);
}

TEST(ParseElementCounts, ReadsSymbolsCaseInsensitivelyAndSkipsTheRest)
{
    CElementCounts counts;
    // The filler 7 shows that parsing resets the whole table: O has no count and Xx is unknown, so
    // their places must turn to 0.
    counts.fill(7);
    ParseElementCounts("C=6 H=6 Xx=3 O", counts);
    EXPECT_EQ(counts[6], 6);
    EXPECT_EQ(counts[1], 6);
    EXPECT_EQ(counts[8], 0);
    EXPECT_EQ(counts[0], 0);
    // The count of cl=2x ends at the x, and =5 has no symbol and is skipped. The total of 6 is 2
    // chlorine and 4 nitrogen, which also shows that the carbon and hydrogen counts of the first
    // call are gone.
    ParseElementCounts("cl=2x N=1 n=4 Mt=1 =5", counts);
    EXPECT_EQ(counts[17], 2);
    EXPECT_EQ(counts[7], 4); // the later token wins
    int total = 0;
    for (int count : counts)
        total += count;
    EXPECT_EQ(total, 6); // meitnerium (109) lies beyond the table
}

} // namespace
