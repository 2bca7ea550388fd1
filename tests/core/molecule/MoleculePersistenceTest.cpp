/*
 * Checks how a molecule survives storage: saved into and loaded from a document entry, imported
 * from a directory, written to and read from one self-contained stream, and copied and pasted as
 * geometry. The storage tests run on both document forms and look at the entry's named streams
 * directly, to see which pieces a save writes, keeps or removes. Modified bits on the molecule and
 * on its geometry steer those choices. The stream tests put records together by hand or cut real
 * ones, to pin down what is refused, what is skipped and which message results. Handles are given
 * up from the inside out: molecule, entry, document.
 */
#include "core/molecule/Molecule.h"

#include "../model/GeometryFixture.h"
#include "../records/MoleculeStorageFixture.h"
#include "ChildProcess.h"
#include "MemoryStreamBytes.h"
#include "TempDir.h"
#include "core/model/ChangeBits.h"
#include "core/records/Binary.h"
#include "core/records/Card.h"
#include "core/storage/Directory.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <sys/resource.h>

namespace {

// A save answers the command-list result: 2, a warning, while no calculation
// library is loaded, as here.
constexpr int kSaved = 2;

using MoleculePersistence = CMoleculeStorageTest;

// Copies the text with its closing zero into a malloc buffer, whose ownership then moves into the
// block. The block keeps no reference to the caller's string.
void SetText(CTextBlock& block, const std::string& text)
{
    CMallocPtr<char> pText(static_cast<char*>(std::malloc(text.size() + 1)));
    std::memcpy(pText.get(), text.c_str(), text.size() + 1);
    block.SetData(std::move(pText));
}

// Atom order matters to the callers: oxygen is atom 0, the hydrogens are 1 and 2, and the two O-H
// bonds are links 0 and 1.
void BuildWater(CGeometry& geometry)
{
    CCenter* pO = AddTestAtom(geometry, "O1", 8, 0.0);
    AddTestBond(geometry, pO, AddTestAtom(geometry, "H1", 1, 0.9572));
    AddTestBond(geometry, pO, AddTestAtom(geometry, "H2", 1, -0.24, 0.9266));
    geometry.RenumberSegments();
}

// Carbons on a grid 4 A apart, unbonded: a structure stream of some size.
void BuildGrid(CGeometry& geometry, int atoms)
{
    // The digits of i are the grid indices: atom 237 lies at x = 4 * 7 = 28, y = 4 * 3 = 12, z = 4
    // * 2 = 8, so no two atoms coincide.
    for (int i = 0; i < atoms; ++i)
        AddTestAtom(geometry, "C" + std::to_string(i + 1), 6, 4.0 * (i % 10), 4.0 * (i / 10 % 10),
                    4.0 * (i / 100));
    geometry.RenumberSegments();
}

// A document at the path holding one molecule entry "M0001" with water.
void WriteWaterDocument(const std::string& path, bool directory)
{
    // The assertions return from this helper only; a caller goes on after a failure here. The
    // molecule lets go of its storage before the entry is detached, and the entry before the
    // document closes.
    CFileHandle document;
    ASSERT_EQ(document.Open(path, "w", directory), OPEN_OK);
    CFileHandle entry;
    ASSERT_TRUE(entry.OpenOrCreateChild("M0001", &document));
    CMolecule water("Water", "M0001");
    BuildWater(water.m_geometry);
    CMsgStack messages;
    ASSERT_EQ(water.Save(entry, messages), kSaved);
    water.ReleaseStorage();
    entry.Detach();
    document.Close();
}

// The "BinaryPropArc" choice, restored when the guard goes.
class CBinaryPropArcScope
{
public:
    // The old value is read in the initialiser, before the body overwrites the preference.
    // Preferences are global, so without the restore one test's choice would leak into the next.
    explicit CBinaryPropArcScope(int32_t value) : m_saved(GetPreferences().m_binaryPropArc)
    {
        GetPreferences().m_binaryPropArc = value;
    }
    ~CBinaryPropArcScope() { GetPreferences().m_binaryPropArc = m_saved; }
    // A copy would restore the saved value a second time, possibly after another guard had set its
    // own.
    CBinaryPropArcScope(const CBinaryPropArcScope&) = delete;
    CBinaryPropArcScope& operator=(const CBinaryPropArcScope&) = delete;

private:
    int32_t m_saved;
};

// A calculation archive of the water molecule (positions in bohr).
const char* const kWaterArchive =
    "title line\nsecond line\n"
    "   3   0   0   0   0   0   0   7OPT5     OPTION6         OPT3     O4\n"
    "other\ngeometry\n 8 0.0 0.0 0.0\n 1 1.808845 0.0 0.0\n 1 -0.453534 1.751031 0.0\n"
    "ENERGY\n -1.5D2\n";

// A saved water molecule with results, as a finished job leaves it.
void FillWater(CMolecule& molecule)
{
    // The steps cover the separate places a molecule keeps its state: geometry, keywords, notes,
    // list position, view, properties, output texts, archive and rules. The tests check pieces of
    // this set after a round trip.
    BuildWater(molecule.m_geometry);
    molecule.m_geometry.m_calculations.SetKeywordLine("OPT HF 3-21G");
    molecule.m_geometry.m_notes = "notes";
    molecule.m_entryIndex = 4;
    molecule.Translate(1.5, -2.0);
    const double energy = -75.5;
    molecule.m_properties.SetValues("ENERGY", 1, 1, &energy);
    SetText(molecule.m_output, "the output");
    SetText(molecule.m_output2, "the second output");
    // The archive describes the same water as BuildWater, only in bohr: 0.9572 * 1.8897 gives the
    // 1.808845 of its first hydrogen.
    SetText(molecule.m_archive, kWaterArchive);
    molecule.m_rules.SetOrRemoveRule("Weight", "=@mw()");
    // Assigned, not or-ed, so the molecule's own word holds just these four bits whatever the
    // calls above left in it. The geometry has a separate word, which is not touched here.
    molecule.m_modified =
        static_cast<uint32_t>(CHANGE_OUTPUT | CHANGE_OUTPUT2 | CHANGE_ARCHIVE | CHANGE_PROPERTIES);
}

} // namespace

TEST_P(MoleculePersistence, SaveThenLoadGivesTheMoleculeBack)
{
    // The saved molecule has path "Water" while the loading one starts as "M0001", so the path
    // seen after the load can only come from storage.
    CMolecule saved("Water", "M0001");
    FillWater(saved);
    CMsgStack messages;
    ASSERT_EQ(saved.Save(m_molecule, messages), kSaved);
    // A successful save clears both words, the molecule's and the geometry's. Later tests rely on
    // this when they set one bit and save again.
    EXPECT_EQ(saved.m_modified, 0u);
    EXPECT_EQ(saved.m_geometry.GetModified(), 0u);
    // Without the calculation library the command list is empty, with a warning.
    EXPECT_EQ(ReadStream("Commands"), "");
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "KVCalc.dll not found");
    // Emptied so that the count after the load shows only what the load itself reported.
    messages.Clear();

    CMolecule loaded("M0001", "M0001");
    ASSERT_EQ(loaded.Load(m_molecule, messages), 1);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(loaded.GetPath(), "Water");
    EXPECT_EQ(loaded.m_geometry.m_notes, "notes");
    EXPECT_EQ(loaded.m_entryIndex, 4);
    EXPECT_DOUBLE_EQ(loaded.m_translation[0], 1.5);
    EXPECT_DOUBLE_EQ(loaded.m_translation[1], -2.0);
    EXPECT_EQ(loaded.NumberOfAtoms(), 3);
    // The keyword line comes back with a blank at each end, although it was set without them.
    EXPECT_EQ(loaded.m_geometry.m_calculations.KeywordLine(), " OPT HF 3-21G ");
    ASSERT_NE(loaded.m_properties.GetValue("ENERGY", 1, 1), nullptr);
    EXPECT_DOUBLE_EQ(*loaded.m_properties.GetValue("ENERGY", 1, 1), -75.5);
    ASSERT_NE(loaded.m_rules.FindRule("Weight"), nullptr);
    // The output texts wait in storage until asked for.
    EXPECT_FALSE(loaded.m_output.HasText());
    // The first request fetches the text from the entry, so the storage must still be attached
    // here. Section names ignore case: "output" works here and "OUTPUT" in other tests, for a
    // stream called "Output".
    std::string name = "output";
    ASSERT_NE(loaded.GetSectionText(name), nullptr);
    EXPECT_STREQ(loaded.GetSectionText(name), "the output");
    loaded.ReleaseStorage();
}

TEST_P(MoleculePersistence, EntryWithoutMoleculeStreamGetsTheDefaultView)
{
    // Only the geometry is written, without a "Molecule" stream. The load still succeeds: the path
    // stays as constructed, the list position is -1 and the rotation is the default one.
    CGeometry geometry;
    BuildWater(geometry);
    ASSERT_TRUE(geometry.Write(&m_molecule, "Water"));
    CMolecule molecule("M0007", "M0007");
    CMsgStack messages;
    ASSERT_EQ(molecule.Load(m_molecule, messages), 1);
    EXPECT_EQ(molecule.GetPath(), "M0007");
    EXPECT_EQ(molecule.m_entryIndex, -1);
    EXPECT_EQ(molecule.m_rotation, CMolecule::kDefaultRotation);
    EXPECT_EQ(molecule.NumberOfAtoms(), 3);
    molecule.ReleaseStorage();
}

TEST_P(MoleculePersistence, AMoleculeRecordWithoutAnIndexGivesNoListPosition)
{
    CGeometry geometry;
    BuildWater(geometry);
    ASSERT_TRUE(geometry.Write(&m_molecule, "Water"));
    // Path and notes only, as older writers stored the record.
    WriteStream("Molecule",
                Record(0xBD0000C0, std::string("Water\0notes\0", 12)) + Record(0xBD0002A0));
    CMolecule molecule("M0001", "M0001");
    // Starts from a real position, so the -1 below proves that the load resets the index rather
    // than leaving it alone.
    molecule.m_entryIndex = 5;
    CMsgStack messages;
    ASSERT_EQ(molecule.Load(m_molecule, messages), 1);
    EXPECT_EQ(molecule.GetPath(), "Water");
    EXPECT_EQ(molecule.m_geometry.m_notes, "notes");
    // -1, never 0: a document sorts its molecules only when every one has a position.
    EXPECT_EQ(molecule.m_entryIndex, -1);
    molecule.ReleaseStorage();
}

TEST_P(MoleculePersistence, DamagedMoleculeStreamFailsTheLoad)
{
    // The record's text lacks its closing zero, and two stray bytes follow where a record header
    // takes eight. The load answers 0 with a message instead of going on with defaults, as it does
    // when the stream is absent.
    WriteStream("Molecule", Record(0xBD0000C0, "no") + "\xBD\x01");
    CMolecule molecule("M", "M");
    CMsgStack messages;
    EXPECT_EQ(molecule.Load(m_molecule, messages), 0);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Records()[0].m_text, "Molecule stream is corrupted");
    molecule.ReleaseStorage();
}

TEST_P(MoleculePersistence, BinaryPropertyArchiveWinsOverTheTextForm)
{
    CMolecule source("M", "M");
    BuildWater(source.m_geometry);
    ASSERT_TRUE(source.m_geometry.Write(&m_molecule, "M"));
    // Each form holds a key the other lacks, so the keys found after the load tell which stream
    // was read. The text form is ignored altogether, not merged in.
    CPropertyArchive binary;
    const double one = 1.0;
    binary.SetValues("FROM_BINARY", 1, 1, &one);
    CStream out;
    ASSERT_TRUE(out.Open("BinaryPropertyArchive", "w", &m_molecule));
    ASSERT_TRUE(binary.WriteBinary(out));
    out.Close();
    CPropertyArchive text;
    text.SetValues("FROM_TEXT", 1, 1, &one);
    ASSERT_TRUE(out.Open("PropertyArchive", "w", &m_molecule));
    ASSERT_TRUE(text.WriteAllText(out));
    out.Close();

    CMolecule molecule("M", "M");
    CMsgStack messages;
    ASSERT_EQ(molecule.Load(m_molecule, messages), 1);
    EXPECT_NE(molecule.m_properties.GetValue("FROM_BINARY", 1, 1), nullptr);
    EXPECT_EQ(molecule.m_properties.GetValue("FROM_TEXT", 1, 1), nullptr);
    molecule.ReleaseStorage();
}

// Conformer rows whose stored stream ends inside their record, or whose
// record claims more rows than it holds, are named when the entry is loaded;
// the entries before them are kept.
TEST_P(MoleculePersistence, PropertyRecordsCutShortAreNamedOnLoad)
{
    CMolecule source("M", "M");
    BuildWater(source.m_geometry);
    ASSERT_TRUE(source.m_geometry.Write(&m_molecule, "M"));
    CPropertyArchive archive;
    const double one = 1.0;
    archive.SetValues("ENERGY", 1, 1, &one);
    // Four conformers of 9 values, three coordinates for each of water's three atoms: 36 doubles
    // or 288 bytes, so a cut after 100 bytes of the record falls inside the data.
    const std::vector<double> rows(4 * 9, 0.25);
    archive.SetValues("CONF_COORDS", 4, 9, rows.data());
    CStream whole;
    ASSERT_TRUE(whole.OpenMemory());
    ASSERT_TRUE(archive.WriteBinary(whole));
    const std::string bytes = MemoryBytes(whole);
    // CONF_COORDS sorts first: its record is cut in the middle.
    const std::string cut = bytes.substr(0, 8 + 100);
    std::string claimed = bytes;
    // The offset passes the 8 header bytes, the name with its zero (11 + 1), a second zero and one
    // 32-bit word. It lands on the low byte of the row count, which turns 4 into 40 while the
    // record keeps its length.
    claimed[8 + 12 + 1 + 4] = 40; // rows: 40 of 9, the record holds 4
    const std::pair<std::string, std::string> cases[] = {
        {cut, "the property archive ends inside a record, after 0 entries; the entries after "
              "it are missing"},
        {claimed, "property \"CONF_COORDS\": the record announces 40 rows of 9 values and holds "
                  "fewer; left out"},
    };
    // Neither case fails the load: the entry opens with a single warning and no conformers, so
    // damage to results does not cost the user the structure.
    for (const auto& [stored, message] : cases) {
        SCOPED_TRACE(message);
        WriteStream("BinaryPropertyArchive", stored);
        CMolecule molecule("M", "M");
        CMsgStack messages;
        ASSERT_EQ(molecule.Load(m_molecule, messages), 1);
        EXPECT_EQ(molecule.NumberOfConformers(), 0);
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Records()[0].m_type, kMsgWarning);
        EXPECT_EQ(messages.Records()[0].m_text, message);
        molecule.ReleaseStorage();
    }
}

TEST_P(MoleculePersistence, StructureEditDropsTheResultsAndWritesTheChosenArchiveForm)
{
    // Both rounds use the same entry, so the second one starts on the streams the first one left
    // behind.
    for (int32_t binaryForm : {0, 1}) {
        SCOPED_TRACE(binaryForm);
        CBinaryPropArcScope scope(binaryForm);
        CMolecule molecule("Water", "M0001");
        FillWater(molecule);
        CMsgStack messages;
        ASSERT_EQ(molecule.Save(m_molecule, messages), kSaved);
        ASSERT_TRUE(StreamExists("Output"));
        ASSERT_TRUE(StreamExists("Archive"));
        // The other form lies there from an earlier save.
        WriteStream(binaryForm ? "PropertyArchive" : "BinaryPropertyArchive", "old");

        AddTestAtom(molecule.m_geometry, "C1", 6, 5.0);
        // The structure bit on the geometry's word tells the next save that the stored output,
        // second output and archive belong to an older structure and have to go.
        molecule.m_geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
        const double energy = -1.0;
        // Values set after the edit, so the second save has properties to write. It writes the
        // preferred form and removes the planted one; a stale binary stream left in place would
        // win over the text at the next load.
        molecule.m_properties.SetValues("ENERGY", 1, 1, &energy);
        ASSERT_EQ(molecule.Save(m_molecule, messages), kSaved);
        EXPECT_FALSE(StreamExists("Output"));
        EXPECT_FALSE(StreamExists("Output2"));
        EXPECT_FALSE(StreamExists("Archive"));
        EXPECT_EQ(StreamExists("BinaryPropertyArchive"), binaryForm == 1);
        EXPECT_EQ(StreamExists("PropertyArchive"), binaryForm == 0);
        molecule.ReleaseStorage();
    }
}

TEST_P(MoleculePersistence, SecondSaveWithoutEditsWritesNoOutputText)
{
    CMolecule molecule("Water", "M0001");
    FillWater(molecule);
    CMsgStack messages;
    ASSERT_EQ(molecule.Save(m_molecule, messages), kSaved);
    EXPECT_EQ(ReadStream("Output"), "the output");
    // Stands for a job that writes into the entry while the molecule is open. The molecule still
    // holds its older text, and a save that rewrote unchanged texts would destroy the job's
    // output.
    WriteStream("Output", "written by the job");
    ASSERT_EQ(molecule.Save(m_molecule, messages), kSaved);
    EXPECT_EQ(ReadStream("Output"), "written by the job");
    molecule.ReleaseStorage();
}

TEST_P(MoleculePersistence, HeldTextMissingFromStorageIsWritten)
{
    CMolecule molecule("Water", "M0001");
    BuildWater(molecule.m_geometry);
    // The text is present but its modified bit is not set, and the entry has no "Output" stream.
    // The save must notice the missing stream, because going by the bit alone would lose the text.
    SetText(molecule.m_output, "held output");
    ASSERT_EQ(molecule.GetModified() & CHANGE_OUTPUT, 0u);
    CMsgStack messages;
    ASSERT_EQ(molecule.Save(m_molecule, messages), kSaved);
    EXPECT_EQ(ReadStream("Output"), "held output");
    molecule.ReleaseStorage();
}

TEST_P(MoleculePersistence, NewGraphicKeepsTheResults)
{
    CMolecule molecule("Water", "M0001");
    FillWater(molecule);
    CMsgStack messages;
    ASSERT_EQ(molecule.Save(m_molecule, messages), kSaved);
    // A new graphic is a change to save but not a change of structure, so the results still fit
    // and stay in storage.
    molecule.AddGraphic("SURFACE=DENSITY pending", "Density", nullptr);
    ASSERT_EQ(molecule.Save(m_molecule, messages), kSaved);
    EXPECT_TRUE(StreamExists("Output"));
    EXPECT_TRUE(StreamExists("Archive"));
    EXPECT_EQ(molecule.GetModified(), 0u);
    molecule.ReleaseStorage();
}

TEST_P(MoleculePersistence, FailedSaveKeepsTheModifiedWordsAndTheStoredResults)
{
    // Something in the way of the structure's stream, or of the graphics'
    // storage, which is written after the structure.
    for (const char* blocked : {"Geometry", "Graphics"}) {
        SCOPED_TRACE(blocked);
        CMolecule molecule("Water", "M0001");
        FillWater(molecule);
        CMsgStack messages;
        ASSERT_EQ(molecule.Save(m_molecule, messages), kSaved);
        if (std::string(blocked) == "Geometry") {
            // A storage takes the name of the structure's stream, so the stream cannot be opened
            // for writing and the save fails at that step.
            ASSERT_TRUE(m_molecule.RemoveStream("Geometry"));
            CFileHandle blocker;
            ASSERT_TRUE(blocker.OpenOrCreateChild("Geometry", &m_molecule));
            blocker.Detach();
        } else {
            // Here the structure can be written and the failure comes later, at the graphics. The
            // request gives the save something to put there.
            WriteStream("Graphics", "in the way");
            const double placement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            molecule.m_graphics.AddRequest("SURFACE=DENSITY pending", "Density", placement);
        }

        // One bit goes on each word. After the failure both must remain, since a cleared bit would
        // make the next save skip the change.
        molecule.m_geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
        molecule.m_modified |= static_cast<uint32_t>(CHANGE_PATH);
        messages.Clear();
        EXPECT_EQ(molecule.Save(m_molecule, messages), 0);
        EXPECT_GE(messages.Count(), 1u);
        EXPECT_EQ(molecule.m_modified & CHANGE_PATH, CHANGE_PATH);
        // The structure bit was set on the geometry alone, so the molecule's GetModified has to
        // combine both words, unlike the m_modified field checked above.
        EXPECT_EQ(molecule.GetModified() & CHANGE_STRUCTURE, CHANGE_STRUCTURE);
        EXPECT_EQ(molecule.m_geometry.GetModified() & CHANGE_STRUCTURE, CHANGE_STRUCTURE);
        // The results of the stored structure are still there.
        EXPECT_TRUE(StreamExists("Output"));
        // Old results may be removed only once everything else has been written. Otherwise a
        // failed save would leave the entry with neither its old results nor the new structure.
        EXPECT_TRUE(StreamExists("Archive"));
        molecule.ReleaseStorage();
        // The two obstacles differ in kind, a storage in one round and a stream in the other, so
        // each needs its own call to clear the entry for the next round.
        if (std::string(blocked) == "Geometry")
            ASSERT_TRUE(m_molecule.RemoveStorage("Geometry"));
        else
            ASSERT_TRUE(m_molecule.RemoveStream("Graphics"));
    }
}

// A write cut short by a file-size limit fails the save with a message; a save
// that answers success has stored the whole molecule.  The small molecule's
// streams fit in the file's buffer, so their cut shows only when they close.
TEST_P(MoleculePersistence, ASaveCutByAFileSizeLimitAnswersZeroOrStoresEverything)
{
    struct Case
    {
        int atoms;
        rlim_t limit;
    };
    // Two sizes times seven limits give 14 cases, from a limit of 0, where a file cannot grow at
    // all, to no limit.
    std::vector<Case> cases;
    for (const int atoms : {30, 602})
        for (const rlim_t limit : {rlim_t{0}, rlim_t{300}, rlim_t{600}, rlim_t{1500}, rlim_t{6000},
                                   rlim_t{60000}, RLIM_INFINITY})
            cases.push_back({atoms, limit});
    int failed = 0;
    int stored = 0;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.atoms) + " atoms, limit " + std::to_string(c.limit));
        const std::string path = m_dir / ("cut" + std::to_string(number++) + ".qvt");
        WriteWaterDocument(path, GetParam());
        // The limit holds for a whole process, so the save runs in a child and the parent can read
        // the result back without it. The child answers 0 for a save that reports success, 1 for a
        // refusal with a message, 2 for a silent refusal and 3 when the setup failed.
        const int code = RunInChild([&] {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
            const rlimit fileSize{c.limit, c.limit};
            CFileHandle document;
            CFileHandle entry;
            if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0 ||
                document.Open(path, "r+", GetParam()) != OPEN_OK ||
                !entry.OpenExistingChild("M0001", &document))
                return 3;
            CMolecule molecule("Grid", "M0001");
            BuildGrid(molecule.m_geometry, c.atoms);
            CMsgStack messages;
            const int result = molecule.Save(entry, messages);
            molecule.ReleaseStorage();
            entry.Detach();
            // Closed before the answer is given, so that whatever closing still writes is also
            // subject to the limit.
            document.Close();
            if (result == 0)
                return messages.Count() > 0 ? 1 : 2;
            return 0;
        });
        if (code == 1) {
            ++failed;
            continue;
        }
        // Codes 2 and 3 end the test here. After a 0 the file must hold the whole new molecule: it
        // started out as water with three atoms, so the path "Grid" and the atom count cannot be
        // left over from before.
        ASSERT_EQ(code, 0);
        ++stored;
        CFileHandle document;
        ASSERT_EQ(document.Open(path, "r", GetParam()), OPEN_OK);
        CFileHandle entry;
        ASSERT_TRUE(entry.OpenExistingChild("M0001", &document));
        CMolecule loaded("M0001", "M0001");
        CMsgStack messages;
        EXPECT_EQ(loaded.Load(entry, messages), 1);
        EXPECT_EQ(loaded.GetPath(), "Grid");
        EXPECT_EQ(loaded.NumberOfAtoms(), c.atoms);
        loaded.ReleaseStorage();
        entry.Detach();
        document.Close();
    }
    // Both outcomes have to occur, or the loop would have checked only one half of the promise.
    EXPECT_GT(failed, 0);
    EXPECT_GT(stored, 0);
}

TEST_P(MoleculePersistence, EmbeddedFileFailureAddsItsBit)
{
    CMolecule molecule("Water", "M0001");
    BuildWater(molecule.m_geometry);
    CStream file;
    ASSERT_TRUE(file.OpenMemory());
    ASSERT_TRUE(file.Write("data", 4));
    // Writing left the position at the end; without the rewind Add would find nothing to read.
    file.Rewind();
    CMsgStack messages;
    ASSERT_TRUE(molecule.m_embedded.Add("notes.txt", file, messages));
    // A stream where the embedded files' storage should be.
    WriteStream("Embedded", "in the way");
    // The molecule itself is stored, so the answer is not 0. The bit for the embedded files joins
    // the usual warning: 2 | 0x40 = 66.
    EXPECT_EQ(molecule.Save(m_molecule, messages), kSaved | 0x40);
    molecule.ReleaseStorage();
}

TEST_P(MoleculePersistence, RefreshReadsWhatTheJobWrote)
{
    CMolecule molecule("Water", "M0001");
    FillWater(molecule);
    CMsgStack messages;
    ASSERT_EQ(molecule.Save(m_molecule, messages), kSaved);
    // Changes the stream behind the molecule's back. Refresh must drop the text held from
    // FillWater, so that the request below returns the new one, and keep the structure and the
    // properties.
    WriteStream("Output", "new output");
    ASSERT_EQ(molecule.Refresh(m_molecule, messages), 1);
    EXPECT_EQ(molecule.NumberOfAtoms(), 3);
    EXPECT_FALSE(molecule.m_properties.IsEmpty());
    std::string name = "OUTPUT";
    ASSERT_NE(molecule.GetSectionText(name), nullptr);
    EXPECT_STREQ(molecule.GetSectionText(name), "new output");
    molecule.ReleaseStorage();
}

// Runs each MoleculePersistence test twice, with true for a document kept as a directory and false
// for the single-file form. The plain TEST cases below are not affected.
INSTANTIATE_TEST_SUITE_P(BothStorageForms, MoleculePersistence, ::testing::Bool(), StorageFormName);

TEST(MoleculeImportDirectory, ReadsAMarkedDirectoryWhole)
{
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    CFileHandle document;
    ASSERT_EQ(document.Open(dir / "doc", "w", true), OPEN_OK);
    CFileHandle entry;
    ASSERT_TRUE(entry.OpenOrCreateChild("M0001", &document));
    CMolecule saved("Water", "M0001");
    FillWater(saved);
    CMsgStack messages;
    CStream file;
    ASSERT_TRUE(file.OpenMemory());
    ASSERT_TRUE(file.Write("embedded bytes", 14));
    file.Rewind();
    ASSERT_TRUE(saved.m_embedded.Add("notes.txt", file, messages));
    ASSERT_EQ(saved.Save(entry, messages), kSaved);
    saved.ReleaseStorage();
    // Taken while the entry is still open. The import below works from this path alone, after
    // every handle on the document has been closed.
    const std::string path = entry.GetDirPath();
    entry.Detach();
    document.Close();

    CMolecule molecule("M0002", "M0002");
    ASSERT_EQ(molecule.ImportDirectory(path, messages), 1);
    EXPECT_EQ(molecule.NumberOfAtoms(), 3);
    // Unlike a load, which leaves the texts in storage until asked, the import brings them into
    // memory. The null file handle shows that no tie to the directory remains.
    EXPECT_TRUE(molecule.m_output.HasText());
    EXPECT_TRUE(molecule.m_archive.HasText());
    // Compared with the mask itself, so all four of its bits must be set; a test for nonzero would
    // pass with just one.
    EXPECT_EQ(molecule.m_modified & 0x70800000u, 0x70800000u);
    EXPECT_TRUE(molecule.m_fileHandle.IsNull());

    // Saved into a document of the other form, nothing is left behind.
    CFileHandle target;
    ASSERT_EQ(target.Open(dir / "target.qvt", "w", false), OPEN_OK);
    CFileHandle targetEntry;
    ASSERT_TRUE(targetEntry.OpenOrCreateChild("M0002", &target));
    // Everything must come from memory or be copied now, embedded bytes included, since the target
    // has no link to the source directory. The copy loaded next shows what actually arrived.
    ASSERT_EQ(molecule.Save(targetEntry, messages), kSaved);
    molecule.ReleaseStorage();
    CMolecule copy("M0002", "M0002");
    ASSERT_EQ(copy.Load(targetEntry, messages), 1);
    std::string output = "OUTPUT";
    ASSERT_NE(copy.GetSectionText(output), nullptr);
    EXPECT_STREQ(copy.GetSectionText(output), "the output");
    CBinary* pBlob = copy.m_embedded.Find("notes.txt");
    ASSERT_NE(pBlob, nullptr);
    uint32_t size = 0;
    const uint8_t* pData = copy.m_embedded.GetBlobData(*pBlob, size, messages);
    ASSERT_NE(pData, nullptr);
    // Built from pointer and size, as blob data need not end in a zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pData), size), "embedded bytes");
    copy.ReleaseStorage();
    targetEntry.Detach();
    target.Close();

    // The temporary directory holds the document but is no molecule entry itself, so the import
    // answers 0 and names the path in its message.
    EXPECT_EQ(molecule.ImportDirectory(dir.Path(), messages), 0);
    EXPECT_EQ(messages.Records().back().m_text, dir.Path() + " is not a molecule directory.");
}

// ---- the self-contained molecule stream ----

namespace {

// Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. Mind the
// differing conventions: WriteToStream answers 0 on success, while ReadFromStream answers 1.
std::string Written(CMolecule& molecule)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_EQ(molecule.WriteToStream(stream), 0);
    return MemoryBytes(stream);
}

// Reads four bytes, lowest first, by starting at the highest: 10 01 00 00 in hex builds up 0, 0,
// 0x01, 0x0110 = 272. The cast to uint8_t stops bytes from 0x80 up being sign-extended where char
// is signed.
uint32_t Le32Value(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

int ReadBytes(CMolecule& molecule, const std::string& bytes, CMsgStack& messages)
{
    CStream stream;
    LoadMemory(stream, bytes);
    return molecule.ReadFromStream(stream, messages);
}

// The plain form's body (after the start and plain-body records) packed as a
// compressed body record with the given sizes.
constexpr int32_t kTrueSize = std::numeric_limits<int32_t>::min();

std::string CompressedForm(const std::string& plain, int32_t rawSize = kTrueSize,
                           int32_t packedSize = kTrueSize)
{
    // The start record and the plain-body record are bare headers of 8 bytes each, 16 in all. What
    // remains includes the end record, so none is added after the packed data.
    const std::string body = plain.substr(16);
    const std::string packed = Compressed(body);
    // The marker is the smallest 32-bit value, which leaves other negatives such as -5 free as
    // test input. That one is stored as 0xFFFFFFFB, so a reader sees either a negative or a huge
    // size.
    const auto raw = static_cast<uint32_t>(rawSize == kTrueSize ? body.size() : rawSize);
    const auto size = static_cast<uint32_t>(packedSize == kTrueSize ? packed.size() : packedSize);
    return Record(0xBD0002B0) + Record(0xBD0002D0, Le32(raw) + Le32(size) + packed);
}

// A block is four records: opening, name, text and closing. Name and text each carry their own
// closing zero.
std::string TextBlock(const std::string& name, const std::string& text)
{
    return Record(0xBD000200) + Record(0xBD0001C0, name + '\0') + Record(0xBD0001A0, text + '\0') +
           Record(0xBD0002A0);
}

} // namespace

TEST(MoleculeStreamForm, WriteThenReadGivesTheMoleculeBack)
{
    CMolecule source("Water", "M0001");
    FillWater(source);
    const std::string bytes = Written(source);
    CMolecule read("M", "M");
    CMsgStack messages;
    ASSERT_EQ(ReadBytes(read, bytes, messages), 1);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(read.GetPath(), "Water");
    EXPECT_EQ(read.m_entryIndex, 4);
    EXPECT_DOUBLE_EQ(read.m_translation[0], 1.5);
    EXPECT_EQ(read.NumberOfAtoms(), 3);
    EXPECT_EQ(read.m_geometry.m_calculations.KeywordLine(), " OPT HF 3-21G ");
    EXPECT_NE(read.m_rules.FindRule("Weight"), nullptr);
    EXPECT_STREQ(read.m_output.GetText(nullptr), "the output");
    EXPECT_STREQ(read.m_output2.GetText(nullptr), "the second output");
    ASSERT_NE(read.m_properties.GetValue("ENERGY", 1, 1), nullptr);
    EXPECT_DOUBLE_EQ(*read.m_properties.GetValue("ENERGY", 1, 1), -75.5);
    EXPECT_EQ(read.m_modified & 0x70800000u, 0x70800000u);
    // The archive's energy reached the geometry.
    EXPECT_EQ(read.m_geometry.m_energies.size(), 1u);
}

TEST(MoleculeStreamForm, StructureEditLeavesTheStaleTextsOut)
{
    CMolecule source("Water", "M0001");
    FillWater(source);
    // The self-contained form follows the same rule as a save into an entry: output and archive of
    // an older structure are left out. The properties are still written.
    source.m_geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    CMolecule read("M", "M");
    CMsgStack messages;
    ASSERT_EQ(ReadBytes(read, Written(source), messages), 1);
    EXPECT_FALSE(read.m_output.HasText());
    EXPECT_FALSE(read.m_archive.HasText());
    EXPECT_FALSE(read.m_properties.IsEmpty());
}

TEST(MoleculeStreamForm, CompressedBodyReadsLikeThePlainOne)
{
    CMolecule source("Water", "M0001");
    FillWater(source);
    const std::string plain = Written(source);
    CMolecule fromPlain("M", "M");
    CMolecule fromCompressed("M", "M");
    CMsgStack messages;
    ASSERT_EQ(ReadBytes(fromPlain, plain, messages), 1);
    ASSERT_EQ(ReadBytes(fromCompressed, CompressedForm(plain), messages), 1);
    EXPECT_EQ(fromCompressed.NumberOfAtoms(), 3);
    // Writing both molecules out again and comparing the bytes covers the whole content without
    // listing fields.
    EXPECT_EQ(Written(fromCompressed), Written(fromPlain));
}

TEST(MoleculeStreamForm, DamagedCompressedBodiesAreRefusedBeforeAllocating)
{
    CMolecule source("Water", "M0001");
    FillWater(source);
    const std::string plain = Written(source);
    const std::string body = plain.substr(16);
    const auto packedSize = static_cast<int32_t>(Compressed(body).size());
    const auto rawSize = static_cast<int32_t>(body.size());
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    std::string flipped = CompressedForm(plain);
    // XOR with a nonzero value is certain to change the byte. The sizes in front stay true, so
    // only the packed data is wrong.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    const Case cases[] = {
        {"huge stated size", CompressedForm(plain, 0x7FFFFFFF)},
        {"stated size too large", CompressedForm(plain, rawSize + 1)},
        {"stated size too small", CompressedForm(plain, rawSize - 1)},
        {"packed size beyond the record", CompressedForm(plain, kTrueSize, packedSize + 1)},
        {"negative size", CompressedForm(plain, -5)},
        {"damaged data", flipped},
        {"cut record", CompressedForm(plain).substr(0, 30)},
    };
    // Every case must answer 0 and end with the same general message. The cut record keeps 30
    // bytes: 8 of start record, 8 of header, 8 of sizes and just 6 of packed data.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMolecule read("M", "M");
        CMsgStack messages;
        EXPECT_EQ(ReadBytes(read, c.bytes, messages), 0);
        ASSERT_GE(messages.Count(), 1u);
        EXPECT_EQ(messages.Records().back().m_text, "GetFromStream failed.");
    }
}

TEST(MoleculeStreamForm, TextBlockOfAnotherNameIsSkipped)
{
    // A minimal stream: start, plain body, two text blocks, end. The unknown block is passed over
    // up to its closing record without a message, and the known one before it is kept.
    const std::string bytes = Record(0xBD0002B0) + Record(0xBD0002E0) +
                              TextBlock("Output", "ours") + TextBlock("Notes", "not ours") +
                              Record(0xBD0002C0);
    CMolecule read("M", "M");
    CMsgStack messages;
    ASSERT_EQ(ReadBytes(read, bytes, messages), 1);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_STREQ(read.m_output.GetText(nullptr), "ours");
}

TEST(MoleculeStreamForm, DamagedBodyIsReported)
{
    CMolecule source("Water", "M0001");
    FillWater(source);
    const std::string plain = Written(source);
    // The cuts fall inside records: 20 leaves half a header after the first two records, and the
    // last one leaves the final record three bytes short.
    for (size_t cut : {size_t{20}, plain.size() / 2, plain.size() - 3}) {
        SCOPED_TRACE(cut);
        CMolecule read("M", "M");
        CMsgStack messages;
        EXPECT_EQ(ReadBytes(read, plain.substr(0, cut), messages), 0);
        ASSERT_GE(messages.Count(), 1u);
        EXPECT_EQ(messages.Records().back().m_text, "GetFromStream failed.");
    }
}

// A stream cut at any record boundary before its end record is refused with
// a message, never read as a smaller molecule that a later save would write
// over the whole one; a property record whose size claims more than it holds
// is left out with a warning naming it.
TEST(MoleculeStreamForm, StreamCutAtARecordBoundaryIsRefused)
{
    // Water and five carbons with the water's results, but no archive,
    // whose geometry would no longer be the molecule's.
    CMolecule source("Chain", "M0001");
    FillWater(source);
    source.m_archive.Clear();
    for (int i = 0; i < 5; ++i)
        AddTestAtom(source.m_geometry, "C" + std::to_string(i), 6, 3.0 + i, 0.0, 0.0);
    // Two rows of 24 values, three for each of the 8 atoms (water's 3 plus 5 carbons), so the rows
    // fit the molecule and both count as conformers.
    const std::vector<double> conformers(2 * 3 * 8, 0.5);
    ASSERT_TRUE(source.m_properties.SetValues("CONF_COORDS", 2, 24, conformers.data()));
    const std::string whole = Written(source);
    std::vector<size_t> boundaries;
    // Walks from record to record. The size at offset 4 counts the 8-byte header too, so adding it
    // leads straight to the next record.
    for (size_t at = 0; at + 8 <= whole.size();) {
        boundaries.push_back(at);
        at += Le32Value(whole, at + 4);
    }
    ASSERT_GT(boundaries.size(), 10u);
    // The first boundary is 0, so an empty stream is covered as well. At each cut the records
    // present are whole, and only the absence of the end record gives the damage away.
    for (const size_t cut : boundaries) {
        SCOPED_TRACE(cut);
        CMolecule read("M", "M");
        CMsgStack messages;
        EXPECT_EQ(ReadBytes(read, whole.substr(0, cut), messages), 0);
        ASSERT_GE(messages.Count(), 1u);
        EXPECT_EQ(messages.Records().back().m_type, kMsgFailure);
    }
    // Cut at its last boundary, just before the end record, the message
    // says what happened and how much had been read.
    CMolecule cut("M", "M");
    CMsgStack cutMessages;
    EXPECT_EQ(ReadBytes(cut, whole.substr(0, boundaries.back()), cutMessages), 0);
    ASSERT_GE(cutMessages.Count(), 1u);
    EXPECT_EQ(cutMessages.Records().back().m_text,
              "The molecule's records end before their end record: the stream was cut short "
              "after 8 atoms, and what followed is missing.");
    CMolecule read("M", "M");
    CMsgStack messages;
    ASSERT_EQ(ReadBytes(read, whole, messages), 1) << (messages.Count() ? messages.Text(0) : "");
    EXPECT_EQ(read.NumberOfAtoms(), 8);
    EXPECT_EQ(read.NumberOfConformers(), 2);

    // Conformer rows the record cannot hold.
    const std::pair<int32_t, std::string> claims[] = {
        {1000000000, "the record announces 1000000000 rows of 24, which no entry can hold"},
        {1000, "the record announces 1000 rows of 24 values and holds fewer"},
    };
    // The record really holds one row, 24 * 8 = 192 bytes. A claim of 1000 rows would need
    // 192,000, and the larger claim comes to 24,000,000,000 values, more than a 32-bit count can
    // express, which gets its own wording. The read succeeds both times, without the property.
    for (const auto& [rows, why] : claims) {
        SCOPED_TRACE(rows);
        const std::string bytes = Record(0xBD0002B0) + Record(0xBD0002E0) +
                                  Record(0xBD000430, std::string("CONF_COORDS\0\0", 13) + Le32(1) +
                                                         Le32(static_cast<uint32_t>(rows)) +
                                                         Le32(24) + std::string(24 * 8, '\0')) +
                                  Record(0xBD0002C0);
        CMolecule claimed("M", "M");
        CMsgStack claimMessages;
        ASSERT_EQ(ReadBytes(claimed, bytes, claimMessages), 1);
        EXPECT_EQ(claimed.NumberOfConformers(), 0);
        ASSERT_EQ(claimMessages.Count(), 1u);
        EXPECT_EQ(claimMessages.Records()[0].m_type, kMsgWarning);
        EXPECT_EQ(claimMessages.Records()[0].m_text,
                  "property \"CONF_COORDS\": " + why + "; left out");
    }
}

// ---- cut, copy and paste ----

namespace {

// Water at the origin and a lone carbon far away, as two segments.
void BuildTwoSegments(CMolecule& molecule)
{
    // Gives atoms 0 to 2 to the water and 3 to the carbon, an order that the paste tests index by.
    // The segments are renumbered and the centre is updated last, once all the atoms are there.
    BuildWater(molecule.m_geometry);
    AddTestAtom(molecule.m_geometry, "C1", 6, 10.0, 10.0, 10.0);
    molecule.m_geometry.RenumberSegments();
    molecule.UpdateCentre();
}

std::string CopiedWater(CMolecule& molecule)
{
    CGeometry& geometry = molecule.m_geometry;
    // Picks the water's atoms together with its two bonds and leaves out the carbon, so the stream
    // holds one part of the molecule. WriteGeometryStream answers 1 on success, not 0 as
    // WriteToStream does.
    for (int i = 0; i < 3; ++i)
        geometry.m_stack.Push(geometry.m_atoms[static_cast<size_t>(i)].get());
    geometry.m_stack.Push(geometry.m_links[0].get());
    geometry.m_stack.Push(geometry.m_links[1].get());
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_EQ(molecule.WriteGeometryStream(stream), 1);
    return MemoryBytes(stream);
}

int Paste(CMolecule& molecule, const std::string& bytes, CMsgStack& messages)
{
    CStream stream;
    LoadMemory(stream, bytes);
    return molecule.PasteGeometryStream(stream, messages);
}

// Applies the view matrix to the entity's position. The matrix is stored by columns: elements 0, 4
// and 8 make up the x row and 12 is its shift, so with no rotation, unit scale and a shift of 0.5,
// x = 10 lands at 10.5.
std::array<double, 3> ScreenOf(const CMolecule& molecule, const CEntity& entity)
{
    double p[3];
    entity.GetPosition(p);
    double view[16];
    molecule.GetViewMatrix(view);
    return {view[0] * p[0] + view[4] * p[1] + view[8] * p[2] + view[12],
            view[1] * p[0] + view[5] * p[1] + view[9] * p[2] + view[13],
            view[2] * p[0] + view[6] * p[1] + view[10] * p[2] + view[14]};
}

} // namespace

TEST(MoleculePaste, AddsThePickedPartBesideTheStructure)
{
    CMolecule source("S", "S");
    BuildTwoSegments(source);
    const std::string copied = CopiedWater(source);

    CMolecule target("T", "T");
    BuildTwoSegments(target);
    // Moves the view away from its starting place, so that a paste which reset the translation
    // would show in the comparison below.
    target.Translate(0.5, 0.25);
    const std::array<double, 3> before = ScreenOf(target, *target.m_geometry.m_atoms[3]);
    CMsgStack messages;
    ASSERT_EQ(Paste(target, copied, messages), 1);
    // Four atoms plus three pasted ones. New atoms go to the end, so indices 4 to 6 are the pasted
    // water and index 3 is still the old carbon.
    ASSERT_EQ(target.NumberOfAtoms(), 7);
    EXPECT_EQ(target.m_geometry.m_links.size(), 4u);
    // The water's centroid was at the origin in the copy; the paste adds (1, 1, 1).
    double centroid[3] = {0, 0, 0};
    for (size_t i = 4; i < 7; ++i) {
        double p[3];
        target.m_geometry.m_atoms[i]->GetPosition(p);
        for (int k = 0; k < 3; ++k)
            centroid[k] += p[k] / 3.0;
    }
    EXPECT_NEAR(centroid[0], 1.0, 1e-9);
    EXPECT_NEAR(centroid[1], 1.0, 1e-9);
    EXPECT_NEAR(centroid[2], 1.0, 1e-9);
    // Fresh names: no two atoms share one.
    for (size_t i = 0; i < 7; ++i)
        for (size_t j = i + 1; j < 7; ++j)
            EXPECT_NE(ToUpper(target.m_geometry.m_atoms[i]->m_name),
                      ToUpper(target.m_geometry.m_atoms[j]->m_name));
    // Adding atoms must not make the picture jump: the old carbon has to appear in the same place
    // on the screen as before the paste.
    const std::array<double, 3> after = ScreenOf(target, *target.m_geometry.m_atoms[3]);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(after[k], before[k], 1e-9);
    // The pasted part becomes the current segment, ready to be moved on its own.
    EXPECT_EQ(target.m_geometry.m_currentSegment, target.m_geometry.m_atoms[4]->m_segment);
}

TEST(MoleculePaste, OnlyTheFirstOfTwoGeometriesIsAdded)
{
    CMolecule source("S", "S");
    BuildTwoSegments(source);
    const std::string copied = CopiedWater(source);
    // Removes the 8-byte end record of the first copy and the 8-byte start record of the second,
    // leaving one well-formed stream with two geometries. Three atoms in the target, not six, show
    // that the second is ignored.
    const std::string twice = copied.substr(0, copied.size() - 8) + copied.substr(8);
    CMolecule target("T", "T");
    CMsgStack messages;
    ASSERT_EQ(Paste(target, twice, messages), 1);
    EXPECT_EQ(target.NumberOfAtoms(), 3);
}

TEST(MoleculePaste, EarlyEndAndDamageAreReported)
{
    struct Case
    {
        std::string bytes;
        const char* message;
    };
    // No geometry before the end record, nothing at all after the start record, and eight bytes
    // that are no record header. The first two count as an early end, the third as corruption.
    const Case cases[] = {
        {Record(0xBD0002B0) + Record(0xBD0002C0), "Unexpected end of stream."},
        {Record(0xBD0002B0), "Unexpected end of stream."},
        {Record(0xBD0002B0) + "\x01\x02\x03\x04\x05\x06\x07\x08", "Header stream is corrupted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CMolecule target("T", "T");
        BuildTwoSegments(target);
        CMsgStack messages;
        EXPECT_EQ(Paste(target, c.bytes, messages), 0);
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Records()[0].m_text, c.message);
        // A failed paste leaves the target as it was, water and carbon.
        EXPECT_EQ(target.NumberOfAtoms(), 4);
    }
}
