/*
 * Checks the calculation input text in both directions. Writer tests fill a geometry, write it to
 * a memory stream and compare exact sections, while reader tests parse hand-written text and
 * inspect the geometry it gives; one test chains the two. Atom numbers in the text start at 1 and
 * skip ligand centres, which bonds address by negative numbers instead. Part of the written text
 * depends on global preferences, so several tests pin those for their own duration. The last tests
 * cover small helpers for numbers, metals and centres.
 */
#include "core/calcfiles/CalculationInput.h"

#include "MemoryStreamBytes.h"
#include "TextStream.h"
#include "core/calcfiles/GeometryFormats.h"
#include "core/model/CFD.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Transition.h"
#include "core/sheet/Rules.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The input writer of a geometry comes from the formats library, filled at start-up.
[[maybe_unused]] const bool kFormatsRegistered = (RegisterGeometryFormats(), true);

// Sets preferences the input writer reads for one test.
class PreferencesScope
{
public:
    // The old values are copied in the initialiser list, before the body overwrites them, so the
    // order of the two steps matters.
    PreferencesScope(int classicConstraints, int confSelectRule)
        : m_saved(GetPreferences().m_classicConstraints),
          m_savedRule(GetPreferences().m_confSelectRule)
    {
        GetPreferences().m_classicConstraints = classicConstraints;
        GetPreferences().m_confSelectRule = confSelectRule;
    }
    // Runs on every way out of a test, including the early return of a failed ASSERT, so later
    // tests see the earlier preferences again.
    ~PreferencesScope()
    {
        GetPreferences().m_classicConstraints = m_saved;
        GetPreferences().m_confSelectRule = m_savedRule;
    }
    // A copy would put the saved values back a second time, possibly while another scope is still
    // active.
    PreferencesScope(const PreferencesScope&) = delete;
    PreferencesScope& operator=(const PreferencesScope&) = delete;

private:
    int m_saved;
    int m_savedRule;
};

void BuildWater(CGeometry& geometry)
{
    CCenter* pO = geometry.AddNamedAtom("O1", 8, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pH1 = geometry.AddNamedAtom("H1", 1, 1, 0, 0.9572, 0.0, 0.0);
    CCenter* pH2 = geometry.AddNamedAtom("H2", 1, 1, 0, -0.24, 0.9266, 0.0);
    geometry.AddLink(pO, pH1, CLink::kSingle);
    geometry.AddLink(pO, pH2, CLink::kSingle);
}

std::string InputText(CGeometry& geometry, const std::string& title = "water")
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    // The expected strings end their lines with a bare "\n", so the line end is chosen before
    // anything is written.
    stream.SetLineEnd(1);
    EXPECT_TRUE(geometry.WriteInputText(stream, title));
    return MemoryBytes(stream);
}

// Writes only the part from WriteCartesianInput, without the keyword, title and property sections
// that InputText adds. Tests of a single section use it to stay independent of those.
std::string CartesianText(CGeometry& geometry)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    stream.SetLineEnd(1);
    EXPECT_TRUE(WriteCartesianInput(geometry, stream));
    return MemoryBytes(stream);
}

// A plain substring search, so a short part also matches inside longer words: looking for
// CONFORMER finds NOCONFORMER too.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The stream lives only for this call. Rules are optional, and only the cell definition test
// passes a table to receive them.
bool ReadText(CGeometry& geometry, const std::string& text, CRules* pRules = nullptr)
{
    CTextStream stream(text);
    return ReadInput(geometry, stream.Stream(), pRules);
}

TEST(WriteInputText, WritesTheWholeTextInOrder)
{
    PreferencesScope scope(0, 2);
    CGeometry geometry;
    BuildWater(geometry);
    geometry.m_calculations.SetKeywordLine("opt hf 3-21G(*)");
    // HESSIAN holds one type number for each atom and then a line for each bond with its two atom
    // numbers and its type. BEGINPROPIN is written with an empty line even when nothing is
    // requested, and the 2 in the preferences comes from the scope above.
    EXPECT_EQ(InputText(geometry), " OPT HF 3-21G(*)\n"
                                   "water\n"
                                   "0 1\n"
                                   " 8   0.000000000   0.000000000   0.000000000\n"
                                   " 1   0.957200000   0.000000000   0.000000000\n"
                                   " 1  -0.240000000   0.926600000   0.000000000\n"
                                   "ENDCART\n"
                                   "ATOMLABELS\n\"O1\"\n\"H1\"\n\"H2\"\nENDATOMLABELS\n"
                                   "HESSIAN\n    8   13   13\n"
                                   "    1    2    1\n    1    3    1\n"
                                   "ENDHESS\n"
                                   "BEGINPROPIN\n\nENDPROPIN\n"
                                   "BEGINPREFERENCES\n CONF_SELECTION_RULE=2\nENDPREFERENCES\n");
}

TEST(WriteInputText, WrapsKeywordsAndMovesPropertyAndGraphicsRequestsToTheirSections)
{
    PreferencesScope scope(0, 0);
    CGeometry geometry;
    geometry.m_calculations.SetKeywordLine(
        "OPT B3LYP 6-31G* THERMO DUMPVOLUME CONVERGE=HIGH MAXCYCLE=100 SCFTOLERANCE=VERYHIGH");
    geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0)->m_massNumber = 13;
    const std::string text = InputText(geometry);
    // Cutting at the title leaves just the keyword lines. The first line has 45 characters and
    // would reach 67 with SCFTOLERANCE=VERYHIGH, so that word moves to a second line, and the
    // leading C tells the reader that the line is continued.
    EXPECT_EQ(text.substr(0, text.find("water\n")),
              "C OPT B3LYP 6-31G* CONVERGE=HIGH MAXCYCLE=100\n SCFTOLERANCE=VERYHIGH\n");
    // THERMO leaves the keyword line for the property section. The mass number joins it as
    // WT=atom~mass, so atom 1 with mass 13 gives WT=1~13.
    EXPECT_TRUE(Contains(text, "BEGINPROPIN\n THERMO WT=1~13\nENDPROPIN\n"));
    EXPECT_TRUE(Contains(text, "BEGINGRAPHIN\n DUMPVOLUME\nENDGRAPHIN\n"));
}

TEST(WriteInputText, EmptyKeywordsStillWriteAKeywordLine)
{
    PreferencesScope scope(0, 0);
    CGeometry geometry;
    geometry.m_calculations.SetKeywordLine("");
    BuildWater(geometry);
    // The keyword line is written as a single blank. Without it the reader would take the title
    // for the keywords, which the read below rules out. The 14 characters are 2 for that line, 11
    // for the title and 1 for its line end.
    EXPECT_EQ(InputText(geometry, "Water title").substr(0, 14), " \nWater title\n");

    CGeometry read;
    ASSERT_TRUE(ReadText(read, InputText(geometry, "Water title")));
    EXPECT_EQ(read.m_name, "Water title");
    EXPECT_EQ(read.m_atoms.size(), 3u);
}

TEST(WriteInputText, CutsTheTitleAndBlanksControlCharacters)
{
    PreferencesScope scope(0, 0);
    CGeometry geometry;
    geometry.m_calculations.SetKeywordLine("SP");
    const std::string longTitle(100, 'x');
    // The title is cut from 100 to 78 characters. With 4 for the keyword line, one line end and
    // the first digit of the charge line, that makes 84.
    EXPECT_EQ(InputText(geometry, longTitle).substr(0, 84), " SP\n" + std::string(78, 'x') + "\n0");
    // Each control character becomes one blank, so "\r\n" leaves two. A line end kept in the title
    // would shift the lines the reader expects after it.
    EXPECT_EQ(InputText(geometry, "a\r\nb\tc").substr(0, 11), " SP\na  b c\n");

    geometry.AddNamedAtom("bad\nname", 6, 4, 0, 0.0, 0.0, 0.0);
    EXPECT_TRUE(Contains(InputText(geometry), "ATOMLABELS\n\"bad name\"\nENDATOMLABELS\n"));
}

TEST(WriteCartesianInput, BreaksFrozenLinesAfterTwelveNumbers)
{
    // Twelve numbers fill a line exactly and must not leave an empty line behind; the thirteenth
    // is the first to start a new one.
    for (const int count : {12, 13}) {
        CGeometry geometry;
        for (int i = 0; i < count; ++i)
            geometry.AddNamedAtom("A", 18, 1, 0, i * 5.0, 0.0, 0.0)->m_frozen = 1;
        const std::string text = CartesianText(geometry);
        const std::string twelve = "    1    2    3    4    5    6    7    8    9   10   11   12\n";
        if (count == 12)
            EXPECT_TRUE(Contains(text, "FROZEN\n" + twelve + "ENDFROZEN\n"));
        else
            EXPECT_TRUE(Contains(text, "FROZEN\n" + twelve + "   13\nENDFROZEN\n"));
    }
}

TEST(WriteCartesianInput, WritesLigandCentresOnlyInTheLigandSection)
{
    CGeometry geometry;
    for (int i = 0; i < 12; ++i)
        geometry.AddNamedAtom("C" + std::to_string(i + 1), 6, 4, 0, i * 1.0, 0.0, 0.0);
    CCenter* pCentre = geometry.AddNamedAtom("L1", 0, CCenter::kCentroidHybrid, 0, 0.0, 0.0, 0.0);
    for (int i = 0; i < 12; ++i)
        geometry.m_atoms[i]->AddChild(pCentre);
    CCenter* pMetal = geometry.AddNamedAtom("Fe1", 26, 1, 0, 0.0, 3.0, 0.0);
    CLink* pLigandBond = geometry.AddNamedLink("lb", pMetal, pCentre, CLink::kGeneric);
    pLigandBond->m_bondType = 0;
    const std::string text = CartesianText(geometry);
    // The iron atom is the fourteenth entry of m_atoms but has number 13 because the centre is
    // skipped, and -1 in the BOND line means the first centre. The POINT line holds eleven numbers
    // after the name, one fewer than a FROZEN line, so the 12 wraps.
    EXPECT_TRUE(Contains(text,
                         "LIGAND\nPOINT \"L1\"    1    2    3    4    5    6    7    8    9   "
                         "10   11\n   12\nBOND \"lb\"   13   -1    0\nENDLIGAND\n"));
    // A coordinate line for the centre would start with atomic number 0 and add an atom, which
    // would shift the numbers of those after it.
    EXPECT_FALSE(Contains(text, " 0   0.000000000"));
    EXPECT_TRUE(Contains(text, "\"C12\"\n\"Fe1\"\nENDATOMLABELS\n"));
}

TEST(WriteCartesianInput, WritesConstraintsInTheChosenForm)
{
    for (const int classic : {0, 1}) {
        PreferencesScope scope(classic, 0);
        CGeometry geometry;
        std::vector<CCenter*> atoms;
        for (int i = 0; i < 4; ++i)
            atoms.push_back(geometry.AddNamedAtom("", 6, 4, 0, i * 1.5, 0.0, 0.0));
        geometry.m_constraints.push_back(std::make_unique<CConstraint>(
            "Con1", atoms[0], atoms[1], nullptr, nullptr, 1.5, 0.0, 0.0, 0, 0, 0, 0));
        auto pPlane = std::make_unique<CConstraint>("Con2", atoms[0], atoms[1], atoms[2], atoms[3],
                                                    0.0, 0.0, 0.0, 0, 0, 0, 0x4);
        pPlane->m_keyword = "PLAN";
        geometry.m_constraints.push_back(std::move(pPlane));
        geometry.m_constraints.push_back(std::make_unique<CConstraint>(
            "Con3", atoms[0], atoms[1], nullptr, nullptr, 1.5, 2.5, 3.0, 10, 0, 0, 0));
        const std::string text = CartesianText(geometry);
        // The classic form has four atom columns filled up with 0 and leaves the PLAN constraint
        // out. The other form starts each line with a keyword and lists just the atoms in use.
        if (classic) {
            EXPECT_TRUE(Contains(text, "CONSTRAINT\n    1    2    0    0   1.500000     0.00\n"
                                       "ENDCON\n"));
            EXPECT_FALSE(Contains(text, "PLAN"));
        } else {
            EXPECT_TRUE(Contains(text, "BEGINCONSTRAINTS\nDIST    1    2   1.500000\n"
                                       "PLAN    1    2    3    4   0.000000   0.000000\n"
                                       "ENDCONSTRAINTS\n"));
        }
        // The third constraint has a step count of 10, which sends it to DYNCON in both forms and
        // keeps it out of the static section. The constructor's 1.5, 2.5, 3.0 and 10 appear in
        // that order.
        EXPECT_TRUE(Contains(
            text, "DYNCON\n    1    2    0    0   1.500000     2.50   3.000000   10\nENDDYNCON\n"));
    }
}

TEST(WriteCartesianInput, WritesConformerSectionsByFoldStatus)
{
    CGeometry geometry;
    BuildWater(geometry);
    // A geometry whose folds were not set writes neither section, since this search would match
    // NOCONFORMER as well.
    EXPECT_FALSE(Contains(CartesianText(geometry), "CONFORMER"));
    for (const auto& pAtom : geometry.m_atoms)
        pAtom->m_fold = 0;
    for (const auto& pLink : geometry.m_links)
        pLink->SetFold(0);
    EXPECT_TRUE(Contains(CartesianText(geometry), "ENDHESS\nNOCONFORMER\n"));
    geometry.m_links[1]->SetFold(3);
    geometry.m_atoms[2]->m_alignSelection[1] = 2;
    EXPECT_TRUE(Contains(CartesianText(geometry), "CONFORMER\n    1    3    3\nENDCONFORMER\n"
                                                  "BEGINATOMSIMILARITY\n    3    2\n"
                                                  "ENDATOMSIMILARITY\n"));
}

TEST(WriteInputText, WritesAlignEntriesQuoted)
{
    PreferencesScope scope(0, 0);
    CGeometry geometry;
    geometry.m_calculations.SetKeywordLine("SP");
    EXPECT_TRUE(geometry.m_calculations.AddAlignEntry("ref mol"));
    // A repeated entry is refused, so the section below still lists the name once.
    EXPECT_FALSE(geometry.m_calculations.AddAlignEntry("ref mol"));
    EXPECT_TRUE(Contains(InputText(geometry), "BEGINALIGN\n \"ref mol\"\nENDALIGN\n"));
}

TEST(ReadInput, ReadsWhatTheWriterWrote)
{
    PreferencesScope scope(0, 3);
    CGeometry source;
    BuildWater(source);
    source.m_calculations.SetKeywordLine("OPT B3LYP 6-31G* THERMO DUMPVOLUME CONVERGE=HIGH MAXCYCLE=100");
    source.m_calculations.m_charge = -1;
    source.m_calculations.m_multiplicity = 2;
    source.m_atoms[1]->m_frozen = 1;
    source.m_atoms[2]->m_massNumber = 2;
    source.m_calculations.AddAlignEntry("Ref");

    CGeometry geometry;
    ASSERT_TRUE(ReadText(geometry, InputText(source)));
    EXPECT_EQ(geometry.m_name, "water");
    // THERMO and DUMPVOLUME come back at the end because the reader appends them from their own
    // sections, which follow the keyword line. The mass entry WT=3~2 ends up in the atom and does
    // not show among the keywords.
    EXPECT_EQ(geometry.m_calculations.KeywordLine(),
              " OPT B3LYP 6-31G* CONVERGE=HIGH MAXCYCLE=100 THERMO DUMPVOLUME ");
    EXPECT_EQ(geometry.m_calculations.m_charge, -1);
    EXPECT_EQ(geometry.m_calculations.m_multiplicity, 2);
    ASSERT_EQ(geometry.m_atoms.size(), 3u);
    ASSERT_EQ(geometry.m_links.size(), 2u);
    EXPECT_EQ(geometry.m_atoms[0]->m_name, "O1");
    EXPECT_EQ(geometry.m_atoms[0]->m_hybrid, 4);
    EXPECT_EQ(geometry.m_atoms[1]->m_frozen, 1);
    EXPECT_EQ(geometry.m_atoms[1]->m_freeValence, 1);
    EXPECT_EQ(geometry.m_atoms[2]->m_massNumber, 2);
    EXPECT_DOUBLE_EQ(geometry.m_atoms[2]->GetY(), 0.9266);
    // The HESSIAN lines carry no bond names, so the reader numbers the bonds in reading order.
    EXPECT_EQ(geometry.m_links[1]->m_name, "Bond2");
    EXPECT_EQ(geometry.m_links[1]->AtomB(), geometry.m_atoms[2].get());
    EXPECT_EQ(geometry.m_numberOfSegments, 1);
    ASSERT_EQ(geometry.m_calculations.m_alignEntries.size(), 1u);
    EXPECT_EQ(geometry.m_calculations.m_alignEntries[0], "Ref");
}

TEST(ReadInput, ConvertsBohrAndNamesAtomsByElement)
{
    CGeometry geometry;
    // Element 150 is out of range and is kept as an atom with element 0, while the line of words
    // and the lines with nan or inf are skipped. That leaves four atoms, and the ligand centre
    // makes five. Its first atom number, the smallest int, cannot be negated within int and must
    // be ignored, so one parent remains.
    ASSERT_TRUE(ReadText(geometry, "SP UNITS=AU\nt\n0 1\n6 1.0 0.0 0.0\n150 0 0 9\n"
                                   "6 0 0 -9\n1 0 0 20\nnot an atom\n6 nan 0 0\n6 0 inf 0\n"
                                   "ENDCART\nLIGAND POINT \"c\" -2147483648 1 ENDLIGAND\n"));
    ASSERT_EQ(geometry.m_atoms.size(), 5u);
    EXPECT_EQ(geometry.m_atoms[4]->Parents().size(), 1u);
    // UNITS=AU in the keywords makes the reader convert coordinates: 1.0 / 1.889726878 is about
    // 0.529177.
    EXPECT_DOUBLE_EQ(geometry.m_atoms[0]->GetX(), 0.5291769999368131);
    EXPECT_EQ(geometry.m_atoms[1]->m_element, 0);
    EXPECT_EQ(geometry.m_atoms[0]->m_name, "C1");
    // Numbering runs separately for each element, so the third atom is C2 and the hydrogen after
    // it starts again at H1.
    EXPECT_EQ(geometry.m_atoms[2]->m_name, "C2");
    EXPECT_EQ(geometry.m_atoms[3]->m_name, "H1");
}

TEST(ReadInput, JoinsContinuedKeywordLines)
{
    CGeometry geometry;
    // A C or c in the first column says that another keyword line follows, even with no blank
    // behind it. The third line starts with a tab and therefore ends the keywords, which makes the
    // next line the title.
    ASSERT_TRUE(ReadText(geometry, "C opt\ncHF\n\t3-21G\nTitle\n0 1\nENDCART\n"));
    EXPECT_EQ(geometry.m_calculations.KeywordLine(), " OPT  HF  3-21G ");
    EXPECT_EQ(geometry.m_name, "Title");
}

TEST(ReadInput, AnswersFalseWhenTheTextEndsEarly)
{
    for (const char* text : {"", "SP\n", "SP\ntitle\n", "SP\ntitle\n0 1\n6 0 0 0\n"}) {
        CGeometry geometry;
        EXPECT_FALSE(ReadText(geometry, text)) << text;
    }
    CGeometry geometry;
    EXPECT_FALSE(ReadText(geometry, "SP\ntitle\n0 1\n6 0 0 0\n"));
    // Running out of text before ENDCART gives false, yet the atoms read so far stay in the
    // geometry, so a caller cannot take false to mean unchanged.
    EXPECT_EQ(geometry.m_atoms.size(), 1u);
}

TEST(ReadInput, BondsByDistanceWithoutHessian)
{
    CGeometry geometry;
    ASSERT_TRUE(ReadText(geometry, "SP\nt\n0 1\n8 0 0 0\n1 0.96 0 0\n1 -0.24 0.93 0\n"
                                   "1 5 5 5\nENDCART\n"));
    // Without a HESSIAN section the distances decide. Two hydrogens lie about 0.96 from the oxygen
    // and are bonded; the one at 5 5 5 stays alone and forms the second segment. With no type
    // numbers to read, the hybrid stays 0.
    EXPECT_EQ(geometry.m_links.size(), 2u);
    EXPECT_EQ(geometry.m_atoms[0]->m_hybrid, 0);
    EXPECT_EQ(geometry.m_links[0]->m_name, "Bond1");
    EXPECT_EQ(geometry.m_numberOfSegments, 2);
}

TEST(ReadInput, IgnoresAtomNumbersOutsideTheAtoms)
{
    CGeometry geometry;
    // Each section mixes valid entries with numbers that fit no atom: 0, negative values, 99 and
    // the smallest int. A bad entry must be dropped by itself, without ending its section or
    // becoming an index.
    ASSERT_TRUE(ReadText(geometry,
                         "SP\nt\n0 1\n6 0 0 0\n6 1.5 0 0\nENDCART\n"
                         "FROZEN 0 2 99 -1 ENDFROZEN\n"
                         "HESSIAN -2147483648 1\n 1 2 1\n 1 99 1\n 2 2 1\n 0 1 1\nENDHESS\n"
                         "BEGINCONSTRAINTS\nDIST 1 99 1.5\nDIST 1 2 1.6 1.7\n"
                         "ENDCONSTRAINTS\n"
                         "CONSTRAINT\n 1 0 0 0 1.0\n 99 1 0 0 1.0\n -1 1 0 0 1.0\n"
                         " -2147483648 1 0 0 1.0\n"
                         " 1 2 0 0 1.2 3.0\nENDCON\n"
                         "DYNCON\n 1 2 0 0 1.0 2.0 3.0 5\n 1 2 7 0 1.0 2.0 3.0 5\n"
                         "ENDDYNCON\n"
                         "REACTIONS\n 1 1 1 99\n 1 1 2 1\nENDREACT\n"
                         "BEGINATOMSIMILARITY 5 1 2 1 ENDATOMSIMILARITY\n"
                         "BEGINPROPIN WT=9~13 WT=2~13 ENDPROPIN\n"));
    EXPECT_EQ(geometry.m_atoms[0]->m_hybrid, 0);
    EXPECT_EQ(geometry.m_atoms[0]->m_frozen, 0);
    EXPECT_EQ(geometry.m_atoms[1]->m_frozen, 1);
    ASSERT_EQ(geometry.m_links.size(), 1u);
    // One entry survives from each of the three sections: DIST 1 2 with 1.7 as its end value, the
    // CONSTRAINT line for atoms 1 and 2, and the first DYNCON line. The second DYNCON line falls
    // out because of atom 7.
    ASSERT_EQ(geometry.m_constraints.size(), 3u);
    EXPECT_EQ(geometry.m_constraints[0]->GetClass(), QV_DISTANCE_CONSTRAINT);
    EXPECT_DOUBLE_EQ(geometry.m_constraints[0]->m_endValue, 1.7);
    EXPECT_DOUBLE_EQ(geometry.m_constraints[1]->m_forceConstant, 3.0);
    EXPECT_EQ(geometry.m_constraints[2]->GetClass(), QV_DYNAMIC_DISTANCE);
    EXPECT_EQ(geometry.m_constraints[2]->m_stepCount, 5);
    ASSERT_EQ(geometry.m_transitions.size(), 1u);
    // The similarity section is read as pairs, so 5 1 is dropped and 2 1 gives atom 2 the value 1.
    EXPECT_EQ(geometry.m_atoms[1]->m_alignSelection[1], 1);
    EXPECT_EQ(geometry.m_atoms[1]->m_massNumber, 13);
}

// The structure read of an input takes every atom and bond line as C's
// sscanf does (the reader has its own quick path for plain numbers): the
// usual writer's lines, other spacings and blanks, and the forms only sscanf
// reads (a '+', exponents, hexadecimal, "1." and numbers running into text)
// or refuses.
TEST(ReadInputStructure, ReadsAtomAndBondLinesAsScanfDoes)
{
    // Comparing bytes asks for the exact result of sscanf and tells -0.0 from 0.0, which == would
    // treat as equal.
    const auto sameBits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const char* atomLines[] = {
        " 6  12.345678901  -0.000000001   3.500000000",
        " 8 -123456.123456789   0.000000000  -0.000000000",
        "6\t1\t2\t3",
        "6 1 2 3\v\f ",
        "  1  .5 -.25 7.",
        "+6 1 2 3",
        "6 +1.5 2 3",
        "6 1e2 2.5E-3 3",
        "6 1.5e 2 3",
        "6 0x1p3 0 0",
        "6 1.5x 2 3",
        "6 1 2 3.25.5",
        "6 1 2 3junk",
        "6 1 2 0x10",
        "6.5 1 2 3",
        "6 1,5 2 3",
        "6-1 2 3",
        "6 1 2",
        "x 1 2 3",
        "",
        "   ",
        "6 1234567890123456.5 0 0",
        "6 0.0000000000000001 0 0",
        "6 1e400 0 0",
        "6 inf 0 0",
        "6 nan 0 0",
        "-1 1 2 3",
        "104 1 2 3",
        "999999999 1 2 3",
        "1234567890 1 2 3",
        "99999999999 1 2 3",
        "6 1 2 3",
    };
    std::string text = "SP\nt\n0 1\n";
    std::vector<CInputAtom> expected;
    for (const char* line : atomLines) {
        text += line;
        text += "\n";
        CInputAtom atom;
        const int read =
            std::sscanf(line, "%d %lf %lf %lf", &atom.m_element, &atom.m_x, &atom.m_y, &atom.m_z);
        if (read == 4 && std::isfinite(atom.m_x) && std::isfinite(atom.m_y) &&
            std::isfinite(atom.m_z)) {
            // The same rule as in the reader: 103 is the highest element kept, and anything
            // outside becomes 0 while the atom stays.
            if (atom.m_element < 0 || atom.m_element > 103)
                atom.m_element = 0;
            expected.push_back(atom);
        }
    }
    // Type words spread over lines and split by any blank; the rest of the
    // line that completes them is not a bond.
    text += "ENDCART\nHESSIAN\n 1\v2\f3\n";
    // HESSIAN needs as many type words as there are atoms. Three stand above, this loop adds n - 4
    // and the first 9 below completes them: 3 + (n - 4) + 1 = n. The second 9 is the surplus.
    for (size_t i = 4; i < expected.size(); ++i)
        text += "\t1";
    text += " 9 9\n";
    {
        CTextStream stream(text + " 1 2 1\nENDHESS\n");
        CInputStructure structure;
        ASSERT_TRUE(ReadInputStructure(stream.Stream(), structure));
        ASSERT_EQ(structure.m_atoms.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("atom " + std::to_string(i));
            EXPECT_EQ(structure.m_atoms[i].m_element, expected[i].m_element);
            EXPECT_TRUE(sameBits(structure.m_atoms[i].m_x, expected[i].m_x));
            EXPECT_TRUE(sameBits(structure.m_atoms[i].m_y, expected[i].m_y));
            EXPECT_TRUE(sameBits(structure.m_atoms[i].m_z, expected[i].m_z));
        }
        // Exactly one bond shows that the surplus 9 was neither taken as a bond nor allowed to end
        // the list.
        ASSERT_EQ(structure.m_bonds.size(), 1u);
        EXPECT_EQ(structure.m_bonds[0].m_b, 2);
    }
    const char* bondLines[] = {" 1    2    1",
                               "1\t3\t2",
                               "+1 2 1",
                               "1 -2 1",
                               "1 2 1x",
                               "1 2 1.5",
                               "1-2-3",
                               "1 2",
                               "1 x 1",
                               "",
                               "   ",
                               "ENDHES",
                               "1234567890 2 1",
                               "99999999999 1 1"};
    for (const char* line : bondLines) {
        SCOPED_TRACE(line);
        CTextStream stream(text + line + "\n 3 4 1\nENDHESS\n");
        CInputStructure structure;
        ASSERT_TRUE(ReadInputStructure(stream.Stream(), structure));
        CInputBond bond;
        if (std::sscanf(line, "%d %d %d", &bond.m_a, &bond.m_b, &bond.m_type) != 3) {
            // A line that sscanf cannot read as three integers ends the bond list, so the valid 3
            // 4 1 behind it is not read either.
            EXPECT_TRUE(structure.m_bonds.empty());
            continue;
        }
        ASSERT_EQ(structure.m_bonds.size(), 2u);
        EXPECT_EQ(structure.m_bonds[0].m_a, bond.m_a);
        // The structure keeps atom numbers as written, even -2 or 1234567890, so whoever uses the
        // bonds has to check their range.
        EXPECT_EQ(structure.m_bonds[0].m_b, bond.m_b);
        EXPECT_EQ(structure.m_bonds[0].m_type, bond.m_type);
        EXPECT_EQ(structure.m_bonds[1].m_a, 3);
    }
}

TEST(ReadInput, RebuildsLigandCentresAfterTheAtoms)
{
    CGeometry geometry;
    ASSERT_TRUE(ReadText(geometry, "SP\nt\n0 1\n6 0 0 0\n6 1.4 0 0\n26 0.7 2 0\nENDCART\n"
                                   "ATOMLABELS \"Ca\" \"Cb\" \"Fe\" ENDATOMLABELS\n"
                                   "HESSIAN 2 2 0\n 1 2 2\nENDHESS\n"
                                   "LIGAND\nPOINT \"Cent\" 1 2 7\nBOND \"lb\" 3 -1 0\n"
                                   "ENDLIGAND\n"));
    ASSERT_EQ(geometry.m_atoms.size(), 4u);
    const CCenter& centre = *geometry.m_atoms[3];
    EXPECT_EQ(centre.m_name, "Cent");
    EXPECT_TRUE(centre.IsCentroid());
    // Atoms 1 and 2 come from the POINT line, whose 7 is dropped. The BOND line of type 0 adds
    // atom 3 as the third parent and creates no link, so the carbon bond remains the only one.
    EXPECT_EQ(centre.Parents().size(), 3u);
    // The mean of 0 and 1.4 is 0.7; the iron atom's x is 0.7 too, so counting it in would give the
    // same result.
    EXPECT_DOUBLE_EQ(centre.GetX(), 0.7);
    ASSERT_EQ(geometry.m_links.size(), 1u);
    EXPECT_EQ(geometry.m_links[0]->m_name, "Bond1");
    EXPECT_EQ(centre.Parents()[2], geometry.m_atoms[2].get());
}

TEST(ReadInput, FeatureSectionWithoutAtomsSetsTheOptionBit)
{
    for (const bool atoms : {false, true}) {
        CGeometry geometry;
        const uint64_t before = geometry.TestOptions(0, 0x400000);
        // The bit must be clear beforehand, or finding it set later would say nothing about the
        // read.
        ASSERT_EQ(before, 0u);
        const std::string text = std::string("SP\nt\n0 1\n") + (atoms ? "6 0 0 0\n" : "") +
                                 "ENDCART\nBEGINCFD\nHBA_CENTER 0 0 0 -1 1.0 1.0 0\nENDCFD\n";
        ASSERT_TRUE(ReadText(geometry, text));
        // Only a text without atoms sets the bit. The feature itself is stored in both runs, as
        // the checks below show.
        EXPECT_EQ(geometry.TestOptions(0, 0x400000) != 0, !atoms);
        EXPECT_TRUE(geometry.m_hasFeatures);
        ASSERT_EQ(geometry.m_metas.size(), 1u);
        EXPECT_EQ(static_cast<const CCFD&>(*geometry.m_metas[0]).m_kind, 0x80000001u);
    }
}

TEST(ReadInput, StoresCellDefinitionsAndKeywordSections)
{
    CGeometry geometry;
    CRules rules;
    ASSERT_TRUE(ReadText(geometry,
                         "SP\nt\n0 1\nENDCART\nBEGIN_CELL_DEFINITIONS\n"
                         "\"Mass\" = 2 * 3\nEND_CELL_DEFINITIONS\n"
                         "BEGINGRAPHIN C HOMO ENDGRAPHIN CONFOPT SP ENDCONFOPT\n"
                         "NOCONFORMER\nBEGINPREFERENCES CONF_SELECTION_RULE=2 "
                         "ENDPREFERENCES\n",
                         &rules));
    ASSERT_EQ(rules.Count(), 1);
    EXPECT_STREQ(rules.GetKey(0), "Mass");
    // The stored rule keeps its equals sign and loses the blanks between its parts.
    EXPECT_STREQ(rules.GetRule(0), "=2*3");
    // The lone C in the graphics section is not kept as a keyword, but HOMO behind it is. The SP
    // of the CONFOPT section does not show up a second time.
    EXPECT_EQ(geometry.m_calculations.KeywordLine(), " SP HOMO ");
}

TEST(ReadPropInStream, AppendsItsKeywords)
{
    CGeometry geometry;
    geometry.m_calculations.SetKeywordLine("SP");
    CTextStream stream("NMR C FREQ\nPOLAR\nENDPROPIN\n");
    ReadPropInStream(geometry, stream.Stream());
    // FREQ stands behind a lone C on its line and is not taken, while POLAR on the next line is.
    // The graphics section in the test above does keep the word after its C.
    EXPECT_EQ(geometry.m_calculations.KeywordLine(), " SP NMR POLAR ");
}

TEST(ClassifyNumber, TellsIntegersRealsAndOtherTexts)
{
    // The codes are 2 for an integer, 3 for a real and 1 for any other text. An exponent needs
    // digits, so 1.5D is refused, and the lower-case e of 1e3 is not accepted although the E of
    // 3E-2 is.
    const std::pair<const char*, int> cases[] = {
        {"12", 2}, {"-1.5", 3}, {"1.5D3", 3}, {"1e3", 1},  {"", 1},    {"+7", 2}, {".5", 3},
        {"5.", 3}, {"3E-2", 3}, {".", 1},     {"1.5D", 1}, {"1 2", 1}, {"-", 1},  {"12a", 1},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ClassifyNumber(text), expected) << text;
}

TEST(HasTransitionMetal, LooksAtTheThreeRows)
{
    // The pairs sit at the edges of the rows: 21 to 29 count in the first, while 30 and 80, zinc
    // and mercury, do not.
    for (const auto& [element, expected] : {std::pair{20, false},
                                            {21, true},
                                            {29, true},
                                            {30, false},
                                            {47, true},
                                            {79, true},
                                            {80, false}}) {
        CGeometry geometry;
        geometry.AddNamedAtom("", element, 1, 0, 0.0, 0.0, 0.0);
        EXPECT_EQ(HasTransitionMetal(geometry), expected) << element;
    }
}

TEST(LigandCentreByNumber, CountsAtomsOfAtomicNumberZero)
{
    CGeometry geometry;
    geometry.AddNamedAtom("", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pFirst = geometry.AddNamedAtom("", 0, 7, 0, 0.0, 0.0, 0.0);
    // The number counts centres from 1 and passes over the carbon, so 1 finds the second atom. 0
    // and numbers beyond the last centre give null.
    EXPECT_EQ(LigandCentreByNumber(geometry, 1), pFirst);
    EXPECT_EQ(LigandCentreByNumber(geometry, 2), nullptr);
    EXPECT_EQ(LigandCentreByNumber(geometry, 0), nullptr);
}

} // namespace
