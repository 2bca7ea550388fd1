/*
 * Checks how a document handed to an outside job is marked as in use and how it takes in the
 * results once the marker is gone. Submit stores, opens, closes and marks a document of two
 * molecules; RunJob then changes the same storage the way a job would. UpdateDocument is the step
 * under test: it has to wait while the marker stands, another process holds the storage or a
 * worker uses the document, and otherwise reload. The parameterized tests run for both the
 * compound and the directory form.
 */
#include "gui/document/QuorDoc.h"

#include "ChildProcess.h"
#include "DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "core/molecule/Molecule.h"
#include "core/storage/DebugLog.h"
#include "core/storage/DocumentLayout.h"
#include "core/storage/SettingsStore.h"

#include <filesystem>

namespace {

class CReloadTest : public ::testing::TestWithParam<DocumentForm>
{
protected:
    // Depends only on the temporary directory and the form, so Submit, RunJob and the test body
    // all reach the same storage.
    std::string Path() const { return m_dir / (std::string("job") + FormExtension(GetParam())); }

    // A stored document of two molecules, opened, then handed to a job.
    void Submit(CQuorDoc& document)
    {
        WriteDocument(Path(), GetParam(), {{"M0001"}, {"M0002"}});
        ASSERT_TRUE(document.Open(Path()));
        document.CloseStorage();
        ASSERT_TRUE(document.MarkSubmitted());
    }

    // What a job program does: adds an entry, moves a molecule, and removes
    // the marker when it ends.
    void RunJob(bool finish)
    {
        CFileHandle storage;
        // The marker makes the open report OPEN_IN_USE, yet the handle is usable, as the entries
        // below are written through it.
        ASSERT_EQ(storage.Open(Path(), "r+", false), OPEN_IN_USE);
        CFileHandle listHandle;
        std::vector<std::string> names;
        CFileHandle* pList = storage.OpenExistingMoleculeList(listHandle, names);
        ASSERT_NE(pList, nullptr);
        CEntryFixture moved{"M0001"};
        // A value the stored entry did not have, by which a test can tell that a known molecule
        // was read again.
        moved.m_translation[0] = 5.0;
        WriteEntry(*pList, moved);
        WriteEntry(*pList, {"M0003"});
        listHandle.Detach();
        storage.Close();
        if (finish) {
            ASSERT_TRUE(RemoveInUseMarker(Path()));
        }
    }

    CConfigHomeGuard m_config;
    CTempDir m_dir;
    CQueuedAnswers m_answers;
};

} // namespace

TEST_P(CReloadTest, TheMarkerIsWrittenOnlyIntoAClosedUnmarkedStorage)
{
    WriteDocument(Path(), GetParam(), {{"M0001"}});
    CQuorDoc document;
    ASSERT_TRUE(document.Open(Path()));
    EXPECT_FALSE(document.MarkSubmitted()); // open
    document.CloseStorage();
    EXPECT_TRUE(document.MarkSubmitted());
    EXPECT_TRUE(document.m_inUse);
    EXPECT_TRUE(document.m_documentHandle.IsNull());
    CFileHandle storage;
    // A reader of the directory form is not kept out by the marker.
    ASSERT_EQ(storage.Open(Path(), "r", false),
              GetParam() == DocumentForm::Compound ? OPEN_IN_USE : OPEN_OK);
    CStream marker;
    ASSERT_TRUE(marker.Open("_inuse", "r", &storage));
    std::string line;
    // ReadLine keeps the line end, so the expected text has it too.
    ASSERT_TRUE(marker.ReadLine(line));
    EXPECT_EQ(line, "Molecule Submitted\n");
    marker.Close();
    storage.Close();
    EXPECT_FALSE(document.MarkSubmitted()); // the marker is there
}

TEST_P(CReloadTest, TheEndOfTheJobReloadsKnownMoleculesInPlaceAndAddsNewOnes)
{
    CQuorDoc document;
    Submit(document);
    // Kept to show that the reload fills the existing object instead of replacing it, so pointers
    // held elsewhere stay valid.
    CMolecule* pFirst = document.GetMolecule(0);
    document.m_readOnly = 1;
    RunJob(false);
    document.UpdateDocument(); // still running
    EXPECT_TRUE(document.m_inUse);
    EXPECT_EQ(document.MoleculeCount(), 2);
    ASSERT_TRUE(RemoveInUseMarker(Path()));

    const std::string log = m_dir / "debug.log";
    // The child works on its own copy of the process, so its log setting and its reload do not
    // reach this one. The document here is still in use afterwards, and the update is called again
    // below.
    const int code = RunInChild([&] {
        CMemorySettingsStore settings;
        settings.SetValue("VEZevurerDebug", log);
        OpenDebugLog(settings);
        document.UpdateDocument();
        return document.m_inUse ? 1 : 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_NE(ReadFileText(log).find("UpdateDocument: " + m_dir / "job" + " needs refresh"),
              std::string::npos);

    document.UpdateDocument();
    EXPECT_FALSE(document.m_inUse);
    EXPECT_EQ(document.m_readOnly, 0);
    // M0001 is updated and not appended, so only M0003 adds to the two.
    ASSERT_EQ(document.MoleculeCount(), 3);
    EXPECT_EQ(document.GetMolecule(0), pFirst);
    EXPECT_DOUBLE_EQ(pFirst->m_translation[0], 5.0);
    EXPECT_EQ(document.GetFocus(), document.GetMolecule(2));
    EXPECT_EQ(document.GetFocus()->m_name, "M0003");
    EXPECT_FALSE(document.m_documentHandle.IsNull());
}

TEST_P(CReloadTest, ADocumentLockedByAnotherProcessStaysInUse)
{
    CQuorDoc document;
    Submit(document);
    // The job ends and removes the marker, which leaves the other process's hold as the only
    // reason to wait.
    RunJob(true);
    CDocumentHolder holder(Path(), GetParam());
    ASSERT_TRUE(holder.Holding());
    document.UpdateDocument();
    EXPECT_TRUE(document.m_inUse);
    EXPECT_EQ(document.MoleculeCount(), 2);
    EXPECT_TRUE(document.m_documentHandle.IsNull());
}

TEST_P(CReloadTest, AnOpenStorageIsClosedBeforeTheReload)
{
    CQuorDoc document;
    Submit(document);
    RunJob(true);
    // Opened again while the job ran (a direct reload leaves the document marked).
    ASSERT_EQ(document.m_documentHandle.Open(Path(), "r", false), OPEN_OK);
    document.m_inUse = true;
    document.UpdateDocument();
    EXPECT_FALSE(document.m_inUse);
    EXPECT_EQ(document.MoleculeCount(), 3);
    // The handle was opened for reading above, so a writable one shows that it was closed and
    // opened anew.
    EXPECT_FALSE(document.m_documentHandle.IsReadOnly());
}

TEST_P(CReloadTest, TheReloadWaitsWhileAWorkerUsesTheDocument)
{
    CQuorDoc document;
    Submit(document);
    RunJob(true);
    {
        // The mark lasts until the end of the block. The update inside it is put off, not lost:
        // the same call afterwards brings in the third molecule.
        CDocumentWorkerMark worker(document.Workers());
        document.UpdateDocument();
        EXPECT_TRUE(document.m_inUse);
        EXPECT_EQ(document.MoleculeCount(), 2);
        EXPECT_TRUE(document.m_documentHandle.IsNull());
    }
    document.UpdateDocument();
    EXPECT_FALSE(document.m_inUse);
    EXPECT_EQ(document.MoleculeCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(BothForms, CReloadTest,
                         ::testing::Values(DocumentForm::Compound, DocumentForm::Directory),
                         FormName);

TEST(CReload, EntryNamesCompareWithoutRegardToCase)
{
    CConfigHomeGuard config;
    CTempDir dir;
    const std::string path = dir / "case.quordir";
    WriteDocument(path, DocumentForm::Directory, {{"M0001"}});
    CQuorDoc document;
    ASSERT_TRUE(document.Open(path));
    document.CloseStorage();
    // Renamed while the storage is closed. A comparison by exact case would take m0001 for a new
    // molecule and end with two.
    std::filesystem::rename(path + "/M0001", path + "/m0001");
    ASSERT_TRUE(document.Reload());
    EXPECT_EQ(document.MoleculeCount(), 1);
}
