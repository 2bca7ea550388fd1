/*
 * Exercises the name database from index files on disk to its lookups. A case writes records into
 * a temporary directory, closes the files, loads the directory list and then asks for entries by
 * key, checking how records merge, which files and records are passed over, what messages come
 * back, and what a reload or shutdown leaves. Loading runs on a separate thread, so a case waits
 * for it before it looks at entries or scan rows. Pointers to entries and rows hold only until the
 * next load or shutdown.
 */
#include "gui/common/NameDatabase.h"

#include "NameIndexFixtures.h"
#include "core/model/Fragment.h"
#include "core/storage/DebugLog.h"
#include "core/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One directory per case, its index files written by the test.
class CNameDatabaseTest : public ::testing::Test
{
protected:
    std::string Dir() const { return m_dir.Path(); }
    std::string Path(const std::string& name) const { return m_dir / name; }

    // Writes the raw records into "<base>.qvindex" beside the raw entry file.
    void WriteRawFile(const std::string& base, const std::vector<CIndexFileRecord>& records)
    {
        // The load skips a record whose entry file is absent or too short for its offset, so this
        // file has to be there before the load.
        RawEntryFile(Dir());
        CStream out;
        // A failed ASSERT returns from this helper alone, which is why it returns void; the
        // calling case goes on to its next statement.
        ASSERT_TRUE(out.OpenFile(Path(base + ".qvindex"), "w"));
        for (const CIndexFileRecord& record : records)
            ASSERT_TRUE(WriteRawIndexRecord(out, record));
        ASSERT_TRUE(out.CloseChecked());
    }

    std::vector<std::string> Messages()
    {
        CMsgStack messages;
        m_index.TakeMessages(messages);
        std::vector<std::string> texts;
        for (const CMsgRecord& record : messages.Records())
            texts.push_back(record.m_text);
        return texts;
    }

    // Declared before the index: members are destroyed in reverse order, so the index joins its
    // loader before the directory object it may be reading from goes.
    CTempDir m_dir;
    CNameDatabase m_index;
};

// Writes through CNameIndexFiles and reads the file twice, with the bare reader and with the
// database, so the expected key, screens and checksum come from the file itself rather than from
// constants.
TEST_F(CNameDatabaseTest, AWrittenWaterRecordLoadsWithEveryField)
{
    auto pWater = MoleculeOf("O", "water");
    CNameIndexFiles files(Dir(), "water");
    CIndexFixtureFields fields;
    fields.m_cas = 7732185;
    fields.m_flags = kIndexHeatOfFormation | kIndexExperimentalIR;
    fields.m_heat = -241.8f;
    fields.m_origin = "NIST";
    ASSERT_TRUE(files.Add(*pWater, fields) && files.Close());
    // The same record as the reader sees it, for the fields the index keeps.
    CStream in;
    ASSERT_TRUE(in.OpenFile(Path("water.qvindex"), "r"));
    CIndexFileReader reader(in);
    CIndexFileRecord written;
    ASSERT_EQ(reader.Next(written), IndexReadResult::Record);

    ASSERT_TRUE(LoadIndex(m_index, Dir()));
    EXPECT_EQ(m_index.EntryCount(), 1u);
    std::string name;
    const CIndexEntry* pEntry = m_index.FindEntry(written.m_smiles, name);
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(name, "water");
    EXPECT_NEAR(pEntry->m_weight, 18.015, 0.01);
    for (int set = 0; set < 3; ++set)
        EXPECT_EQ(pEntry->m_screens[set], written.m_screens[set]);
    EXPECT_EQ(pEntry->m_cas, 7732185u);
    ASSERT_EQ(pEntry->Records().size(), 1u);
    const CIndexRecord& record = *pEntry->Records()[0];
    EXPECT_EQ(record.Flags(), kIndexHeatOfFormation | kIndexExperimentalIR);
    EXPECT_EQ(record.m_checksum, written.m_checksum);
    EXPECT_EQ(record.m_offset, 0);
    EXPECT_EQ(record.DisplayName(), "water");
    EXPECT_EQ(m_index.EntryFilePath(record), Dir() + "/water.qventry");
    EXPECT_EQ(m_index.RecordDirectory(record), Dir());
    EXPECT_EQ(m_index.OriginText(record), "NIST");
    EXPECT_EQ(m_index.EntryFileName(record), "water");

    std::string key = written.m_smiles;
    uint32_t cas = 0;
    name.clear();
    EXPECT_TRUE(m_index.LookupName(key, name, cas));
    EXPECT_EQ(name, "water");
    EXPECT_EQ(cas, 7732185u);
    double heat = 0.0;
    EXPECT_TRUE(m_index.LookupHeat(key, heat));
    // The heat is a float on its way through the index: -241.8f is about -241.800003, so the
    // comparison widens the same float instead of using the double -241.8.
    EXPECT_DOUBLE_EQ(heat, static_cast<double>(-241.8f));
}

TEST_F(CNameDatabaseTest, ReadsIndexFilesEndingInTheExtensionInAnyLetterCase)
{
    struct Case
    {
        std::string file;
        std::string smiles;
        bool read;
    };
    // The name has to end in the extension, dot included: "backup.qvindex.bak" only contains it,
    // and "qvindex" is a bare name without a dot.
    const Case cases[] = {{"lower.qvindex", "C", true},
                          {"Mixed.QvIndex", "CC", true},
                          {"backup.qvindex.bak", "CCC", false},
                          {"qvindex", "CCCC", false}};
    RawEntryFile(Dir());
    for (const Case& c : cases) {
        CStream out;
        ASSERT_TRUE(out.OpenFile(Path(c.file), "w"));
        ASSERT_TRUE(WriteRawIndexRecord(out, RawRecord(c.smiles, c.file)));
        ASSERT_TRUE(out.CloseChecked());
    }
    ASSERT_TRUE(LoadIndex(m_index, Dir()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string name;
        EXPECT_EQ(m_index.FindEntry(c.smiles, name) != nullptr, c.read);
    }
}

// The bit follows the place in the list, not the number of directories opened: the missing one is
// at place 0 with bit 1, so the second gets 1 << 1 = 2.
TEST_F(CNameDatabaseTest, ADirectoryThatCannotBeOpenedIsPassedOver)
{
    WriteRawFile("a", {RawRecord("C", "methane")});
    ASSERT_TRUE(LoadIndex(m_index, "/no/such/directory|" + Dir()));
    std::string name;
    ASSERT_NE(m_index.FindEntry("C", name), nullptr);
    EXPECT_EQ(name, "methane");
    EXPECT_TRUE(Messages().empty());
    // Its bit is the second directory's.
    EXPECT_EQ(m_index.FindEntry("C", name)->Records()[0]->m_directoryBit, 2);
}

TEST_F(CNameDatabaseTest, AnUnparsableDirectoryListLoadsNothingAndSaysWhy)
{
    WriteRawFile("a", {RawRecord("C", "methane")});
    EXPECT_FALSE(LoadIndex(m_index, "relative/path"));
    EXPECT_EQ(m_index.EntryCount(), 0u);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Path must start with \"/\" or \".\"."});
}

// The first mark decides: if it is "@@", "@" and "@@" change places throughout the text, otherwise
// the text stays as it is. So "@@" followed by "@" becomes "@" followed by "@@", the mirror image,
// and two "@@" become two "@". The text need not be valid SMILES, as the last two rows show.
TEST(CNameDatabaseKeys, MirrorImagesShareOneKey)
{
    struct Case
    {
        std::string smiles;
        std::string key;
    };
    const Case cases[] = {
        {"C[C@H](N)O", "C[C@H](N)O"},
        {"C[C@@H](N)O", "C[C@H](N)O"},
        // The relative configuration inside the molecule stays.
        {"C[C@@H](N)[C@H](O)C", "C[C@H](N)[C@@H](O)C"},
        {"C[C@H](N)[C@@H](O)C", "C[C@H](N)[C@@H](O)C"},
        {"F[C@@](Cl)(Br)[C@@H](I)C", "F[C@](Cl)(Br)[C@H](I)C"},
        {"CCO", "CCO"},
        {"", ""},
        {"C@", "C@"},
        {"C@@", "C@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smiles);
        EXPECT_EQ(CNameDatabase::NormalizeChirality(c.smiles), c.key);
    }
}

// Both spellings normalise to the "@" form, so two records make one entry, named by the first
// record read.
TEST_F(CNameDatabaseTest, EnantiomersLandInOneEntryAndLookupsHandBackTheKey)
{
    WriteRawFile("a", {RawRecord("C[C@H](N)O", "R"), RawRecord("C[C@@H](N)O", "S")});
    ASSERT_TRUE(LoadIndex(m_index, Dir()));
    ASSERT_EQ(m_index.EntryCount(), 1u);
    EXPECT_EQ(m_index.Entries().begin()->first, "C[C@H](N)O");
    EXPECT_EQ(m_index.Entries().begin()->second->Records().size(), 2u);

    std::string key = "C[C@@H](N)O";
    std::string name;
    uint32_t cas = 99;
    EXPECT_TRUE(m_index.LookupName(key, name, cas));
    EXPECT_EQ(key, "C[C@H](N)O");
    EXPECT_EQ(name, "R");
    EXPECT_EQ(cas, 0u);
    // LookupName has rewritten the key, so the other spelling is set again; LookupHeat normalises
    // it too, even though it finds no heat and returns false.
    key = "C[C@@H](N)O";
    double heat = 5.0;
    EXPECT_FALSE(m_index.LookupHeat(key, heat));
    EXPECT_EQ(key, "C[C@H](N)O");
}

TEST_F(CNameDatabaseTest, LookupsOfEmptyOrUnknownKeysChangeNoOutput)
{
    CIndexFileRecord withHeat = RawRecord("O", "water");
    withHeat.m_flags = kIndexHeatOfFormation;
    withHeat.m_heatKJPerMol = -241.5f;
    WriteRawFile("a", {withHeat, RawRecord("C", "methane")});
    ASSERT_TRUE(LoadIndex(m_index, Dir()));
    for (const std::string& missing : {std::string(), std::string("CC")}) {
        SCOPED_TRACE(missing);
        std::string key = missing;
        std::string name = "kept";
        uint32_t cas = 7;
        double heat = 3.5;
        EXPECT_EQ(m_index.FindEntry(key, name), nullptr);
        EXPECT_FALSE(m_index.LookupName(key, name, cas));
        EXPECT_FALSE(m_index.LookupHeat(key, heat));
        EXPECT_EQ(name, "kept");
        EXPECT_EQ(cas, 7u);
        EXPECT_EQ(heat, 3.5);
    }
    // A known key without a heat of formation: 0 and false.
    std::string key = "C";
    double heat = 3.5;
    EXPECT_FALSE(m_index.LookupHeat(key, heat));
    EXPECT_EQ(heat, 0.0);
    key = "O";
    EXPECT_TRUE(m_index.LookupHeat(key, heat));
    EXPECT_DOUBLE_EQ(heat, -241.5);
}

// An entry gathers from its records as they are read: the weight from the first, the CAS number
// from the first that has one, the low flags joined by OR, and the heat from the record that
// brings one. The order of the records in the file therefore decides these values.
TEST_F(CNameDatabaseTest, RecordsOfOneKeyMergeIntoTheirEntry)
{
    CIndexFileRecord first = RawRecord("CO", "methanol");
    first.m_weight = 32.0;
    CIndexFileRecord second = RawRecord("CO", "methanol");
    second.m_cas = 67561;
    second.m_flags = 0x0100 | kIndexExperimentalIR;
    second.m_weight = 99.0;
    CIndexFileRecord third = RawRecord("CO", "wood alcohol");
    third.m_cas = 12345;
    third.m_flags = kIndexExperimentalNmr | kIndexHeatOfFormation;
    third.m_heatKJPerMol = -201.0f;
    third.m_method = "am1";
    WriteRawFile("a", {first, second, third});
    ASSERT_TRUE(LoadIndex(m_index, Dir()));

    std::string name;
    const CIndexEntry* pEntry = m_index.FindEntry("CO", name);
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->m_name, "methanol");
    EXPECT_EQ(pEntry->m_weight, 32.0) << "the first record's";
    EXPECT_EQ(pEntry->m_cas, 67561u) << "the first non-zero one";
    EXPECT_EQ(pEntry->m_lowFlags,
              kIndexExperimentalIR | kIndexExperimentalNmr | kIndexHeatOfFormation);
    EXPECT_FLOAT_EQ(pEntry->m_heatKJPerMol, -201.0f);
    std::vector<std::string> names;
    std::vector<std::string> ownNames;
    for (const auto& pRecord : pEntry->Records()) {
        names.push_back(pRecord->DisplayName());
        ownNames.push_back(pRecord->m_name);
    }
    // Filed by method: B3LYP/6-31G* is label 6, AM1 label 11.
    EXPECT_EQ(names, (std::vector<std::string>{"methanol", "methanol", "wood alcohol"}));
    // A name equal to the entry's is not stored again; DisplayName() gives the entry's name when
    // the record's own is empty.
    EXPECT_EQ(ownNames, (std::vector<std::string>{"", "", "wood alcohol"}));
    // Flags() combines a record's own high bits with the low flags of the whole entry, so this
    // record also reports the NMR and heat bits that came with the third one.
    EXPECT_EQ(pEntry->Records()[1]->Flags(), 0x0100 | pEntry->m_lowFlags);
    EXPECT_EQ(m_index.MethodLabel(*pEntry->Records()[2]), "AM1");
    EXPECT_EQ(m_index.MethodBits(*pEntry->Records()[2]), 0x40);
    EXPECT_EQ(m_index.MethodBits(*pEntry->Records()[0]), 0x4);
    // Lookups answer what the later records brought, not the first record's values.
    std::string key = "CO";
    uint32_t cas = 0;
    EXPECT_TRUE(m_index.LookupName(key, name, cas));
    EXPECT_EQ(name, "methanol");
    EXPECT_EQ(cas, 67561u);
    double heat = 0.0;
    EXPECT_TRUE(m_index.LookupHeat(key, heat));
    EXPECT_DOUBLE_EQ(heat, -201.0);
}

// A method without a fixed label gets a new one, its text in upper case, here with index 13. The
// second method has a fixed label, 4, so it takes no new number although it follows the odd one in
// the file.
TEST_F(CNameDatabaseTest, MethodsBeyondTheFixedLabelsAreOther)
{
    CIndexFileRecord odd = RawRecord("C", "methane");
    odd.m_method = "ccsd(t)/cc-pvtz";
    CIndexFileRecord plain = RawRecord("CC", "ethane");
    plain.m_method = "6-311++G(2df,2p)";
    WriteRawFile("a", {odd, plain});
    ASSERT_TRUE(LoadIndex(m_index, Dir()));
    std::string name;
    const CIndexRecord& oddRecord = *m_index.FindEntry("C", name)->Records()[0];
    EXPECT_EQ(m_index.MethodLabel(oddRecord), "CCSD(T)/CC-PVTZ");
    EXPECT_EQ(oddRecord.m_methodIndex, 13);
    EXPECT_EQ(m_index.MethodBits(oddRecord), 0x10);
    const CIndexRecord& plainRecord = *m_index.FindEntry("CC", name)->Records()[0];
    EXPECT_EQ(plainRecord.m_methodIndex, 4);
}

TEST_F(CNameDatabaseTest, ARecordEndingBeforeTheHeatLosesItsHeatFlag)
{
    RawEntryFile(Dir());
    CIndexFileRecord cut = RawRecord("O", "water");
    cut.m_flags = kIndexHeatOfFormation | kIndexExperimentalUvVis;
    cut.m_heatKJPerMol = -100.0f;
    CStream out;
    ASSERT_TRUE(out.OpenFile(Path("a.qvindex"), "w"));
    // The last argument ends the record before its heat field, though its flags announce a heat.
    // Keeping the flag would make the lookup report a value that was never read, so it is dropped
    // while the UV/Vis flag stays.
    ASSERT_TRUE(WriteRawIndexRecord(out, cut, 13));
    ASSERT_TRUE(out.CloseChecked());
    ASSERT_TRUE(LoadIndex(m_index, Dir()));
    std::string name;
    const CIndexEntry* pEntry = m_index.FindEntry("O", name);
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->Records()[0]->Flags(), kIndexExperimentalUvVis);
    std::string key = "O";
    double heat = 1.0;
    EXPECT_FALSE(m_index.LookupHeat(key, heat));
    EXPECT_EQ(heat, 0.0);
}

TEST_F(CNameDatabaseTest, ARecordOfAnotherVersionEndsItsFileWithAMessage)
{
    RawEntryFile(Dir());
    CStream out;
    ASSERT_TRUE(out.OpenFile(Path("a.qvindex"), "w"));
    ASSERT_TRUE(WriteRawIndexRecord(out, RawRecord("C", "first")));
    // The last argument gives this record another version than its neighbours. Reading stops here:
    // the record before it stays, the valid one after it is not reached, and b.qvindex is still
    // loaded.
    ASSERT_TRUE(WriteRawIndexRecord(out, RawRecord("CC", "second"), 16, 0xBD000312));
    ASSERT_TRUE(WriteRawIndexRecord(out, RawRecord("CCC", "third")));
    ASSERT_TRUE(out.CloseChecked());
    WriteRawFile("b", {RawRecord("N", "other file")});
    ASSERT_TRUE(LoadIndex(m_index, Dir()));
    std::string name;
    EXPECT_NE(m_index.FindEntry("C", name), nullptr);
    EXPECT_EQ(m_index.FindEntry("CC", name), nullptr);
    EXPECT_EQ(m_index.FindEntry("CCC", name), nullptr);
    EXPECT_NE(m_index.FindEntry("N", name), nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Database Index file " + Path("a.qvindex") +
                                                   " is a version 2 file.\nThis program requires "
                                                   "version 1 files.\nThe file will be ignored."});
}

TEST_F(CNameDatabaseTest, DamagedRecordsEndTheirFileAndKeepTheEarlierRecords)
{
    WriteRawFile("a", {RawRecord("C", "first"), RawRecord("CC", "second")});
    const std::string whole = FileBytes(Path("a.qvindex"));
    // Byte 4 is the low byte of the first record's length, which counts its header too, so the
    // second record begins at this offset. The cast keeps a length above 127 from turning negative
    // where char is signed.
    const size_t firstLength = static_cast<unsigned char>(whole[4]);
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    std::string foreignTop = whole;
    // Offsets 3 and 7 in the second record are the top bytes of its first word and of its length,
    // both stored low byte first. 0x7F in the latter makes the length at least 0x7F000000, over
    // two billion bytes.
    foreignTop[firstLength + 3] = '\x7F';
    std::string hugeLength = whole;
    hugeLength[firstLength + 7] = '\x7F';
    // Cutting 5 bytes into the second record leaves its header incomplete; cutting 3 off the end
    // leaves the header whole and the body short.
    const Case cases[] = {{"a header cut short", whole.substr(0, firstLength + 5)},
                          {"a body cut short", whole.substr(0, whole.size() - 3)},
                          {"a foreign top byte", foreignTop},
                          {"a length beyond the file", hugeLength}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the index file is replaced; the entry file from WriteRawFile stays. Damage ends the
        // file without a message, unlike a foreign version.
        WriteBytes(Path("a.qvindex"), c.bytes);
        ASSERT_TRUE(LoadIndex(m_index, Dir()));
        std::string name;
        EXPECT_NE(m_index.FindEntry("C", name), nullptr);
        EXPECT_EQ(m_index.FindEntry("CC", name), nullptr);
        EXPECT_TRUE(Messages().empty());
    }
}

// An unusable record is skipped alone and reading goes on, so the last record is still found after
// four bad ones. Offsets count from 0: in a file of 1000 bytes, 999 is the last valid one and 1000
// the first refused.
TEST_F(CNameDatabaseTest, RecordsPointingOutsideTheirDirectoryOrEntryFileAreSkipped)
{
    CIndexFileRecord beyond = RawRecord("C", "beyond");
    beyond.m_offset = 1000; // the raw entry file holds bytes 0-999
    CIndexFileRecord negative = RawRecord("CC", "negative");
    negative.m_offset = -8;
    CIndexFileRecord elsewhere = RawRecord("CCC", "elsewhere");
    elsewhere.m_entryFile = "../raw";
    CIndexFileRecord missing = RawRecord("CCCC", "missing");
    missing.m_entryFile = "absent";
    CIndexFileRecord last = RawRecord("N", "last byte");
    last.m_offset = 999;
    WriteRawFile("a", {beyond, negative, elsewhere, missing, last});
    ASSERT_TRUE(LoadIndex(m_index, Dir()));
    EXPECT_EQ(m_index.EntryCount(), 1u);
    std::string name;
    EXPECT_NE(m_index.FindEntry("N", name), nullptr);
}

TEST(CNameDatabaseDirectories, TheSeventeenthDirectoryIsRefusedOnceForTheLoad)
{
    std::vector<std::unique_ptr<CTempDir>> directories;
    std::string list;
    for (int i = 0; i < 18; ++i) {
        directories.push_back(std::make_unique<CTempDir>());
        const std::string dir = directories.back()->Path();
        RawEntryFile(dir);
        // Two files in each directory: the refusal is still said once.
        for (const char* base : {"a", "b"}) {
            CStream out;
            ASSERT_TRUE(out.OpenFile(dir + "/" + base + ".qvindex", "w"));
            // Keys differ by directory and file: directory i has i + 1 letters C followed by the
            // file's letter, so i = 15 with "b" gives sixteen C and a b.
            ASSERT_TRUE(WriteRawIndexRecord(
                out, RawRecord("C" + std::string(static_cast<size_t>(i), 'C') + base, "x")));
            ASSERT_TRUE(out.CloseChecked());
        }
        list += (i == 0 ? "" : "|") + dir;
    }
    CNameDatabase index;
    ASSERT_TRUE(LoadIndex(index, list));
    // Sixteen directories with two files of one record each give 32 entries; the four files of the
    // other two add none.
    EXPECT_EQ(index.EntryCount(), 32u);
    std::string name;
    EXPECT_NE(index.FindEntry("CCCCCCCCCCCCCCCCb", name), nullptr) << "the 16th directory's";
    EXPECT_EQ(index.FindEntry("CCCCCCCCCCCCCCCCCa", name), nullptr) << "the 17th directory's";
    CMsgStack messages;
    index.TakeMessages(messages);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "QCD 16 directory limit exceeded.");
    // Every record names one of the first 16 directories by its bit.
    const CIndexRecord& last = *index.FindEntry("CCCCCCCCCCCCCCCCa", name)->Records()[0];
    EXPECT_EQ(last.m_directoryBit, 1 << 15);
    EXPECT_EQ(index.RecordDirectory(last), directories[15]->Path());
}

TEST_F(CNameDatabaseTest, ShutdownJoinsTheLoaderEmptiesTheIndexAndLogsBoth)
{
    // The debug log opens once for the whole process: this is its only test.
    CMemorySettingsStore store;
    store.SetValue("VEZevurerDebug", Path("debug.log"));
    OpenDebugLog(store);
    WriteRawFile("a", {RawRecord("C", "methane")});
    ASSERT_TRUE(LoadIndex(m_index, Dir()));
    EXPECT_TRUE(m_index.IsLoaded());
    // Start returns without waiting for the load, so Shutdown may meet a loader still at work; it
    // joins the thread and leaves the index empty and not loaded.
    m_index.Start(Dir());
    m_index.Shutdown();
    EXPECT_FALSE(m_index.IsLoading());
    EXPECT_FALSE(m_index.IsLoaded());
    EXPECT_EQ(m_index.EntryCount(), 0u);
    const std::string log = FileBytes(Path("debug.log"));
    const size_t started = log.find("CNameDatabase::Shutdown: database shutdown started\n");
    const size_t joined = log.find("CNameDatabase::Shutdown: thread was joined\n");
    EXPECT_NE(started, std::string::npos) << log;
    EXPECT_NE(joined, std::string::npos) << log;
    EXPECT_LT(started, joined);
    EXPECT_NE(log.find("CNameDatabase::Loading " + Path("a.qvindex") + "\n"), std::string::npos);
    // Starting again and letting the destructor join is safe too.
    m_index.Start("/nowhere|/nowhere");
}

TEST_F(CNameDatabaseTest, AReloadReadsTheNewListFromAnEmptyIndex)
{
    WriteRawFile("a", {RawRecord("C", "methane")});
    CTempDir other;
    RawEntryFile(other.Path());
    {
        CStream out;
        ASSERT_TRUE(out.OpenFile(other / "b.qvindex", "w"));
        ASSERT_TRUE(WriteRawIndexRecord(out, RawRecord("CC", "ethane")));
        ASSERT_TRUE(out.CloseChecked());
    }
    ASSERT_TRUE(LoadIndex(m_index, Dir()));
    m_index.MarkNotLoaded();
    EXPECT_FALSE(m_index.IsLoaded());
    m_index.Reload(other.Path());
    ASSERT_TRUE(m_index.Wait());
    std::string name;
    EXPECT_EQ(m_index.FindEntry("C", name), nullptr);
    EXPECT_NE(m_index.FindEntry("CC", name), nullptr);
    EXPECT_EQ(m_index.RecordDirectory(*m_index.FindEntry("CC", name)->Records()[0]), other.Path());
}

TEST_F(CNameDatabaseTest, ALoadMakesNoKeyGraphButCountsEachKeysRings)
{
    const auto entryOf = [this](const std::string& key) {
        std::string name;
        return m_index.FindEntry(key, name);
    };
    // Atoms with the hydrogens the read adds, once the graph is asked for.
    const auto atomsOf = [&](const std::string& key) -> int {
        const CIndexEntry* pEntry = entryOf(key);
        if (pEntry == nullptr)
            return -1;
        // The graph must not exist before the first ask, so this helper works once per key and
        // load; a second call for the same key would fail here.
        EXPECT_FALSE(pEntry->m_keyGraph.IsMade()) << key;
        CFragment scratch;
        const CKeyGraph* pGraph = pEntry->m_keyGraph.Get(key, scratch);
        return pGraph != nullptr ? static_cast<int>(pGraph->AtomCount()) : -1;
    };
    WriteRawFile("a", {RawRecord("C", "methane"), RawRecord("CCO", "ethanol"),
                       RawRecord("C1CC1C1CC1", "bicyclopropyl")});
    ASSERT_TRUE(LoadIndex(m_index, Dir()));
    // Atom counts include hydrogens: methane 1 + 4 = 5, ethanol 3 + 6 = 9, and later ethane 2 + 6
    // = 8 and benzene 6 + 6 = 12.
    EXPECT_EQ(atomsOf("C"), 5);
    EXPECT_EQ(atomsOf("CCO"), 9);
    EXPECT_TRUE(entryOf("CCO")->m_keyGraph.IsMade());
    // The ring count comes from the load itself: this key's graph has not been asked for, yet two
    // rings pass and three do not.
    EXPECT_TRUE(entryOf("C1CC1C1CC1")->MayHoldRings(2));
    EXPECT_FALSE(entryOf("C1CC1C1CC1")->MayHoldRings(3));
    EXPECT_FALSE(entryOf("CCO")->MayHoldRings(1));
    // The database changes: after a reload the entries are those of the new
    // keys, their graphs not made until asked for.
    WriteRawFile("a", {RawRecord("CC", "ethane"), RawRecord("c1ccccc1", "benzene")});
    m_index.Reload(Dir());
    ASSERT_TRUE(m_index.Wait());
    EXPECT_EQ(atomsOf("C"), -1);
    EXPECT_EQ(atomsOf("CC"), 8);
    EXPECT_EQ(atomsOf("c1ccccc1"), 12);
    EXPECT_TRUE(entryOf("c1ccccc1")->MayHoldRings(1));
    EXPECT_FALSE(entryOf("c1ccccc1")->MayHoldRings(2));
}

// The scan reads the rows in place of the entries: each row must hold its
// entry's screen values, in the map's order, and no row may outlive its load.
TEST_F(CNameDatabaseTest, TheScanRowsMirrorTheEntriesOfTheLastLoad)
{
    const auto recordOf = [](const std::string& smiles, double weight, uint64_t word) {
        CIndexFileRecord record = RawRecord(smiles, smiles);
        record.m_weight = weight;
        record.m_screens[0] = word;
        record.m_screens[1] = word << 1;
        record.m_screens[2] = word << 2;
        return record;
    };
    const auto expectRowsMirrorEntries = [this](const std::vector<std::string>& keys) {
        const std::vector<CEntryScanRow>& rows = m_index.ScanRows();
        // Stops before the loop when the sizes differ, since the loop indexes keys and steps
        // through the map by the number of rows.
        ASSERT_EQ(rows.size(), keys.size());
        auto place = m_index.Entries().begin();
        for (size_t i = 0; i < rows.size(); ++i, ++place) {
            const CIndexEntry& entry = *place->second;
            EXPECT_EQ(*rows[i].m_pKey, keys[i]);
            // Compares addresses: the row points at the key inside the map, so it is valid only as
            // long as that map entry exists.
            EXPECT_EQ(rows[i].m_pKey, &place->first);
            EXPECT_EQ(rows[i].m_pEntry, &entry);
            EXPECT_EQ(rows[i].m_weight, entry.m_weight) << keys[i];
            for (int set = 0; set < 3; ++set)
                EXPECT_EQ(rows[i].m_screens[set], entry.m_screens[set]) << keys[i];
            EXPECT_EQ(rows[i].m_ringClosures, entry.m_ringClosures) << keys[i];
        }
    };
    // Two records of one key make one entry, and one row.
    WriteRawFile("a", {recordOf("c1ccccc1", 78.1, 0x3), recordOf("CCO", 46.1, 0x5),
                       recordOf("C1CC1C1CC1", 82.1, 0x9), recordOf("CCO", 99.0, 0x70)});
    ASSERT_TRUE(LoadIndex(m_index, Dir()));
    // The map sorts by character code: "1" comes before "C" and capitals before small letters, so
    // "C1CC1C1CC1" comes first and the aromatic key last.
    expectRowsMirrorEntries({"C1CC1C1CC1", "CCO", "c1ccccc1"});
    EXPECT_EQ(m_index.ScanRows()[0].m_ringClosures, 2);
    EXPECT_NEAR(m_index.ScanRows()[1].m_weight, 46.1, 1e-3);
    // The first CCO record's word 0x5 shifted left by 2 is 0x14; the second record of that key,
    // with 0x70 and weight 99.0, changes neither value.
    EXPECT_EQ(m_index.ScanRows()[1].m_screens[2], uint64_t{0x14});
    // The database changes: the rows are the new load's alone.
    WriteRawFile("a", {recordOf("CC", 30.1, 0x1), recordOf("C1CCCCC1", 84.2, 0x2)});
    m_index.Reload(Dir());
    ASSERT_TRUE(m_index.Wait());
    expectRowsMirrorEntries({"C1CCCCC1", "CC"});
    m_index.Shutdown();
    EXPECT_TRUE(m_index.ScanRows().empty());
}

// An empty list is valid: the load succeeds with no entries, where a malformed list fails.
TEST(CNameDatabaseLoader, AnEmptyListLoadsAnEmptyIndex)
{
    CNameDatabase index;
    EXPECT_TRUE(LoadIndex(index, ""));
    EXPECT_EQ(index.EntryCount(), 0u);
    EXPECT_FALSE(index.IsLoading());
}

} // namespace
