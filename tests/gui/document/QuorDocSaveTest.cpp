/*
 * Checks that saving a document either puts a complete new storage in place or leaves the old one
 * untouched, for compound files and for directories. Tests build or open a document, save it
 * through SaveDocument or WriteStorage, then read the result back from a copy or by reopening it.
 * SaveDocument answers 1 for success, and WriteStorage 0 for failure. Failures are provoked by
 * damaged storages, file-size limits and directory permissions, with the limits set in child
 * processes so that the parent can go on. The fixtures supply a temporary directory, queued dialog
 * answers and preferences that are restored afterwards.
 */
#include "gui/document/QuorDoc.h"

#include "ChildProcess.h"
#include "DocumentFiles.h"
#include "DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "NameIndexFiles.h"
#include "TempDir.h"
#include "core/molecule/Molecule.h"
#include "core/records/Card.h"
#include "core/storage/DocumentLayout.h"
#include "core/storage/PathFunctions.h"
#include "core/storage/Preferences.h"
#include "core/storage/StagedStorage.h"
#include "gui/common/NameDatabase.h"
#include "gui/document/QuorSession.h"
#include "gui/document/SaveDocument.h"
#include "gui/window/MainWindow.h"

#include <QCoreApplication>

#include <csignal>
#include <filesystem>
#include <map>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

// A copy of the document to look into: the document itself may be held
// locked by the test.
class CInspectedCopy
{
public:
    explicit CInspectedCopy(const std::string& path)
        : m_path(m_dir / ("copy" + GetPathExtension(path)))
    {
        // EXPECT is used because an ASSERT macro returns from its function, which a constructor
        // does not allow.
        EXPECT_TRUE(CopyPathTree(path, m_path));
    }
    const std::string& Path() const { return m_path; }

private:
    // Must stay declared before m_path: members are initialised in declaration order, and the path
    // is built from this directory.
    CTempDir m_dir;
    std::string m_path;
};

// The document record as the "Document" stream holds it.
std::vector<uint8_t> StoredRecord(const std::string& documentPath)
{
    const CInspectedCopy copy(documentPath);
    const std::string& path = copy.Path();
    CFileHandle handle;
    EXPECT_EQ(handle.Open(path, "r", false), OPEN_OK);
    CStream stream;
    std::vector<uint8_t> bytes;
    if (stream.Open("Document", "r", &handle)) {
        // The buffer is larger than the record the tests expect, so surplus bytes would show up in
        // a comparison. A missing stream gives an empty vector.
        uint8_t buffer[64];
        const uint32_t got = stream.Read(buffer, sizeof buffer);
        bytes.assign(buffer, buffer + got);
    }
    stream.Close();
    handle.Close();
    return bytes;
}

std::vector<std::string> StoredEntries(const std::string& documentPath)
{
    const CInspectedCopy copy(documentPath);
    const std::string& path = copy.Path();
    CFileHandle handle;
    EXPECT_EQ(handle.Open(path, "r", false), OPEN_OK);
    CFileHandle list;
    std::vector<std::string> names;
    // The list handle is filled as a child of the document handle, so it is detached before the
    // parent closes.
    EXPECT_NE(handle.OpenExistingMoleculeList(list, names), nullptr);
    list.Detach();
    handle.Close();
    // Sorted so that the expected lists do not depend on the order in which the storage returns
    // its entries.
    std::sort(names.begin(), names.end());
    return names;
}

// The new molecule goes to the end and takes the focus. The reference stays the document's
// property.
CMolecule& AddWater(CQuorDoc& document, const std::string& name)
{
    CMolecule* pMolecule = document.NewMolecule(-1, name, true);
    ReadXyz(*pMolecule, kWaterXyz);
    return *pMolecule;
}

bool StartsWith(const std::string& text, const std::string& head)
{
    // A text shorter than the head compares unequal instead of throwing, because position 0 is
    // valid even in an empty string.
    return text.compare(0, head.size(), head) == 0;
}

class CSaveTest : public ::testing::Test
{
protected:
    // The preferences are global, so they are copied before the constructor changes them and put
    // back in the destructor; otherwise a test's directory and file style would reach the next
    // one.
    CSaveTest() : m_saved(GetPreferences())
    {
        g_pSession = &m_session;
        GetPreferences().m_defaultDirectory = m_dir.Path();
    }
    ~CSaveTest() override
    {
        GetPreferences() = m_saved;
        g_pSession = nullptr;
    }

    CConfigHomeGuard m_config;
    CTempDir m_dir;
    CQueuedAnswers m_answers;
    CQuorSession m_session;
    CPreferences m_saved;
};

class CStorageSaveTest : public CSaveTest, public ::testing::WithParamInterface<DocumentForm>
{
protected:
    // Runs after the base constructor has copied the preferences, so the file style set here is
    // undone with the rest.
    CStorageSaveTest() { GetPreferences().m_fileStyle = Directory() ? 1 : 0; }
    bool Directory() const { return GetParam() == DocumentForm::Directory; }
    std::string Path(const std::string& name) const
    {
        return m_dir / (name + FormExtension(GetParam()));
    }
    // A stored document of two molecules, opened.
    void OpenStored(CQuorDoc& document, const std::string& path)
    {
        // The ASSERT below leaves only this helper when it fails; the calling test carries on.
        WriteDocument(path, GetParam(), {{"M0001"}, {"M0002"}});
        ASSERT_TRUE(document.Open(path));
    }
};

} // namespace

TEST_P(CStorageSaveTest, SavingWritesTheRecordAndTheEntriesAndReopens)
{
    CQuorDoc document;
    // The save below renames the document after its file: "Quorvat1" becomes "t".
    document.m_name = "Quorvat1";
    AddWater(document, "first");
    AddWater(document, "second");
    document.m_coupled = 0;
    document.m_globalSurf = 1;
    document.m_globalCalc = 0;
    document.m_globalModel = 1;
    document.m_globalExtra = 1;
    document.m_changed = true;
    const std::string path = Path("t");
    EXPECT_EQ(SaveDocument(document, path, false), 1);
    EXPECT_EQ(document.StoredPath(), path);
    EXPECT_EQ(document.m_name, "t");
    EXPECT_FALSE(document.m_changed);
    EXPECT_EQ(Directory(), IsDirectoryDocument(path));
    EXPECT_EQ(!Directory(), IsCompoundDocument(path));
    const std::vector<uint8_t> record = {0x40, 0x01, 0x00, 0xBD, 18, 0, 0, 0, 0,
                                         0,    1,    0,    0,    0,  1, 0, 1, 0};
    EXPECT_EQ(StoredRecord(path), record);
    EXPECT_EQ(StoredEntries(path), (std::vector<std::string>{"M0001", "M0002"}));
    // The document holds the saved storage, locked against other processes,
    // and its molecules' handles lie in it.
    EXPECT_EQ(RunInChild([&] {
                  // The child ends with 0 only when the open is refused because of the lock; a
                  // successful open or another error gives 1.
                  CFileHandle other;
                  return other.Open(path, "r+", false) == OPEN_LOCKED ? 0 : 1;
              }),
              0);
    const CMolecule& first = *document.GetMolecule(0);
    ASSERT_FALSE(first.m_fileHandle.IsNull());
    if (Directory())
        EXPECT_TRUE(StartsWith(first.m_fileHandle.GetDirPath(), path + "/"));
    else
        EXPECT_EQ(first.m_fileHandle.GetSSFile(), document.m_documentHandle.GetSSFile());
    // The saved document is the only entry, so no temporary was left beside it.
    EXPECT_EQ(CountEntries(m_dir.Path()), 1);

    // The first document lets go of the storage before a second one opens the same path.
    document.CloseStorage();
    CQuorDoc reopened;
    ASSERT_TRUE(reopened.Open(path));
    EXPECT_EQ(reopened.m_coupled, 0);
    EXPECT_EQ(reopened.m_globalSurf, 1);
    EXPECT_EQ(reopened.m_globalCalc, 0);
    EXPECT_EQ(reopened.m_globalModel, 1);
    ASSERT_EQ(reopened.MoleculeCount(), 2);
    // The molecule's name travels separately from its entry name: "second" is stored in entry
    // M0002.
    EXPECT_EQ(reopened.GetMolecule(1)->GetPath(), "second");
    EXPECT_EQ(reopened.GetMolecule(1)->NumberOfAtoms(), 3);
}

TEST_P(CStorageSaveTest, PlotsCurvesAndFitsSurviveASaveAndOpen)
{
    CQuorDoc document;
    AddWater(document, "first");
    CPlot* pPlot = document.m_charts.AddPlot("Plot1");
    document.m_charts.AddCurve(pPlot, "Curve1", "Energy", 2);
    document.m_charts.m_regressions.push_back(std::make_unique<CRegression>("Fit1", 0));
    // The y shift of 2 lands in element 13 of the plot's transform, which is checked after
    // reopening.
    pPlot->Translate(1, 2);
    const std::string path = Path("charts");
    ASSERT_EQ(SaveDocument(document, path, false), 1);

    document.CloseStorage();
    CQuorDoc reopened;
    ASSERT_TRUE(reopened.Open(path));
    const CCharts& charts = reopened.m_charts;
    ASSERT_EQ(charts.m_plots.size(), 1u);
    ASSERT_EQ(charts.m_curves.size(), 1u);
    ASSERT_EQ(charts.m_regressions.size(), 1u);
    // Stored as "Plot1" and found as "plot1": the lookup ignores case.
    EXPECT_EQ(reopened.FindPlotObject("plot1"), charts.m_plots[0].get());
    // The curve must point at the plot object of the reopened document, so the link has to be
    // rebuilt on reading and not just kept by name.
    EXPECT_EQ(charts.m_curves[0]->GetPlot(), charts.m_plots[0].get());
    EXPECT_EQ(charts.m_curves[0]->m_data.m_name, "Energy");
    EXPECT_EQ(charts.m_curves[0]->GetIndex(), 2);
    EXPECT_EQ(charts.m_plots[0]->m_transform[13], 2.0);
    EXPECT_EQ(reopened.FindPlotObject("Fit1"), charts.m_regressions[0].get());

    // Without charts the next save leaves none behind.
    reopened.m_charts.DeleteAll();
    // An empty path saves to the storage the document was opened from.
    ASSERT_EQ(SaveDocument(reopened, "", false), 1);
    reopened.CloseStorage();
    CQuorDoc emptied;
    ASSERT_TRUE(emptied.Open(path));
    EXPECT_TRUE(emptied.m_charts.m_plots.empty());
    CFileHandle storage;
    EXPECT_FALSE(storage.OpenExistingChild("Charts", &emptied.m_documentHandle));
    storage.Detach();
}

// Cuts the last bytes off a stream of the document's "Sheet" storage.
void CutSheetStream(const std::string& path, const std::string& stream, uint32_t cut)
{
    CFileHandle document;
    ASSERT_EQ(document.Open(path, "r+", false), OPEN_OK);
    CFileHandle sheet;
    ASSERT_TRUE(sheet.OpenExistingChild("Sheet", &document));
    // One read fetches the stream, so it has to fit into these 4096 bytes. The string is then cut
    // to the number of bytes read.
    std::string bytes(4096, '\0');
    {
        CStream in;
        // The reading stream lives in its own block so that it is gone before the stream is
        // removed and written anew.
        ASSERT_TRUE(in.Open(stream, "r", &sheet));
        bytes.resize(in.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
    // Keeps the unsigned subtraction below from wrapping around when the stream is shorter than
    // the cut.
    ASSERT_GT(bytes.size(), cut);
    // The stream is removed first, so the shorter version cannot keep the tail of the old one.
    ASSERT_TRUE(sheet.RemoveStream(stream));
    CStream out;
    ASSERT_TRUE(out.Open(stream, "w", &sheet));
    ASSERT_TRUE(out.Write(bytes.data(), static_cast<uint32_t>(bytes.size() - cut)));
    ASSERT_TRUE(out.CloseChecked());
    sheet.Detach();
    document.Close();
}

// Gives the sheet two column rules, one row without a rule and one cell rule, and gives the first
// molecule its own rule for column "E". The document must already hold a molecule. "E" is set
// before "Mass", an order the tests rely on.
void FillSheet(CQuorDoc& document)
{
    CSheet& sheet = document.m_sheet;
    sheet.m_titles.SetRule("E", "=@energy");
    sheet.m_titles.SetRule("Mass", "=MASS()");
    sheet.m_labels.SetRule("Mean", "");
    sheet.m_calculator.SetCellRule("E", "Mean", "=AVG(E)");
    document.GetMolecule(0)->m_rules.SetOrRemoveRule("E", "=-76.4");
}

TEST_P(CStorageSaveTest, TheSheetAndCellRulesSurviveASaveAndOpen)
{
    CQuorDoc document;
    AddWater(document, "first");
    FillSheet(document);
    const std::string path = Path("sheet");
    ASSERT_EQ(SaveDocument(document, path, false), 1);
    // In directory form the sheet is a subdirectory with a lower-case name. A compound document is
    // a plain file, so nothing can exist below its path.
    EXPECT_EQ(fs::exists(path + "/sheet"), Directory());

    document.CloseStorage();
    CQuorDoc reopened;
    ASSERT_TRUE(reopened.Open(path));
    const CSheet& sheet = reopened.m_sheet;
    ASSERT_EQ(sheet.m_titles.Count(), 2);
    EXPECT_STREQ(sheet.m_titles.GetKey(1), "Mass");
    EXPECT_STREQ(sheet.m_titles.FindRule("E"), "=@energy");
    ASSERT_EQ(sheet.m_labels.Count(), 1);
    EXPECT_STREQ(sheet.m_calculator.FindCellRule("E", "Mean"), "=AVG(E)");
    // FillSheet does not set this key, so it shows that a value left alone comes through the round
    // trip too.
    EXPECT_EQ(sheet.m_origin.m_key1, "Label");
    EXPECT_STREQ(reopened.GetMolecule(0)->m_rules.FindRule("E"), "=-76.4");

    // A second save writes the same sheet once, not twice.
    reopened.m_changed = true;
    ASSERT_EQ(SaveDocument(reopened, "", false), 1);
    reopened.CloseStorage();
    CQuorDoc again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(again.m_sheet.m_titles.Count(), 2);
    EXPECT_EQ(again.m_sheet.m_calculator.Count(), 1);
}

TEST_P(CStorageSaveTest, ADamagedSheetOpensWithWhatWasReadAndSaysWhy)
{
    CQuorDoc document;
    AddWater(document, "first");
    FillSheet(document);
    const std::string path = Path("damaged");
    ASSERT_EQ(SaveDocument(document, path, false), 1);
    document.CloseStorage();
    // The missing three bytes damage the last rule, "Mass". The rule for "E" before it is still
    // whole, which is why one title is read below.
    CutSheetStream(path, "Titles", 3);

    // Queued before the open, because the message about the damage appears during it.
    m_answers.Queue("OK");
    CQuorDoc reopened;
    ASSERT_TRUE(reopened.Open(path));
    ASSERT_EQ(m_answers.Asked().size(), 1u);
    EXPECT_EQ(m_answers.Asked()[0].m_text, "Titles stream is corrupted.\n");
    EXPECT_EQ(reopened.m_sheet.m_titles.Count(), 1);
    EXPECT_EQ(reopened.MoleculeCount(), 1);
}

TEST_P(CStorageSaveTest, AFailedSheetSaveFailsTheDocumentSave)
{
    CQuorDoc document;
    AddWater(document, "first");
    FillSheet(document);
    const std::string path = Path("blocked");
    // A good save comes first, so the storage has a "Sheet" whose "Labels" stream can be replaced
    // by the blocker.
    ASSERT_EQ(SaveDocument(document, path, false), 1);
    document.CloseStorage();
    {
        // A storage where the "Labels" stream belongs cannot be written.
        CFileHandle stored;
        ASSERT_EQ(stored.Open(path, "r+", false), OPEN_OK);
        CFileHandle sheet;
        ASSERT_TRUE(sheet.OpenExistingChild("Sheet", &stored));
        ASSERT_TRUE(sheet.RemoveStream("Labels"));
        CFileHandle blocker;
        ASSERT_TRUE(blocker.OpenOrCreateChild("Labels", &sheet));
        blocker.Detach();
        sheet.Detach();
        stored.Close();
    }
    CQuorDoc reopened;
    ASSERT_TRUE(reopened.Open(path));
    reopened.m_sheet.m_labels.SetRule("Other", "=1");
    reopened.m_changed = true;
    m_answers.Queue("OK");
    EXPECT_NE(SaveDocument(reopened, "", false), 1);
    ASSERT_EQ(m_answers.Asked().size(), 1u);
    EXPECT_EQ(m_answers.Asked()[0].m_text, "Write failed: " + path + "\n");
    // The changed mark survives the failure, so the unsaved rule still counts as a pending change.
    EXPECT_TRUE(reopened.m_changed);
}

TEST_P(CStorageSaveTest, ASecondSaveRemovesDeletedEntriesAndNumbersTheOrder)
{
    const std::string path = Path("doc");
    WriteDocument(path, GetParam(), {{"M0001"}, {"M0002"}, {"M0003"}});
    CQuorDoc document;
    ASSERT_TRUE(document.Open(path));
    document.DeleteMolecule(1, false);
    EXPECT_EQ(SaveDocument(document, "", false), 1);
    // The surviving entries keep their names: M0003 does not move up to M0002. Only the index
    // stored in the molecules is renumbered, to 0 and 1.
    EXPECT_EQ(StoredEntries(path), (std::vector<std::string>{"M0001", "M0003"}));
    EXPECT_EQ(document.GetMolecule(0)->m_entryIndex, 0);
    EXPECT_EQ(document.GetMolecule(1)->m_entryIndex, 1);
    // The storage stays usable after the swap: a further save goes through.
    AddWater(document, "third");
    EXPECT_EQ(SaveDocument(document, "", false), 1);
    EXPECT_EQ(StoredEntries(path).size(), 3u);
    EXPECT_EQ(CountEntries(m_dir.Path()), 1);
}

TEST_P(CStorageSaveTest, AReadOnlyDocumentAnswersWriteFailedAndFour)
{
    const std::string path = Path("ro");
    WriteDocument(path, GetParam(), {{"M0001"}});
    const auto before = DocumentBytes(path);
    CQuorDoc document;
    // The document is put together by hand so that its handle can be opened with "r". The stem and
    // extension tell the save with an empty path where to write.
    document.m_pathStem = RemovePathExtension(path);
    document.m_extension = FormExtension(GetParam());
    document.m_name = "ro";
    ASSERT_EQ(document.m_documentHandle.Open(path, "r", false), OPEN_OK);
    document.m_changed = true;
    m_answers.Queue("OK");
    // The answer 4 sets this case apart from success (1) and from a dismissed save dialog (-128).
    EXPECT_EQ(SaveDocument(document, "", false), 4);
    ASSERT_EQ(m_answers.Asked().size(), 1u);
    EXPECT_TRUE(StartsWith(m_answers.Asked()[0].m_text, "Write failed: " + path));
    EXPECT_TRUE(document.m_changed);
    EXPECT_EQ(DocumentBytes(path), before);
}

TEST_P(CStorageSaveTest, AFailedSaveInAChildKeepsTheOldDocumentByteForByte)
{
    const std::string path = Path("keep");
    CQuorDoc document;
    OpenStored(document, path);
    const auto before = DocumentBytes(path);
    AddWater(document, "added");
    document.m_globalCalc = 0;
    // The failed save keeps what the next save must write, and the molecules
    // keep their handles of the old storage.
    auto state = [&document] {
        // Each molecule contributes its modified word and whether its handle is null, so a failed
        // save that clears or swaps either one changes the list.
        std::vector<std::pair<uint64_t, bool>> words;
        for (int i = 0; i < document.MoleculeCount(); ++i)
            words.emplace_back(document.GetMolecule(i)->GetModified(),
                               document.GetMolecule(i)->m_fileHandle.IsNull());
        return words;
    };
    const auto moleculesBefore = state();
    // These two checks make the later comparison mean something: the added molecule has changes to
    // lose, and the first one has a handle to lose.
    ASSERT_NE(moleculesBefore[2].first, 0u);
    ASSERT_FALSE(moleculesBefore[0].second);
    // Limits that stop the copy at its first byte, within a file, or (a
    // compound file copied whole) the first write that grows it.
    std::vector<rlim_t> limits{0, 16, 300};
    if (!Directory())
        limits.push_back(static_cast<rlim_t>(fs::file_size(path)) + 1);
    for (const rlim_t limit : limits) {
        SCOPED_TRACE(limit);
        const int code = RunInChild([&] {
            // By default a write past the limit kills the process. With the signal ignored the
            // write fails with an error, and the save can clean up and report it.
            std::signal(SIGXFSZ, SIG_IGN);
            // The hard limit is lowered as well, which an ordinary process cannot undo; it ends
            // with the child.
            const rlimit fileSize{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
                return 3;
            // Exit code 1 means the save did not report failure, 2 that the molecules lost their
            // state, 3 that the limit could not be set.
            const int result = document.WriteStorage(path, Directory());
            if (result != 0)
                return 1;
            return state() == moleculesBefore ? 0 : 2;
        });
        EXPECT_EQ(code, 0);
        // Besides the unchanged bytes, the single directory entry checked next shows that the
        // failed save removed its temporaries.
        EXPECT_EQ(DocumentBytes(path), before);
        EXPECT_EQ(CountEntries(m_dir.Path()), 1);
    }
    // Without the limit the same save goes through.
    EXPECT_EQ(document.WriteStorage(path, Directory()), 1);
    EXPECT_NE(DocumentBytes(path), before);
}

TEST_P(CStorageSaveTest, ASaveKilledAtAnySizeLeavesTheOldOrTheNewDocument)
{
    const std::string path = Path("killed");
    CQuorDoc document;
    OpenStored(document, path);
    const auto before = DocumentBytes(path);
    AddWater(document, "added");
    int oldSeen = 0;
    int newSeen = 0;
    // The limits rise, and the bytes in "before" are not refreshed. Once one child has put the new
    // document in place, the later passes therefore count as new as well.
    for (const rlim_t limit : {rlim_t{8}, rlim_t{64}, rlim_t{300}, rlim_t{512}, rlim_t{1500},
                               rlim_t{4096}, rlim_t{20000}, RLIM_INFINITY}) {
        SCOPED_TRACE(limit);
        // Here the signal keeps its default action, so a child that hits the limit dies in the
        // middle of a write with no chance to clean up.
        const pid_t pid = ::fork();
        if (pid == 0) {
            const rlimit fileSize{limit, limit};
            (void)setrlimit(RLIMIT_FSIZE, &fileSize);
            ::_exit(document.WriteStorage(path, Directory()) == 1 ? 0 : 1);
        }
        // The status is examined only when a new document is found, since a child killed by the
        // signal is an expected outcome.
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (DocumentBytes(path) == before) {
            ++oldSeen;
            continue;
        }
        ++newSeen;
        CQuorDoc reopened;
        ASSERT_TRUE(reopened.Open(path));
        EXPECT_EQ(reopened.MoleculeCount(), 3);
        // A new document on disk goes with a child that finished normally and reported success.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
    // The temporaries of the killed children go at the next save.
    document.CloseStorage();
    CQuorDoc again;
    ASSERT_TRUE(again.Open(path));
    // The killed children could not remove their temporaries, so this save has to clear them for
    // the count of one to hold.
    EXPECT_EQ(SaveDocument(again, "", false), 1);
    EXPECT_EQ(CountEntries(m_dir.Path()), 1);
}

// A molecule save cut by a file-size limit fails the document save: the
// document is the old one byte for byte, or the new one with the whole
// molecule, never one with a part of it.
TEST_P(CStorageSaveTest, AMoleculeCutByAFileSizeLimitFailsTheDocumentSave)
{
    int oldSeen = 0;
    int newSeen = 0;
    int number = 0;
    for (const rlim_t limit : {rlim_t{300}, rlim_t{2000}, rlim_t{6000}, rlim_t{15000},
                               rlim_t{30000}, rlim_t{60000}, rlim_t{120000}, RLIM_INFINITY}) {
        SCOPED_TRACE(limit);
        // Each limit gets a fresh document, so a save that succeeds in one pass cannot be mistaken
        // for the result of the next.
        const std::string path = Path("big" + std::to_string(number++));
        CQuorDoc document;
        OpenStored(document, path);
        // 602 atoms make the molecule large enough for some of the limits to fall inside its own
        // data.
        ReadXyz(*document.NewMolecule(-1, "big", true), GridXyz(602));
        const auto before = DocumentBytes(path);
        const int code = RunInChild([&] {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
            const rlimit fileSize{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
                return 3;
            return document.WriteStorage(path, Directory()) == 1 ? 0 : 1;
        });
        // A code of 3 would mean that the limit was never set, and the pass would prove nothing.
        ASSERT_TRUE(code == 0 || code == 1) << code;
        document.CloseStorage();
        if (DocumentBytes(path) == before) {
            ++oldSeen;
            // The answer must agree with the disk: old bytes go with a reported failure, and a
            // changed document with a reported success.
            EXPECT_EQ(code, 1);
            continue;
        }
        ++newSeen;
        EXPECT_EQ(code, 0);
        CQuorDoc reopened;
        ASSERT_TRUE(reopened.Open(path));
        ASSERT_EQ(reopened.MoleculeCount(), 3);
        EXPECT_EQ(reopened.GetMolecule(2)->GetPath(), "big");
        EXPECT_EQ(reopened.GetMolecule(2)->NumberOfAtoms(), 602);
    }
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
}

TEST_P(CStorageSaveTest, AnUnwritableDirectoryFailsTheSaveAndKeepsTheDocument)
{
    const std::string path = Path("locked");
    CQuorDoc document;
    OpenStored(document, path);
    const auto before = DocumentBytes(path);
    AddWater(document, "added");
    // Others may list and enter the directory but not write to it. A child that has become another
    // user can thus reach the document without being able to create anything beside it.
    fs::permissions(m_dir.Path(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    const int code = RunInChild([&] {
        // As the superuser every directory is writable: become nobody instead.
        if (::geteuid() == 0) {
            // Only the child gives up its rights. Codes 3 and 4 keep a failed setup apart from the
            // 0 of a failed save.
            if (::setresuid(65534, 65534, 65534) != 0)
                return 3;
        } else if (::chmod(m_dir.Path().c_str(), 0555) != 0) {
            return 4;
        }
        return document.WriteStorage(path, Directory());
    });
    // The child's chmod acts on the real directory and outlives the child, so the parent restores
    // write access before the directory is removed.
    fs::permissions(m_dir.Path(), fs::perms::owner_all);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(DocumentBytes(path), before);
    EXPECT_EQ(CountEntries(m_dir.Path()), 1);
}

TEST_P(CStorageSaveTest, ADocumentWithoutStorageOpensTheSaveDialog)
{
    CQuorDoc document;
    document.m_name = "Quorvat";
    AddWater(document, "water");
    // With neither a path nor a stored location the save has to ask. Dismissing the dialog gives
    // -128 and leaves the document without a location.
    m_answers.Queue("reject");
    EXPECT_EQ(SaveDocument(document, "", false), -128);
    EXPECT_EQ(m_answers.Asked().size(), 1u);
    EXPECT_TRUE(document.m_pathStem.empty());
}

TEST_P(CStorageSaveTest, CopyStorageRefusesItsOwnSourceAndRemovesNothing)
{
    const std::string path = Path("self");
    WriteDocument(path, GetParam(), {{"M0001"}});
    const auto before = DocumentBytes(path);
    CQuorDoc document;
    EXPECT_FALSE(document.CopyStorageTo(path, path));
    // The same storage under a different spelling: comparing the two path texts would not notice
    // that source and target are one.
    EXPECT_FALSE(
        document.CopyStorageTo(path, m_dir.Path() + "/./self" + FormExtension(GetParam())));
    EXPECT_EQ(DocumentBytes(path), before);
}

TEST_P(CStorageSaveTest, CopyStorageReplacesTheTargetAndRenumbersIntoACompoundFile)
{
    const std::string source = m_dir / "source.quordir";
    WriteDocument(source, DocumentForm::Directory, {{"B7"}, {"A3"}});
    CQuorDoc document;
    ASSERT_TRUE(document.Open(source));
    document.CloseStorage();
    const std::string target = Path("copy");
    // The target starts with three entries and the source has two, so a leftover M0003 would show
    // that the copy was merged into the old target instead of replacing it.
    WriteDocument(target, GetParam(), {{"M0001"}, {"M0002"}, {"M0003"}});
    ASSERT_TRUE(document.CopyStorageTo(source, target));
    // A directory target keeps the entry names of the source, while a compound target numbers them
    // anew.
    EXPECT_EQ(StoredEntries(target), Directory() ? (std::vector<std::string>{"A3", "B7"})
                                                 : (std::vector<std::string>{"M0001", "M0002"}));
    EXPECT_EQ(document.GetMolecule(0)->m_graphics.GetModified() & 2, 2u);
    EXPECT_EQ(CountEntries(m_dir.Path()), 2);
    // The save that follows writes the molecules under their new entries.
    EXPECT_EQ(SaveDocument(document, target, false), 1);
    EXPECT_EQ(StoredEntries(target).size(), 2u);
    EXPECT_TRUE(IsDirectoryDocument(source));
}

// Runs the TEST_P cases above once for each form. The tests below use the plain fixture and choose
// their form themselves.
INSTANTIATE_TEST_SUITE_P(BothForms, CStorageSaveTest,
                         ::testing::Values(DocumentForm::Compound, DocumentForm::Directory),
                         FormName);

TEST_F(CSaveTest, AListThatCannotBeOpenedFailsTheSave)
{
    const std::string path = m_dir / "odd.quorvat";
    {
        CFileHandle handle;
        ASSERT_EQ(handle.Open(path, "w+", false), OPEN_OK);
        CStream stream; // a stream where the molecule list belongs
        // The name is now taken by a stream, so a storage for the list cannot be opened under it.
        ASSERT_TRUE(stream.Open("Molecules", "w", &handle));
        ASSERT_TRUE(stream.WriteText("x"));
        stream.Close();
        handle.Close();
    }
    const auto before = DocumentBytes(path);
    CQuorDoc document;
    document.m_pathStem = m_dir / "odd";
    document.m_extension = ".quorvat";
    AddWater(document, "water");
    EXPECT_EQ(document.WriteStorage(path, false), 0);
    EXPECT_EQ(DocumentBytes(path), before);
}

TEST_F(CSaveTest, AMoleculeThatCannotBeWrittenFailsTheSave)
{
    GetPreferences().m_fileStyle = 0;
    CQuorDoc document;
    AddWater(document, "good");
    AddWater(document, "bad").m_name = "../x"; // no entry can have this name
    // The first molecule can be written, the second cannot. The empty directory afterwards shows
    // that the half-written storage is not left behind, under either the target name or a
    // temporary one.
    EXPECT_EQ(document.WriteStorage(m_dir / "t.quorvat", false), 0);
    EXPECT_EQ(CountEntries(m_dir.Path()), 0);
}

TEST_F(CSaveTest, ColWritesNothingAndSucceeds)
{
    CQuorDoc document;
    document.m_name = "Quorvat";
    AddWater(document, "water");
    // The extension alone decides this: the call reports success, creates no file and does not
    // adopt the path as the document's location.
    EXPECT_EQ(SaveDocument(document, m_dir / "x.col", false), 1);
    EXPECT_EQ(CountEntries(m_dir.Path()), 0);
    EXPECT_TRUE(document.m_pathStem.empty());
}

TEST_F(CSaveTest, SubmitSavesAStoredDocumentAndPostsTheLaunch)
{
    // The launch is posted to the main window as an event, so the window has to exist before the
    // save.
    CMainWindow window;
    const std::string path = m_dir / "job.quorvat";
    GetPreferences().m_fileStyle = 0;
    WriteDocument(path, DocumentForm::Compound, {{"M0001"}});
    CQuorDoc document;
    ASSERT_TRUE(document.Open(path));
    AddWater(document, "added");

    class CLaunchCounter : public QObject
    {
    public:
        bool eventFilter(QObject*, QEvent* pEvent) override
        {
            if (pEvent->type() != static_cast<QEvent::Type>(QV_USER_EVENT_SUBMITLAUNCH))
                return false;
            ++m_count;
            // Returning true stops the event here: the launch is counted but never reaches the
            // window.
            return true;
        }
        int m_count = 0;
    } counter;
    window.installEventFilter(&counter);
    EXPECT_EQ(SaveDocument(document, "", true), 1);
    // No event loop runs in the test, so the posted event is delivered by hand.
    QCoreApplication::sendPostedEvents(&window, QV_USER_EVENT_SUBMITLAUNCH);
    EXPECT_EQ(counter.m_count, 1);
    EXPECT_EQ(StoredEntries(path).size(), 2u);
    // The counter is declared after the window and is destroyed before it, so the filter comes off
    // first.
    window.removeEventFilter(&counter);
}

TEST_F(CSaveTest, TheQuestionBeforeClosing)
{
    const std::string path = m_dir / "asked.quorvat";
    GetPreferences().m_fileStyle = 0;
    WriteDocument(path, DocumentForm::Compound, {{"M0001"}});
    CQuorDoc document;
    ASSERT_TRUE(document.Open(path));
    // Unchanged: no question.
    EXPECT_TRUE(document.SaveChangesPrompt());
    EXPECT_TRUE(m_answers.Asked().empty());
    const struct
    {
        const char* answer;
        bool result;
        // Cancel answers false, which stops the closing. Discard answers true but leaves the
        // changed mark set; Save answers true and clears it.
        bool saved;
    } cases[] = {{"Cancel", false, false}, {"Discard", true, false}, {"Save", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // A queue of its own for each pass, so that the count of one below covers this pass's
        // question alone.
        CQueuedAnswers answers;
        // Set again each time, because the pass that saves clears it and an unchanged document
        // asks nothing.
        document.m_changed = true;
        answers.Queue(c.answer);
        EXPECT_EQ(document.SaveChangesPrompt(), c.result);
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_text, "Do you want to save the changes to \"asked\"?\n");
        EXPECT_EQ(document.m_changed, !c.saved);
        EXPECT_EQ(g_saveFromPrompt, 0);
    }
}

TEST_F(CSaveTest, AnUntitledMoleculeIsOfferedItsDatabaseName)
{
    struct CIndexGuard
    {
        // Shuts the shared index down however the test ends, including an early return from a
        // failed ASSERT.
        ~CIndexGuard() { MoleculeNameIndex().Shutdown(); }
    } guard;
    CTempDir database;
    CQuorDoc probe;
    CNameIndexFiles files(database.Path(), "water");
    // The index files must be complete and closed before the index starts on their directory.
    ASSERT_TRUE(files.Add(AddWater(probe, "Water")) && files.Close());
    MoleculeNameIndex().Start(database.Path());
    // The name can be looked up only after the index has finished loading, so the test waits for
    // it here.
    ASSERT_TRUE(MoleculeNameIndex().Wait());

    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    pDocument->m_name = "Quorvat2";
    AddWater(*pDocument, "w");
    // The molecule is called "w" and the document has an untitled name, so "Water" can only come
    // from the database.
    EXPECT_EQ(pDocument->SuggestedName(), "Water");
    m_session.NewEmptyDocument()->m_name = "water";
    // The other document's "water" blocks "Water" despite the different case, so a number is
    // added. Once "Water_1" is taken too, the next free name is "Water_2".
    EXPECT_EQ(pDocument->SuggestedName(), "Water_1");
    m_session.NewEmptyDocument()->m_name = "Water_1";
    EXPECT_EQ(pDocument->SuggestedName(), "Water_2");
    pDocument->m_changed = true;
    m_answers.Queue("Cancel");
    EXPECT_FALSE(pDocument->SaveChangesPrompt());
    // The question shows the suggested name, not "Quorvat2", and is worded differently from the
    // one for a document that already has a file.
    EXPECT_EQ(m_answers.Asked().back().m_text, "Do you want to save document \"Water_2\"?\n");
    // Two molecules, or a name that is not an untitled one: the name itself.
    pDocument->m_name = "Mine";
    EXPECT_EQ(pDocument->SuggestedName(), "Mine");
    pDocument->m_name = "Quorvat2";
    AddWater(*pDocument, "w2");
    EXPECT_EQ(pDocument->SuggestedName(), "Quorvat2");
}
