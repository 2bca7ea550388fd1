/*
 * Checks what the document's writers put on disk, mostly by reading the files back into a fresh
 * document and comparing names, atom counts or formulas. Where the layout itself matters, as in
 * the sketch framing, the TGF header and the entry index, bytes or records are compared directly.
 * The fixture shares one document, one message stack and a queue of dialog answers; an answer has
 * to be queued before the call that asks, and the record of questions asked shows which dialogs
 * appeared. The list writers return 1 when written, 0 on failure and 8 when the user cancels the
 * choice of molecules.
 */
#include "gui/document/QuorDoc.h"

#include "ImportTestSupport.h"
#include "NameIndexFiles.h"
#include "TempDir.h"
#include "core/formats/Molfile.h"
#include "core/model/Fragment.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "gui/common/NameDatabase.h"
#include "gui/document/SaveDocument.h"

#include <filesystem>

namespace {

using ListExport = int (CQuorDoc::*)(const std::string&, CMsgStack&);

// Reduces the records to their texts, in stack order, so that a whole stack can be compared with
// one expected list.
std::vector<std::string> Texts(const CMsgStack& messages)
{
    std::vector<std::string> texts;
    for (const CMsgRecord& record : messages.Records())
        texts.push_back(record.m_text);
    return texts;
}

// The molecular name index holds entries only for the test that adds them.
struct CNameIndexGuard
{
    CNameIndexGuard() = default;
    // Shutting down in the destructor also covers a test left early by a failed ASSERT, so the
    // index does not rename molecules in later tests.
    ~CNameIndexGuard() { MoleculeNameIndex().Shutdown(); }
    CNameIndexGuard(const CNameIndexGuard&) = delete;
    CNameIndexGuard& operator=(const CNameIndexGuard&) = delete;
};

class CQuorDocExportTest : public CImportTestBase
{
protected:
    // The name set here is what the export messages start with, as in "doc exported to ...".
    CQuorDocExportTest() { m_document.m_name = "doc"; }

    CQuorDoc m_document;
    CMsgStack m_messages;
};

TEST_F(CQuorDocExportTest, ListsRoundTripThroughTheirImporters)
{
    struct Case
    {
        const char* extension;
        ListExport write;
        bool (CQuorDoc::*read)(const std::string&);
    };
    // Each row pairs a writer with the importer of the same format through member pointers. The
    // writer gets the base path and adds the extension itself, while the importer needs the full
    // file name.
    const Case cases[] = {{".sdf", &CQuorDoc::ExportSD, &CQuorDoc::ImportSD},
                          {".mol2", &CQuorDoc::ExportMOL2, &CQuorDoc::ImportMOL2},
                          {".skc", &CQuorDoc::ExportSketch, &CQuorDoc::ImportSketch},
                          {".tgf", &CQuorDoc::ExportTGF, &CQuorDoc::ImportTGF},
                          {".smiles", &CQuorDoc::ExportSmiles, &CQuorDoc::ImportSmiles}};
    Fill(m_document, {{"CCO", "ethanol"}, {"c1ccccc1", "benzene"}, {"CC(=O)O", "acid"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        // With three molecules the export asks which ones to write, so an answer is needed in each
        // round.
        m_answers.Queue("accept");
        const std::string base = Path("list");
        ASSERT_EQ((m_document.*c.write)(base, m_messages), 1);
        // The stack is shared by the five rounds, yet one message is expected in each: an export
        // has to drop what the round before left there.
        EXPECT_EQ(Texts(m_messages),
                  (std::vector<std::string>{"doc exported to " + base + c.extension}));
        EXPECT_EQ(m_messages.Records()[0].m_type, kMsgLimit);
        CQuorDoc copy;
        ASSERT_TRUE((copy.*c.read)(base + c.extension));
        ASSERT_EQ(copy.MoleculeCount(), 3);
        // The two sketch formats keep neither names nor the full atom count, so for them the test
        // asks for three molecules with at least one atom and skips the comparison of names.
        const bool sketch =
            std::string(c.extension) == ".skc" || c.extension == std::string(".tgf");
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // Sketches name their molecules by number and leave out the
            // hydrogens the display does not show.
            if (sketch)
                EXPECT_GE(copy.GetMolecule(i)->NumberOfAtoms(), 1);
            else
                EXPECT_EQ(copy.GetMolecule(i)->NumberOfAtoms(),
                          m_document.GetMolecule(i)->NumberOfAtoms());
        }
        if (!sketch) {
            EXPECT_EQ(MoleculeNames(copy), MoleculeNames(m_document));
        }
    }
}

TEST_F(CQuorDocExportTest, TheQuestionComesOnlyWithTwoMoleculesAndCancelWritesNothing)
{
    Fill(m_document, {{"CCO", "ethanol"}});
    // One molecule leaves nothing to choose, so no answer is queued and the list of questions must
    // stay empty.
    ASSERT_EQ(m_document.ExportSD(Path("one"), m_messages), 1);
    EXPECT_TRUE(m_answers.Asked().empty());
    CQuorDoc copy;
    ASSERT_TRUE(copy.ImportSD(Path("one.sdf")));
    EXPECT_EQ(MoleculeNames(copy), (std::vector<std::string>{"ethanol"}));

    // Fill adds to the document, so there are two molecules from here on and the question is
    // asked.
    Fill(m_document, {{"C", "methane"}});
    // A message planted beforehand shows that even a cancelled export empties the stack: the count
    // at the end must be 0, not 1.
    m_messages.Add(kMsgFailure, "left over", "", 0);
    m_answers.Queue("reject");
    EXPECT_EQ(m_document.ExportSD(Path("two"), m_messages), 8);
    ASSERT_EQ(m_answers.Asked().size(), 1u);
    EXPECT_EQ(m_answers.Asked()[0].m_title, "Select molecules");
    EXPECT_FALSE(std::filesystem::exists(Path("two.sdf")));
    EXPECT_EQ(m_messages.Count(), 0u);
}

TEST_F(CQuorDocExportTest, TgfHeaderCountsTheMoleculesWritten)
{
    Fill(m_document, {{"CCO", "ethanol"}, {"C", "methane"}, {"O", "water"}});
    // The focus is put on the second of three molecules, so that writing the current one differs
    // from writing the first or the whole list.
    m_document.SetFocusIndex(1);
    m_answers.QueueAction(ChooseCurrentMolecule);
    ASSERT_EQ(m_document.ExportTGF(Path("current"), m_messages), 1);
    const std::string text = ReadFileText(Path("current.tgf"));
    const std::string header = "$Version: 4\n$Totobjs: 1\n\n$Pen_RGB2Color: 0 0 0\n"
                               "$Fill_RBG2Color: 0 0 0\n$Font: \"Arial\" 120 0\n\n";
    // The prefix alone is compared, as the drawing that follows depends on the layout of the
    // molecule. Totobjs must be 1, the number written, although the document holds 3.
    EXPECT_EQ(text.substr(0, header.size()), header);
    CQuorDoc copy;
    ASSERT_TRUE(copy.ImportTGF(Path("current.tgf")));
    ASSERT_EQ(copy.MoleculeCount(), 1);
    // The single molecule of the copy has index 0 but came from index 1 of the source, the
    // methane.
    EXPECT_EQ(copy.GetMolecule(0)->GetFormula(0), m_document.GetMolecule(1)->GetFormula(0));

    CQuorDoc empty;
    // An empty document is written without a question and gives a valid header with the count 0
    // and nothing after it.
    ASSERT_EQ(empty.ExportTGF(Path("empty"), m_messages), 1);
    EXPECT_EQ(ReadFileText(Path("empty.tgf")),
              "$Version: 4\n$Totobjs: 0\n\n$Pen_RGB2Color: 0 0 0\n"
              "$Fill_RBG2Color: 0 0 0\n$Font: \"Arial\" 120 0\n\n");
}

TEST_F(CQuorDocExportTest, SketchFramingIsByteExact)
{
    const std::vector<uint8_t> head = {0x01, 0x03, 0x00, 0x04, 0x02, 0x04, 0x00, 0x00, 0x00, 0x61,
                                       0x03, 0x00, 0x00, 0x58, 0x05, 0x00, 0x00, 0x00, 0x00, 0x59,
                                       0x05, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x0B, 0x00, 0x05, 0x41,
                                       0x72, 0x69, 0x61, 0x6C, 0x78, 0x00, 0x00};
    const std::vector<uint8_t> trailer = {0xFF, 0x04, 0x08, 0x00, 0x04, 0x00, 0x4C,
                                          0x54, 0x50, 0x00, 0x14, 0x02, 0x00};
    CQuorDoc empty;
    ASSERT_EQ(empty.ExportSketch(Path("empty"), m_messages), 1);
    // Without molecules the file is the 37 head bytes followed directly by the 13 trailer bytes,
    // 50 in all.
    std::vector<uint8_t> expected = head;
    expected.insert(expected.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(ReadFileBytes(Path("empty.skc")), expected);

    Fill(m_document, {{"CCO", "ethanol"}, {"C", "methane"}});
    m_answers.Queue("accept");
    ASSERT_EQ(m_document.ExportSketch(Path("two"), m_messages), 1);
    const std::vector<uint8_t> bytes = ReadFileBytes(Path("two.skc"));
    // The size check comes first because the iterator arithmetic below needs at least that many
    // bytes; being greater than 50, it also shows that something lies between head and trailer.
    ASSERT_GT(bytes.size(), head.size() + trailer.size());
    expected = head;
    // The byte at index 7 goes from 0 to 2 with two molecules; the rest of the head must equal
    // that of the empty file.
    expected[7] = 2;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + head.size()), expected);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - trailer.size(), bytes.end()), trailer);
}

TEST_F(CQuorDocExportTest, DefaultSmilesNamesAreLookedUpInTheNameIndex)
{
    CNameIndexGuard guard;
    // Three of the four molecules are the acid that the index will know, and their names differ in
    // form. M0007 is replaced by the index name, while M12345 with five digits and m0007 in lower
    // case are kept as given.
    Fill(m_document,
         {{"CC(=O)O", "M0007"}, {"CC(=O)O", "M12345"}, {"CC(=O)O", "m0007"}, {"C=C", "M1"}});
    // The index keys on the program's own text; the file holds standard SMILES.
    std::string key;
    m_document.GetMolecule(0)->GetSmiles(key);
    // Asserted first because the lookup depends on it: the program's own text differs from the
    // standard SMILES in the file, "O=c(O)C" against "O=C(O)C". If the two were alike, the test
    // could not tell which of them serves as the key.
    ASSERT_EQ(key, "O=c(O)C");
    CTempDir database;
    auto pAcid = MoleculeFromSmiles("CC(=O)O", "acetic acid");
    CNameIndexFiles files(database.Path(), "acids");
    // The index files have to be closed before the name index is started on their directory.
    ASSERT_TRUE(files.Add(*pAcid) && files.Close());
    MoleculeNameIndex().Start(database.Path());
    // The export must not begin before the index is ready, or the acid could be written under its
    // default name.
    ASSERT_TRUE(MoleculeNameIndex().Wait());
    m_answers.Queue("accept");
    ASSERT_EQ(m_document.ExportSmiles(Path("names"), m_messages), 1);
    const std::string acid = "O=C(O)C";
    EXPECT_EQ(ReadFileText(Path("names.smiles")),
              acid + " acetic acid\n" + acid + " M12345\n" + acid + " m0007\nC=C M1\n");
}

TEST_F(CQuorDocExportTest, EntryFileIndexPointsAtEachEntryInOrder)
{
    Fill(m_document, {{"CCO", "ethanol"}, {"C", "methane"}, {"O", "water"}});
    for (int i = 0; i < 3; ++i)
        m_document.GetMolecule(i)->m_entryIndex = 7;
    ASSERT_TRUE(m_document.ExportEntry(Path("set")));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_document.GetMolecule(i)->m_entryIndex, i);

    // Where each entry begins in the entry file.
    std::vector<int32_t> starts;
    {
        CStream entries;
        ASSERT_TRUE(entries.OpenFile(Path("set.qventry"), "r"));
        CCard card;
        for (;;) {
            // The offset is taken before the record is read, when the stream still stands at the
            // record's first byte; afterwards it would point at the next one.
            const int32_t offset = entries.GetOffset();
            uint32_t id = 0;
            ASSERT_TRUE(card.ReadRecord(&entries, id));
            if (id == kRecordEnd)
                break;
            // Records with this id are taken as the beginnings of entries, and the three molecules
            // must give exactly three of them.
            if (id == 0xBD0002B0)
                starts.push_back(offset);
        }
    }
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0], 0);

    CStream index;
    ASSERT_TRUE(index.OpenFile(Path("set.qvindex"), "r"));
    CCard card;
    std::vector<int32_t> offsets;
    std::vector<std::string> names;
    uint32_t id = 0;
    while (card.ReadRecord(&index, id) && id != kRecordEnd) {
        ASSERT_EQ(id, 0xBD000311u);
        std::string name, smiles, file, method;
        int32_t offset = -1;
        // The fields must be read in the order they were written: four strings, then the offset.
        // The loop ends at the end record or when a read fails, and the comparison of names below
        // catches an index that stops early.
        ASSERT_TRUE(card.GetString(name) && card.GetString(smiles) && card.GetString(file) &&
                    card.GetString(method) && card.GetInt(offset));
        // The index names its entry file by the bare base name, without directory or extension.
        EXPECT_EQ(file, "set");
        names.push_back(name);
        offsets.push_back(offset);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ethanol", "methane", "water"}));
    // Both lists are in file order, so equal vectors mean that each index record leads to the
    // entry of its own molecule.
    EXPECT_EQ(offsets, starts);

    CQuorDoc copy;
    ASSERT_TRUE(copy.ImportEntry(Path("set.qventry")));
    EXPECT_EQ(MoleculeNames(copy), (std::vector<std::string>{"ethanol", "methane", "water"}));
    // After an entry import the focus is on the last molecule read, index 2 of three.
    EXPECT_EQ(copy.FocusIndex(), 2);
}

TEST_F(CQuorDocExportTest, FocusWritersNeedAFocusMolecule)
{
    CQuorDoc empty;
    EXPECT_FALSE(empty.ExportInput(Path("none")));
    EXPECT_FALSE(empty.ExportXYZ(Path("none")));
    // ExportFocus answers with a number where the two writers above it return a bool, hence 0 for
    // failure instead of false.
    EXPECT_EQ(empty.ExportFocus(Path("none.pdb")), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("none.xyz")));

    Fill(m_document, {{"O", "water"}});
    ASSERT_TRUE(m_document.ExportXYZ(Path("water")));
    ASSERT_TRUE(m_document.ExportInput(Path("water")));
    // ExportFocus takes the full file name, picks the writer from its extension in any case and
    // keeps the spelling. The other three writers here get the bare path and add their own
    // extension.
    ASSERT_EQ(m_document.ExportFocus(Path("water.PDB")), 1);
    ASSERT_TRUE(m_document.ExportReactionDB(Path("water")));
    const std::pair<const char*, bool (CQuorDoc::*)(const std::string&)> written[] = {
        {"water.xyz", &CQuorDoc::ImportXYZ},
        {"water.qvinput", &CQuorDoc::ImportMolecule},
        {"water.PDB", &CQuorDoc::ImportMolecule},
        {"water.db", &CQuorDoc::ImportReactionDB}};
    for (const auto& [file, read] : written) {
        SCOPED_TRACE(file);
        CQuorDoc copy;
        ASSERT_TRUE((copy.*read)(Path(file)));
        ASSERT_EQ(copy.MoleculeCount(), 1);
        // Water has 3 atoms, so a format that lost the hydrogens would show 1 here.
        EXPECT_EQ(copy.GetMolecule(0)->NumberOfAtoms(), 3);
    }

    // The .db extension is refused by ExportFocus although ExportReactionDB has just written such
    // a file; that format has to be asked for by its own method.
    m_answers.Queue("OK");
    EXPECT_EQ(m_document.ExportFocus(Path("water.db")), 0);
    EXPECT_EQ(m_answers.Asked().back().m_text, "Unknown file type: \"" + Path("water.db") + "\"\n");
}

TEST_F(CQuorDocExportTest, AFailedExportKeepsWhatWasThere)
{
    Fill(m_document, {{"O", "water"}});
    // A directory stands where the file would go: it cannot be replaced.
    std::filesystem::create_directories(Path("held.sdf"));
    // A file inside makes the directory non-empty, so it cannot simply be removed to make room,
    // and its text shows afterwards that nothing was touched.
    WriteFileText(Path("held.sdf/keep"), "kept\n");
    EXPECT_EQ(m_document.ExportSD(Path("held"), m_messages), 0);
    EXPECT_EQ(Texts(m_messages), (std::vector<std::string>{"Unable to open " + Path("held.sdf")}));
    EXPECT_EQ(ReadFileText(Path("held.sdf/keep")), "kept\n");
    std::filesystem::create_directories(Path("held.xyz"));
    EXPECT_FALSE(m_document.ExportXYZ(Path("held")));
    EXPECT_TRUE(std::filesystem::is_directory(Path("held.xyz")));

    WriteFileText(Path("old.sdf"), "old\n");
    m_messages.Clear();
    // A path whose directory is missing cannot be written either.
    EXPECT_EQ(m_document.ExportSD(Path("missing/old"), m_messages), 0);
    EXPECT_EQ(ReadFileText(Path("old.sdf")), "old\n");
}

TEST_F(CQuorDocExportTest, SavingToAForeignExtensionChoosesTheWriterAndSaysWhatBecameOfIt)
{
    CQuorDoc empty;
    empty.m_name = "empty";
    // Saving a document without molecules shows a notice and still returns 1; the file type does
    // not come into it.
    m_answers.Queue("OK");
    EXPECT_EQ(SaveDocument(empty, Path("none.sdf"), false), 1);
    EXPECT_EQ(m_answers.Asked().back().m_text, "This document contains no molecules.\n");

    Fill(m_document, {{"O", "water"}});
    std::filesystem::create_directories(Path("held.xyz"));
    struct Case
    {
        std::string file;
        int32_t testMode;
        int result;
        std::vector<std::string> messages;
    };
    // The expected texts show two ways of naming. The XYZ, input, entry and database writers
    // replace the extension by their own, so w.XYZ becomes w.xyz, while the others keep what was
    // typed, as in w.Smi. "doc:water" appears where the focus molecule alone is written and "doc"
    // where the whole list is. The result is 0 for the unknown type but 1 for held.xyz, whose
    // write fails, so the message and not the result tells of that failure.
    const Case cases[] = {
        {"w.XYZ", 0, 1, {"doc:water exported to " + Path("w") + ".xyz\n"}},
        {"w.qvinput", 0, 1, {"doc:water exported to " + Path("w") + ".qvinput\n"}},
        {"w.qventry", 0, 1, {"doc exported to " + Path("w") + ".qventry\n"}},
        {"w.db", 1, 1, {"doc exported to " + Path("w") + ".db\n"}},
        // a list writer keeps any extension of its kind the name has
        {"w.Smi", 0, 1, {"doc exported to " + Path("w.Smi") + "\n"}},
        {"w.smiles", 0, 1, {"doc exported to " + Path("w.smiles") + "\n"}},
        {"w.SDF", 0, 1, {"doc exported to " + Path("w.SDF") + "\n"}},
        {"w.mol2", 0, 1, {"doc exported to " + Path("w.mol2") + "\n"}},
        {"w.mo2", 0, 1, {"doc:water exported to " + Path("w.mo2") + "\n"}},
        {"w.skc", 0, 1, {"doc exported to " + Path("w.skc") + "\n"}},
        {"w.tgf", 0, 1, {"doc exported to " + Path("w.tgf") + "\n"}},
        {"w.pdb", 0, 1, {"doc:water exported to " + Path("w.pdb") + "\n"}},
        // Without the test mode a reaction database is no export of its own.
        {"v.db",
         0,
         0,
         {"Unknown file type: \"" + Path("v.db") + "\"\n", "Unable to export molecule.\n"}},
        {"held.xyz", 0, 1, {"Attempt to export doc failed.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The preferences are shared by the whole program, so the mode is put back right after the
        // call, before the checks.
        const int32_t testMode = GetPreferences().m_testMode;
        GetPreferences().m_testMode = c.testMode;
        // The record of questions grows through the whole test; remembering its length lets the
        // loop below pick out the messages of this case.
        const size_t asked = m_answers.Asked().size();
        // One OK is queued per expected message: v.db shows two, the others one.
        for (size_t i = 0; i < c.messages.size(); ++i)
            m_answers.Queue("OK");
        EXPECT_EQ(SaveDocument(m_document, Path(c.file), false), c.result);
        GetPreferences().m_testMode = testMode;
        std::vector<std::string> shown;
        for (size_t i = asked; i < m_answers.Asked().size(); ++i)
            shown.push_back(m_answers.Asked()[i].m_text);
        EXPECT_EQ(shown, c.messages);
    }
    EXPECT_TRUE(std::filesystem::exists(Path("w.db")));
    EXPECT_FALSE(std::filesystem::exists(Path("v.db")));
    // Both spellings choose the same SMILES writer, so the contents must be equal.
    EXPECT_EQ(ReadFileText(Path("w.Smi")), ReadFileText(Path("w.smiles")));
    // A writer that added its extension to a name that already has one would leave these doubled
    // names behind.
    for (const char* name :
         {"w.Smi.smiles", "w.smiles.smiles", "w.SDF.sdf", "w.mol2.mol2", "w.skc.skc", "w.tgf.tgf"})
        EXPECT_FALSE(std::filesystem::exists(Path(name))) << name;
}

// The save panel's "MDL Molfile" names files ".mol": that is the format written.
TEST_F(CQuorDocExportTest, SavingToMolWritesAnMdlMolfile)
{
    Fill(m_document, {{"CCO", "ethanol"}});
    m_answers.Queue("OK");
    EXPECT_EQ(SaveDocument(m_document, Path("e.MOL"), false), 1);
    EXPECT_EQ(m_answers.Asked().back().m_text, "doc:ethanol exported to " + Path("e.MOL") + "\n");
    CStream stream;
    ASSERT_TRUE(stream.OpenFile(Path("e.MOL"), "r"));
    CFragment fragment;
    std::string name;
    CMsgStack messages;
    ASSERT_TRUE(CMolfile().ReadMolecule(stream, fragment, name, messages));
    EXPECT_EQ(name, "ethanol");
    // Ethanol is C2H6O, 2 + 6 + 1 = 9 atoms, joined by 8 bonds as it has no ring; the hydrogens
    // are written out.
    EXPECT_EQ(fragment.m_atoms.size(), 9u);
    EXPECT_EQ(fragment.m_links.size(), 8u);
}

} // namespace
