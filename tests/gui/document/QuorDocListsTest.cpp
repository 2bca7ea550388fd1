/*
 * Checks how a document of molecules is written as a list directory, as a block of settings text
 * and as an xyz list, and how the directory and the block read back. Documents are filled through
 * AddWater, so their molecules differ by name and not by atoms, and the results are judged by file
 * names, file text or the fields of a second document. The settings block passes between documents
 * through memory streams, in SettingsText and ReadSettings. Where a message box is expected, its
 * answer has to be queued before the call that raises it, and the recorded text is compared
 * afterwards.
 */
#include "gui/document/QuorDoc.h"

#include "DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "core/molecule/Molecule.h"
#include "gui/document/SaveDocument.h"

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

// The path is assigned last and directly, so names such as "../x" or one with quotes reach the
// writers unaltered, whatever NewMolecule and the read have set. The document keeps the molecule,
// so the reference must not outlive it.
CMolecule& AddWater(CQuorDoc& document, const std::string& name)
{
    CMolecule* pMolecule = document.NewMolecule(-1, name, true);
    ReadXyz(*pMolecule, kWaterXyz);
    pMolecule->m_path = name; // the name exactly as given
    return *pMolecule;
}

// Lists direct entries only, files and directories alike, so Contents counts as one name whatever
// it holds. The set makes comparisons independent of the order of iteration, which
// directory_iterator leaves unspecified.
std::set<std::string> FilesIn(const std::string& directory)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

std::string SettingsText(CQuorDoc& document)
{
    CStream stream;
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_TRUE(stream.OpenMemory());
    document.WriteGlobalSettings(stream);
    // The text is copied by its size, not up to a zero byte, while the stream that holds the data
    // is still alive.
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
}

void ReadSettings(CQuorDoc& document, const std::string& text)
{
    CStream stream;
    // A failing ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(stream.WriteText(text));
    // Writing leaves the position behind the text, so a read without the rewind would start at the
    // end and find nothing.
    stream.Rewind();
    document.ReadGlobalSettings(stream);
}

// GoogleTest builds a new fixture for each test, so files, queued answers and collected messages
// do not carry over from one test to the next.
class CListTest : public ::testing::Test
{
protected:
    CConfigHomeGuard m_config;
    CTempDir m_dir;
    CQueuedAnswers m_answers;
    CMsgStack m_messages;
};

} // namespace

// The rows cover where the text in listoutput comes from. A list file alone becomes listoutput, an
// existing listoutput wins over the list file, and with neither it reads as empty. In the first
// two rows the file named like the directory has to be gone afterwards.
TEST_F(CListTest, TheListFileMovesToTheOutputOrGoes)
{
    const struct
    {
        bool listFile;
        bool output;
        const char* outputText;
    } cases[] = {{true, false, "from the runner"}, {true, true, "kept"}, {false, false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outputText);
        const std::string path = m_dir / "Ligands.qlst";
        // The rows share one path, so the directory is cleared first. Otherwise the third row
        // would still find "kept" from the second. On the first pass nothing exists yet, which
        // remove_all accepts.
        fs::remove_all(path);
        fs::create_directory(path);
        if (c.listFile)
            WriteFileText(path + "/Ligands.qlst", "from the runner");
        if (c.output)
            WriteFileText(path + "/listoutput", "kept");
        CQuorDoc document;
        AddWater(document, "water");
        EXPECT_EQ(document.WriteListDirectory(path, m_messages), 1);
        EXPECT_FALSE(fs::exists(path + "/Ligands.qlst"));
        EXPECT_EQ(ReadFileText(path + "/listoutput"), c.outputText);
        EXPECT_TRUE(fs::is_regular_file(path + "/water.qmol"));
        EXPECT_TRUE(fs::is_regular_file(path + "/sheet"));
        EXPECT_NE(ReadFileText(path + "/Contents/Info.plist").find("Quorvat Molecule List"),
                  std::string::npos);
    }
}

TEST_F(CListTest, ARemovedMoleculeLosesItsFileAndOtherFilesStay)
{
    const std::string path = m_dir / "list.qlst";
    CQuorDoc document;
    AddWater(document, "a");
    AddWater(document, "b");
    ASSERT_EQ(document.WriteListDirectory(path, m_messages), 1);
    WriteFileText(path + "/notes.txt", "mine");
    // Index 1 is "b", as molecules are appended in the order they are added. The next write goes
    // into the same directory and has to drop b.qmol, while notes.txt, which no write created,
    // stays.
    document.DeleteMolecule(1, false);
    ASSERT_EQ(document.WriteListDirectory(path, m_messages), 1);
    EXPECT_EQ(FilesIn(path),
              (std::set<std::string>{"Contents", "a.qmol", "listoutput", "notes.txt", "sheet"}));
}

TEST_F(CListTest, AFileAtThePathGives421)
{
    WriteFileText(m_dir / "file.qlst", "x");
    CQuorDoc document;
    AddWater(document, "a");
    // The path is taken by a regular file, so the result is 421 instead of the 1 of a successful
    // write, and the file keeps its content.
    EXPECT_EQ(document.WriteListDirectory(m_dir / "file.qlst", m_messages), 421);
    EXPECT_EQ(ReadFileText(m_dir / "file.qlst"), "x");
}

// Slashes in a name become underscores: "a/b" gives a_b.qmol and "../x" gives .._x.qmol. The name
// ".." has no slash to replace and gets an underscore in front, which gives "_..", and with the
// extension _...qmol.
TEST_F(CListTest, MoleculeNamesNeverLeaveTheDirectory)
{
    const std::string path = m_dir / "safe.qlst";
    CQuorDoc document;
    AddWater(document, "a/b");
    AddWater(document, "../x");
    AddWater(document, "..");
    // The second pass writes over the first and has to arrive at the same files, with no renamed
    // copies added and no current file removed.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(document.WriteListDirectory(path, m_messages), 1);
        // The parent directory may hold the list directory alone; a file written for "../x"
        // without the replacement would show up here.
        EXPECT_EQ(FilesIn(m_dir.Path()), std::set<std::string>{"safe.qlst"});
        EXPECT_EQ(FilesIn(path), (std::set<std::string>{"Contents", "a_b.qmol", ".._x.qmol",
                                                        "_...qmol", "listoutput", "sheet"}));
    }
    // The block keeps the names as they are.
    const std::string sheet = ReadFileText(path + "/sheet");
    EXPECT_NE(sheet.find("\"a/b\"\n"), std::string::npos);
    EXPECT_NE(sheet.find("\"../x\"\n"), std::string::npos);
}

TEST_F(CListTest, TheSettingsBlockKeepsTheSwitchesBothWays)
{
    // The four low bits give every combination of the switches. For example, 5 is binary 0101 and
    // sets calculation and model while surfaces and coupling are 0.
    for (int bits = 0; bits < 16; ++bits) {
        SCOPED_TRACE(bits);
        CQuorDoc written;
        AddWater(written, "a");
        written.m_globalCalc = bits & 1;
        written.m_globalSurf = (bits >> 1) & 1;
        written.m_globalModel = (bits >> 2) & 1;
        written.m_coupled = (bits >> 3) & 1;
        CQuorDoc read;
        // The reading document starts with each switch reversed, so one that is not written or not
        // read back fails the comparison instead of matching by its default.
        read.m_globalCalc = 1 - written.m_globalCalc;
        read.m_globalSurf = 1 - written.m_globalSurf;
        read.m_globalModel = 1 - written.m_globalModel;
        read.m_coupled = 1 - written.m_coupled;
        ReadSettings(read, SettingsText(written));
        EXPECT_EQ(read.m_globalCalc, written.m_globalCalc);
        EXPECT_EQ(read.m_globalSurf, written.m_globalSurf);
        EXPECT_EQ(read.m_globalModel, written.m_globalModel);
        EXPECT_EQ(read.m_coupled, written.m_coupled);
    }
    CQuorDoc document;
    // NO gives 0 and YES gives 1. GLOBALMODEL with nothing after the equals sign ends as 1.
    // DECOUPLE is the reverse of m_coupled, so OFF means 1 here and YES below means 0.
    ReadSettings(document, "GLOBALCALC=NO\nGLOBALSURF=YES\nGLOBALMODEL=\nDECOUPLE=OFF\n");
    EXPECT_EQ(document.m_globalCalc, 0);
    EXPECT_EQ(document.m_globalSurf, 1);
    EXPECT_EQ(document.m_globalModel, 1);
    EXPECT_EQ(document.m_coupled, 1);
    ReadSettings(document, "DECOUPLE=YES\n");
    EXPECT_EQ(document.m_coupled, 0);
}

TEST_F(CListTest, TheBlockListsTheSelectionAndTheOrder)
{
    CQuorDoc document;
    AddWater(document, "plain");
    AddWater(document, "say \"hi\"");
    // AddWater asks for the focus with each molecule, so without this line the last one would be
    // listed under SELECTED.
    document.SetFocusIndex(0);
    const std::string text = SettingsText(document);
    // SELECTED names the focus molecule alone, while the ordering section names both in document
    // order. Quotes inside a name are written with a backslash before them.
    EXPECT_EQ(text, "MULTIPLE=OFF\nANIMATE=OFF\nGLOBALCALC=ON\nGLOBALSURF=ON\nGLOBALMODEL=ON\n"
                    "DECOUPLE=OFF\nSELECTED\n\"plain\"\nENDSELECTED\nENCODING=8000100\n"
                    "BEGIN_SHEET_ORIGIN\n\"\"Label\"\"\nEND_SHEET_ORIGIN\n"
                    "BEGIN_MOLECULE_ORDERING\n\"plain\"\n\"say \\\"hi\\\"\"\n"
                    "END_MOLECULE_ORDERING\n");
}

TEST_F(CListTest, AListDirectoryReadsBackInItsOrder)
{
    const std::string path = m_dir / "round.qlst";
    {
        CQuorDoc document;
        // The names are added against the alphabet, so a reader that went by file name order would
        // swap them.
        AddWater(document, "zeta");
        AddWater(document, "alpha");
        document.m_globalSurf = 0;
        document.m_sheet.m_titles.SetRuleStr("Mass", "=MW()");
        document.m_sheet.m_labels.SetRuleStr("Mean", "");
        ASSERT_TRUE(document.m_sheet.m_calculator.SetCellRule("Mass", "Mean", "=AVG(Mass)"));
        document.GetMolecule(0)->m_geometry.SetOptions(0x4000, 0);
        document.GetMolecule(1)->m_geometry.SetOptions(0x4000, 0);
        // The export reports where it went and keeps the document's own path.
        m_answers.Queue("OK");
        ASSERT_EQ(SaveDocument(document, path, false), 1);
        EXPECT_TRUE(document.m_pathStem.empty());
        // The text starts with a space because no document name stands before it.
        EXPECT_EQ(m_answers.Asked().back().m_text, " exported to " + path + "\n");
    }
    CQuorDoc read;
    ASSERT_EQ(read.ReadListDirectory(path), 1);
    ASSERT_EQ(read.MoleculeCount(), 2);
    EXPECT_EQ(read.GetMolecule(0)->GetPath(), "zeta");
    EXPECT_EQ(read.GetMolecule(1)->GetPath(), "alpha");
    EXPECT_EQ(read.GetMolecule(0)->NumberOfAtoms(), 3);
    EXPECT_EQ(read.m_globalSurf, 0);
    EXPECT_TRUE(read.m_changed);
    ASSERT_EQ(read.m_sheet.m_titles.Count(), 1);
    EXPECT_STREQ(read.m_sheet.m_titles.GetKey(0), "Mass");
    EXPECT_STREQ(read.m_sheet.m_titles.GetRule(0), "=MW()");
    EXPECT_STREQ(read.m_sheet.m_calculator.FindCellRule("Mass", "Mean"), "=AVG(Mass)");
    EXPECT_EQ(read.ReadListDirectory(m_dir / "missing.qlst"), 0);
}

TEST_F(CListTest, AListFileOpensTheMoleculesOfItsDirectory)
{
    // Each row: the folder holding the molecule files and a list file named
    // directly, and the path a later save goes to.
    const struct
    {
        const char* folder;
        const char* stem; // empty: the save asks where
    } cases[] = {{"saved.qlst", "saved"}, {"plain", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = m_dir / c.folder;
        {
            CQuorDoc document;
            AddWater(document, "zeta");
            AddWater(document, "alpha");
            document.m_globalSurf = 0;
            ASSERT_EQ(document.WriteListDirectory(folder, m_messages), 1);
        }
        // With the sheet renamed, the list file that is opened lies inside the folder with the
        // molecule files. Only a folder with the list extension gives a path to save to:
        // saved.qlst yields the stem "saved", plain yields none.
        fs::rename(folder + "/sheet", folder + "/named.qlst");
        CQuorDoc read;
        ASSERT_TRUE(read.Open(folder + "/named.qlst"));
        ASSERT_EQ(read.MoleculeCount(), 2);
        EXPECT_EQ(read.GetMolecule(0)->GetPath(), "zeta");
        EXPECT_EQ(read.GetMolecule(1)->GetPath(), "alpha");
        EXPECT_EQ(read.m_globalSurf, 0);
        EXPECT_EQ(read.m_pathStem, c.stem[0] != '\0' ? m_dir / c.stem : std::string());
        if (c.stem[0] != '\0')
            EXPECT_EQ(read.m_extension, ".qlst");
    }
    // A list directory reached through a link reads as the directory itself.
    fs::create_directory_symlink(m_dir / "saved.qlst", m_dir / "link.qlst");
    CQuorDoc linked;
    EXPECT_EQ(linked.ReadListDirectory(m_dir / "link.qlst"), 1);
    // The sheet of this directory was renamed above, and the read still finds both molecules.
    EXPECT_EQ(linked.MoleculeCount(), 2);
    EXPECT_TRUE(m_answers.Asked().empty());
}

TEST_F(CListTest, SavingAnOpenListReportsASaveNotAnExport)
{
    const std::string folder = m_dir / "mylist.qlst";
    {
        CQuorDoc document;
        AddWater(document, "zeta");
        ASSERT_EQ(document.WriteListDirectory(folder, m_messages), 1);
    }
    fs::rename(folder + "/sheet", folder + "/named.qlst");
    CQuorDoc read;
    ASSERT_TRUE(read.Open(folder + "/named.qlst"));
    ASSERT_EQ(read.m_extension, ".qlst");
    m_answers.Queue("OK");
    // An empty path saves to the document's own place, here the stem plus ".qlst", which is the
    // folder and not named.qlst. An explicit path gives the "exported to" text instead.
    ASSERT_EQ(SaveDocument(read, "", false), 1);
    ASSERT_FALSE(m_answers.Asked().empty());
    EXPECT_EQ(m_answers.Asked().back().m_text, read.m_name + " saved to " + folder + "\n");
}

TEST_F(CListTest, AFileThatIsNoListIsRefusedWithAMessage)
{
    const std::string path = m_dir / "notes.qlst";
    WriteFileText(path, "INPUT=\n");
    CQuorDoc document;
    m_answers.Queue("OK");
    EXPECT_EQ(document.ReadListDirectory(path), 0);
    ASSERT_EQ(m_answers.Asked().size(), 1u);
    EXPECT_EQ(m_answers.Asked()[0].m_text, "\"" + path + "\" is not a molecule list.\n");
    EXPECT_EQ(document.MoleculeCount(), 0);
}

TEST_F(CListTest, AQmolFileThatCannotBeOpenedIsReportedAndAddsNothing)
{
    CQuorDoc document;
    m_answers.Queue("OK");
    EXPECT_EQ(document.ReadQmolFile(m_dir / "missing.qmol"), 0);
    ASSERT_EQ(m_answers.Asked().size(), 1u);
    EXPECT_EQ(m_answers.Asked()[0].m_text, "Unable to open " + m_dir / "missing.qmol" + "\n");
    EXPECT_EQ(document.MoleculeCount(), 0);
}

// The last energy is the one reported, times 627.51 for KCAL and then times 4.184 for KJ. For
// "low", -0.5 gives -313.755 and -1312.75092; for "high", 0.0123 gives 7.71837 and 32.29367.
// Without energies the title is the bare name.
TEST_F(CListTest, TheXyzListCarriesHeatsOfFormation)
{
    CQuorDoc document;
    AddWater(document, "low").m_geometry.m_energies = {-0.5};
    AddWater(document, "high").m_geometry.m_energies = {0.0, 0.0123};
    AddWater(document, "none");
    const std::string path = m_dir / "heats.jxyz";
    ASSERT_EQ(document.WriteJXYZ(path, m_messages), 1);
    const std::string text = ReadFileText(path);
    EXPECT_NE(text.find("3\nlow HEAT OF FORMATION = -313.75500 KCAL = -1312.75092 KJ\n"),
              std::string::npos);
    EXPECT_NE(text.find("high HEAT OF FORMATION =  7.71837 KCAL =  32.29367 KJ\n"),
              std::string::npos);
    EXPECT_NE(text.find("3\nnone\nO                0.0000      0.0000      0.0000\n"),
              std::string::npos);
    EXPECT_NE(text.find("H               -0.2400      0.9300      0.0000\n"), std::string::npos);
    // The folder does not exist. The failure returns 0 and goes to the message stack, not to a
    // box, and as the only entry it shows that the successful write above reported nothing.
    EXPECT_EQ(document.WriteJXYZ(m_dir / "missing/heats.jxyz", m_messages), 0);
    ASSERT_EQ(m_messages.Count(), 1u);
    EXPECT_EQ(m_messages.Text(0), "Unable to open " + m_dir / "missing/heats.jxyz");
}
