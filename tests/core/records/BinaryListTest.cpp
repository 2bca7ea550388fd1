/*
 * Tests a list of named files embedded in a molecule: bytes are added from streams or disk files,
 * found by name regardless of case, unpacked into a directory for editing, and saved as streams
 * named Blob00, Blob01 and so on in the "Embedded" storage. The state of an entry (loaded, stored,
 * unpacked or deleted) tells where its bytes are and what the next save has to do. The plain tests
 * work in memory, while the fixtures add a temporary directory, an unpack directory or a molecule
 * to save into. Saved results are mostly checked by loading them into a second list.
 */
#include "core/records/BinaryList.h"

#include "MoleculeStorageFixture.h"

#include "core/records/Binary.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Passes the bytes through a memory stream that is not rewound after writing, so Add has to read
// it from the start. A stream that can't be filled also gives false, but without a message.
bool AddBytes(CBinaryList& list, const std::string& name, const std::string& bytes,
              CMsgStack& messages)
{
    CStream in;
    if (!in.OpenMemory() || !in.Write(bytes.data(), static_cast<uint32_t>(bytes.size())))
        return false;
    return list.Add(name, in, messages);
}

std::string Bytes(CBinaryList& list, const std::string& name)
{
    CBinary* pBlob = list.Find(name);
    if (pBlob == nullptr)
        return "<none>";
    CMsgStack messages;
    uint32_t size = 0;
    const uint8_t* pData = list.GetBlobData(*pBlob, size, messages);
    return pData == nullptr ? std::string()
                            : std::string(reinterpret_cast<const char*>(pData), size);
}

// Removed entries that still await a save are left out, though Find returns them. The order
// ignores case: "empty.dat" comes before "Image.png".
std::vector<std::string> Names(const CBinaryList& list)
{
    std::vector<std::string> names;
    list.ListNames(names);
    return names;
}

std::string LastMessage(const CMsgStack& messages)
{
    return messages.Count() == 0 ? std::string() : messages.Text(messages.Count() - 1);
}

// Sets a file's modification time an hour back, as for a copy unpacked long ago.
void Backdate(const std::string& path)
{
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(CBinaryListAdd, NamesDifferingOnlyInCaseClash)
{
    CBinaryList list;
    CMsgStack messages;
    ASSERT_TRUE(AddBytes(list, "Photo.png", "one", messages));
    EXPECT_FALSE(AddBytes(list, "PHOTO.PNG", "two", messages));
    EXPECT_EQ(LastMessage(messages), "PHOTO.PNG already exists. Duplicate names are not allowed.");
    EXPECT_EQ(messages.Records().back().m_type, kMsgFailure);
    // The refused add must leave the first file's bytes and the spelling of its name as they were.
    EXPECT_EQ(Bytes(list, "photo.png"), "one");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Photo.png"}));
}

TEST(CBinaryListAdd, UnreadableStreamFailsAndAddsNothing)
{
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    // A stream open only for writing knows its size but yields no bytes.
    CStream writeOnly;
    ASSERT_TRUE(writeOnly.OpenFile(dir / "w.bin", "w"));
    ASSERT_TRUE(writeOnly.Write("bytes", 5));

    CBinaryList list;
    CMsgStack messages;
    EXPECT_FALSE(list.Add("new.bin", writeOnly, messages));
    EXPECT_EQ(LastMessage(messages), "Binary read failed inside of Add.");
    EXPECT_EQ(list.Find("new.bin"), nullptr);

    // A removed file that was saved is revived in place; its failure has its own words.
    ASSERT_TRUE(AddBytes(list, "old.bin", "old", messages));
    // A stream name makes the entry count as saved, so Remove only marks it deleted instead of
    // dropping it. No real storage is needed for that.
    list.Find("old.bin")->SetStreamName("Blob00");
    ASSERT_TRUE(list.Remove("old.bin", messages));
    EXPECT_FALSE(list.Add("old.bin", writeOnly, messages));
    EXPECT_EQ(LastMessage(messages), "Binary read failed inside Add.");
    // A failed revival leaves the entry marked as deleted, so its stream can still be removed by a
    // later save.
    EXPECT_EQ(list.Find("old.bin")->GetState(), BLOB_DELETED);
    EXPECT_TRUE(Names(list).empty());
}

// Gives the tests a temporary directory in which to make source files of an exact size.
class CBinaryListFiles : public ::testing::Test
{
protected:
    // Returns the full path. The name passed to the list later is the last part of it.
    std::string MakeFile(const std::string& name, size_t size, char fill = 'x')
    {
        const std::string path = m_dir / name;
        WriteFileText(path, std::string(size, fill));
        return path;
    }

    CTempDir m_dir;
};

TEST_F(CBinaryListFiles, QuotaAllowsExactlyFiveMillionBytes)
{
    CBinaryList list;
    CMsgStack messages;
    // 4999999 + 1 reaches the quota of 5000000 exactly and is allowed; one byte more is not. Going
    // over is a warning, unlike a clash of names, which is a failure.
    ASSERT_TRUE(list.AddFile(MakeFile("big.dat", 4999999), messages));
    ASSERT_TRUE(list.AddFile(MakeFile("one.dat", 1), messages));
    EXPECT_EQ(list.TotalSize(), 5000000u);
    EXPECT_FALSE(list.AddFile(MakeFile("more.dat", 1), messages));
    EXPECT_EQ(LastMessage(messages), "Space quota of 5000000 bytes exceeded.");
    EXPECT_EQ(messages.Records().back().m_type, kMsgWarning);
    EXPECT_EQ(list.Find("more.dat"), nullptr);

    // A removed file no longer counts.
    ASSERT_TRUE(list.Remove("one.dat", messages));
    // With one.dat gone the total is 4999999 again, so one more byte fits. The file more.dat is
    // still on disk from the refused attempt.
    EXPECT_TRUE(list.AddFile(m_dir / "more.dat", messages));
}

TEST_F(CBinaryListFiles, MissingFileIsAWarning)
{
    CBinaryList list;
    CMsgStack messages;
    const std::string path = m_dir / "missing.png";
    EXPECT_FALSE(list.AddFile(path, messages));
    EXPECT_EQ(LastMessage(messages), path + " open failed.");
    EXPECT_EQ(messages.Records().back().m_type, kMsgWarning);
}

TEST_F(CBinaryListFiles, AddFileUniqueNumbersBeforeTheExtension)
{
    CBinaryList list;
    CMsgStack messages;
    const std::string path = MakeFile("a.txt", 3);
    ASSERT_TRUE(list.AddFile(path, messages));
    // Takes "a1.txt" in another case, so the search for a free number has to ignore case and go on
    // to 2.
    ASSERT_TRUE(AddBytes(list, "A1.TXT", "x", messages));
    std::string name;
    ASSERT_TRUE(list.AddFileUnique(path, name, messages));
    EXPECT_EQ(name, "a2.txt");
    EXPECT_NE(list.Find("a2.txt"), nullptr);
}

TEST(CBinaryListRename, KeepsTheExtensionAndRefusesClashes)
{
    CBinaryList list;
    CMsgStack messages;
    ASSERT_TRUE(AddBytes(list, "report.txt", "report", messages));
    ASSERT_TRUE(AddBytes(list, "summary.txt", "summary", messages));
    ASSERT_TRUE(AddBytes(list, "notes.md", "notes", messages));

    struct Case
    {
        const char* oldName;
        const char* newName;
        const char* message;
    };
    // Each of these must fail with its own message and change nothing. ".txt" is refused because
    // no name is left in front of the extension.
    const Case refused[] = {
        {"report.txt", "NOTES.md", "The name \"NOTES.md\" is already in use."},
        // The old extension stays, so "summary.pdf" would take summary.txt's place.
        {"report.txt", "summary.pdf", "The name \"summary.txt\" is already in use."},
        {"missing.txt", "new.txt", "missing.txt not found."},
        {"report.txt", ".txt", "\".txt\" is not a valid file name."},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.newName);
        EXPECT_FALSE(list.Rename(c.oldName, c.newName, messages));
        EXPECT_EQ(LastMessage(messages), c.message);
    }
    // Both the file that would have been renamed and the one whose name was wanted still have
    // their own bytes.
    EXPECT_EQ(Bytes(list, "summary.txt"), "summary");
    EXPECT_EQ(Bytes(list, "report.txt"), "report");

    // The extension given is replaced by the old one, so "final.pdf" becomes "final.txt".
    ASSERT_TRUE(list.Rename("report.txt", "final.pdf", messages));
    EXPECT_EQ(list.Find("report.txt"), nullptr);
    ASSERT_NE(list.Find("final.txt"), nullptr);
    EXPECT_EQ(list.Find("final.txt")->GetName(), "final.txt");
    EXPECT_EQ(Bytes(list, "final.txt"), "report");

    ASSERT_TRUE(list.Rename("final.txt", "FINAL", messages)); // a change of case only
    // The only entry this name clashes with is the renamed one itself, which must not count. Find
    // ignores case, so just GetName can show that the spelling changed.
    EXPECT_EQ(list.Find("final.txt")->GetName(), "FINAL.txt");
}

// A file that was never saved has no stream to delete, so its entry is dropped at once instead of
// being marked as deleted. The list is then unmodified, as if the file had never been added.
TEST(CBinaryListRemove, UnsavedFileGoesAtOnce)
{
    CBinaryList list;
    CMsgStack messages;
    ASSERT_TRUE(AddBytes(list, "a.txt", "a", messages));
    ASSERT_TRUE(list.Remove("A.TXT", messages));
    EXPECT_EQ(list.Find("a.txt"), nullptr);
    EXPECT_EQ(list.IsModified(), 0u);
    EXPECT_FALSE(list.Remove("a.txt", messages));
    EXPECT_EQ(LastMessage(messages), "a.txt not found.");
}

TEST(CBinaryListUnpack, NeedsAnUnpackDirectory)
{
    CBinaryList list;
    CMsgStack messages;
    ASSERT_TRUE(AddBytes(list, "a.txt", "a", messages));
    ASSERT_FALSE(AddBytes(list, "A.TXT", "b", messages)); // an earlier failure
    EXPECT_FALSE(list.Unpack("a.txt", messages));
    // The list is cleared first, so it tells only about this unpacking.
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(LastMessage(messages), "Empty unpack path detected.");
}

// Gives each test a list whose unpack directory already exists inside a temporary directory.
class CBinaryListUnpackDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        ASSERT_TRUE(m_list.MakeUnpackDirectory(m_dir.Path(), m_messages));
        m_unpackDir = m_list.GetUnpackDirectory();
    }

    // Declared before the list and so destroyed after it: the list's destructor clears its unpack
    // directory while the parent still exists.
    CTempDir m_dir;
    CBinaryList m_list;
    CMsgStack m_messages;
    std::string m_unpackDir;
};

TEST_F(CBinaryListUnpackDir, UnpacksIntoAPrivateDirectory)
{
    ASSERT_EQ(m_unpackDir.back(), '/');
    // rfind with position 0 can match only at the start, so this tests that the directory lies
    // under the parent.
    EXPECT_EQ(m_unpackDir.rfind(m_dir.Path() + "/", 0), 0u);
    struct stat info
    {};
    ASSERT_EQ(stat(m_unpackDir.c_str(), &info), 0);
    // Only the owner may read, write or enter the directory. The mask drops the file type bits
    // from the mode.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A second list under the same parent must get a directory of its own, or the two would
    // overwrite each other's copies.
    CBinaryList other;
    ASSERT_TRUE(other.MakeUnpackDirectory(m_dir.Path(), m_messages));
    EXPECT_NE(other.GetUnpackDirectory(), m_unpackDir);

    ASSERT_TRUE(AddBytes(m_list, "data.csv", "1,2,3", m_messages));
    ASSERT_TRUE(m_list.Unpack("data.csv", m_messages));
    EXPECT_EQ(m_list.Find("data.csv")->GetState(), BLOB_UNPACKED);
    EXPECT_EQ(ReadFileText(m_unpackDir + "data.csv"), "1,2,3");
    // Dots inside a name lead nowhere.
    ASSERT_TRUE(AddBytes(m_list, "a..b.txt", "dots", m_messages));
    ASSERT_TRUE(m_list.Unpack("a..b.txt", m_messages));
    EXPECT_EQ(ReadFileText(m_unpackDir + "a..b.txt"), "dots");
    std::vector<std::string> unpacked;
    m_list.ListUnpacked(unpacked);
    // The names are listed in sorted order, not in the order of unpacking.
    EXPECT_EQ(unpacked, (std::vector<std::string>{"a..b.txt", "data.csv"}));
}

// Names that contain a separator or start with a dot can be held in the list, but must not become
// paths on disk. The check belongs to Unpack, so Add accepts every one of them here.
TEST_F(CBinaryListUnpackDir, UnsafeNamesAreNeverUnpacked)
{
    const char* names[] = {"../escape.txt", "a/b.txt", "a\\b.txt", ".hidden", "..", ".", "/", "\\"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(AddBytes(m_list, name, "payload", m_messages));
        EXPECT_FALSE(m_list.Unpack(name, m_messages));
        EXPECT_EQ(LastMessage(m_messages),
                  std::string("\"") + name + "\" is not a valid file name.");
        EXPECT_NE(m_list.Find(name)->GetState(), BLOB_UNPACKED);
    }
    // The length is given because a plain literal would end at the null character. File functions
    // that take C strings would see only "a", a different name from the one in the list.
    const std::string nulName("a\0b", 3);
    ASSERT_TRUE(AddBytes(m_list, nulName, "payload", m_messages));
    EXPECT_FALSE(m_list.Unpack(nulName, m_messages));

    EXPECT_FALSE(Exists(m_dir / "escape.txt"));
    std::vector<std::string> unpacked;
    m_list.ListUnpacked(unpacked);
    // A refused name must not be recorded as unpacked either, since the clean-up deletes what is
    // recorded.
    EXPECT_TRUE(unpacked.empty());
}

TEST_F(CBinaryListUnpackDir, CleanUpRemovesOnlyWhatWasUnpacked)
{
    ASSERT_TRUE(AddBytes(m_list, "a.txt", "a", m_messages));
    ASSERT_TRUE(m_list.Unpack("a.txt", m_messages));
    // A file the list did not write, standing for something the user saved beside the copies.
    WriteFileText(m_unpackDir + "users-own.txt", "keep me");

    m_list.RemoveUnpacked();
    EXPECT_FALSE(Exists(m_unpackDir + "a.txt"));
    EXPECT_EQ(ReadFileText(m_unpackDir + "users-own.txt"), "keep me");
    // The bytes must be back in memory once the copy is deleted, so the entry becomes loaded and
    // stays usable.
    EXPECT_EQ(m_list.Find("a.txt")->GetState(), BLOB_LOADED);

    std::remove((m_unpackDir + "users-own.txt").c_str());
    {
        // The list lives only in this block, so its destructor does the clean-up that is checked
        // below. m_unpackDir is reused to carry the directory's name out of the block.
        CBinaryList list;
        ASSERT_TRUE(list.MakeUnpackDirectory(m_dir.Path(), m_messages));
        ASSERT_TRUE(AddBytes(list, "b.txt", "b", m_messages));
        ASSERT_TRUE(list.Unpack("b.txt", m_messages));
        const std::string dir = list.GetUnpackDirectory();
        ASSERT_TRUE(IsFile(dir + "b.txt"));
        m_unpackDir = dir;
    }
    EXPECT_FALSE(Exists(m_unpackDir));
}

// Checking a copy for edits relies on its modification time. The copy is set an hour back so that
// the rewrite below is sure to give it a different time.
TEST_F(CBinaryListUnpackDir, EditsOfATrustedCopyAreNoticed)
{
    ASSERT_TRUE(AddBytes(m_list, "a.txt", "first", m_messages));
    CStream saved; // as after a save: nothing left to write
    ASSERT_TRUE(saved.OpenMemory());
    ASSERT_TRUE(m_list.Find("a.txt")->WriteCompressed(saved));
    ASSERT_TRUE(m_list.Unpack("a.txt", m_messages));
    const std::string path = m_unpackDir + "a.txt";

    // A copy written long ago is trusted once examined...
    Backdate(path);
    EXPECT_EQ(m_list.IsModified(), 0u);
    EXPECT_EQ(m_list.IsModified(), 0u);
    // ...until its time changes, even with the same size.
    WriteFileText(path, "FIRST");
    // "FIRST" has the same five bytes in length as "first", so the size alone would not show the
    // edit.
    EXPECT_EQ(m_list.IsModified(), CBinary::kChangeEmbedded);
    EXPECT_EQ(Bytes(m_list, "a.txt"), "FIRST");
}

TEST_F(CBinaryListUnpackDir, RemoveAndRenameOfUnpackedFiles)
{
    ASSERT_TRUE(AddBytes(m_list, "a.txt", "a", m_messages));
    ASSERT_TRUE(AddBytes(m_list, "b.txt", "b", m_messages));
    ASSERT_TRUE(m_list.Unpack("a.txt", m_messages));
    ASSERT_TRUE(m_list.Unpack("b.txt", m_messages));

    // Removing a file also deletes its unpacked copy.
    ASSERT_TRUE(m_list.Remove("a.txt", m_messages));
    EXPECT_FALSE(Exists(m_unpackDir + "a.txt"));

    // The rename has to read the edited copy into memory before deleting it, or the user's edit
    // would be lost. The entry therefore ends up loaded, with "edited b" as its bytes, and "c"
    // gets the old extension.
    WriteFileText(m_unpackDir + "b.txt", "edited b");
    ASSERT_TRUE(m_list.Rename("b.txt", "c", m_messages));
    EXPECT_FALSE(Exists(m_unpackDir + "b.txt"));
    EXPECT_EQ(m_list.Find("c.txt")->GetState(), BLOB_LOADED);
    EXPECT_EQ(Bytes(m_list, "c.txt"), "edited b");
}

// Saves lists into the fixture's molecule. The helpers go to the "Embedded" storage directly, past
// CBinaryList, so the tests can see and change what is really stored.
class CBinaryListStorage : public CMoleculeStorageTest
{
protected:
    // Opens only an existing child, so asking doesn't create the storage.
    bool EmbeddedExists()
    {
        CFileHandle embedded;
        const bool exists = embedded.OpenExistingChild("Embedded", &m_molecule);
        embedded.Detach();
        return exists;
    }
    // Sorted so that tests can compare whole lists whatever order the storage gives. A storage
    // that doesn't exist gives an empty list.
    std::vector<std::string> EmbeddedStreams()
    {
        CFileHandle embedded;
        std::vector<std::string> names;
        if (embedded.OpenExistingChild("Embedded", &m_molecule))
            (void)embedded.ListStreams(names);
        embedded.Detach();
        std::sort(names.begin(), names.end());
        return names;
    }
    // Creates the storage if needed and replaces the stream's content. The stream is closed before
    // the handle of its parent is detached. The ASSERT macros return without a value, so a helper
    // using them has to be void.
    void WriteEmbedded(const std::string& name, const std::string& bytes)
    {
        CFileHandle embedded;
        ASSERT_TRUE(embedded.OpenOrCreateChild("Embedded", &m_molecule));
        CStream out;
        ASSERT_TRUE(out.Open(name, "w", &embedded));
        ASSERT_TRUE(out.Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
        out.Close();
        embedded.Detach();
    }
    // Gives "<missing>" when the storage or the stream can't be opened, to keep that apart from an
    // empty stream.
    std::string ReadEmbedded(const std::string& name)
    {
        CFileHandle embedded;
        std::string bytes = "<missing>";
        CStream in;
        if (embedded.OpenExistingChild("Embedded", &m_molecule) && in.Open(name, "r", &embedded)) {
            bytes.assign(static_cast<size_t>(in.GetSize()), '\0');
            // Cut to the number of bytes read, so a short read shows up as a shorter string and
            // not as trailing nulls.
            bytes.resize(in.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
        }
        in.Close();
        embedded.Detach();
        return bytes;
    }

    CMsgStack m_messages;
};

TEST_P(CBinaryListStorage, SaveThenLoadReadsHeadersOnly)
{
    {
        // This list is gone before the next one loads, so whatever is found later came from the
        // storage.
        CBinaryList list;
        ASSERT_TRUE(AddBytes(list, "Image.png", std::string(3000, 'i'), m_messages));
        ASSERT_TRUE(AddBytes(list, "empty.dat", "", m_messages));
        ASSERT_TRUE(list.Save(m_molecule, m_messages));
        EXPECT_EQ(list.IsModified(), 0u);
    }
    EXPECT_EQ(EmbeddedStreams(), (std::vector<std::string>{"Blob00", "Blob01"}));

    CBinaryList list;
    ASSERT_TRUE(list.Load(m_molecule, m_messages));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"empty.dat", "Image.png"}));
    std::vector<int32_t> sizes;
    list.ListSizes(sizes);
    // Sizes come in the order of the names and are known before any content is read.
    EXPECT_EQ(sizes, (std::vector<int32_t>{0, 3000}));
    // Loading leaves the bytes in the storage until they are asked for. An empty file has none to
    // fetch, so it counts as loaded straight away.
    EXPECT_EQ(list.Find("image.png")->GetState(), BLOB_STORED);
    EXPECT_EQ(list.Find("empty.dat")->GetState(), BLOB_LOADED);
    EXPECT_EQ(list.IsModified(), 0u);
    EXPECT_EQ(Bytes(list, "IMAGE.PNG"), std::string(3000, 'i'));
    // Fetching the bytes is not a change and must not cause a write at the next save.
    EXPECT_EQ(list.IsModified(), 0u);
    EXPECT_EQ(m_messages.Count(), 0u);
}

TEST_P(CBinaryListStorage, SaveWritesOnlyWhatChanged)
{
    CBinaryList list;
    ASSERT_TRUE(AddBytes(list, "a.txt", "aaa", m_messages));
    ASSERT_TRUE(list.Save(m_molecule, m_messages));
    // Changed behind the list's back: an unchanged file is not written again.
    WriteEmbedded("Blob00", "marker");
    ASSERT_TRUE(list.Save(m_molecule, m_messages));
    // The marker survives only if the second save skipped the unchanged file.
    EXPECT_EQ(ReadEmbedded("Blob00"), "marker");

    // The stream keeps its name Blob00 and the file's own name is stored inside it, so a rename
    // has to write the stream again.
    ASSERT_TRUE(list.Rename("a.txt", "b", m_messages));
    EXPECT_EQ(list.IsModified(), CBinary::kChangeEmbedded);
    ASSERT_TRUE(list.Save(m_molecule, m_messages));
    EXPECT_NE(ReadEmbedded("Blob00"), "marker");

    CBinaryList loaded;
    ASSERT_TRUE(loaded.Load(m_molecule, m_messages));
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"b.txt"}));
    EXPECT_EQ(Bytes(loaded, "b.txt"), "aaa");
}

// Here the bytes were never read into memory before the rename. The save has to write the new name
// and carry the stored bytes over, and the entry is still in the stored state afterwards.
TEST_P(CBinaryListStorage, RenameOfAStoredFileIsSaved)
{
    {
        CBinaryList list;
        ASSERT_TRUE(AddBytes(list, "a.txt", "stored bytes", m_messages));
        ASSERT_TRUE(list.Save(m_molecule, m_messages));
    }
    CBinaryList list;
    ASSERT_TRUE(list.Load(m_molecule, m_messages));
    ASSERT_TRUE(list.Rename("a.txt", "renamed", m_messages));
    ASSERT_TRUE(list.Save(m_molecule, m_messages));
    EXPECT_EQ(list.Find("renamed.txt")->GetState(), BLOB_STORED);

    CBinaryList loaded;
    ASSERT_TRUE(loaded.Load(m_molecule, m_messages));
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"renamed.txt"}));
    EXPECT_EQ(Bytes(loaded, "renamed.txt"), "stored bytes");
}

// Removing a saved file only marks its entry as deleted. The storage stays as it was until the
// next save, which deletes Blob00 and drops the entry, while b.txt keeps Blob01.
TEST_P(CBinaryListStorage, RemovedFileLosesItsStreamAtTheNextSave)
{
    CBinaryList list;
    ASSERT_TRUE(AddBytes(list, "a.txt", "a", m_messages));
    ASSERT_TRUE(AddBytes(list, "b.txt", "b", m_messages));
    ASSERT_TRUE(list.Save(m_molecule, m_messages));

    ASSERT_TRUE(list.Remove("a.txt", m_messages));
    EXPECT_EQ(list.Find("a.txt")->GetState(), BLOB_DELETED);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b.txt"}));
    EXPECT_EQ(list.IsModified(), CBinary::kChangeEmbedded);
    EXPECT_EQ(EmbeddedStreams(), (std::vector<std::string>{"Blob00", "Blob01"}));

    ASSERT_TRUE(list.Save(m_molecule, m_messages));
    EXPECT_EQ(list.Find("a.txt"), nullptr);
    EXPECT_EQ(EmbeddedStreams(), (std::vector<std::string>{"Blob01"}));
    EXPECT_EQ(list.IsModified(), 0u);
}

// The removed entry still owns Blob00, so adding the name again reuses it instead of taking a
// second stream. The new spelling, "A.txt", replaces the old one.
TEST_P(CBinaryListStorage, ReAddingARemovedFileRevivesItInPlace)
{
    CBinaryList list;
    ASSERT_TRUE(AddBytes(list, "a.txt", "old", m_messages));
    ASSERT_TRUE(list.Save(m_molecule, m_messages));
    ASSERT_TRUE(list.Remove("a.txt", m_messages));
    ASSERT_TRUE(AddBytes(list, "A.txt", "new", m_messages));
    EXPECT_EQ(list.Find("a.txt")->GetStreamName(), "Blob00");
    ASSERT_TRUE(list.Save(m_molecule, m_messages));
    EXPECT_EQ(EmbeddedStreams(), (std::vector<std::string>{"Blob00"}));

    CBinaryList loaded;
    ASSERT_TRUE(loaded.Load(m_molecule, m_messages));
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"A.txt"}));
    EXPECT_EQ(Bytes(loaded, "a.txt"), "new");
}

// The removed a.txt no longer blocks its name, but its entry still has to lead the save to Blob00.
// After the save only Blob01 is left, holding b's bytes under the name a.txt.
TEST_P(CBinaryListStorage, RenamingOntoARemovedNameStillRemovesItsStream)
{
    CBinaryList list;
    ASSERT_TRUE(AddBytes(list, "a.txt", "a", m_messages));
    ASSERT_TRUE(AddBytes(list, "b.txt", "b", m_messages));
    ASSERT_TRUE(list.Save(m_molecule, m_messages));
    ASSERT_TRUE(list.Remove("a.txt", m_messages));
    ASSERT_TRUE(list.Rename("b.txt", "a", m_messages));
    ASSERT_TRUE(list.Save(m_molecule, m_messages));
    EXPECT_EQ(EmbeddedStreams(), (std::vector<std::string>{"Blob01"}));

    CBinaryList loaded;
    ASSERT_TRUE(loaded.Load(m_molecule, m_messages));
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(Bytes(loaded, "a.txt"), "b");
}

// When the last file goes, the save removes the "Embedded" storage as a whole and not just its
// stream. A later save has to create it again, and numbering starts at Blob00.
TEST_P(CBinaryListStorage, RemovingTheLastFileRemovesTheStorage)
{
    CBinaryList list;
    ASSERT_TRUE(AddBytes(list, "a.txt", "a", m_messages));
    ASSERT_TRUE(list.Save(m_molecule, m_messages));
    ASSERT_TRUE(EmbeddedExists());
    ASSERT_TRUE(list.Remove("a.txt", m_messages));
    ASSERT_TRUE(list.Save(m_molecule, m_messages));
    EXPECT_FALSE(EmbeddedExists());

    // The list can start again afterwards.
    ASSERT_TRUE(AddBytes(list, "b.txt", "b", m_messages));
    ASSERT_TRUE(list.Save(m_molecule, m_messages));
    EXPECT_EQ(EmbeddedStreams(), (std::vector<std::string>{"Blob00"}));
}

// The three files take Blob00 to Blob02, and saving without b frees Blob01. The gap is filled
// first, after which the next free name is Blob03.
TEST_P(CBinaryListStorage, NewStreamsTakeTheFirstFreeName)
{
    CBinaryList list;
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(AddBytes(list, name, name, m_messages));
    ASSERT_TRUE(list.Save(m_molecule, m_messages));
    ASSERT_TRUE(list.Remove("b", m_messages));
    ASSERT_TRUE(list.Save(m_molecule, m_messages));
    // Asking for a name doesn't reserve it: d is still given Blob01 below.
    EXPECT_EQ(list.NewStreamName(), "Blob01");
    ASSERT_TRUE(AddBytes(list, "d", "d", m_messages));
    ASSERT_TRUE(list.Save(m_molecule, m_messages));
    EXPECT_EQ(list.Find("d")->GetStreamName(), "Blob01");
    EXPECT_EQ(list.NewStreamName(), "Blob03");
}

TEST_P(CBinaryListStorage, EditedUnpackedCopyIsSaved)
{
    CTempDir unpackParent;
    {
        CBinaryList list;
        ASSERT_TRUE(AddBytes(list, "table.csv", "1,2", m_messages));
        ASSERT_TRUE(list.Save(m_molecule, m_messages));
    }
    CBinaryList list;
    ASSERT_TRUE(list.Load(m_molecule, m_messages));
    ASSERT_TRUE(list.MakeUnpackDirectory(unpackParent.Path(), m_messages));
    ASSERT_TRUE(list.Unpack("table.csv", m_messages));
    const std::string path = list.GetUnpackDirectory() + "table.csv";
    EXPECT_EQ(ReadFileText(path), "1,2");
    // Unpacking by itself must not make the list look changed.
    EXPECT_EQ(list.IsModified(), 0u);

    WriteFileText(path, "1,2,3,4");
    EXPECT_EQ(list.IsModified(), CBinary::kChangeEmbedded);
    ASSERT_TRUE(list.Save(m_molecule, m_messages));
    // The save also takes the copy's present state as the new reference, so the same edit isn't
    // reported twice.
    EXPECT_EQ(list.IsModified(), 0u);

    CBinaryList loaded;
    ASSERT_TRUE(loaded.Load(m_molecule, m_messages));
    EXPECT_EQ(Bytes(loaded, "table.csv"), "1,2,3,4");

    // A copy that has gone cannot be saved; the failure is reported.
    std::remove(path.c_str());
    // A copy that is no longer there counts as changed, so the save is attempted and can report
    // it.
    EXPECT_EQ(list.IsModified(), CBinary::kChangeEmbedded);
    EXPECT_FALSE(list.Save(m_molecule, m_messages));
    EXPECT_EQ(LastMessage(m_messages),
              "Cannot access embedded file table.csv\nIs it being edited?");
}

TEST_P(CBinaryListStorage, DamagedStreamsAreSkippedOnLoad)
{
    {
        CBinaryList list;
        ASSERT_TRUE(AddBytes(list, "good.txt", "good", m_messages));
        ASSERT_TRUE(list.Save(m_molecule, m_messages));
    }
    // One stream with content that is no blob and one with none at all. Blob01 to Blob04 don't
    // exist, so the load must also cope with gaps in the numbers.
    WriteEmbedded("Blob05", "not a blob at all");
    WriteEmbedded("Blob06", "");
    CBinaryList list;
    // Bad streams don't make the load fail; they are passed over and the good file remains usable.
    ASSERT_TRUE(list.Load(m_molecule, m_messages));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"good.txt"}));
    EXPECT_EQ(Bytes(list, "good.txt"), "good");
}

// The name arrives from the storage and not through Add on this list, so the check has to be made
// when unpacking. Its ".." parts would lead out of the unpack directory.
TEST_P(CBinaryListStorage, StoredUnsafeNameIsNeverUnpacked)
{
    CTempDir unpackParent;
    {
        CBinaryList list;
        ASSERT_TRUE(AddBytes(list, "../../escape.sh", "payload", m_messages));
        ASSERT_TRUE(list.Save(m_molecule, m_messages));
    }
    CBinaryList list;
    ASSERT_TRUE(list.Load(m_molecule, m_messages));
    ASSERT_TRUE(list.MakeUnpackDirectory(unpackParent.Path(), m_messages));
    EXPECT_FALSE(list.Unpack("../../escape.sh", m_messages));
    EXPECT_FALSE(Exists(unpackParent / "escape.sh"));
    EXPECT_FALSE(Exists(m_dir / "escape.sh"));
}

// Runs each storage test twice, with the parameter false and then true; StorageFormName supplies
// the names of the two runs.
INSTANTIATE_TEST_SUITE_P(Forms, CBinaryListStorage, ::testing::Bool(), StorageFormName);

} // namespace
