/*
 * Checks how files of many kinds become molecules of a document: first how the kind is found from
 * extension, content or directory, then what Open, AppendMolecules and the single importers make
 * of it. Most tests write a small file into the fixture's directory, queue the answers for the
 * dialogs they expect, open the file and compare names, atom counts, focus and the exact message
 * text. Broken input is a main concern: a bad record, line or frame costs itself alone and is
 * named, and a file that yields nothing opens no document. The answers must be queued before the
 * call that shows the dialogs.
 */
#include "gui/document/QuorDoc.h"

#include "FileContents.h"
#include "ImportTestSupport.h"
#include "core/fileio/ImportFile.h"
#include "core/model/Center.h"
#include "core/model/EntityArena.h"
#include "core/model/Link.h"
#include "core/model/ToolModes.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/Generic.h"
#include "gui/document/QuorExchange.h"

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// The model bits that a flat structure gets when the user declines the conversion to 3-D;
// TestModelBits gives nonzero when they are set.
constexpr uint32_t kLineModel = 0x1000000;

class CQuorDocImportTest : public CImportTestBase
{
protected:
    // Three small molecules without titles, so the readers' default names show.
    std::vector<std::unique_ptr<CMolecule>> Untitled(bool flat = false)
    {
        // Ethanol, acetic acid and cyclopropane with empty titles. With flat set, each is
        // flattened, so that the SD writer gives a drawing.
        std::vector<std::unique_ptr<CMolecule>> molecules;
        for (const char* smiles : {"CCO", "CC(=O)O", "C1CC1"}) {
            molecules.push_back(MoleculeFromSmiles(smiles, ""));
            if (flat)
                Flatten(*molecules.back());
        }
        return molecules;
    }

    // The format is passed explicitly, so the name may have any extension; one test writes a
    // picture as picture.bin to have it found by content.
    std::string WritePng(const std::string& name)
    {
        const std::string path = Path(name);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns a string.
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }
};

TEST_F(CQuorDocImportTest, KindsByPluginExtensionStorageContentAndDirectory)
{
    // The expected kinds hold without an import plugin; a loaded one could claim a file before the
    // built-in tests see it.
    ASSERT_FALSE(g_importPlugin.IsLoaded());
    std::string molfile;
    {
        const auto molecules = Untitled();
        CStream stream;
        ASSERT_TRUE(stream.OpenMemory());
        ASSERT_TRUE(WriteSDRecord(*molecules[0], stream));
        // The text is copied out while the memory stream still exists, as the data pointer belongs
        // to the stream.
        molfile.assign(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
    }
    // The content is no molfile, but the extension, here in upper case, is enough for the SD kind.
    WriteFileText(Path("x.SDF"), "not looked at\n");
    WriteFileText(Path("molecule.txt"), molfile);
    WriteFileText(Path("zod_claimed.sdf"), molfile);
    // The .qlst and .qmol extensions are confirmed by content. A molfile named .qlst is found to
    // be a molfile, 14, and not a list, 26.
    WriteFileText(Path("notalist.qlst"), molfile);
    WriteFileText(Path("list.qlst"), "MULTIPLE=3\n");
    WriteFileText(Path("ordered.QLST"), "KEY=1\nBEGIN_MOLECULE_ORDERING=\n");
    WriteFileText(Path("one.qmol"), "INPUT=water\n");
    // The same INPUT line counts in one.qmol, where it comes first, but not here after a title
    // line, so this file is unknown.
    WriteFileText(Path("notone.qmol"), "TITLE\nINPUT=water\n");
    WriteFileText(Path("names.Smiles"), "CCO\n");
    WriteFileText(Path("junk.bin"), "nothing to see\n");
    // What makes the directory a document is the _quorvat entry: "data" has it and gives 12, while
    // "inputonly" has just the input file and gives 28.
    std::filesystem::create_directories(Path("data/_quorvat"));
    WriteFileText(Path("data/input"), "x\n");
    std::filesystem::create_directories(Path("inputonly"));
    WriteFileText(Path("inputonly/input"), "x\n");
    const std::string png = WritePng("picture.bin");

    // The a.* paths name files that do not exist, so for those kinds the extension decides without
    // opening anything. missing.txt has no known extension and no content to test, which leaves
    // 28, the unknown kind. ".db" is taken as an extension, but "db" without the dot is not.
    const std::pair<std::string, int> cases[] = {{Path("x.SDF"), 14},
                                                 {Path("molecule.txt"), 14},
                                                 {Path("zod_claimed.sdf"), 14},
                                                 {Path("notalist.qlst"), 14},
                                                 {Path("list.qlst"), 26},
                                                 {Path("ordered.QLST"), 26},
                                                 {Path("one.qmol"), 27},
                                                 {Path("notone.qmol"), 28},
                                                 {Path("names.Smiles"), 17},
                                                 {Path("a.smi"), 17},
                                                 {Path("a.XYZ"), 18},
                                                 {Path("a.tgf"), 16},
                                                 {Path("a.skc"), 15},
                                                 {Path("a.db"), 9},
                                                 {Path("a.qventry"), 13},
                                                 {Path("a.cdx"), 23},
                                                 {png, 24},
                                                 {Path("junk.bin"), 28},
                                                 {Path("data"), 12},
                                                 {Path("inputonly"), 28},
                                                 {Path("missing.txt"), 28},
                                                 {".db", 9},
                                                 {"db", 28}};
    for (const auto& [path, type] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(CQuorDoc::GetImportType(path), type);
    }
}

// The document names a file by the table's open extensions, and a file of no known extension
// by the same content tests as the core's import: one code means one kind on both sides.
TEST_F(CQuorDocImportTest, DocumentAndCoreNameEveryKindAlike)
{
    // These two kinds also need fitting content, so the files must exist before the loop; for the
    // other extensions the path alone is enough.
    WriteFileText(Path("a.qlst"), "KEY=1\nBEGIN_MOLECULE_ORDERING=\n");
    WriteFileText(Path("a.qmol"), "INPUT=water\n");
    for (const CFileKind* pKind : FileKindsByOpenRank()) {
        for (std::string_view extension : pKind->openExtensions) {
            // An empty entry in the table would give the bare path "a", which names no kind.
            if (extension.empty())
                continue;
            const std::string path = Path("a" + std::string(extension));
            SCOPED_TRACE(path);
            EXPECT_EQ(CQuorDoc::GetImportType(path), pKind->code);
        }
    }
    // The name sample.dat says nothing, so the content has to decide. The last row fits no test
    // and must come out unknown on both sides.
    const std::pair<std::string, FileTypeCode> contents[] = {
        {"x\nENDCART\n", kFileTypeInputText},     {"   2 MOL  water\n", kFileTypeSybylMol},
        {"@<TRIPOS>MOLECULE\n", kFileTypeSybylMol2}, {"1\n  16     0 0\n", kFileTypeMacroModel},
        {"HETATM    1  O\n", kFileTypePdb},         {"x\nM  END\n", kFileTypeMolfile},
        {"##TITLE= x\n", kFileTypeJcamp},          {"VjCD0100", kFileTypeCdx},
        {"Qani\x01", kFileTypeExchange},            {"nothing known\n", kFileTypeUnknown}};
    for (const auto& [content, code] : contents) {
        SCOPED_TRACE(content);
        WriteFileText(Path("sample.dat"), content);
        CStream stream;
        ASSERT_TRUE(stream.OpenFile(Path("sample.dat"), "r"));
        // The core works on an open stream and the document on a path; comparing both with the
        // same code shows that they agree.
        EXPECT_EQ(DetectFileType(stream), code);
        EXPECT_EQ(CQuorDoc::GetImportType(Path("sample.dat")), code);
    }
}

TEST_F(CQuorDocImportTest, MultiMoleculeFilesOpenWithTheirDefaultNamesInViewMode)
{
    struct Case
    {
        std::string file;
        MoleculeWriter write;
        std::vector<std::string> names;
    };
    // The default numbers start at 1 for SD and MOL2 but at 0 for the two sketch formats, so three
    // molecules end at M0003 or at M0002.
    const Case cases[] = {
        {"three.sdf", WriteSDRecord, {"M0001", "M0002", "M0003"}},
        {"three.tgf",
         [](CMolecule& m, CStream& s) { return m.WriteSketchText(s); },
         {"M0000", "M0001", "M0002"}},
        {"three.skc",
         [](CMolecule& m, CStream& s) { return m.WriteSketch(s); },
         {"M0000", "M0001", "M0002"}},
        {"three.mol2",
         [](CMolecule& m, CStream& s) { return m.WriteSybylMol2(s); },
         {"M0001", "M0002", "M0003"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteMolecules(Path(c.file), Untitled(), c.write);
        CQuorDoc document;
        ASSERT_TRUE(document.Open(Path(c.file)));
        EXPECT_EQ(MoleculeNames(document), c.names);
        // The entry names, by which a document stores its molecules, are the same as the shown
        // names here. In a SMILES list they can differ.
        EXPECT_EQ(EntryNames(document), c.names);
        for (int i = 0; i < document.MoleculeCount(); ++i)
            EXPECT_EQ(document.GetMolecule(i)->GetMode(), MODE_VIEW);
        EXPECT_EQ(document.GetMolecule(0)->NumberOfAtoms(), 9);
        EXPECT_EQ(document.FocusIndex(), 0);
        // An imported list counts as changed and has no path to save to, so a later save cannot
        // simply overwrite the imported file.
        EXPECT_TRUE(document.m_changed);
        EXPECT_TRUE(document.m_pathStem.empty());
    }
}

// The molecules of one imported file share the blocks of one entity arena,
// themselves as well as their atoms and bonds: each is still the molecule
// its record gives read on its own (on the heap), atom by atom and bond by
// bond, over public SD and SMILES sets.
TEST_F(CQuorDocImportTest, ListFilesReadIntoSharedBlocksGiveTheSameMolecules)
{
    // Both sets come from the installed RDKit data, not from the test directory, so the packages
    // that hold them are needed to run this test.
    const std::string sd = "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf";
    std::ifstream nci("/usr/share/RDKit/Data/NCI/first_5K.smi");
    std::vector<std::string> lines;
    std::string smilesText;
    // The size is tested before getline, so exactly 60 lines are taken. The SMILES ends at the
    // tab; in a line without one, find gives npos and substr keeps the whole line.
    for (std::string line; lines.size() < 60 && std::getline(nci, line);) {
        lines.push_back(line.substr(0, line.find('\t')));
        smilesText += line + "\n";
    }
    ASSERT_EQ(lines.size(), 60u) << "rdkit-data is missing";
    const std::string smi = Path("nci.smi");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the document opens the file.
    std::ofstream(smi) << smilesText;

    // Compares a molecule of the imported file with the same record read alone. A failed ASSERT
    // leaves this lambda but not the loop around it, so the remaining molecules are still
    // compared.
    auto same = [](const CMolecule& imported, const CMolecule& alone) {
        EXPECT_TRUE(CEntityArena::IsInBlock(&imported));
        const CGeometry& a = imported.m_geometry;
        const CGeometry& b = alone.m_geometry;
        ASSERT_EQ(a.m_atoms.size(), b.m_atoms.size());
        ASSERT_EQ(a.m_links.size(), b.m_links.size());
        EXPECT_EQ(a.m_metas.size(), b.m_metas.size());
        // Bonds point at their atoms, and the addresses differ between the two molecules. The maps
        // turn an address into the atom's position, which can be compared.
        std::map<const CCenter*, std::size_t> indexA;
        std::map<const CCenter*, std::size_t> indexB;
        for (std::size_t i = 0; i < a.m_atoms.size(); ++i) {
            const CCenter& x = *a.m_atoms[i];
            const CCenter& y = *b.m_atoms[i];
            indexA[&x] = indexB[&y] = i;
            EXPECT_TRUE(CEntityArena::IsInBlock(&x)) << i;
            EXPECT_EQ(x.m_name, y.m_name);
            EXPECT_EQ(x.AtomicNumber(), y.AtomicNumber());
            EXPECT_EQ(x.m_massNumber, y.m_massNumber);
            EXPECT_EQ(x.m_formalCharge.Numerator(), y.m_formalCharge.Numerator());
            // Coordinates are compared exactly, without a tolerance, since both sides come from
            // the same text and must give the same numbers.
            EXPECT_EQ(x.GetX(), y.GetX());
            EXPECT_EQ(x.GetY(), y.GetY());
            EXPECT_EQ(x.GetZ(), y.GetZ());
        }
        for (std::size_t i = 0; i < a.m_links.size(); ++i) {
            const CLink& x = *a.m_links[i];
            const CLink& y = *b.m_links[i];
            EXPECT_EQ(x.m_bondType, y.m_bondType) << i;
            // A bond to an atom outside its own molecule would make at() throw instead of
            // comparing equal by chance.
            EXPECT_EQ(indexA.at(x.AtomA()), indexB.at(y.AtomA())) << i;
            EXPECT_EQ(indexA.at(x.AtomB()), indexB.at(y.AtomB())) << i;
        }
    };

    {
        SCOPED_TRACE("SD");
        CQuorDoc document;
        ASSERT_TRUE(document.Open(sd));
        ASSERT_EQ(document.MoleculeCount(), 365);
        // Once the file is open no arena may remain current for the thread, or the molecules read
        // alone below would land in shared blocks as well and the comparison would prove nothing.
        EXPECT_EQ(CEntityArena::ThreadArena(), nullptr);
        CStream stream;
        ASSERT_TRUE(stream.OpenFile(sd, "r"));
        // The stream is read on from record to record, so molecule i is compared with record i.
        // This needs the import to have kept all 365; one left out would shift the ones after it.
        for (int i = 0; i < document.MoleculeCount(); ++i) {
            SCOPED_TRACE(i);
            CMolecule alone("", "");
            int dimension = 3;
            CMsgStack messages;
            ASSERT_TRUE(alone.ReadMolfile(stream, dimension, messages));
            EXPECT_FALSE(CEntityArena::IsInBlock(alone.m_geometry.m_atoms.front().get()));
            same(*document.GetMolecule(i), alone);
        }
    }
    {
        SCOPED_TRACE("SMILES");
        CQuorDoc document;
        ASSERT_TRUE(document.Open(smi));
        ASSERT_EQ(document.MoleculeCount(), static_cast<int>(lines.size()));
        EXPECT_EQ(CEntityArena::ThreadArena(), nullptr);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            CMolecule alone("", "");
            // ReadSmiles returns its error text, so an empty string means success.
            EXPECT_EQ(alone.ReadSmiles(lines[i], ""), "");
            same(*document.GetMolecule(static_cast<int>(i)), alone);
        }
    }
}

// A file that yields no molecule says so, naming the file, and opens no
// document; one read in part keeps what was read and names every problem.
TEST_F(CQuorDocImportTest, SdFilesThatCannotBeReadWholeSayWhyAndEmptyOnesOpenNothing)
{
    const std::string good = "good\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                             "    0.0000    0.0000    1.0000 C   0  0\nM  END\n$$$$\n";
    // A charge code that is no number does not cost the record: the atom is kept without a charge,
    // and the problem is reported with its line.
    const std::string textCharge = "charged\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                                   "    0.0000    0.0000    1.0000 N   0  x\nM  END\n$$$$\n";
    const std::string textCount =
        "bad\n\n\n  a  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n$$$$\n";
    struct Case
    {
        const char* file;
        std::string text;
        int molecules; // 0: the open fails
        std::string message;
    };
    // The rows separate three outcomes: nothing read and the open fails, something read with a
    // message, and something read in silence. Blank lines after the last "$$$$" are not counted as
    // a record, so trailing.sdf gives no message.
    const Case cases[] = {
        {"empty.sdf", "", 0, ": the file holds no molecule"},
        {"blank.sdf", "\n  \n", 0, ": the file holds no molecule"},
        {"counts.sdf", textCount, 0,
         ": 1 of 1 record could not be read and was left out:\nrecord 1 \"bad\", line 4: left "
         "out, count \"  a\" of the counts line is not a number"},
        {"charge.sdf", textCharge, 1,
         ": read with problems:\nrecord 1 \"charged\", line 5: charge code \"  x\" is not a "
         "number; the atom has no charge"},
        {"second.sdf", good + textCount, 1,
         ": 1 of 2 records could not be read and was left out:\nrecord 2 \"bad\", line 11: left "
         "out, count \"  a\" of the counts line is not a number"},
        {"trailing.sdf", good + "\n\n", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFileText(Path(c.file), c.text);
        const size_t asked = m_answers.Asked().size();
        // An answer is queued just when a message is expected; a spare one would be left over for
        // the next case.
        if (!c.message.empty())
            m_answers.Queue("OK");
        CQuorDoc document;
        EXPECT_EQ(document.Open(Path(c.file)), c.molecules > 0);
        EXPECT_EQ(document.MoleculeCount(), c.molecules);
        // Comparing the number of questions, not just the last text, also catches an unexpected
        // message in the silent case.
        ASSERT_EQ(m_answers.Asked().size(), asked + (c.message.empty() ? 0 : 1));
        if (!c.message.empty()) {
            EXPECT_EQ(m_answers.Asked().back().m_text,
                      "\"" + Path(c.file) + "\"" + c.message + "\n");
        }
    }
}

// A record that cannot be read costs that record alone: the records after
// it are read with their data items, and one message names every record left
// out by number and title, and every data item left out.
TEST_F(CQuorDocImportTest, SdRecordsThatCannotBeReadAreLeftOutAndNamedAndTheRestKept)
{
    struct Case
    {
        std::string file;
        std::vector<std::string> names;
        std::vector<std::string> named; // in the message
    };
    const Case cases[] = {
        {QUORVAT_TEST_DATA_DIR "/sd/bad-middle-record.sdf",
         {"a", "c"},
         {"1 of 3 records could not be read and was left out:\nrecord 2 \"b\", line 11: left out, "
          "count \"  x\" of the counts line is not a number"}},
        // The line "$$$$" inside a value ends its record; what follows up to
        // the next "$$$$" is no record, and the one after it is read.
        {QUORVAT_TEST_DATA_DIR "/sd/dollar-value-line.sdf",
         {"a", "c"},
         {"1 of 3 records could not be read and was left out:\nrecord 2 \"l3\", line 12: left "
          "out, the counts line is missing"}},
    };
    // Untitled records keep their default names in order: one left out
    // takes no number.
    const std::string untitled = "\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                                 "    0.0000    0.0000    1.0000 C   0  0\nM  END\n$$$$\n";
    const std::string broken = "\n\n\n  x  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n$$$$\n";
    WriteFileText(Path("untitled.sdf"), untitled + broken + untitled);
    for (const Case& c :
         {cases[0], cases[1],
          Case{Path("untitled.sdf"), {"M0001", "M0002"}, {"record 2, line 11: left out, "}}}) {
        SCOPED_TRACE(c.file);
        // The fixtures' molecules are flat: each asks to be turned into 3-D.
        if (c.file != Path("untitled.sdf")) {
            // Two molecules are kept from each fixture, so two answers are needed before the OK
            // for the message. The atoms of untitled.sdf lie at z = 1.0 and raise no such
            // question.
            m_answers.Queue("No");
            m_answers.Queue("No");
        }
        m_answers.Queue("OK");
        CQuorDoc document;
        ASSERT_TRUE(document.Open(c.file));
        EXPECT_EQ(MoleculeNames(document), c.names);
        ASSERT_FALSE(m_answers.Asked().empty());
        // The message about the records comes after the questions about flat structures, so it is
        // the last one asked.
        const std::string& text = m_answers.Asked().back().m_text;
        for (const std::string& part : c.named)
            EXPECT_NE(text.find(part), std::string::npos) << text;
    }

    // 1,000 records, several damaged in different ways, and items left out.
    auto record = [](int i) {
        std::string text = "r" + std::to_string(i) + "\n\n\n";
        text += i % 250 == 2 ? "  x  0" : "  1  0";
        text += "  0  0  0  0  0  0  0  0999 V2000\n";
        text += i == 500 ? "    x.0000" : "    1.0000";
        // The note's second line starts with ">", as a data header does, but has to stay part of
        // the value, because a blank line ends the item.
        text += "    0.0000    1.0000 C   0  0\nM  END\n> <n>\n" + std::to_string(i) +
                "\n\n> <note>\nline one\n>line two\n\n";
        // Record 700 gets an item without a name and one with a blank value. Both items are left
        // out and reported, but the molecule stays.
        if (i == 700)
            text += "> <>\nno name\n\n> <blank>\n   \n\n";
        return text + "$$$$\n";
    };
    std::string text;
    for (int i = 1; i <= 1000; ++i)
        text += record(i);
    WriteFileText(Path("thousand.sdf"), text);
    // A single OK for a thousand records: the problems are gathered into one message.
    m_answers.Queue("OK");
    CQuorDoc document;
    ASSERT_TRUE(document.Open(Path("thousand.sdf")));
    const std::vector<int> bad = {2, 252, 500, 502, 752};
    ASSERT_EQ(document.MoleculeCount(), 1000 - static_cast<int>(bad.size()));
    // Counts the molecules kept and so falls behind i after a bad record: r3 is found at index 1,
    // since r2 was left out.
    int next = 0;
    for (int i = 1; i <= 1000; ++i) {
        if (std::find(bad.begin(), bad.end(), i) != bad.end())
            continue;
        const CMolecule& molecule = *document.GetMolecule(next++);
        ASSERT_EQ(molecule.GetPath(), "r" + std::to_string(i));
        EXPECT_EQ(molecule.NumberOfAtoms(), 1);
        // FindRule gives the item's value with a leading "="; a value of several lines also comes
        // in quotes.
        EXPECT_STREQ(molecule.m_rules.FindRule("n"), ("=" + std::to_string(i)).c_str());
        EXPECT_STREQ(molecule.m_rules.FindRule("note"), "='line one\n>line two'");
    }
    ASSERT_FALSE(m_answers.Asked().empty());
    const std::string& message = m_answers.Asked().back().m_text;
    // Position 0 is required, so the message must begin with the file and the summary. Record 700
    // is named further on but not counted among the 5, as its molecule was kept.
    EXPECT_EQ(message.find("\"" + Path("thousand.sdf") +
                           "\": 5 of 1000 records could not be read "
                           "and were left out:\n"),
              0u)
        << message;
    for (const int i : bad) {
        const std::string named = "record " + std::to_string(i) + " \"r" + std::to_string(i) + "\"";
        EXPECT_NE(message.find(named + ", line "), std::string::npos) << named;
    }
    EXPECT_NE(message.find("record 700 \"r700\", line "), std::string::npos);
    EXPECT_NE(message.find(": data item without a name; left out"), std::string::npos);
    EXPECT_NE(message.find(": data item \"blank\" with a blank value; left out"),
              std::string::npos);
}

// A MOL2 molecule without its count line costs that molecule alone.
TEST_F(CQuorDocImportTest, Mol2MoleculesThatCannotBeReadAreLeftOutAndNamed)
{
    // Builds a carbon and an oxygen with one bond, so " 2 1" is the right count line; " x y" takes
    // its place in the bad molecule.
    auto molecule = [](const std::string& name, const std::string& counts) {
        return "@<TRIPOS>MOLECULE\n" + name + "\n" + counts +
               "\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n"
               "      1 C1          0.0000    0.0000    0.0000 C.3       1 MOL       0.0000\n"
               "      2 O2          1.4000    0.0000    0.0000 O.3       1 MOL       0.0000\n"
               "@<TRIPOS>BOND\n     1     1     2    1\n";
    };
    // The bad molecule stands in the middle, so the test shows that reading finds the start of the
    // next one again.
    WriteFileText(Path("three.mol2"),
                  molecule("one", " 2 1") + molecule("two", " x y") + molecule("three", " 2 1"));
    m_answers.Queue("OK");
    CQuorDoc document;
    ASSERT_TRUE(document.Open(Path("three.mol2")));
    EXPECT_EQ(MoleculeNames(document), (std::vector<std::string>{"one", "three"}));
    // Index 1 is the molecule "three", which moved up because "two" was left out.
    EXPECT_EQ(document.GetMolecule(1)->NumberOfAtoms(), 2);
    ASSERT_EQ(m_answers.Asked().size(), 1u);
    EXPECT_EQ(m_answers.Asked()[0].m_text,
              "\"" + Path("three.mol2") +
                  "\": 1 of 3 records could not be read and was left out:\nrecord 2 \"two\": left "
                  "out, the molecule \"two\" has no line with its atom and bond counts\n");
}

// An entry file whose last molecule was cut at a record boundary opens with
// the molecules before it; the cut one is refused with a message, not kept
// as the part that was read.
TEST_F(CQuorDocImportTest, EntryFileCutShortKeepsNoPartOfTheCutMolecule)
{
    std::vector<std::unique_ptr<CMolecule>> molecules;
    molecules.push_back(MoleculeFromSmiles("CCO", "ethanol"));
    molecules.push_back(MoleculeFromSmiles("CCCCCCCC", "octane"));
    WriteMolecules(Path("whole.qventry"), molecules,
                   [](CMolecule& m, CStream& s) { return m.WriteToStream(s) == 0; });
    std::string bytes = ReadFileText(Path("whole.qventry"));
    // The octane's body cut just after its first atom record.
    const size_t secondStart = bytes.rfind(std::string("\xB0\x02\x00\xBD", 4));
    const size_t atom = bytes.find(std::string("\x10\x00\x00\xBD", 4), secondStart);
    ASSERT_NE(atom, std::string::npos);
    // The record's length stands in the two bytes after its id, low byte first: 0x40 and 0x01
    // would give 64 + 256 = 320. The casts keep a byte above 127 from turning negative.
    const uint32_t length =
        static_cast<uint8_t>(bytes[atom + 4]) | static_cast<uint8_t>(bytes[atom + 5]) << 8;
    // Cutting at the end of the atom record leaves every remaining record whole, so the loss shows
    // by what is missing and not by a record broken in the middle.
    WriteFileText(Path("cut.qventry"), bytes.substr(0, atom + length));
    m_answers.Queue("OK");
    CQuorDoc document;
    ASSERT_TRUE(document.Open(Path("cut.qventry")));
    EXPECT_EQ(MoleculeNames(document), (std::vector<std::string>{"ethanol"}));
    ASSERT_EQ(m_answers.Asked().size(), 1u);
    // The message gives the one atom that was read, but octane must not appear with it among the
    // molecules.
    EXPECT_NE(m_answers.Asked()[0].m_text.find("the stream was cut short after 1 atom"),
              std::string::npos)
        << m_answers.Asked()[0].m_text;
}

TEST_F(CQuorDocImportTest, ListDirectoriesContainersAndExchangeFilesOpenUnchanged)
{
    CQuorDoc source;
    Fill(source, {{"CCO", "ethanol"}, {"CC(C)O", "propanol"}});
    CMsgBox messages;
    ASSERT_EQ(source.WriteListDirectory(Path("set.qlst"), messages), 1);
    ASSERT_EQ(WriteExchangeFile(source, Path("set"), source.GetMolecule(0)->m_rotation.data()), 1);
    EXPECT_EQ(CQuorDoc::GetImportType(Path("set.qlst")), 26);
    EXPECT_EQ(CQuorDoc::GetImportType(Path("set.qxf")), 25);

    CQuorDoc list;
    ASSERT_TRUE(list.Open(Path("set.qlst")));
    EXPECT_EQ(MoleculeNames(list), (std::vector<std::string>{"ethanol", "propanol"}));
    // A list directory is a document of the program itself, so it opens unchanged and keeps its
    // path, without the extension, for saving.
    EXPECT_FALSE(list.m_changed);
    EXPECT_EQ(list.m_pathStem, Path("set"));

    CQuorDoc exchange;
    ASSERT_TRUE(exchange.Open(Path("set.qxf")));
    EXPECT_EQ(exchange.MoleculeCount(), 2);
    EXPECT_FALSE(exchange.m_changed);
    // An exchange file opens unchanged too, but it leaves no path stem to save to.
    EXPECT_TRUE(exchange.m_pathStem.empty());

    std::vector<std::string> files;
    // The iteration order of a directory is not specified, so files[0] may be either molecule. The
    // checks below hold for both and therefore name neither.
    for (const auto& entry : std::filesystem::directory_iterator(Path("set.qlst")))
        if (entry.path().extension() == ".qmol")
            files.push_back(entry.path().string());
    ASSERT_FALSE(files.empty());
    CQuorDoc single;
    ASSERT_TRUE(single.Open(files[0]));
    EXPECT_EQ(single.MoleculeCount(), 1);
    EXPECT_EQ(single.FocusIndex(), 0);
    EXPECT_FALSE(single.m_changed);
}

TEST_F(CQuorDocImportTest, EachFlatStructureAsksAndNoGivesTheLineModel)
{
    // Drawings: the writer says "2D" for flat coordinates that no "3D"
    // record gave (a flat record under a "3D" header is a planar geometry and
    // opens as it is).
    WriteMolecules(Path("flat.sdf"), Untitled(true), WriteSDRecord);
    // The program line is the second line of a molfile header: the program name, ten digits for
    // the time and the dimension. With multiline, the anchors match at each line, so the three
    // records give three matches.
    const std::regex programLine("^  Quorvat [0-9]{10}2D$", std::regex::multiline);
    const std::string flat = ReadFileText(Path("flat.sdf"));
    EXPECT_EQ(std::distance(std::sregex_iterator(flat.begin(), flat.end(), programLine),
                            std::sregex_iterator()),
              3);
    // The answers are used in the order of the molecules: the first is converted and the other two
    // are declined.
    m_answers.Queue("Yes");
    m_answers.Queue("No");
    m_answers.Queue("No");
    CQuorDoc document;
    ASSERT_TRUE(document.Open(Path("flat.sdf")));
    ASSERT_EQ(m_answers.Asked().size(), 3u);
    EXPECT_EQ(m_answers.Asked()[0].m_text, "Auto convert 2D models to 3D?\n");
    ASSERT_EQ(document.MoleculeCount(), 3);
    EXPECT_EQ(document.GetMolecule(0)->TestModelBits(kLineModel, 0), 0u);
    // Declining does not refuse the molecule; it stays in the document and is shown with the line
    // model.
    EXPECT_NE(document.GetMolecule(1)->TestModelBits(kLineModel, 0), 0u);
    EXPECT_NE(document.GetMolecule(2)->TestModelBits(kLineModel, 0), 0u);
    // Yes built the first in three dimensions.
    bool raised = false;
    // The drawing had every z at 0, so one atom more than 0.1 off the plane is enough to show that
    // the molecule was built in space.
    for (int i = 0; i < document.GetMolecule(0)->NumberOfAtoms(); ++i) {
        double xyz[3];
        document.GetMolecule(0)->GetAtomPosition(i, xyz);
        raised = raised || std::abs(xyz[2]) > 0.1;
    }
    EXPECT_TRUE(raised);
}

// Converted drawings: an aromatic-bond pyrrole without hydrogens gets its
// N-H, and a drawing whose wedged centres no placement can give their
// configuration (trans-fused bicyclobutane) opens with a warning naming them.
TEST_F(CQuorDocImportTest, ConvertedDrawingsGetTheirNHAndNameTheCentresNotReached)
{
    // Both records have all atoms at z = 0 and say 2D, so both raise the question. In pyrrole
    // every ring bond has type 4, aromatic, and the nitrogen has no hydrogen. In bicyclobutane the
    // wedges are the fourth numbers of the bond lines "2 1 1 6" and "4 3 1 1", one down and one
    // up, starting at the two atoms that share the middle bond.
    WriteFileText(Path("drawings.sdf"),
                  "pyrrole\n     RDKit          2D\n\n"
                  "  5  5  0  0  0  0  0  0  0  0999 V2000\n"
                  "    1.2760   -0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                  "    0.3943    1.2135    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                  "   -1.0323    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                  "   -1.0323   -0.7500    0.0000 N   0  0  0  0  0  0  0  0  0  0  0  0\n"
                  "    0.3943   -1.2135    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                  "  1  2  4  0\n  2  3  4  0\n  3  4  4  0\n  4  5  4  0\n  5  1  4  0\n"
                  "M  END\n$$$$\n"
                  "bicyclobutane\n     RDKit          2D\n\n"
                  "  4  5  0  0  0  0  0  0  0  0999 V2000\n"
                  "    1.2990   -0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                  "    0.0000    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                  "   -1.2990    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                  "   -0.0000   -0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                  "  2  1  1  6\n  2  3  1  0\n  4  3  1  1\n  4  1  1  0\n  4  2  1  0\n"
                  "M  END\n$$$$\n");
    m_answers.Queue("Yes");
    m_answers.Queue("Yes");
    // The third answer is for the warning that follows the two conversions.
    m_answers.Queue("OK");
    CQuorDoc document;
    ASSERT_TRUE(document.Open(Path("drawings.sdf")));
    ASSERT_EQ(document.MoleculeCount(), 2);
    // The 5 ring atoms gain 5 hydrogens, one on each carbon and one on the nitrogen; without the
    // N-H the count would be 9.
    EXPECT_EQ(document.GetMolecule(0)->NumberOfAtoms(), 10); // C4H5N
    ASSERT_EQ(m_answers.Asked().size(), 3u);
    const std::string& warning = m_answers.Asked()[2].m_text;
    EXPECT_NE(warning.find("drawings.sdf"), std::string::npos) << warning;
    EXPECT_NE(warning.find("the configuration its wedges show"), std::string::npos) << warning;
    // The warning must leave out the molecule that was converted without trouble.
    EXPECT_EQ(warning.find("pyrrole"), std::string::npos) << warning;
}

TEST_F(CQuorDocImportTest, SmilesLinesNameTheirMoleculesAndBlankLinesGiveEmptyOnes)
{
    // The four lines cover a plain name, a blank line, spaces and a tab around both fields, and a
    // name already given.
    WriteFileText(Path("list.smi"), "CCO ethanol\n\n  c1ccccc1 \t benzene  \nCC ethanol\n");
    CQuorDoc document;
    ASSERT_TRUE(document.Open(Path("list.smi")));
    // The blank line still counts as a molecule and gets a default name, and the second ethanol
    // gets a number.
    EXPECT_EQ(MoleculeNames(document),
              (std::vector<std::string>{"ethanol", "M0001", "benzene", "ethanol[1]"}));
    // The entry names are numbered by position from M0000 and do not follow the titles, so the
    // duplicate needs no number here.
    EXPECT_EQ(EntryNames(document), (std::vector<std::string>{"M0000", "M0001", "M0002", "M0003"}));
    EXPECT_EQ(document.GetMolecule(0)->NumberOfAtoms(), 9);
    EXPECT_EQ(document.GetMolecule(1)->NumberOfAtoms(), 0);
    // Benzene is C6H6, 12 atoms with the hydrogens that the reader adds to the SMILES; ethanol
    // above gives 9 in the same way.
    EXPECT_EQ(document.GetMolecule(2)->NumberOfAtoms(), 12);
    EXPECT_EQ(document.GetMolecule(2)->GetMode(), MODE_VIEW);
}

// A line the reader refuses gives no molecule, not even the atoms before the
// fault, and is named in one warning; a file of which no line reads is
// refused with the same list.
TEST_F(CQuorDocImportTest, SmilesLinesThatCannotBeReadAreNamedAndLeftOut)
{
    struct Case
    {
        const char* file;
        const char* text;
        std::vector<std::string> names; // empty: the open fails
        std::string message;            // empty: no message
    };
    // In names_first.smi the columns are swapped, so the name is read as SMILES and refused at its
    // first letter. A blank line gives an empty molecule called M0001, whether it comes second as
    // in mixed.smi or first as in open_ring.smi. In blank_and_bad.smi that empty molecule does not
    // save the file: no line was read, so the open fails.
    const Case cases[] = {
        {"names_first.smi",
         "ethanol\tCCO\nwater\tO\n",
         {},
         ": no line could be read:\nline 1: *ERROR* _<-- Atomic symbol expected.\nline 2: "
         "*ERROR* _<-- Atomic symbol expected.\n"},
        {"mixed.smi",
         "CCO ethanol\nC1CC(C open\n\nO water\n",
         {"ethanol", "M0001", "water"},
         ": lines that could not be read were left out:\nline 2: *ERROR* C1CC(C_<-- \")\" "
         "expected. *ERROR* Ring closure code 1 not matched.\n"},
        {"open_ring.smi",
         "C1CCC broken\n\nN ammonia\n",
         {"M0001", "ammonia"},
         ": lines that could not be read were left out:\nline 1: *ERROR* Ring closure code 1 "
         "not matched.\n"},
        {"blank_and_bad.smi",
         "\nC)C\n",
         {},
         ": no line could be read:\nline 2: *ERROR* C_<-- \")\" not expected.\n"},
        {"good.smi", "C methane\n", {"methane"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFileText(Path(c.file), c.text);
        const size_t asked = m_answers.Asked().size();
        if (!c.message.empty())
            m_answers.Queue("OK");
        CQuorDoc document;
        // One list serves both checks: without names the open must fail and the document must stay
        // empty.
        EXPECT_EQ(document.Open(Path(c.file)), !c.names.empty());
        EXPECT_EQ(MoleculeNames(document), c.names);
        ASSERT_EQ(m_answers.Asked().size(), asked + (c.message.empty() ? 0 : 1));
        if (!c.message.empty())
            EXPECT_EQ(m_answers.Asked().back().m_text, "\"" + Path(c.file) + "\"" + c.message);
    }
}

TEST_F(CQuorDocImportTest, SmilesNamesMayFollowATabAlone)
{
    // The second line has two tabs before its name, and they count as one gap. The name then runs
    // to the end of the line, so the space in "methane gas" belongs to it.
    WriteFileText(Path("tabs.smi"), "CCO\tethanol\nC\t\tmethane gas\n");
    CQuorDoc document;
    ASSERT_TRUE(document.Open(Path("tabs.smi")));
    EXPECT_EQ(MoleculeNames(document), (std::vector<std::string>{"ethanol", "methane gas"}));
    EXPECT_EQ(document.GetMolecule(0)->NumberOfAtoms(), 9);
    EXPECT_EQ(document.GetMolecule(1)->NumberOfAtoms(), 5);
}

TEST_F(CQuorDocImportTest, SmilesLineLongerThanTheLineBufferIsOneMolecule)
{
    // 2,600 characters, beyond the 2,047 the stream reads as one line.
    const std::string chain(1300, 'C');
    // The two chains, the dot and the name make one line that cannot be read in a single piece. If
    // it were split at the buffer's end, the rest would show up as another molecule or as an
    // error.
    WriteFileText(Path("long.smi"), chain + "." + chain + " two chains\nO water\n");
    CQuorDoc document;
    ASSERT_TRUE(document.Open(Path("long.smi")));
    EXPECT_EQ(MoleculeNames(document), (std::vector<std::string>{"two chains", "water"}));
    // An open chain of n carbons has 2n + 2 hydrogens, so 3n + 2 atoms. For n = 1300 that is 3902,
    // and the two chains together have 7804; a lost piece of the line would lower the count.
    EXPECT_EQ(document.GetMolecule(0)->NumberOfAtoms(), 2 * (3 * 1300 + 2));
    EXPECT_EQ(document.GetMolecule(1)->NumberOfAtoms(), 3);
}

// A line the reader refuses keeps none of what was read before the refusal;
// the first refusal is shown with its line.  "%(N)" closures read whole.
TEST_F(CQuorDocImportTest, SmilesLinesTheReaderRefusesGiveNoMoleculeAndAreShown)
{
    struct Case
    {
        const char* file;
        std::string text;
        std::vector<std::string> names;
        std::string message; // empty: none shown
        int firstAtoms = 0;  // atoms of the first molecule, 0: not checked
    };
    // In ring.smi the closure number 100 stands in parentheses and joins the first and last of six
    // carbons, so cyclohexane has 6 + 12 = 18 atoms. three.smi has bad lines before and after the
    // good one, and each is listed with its own line number, although the first two have the same
    // fault.
    const Case cases[] = {
        {"ring.smi", "C%(100)CCCCC%(100) cyclohexane\n", {"cyclohexane"}, "", 18},
        {"one.smi",
         "CCO ethanol\nC%CCCC bad\nO water\n",
         {"ethanol", "water"},
         ": lines that could not be read were left out:\nline 2: *ERROR* C%_<-- Syntax error."},
        {"two.smi",
         "C1CC open\nCC ethane\nC)C broken\n",
         {"ethane"},
         ": lines that could not be read were left out:\nline 1: *ERROR* Ring closure code 1 not "
         "matched.\nline 3: *ERROR* C_<-- \")\" not expected."},
        {"three.smi",
         "C)C a\nC)C b\nCC ethane\nC)C c\n",
         {"ethane"},
         ": lines that could not be read were left out:\nline 1: *ERROR* C_<-- \")\" not "
         "expected.\nline 2: *ERROR* C_<-- \")\" not expected.\nline 4: *ERROR* C_<-- \")\" not "
         "expected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFileText(Path(c.file), c.text);
        const size_t asked = m_answers.Asked().size();
        if (!c.message.empty())
            m_answers.Queue("OK");
        CQuorDoc document;
        // Each of these files has at least one readable line, so every open succeeds, with or
        // without a message.
        EXPECT_TRUE(document.Open(Path(c.file)));
        EXPECT_EQ(MoleculeNames(document), c.names);
        // The count of molecules is tested first, so that a failed import is reported by the
        // checks and does not reach for a molecule that is not there.
        if (c.firstAtoms > 0 && document.MoleculeCount() > 0)
            EXPECT_EQ(document.GetMolecule(0)->NumberOfAtoms(), c.firstAtoms);
        ASSERT_EQ(m_answers.Asked().size(), asked + (c.message.empty() ? 0 : 1));
        if (!c.message.empty())
            EXPECT_EQ(m_answers.Asked().back().m_text,
                      "\"" + Path(c.file) + "\"" + c.message + "\n");
    }
}

TEST_F(CQuorDocImportTest, NamesReadFromFilesAreMadeUnique)
{
    std::vector<std::unique_ptr<CMolecule>> molecules;
    molecules.push_back(MoleculeFromSmiles("CCO", "water"));
    molecules.push_back(MoleculeFromSmiles("CCCO", "Water"));
    // The title looks like a default name and stands at the very place where a counting reader
    // would give M0003 itself.
    molecules.push_back(MoleculeFromSmiles("CC(C)O", "M0003"));
    WriteMolecules(Path("named.sdf"), molecules, WriteSDRecord);
    WriteMolecules(Path("named.mol2"), molecules,
                   [](CMolecule& m, CStream& s) { return m.WriteSybylMol2(s); });
    WriteMolecules(Path("named.db"), molecules,
                   [](CMolecule& m, CStream& s) { return m.WriteReactionRecord(s); });
    // The same three molecules go through three formats, which must treat the names alike.
    for (const char* file : {"named.sdf", "named.mol2", "named.db"}) {
        SCOPED_TRACE(file);
        CQuorDoc document;
        ASSERT_TRUE(document.Open(Path(file)));
        // The third molecule's title takes the default name the SD loop
        // would give it; the loop's own name is then not free either.
        EXPECT_EQ(MoleculeNames(document),
                  (std::vector<std::string>{"water", "Water[1]", "M0003"}));
    }
}

TEST_F(CQuorDocImportTest, AppendingADocumentKeepsNamesOrAppendsANumber)
{
    for (DocumentForm form : {DocumentForm::Compound, DocumentForm::Directory}) {
        SCOPED_TRACE(FormExtension(form));
        const std::string path = Path(std::string("other") + FormExtension(form));
        // The other document repeats both names that the open one will have, M0002 in another
        // case, and adds one that is free.
        WriteDocument(path, form, {{"M0001"}, {"M0002"}, {"Lone"}});
        CQuorDoc document;
        // An empty name asks for the default one, so this molecule becomes M0001.
        document.NewMolecule(-1, "", true);
        document.NewMolecule(-1, "m0002", true);
        EXPECT_TRUE(document.AppendMolecules(path));
        // "Lone" comes ahead of the two molecules written before it, so the appended ones do not
        // follow the order of writing. M0002 collides with m0002 because case does not count, but
        // it keeps its own spelling before the number.
        EXPECT_EQ(MoleculeNames(document),
                  (std::vector<std::string>{"M0001", "m0002", "Lone", "M0001[1]", "M0002[1]"}));
        EXPECT_EQ(document.GetMolecule(4)->NumberOfAtoms(), 3);
        // The last molecule read is the focus.
        EXPECT_EQ(document.FocusIndex(), 4);
        EXPECT_TRUE(document.m_changed);
    }
}

// A molecule of the other document whose Geometry stream was cut short is
// named and not brought over half read; the others are appended.
TEST_F(CQuorDocImportTest, AppendingADocumentLeavesOutAMoleculeCutShort)
{
    for (DocumentForm form : {DocumentForm::Compound, DocumentForm::Directory}) {
        SCOPED_TRACE(FormExtension(form));
        const std::string path = Path(std::string("cut") + FormExtension(form));
        WriteDocument(path, form, {{"M0001"}, {"M0002"}, {"M0003"}});
        // RecordStarts gives the offsets of the records, so cutting at number 3 keeps the first
        // three whole, the last of them an atom. The cut falls between records, and the stream
        // itself shows no damage.
        ChangeEntryStream(path, "M0002", "Geometry", [](const std::string& bytes) {
            return bytes.substr(0, RecordStarts(bytes)[3]); // one atom of three
        });
        m_answers.Queue("OK");
        const size_t asked = m_answers.Asked().size();
        CQuorDoc document;
        EXPECT_TRUE(document.AppendMolecules(path));
        ASSERT_EQ(m_answers.Asked().size(), asked + 1);
        // The loss is found by comparing with the calculation input stored beside the geometry,
        // which still lists 3 atoms and 2 bonds.
        EXPECT_EQ(m_answers.Asked().back().m_text,
                  "Molecule read failed: M0002\nThe Geometry stream was cut short: it holds 1 of "
                  "the 3 atoms and 0 of the 2 bonds that the calculation input saved with it "
                  "lists; the rest of the molecule is missing.\n");
        EXPECT_EQ(MoleculeNames(document), (std::vector<std::string>{"M0001", "M0003"}));
        // Index 1 is M0003, which moved up into the place of the molecule left out.
        EXPECT_EQ(document.GetMolecule(1)->NumberOfAtoms(), 3);
    }
}

TEST_F(CQuorDocImportTest, AppendingAnImageEmbedsItInTheFocusMoleculeOnly)
{
    const std::string png = WritePng("picture.png");
    CQuorDoc empty;
    // Without a focus molecule there is nothing to hold the picture; the call still returns true,
    // but the document stays empty and unchanged.
    EXPECT_TRUE(empty.AppendMolecules(png));
    EXPECT_EQ(empty.MoleculeCount(), 0);
    EXPECT_FALSE(empty.m_changed);

    CQuorDoc document;
    CMolecule* pFocus = document.NewMolecule(-1, "", true);
    EXPECT_TRUE(document.AppendMolecules(png));
    // The picture goes into the existing molecule, so the count stays at 1 while the document
    // becomes changed.
    EXPECT_EQ(document.MoleculeCount(), 1);
    EXPECT_TRUE(document.m_changed);
    std::vector<std::string> names;
    pFocus->m_embedded.ListNames(names);
    // The picture is stored under its bare file name, without the directory.
    EXPECT_EQ(names, (std::vector<std::string>{"picture.png"}));
}

TEST_F(CQuorDocImportTest, UnknownKindIsReportedWhenOpeningAndAppending)
{
    WriteFileText(Path("junk.bin"), "nothing to see\n");
    const std::string png = WritePng("picture.png");
    struct Case
    {
        std::string path;
        bool append;
    };
    // The picture stands here for opening alone, because appending it is allowed; opening has no
    // molecule to put it in and gives the same message as an unknown file.
    for (const Case& c :
         {Case{Path("junk.bin"), false}, Case{Path("junk.bin"), true}, Case{png, false}}) {
        SCOPED_TRACE(c.path);
        m_answers.Queue("OK");
        CQuorDoc document;
        const bool read = c.append ? document.AppendMolecules(c.path) : document.Open(c.path);
        EXPECT_FALSE(read);
        ASSERT_FALSE(m_answers.Asked().empty());
        EXPECT_EQ(m_answers.Asked().back().m_text, "Unable to determine import file type.\n");
        EXPECT_EQ(document.MoleculeCount(), 0);
    }
}

TEST_F(CQuorDocImportTest, XyzFileIsOneMoleculeAndAnUnreadableOneLeavesNone)
{
    WriteFileText(Path("water.xyz"), kWaterXyz);
    CQuorDoc document;
    // A molecule with the name of the file is there already, so the imported one must become
    // water[1].
    document.NewMolecule(-1, "water", true);
    ASSERT_TRUE(document.ImportXYZ(Path("water.xyz")));
    EXPECT_EQ(MoleculeNames(document), (std::vector<std::string>{"water", "water[1]"}));
    // Unlike a list opened in an empty document, the molecule added here takes the focus.
    EXPECT_EQ(document.FocusIndex(), 1);
    EXPECT_EQ(document.GetFocus()->NumberOfAtoms(), 3);

    m_answers.Queue("OK");
    EXPECT_FALSE(document.ImportXYZ(Path("missing.xyz")));
    ASSERT_EQ(m_answers.Asked().size(), 1u);
    EXPECT_EQ(m_answers.Asked()[0].m_text, "Cannot open the file " + Path("missing.xyz") + ".\n");
    // The failed import must not leave an empty molecule behind, so the count is still 2.
    EXPECT_EQ(document.MoleculeCount(), 2);
}

TEST_F(CQuorDocImportTest, EachXyzFrameIsAMoleculeOfItsOwn)
{
    // The second step moved 0.3 A: read together, each oxygen would take the
    // hydrogens of both frames.
    const std::string secondStep = "3\nstep 2\nO 0.3 0 0\nH 1.26 0 0\nH 0.06 0.93 0\n";
    // The blank line at the end must not be taken for the start of a third frame.
    WriteFileText(Path("steps.xyz"), kWaterXyz + secondStep + "\n");
    CQuorDoc document;
    ASSERT_TRUE(document.ImportXYZ(Path("steps.xyz")));
    // The frames take their names from the file, the second with a number, while the entry names
    // count from M0001.
    EXPECT_EQ(MoleculeNames(document), (std::vector<std::string>{"steps", "steps[1]"}));
    EXPECT_EQ(EntryNames(document), (std::vector<std::string>{"M0001", "M0002"}));
    EXPECT_EQ(document.FocusIndex(), 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CMolecule& molecule = *document.GetMolecule(i);
        EXPECT_EQ(molecule.NumberOfAtoms(), 3);
        // Two bonds per water show that the frames were kept apart, as atoms of the other frame
        // would lie near enough to bond.
        EXPECT_EQ(molecule.m_geometry.m_links.size(), 2u);
    }
    EXPECT_NEAR(document.GetMolecule(1)->m_geometry.m_atoms[0]->GetX(), 0.3, 1e-12);
    EXPECT_TRUE(m_answers.Asked().empty());

    // A frame that cannot be read is passed over with its message; the
    // frames before and after it stay.
    WriteFileText(Path("broken.xyz"),
                  kWaterXyz + std::string("3\nstep 2\nO 0.3 0 0\nH x 0 0\nH 0 1 0\n") + secondStep);
    CQuorDoc broken;
    // The single OK is for the one frame that cannot be read.
    m_answers.Queue("OK");
    ASSERT_TRUE(broken.ImportXYZ(Path("broken.xyz")));
    EXPECT_EQ(MoleculeNames(broken), (std::vector<std::string>{"broken", "broken[1]"}));
    EXPECT_EQ(broken.GetMolecule(0)->NumberOfAtoms(), 3);
    EXPECT_EQ(broken.GetMolecule(1)->NumberOfAtoms(), 3);
    // An x of 0.3 for the oxygen proves that the second molecule is the frame after the broken one
    // and not what was left of it.
    EXPECT_NEAR(broken.GetMolecule(1)->m_geometry.m_atoms[0]->GetX(), 0.3, 1e-12);
    ASSERT_EQ(m_answers.Asked().size(), 1u);
    EXPECT_EQ(m_answers.Asked()[0].m_text, "line 9: coordinate \"x\" is not a finite number\n");
}

TEST_F(CQuorDocImportTest, PdbWarningsAreShownOnceEachAndNameACutLine)
{
    // Every model's read passes the whole file: the alternate-location
    // warning comes from both models, the cut record only from the first.
    const std::string water = "HETATM    1  O   HOH A   1       0.000   0.000   0.000  1.00  0.00"
                              "           O\n";
    std::string alternate = water;
    // Index 16 is column 17, where the PDB format holds the alternate-location mark. An atom with
    // a mark there is left out and causes the warning.
    alternate[16] = 'B';
    // The cut record is the fourth line of the file, after MODEL and two atoms. Its 44 characters
    // end inside the coordinates, which reach to column 54.
    const std::string text = "MODEL        1\n" + water + alternate + water.substr(0, 44) +
                             "\nENDMDL\nMODEL        2\n" + water + alternate + "ENDMDL\n";
    WriteFileText(Path("cut.pdb"), text);
    CQuorDoc document;
    // Two answers cover two different warnings; the one about alternate locations would need a
    // second answer if it were shown once per model.
    m_answers.Queue("OK");
    m_answers.Queue("OK");
    ASSERT_TRUE(document.Open(Path("cut.pdb")));
    ASSERT_EQ(document.MoleculeCount(), 2);
    // Of the three atom records in the first model, the marked one and the cut one are skipped,
    // which leaves the plain oxygen.
    EXPECT_EQ(document.GetMolecule(0)->NumberOfAtoms(), 1);
    ASSERT_EQ(m_answers.Asked().size(), 2u);
    EXPECT_EQ(m_answers.Asked()[0].m_text, "PDB Alternate locations are not supported.\n");
    EXPECT_EQ(m_answers.Asked()[1].m_text,
              "PDB line 4: the record ends in column 44, before its coordinates end in column "
              "54; atom skipped.\n");
}

TEST_F(CQuorDocImportTest, JcampFileThatYieldsNoSpectrumSaysSoWhenOpenedOrAppended)
{
    // A header without a data table, and a data table in a form the reader
    // does not take (NMR real and imaginary parts).
    struct Case
    {
        const char* file;
        const char* text;
        bool append;
    };
    const Case cases[] = {
        {"header.jdx", "##TITLE= empty\n##JCAMP-DX= 4.24\n##END=\n", false},
        {"header.jdx", "##TITLE= empty\n##JCAMP-DX= 4.24\n##END=\n", true},
        {"parts.dx", "##TITLE= t\n##NPOINTS= 3\n##XYDATA= (X++(R..R))\n1 2 3 4\n##END=\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.append ? " appended" : " opened"));
        WriteFileText(Path(c.file), c.text);
        // One answer is enough for both ways, as opening and appending show the same single
        // message.
        m_answers.Queue("OK");
        const std::size_t asked = m_answers.Asked().size();
        CQuorDoc document;
        // The two calls judge the same file differently: appending returns true although nothing
        // was added, while opening returns false. The message is what tells the user in both
        // cases.
        if (c.append)
            EXPECT_TRUE(document.AppendMolecules(Path(c.file)));
        else
            EXPECT_FALSE(document.Open(Path(c.file)));
        EXPECT_EQ(document.MoleculeCount(), 0);
        ASSERT_EQ(m_answers.Asked().size(), asked + 1);
        EXPECT_EQ(m_answers.Asked().back().m_text,
                  "No spectrum could be read from the JCAMP-DX file.\n");
    }
}

TEST_F(CQuorDocImportTest, UnopenableFilesFailAsTheirRoutinesSay)
{
    CQuorDoc document;
    const std::string missing = Path("missing");
    // No answer is queued for these five calls, because they report a missing file just by
    // returning false. ImportPDB below shows a message as well, so the OK is queued right before
    // it.
    EXPECT_FALSE(document.ImportSD(missing));
    EXPECT_FALSE(document.ImportTGF(missing));
    EXPECT_FALSE(document.ImportSmiles(missing));
    EXPECT_FALSE(document.ImportEntry(missing));
    EXPECT_FALSE(document.ImportDocumentMolecules(missing));
    m_answers.Queue("OK");
    EXPECT_FALSE(document.ImportPDB(missing));
    EXPECT_EQ(m_answers.Asked().back().m_text, "Cannot open the file " + missing + ".\n");
    EXPECT_EQ(document.MoleculeCount(), 0);
}

TEST_F(CQuorDocImportTest, PdbModelsOpenThroughTheProgressDialog)
{
    const char* const kTwoModels = "MODEL        1\n"
                                   "HETATM    1  O   HOH A   1       0.000   0.000   0.000  1.00  "
                                   "0.00           O\n"
                                   "ENDMDL\n"
                                   "MODEL        2\n"
                                   "HETATM    1  O   HOH A   1       1.000   0.000   0.000  1.00  "
                                   "0.00           O\n"
                                   "ENDMDL\nEND\n";
    WriteFileText(Path("water.pdb"), kTwoModels);
    CQuorDoc document;
    // Nothing cancels the reading here, so both MODEL blocks arrive, each as a molecule of its
    // own, and the focus is on the first.
    ASSERT_TRUE(document.Open(Path("water.pdb")));
    EXPECT_EQ(document.MoleculeCount(), 2);
    EXPECT_EQ(document.FocusIndex(), 0);
    EXPECT_EQ(document.GetMolecule(1)->NumberOfAtoms(), 1);
}

TEST_F(CQuorDocImportTest, RenamingRefusesAnotherMoleculesNameInAnyCase)
{
    CQuorDoc document;
    document.NewMolecule(-1, "alpha", false);
    document.NewMolecule(-1, "beta", true);
    m_answers.Queue("OK");
    // The name is trimmed before it is compared and shown, so the message has "ALPHA" without the
    // spaces.
    EXPECT_FALSE(document.RenameMolecule(1, " ALPHA "));
    EXPECT_EQ(m_answers.Asked().back().m_text,
              "A molecule \"ALPHA\" already exists in this document.\n");
    // Index 2 is past the last of the two molecules, and the next call gives a name that is blank
    // after trimming. Both are refused, and no answer is queued for them.
    EXPECT_FALSE(document.RenameMolecule(2, "gamma"));
    EXPECT_FALSE(document.RenameMolecule(0, "  "));
    // A molecule does not stand in its own way: changing just the case of its name is allowed.
    EXPECT_TRUE(document.RenameMolecule(0, " Alpha "));
    EXPECT_TRUE(document.RenameMolecule(1, "gamma"));
    EXPECT_EQ(MoleculeNames(document), (std::vector<std::string>{"Alpha", "gamma"}));
    // The freed name can be given again.
    EXPECT_EQ(document.UniqueMoleculeName("beta"), "beta");
}

} // namespace
