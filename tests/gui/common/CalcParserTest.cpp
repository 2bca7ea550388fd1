// The keyword parser.  This test runs twice: over the built-in vocabulary
// and with the calculation library in the support directory; the lines and
// fields must come out the same either way.
#include "gui/common/CalcParser.h"

#include "core/calcsettings/CalcLib.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The fields besides task, theory and basis that differ from their defaults.
std::string OtherFields(const CCalcParser& parser)
{
    // The order of the checks below fixes the order of the words, and the expected strings in the
    // tests depend on it.
    std::string text;
    auto add = [&](const char* name, const std::string& value) {
        text += std::string(text.empty() ? "" : " ") + name + ":" + value;
    };
    if (!parser.m_preOpt.empty())
        add("pre", parser.m_preOpt);
    if (!parser.m_preOptLevel.empty())
        add("level", parser.m_preOptLevel);
    if (!parser.m_preOptFamily.empty())
        add("family", parser.m_preOptFamily);
    if (!parser.m_state.empty())
        add("state", parser.m_state);
    if (!parser.m_confsExamined.empty())
        add("examined", parser.m_confsExamined);
    if (!parser.m_confsKept.empty())
        add("kept", parser.m_confsKept);
    if (parser.m_generate != 1)
        add("generate", std::to_string(parser.m_generate));
    if (parser.m_maxMatches != 1)
        add("matches", std::to_string(parser.m_maxMatches));
    // The exact comparison works for a parsed 0.70 because it gives the same double as the literal
    // 0.7; 0.5 differs and prints as "score:0.5".
    if (parser.m_minScore != 0.7) {
        char score[32];
        std::snprintf(score, sizeof score, "%g", parser.m_minScore);
        add("score", score);
    }
    if (parser.m_symmetry != 1)
        add("symmetry", std::to_string(parser.m_symmetry));
    // Not a plain on/off flag: SOPT MP2 gives 1, while ONLYENERGY gives 2.
    if (parser.m_energyOnly != 0)
        add("energy", std::to_string(parser.m_energyOnly));
    const struct
    {
        const char* name;
        int32_t value;
    } flags[] = {{"constrain", parser.m_constrain},     {"partial", parser.m_partial},
                 {"uv", parser.m_uvVis},                {"freq", parser.m_frequencies},
                 {"nmr", parser.m_nmr},                 {"irc", parser.m_irc},
                 {"printmo", parser.m_printOrbitals},   {"thermo", parser.m_thermodynamics},
                 {"printfreq", parser.m_printFrequencies}, {"pop", parser.m_population},
                 {"converge", parser.m_converge},       {"dual", parser.m_dualBasis},
                 {"ecp", parser.m_standardECP},         {"alignstruct", parser.m_alignStructures}};
    for (const auto& flag : flags)
        if (flag.value != 0)
            add(flag.name, std::to_string(flag.value));
    // Quoted so that the blank ending the extra text can be seen in the expected strings.
    if (!parser.m_extraOptions.empty())
        add("extra", "'" + parser.m_extraOptions + "'");
    return text;
}

TEST(CCalcParser, TheDefaultParserBuildsTheDefaultLine)
{
    const CCalcParser parser;
    // A new parser has a basis, whereas parsing an empty line ends as SOPT HF without one. The
    // stored line has a leading blank that BuildKeywords does not give.
    EXPECT_EQ(parser.BuildKeywords(), "OPT HF 3-21G(*) ");
    EXPECT_EQ(parser.KeywordLine(), " OPT HF 3-21G(*) ");
    EXPECT_EQ(OtherFields(parser), "");
}

TEST(CCalcParser, ParsesAndRebuildsLines)
{
    struct Case
    {
        // Lower case is accepted, and blanks round "=" are closed up: "key = value" becomes
        // KEY=VALUE.
        const char* line;
        // CONFANAL outranks OPT on either side of it, while a later TSOPT replaces OPT. SCONFANAL
        // stays the task in "OPT HF SCONFANAL", but ahead of OPT or PREOPT it turns into the pre
        // field FINDBEST=MMFF. With no task left the result is SOPT.
        const char* task;
        // MECH or SEMI for methods such as MMFF and AM1, whose own name then goes into basis.
        // Otherwise it is the method itself, HF when the line names none; "ALIGN MMFF" leaves it
        // empty.
        const char* theory;
        const char* basis;
        // Repeats are settled differently: the last PREOPT wins, but of X=1 X=2 the first is kept.
        // DFT, UNITS=AU and HESS=ARCH leave no trace, and UVVIS=1 becomes an extra while a bare
        // UVVIS sets the flag.
        const char* fields;
        // A blank follows each part, so an empty basis leaves two in a row. Some fields do not
        // come back as held: ESTATE=0 is not written, MAXMATCHES=-4 is written as 0, and
        // ALIGNSTRUCT is dropped for an OPT task.
        const char* rebuilt;
    };
    // A keyword held both as a field and as an extra is written once, from the extras: FREQ with
    // FREQ=NUMERICAL sets freq to 1, yet only FREQ=NUMERICAL is rebuilt. Likewise the extra
    // FINDBEST=AM1 displaces the parsed FINDBEST=MMFF. A PREOPT without FINDBEST is held as
    // pre:OPT but written as PREOPT= alone.
    const Case cases[] = {
        {"SOPT MMFF", "SOPT", "MECH", "MMFF", "", "SOPT MMFF "},
        {"opt merck", "OPT", "MECH", "MMFF", "", "OPT MMFF "},
        {"OPT AM1", "OPT", "SEMI", "AM1", "", "OPT AM1 "},
        {"OPT B3LYP 6-31G* FREQ FREQ=NUMERICAL", "OPT", "B3LYP", "6-31G*",
         "freq:1 extra:'FREQ=NUMERICAL '", "OPT B3LYP 6-31G* FREQ=NUMERICAL "},
        {"CONFANAL OPT", "CONFANAL", "HF", "", "", "CONFANAL HF  "},
        {"OPT CONFANAL", "CONFANAL", "HF", "", "", "CONFANAL HF  "},
        {"DYNCON OPT TSOPT", "TSOPT", "HF", "", "", "TSOPT HF  "},
        {"SCONFANAL PREOPT=AM1 OPT HF 3-21G(*)", "OPT", "HF", "3-21G(*)",
         "pre:FINDBEST=MMFF level:AM1 family:SEMI", "OPT HF 3-21G(*) FINDBEST=MMFF PREOPT=AM1 "},
        {"SCONFANAL MMFF", "SCONFANAL", "MECH", "MMFF", "", "SCONFANAL MMFF "},
        {"OPT HF SCONFANAL", "SCONFANAL", "HF", "", "", "SCONFANAL HF  "},
        {"PREOPT=MMFF", "SOPT", "HF", "", "pre:OPT level:MMFF family:MECH",
         "SOPT HF  PREOPT=MMFF "},
        {"OPT HF STO-3G PREOPT=STO-3G", "OPT", "HF", "STO-3G",
         "pre:OPT level:STO-3G family:HF", "OPT HF STO-3G PREOPT=STO-3G "},
        {"FINDBEST=MMFF", "SOPT", "HF", "", "pre:FINDBEST=MMFF level:MMFF family:MECH",
         "SOPT HF  FINDBEST=MMFF "},
        {"FINDBEST=MMFFAQ PREOPT=PM3", "SOPT", "HF", "",
         "pre:FINDBEST=MMFFAQ level:PM3 family:SEMI", "SOPT HF  FINDBEST=MMFFAQ PREOPT=PM3 "},
        {"FINDBEST=AM1 FINDBEST=MMFF", "SOPT", "HF", "",
         "pre:FINDBEST=MMFF level:MMFF family:MECH extra:'FINDBEST=AM1 '",
         "SOPT HF  FINDBEST=AM1 "},
        {"SOPT MP2 6-31G*", "SOPT", "MP2", "6-31G*", "energy:1", "SOPT MP2 6-31G* "},
        {"OPT MP2 6-31G*", "OPT", "MP2", "6-31G*", "", "OPT MP2 6-31G* "},
        {"SOPT HF STO-3G ONLYENERGY", "SOPT", "HF", "STO-3G", "energy:2",
         "SOPT HF STO-3G ONLYENERGY "},
        {"OPT HF 3-21G(*) MAXMATCHES=1", "OPT", "HF", "3-21G(*)", "", "OPT HF 3-21G(*) "},
        {"OPT HF 3-21G(*) MAXMATCHES=0", "OPT", "HF", "3-21G(*)", "matches:0",
         "OPT HF 3-21G(*) MAXMATCHES=0 "},
        {"OPT HF 3-21G(*) MAXMATCHES=-4", "OPT", "HF", "3-21G(*)", "matches:-4",
         "OPT HF 3-21G(*) MAXMATCHES=0 "},
        // The smallest count that is written: one more than the default.
        {"OPT HF 3-21G(*) MAXMATCHES=2", "OPT", "HF", "3-21G(*)", "matches:2",
         "OPT HF 3-21G(*) MAXMATCHES=2 "},
        {"OPT HF 3-21G(*) MAXMATCHES=12", "OPT", "HF", "3-21G(*)", "matches:12",
         "OPT HF 3-21G(*) MAXMATCHES=12 "},
        {"OPT HF 3-21G(*) MINSCORE=0.70", "OPT", "HF", "3-21G(*)", "", "OPT HF 3-21G(*) "},
        {"OPT HF 3-21G(*) MINSCORE=0.5", "OPT", "HF", "3-21G(*)", "score:0.5",
         "OPT HF 3-21G(*) MINSCORE=0.50 "},
        {"OPT HF 3-21G(*) ESTATE=0", "OPT", "HF", "3-21G(*)", "state:0", "OPT HF 3-21G(*) "},
        {"OPT HF 3-21G(*) ESTATE=2", "OPT", "HF", "3-21G(*)", "state:2",
         "OPT HF 3-21G(*) ESTATE=2 "},
        {"OPT HF 3-21G(*) POP", "OPT", "HF", "3-21G(*)", "pop:1", "OPT HF 3-21G(*) POP MULPOP "},
        {"OPT HF 3-21G(*) MULPOP", "OPT", "HF", "3-21G(*)", "pop:1",
         "OPT HF 3-21G(*) POP MULPOP "},
        // bare value keywords: empty texts, default numbers
        {"OPT PREOPT ESTATE CONFSKEPT MAXMATCHES MINSCORE FREQ", "OPT", "HF", "", "freq:1",
         "OPT HF  FREQ "},
        {"SCONFANAL PREOPT", "SOPT", "HF", "", "pre:FINDBEST=MMFF level:MMFF family:MECH",
         "SOPT HF  FINDBEST=MMFF "},
        {"OPT MINSCORE=abc MAXMATCHES=x", "OPT", "HF", "", "", "OPT HF  "},
        {"THERMO PRINTMO CONVERGE UVVIS NMR IRC DUALBASIS STDECP PRINTFREQ PARTIAL CONSTRAIN",
         "SOPT", "HF", "",
         "constrain:1 partial:1 uv:1 nmr:1 irc:1 printmo:1 thermo:1 printfreq:1 converge:1 "
         "dual:1 ecp:1",
         "SOPT HF  CONSTRAIN PARTIAL CONVERGE UVVIS NMR IRC DUALBASIS STDECP PRINTMO THERMO "
         "PRINTFREQ "},
        {"NOSYMTRY NOGENERATE CONFSEXAMINED=20 CONFSKEPT=5 OPT", "OPT", "HF", "",
         "examined:20 kept:5 generate:0 symmetry:0",
         "OPT HF  NOSYMTRY CONFSEXAMINED=20 CONFSKEPT=5 NOGENERATE "},
        {"ALIGN MMFF ALIGNSTRUCT", "ALIGN", "", "MMFF", "alignstruct:1", "ALIGN  MMFF ALIGNSTRUCT "},
        {"OPT HF ALIGNSTRUCT", "OPT", "HF", "", "alignstruct:1", "OPT HF  "},
        {"key = value dft units=au opt hf uvvis=1 hess=arch x=1 x=2", "OPT", "HF", "",
         "extra:'KEY=VALUE UVVIS=1 X=1 '", "OPT HF  KEY=VALUE UVVIS=1 X=1 "},
        {"OPT HF PREOPT=AM1 PREOPT=PM3", "OPT", "HF", "", "pre:OPT level:PM3 family:SEMI",
         "OPT HF  PREOPT=PM3 "},
        {"", "SOPT", "HF", "", "", "SOPT HF  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CCalcParser parser;
        parser.m_keywords = c.line;
        parser.ParseKeywords();
        EXPECT_EQ(parser.m_task, c.task);
        EXPECT_EQ(parser.m_theory, c.theory);
        EXPECT_EQ(parser.m_basis, c.basis);
        EXPECT_EQ(OtherFields(parser), c.fields);
        const std::string rebuilt = parser.BuildKeywords();
        EXPECT_EQ(rebuilt, c.rebuilt);
        // Rebuilding a parsed line is a fixed point.
        parser.m_keywords = rebuilt;
        // The parser is reused, so whatever the first pass left in the fields and extras must be
        // cleared before the second.
        parser.ParseKeywords();
        // Only the text is compared, because fields may differ after the second pass: a match
        // count of -4 was written as 0 and is now read as 0.
        EXPECT_EQ(parser.BuildKeywords(), rebuilt);
    }
}

TEST(CCalcParser, ParseResetsTheFieldsButNotTheDescription)
{
    CCalcParser parser;
    // The outer white space and the lower case show that parsing also normalizes the stored line.
    parser.m_keywords = "\t opt hf irc freq  \r\n";
    // These values do not come from the keyword line, so a parse that cleared them would lose what
    // the line cannot restore.
    parser.m_charge = -1;
    parser.m_multiplicity = 2;
    parser.m_options[CCalculations::kHessianOption] = "READ";
    parser.AddAlignEntry("ref");
    parser.ParseKeywords();
    EXPECT_EQ(parser.KeywordLine(), "OPT HF IRC FREQ");
    EXPECT_EQ(parser.m_irc, 1);
    parser.m_keywords = "OPT HF";
    parser.ParseKeywords();
    // The second line lacks IRC and FREQ, so a 1 here would be left over from the first.
    EXPECT_EQ(parser.m_irc, 0);
    EXPECT_EQ(parser.m_frequencies, 0);
    EXPECT_EQ(parser.m_charge, -1);
    EXPECT_EQ(parser.m_multiplicity, 2);
    EXPECT_EQ(parser.m_options[CCalculations::kHessianOption], "READ");
    EXPECT_EQ(parser.m_alignEntries, std::vector<std::string>{"ref"});
}

TEST(CCalcParser, CapabilitiesFollowTheLibrarysTheory)
{
    // Unlike the lines and fields, the availability bits depend on which of the two runs this is.
    const bool library = CCalcLib::Instance().LibraryState() == 0;
    struct Case
    {
        const char* line;
        uint32_t withLibrary;
    };
    for (const Case& c : {Case{"OPT B3LYP 6-31G*", 0x6000}, Case{"OPT HF 3-21G(*)", 0x4000},
                          Case{"SOPT CIS 6-31G*", 0x2000}, Case{"OPT MMFF", 0}}) {
        CCalcParser parser;
        // Both tested bits, 0x6000, start set, so a parse has to clear what does not apply. For HF
        // with the library 0x6FF4 becomes 0x0FF4 | 0x4000 = 0x4FF4, and without it 0x0FF4. The
        // lower bits must survive.
        parser.m_availability = 0x6FF4;
        parser.m_keywords = c.line;
        parser.ParseKeywords();
        EXPECT_EQ(parser.m_availability, 0x0FF4u | (library ? c.withLibrary : 0u)) << c.line;
    }
}

TEST(CCalcParser, OptionKeywordsWriteTheOptionsGroup)
{
    CCalcParser parser;
    EXPECT_EQ(parser.OptionKeywords(), "");
    // Values go by position. The first, for the wave option, is DEFAULT and so is not written; the
    // other five are, followed by the header number as RESTART.
    parser.m_options = {"DEFAULT", "READ", "SP", "NUMERICAL", "RI", "6-31G"};
    parser.m_headerNumber = 3;
    EXPECT_EQ(parser.OptionKeywords(),
              "HESSIAN=READ JOBTYPE=SP FREQ=NUMERICAL METHOD=RI SBASIS=6-31G RESTART=3 ");
    // The match with DEFAULT is case-sensitive, so lower-case default is written like a real
    // value. The check below compares the first 11 characters, the length of "WF=default ".
    parser.m_options[CCalculations::kWaveOption] = "default";
    parser.m_headerNumber = 0;
    parser.m_options[CCalculations::kHessianOption].clear();
    EXPECT_EQ(parser.OptionKeywords().substr(0, 11), "WF=default ");
}

TEST(CCalcParser, CopiesAsAWholeAndAsADescription)
{
    CCalcParser parser;
    parser.m_keywords = "SOPT PM3 POP";
    parser.ParseKeywords();
    CCalcParser copy;
    copy = parser;
    // Built without another parse, so this text proves that the parsed fields came across in the
    // assignment.
    EXPECT_EQ(copy.BuildKeywords(), "SOPT PM3 POP MULPOP ");
    CCalculations description = parser;
    // Copying to the base type keeps the description, and the rebuilt line is then stored
    // explicitly, which puts a blank in front of it.
    description.SetKeywordLine(parser.BuildKeywords());
    EXPECT_EQ(description.KeywordLine(), " SOPT PM3 POP MULPOP ");
    EXPECT_EQ(description.m_theory, "SEMI");
}

} // namespace
