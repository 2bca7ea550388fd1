// Foreign files opened, kept in a document and written again as a user does
// it: an SD file's titles and data items through Open and Save As "MDL SD
// File", and a PDB file's residue places through both document forms and the
// PDB export.  RDKit and gemmi judge what was written against the original.
#include "gui/document/QuorDoc.h"

#include "FileContents.h"
#include "ImportTestSupport.h"
#include "core/formula/FormulaEvaluator.h"
#include "core/sheet/Value.h"
#include "core/storage/Preferences.h"
#include "gui/document/DocumentRows.h"
#include "gui/document/QuorSession.h"
#include "gui/document/SaveDocument.h"
#include "gui/preferences/SpreadsheetSort.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

// The check script's verdict and what it printed.
std::pair<int, std::string> RunCheck(const std::string& kind, const std::string& original,
                                     const std::string& written)
{
    // Each argument stands in single quotes so that the shell passes paths with spaces whole.
    // Standard error joins standard output, so a script that stops with an error leaves its reason
    // in the returned text.
    const std::string command = std::string(QUORVAT_CHECK_PYTHON) + " '" +
                                QUORVAT_ROUND_TRIP_CHECK + "' " + kind + " '" + original + "' '" +
                                written + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {-1, "popen failed"};
    std::string output;
    char buffer[512];
    // The pipe is read to its end before it is closed; otherwise a script with much to print could
    // be cut off while still writing.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    // pclose gives a wait status, not an exit code. The code is taken out only after a normal
    // exit; a script ended by a signal yields -1, which the callers' comparison with 0 rejects.
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// One SD record: two carbons and an oxygen, flat or not, under a header
// that names the dimension.
std::string SdRecord(const std::string& title, const char* dimension, bool flat,
                     const std::string& items)
{
    // Only the first atom's height varies. Both texts are ten characters wide because V2000
    // coordinates stand in fixed columns.
    const char* z = flat ? "    0.0000" : "    0.5000";
    // The program line has 20 characters before the dimension, which therefore lands in columns 21
    // and 22 where the format expects it. The items must bring their own closing blank lines,
    // since the record end follows them directly.
    return title + "\n  other   0101260000" + dimension + "\n\n" +
           "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
           "    0.0000    0.0000" +
           z +
           " C   0  0  0  0  0  0  0  0  0  0  0  0\n"
           "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
           "    2.0000    1.3000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
           "  1  2  1  0  0  0  0\n  2  3  1  0  0  0  0\nM  END\n" +
           items + "$$$$\n";
}

// The header dimension of each record of an SD text.
std::vector<std::string> Dimensions(const std::string& text)
{
    std::vector<std::string> dimensions;
    // With multiline, the anchors match at each line, so one pass finds the program line of every
    // written record. The group holds the two characters after the ten digits. A record with
    // another program line adds nothing, and the shorter list then fails the comparison.
    const std::regex programLine("^  Quorvat [0-9]{10}(..)$", std::regex::multiline);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), programLine);
         it != std::sregex_iterator(); ++it)
        dimensions.push_back((*it)[1]);
    return dimensions;
}

// Gives each test a current session and a copy of the preferences to fall back on. The preferences
// are shared by the whole process, so a file style set in one test would carry over into the next
// if the destructor did not put the copy back.
class CFileRoundTripTest : public CImportTestBase
{
protected:
    CFileRoundTripTest() : m_saved(GetPreferences())
    {
        g_pSession = &m_session;
        GetPreferences().m_defaultDirectory = m_dir.Path();
    }
    ~CFileRoundTripTest() override
    {
        GetPreferences() = m_saved;
        // The pointer is cleared in the destructor body, before the member session it refers to is
        // destroyed.
        g_pSession = nullptr;
    }

    CQuorSession m_session;
    CPreferences m_saved;
};

// Adds the storage form as a parameter, so a test of this class runs once for each form on top of
// the same session and preference handling.
class CPdbPlacesTest : public CFileRoundTripTest, public ::testing::WithParamInterface<DocumentForm>
{};

// The values of the column over every molecule, as the table works them out.
std::vector<CValue> ColumnValues(CQuorDoc& document, const std::string& key,
                                 const std::string& rule)
{
    CFormulaEvaluator evaluator;
    const CDocumentRows rows(document);
    std::vector<CValue> values(static_cast<size_t>(document.MoleculeCount()));
    std::string text;
    for (int i = 0; i < document.MoleculeCount(); ++i) {
        values[static_cast<size_t>(i)].Clear();
        const char* pOwn = document.GetMolecule(i)->m_rules.FindRule(key);
        // A rule passed in applies to every row. With an empty one, each molecule's own rule for
        // the key is used, and a molecule without one is evaluated with the empty rule.
        const std::string cellRule = pOwn != nullptr && rule.empty() ? pOwn : rule;
        // Rows count from 1 here while molecules count from 0. A nonzero result fails the test but
        // does not stop the loop, so each failing row is reported with its rule and text.
        EXPECT_EQ(evaluator.Evaluate(&rows, i + 1, 1, key, cellRule, text,
                                     values[static_cast<size_t>(i)]),
                  0)
            << cellRule << " row " << i + 1 << ": " << text;
    }
    return values;
}

} // namespace

TEST_F(CFileRoundTripTest, SdTitlesAndDataItemsSurviveOpenAndSaveAs)
{
    const std::string longTitle = "(2S)-2-amino-3-(4-hydroxyphenyl)propanoic acid, L-tyrosine";
    ASSERT_EQ(longTitle.size(), 58u);
    // The later expectations come from these values: their sum is 141.6, and the third less the
    // smallest is 100 - (-3.1) = 103.1. Sorted as text, 100 would come before 25 and 9.5 would
    // come last, so the order shows whether they are numbers.
    const double energies[] = {10.2, 25, 100, -3.1, 9.5};
    std::string text;
    for (int i = 0; i < 5; ++i) {
        char energy[32];
        std::snprintf(energy, sizeof energy, "%g", energies[i]);
        std::string items = "> <MMFF_E>\n" + std::string(energy) + "\n\n";
        // Only the first record carries these: a value of two lines, one with markup characters,
        // and a word that a number parser could accept.
        if (i == 0)
            items += "> <ID>\nQV-0001\n\n> <Comment>\nfirst line\nsecond line\n\n"
                     "> <Supplier>\nAcme & Sons <tm>\n\n> <Activity>\nNaN\n\n";
        // A drawing (flat under "2D"), a planar geometry (flat under "3D")
        // and geometries.
        const bool flat = i == 1 || i == 2;
        text += SdRecord(i == 0 ? longTitle : "mol" + std::to_string(i), i == 1 ? "2D" : "3D", flat,
                         items);
    }
    WriteFileText(Path("in.sdf"), text);

    CQuorDoc document;
    // Answers are queued before the call that asks for them. One question is expected for the
    // whole file, and the refusal is why the second record must still be 2D when written.
    m_answers.Queue("No"); // no conversion of the drawing
    ASSERT_TRUE(document.Open(Path("in.sdf")));
    ASSERT_EQ(document.MoleculeCount(), 5);
    ASSERT_EQ(m_answers.Asked().size(), 1u);
    EXPECT_EQ(m_answers.Asked()[0].m_text, "Auto convert 2D models to 3D?\n");

    // The number item is a number: it sums and sorts as one.
    document.m_sheet.m_titles.SetRule("MMFF_E", "=");
    const std::vector<CValue> sums = ColumnValues(document, "MMFF_E", "=@sum(MMFF_E)");
    ASSERT_EQ(sums[0].GetType(), CValue::kNumber);
    EXPECT_NEAR(sums[0].GetNumber(), 141.6, 1e-9);
    const std::vector<CValue> relative = ColumnValues(document, "MMFF_E", "=MMFF_E-@min(MMFF_E)");
    ASSERT_EQ(relative[2].GetType(), CValue::kNumber);
    EXPECT_NEAR(relative[2].GetNumber(), 103.1, 1e-9);
    // The empty rule makes each row use the rule its molecule got from the file, so this reads
    // back the imported values themselves.
    std::vector<CValue> own = ColumnValues(document, "MMFF_E", "");
    std::stable_sort(own.begin(), own.end(), SortValueAscending);
    std::vector<double> sorted;
    // A value that is not a number becomes 1e300, so it shows up as a wrong entry in the
    // comparison instead of being read as a number.
    for (const CValue& value : own)
        sorted.push_back(value.GetType() == CValue::kNumber ? value.GetNumber() : 1e300);
    EXPECT_EQ(sorted, (std::vector<double>{-3.1, 9.5, 10.2, 25, 100}));
    // Other texts stay texts.
    EXPECT_STREQ(document.GetMolecule(0)->m_rules.FindRule("ID"), "='QV-0001'");
    EXPECT_STREQ(document.GetMolecule(0)->m_rules.FindRule("Activity"), "='NaN'");

    m_answers.Queue("accept"); // all molecules
    m_answers.Queue("OK");
    ASSERT_EQ(SaveDocument(document, Path("out.sdf"), false), 1);
    const std::string written = ReadFileText(Path("out.sdf"));
    // The third record is flat but was marked 3D and must stay so: the dimension has to come from
    // what was read, not from whether all heights are zero.
    EXPECT_EQ(Dimensions(written), (std::vector<std::string>{"3D", "2D", "3D", "3D", "3D"}));
    const auto [status, output] = RunCheck("sd", Path("in.sdf"), Path("out.sdf"));
    EXPECT_EQ(status, 0) << output;

    // Kept in a document of either form, reopened and saved again: the same.
    for (const DocumentForm form : {DocumentForm::Directory, DocumentForm::Compound}) {
        SCOPED_TRACE(FormExtension(form));
        // The file style must match the extension and be set before the save: 1 goes with the
        // directory form, 0 with the compound form.
        GetPreferences().m_fileStyle = form == DocumentForm::Directory ? 1 : 0;
        const std::string stored = Path(std::string("kept") + FormExtension(form));
        ASSERT_EQ(SaveDocument(document, stored, false), 1);
        CQuorDoc reopened;
        ASSERT_TRUE(reopened.Open(stored));
        m_answers.Queue("accept");
        m_answers.Queue("OK");
        const std::string again = Path(std::string("again") + FormExtension(form) + ".sdf");
        ASSERT_EQ(SaveDocument(reopened, again, false), 1);
        EXPECT_EQ(Dimensions(ReadFileText(again)), Dimensions(written));
        // The second export is judged against the first input, not against the first export, so a
        // loss shared by both exports cannot pass.
        const auto [againStatus, againOutput] = RunCheck("sd", Path("in.sdf"), again);
        EXPECT_EQ(againStatus, 0) << againOutput;
    }
}

TEST_P(CPdbPlacesTest, ResiduePlacesSurviveTheDocumentAndComeBackInTheExport)
{
    GetPreferences().m_fileStyle = GetParam() == DocumentForm::Directory ? 1 : 0;
    // The smallest file that shows it, and one of many waters in three chains.
    std::string waters = "ATOM      1  N   ALA A   1       0.000   0.000   0.000  1.00  0.00"
                         "           N\n"
                         "ATOM      2  CA  ALA A   1       1.458   0.000   0.000  1.00  0.00"
                         "           C\n";
    const char chains[] = {'A', 'B', ' '};
    for (int i = 0; i < 45; ++i) {
        char line[96];
        // Two waters in a row share a number and differ by insertion code, while the chain changes
        // with every water. For i = 4 this gives chain B, residue 302 with no code; for i = 5 a
        // blank chain and 302A. A place is kept only if chain, number and code all survive.
        std::snprintf(line, sizeof line,
                      "HETATM%5d  O   HOH %c%4d%c      %6.3f  %6.3f   5.000  1.00  0.00"
                      "           O\n",
                      i + 3, chains[i % 3], 300 + i / 2, i % 2 == 1 ? 'A' : ' ', 3.0 * (i % 9),
                      3.0 * (i / 9));
        waters += line;
    }
    // The waters end at serial 47 and these atoms go on at 50, so the serials have a gap.
    waters += "HETATM   50  C1  XYZ B 201      20.000  20.000  20.000  1.00  0.00           C\n"
              "HETATM   51  O1  XYZ B 201      21.400  20.000  20.000  1.00  0.00           O\n"
              "END\n";
    const std::pair<std::string, std::string> files[] = {
        {"small.pdb",
         "ATOM      1  N   ALA A   1       0.000   0.000   0.000  1.00  0.00           N\n"
         "ATOM      2  CA  ALA A   1       1.458   0.000   0.000  1.00  0.00           C\n"
         "HETATM    3  O   HOH A 101       5.000   0.000   0.000  1.00  0.00           O\n"
         "HETATM    4  O   HOH A 102       8.000   0.000   0.000  1.00  0.00           O\n"
         "HETATM    5  C1  XYZ B 201      12.000   0.000   0.000  1.00  0.00           C\n"
         "END\n"},
        {"waters.pdb", waters}};
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        WriteFileText(Path(name), content);
        const std::string stored = Path(name + FormExtension(GetParam()));
        {
            // The first document is closed and destroyed before the stored one is opened, so the
            // export below can only draw on what was saved.
            CQuorDoc document;
            ASSERT_TRUE(document.Open(Path(name)));
            ASSERT_EQ(document.MoleculeCount(), 1);
            ASSERT_EQ(SaveDocument(document, stored, false), 1);
            document.CloseStorage();
        }
        CQuorDoc reopened;
        ASSERT_TRUE(reopened.Open(stored));
        ASSERT_EQ(reopened.MoleculeCount(), 1);
        const std::string exported = Path("exported_" + name);
        // One answer is enough here, whereas the SD export above is given two.
        m_answers.Queue("OK");
        ASSERT_EQ(SaveDocument(reopened, exported, false), 1);
        const auto [status, output] = RunCheck("pdb", Path(name), exported);
        EXPECT_EQ(status, 0) << output;
    }
}

// FormName supplies the suffixes Directory and Compound, so a failure names the storage form it
// belongs to.
INSTANTIATE_TEST_SUITE_P(BothForms, CPdbPlacesTest,
                         ::testing::Values(DocumentForm::Directory, DocumentForm::Compound),
                         FormName);
