/*
 * Checks that a document behaves alike whether it is stored as a directory tree or as one compound
 * file, and pins down the places where the two differ. A root handle opens and owns the store,
 * child handles are opened from a parent handle, and streams are opened by name inside a handle.
 * The parameterized tests run once per form on a new document that SetUp opens for writing; the
 * plain tests open their own in a temporary directory. Many checks look at the disk directly, at
 * lock files and stored names, and do not rely on the handle's answers alone.
 */
#include "core/storage/FileHandle.h"

#include "core/storage/Directory.h"
#include "core/storage/DocumentLayout.h"
#include "core/storage/OpenResult.h"
#include "core/storage/SSFile.h"
#include "core/storage/Stream.h"

#include "DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// False covers both a failed open and a failed write, since the write is not tried without an open
// stream. The stream is local and gone on return, so a later ReadStream opens the name afresh.
bool WriteStream(CFileHandle& handle, const std::string& name, const std::string& text)
{
    CStream stream;
    return stream.Open(name, "w", &handle) &&
           stream.Write(text.data(), static_cast<uint32_t>(text.size()));
}

// A stream that cannot be opened gives "<missing>", which keeps it apart from an empty stream,
// whose text is "".
std::string ReadStream(CFileHandle& handle, const std::string& name)
{
    CStream stream;
    if (!stream.Open(name, "r", &handle))
        return "<missing>";
    std::string text;
    char buffer[256];
    // Only the count returned is appended, because the buffer has no terminator and its tail may
    // hold bytes of the previous read. A count of 0 ends the loop.
    while (const uint32_t count = stream.Read(buffer, sizeof buffer))
        text.append(buffer, count);
    return text;
}

// Works on its own copy of the list, so tests can compare names without relying on the order in
// which a storage lists them.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// Runs a check on a freshly opened new document of each form.
class CFileHandleForms : public ::testing::TestWithParam<bool>
{
protected:
    bool ToDirectory() const { return GetParam(); }
    // A fatal failure here makes the test framework skip the test body, so the tests can take an
    // open, writable root for granted.
    void SetUp() override { ASSERT_EQ(m_root.Open(m_path, "w", ToDirectory()), OPEN_OK); }

    // The order of these members matters: m_path is built from m_temp, and destruction runs
    // backwards, so m_root closes the document before the directory under it is removed.
    CTempDir m_temp;
    std::string m_path = m_temp / "doc";
    CFileHandle m_root;
};

// Supplies the last part of the test name, which may hold only letters, digits and underscores.
std::string FormName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "Directory" : "Compound";
}

} // namespace

// The lock file "_locked" lies inside a directory document while it is open for writing and goes
// with Close. A compound root has an empty base path instead of a directory path.
TEST(CFileHandleOpen, NewDocumentTakesTheFormAskedFor)
{
    CTempDir temp;
    CFileHandle directory;
    ASSERT_EQ(directory.Open(temp / "d", "w", true), OPEN_OK);
    EXPECT_NE(directory.GetDirectory(), nullptr);
    EXPECT_EQ(directory.GetDirPath(), temp / "d");
    EXPECT_TRUE(IsDirectoryDocument(temp / "d"));
    EXPECT_TRUE(IsFile(temp / "d/_locked"));
    directory.Close();
    EXPECT_TRUE(directory.IsNull());
    EXPECT_FALSE(Exists(temp / "d/_locked"));

    CFileHandle compound;
    ASSERT_EQ(compound.Open(temp / "c", "w", false), OPEN_OK);
    EXPECT_NE(compound.GetSSFile(), nullptr);
    EXPECT_TRUE(compound.GetBasePath().empty());
    compound.Close();
    EXPECT_TRUE(HasCompoundSignature(temp / "c"));
}

// The form argument counts only when a document is created. Here each document is opened with both
// the matching and the opposite value, and what is on disk decides.
TEST(CFileHandleOpen, ExistingDocumentIsOpenedInItsOwnForm)
{
    CTempDir temp;
    {
        // The scope ends both writers, so the documents are closed before they are opened again
        // below.
        CFileHandle directory;
        ASSERT_EQ(directory.Open(temp / "d", "w", true), OPEN_OK);
        CFileHandle compound;
        ASSERT_EQ(compound.Open(temp / "c", "w", false), OPEN_OK);
    }
    for (const char* mode : {"r", "r+"}) {
        SCOPED_TRACE(mode);
        for (bool toDirectory : {false, true}) {
            CFileHandle directory;
            ASSERT_EQ(directory.Open(temp / "d", mode, toDirectory), OPEN_OK);
            EXPECT_NE(directory.GetDirectory(), nullptr);
            EXPECT_EQ(directory.IsReadOnly(), std::string(mode) == "r");
            CFileHandle compound;
            ASSERT_EQ(compound.Open(temp / "c", mode, toDirectory), OPEN_OK);
            EXPECT_NE(compound.GetSSFile(), nullptr);
            EXPECT_EQ(compound.IsReadOnly(), std::string(mode) == "r");
        }
    }
}

// A refused second Open must leave the first document in place and create nothing at the new path.
TEST(CFileHandleOpen, RefusesASecondOpenAndUnknownModes)
{
    CTempDir temp;
    CFileHandle handle;
    ASSERT_EQ(handle.Open(temp / "d", "w", true), OPEN_OK);
    EXPECT_EQ(handle.Open(temp / "c", "w", false), OPEN_FAILED);
    EXPECT_EQ(handle.GetDirPath(), temp / "d");
    EXPECT_FALSE(Exists(temp / "c"));

    CFileHandle other;
    // Modes are matched as whole strings: "wb" begins like "w" but is refused, and no document
    // appears on disk.
    for (const char* mode : {"a", "rw", "", "wb"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(other.Open(temp / "x", mode, true), OPEN_FAILED);
        EXPECT_TRUE(other.IsNull());
    }
    EXPECT_FALSE(Exists(temp / "x"));
}

TEST(CFileHandleOpen, PlainDirectoryIsNoDocument)
{
    CTempDir temp;
    ASSERT_EQ(::mkdir((temp / "plain").c_str(), 0755), 0);
    CFileHandle handle;
    EXPECT_EQ(handle.Open(temp / "plain", "r", true), OPEN_FAILED);
    EXPECT_TRUE(handle.IsNull());
}

// OPEN_IN_USE is a warning and not a plain failure: the handle is open, and the caller can read
// the marker text before closing. Since that text is still there after "w" and "w+", opening an
// in-use document for writing does not empty it.
TEST(CFileHandleOpen, InUseDocumentStaysOpenForTheCaller)
{
    CTempDir temp;
    for (bool toDirectory : {true, false}) {
        SCOPED_TRACE(toDirectory ? "directory" : "compound");
        const std::string path = temp / (toDirectory ? "d" : "c");
        {
            CFileHandle handle;
            ASSERT_EQ(handle.Open(path, "w", toDirectory), OPEN_OK);
            ASSERT_TRUE(WriteStream(handle, "_inuse", "Molecule Submitted\n"));
        }
        for (const char* mode : {"r", "r+", "w", "w+"}) {
            SCOPED_TRACE(mode);
            CFileHandle handle;
            const bool reading = std::string(mode) == "r";
            // The directory form ignores the marker when reading; the compound
            // engine reports it in every mode.
            const int32_t expected = reading && toDirectory ? OPEN_OK : OPEN_IN_USE;
            EXPECT_EQ(handle.Open(path, mode, toDirectory), expected);
            EXPECT_FALSE(handle.IsNull());
            EXPECT_EQ(ReadStream(handle, "_inuse"), "Molecule Submitted\n");
            handle.Close();
        }
        if (toDirectory) {
            EXPECT_FALSE(Exists(path + "/_locked"));
        }
    }
}

// A reader takes no lock and is not stopped by one, so its Close must leave the foreign lock file
// as it was. A writer gets OPEN_LOCKED and a null handle.
TEST(CFileHandleOpen, CloseLeavesALockItDidNotTake)
{
    CTempDir temp;
    const std::string doc = temp / "d";
    {
        CFileHandle handle;
        ASSERT_EQ(handle.Open(doc, "w", true), OPEN_OK);
    }
    // The lock names a process that surely lives through the test, so the outcome does not depend
    // on how the lock of an ended process is treated.
    const CLiveChild owner;
    const std::string lock = "@ " + std::to_string(owner.Pid()) + "\n";
    WriteFileText(doc + "/_locked", lock);
    CFileHandle reader;
    ASSERT_EQ(reader.Open(doc, "r", false), OPEN_OK);
    CFileHandle writer;
    EXPECT_EQ(writer.Open(doc, "r+", false), OPEN_LOCKED);
    EXPECT_TRUE(writer.IsNull());
    reader.Close();
    EXPECT_EQ(ReadFileText(doc + "/_locked"), lock);
}

// The inner scope destroys a copy and a child while the root lives on, and the lock must survive
// that. It disappears only with the root itself.
TEST(CFileHandleOpen, DestructionClosesTheOwnedStoreOnly)
{
    CTempDir temp;
    const std::string doc = temp / "d";
    {
        CFileHandle root;
        ASSERT_EQ(root.Open(doc, "w", true), OPEN_OK);
        {
            const CFileHandle copy(root); // shares, does not own
            CFileHandle child;
            ASSERT_TRUE(child.OpenOrCreateChild("M1", &root));
        }
        EXPECT_TRUE(IsFile(doc + "/_locked"));
    }
    EXPECT_FALSE(Exists(doc + "/_locked"));
}

// OpenExistingChild must fail without a trace, so the listing before and after the failed call is
// compared.
TEST_P(CFileHandleForms, ExistingChildIsNeverCreated)
{
    CFileHandle molecule;
    ASSERT_TRUE(molecule.OpenOrCreateChild("M0001", &m_root));
    std::vector<std::string> before;
    ASSERT_TRUE(molecule.ListStorages(before));

    CFileHandle graphics;
    EXPECT_FALSE(graphics.OpenExistingChild("Graphics", &molecule));
    EXPECT_TRUE(graphics.IsNull());
    std::vector<std::string> after;
    ASSERT_TRUE(molecule.ListStorages(after));
    EXPECT_EQ(after, before);

    // Detach makes the handle null again, which the next open requires; opening into a handle that
    // is still set ends in an assertion.
    ASSERT_TRUE(graphics.OpenOrCreateChild("Graphics", &molecule));
    graphics.Detach();
    ASSERT_TRUE(graphics.OpenExistingChild("Graphics", &molecule));
    ASSERT_TRUE(molecule.ListStorages(after));
    EXPECT_EQ(after, std::vector<std::string>{"Graphics"});

    CFileHandle orphan;
    EXPECT_FALSE(orphan.OpenOrCreateChild("X", nullptr));
    // A null pointer and a handle that was never opened are both refused as parent with a plain
    // false.
    const CFileHandle nullParent;
    EXPECT_FALSE(orphan.OpenOrCreateChild("X", &nullParent));
}

TEST_P(CFileHandleForms, StreamsAreReadBackThroughTheHandle)
{
    CFileHandle molecule;
    ASSERT_TRUE(molecule.OpenOrCreateChild("M0001", &m_root));
    ASSERT_TRUE(WriteStream(molecule, "Output", "out"));
    ASSERT_TRUE(WriteStream(molecule, "Geometry", "geo"));
    EXPECT_EQ(ReadStream(molecule, "Output"), "out");
    EXPECT_EQ(ReadStream(molecule, "Geometry"), "geo");
    EXPECT_EQ(ReadStream(molecule, "Input"), "<missing>");

    std::vector<std::string> names;
    ASSERT_TRUE(molecule.ListStreams(names));
    // The directory form stores "Output" as the file "output" and lists it under that stored name,
    // while "Geometry" keeps its spelling. The compound form lists both names as they were given.
    if (ToDirectory()) {
        EXPECT_TRUE(IsFile(m_path + "/M0001/output"));
        EXPECT_EQ(Sorted(names), (std::vector<std::string>{"Geometry", "output"}));
    } else {
        EXPECT_EQ(Sorted(names), (std::vector<std::string>{"Geometry", "Output"}));
    }

    EXPECT_TRUE(molecule.RemoveStream("Output"));
    // Removing a stream that does not exist counts as success, because the wanted state is already
    // reached.
    EXPECT_TRUE(molecule.RemoveStream("NotThere"));
    EXPECT_EQ(ReadStream(molecule, "Output"), "<missing>");
    EXPECT_EQ(ReadStream(molecule, "Geometry"), "geo");
}

// The directory form keeps the storage "Sheet" in a directory called "SpreadSheet", so opening and
// removing must both translate the name.
TEST_P(CFileHandleForms, SheetStorageAndRemoval)
{
    CFileHandle sheet;
    ASSERT_TRUE(sheet.OpenOrCreateChild("Sheet", &m_root));
    ASSERT_TRUE(WriteStream(sheet, "Labels", "l"));
    if (ToDirectory()) {
        EXPECT_TRUE(IsFile(m_path + "/SpreadSheet/Labels"));
    }
    sheet.Detach();

    EXPECT_TRUE(m_root.RemoveStorage("Sheet"));
    EXPECT_TRUE(m_root.RemoveStorage("Sheet")); // already gone: no error
    EXPECT_FALSE(sheet.OpenExistingChild("Sheet", &m_root));
    if (ToDirectory()) {
        EXPECT_FALSE(Exists(m_path + "/SpreadSheet"));
    }
}

// The returned pointer tells under which handle the molecules live: the root itself in the
// directory form, or the passed handle, opened on "/Molecules", in the compound form. Callers must
// use that pointer as the parent and not assume either one.
TEST_P(CFileHandleForms, MoleculeListingHoldsOnlyMoleculeEntries)
{
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = m_root.OpenOrCreateMoleculeList(listHandle, names);
    ASSERT_NE(pList, nullptr);
    EXPECT_TRUE(names.empty());
    for (const char* name : {"M0002", "M0001"}) {
        CFileHandle molecule;
        ASSERT_TRUE(molecule.OpenOrCreateChild(name, pList));
        ASSERT_TRUE(molecule.WriteMarkerFile());
    }
    // In the directory form this storage lies right beside the molecules but gets no marker file,
    // so the listing has to leave it out.
    CFileHandle charts; // a storage that is not a molecule
    ASSERT_TRUE(charts.OpenOrCreateChild("Charts", &m_root));
    charts.Detach();
    // In the compound form this handle still holds "Molecules", so it lets go before the list is
    // opened a second time.
    listHandle.Detach();

    CFileHandle existing;
    pList = m_root.OpenExistingMoleculeList(existing, names);
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(Sorted(names), (std::vector<std::string>{"M0001", "M0002"}));
    if (ToDirectory()) {
        EXPECT_EQ(pList, &m_root);
        EXPECT_EQ(ReadFileText(m_path + "/M0001/_quorvat").substr(0, 73), std::string(73, '*'));
    } else {
        EXPECT_EQ(pList, &existing);
        EXPECT_EQ(existing.GetBasePath(), "/Molecules");
    }
}

// Looking for a list that is not there clears the caller's old names, leaves the handle null and
// creates no storage in the root.
TEST(CFileHandleMolecules, CompoundDocumentWithoutMoleculesHasNoExistingList)
{
    CTempDir temp;
    CFileHandle root;
    ASSERT_EQ(root.Open(temp / "c", "w", false), OPEN_OK);
    CFileHandle listHandle;
    std::vector<std::string> names = {"stale"};
    EXPECT_EQ(root.OpenExistingMoleculeList(listHandle, names), nullptr);
    EXPECT_TRUE(listHandle.IsNull());
    EXPECT_TRUE(names.empty());
    std::vector<std::string> storages;
    ASSERT_TRUE(root.ListStorages(storages));
    EXPECT_TRUE(storages.empty());
}

// The snapshot spans the whole temporary directory, so damage inside the document and beside it
// would both show.
TEST_P(CFileHandleForms, NamesThatWouldLeaveTheStorageAreRefused)
{
    CFileHandle molecule;
    ASSERT_TRUE(molecule.OpenOrCreateChild("M0001", &m_root));
    ASSERT_TRUE(WriteStream(molecule, "Geometry", "geo"));
    const std::string outside = m_temp / "outside";
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    WriteFileText(outside + "/precious", "keep");
    const auto before = Snapshot(m_temp.Path());

    // The length 3 keeps the zero byte inside the name; without it the string would end as plain
    // "a", an acceptable name.
    const std::string names[] = {
        "", ".", "..", "../outside", "a/b", std::string("a\0b", 3), std::string(32, 'n')};
    for (const std::string& name : names) {
        SCOPED_TRACE(::testing::PrintToString(name));
        CFileHandle child;
        EXPECT_FALSE(child.OpenOrCreateChild(name, &molecule));
        EXPECT_FALSE(child.OpenExistingChild(name, &molecule));
        EXPECT_TRUE(child.IsNull());
        CStream stream;
        EXPECT_FALSE(stream.Open(name, "w", &molecule));
        EXPECT_FALSE(molecule.RemoveStorage(name));
        EXPECT_FALSE(molecule.RemoveStream(name));
        // From the root at "doc", the name "../outside" would lead exactly to the directory
        // holding "precious"; from M0001 it would end one level lower, still inside the document.
        EXPECT_FALSE(m_root.RemoveStorage(name));
    }
    EXPECT_EQ(Snapshot(m_temp.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(BothForms, CFileHandleForms, ::testing::Values(true, false), FormName);

TEST(CStreamOpen, NullOrEmptyHandleFails)
{
    CStream stream;
    EXPECT_FALSE(stream.Open("Geometry", "r", nullptr));
    CFileHandle empty;
    EXPECT_FALSE(stream.Open("Geometry", "w", &empty));
}

// The link carries the stored name "output", so opening "Output" meets it. Following it with mode
// "w" would overwrite the file outside.
TEST(CStreamOpen, LinkPlantedInADirectoryDocumentIsNotFollowed)
{
    CTempDir temp;
    const std::string outside = temp / "outside";
    {
        CStream file;
        ASSERT_TRUE(file.OpenFile(outside, "w"));
        ASSERT_TRUE(file.Write("keep", 4));
    }
    CFileHandle root;
    ASSERT_EQ(root.Open(temp / "doc", "w", true), OPEN_OK);
    CFileHandle molecule;
    ASSERT_TRUE(molecule.OpenOrCreateChild("M0001", &root));
    ASSERT_EQ(symlink(outside.c_str(), (temp / "doc/M0001/output").c_str()), 0);

    CStream stream;
    EXPECT_FALSE(stream.Open("Output", "w", &molecule));
    EXPECT_EQ(ReadStream(molecule, "Output"), "<missing>");
    CStream check;
    ASSERT_TRUE(check.OpenFile(outside, "r"));
    // The zeroed buffer is larger than the 4 bytes read, so the text stays terminated for the
    // string comparison.
    char text[8] = {};
    EXPECT_EQ(check.Read(text, sizeof text), 4u);
    EXPECT_STREQ(text, "keep");
}

// Children share the root's store, so closing the root must turn them null and make their calls
// fail. Reading "before" after reopening shows that the late write and removal changed nothing.
TEST_P(CFileHandleForms, ChildOfAClosedRootReachesNothing)
{
    CFileHandle child;
    ASSERT_TRUE(child.OpenOrCreateChild("M0001", &m_root));
    ASSERT_TRUE(WriteStream(child, "Input", "before"));
    m_root.Close();
    EXPECT_TRUE(child.IsNull());
    EXPECT_EQ(child.GetSSFile(), nullptr);
    EXPECT_EQ(child.GetDirectory(), nullptr);
    EXPECT_FALSE(WriteStream(child, "Input", "after"));
    EXPECT_FALSE(child.RemoveStream("Input"));
    CFileHandle grandChild;
    EXPECT_FALSE(grandChild.OpenOrCreateChild("Graphics", &child));
    child.Detach();

    ASSERT_EQ(m_root.Open(m_path, "r", false), OPEN_OK);
    CFileHandle reopened;
    ASSERT_TRUE(reopened.OpenExistingChild("M0001", &m_root));
    EXPECT_EQ(ReadStream(reopened, "Input"), "before");
}

TEST(CFileHandleChildren, LinksBelowTheRootAreNeverEntered)
{
    CTempDir temp;
    const std::string outside = temp / "outside";
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    // With a marker in the target, a refusal cannot be put down to a missing marker; it must come
    // from the link.
    WriteFileText(outside + "/_quorvat", "foreign");
    CFileHandle root;
    ASSERT_EQ(root.Open(temp / "doc", "w", true), OPEN_OK);
    for (const char* name : {"Embedded", "Charts", "Sheet", "Graphics", "M0001"}) {
        SCOPED_TRACE(name);
        // The link must be planted under the name used on disk, which can differ from the storage
        // name, as "Sheet" does.
        const std::string link =
            root.GetDirPath() + "/" + root.GetDirectory()->StorageFileName(name);
        ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
        CFileHandle child;
        EXPECT_FALSE(child.OpenExistingChild(name, &root));
        EXPECT_FALSE(child.OpenOrCreateChild(name, &root));
        EXPECT_TRUE(child.IsNull());
        EXPECT_FALSE(root.RemoveStorage(name));
        EXPECT_TRUE(Exists(outside + "/_quorvat"));
    }
    // A marker that is a link is not written through.
    CFileHandle molecule;
    // This molecule is a real directory, and only the marker inside it is a link.
    ASSERT_TRUE(molecule.OpenOrCreateChild("M0002", &root));
    ASSERT_EQ(symlink((outside + "/_quorvat").c_str(), (temp / "doc/M0002/_quorvat").c_str()), 0);
    EXPECT_FALSE(molecule.WriteMarkerFile());
    EXPECT_EQ(ReadFileText(outside + "/_quorvat"), "foreign");
}

// Misusing a handle that is already set is a programming error and aborts instead of returning
// false. The statement runs in a separate process, so this test goes on, and the pattern accepts
// any line number.
TEST(CFileHandleDeathTest, ChildIsOpenedOnlyIntoANullHandle)
{
    CTempDir temp;
    CFileHandle root;
    ASSERT_EQ(root.Open(temp / "doc", "w", true), OPEN_OK);
    CFileHandle child;
    ASSERT_TRUE(child.OpenOrCreateChild("M0001", &root));
    EXPECT_DEATH((void)child.OpenOrCreateChild("M0002", &root),
                 "VUZovu/FileHandle:[0-9]+: failed assertion `IsNull\\(\\)'");
}
