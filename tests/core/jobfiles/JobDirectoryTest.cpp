/*
 * Checks the per-user job directory, the PID table kept in it, the directory markers, tree
 * deletion and the job registry against real files. Tests build their files under a CTempDir, and
 * where the code under test finds its place through XDG_RUNTIME_DIR or HOME, a CEnvironmentGuard
 * sets that variable before the first call. Expected tables are built as raw bytes by Records and
 * compared whole, so a moved or damaged neighbour shows as well as the record changed. Two tests
 * fork a child: one to lose superuser rights, the other to hold a file lock.
 */
#include "core/jobfiles/JobDirectory.h"

#include "core/jobfiles/DeleteDirectory.h"
#include "core/jobfiles/InfoPlist.h"
#include "core/jobfiles/ListPidTable.h"
#include "core/jobfiles/JobFileCodes.h"
#include "core/jobfiles/JobRegistry.h"

#include "EnvironmentGuard.h"
#include "FileContents.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Uses lstat, so a link is judged by itself and not by its target. The mask drops the file type
// but keeps the set-ID and sticky bits: a plain file of mode 0100600 gives 0600.
mode_t ModeOf(const std::string& path)
{
    // Zeroed because EXPECT_EQ reports a failed lstat without leaving the function, which then
    // returns 0 and not leftover bytes.
    struct stat info = {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(JobDirectory, IsMadePrivateUnderTheRuntimeDirectory)
{
    CTempDir runtime;
    CEnvironmentGuard guard("XDG_RUNTIME_DIR", runtime.Path().c_str());
    std::string path;
    ASSERT_EQ(EnsureTmpDirectory(path), 0);
    EXPECT_EQ(path, runtime / "quorvat");
    EXPECT_EQ(ModeOf(path), 0700u);
    // A second call accepts the directory it made.
    EXPECT_EQ(EnsureTmpDirectory(path), 0);
    std::string database;
    EXPECT_EQ(GetMonitorDbPath(database), 0);
    EXPECT_EQ(database, runtime / "quorvat/QUORVAT_Monitor_DB");
}

TEST(JobDirectory, WithoutRuntimeDirectoryNamesTheUserInTmp)
{
    CEnvironmentGuard guard("XDG_RUNTIME_DIR", nullptr);
    // The expected name is built from the real user id, so the test holds for whoever runs it:
    // user 1000 gets a path ending in "-1000".
    EXPECT_EQ(JobDirectoryPath(), "/tmp/QUORVAT-" + std::to_string(::getuid()));
}

// Each case puts something unfit at the directory's path. EnsureTmpDirectory must then give EACCES
// and name that path, and UpdateListPidTable, which is given no path and finds the directory by
// itself, must refuse in the same way.
TEST(JobDirectory, RefusesADirectoryOthersCouldChangeAndWritesNothing)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing. The second
        // path is used by the link case alone.
        void (*make)(const std::string& path, const std::string& elsewhere);
    };
    // The extra write bits are set by chmod because the umask cuts the mode given to mkdir: under
    // umask 022 a mkdir with 0770 would make 0750, and the case would test nothing.
    const Case cases[] = {
        {"group-writable",
         [](const std::string& p, const std::string&) { ::mkdir(p.c_str(), 0700); ::chmod(p.c_str(), 0770); }},
        {"world-writable",
         [](const std::string& p, const std::string&) { ::mkdir(p.c_str(), 0700); ::chmod(p.c_str(), 0703); }},
        {"a link to a private directory",
         [](const std::string& p, const std::string& e) { ::mkdir(e.c_str(), 0700); (void)::symlink(e.c_str(), p.c_str()); }},
        {"a plain file", [](const std::string& p, const std::string&) { WriteFileText(p, ""); }},
    };
    for (const Case& c : cases) {
        CTempDir runtime;
        CEnvironmentGuard guard("XDG_RUNTIME_DIR", runtime.Path().c_str());
        const std::string directory = runtime / "quorvat";
        c.make(directory, runtime / "elsewhere");
        std::string path;
        std::string message;
        EXPECT_EQ(EnsureTmpDirectory(path, &message), EACCES) << c.what;
        EXPECT_NE(message.find(directory), std::string::npos) << c.what << ": " << message;
        EXPECT_EQ(UpdateListPidTable(7, kListPidRemove), EACCES) << c.what;
        EXPECT_FALSE(std::filesystem::exists(directory + kListPidTableName)) << c.what;
        // In the link case a careless write would land behind the link, so the target is looked at
        // by its own path too.
        EXPECT_FALSE(std::filesystem::exists(runtime / "elsewhere/QUORVAT_List_PIDs")) << c.what;
    }
}

// A directory that cannot be made is named with the call and the system's
// reason, never as one that is not private.
TEST(JobDirectory, AFolderThatCannotBeMadeSaysWhy)
{
    struct Case
    {
        const char* what;
        bool asNobody; // a runtime folder the user cannot write into
        int error;
        const char* reason;
    };
    // Each row pairs the errno expected back with the start of the message that reports it, so a
    // right code with a misleading text still fails.
    const Case cases[] = {
        {"the runtime folder is a file", false, ENOTDIR, "mkdir failed: Not a directory"},
        {"the runtime folder is missing", false, ENOENT, "mkdir failed: No such file"},
        {"the runtime folder is not writable", true, EACCES, "mkdir failed: Permission denied"},
    };
    for (const Case& c : cases) {
        CTempDir dir;
        std::string runtime = dir / "runtime";
        // For ENOENT nothing is made here: mkdir creates only the last part of a path, so a
        // missing parent makes it fail.
        if (c.error == ENOTDIR)
            WriteFileText(runtime, "");
        else if (c.error == EACCES)
            ASSERT_EQ(::mkdir(runtime.c_str(), 0555), 0);
        // Set before the fork, so the child inherits the variable.
        CEnvironmentGuard guard("XDG_RUNTIME_DIR", runtime.c_str());
        // The refusal is checked in a child that is not the superuser, for
        // whom every folder is writable.
        const pid_t child = ::fork();
        // The child reports by exit status, since expectations failing in it would not reach the
        // parent: 90 means the rights could not be dropped, 91 a wrong result, 92 a wrong message.
        // It leaves by _exit, which runs no destructors, so the parent's objects are not torn down
        // twice.
        if (child == 0) {
            // Real, effective and saved ids are changed together, so no superuser id is left to
            // fall back on. A run that is not the superuser's skips this.
            if (c.asNobody && ::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(90);
            std::string path;
            std::string message;
            const int result = EnsureTmpDirectory(path, &message);
            const bool named = message.find(runtime + "/quorvat") != std::string::npos &&
                               message.find(c.reason) != std::string::npos &&
                               message.find("not a private directory") == std::string::npos;
            ::_exit(result != c.error ? 91 : named ? 0 : 92);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WIFEXITED comes first because a child ended by a signal has no exit status to compare.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << c.what << ": " << WEXITSTATUS(status);
    }
}

TEST(JobDirectory, PrivateFilesAreNotOpenedThroughALink)
{
    CTempDir dir;
    WriteFileText(dir / "target", "keep");
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "table").c_str()), 0);
    // ELOOP is what open gives for a link it was told not to follow. errno is looked at right
    // after the call, before another call can change it.
    EXPECT_EQ(OpenPrivateFile(dir / "table", O_RDWR), -1);
    EXPECT_EQ(errno, ELOOP);
    // No O_CREAT is passed and the file does not exist yet, so OpenPrivateFile has to create it
    // itself, with mode 0600.
    const int descriptor = OpenPrivateFile(dir / "fresh", O_RDWR);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    EXPECT_EQ(ModeOf(dir / "fresh"), 0600u);
}

// ---- list-PID table ----

std::vector<uint8_t> Records(const std::vector<std::pair<int32_t, int32_t>>& records)
{
    // A record is eight bytes, the key and then the flag, both as 32-bit integers in the machine's
    // byte order. Record 1 therefore has its key at bytes 8 to 11 and its flag at 12 to 15.
    std::vector<uint8_t> bytes(records.size() * 8);
    for (size_t i = 0; i < records.size(); ++i) {
        std::memcpy(&bytes[i * 8], &records[i].first, 4);
        std::memcpy(&bytes[i * 8 + 4], &records[i].second, 4);
    }
    return bytes;
}

TEST(ListPidTable, ActionsOnARecord)
{
    // One flag is already set, so both setting (300) and clearing (200) show as a change.
    const std::vector<std::pair<int32_t, int32_t>> start = {{100, 0}, {200, 1}, {300, 0}};
    struct Case
    {
        const char* what;
        int key;
        int action;
        std::vector<std::pair<int32_t, int32_t>> expected;
    };
    // Removing 200 closes the gap: the record of 300 moves from byte 16 to byte 8 and the file
    // shrinks from 24 to 16 bytes. An unknown action or key is no error and leaves the bytes as
    // they were.
    const Case cases[] = {
        {"remove", 200, kListPidRemove, {{100, 0}, {300, 0}}},
        {"start", 300, kListPidStarted, {{100, 0}, {200, 1}, {300, 1}}},
        {"stop", 200, kListPidNotStarted, {{100, 0}, {200, 0}, {300, 0}}},
        {"unknown action", 100, 9, start},
        {"unknown key", 400, kListPidRemove, start},
    };
    for (const Case& c : cases) {
        CTempDir runtime;
        CEnvironmentGuard guard("XDG_RUNTIME_DIR", runtime.Path().c_str());
        std::string directory;
        // The directory is made by EnsureTmpDirectory because UpdateListPidTable refuses one that
        // is not private.
        ASSERT_EQ(EnsureTmpDirectory(directory), 0);
        const std::string table = directory + kListPidTableName;
        WriteFileBytes(table, Records(start));
        EXPECT_EQ(UpdateListPidTable(c.key, c.action), 0) << c.what;
        EXPECT_EQ(ReadFileBytes(table), Records(c.expected)) << c.what;
    }
}

TEST(ListPidTable, EmptyOrMissingTableIsMadeEmptyAndPrivate)
{
    CTempDir dir;
    const std::string table = dir / "QUORVAT_List_PIDs";
    // Even a removal that has nothing to remove creates the missing table.
    EXPECT_EQ(UpdateListPidTableAt(table, 5, kListPidRemove), 0);
    EXPECT_EQ(ReadFileText(table), "");
    EXPECT_EQ(ModeOf(table), 0600u);
}

TEST(ListPidTable, RefusesMoreThanAHundredRecords)
{
    CTempDir dir;
    const std::string table = dir / "QUORVAT_List_PIDs";
    std::vector<std::pair<int32_t, int32_t>> many;
    // One record over the limit of 100. The refusal must leave all 101 as they were; after
    // pop_back the same call works and leaves 99 records, 792 bytes.
    for (int32_t i = 1; i <= 101; ++i)
        many.emplace_back(i, 0);
    WriteFileBytes(table, Records(many));
    EXPECT_EQ(UpdateListPidTableAt(table, 1, kListPidRemove), EFBIG);
    EXPECT_EQ(ReadFileBytes(table), Records(many));
    many.pop_back();
    WriteFileBytes(table, Records(many));
    EXPECT_EQ(UpdateListPidTableAt(table, 1, kListPidRemove), 0);
    EXPECT_EQ(ReadFileBytes(table).size(), 99u * 8);
}

TEST(ListPidTable, AddingAppendsARecordOrSetsTheFlagOfItsKey)
{
    CTempDir dir;
    const std::string table = dir / "QUORVAT_List_PIDs";
    EXPECT_EQ(AddListPidRecordAt(table, 100, 0), 0);
    EXPECT_EQ(AddListPidRecordAt(table, 200, 0), 0);
    // Key 100 is known by now, so its flag changes in place and no third record appears.
    EXPECT_EQ(AddListPidRecordAt(table, 100, 1), 0);
    EXPECT_EQ(ReadFileBytes(table), Records({{100, 1}, {200, 0}}));
    EXPECT_EQ(ReadListPidRecordsAt(table), (std::vector<std::pair<int, int>>{{100, 1}, {200, 0}}));
    // A torn record left at the end is dropped by the next addition.
    std::vector<uint8_t> torn = Records({{100, 1}});
    // Nine bytes are one whole record and one stray byte. The next record must start at byte 8, or
    // it and later ones would be read out of step.
    torn.push_back(7);
    WriteFileBytes(table, torn);
    EXPECT_EQ(AddListPidRecordAt(table, 300, 0), 0);
    EXPECT_EQ(ReadFileBytes(table), Records({{100, 1}, {300, 0}}));
    // A full table takes no more lists, though a known key still changes.
    std::vector<std::pair<int32_t, int32_t>> full;
    for (int32_t i = 1; i <= 100; ++i)
        full.emplace_back(i, 0);
    WriteFileBytes(table, Records(full));
    // The limit stops only a new key: 101 is refused, while 100 is found and its flag set, which
    // leaves the size alone.
    EXPECT_EQ(AddListPidRecordAt(table, 101, 0), EFBIG);
    EXPECT_EQ(ReadFileBytes(table), Records(full));
    EXPECT_EQ(AddListPidRecordAt(table, 100, 1), 0);
    full.back().second = 1;
    EXPECT_EQ(ReadFileBytes(table), Records(full));
}

TEST(ListPidTable, WaitsForTheLockOfAnotherProcess)
{
    CTempDir dir;
    const std::string table = dir / "QUORVAT_List_PIDs";
    WriteFileBytes(table, Records({{1, 0}, {2, 0}}));
    // The child sends a byte once it has the lock, so the parent cannot start its update first. A
    // second process is needed because fcntl locks do not hold back the process that owns them.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child holds the lock a moment and writes a record meanwhile; the
    // update that waited must see the child's table, not an older copy.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int descriptor = ::open(table.c_str(), O_RDWR);
        // Zeroed, so start and length are 0, which locks the file to its end however far it grows,
        // the third record included.
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ::fcntl(descriptor, F_SETLKW, &lock);
        (void)::write(ready[1], "x", 1);
        ::usleep(200000);
        // Had the parent read the table before it got the lock, record 3 would be missing from its
        // result. The lock goes when the child exits.
        const std::vector<uint8_t> more = Records({{1, 0}, {2, 0}, {3, 0}});
        (void)::pwrite(descriptor, more.data(), more.size(), 0);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(UpdateListPidTableAt(table, 1, kListPidRemove), 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(ReadFileBytes(table), Records({{2, 0}, {3, 0}}));
}

// ---- document directory markers and deletion ----

TEST(InfoPlist, MarksEachKindOfDirectory)
{
    CTempDir dir;
    // These kinds get a text marker of six lines of 74 bytes, 444 in all, and no Contents folder;
    // the molecule list below gets Contents/Info.plist and no text marker.
    for (int kind : {0, 1, 2}) {
        const std::string target = dir / ("d" + std::to_string(kind));
        std::filesystem::create_directory(target);
        ASSERT_EQ(WriteInfoPlist(target, kind), 0);
        const std::string marker = ReadFileText(target + "/_quorvatdir");
        ASSERT_EQ(marker.size(), 6u * 74) << kind;
        EXPECT_EQ(marker.substr(0, 74), std::string(73, '*') + "\n");
        EXPECT_EQ(marker.substr(74 * 2, 74),
                  "*   This file must be present for quorvat to recognize this directory   *\n");
        EXPECT_EQ(marker.substr(74, 74), marker.substr(74 * 4, 74));
        EXPECT_FALSE(std::filesystem::exists(target + "/Contents"));
    }
    const std::string list = dir / "list";
    std::filesystem::create_directory(list);
    ASSERT_EQ(WriteInfoPlist(list, kInfoPlistMoleculeList), 0);
    EXPECT_EQ(ModeOf(list + "/Contents"), 0700u);
    const std::string plist = ReadFileText(list + "/Contents/Info.plist");
    for (const char* text : {"<string>Quorvat Molecule List</string>", "<string>Qlst</string>",
                             "<key>CFBundleSignature</key>", "<string>QvPr</string>"})
        EXPECT_NE(plist.find(text), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(list + "/_quorvatdir"));

    // Neither target directory was created, so both calls give ENOENT.
    EXPECT_EQ(WriteInfoPlist(dir / "other", 3), ENOENT);
    EXPECT_EQ(WriteInfoPlist(dir / "missing", 4), ENOENT);
}

TEST(DeleteDirectory, RemovesANestedTreeAndOnlyTheLinksInIt)
{
    CTempDir dir;
    const std::string outside = dir / "outside";
    std::filesystem::create_directories(outside);
    WriteFileText(outside + "/keep.txt", "keep");
    const std::string tree = dir / "tree";
    std::filesystem::create_directories(tree + "/a/b/c");
    WriteFileText(tree + "/top.txt", "1");
    WriteFileText(tree + "/a/b/c/deep.txt", "2");
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/a/link").c_str()), 0);
    // The working directory belongs to the whole process, so a deletion that moved and did not
    // come back would upset later relative paths.
    const auto before = std::filesystem::current_path();

    EXPECT_EQ(deletePOSIXDirectory(tree), 0);
    EXPECT_FALSE(std::filesystem::exists(tree));
    EXPECT_EQ(ReadFileText(outside + "/keep.txt"), "keep");
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_EQ(deletePOSIXDirectory(tree), kDirectoryUnreadable);
}

// ---- job registry ----

TEST(JobRegistry, LinesAreAppendedUnderTheUsersHome)
{
    CTempDir home;
    {
        // The guard has a block of its own so that it ends before the next one sets the same
        // variable. With no HOME the path is empty and appending gives ENOENT.
        CEnvironmentGuard guard("HOME", nullptr);
        EXPECT_EQ(JobRegistryPath(), "");
        EXPECT_EQ(AppendJobRegistryLine("1:job:0:host:-1:completed:"), ENOENT);
    }
    CEnvironmentGuard guard("HOME", home.Path().c_str());
    const std::string path = home / ".quorvatrc/submit_quorvat";
    EXPECT_EQ(JobRegistryPath(), path);
    EXPECT_EQ(AppendJobRegistryLine("1:a:0:host:7:completed:"), 0);
    // The registry's folder did not exist, so the append made it. The mask leaves out a
    // set-group-ID bit, which a new folder can inherit from its parent.
    EXPECT_EQ(ModeOf(home / ".quorvatrc") & 0777, 0700u);
    // A last line without its line feed is ended before the next one.
    WriteFileText(path, ReadFileText(path) + "# note");
    EXPECT_EQ(AppendJobRegistryLine("1:b:0:host:7:error:Engine mopac not found"), 0);
    EXPECT_EQ(ReadFileText(path),
              "1:a:0:host:7:completed:\n# note\n1:b:0:host:7:error:Engine mopac not found\n");
}

} // namespace
