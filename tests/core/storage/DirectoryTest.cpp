/*
 * Exercises opening, locking, listing and clearing of directory-form documents against real files
 * in temporary directories. Most tests build a document tree with MakeDocument, plant a lock or
 * marker in it, call CDirectory and then compare files or a whole Snapshot with what must be left.
 * The banner constants and LockText give the exact bytes expected on disk, so a changed marker
 * text fails here. Lock cases depend on process ids: the test's own, a running child's and a dead
 * one's each lead to a different outcome. Two tables at the start cover which entry names are
 * accepted and how free text is turned into one.
 */
#include "core/storage/Directory.h"

#include "core/storage/OpenResult.h"

#include "DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The banner lines are all 73 characters wide, so a new fourth line has to be padded to the same
// width to keep the frame straight.
const std::string kEdge(73, '*');
const std::string kBang =
    "*                                !!!!!                                  *";
const std::string kMust =
    "*   This file must be present for quorvat to recognize this directory   *";

// Builds the six-line frame in which only the fourth line differs between the marker kinds. Each
// line, the last included, ends in a newline, because the tests compare the files byte for byte.
std::string Banner(const std::string& fourthLine)
{
    return kEdge + "\n" + kBang + "\n" + kMust + "\n" + fourthLine + "\n" + kBang + "\n" + kEdge +
           "\n";
}

const std::string kDocumentBanner =
    Banner("*   as containing a valid quorvat document.                             *");
const std::string kDataBanner =
    Banner("*   as containing valid quorvat input and output data.                  *");
const std::string kLockBanner =
    Banner("*   as being locked.                                                    *");

// The first line carries the owner, for example "@ 123" for process 123, and the banner follows
// it. The tests on odd lock files vary only this first line.
std::string LockText(long pid)
{
    return "@ " + std::to_string(pid) + "\n" + kLockBanner;
}

// The id is fetched on each call rather than kept in a constant, so the result names whichever
// process is calling.
std::string OwnLock()
{
    return LockText(static_cast<long>(::getpid()));
}

// A document directory with two molecules, the document-level storages, a
// foreign sub-directory and top-level files.
void MakeDocument(const std::string& doc)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so later checks in
    // that test still run on an incomplete tree.
    ASSERT_EQ(::mkdir(doc.c_str(), 0755), 0);
    WriteFileText(doc + "/_quorvatdir", kDocumentBanner);
    WriteFileText(doc + "/Document", "doc");
    WriteFileText(doc + "/sheet", "text sheet");
    // Each molecule gets its own marker, one stream file and one storage with a file inside, so
    // that clearing has to go down two levels below the document.
    for (const char* molecule : {"M0001", "M0002"}) {
        const std::string dir = doc + "/" + molecule;
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        WriteFileText(dir + "/_quorvat", kDataBanner);
        WriteFileText(dir + "/Geometry", "geometry");
        ASSERT_EQ(::mkdir((dir + "/Graphics").c_str(), 0755), 0);
        WriteFileText(dir + "/Graphics/Graphic1", "g");
    }
    // These are names on disk: the storage called "Sheet" in the program is the folder
    // "SpreadSheet" here, as the name table below shows.
    for (const char* storage : {"Embedded", "Charts", "SpreadSheet"}) {
        ASSERT_EQ(::mkdir((doc + "/" + storage).c_str(), 0755), 0);
        WriteFileText(doc + "/" + storage + "/data", "x");
    }
    // No marker and no known storage name applies to this folder, so clearing and removal must
    // both leave it, together with its file.
    ASSERT_EQ(::mkdir((doc + "/Foreign").c_str(), 0755), 0);
    WriteFileText(doc + "/Foreign/keep", "keep");
}

class CDirectoryTest : public ::testing::Test
{
protected:
    // Every write mode gets the refusal and changes nothing; "r" opens.
    void ExpectOnlyReadersAdmitted(int32_t refusal)
    {
        // Taken after the caller has planted its lock or marker, so the comparison also catches an
        // Open that rewrites or deletes that file before refusing.
        const auto before = Snapshot(m_doc);
        for (const char* mode : {"r+", "w", "w+"}) {
            SCOPED_TRACE(mode);
            CDirectory directory;
            EXPECT_EQ(directory.Open(m_doc, mode), refusal);
            EXPECT_FALSE(directory.TookLock());
            EXPECT_EQ(Snapshot(m_doc), before);
        }
        // The reader is admitted by the same state that stopped the writers, and it must neither
        // add a lock of its own nor remove the file that is there.
        CDirectory reader;
        EXPECT_EQ(reader.Open(m_doc, "r"), OPEN_OK);
        EXPECT_TRUE(reader.IsReadOnly());
        EXPECT_FALSE(reader.TookLock());
        EXPECT_EQ(Snapshot(m_doc), before);
    }

    CTempDir m_temp;
    // Must stay declared after m_temp, since members are initialized in declaration order and this
    // path is built from it. The directory itself does not exist until a test creates it.
    std::string m_doc = m_temp / "doc.quordir";
};

} // namespace

TEST(CDirectoryNames, MapsStreamsAndStoragesCaseSensitively)
{
    const CDirectory directory;
    struct Case
    {
        std::string name;
        std::string stream;
        std::string storage;
    };
    // The same name can map differently as a stream and as a storage: "Sheet" stays "Sheet" as a
    // stream but becomes "SpreadSheet" as a storage, while the stream file "sheet" belongs to
    // "TextSheet". Names without a mapping, such as "joblog" in lower case, pass through
    // unchanged.
    const Case cases[] = {
        {"Input", "input", "Input"},
        {"Output", "output", "Output"},
        {"Output2", "voutput", "Output2"},
        {"Archive", "archive", "Archive"},
        {"PropertyArchive", "proparc", "PropertyArchive"},
        {"JobLog", "log", "JobLog"},
        {"joblog", "joblog", "joblog"},
        {"TextRules", "cell", "TextRules"},
        {"TextSheet", "sheet", "TextSheet"},
        {"MatchList", "match", "MatchList"},
        {"Sheet", "Sheet", "SpreadSheet"},
        {"Geometry", "Geometry", "Geometry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(directory.StreamFileName(c.name), c.stream);
        EXPECT_EQ(directory.StorageFileName(c.name), c.storage);
    }
}

TEST(IsValidEntryName, RefusesNamesThatLeaveTheirDirectory)
{
    struct Case
    {
        std::string name;
        bool valid;
    };
    // The length limit lies between the two long cases: 31 characters pass and 32 do not. "..." is
    // an ordinary name, unlike "." and "..", and the explicit length 3 keeps the zero byte inside
    // the string instead of ending it there.
    const Case cases[] = {
        {"Geometry", true},
        {"_quorvat", true},
        {std::string(31, 'a'), true},
        {"...", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/", false},
        {std::string("a\0b", 3), false},
        {std::string(32, 'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.name));
        EXPECT_EQ(IsValidEntryName(c.name), c.valid);
    }
}

TEST(SafeEntryName, LeavesNothingThatCouldFormAPath)
{
    struct Case
    {
        std::string text;
        std::string name;
    };
    // Slashes, backslashes and control characters each become one underscore, outer blanks go, and
    // the result is cut to 31 bytes. The cut respects UTF-8: 30 letters plus a two-byte character
    // make 32 bytes, so the whole character is dropped, while 29 plus 2 make exactly 31 and stay.
    const Case cases[] = {
        {"aspirin", "aspirin"},
        {"  benzene ring  ", "benzene ring"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"C:\\temp\\x", "C:_temp_x"},
        {std::string("a\0b\tc\nd\x7f", 8), "a_b_c_d_"},
        {".", ""},
        {"..", ""},
        {" .. ", ""},
        {"", ""},
        {std::string(40, 'a'), std::string(31, 'a')},
        {std::string(30, 'a') + "\xc3\xa9", std::string(30, 'a')}, // no half of an e-acute
        {std::string(29, 'a') + "\xc3\xa9", std::string(29, 'a') + "\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        const std::string name = SafeEntryName(c.text);
        EXPECT_EQ(name, c.name);
        // An empty result means that no usable name was left, and IsValidEntryName refuses the
        // empty name, so only the other results are checked against it.
        if (!name.empty())
            EXPECT_TRUE(IsValidEntryName(name));
    }
}

TEST_F(CDirectoryTest, WriteCreatesLockedDocumentDirectory)
{
    const CUmaskScope mask(0); // the directory must ask for 0755 itself
    CDirectory directory;
    ASSERT_EQ(directory.Open(m_doc, "w"), OPEN_OK);
    struct stat info
    {};
    ASSERT_EQ(::stat(m_doc.c_str(), &info), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so an unwanted special
    // bit would fail the comparison as well.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(ReadFileText(m_doc + "/_quorvatdir"), kDocumentBanner);
    // Read while the directory is still open, which is when the lock has to name this process.
    EXPECT_EQ(ReadFileText(m_doc + "/_locked"), OwnLock());
    EXPECT_TRUE(directory.TookLock());
    EXPECT_FALSE(directory.IsReadOnly());
}

TEST_F(CDirectoryTest, LiveForeignLockRefusesWritersAndAdmitsReaders)
{
    MakeDocument(m_doc);
    // Supplies the id of a running process other than this one. It has to outlive the checks,
    // because once the process is gone the same lock would count as stale.
    const CLiveChild owner;
    ASSERT_GT(owner.Pid(), 0);
    WriteFileText(m_doc + "/_locked", LockText(owner.Pid()));
    ExpectOnlyReadersAdmitted(OPEN_LOCKED);
    EXPECT_TRUE(CDirectory::IsLocked(m_doc));
}

TEST_F(CDirectoryTest, StaleLockIsReplacedAndOpeningGoesOn)
{
    struct Case
    {
        const char* what;
        long pid;
    };
    // For a writer, a lock naming its own process is as replaceable as one whose owner has died.
    // Both end up rewritten with this process's id.
    const Case cases[] = {{"dead process", static_cast<long>(DeadProcessId())},
                          {"this process", static_cast<long>(::getpid())}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree per case keeps the lock written by the first case from deciding the second.
        CTempDir temp;
        const std::string doc = temp / "doc.quordir";
        MakeDocument(doc);
        WriteFileText(doc + "/_locked", LockText(c.pid));
        CDirectory directory;
        EXPECT_EQ(directory.Open(doc, "r+"), OPEN_OK);
        EXPECT_EQ(ReadFileText(doc + "/_locked"), OwnLock());
        EXPECT_TRUE(IsFile(doc + "/M0001/Geometry")); // "r+" keeps the contents
    }
}

TEST_F(CDirectoryTest, ReadingRemovesAStaleLockWithoutWritingOne)
{
    MakeDocument(m_doc);
    WriteFileText(m_doc + "/_locked", LockText(DeadProcessId()));
    CDirectory directory;
    EXPECT_EQ(directory.Open(m_doc, "r"), OPEN_OK);
    // A reader takes no lock, so after the stale one is removed the file must be gone, not
    // replaced as it is for "r+".
    EXPECT_FALSE(Exists(m_doc + "/_locked"));
}

TEST_F(CDirectoryTest, ReadingKeepsTheLockOfAWriterInThisProcess)
{
    CDirectory writer;
    ASSERT_EQ(writer.Open(m_doc, "w"), OPEN_OK);
    ASSERT_EQ(ReadFileText(m_doc + "/_locked"), OwnLock());
    // The lock names this very process, which "r+" would replace as stale. A reader must leave it,
    // or the writer that is still open would lose its protection against other processes.
    CDirectory reader;
    EXPECT_EQ(reader.Open(m_doc, "r"), OPEN_OK);
    EXPECT_EQ(ReadFileText(m_doc + "/_locked"), OwnLock());
}

TEST_F(CDirectoryTest, UnreadableLockCountsAsLive)
{
    // Covers a missing line, a wrong first character, a missing or non-numeric id, zero, a
    // negative id and a number too large for 64 bits. In none of them can an owner be shown to be
    // dead, so writers are refused.
    const std::string lines[] = {"",        "\n",    "x 123\n", "@\n",
                                 "@ abc\n", "@ 0\n", "@ -7\n",  "@ 99999999999999999999\n"};
    for (const std::string& line : lines) {
        SCOPED_TRACE(::testing::PrintToString(line));
        CTempDir temp;
        const std::string doc = temp / "doc.quordir";
        MakeDocument(doc);
        WriteFileText(doc + "/_locked", line);
        for (const char* mode : {"r+", "w", "w+"}) {
            SCOPED_TRACE(mode);
            CDirectory directory;
            EXPECT_EQ(directory.Open(doc, mode), OPEN_LOCKED);
        }
        // Three refused writers later the file must still hold the odd line, which shows that none
        // of them replaced it.
        EXPECT_EQ(ReadFileText(doc + "/_locked"), line);
    }
}

TEST_F(CDirectoryTest, LockOwnerParsesLikeCharBlankInteger)
{
    // "%c %d" takes any blanks between the "@" and the id, or none.
    const CLiveChild owner;
    // These files hold the owner line without a banner, so the lock has to be judged by that line
    // alone. The folder has no marker either, and IsLocked must still answer.
    for (const std::string prefix : {"@", "@   ", "@\t"}) {
        SCOPED_TRACE(::testing::PrintToString(prefix));
        CTempDir temp;
        ASSERT_EQ(::mkdir((temp / "d").c_str(), 0755), 0);
        WriteFileText(temp / "d/_locked", prefix + std::to_string(owner.Pid()) + "\n");
        EXPECT_TRUE(CDirectory::IsLocked(temp / "d"));
    }
}

TEST_F(CDirectoryTest, InUseMarkerStopsWritersOnly)
{
    MakeDocument(m_doc);
    // No lock file is present here, so the refusal comes from this marker alone and has its own
    // result code, OPEN_IN_USE instead of OPEN_LOCKED.
    WriteFileText(m_doc + "/_inuse", "Molecule Submitted\n");
    ExpectOnlyReadersAdmitted(OPEN_IN_USE);
    EXPECT_TRUE(CDirectory::IsInUse(m_doc));
}

TEST_F(CDirectoryTest, WriteEmptiesAnExistingDocumentButNotForeignDirectories)
{
    MakeDocument(m_doc);
    CDirectory directory;
    ASSERT_EQ(directory.Open(m_doc, "w"), OPEN_OK);
    // In a snapshot a directory is a key ending in a slash with an empty value, and a file maps to
    // the digest of its text. The molecules and the three known storages are gone, and only the
    // marker and lock have been written anew.
    const std::map<std::string, std::string> expected = {
        {"Foreign/", ""},
        {"Foreign/keep", "keep"},
        {"_locked", Digest(OwnLock())},
        {"_quorvatdir", Digest(kDocumentBanner)},
    };
    EXPECT_EQ(Snapshot(m_doc), expected);
}

TEST_F(CDirectoryTest, WriteEmptiesAMoleculeDirectoryAndKeepsItsLock)
{
    const std::string molecule = m_temp / "M0001";
    ASSERT_EQ(::mkdir(molecule.c_str(), 0755), 0);
    WriteFileText(molecule + "/_quorvat", kDataBanner);
    WriteFileText(molecule + "/Geometry", "geometry");
    ASSERT_EQ(::mkdir((molecule + "/Graphics").c_str(), 0755), 0);
    WriteFileText(molecule + "/Graphics/Graphic1", "g");
    for (const char* mode : {"w", "w+"}) {
        SCOPED_TRACE(mode);
        CDirectory directory;
        // The directory is recognized by its "_quorvat" marker, which is then cleared with the
        // rest. Unlike for a document, Open writes no new marker, so the lock is all that is left.
        ASSERT_EQ(directory.Open(molecule, mode), OPEN_OK);
        EXPECT_TRUE(directory.TookLock());
        const std::map<std::string, std::string> expected = {{"_locked", Digest(OwnLock())}};
        EXPECT_EQ(Snapshot(molecule), expected);
        // Sets up the next mode: the lock goes and the marker returns. Without the marker, the now
        // empty directory would be turned into a document and get "_quorvatdir".
        CDirectory::RemoveLock(molecule);
        WriteFileText(molecule + "/_quorvat", kDataBanner);
    }
}

TEST_F(CDirectoryTest, WriteRefusesAnUnmarkedDirectoryWithContents)
{
    ASSERT_EQ(::mkdir(m_doc.c_str(), 0755), 0);
    WriteFileText(m_doc + "/notes.txt", "mine");
    // "Embedded" would be cleared in a marked directory. Here it must survive, since a familiar
    // name alone does not show that the folder belongs to a document.
    ASSERT_EQ(::mkdir((m_doc + "/Embedded").c_str(), 0755), 0);
    const std::map<std::string, std::string> before = Snapshot(m_doc);
    for (const char* mode : {"w", "w+"}) {
        SCOPED_TRACE(mode);
        CDirectory directory;
        EXPECT_EQ(directory.Open(m_doc, mode), OPEN_FAILED);
        EXPECT_FALSE(directory.TookLock());
        EXPECT_EQ(Snapshot(m_doc), before);
    }
}

TEST_F(CDirectoryTest, WriteMakesAnEmptyDirectoryADocument)
{
    for (const char* mode : {"w", "w+"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::mkdir(m_doc.c_str(), 0755), 0);
        CDirectory directory;
        ASSERT_EQ(directory.Open(m_doc, mode), OPEN_OK);
        const std::map<std::string, std::string> expected = {
            {"_locked", Digest(OwnLock())}, {"_quorvatdir", Digest(kDocumentBanner)}};
        EXPECT_EQ(Snapshot(m_doc), expected);
        // Removes the directory as well as its contents, so that the mkdir at the start of the
        // next round can succeed.
        ASSERT_TRUE(CDirectory::RemoveDirectoryDocument(m_doc));
    }
}

TEST_F(CDirectoryTest, OpeningFailsWhereNoDirectoryCanBe)
{
    WriteFileText(m_temp / "plain", "x");
    struct Case
    {
        std::string path;
        const char* mode;
        int32_t result;
    };
    // The writing modes create at most the last path component, so a missing parent fails. In the
    // last two cases the directory exists and the mode string itself is refused.
    const Case cases[] = {
        {m_temp / "missing", "r", OPEN_FAILED},     {m_temp / "missing", "r+", OPEN_FAILED},
        {m_temp / "plain", "r", OPEN_FAILED},       {m_temp / "plain", "r+", OPEN_FAILED},
        {m_temp / "plain", "w", OPEN_FAILED},       {m_temp / "plain", "w+", OPEN_FAILED},
        {m_temp / "no/such/dir", "w", OPEN_FAILED}, {m_temp.Path(), "a", OPEN_FAILED},
        {m_temp.Path(), "rw", OPEN_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.mode);
        CDirectory directory;
        EXPECT_EQ(directory.Open(c.path, c.mode), c.result);
    }
    // The failed "w" and "w+" must not have truncated the plain file, and "r+" must not have
    // created the missing directory.
    EXPECT_EQ(ReadFileText(m_temp / "plain"), "x");
    EXPECT_FALSE(Exists(m_temp / "missing"));
}

TEST_F(CDirectoryTest, WriteLockNeverReplacesAnExistingLock)
{
    ASSERT_EQ(::mkdir(m_doc.c_str(), 0755), 0);
    const CLiveChild owner;
    WriteFileText(m_doc + "/_locked", LockText(owner.Pid()));
    // WriteLock tells three outcomes apart: 1 when the caller got the lock, 0 when a lock was
    // already there, and -1 when the file could not be created.
    EXPECT_EQ(CDirectory::WriteLock(m_doc), 0);
    EXPECT_EQ(ReadFileText(m_doc + "/_locked"), LockText(owner.Pid()));
    EXPECT_EQ(CDirectory::WriteLock(m_temp / "missing"), -1);
}

TEST_F(CDirectoryTest, OnlyOneOfManyRacingWritersGetsTheLock)
{
    ASSERT_EQ(::mkdir(m_doc.c_str(), 0755), 0);
    // The pipe serves as a starting gate. No byte is ever sent; closing its write ends is the
    // signal.
    int start[2] = {-1, -1};
    ASSERT_EQ(::pipe(start), 0);
    constexpr int kWriters = 8;
    std::vector<pid_t> writers;
    for (int i = 0; i < kWriters; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Every writer waits until the parent lets all of them go at once.
            ::close(start[1]);
            char byte = 0;
            // Blocks until the last write end is closed, when read returns 0. That is why each
            // child first closes its own inherited copy; otherwise it would wait for itself
            // forever. The child then leaves through _exit, so the fixture's destructors and the
            // test framework's shutdown run only in the parent.
            while (::read(start[0], &byte, 1) > 0) {
            }
            ::_exit(CDirectory::WriteLock(m_doc) == 1 ? 0 : 1);
        }
        writers.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    int winners = 0;
    pid_t winner = -1;
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        // Exit status 0 stands for a WriteLock result of 1, so counting zeros counts the winners.
        if (WEXITSTATUS(status) == 0) {
            ++winners;
            winner = pid;
        }
    }
    EXPECT_EQ(winners, 1);
    // The file must hold the winner's complete text, which rules out that a loser wrote over or
    // into it.
    EXPECT_EQ(ReadFileText(m_doc + "/_locked"), LockText(winner));
}

TEST_F(CDirectoryTest, ListsFilesAndDirectoriesApart)
{
    MakeDocument(m_doc);
    // The link points to nothing and is neither a regular file nor a directory, so it must appear
    // in neither list.
    ASSERT_EQ(::symlink((m_temp / "elsewhere").c_str(), (m_doc + "/link").c_str()), 0);
    std::vector<std::string> files;
    // The old entry must disappear, which shows that a listing replaces the vector's contents
    // instead of adding to them.
    std::vector<std::string> dirs = {"stale"};
    ASSERT_EQ(CDirectory::ListFiles(m_doc, files), 1);
    ASSERT_EQ(CDirectory::ListDirectories(m_doc, dirs), 1);
    // Directory entries come back in no fixed order, so both lists are sorted before they are
    // compared.
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Document", "_quorvatdir", "sheet"}));
    EXPECT_EQ(dirs, (std::vector<std::string>{"Charts", "Embedded", "Foreign", "M0001", "M0002",
                                              "SpreadSheet"}));
    EXPECT_EQ(CDirectory::ListFiles(m_temp / "missing", files), -1);
    EXPECT_TRUE(files.empty());
}

TEST_F(CDirectoryTest, MakeDirectoryKeepsWhatIsThere)
{
    WriteFileText(m_temp / "plain", "x");
    EXPECT_EQ(CDirectory::MakeDirectory(m_temp / "new"), 1);
    EXPECT_TRUE(IsDir(m_temp / "new"));
    // An existing directory counts as success, the same 1 as a new one, so a caller cannot tell
    // the two apart. A plain file in its place gives -1 and is left as it was.
    EXPECT_EQ(CDirectory::MakeDirectory(m_temp / "new"), 1);
    EXPECT_EQ(CDirectory::MakeDirectory(m_temp / "plain"), -1);
    EXPECT_EQ(ReadFileText(m_temp / "plain"), "x");
    EXPECT_EQ(CDirectory::MakeDirectory(m_temp / "no/such"), -1);
}

TEST_F(CDirectoryTest, RemoveTreeStopsAtItsDepth)
{
    const std::string top = m_temp / "top";
    ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((top + "/a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((top + "/a/b").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((top + "/a/b/c").c_str(), 0755), 0);
    WriteFileText(top + "/f", "1");
    WriteFileText(top + "/a/b/c/deep", "3");
    // The limit counts levels below the top: "a" is 1, "b" is 2 and "c" is 3. With 2 the walk
    // stops before "c", so "deep" survives and the result is -1, yet "f" is already gone: a failed
    // removal can be a partial one.
    EXPECT_EQ(CDirectory::RemoveTree(top, 2), -1);
    EXPECT_TRUE(IsFile(top + "/a/b/c/deep"));
    EXPECT_FALSE(Exists(top + "/f"));

    EXPECT_EQ(CDirectory::RemoveTree(top, 3), 1);
    EXPECT_FALSE(Exists(top));
    EXPECT_EQ(CDirectory::RemoveTree(m_temp / "missing", 2), -1);
}

TEST_F(CDirectoryTest, RemovalNeverFollowsLinksOutOfTheDocument)
{
    const std::string outside = m_temp / "outside";
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    WriteFileText(outside + "/precious", "keep");
    MakeDocument(m_doc);
    ASSERT_EQ(::symlink(outside.c_str(), (m_doc + "/M0001/Graphics2").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (m_doc + "/Linked").c_str()), 0);

    // The link itself is no regular file, so the molecule directory stays.
    EXPECT_EQ(CDirectory::RemoveTree(m_doc + "/M0001", 2), -1);
    // A link given as the starting path is not followed either, so the call fails without touching
    // the folder behind it.
    EXPECT_EQ(CDirectory::RemoveTree(m_doc + "/Linked", 2), -1);
    EXPECT_FALSE(CDirectory::RemoveDirectoryDocument(m_doc)); // "Foreign" remains
    EXPECT_EQ(ReadFileText(outside + "/precious"), "keep");
}

TEST_F(CDirectoryTest, ClearEmptiesOnlyMarkedDirectories)
{
    MakeDocument(m_doc);
    const std::string molecule = m_doc + "/M0001";
    ASSERT_EQ(::mkdir((molecule + "/Embedded").c_str(), 0755), 0);
    WriteFileText(molecule + "/Embedded/Blob1", "b");
    ASSERT_EQ(::mkdir((molecule + "/Other").c_str(), 0755), 0);
    CDirectory::Clear(molecule);
    // "Graphics" and "Embedded" are emptied and removed, but "Other" is not a known storage and
    // stays although it is empty. The marker is gone too, which is what makes the second call do
    // nothing.
    const std::map<std::string, std::string> expected = {{"Other/", ""}};
    EXPECT_EQ(Snapshot(molecule), expected);

    const auto before = Snapshot(molecule);
    CDirectory::Clear(molecule); // no marker any more: left alone
    EXPECT_EQ(Snapshot(molecule), before);
}

TEST_F(CDirectoryTest, RemoveDirectoryDocumentLeavesForeignContents)
{
    MakeDocument(m_doc);
    // False means that the directory could not be removed completely. What belongs to the
    // document, its marker included, is deleted all the same.
    EXPECT_FALSE(CDirectory::RemoveDirectoryDocument(m_doc));
    const std::map<std::string, std::string> expected = {{"Foreign/", ""},
                                                         {"Foreign/keep", "keep"}};
    EXPECT_EQ(Snapshot(m_doc), expected);

    // The count of 2 is the folder and its one file.
    ASSERT_EQ(std::filesystem::remove_all(m_doc + "/Foreign"), 2u);
    // The first call deleted the marker, so it is put back to make the directory a recognizable
    // document again.
    WriteFileText(m_doc + "/_quorvatdir", kDocumentBanner);
    EXPECT_TRUE(CDirectory::RemoveDirectoryDocument(m_doc));
    EXPECT_FALSE(Exists(m_doc));
}

TEST_F(CDirectoryTest, MarkersAreTheBanners)
{
    ASSERT_EQ(::mkdir(m_doc.c_str(), 0755), 0);
    ASSERT_TRUE(CDirectory::WriteDataMarker(m_doc));
    ASSERT_TRUE(CDirectory::WriteDocumentMarker(m_doc));
    EXPECT_EQ(ReadFileText(m_doc + "/_quorvat"), kDataBanner);
    EXPECT_EQ(ReadFileText(m_doc + "/_quorvatdir"), kDocumentBanner);
}
