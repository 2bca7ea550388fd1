/*
 * Checks how whole documents are told apart, copied and removed in both of their forms, a single
 * compound file and a directory. MakeDocument writes a document through CFileHandle and CStream,
 * the copy runs, and ReadDocument turns either form into one map from logical stream name to
 * digest. ExpectedCopy applies the renaming map and the list of streams that are not copied to the
 * source's map, so one comparison covers a complete copy. The remaining tests look at refusals: a
 * copy that is turned down must leave source, target and surroundings as they were. The name
 * tables are shared by writer and reader, so a stream added to them is both written and looked
 * for.
 */
#include "core/storage/DocumentLayout.h"

#include "core/storage/Directory.h"
#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"
#include "core/storage/SSFile.h"
#include "core/storage/Stream.h"

#include "DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using CContents = std::map<std::string, std::string>;

bool WriteStream(CFileHandle& handle, const std::string& name, const std::string& text)
{
    CStream stream;
    return stream.Open(name, "w", &handle) &&
           stream.Write(text.data(), static_cast<uint32_t>(text.size()));
}

// False means that the stream could not be opened, and text then keeps its old value. An existing
// but empty stream gives true and an empty text.
bool ReadStream(CFileHandle& handle, const std::string& name, std::string& text)
{
    CStream stream;
    if (!stream.Open(name, "r", &handle))
        return false;
    text.clear();
    char buffer[4096];
    // Read returns the number of bytes it delivered and 0 at the end. A 120000-byte stream takes
    // at least 30 rounds with this buffer.
    while (const uint32_t count = stream.Read(buffer, sizeof buffer))
        text.append(buffer, count);
    return true;
}

// Stream names a document may hold, by storage; numbered and foreign names
// included, so that a reader sees what a copy left out as well as what it took.
const std::vector<std::string> kDocumentStreams = {"Document", "TextSheet", "Extra"};
// The keys are logical names, the same for both forms. In a directory document the storage "Sheet"
// is found in the folder "SpreadSheet".
const std::map<std::string, std::vector<std::string>> kDocumentStorages = {
    {"Embedded", {"Blob1", "Blob12", "Blobx"}},
    {"Charts", {"Plots", "Other"}},
    {"Sheet", {"Labels", "Titles", "SheetData", "Calculator"}},
};
// "gr_request.3" and "gr_request.x" form a pair: the first is a numbered name and gets copied, the
// second is not and gets left out.
const std::vector<std::string> kMoleculeStreams = {"Input",
                                                   "Calculations",
                                                   "Commands",
                                                   "Geometry",
                                                   "Molecule",
                                                   "Rules",
                                                   "TextRules",
                                                   "Output",
                                                   "Output2",
                                                   "Archive",
                                                   "JobLog",
                                                   "PropertyArchive",
                                                   "BinaryPropertyArchive",
                                                   "MatchList",
                                                   "CSDData",
                                                   "info",
                                                   "gr_request.3",
                                                   "gr_request.x",
                                                   "propin"};
const std::map<std::string, std::vector<std::string>> kMoleculeStorages = {
    {"Graphics", {"Graphic1", "MetaGraphic2", "StaticGraphic7", "Notes"}},
    {"Embedded", {"Blob1"}},
};

void ReadStreams(CFileHandle& handle, const std::string& prefix,
                 const std::vector<std::string>& names, CContents& contents)
{
    for (const std::string& name : names) {
        std::string text;
        // A stream that cannot be opened adds no key, so a missing stream and an empty one stay
        // distinguishable in the map.
        if (ReadStream(handle, name, text))
            contents[prefix + name] = Digest(text);
    }
}

void ReadStorages(CFileHandle& parent, const std::string& prefix,
                  const std::map<std::string, std::vector<std::string>>& storages,
                  CContents& contents)
{
    for (const auto& [storage, names] : storages) {
        CFileHandle child;
        // Only existing storages are opened, so reading does not create a missing one; it simply
        // contributes no keys.
        if (child.OpenExistingChild(storage, &parent))
            ReadStreams(child, prefix + storage + "/", names, contents);
    }
}

// The logical content of a document, whatever its form: "stream",
// "Storage/stream" and "molecule:stream".
CContents ReadDocument(const std::string& path)
{
    CContents contents;
    CFileHandle root;
    // The false does not restrict reading to compound files; an existing directory document opens
    // with it too. If the open fails, the single "<error>" key keeps the result from passing for
    // an empty document.
    if (root.Open(path, "r", false) != OPEN_OK)
        return {{"<error>", "cannot open"}};
    ReadStreams(root, "", kDocumentStreams, contents);
    ReadStorages(root, "", kDocumentStorages, contents);
    CFileHandle listHandle;
    std::vector<std::string> molecules;
    // Molecules are opened through the returned pointer rather than through listHandle directly.
    // It is null when there is no molecule list, and the loop then skips any names.
    CFileHandle* pList = root.OpenExistingMoleculeList(listHandle, molecules);
    for (const std::string& name : molecules) {
        CFileHandle molecule;
        if (pList == nullptr || !molecule.OpenExistingChild(name, pList))
            continue;
        ReadStreams(molecule, name + ":", kMoleculeStreams, contents);
        ReadStorages(molecule, name + ":", kMoleculeStorages, contents);
    }
    return contents;
}

// Each stream's text is its own full name, such as "M0001:Graphics/Graphic1", so a copy that mixes
// up two streams shows as a difference in content.
void WriteAll(CFileHandle& handle, const std::string& tag, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        ASSERT_TRUE(WriteStream(handle, name, tag + name));
}

void WriteStorages(CFileHandle& parent, const std::string& tag,
                   const std::map<std::string, std::vector<std::string>>& storages)
{
    for (const auto& [storage, names] : storages) {
        CFileHandle child;
        ASSERT_TRUE(child.OpenOrCreateChild(storage, &parent));
        WriteAll(child, tag + storage + "/", names);
    }
}

// A document with every stream a copy knows about and some it does not, in
// the form asked for; each molecule gets a stream larger than a copy block.
void MakeDocument(const std::string& path, bool toDirectory,
                  const std::vector<std::string>& molecules)
{
    // Declared first and therefore destroyed last, after the list and molecule handles that were
    // opened through it.
    CFileHandle root;
    ASSERT_EQ(root.Open(path, "w", toDirectory), OPEN_OK);
    WriteAll(root, "doc:", kDocumentStreams);
    WriteStorages(root, "doc:", kDocumentStorages);
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = root.OpenOrCreateMoleculeList(listHandle, names);
    ASSERT_NE(pList, nullptr);
    for (const std::string& name : molecules) {
        CFileHandle molecule;
        ASSERT_TRUE(molecule.OpenOrCreateChild(name, pList));
        // In the directory form this writes the marker that IsDataDirectory looks for. The call
        // has to succeed for a compound file as well.
        ASSERT_TRUE(molecule.WriteMarkerFile());
        WriteAll(molecule, name + ":", kMoleculeStreams);
        WriteStorages(molecule, name + ":", kMoleculeStorages);
        // Replaces the short "Archive" text written just above. A digit goes to each seventh
        // position: '0' at 0, '7' at 7, '4' at 14. A lost or swapped block thus changes the text,
        // and the molecule name in front makes it differ between molecules.
        std::string large(120000, 'a');
        for (std::size_t i = 0; i < large.size(); i += 7)
            large[i] = static_cast<char>('0' + i % 10);
        ASSERT_TRUE(WriteStream(molecule, "Archive", name + large));
    }
}

// What a copy with the given map makes of a source document's contents.
CContents ExpectedCopy(const CContents& source, const std::map<std::string, std::string>& map)
{
    // Names are compared without their molecule part, so "Graphics/Notes" matches in each
    // molecule. These are the entries that MakeDocument writes only to see them left out.
    const std::vector<std::string> notCopied = {"Extra",        "Embedded/Blobx", "Charts/Other",
                                                "gr_request.x", "propin",         "Graphics/Notes"};
    CContents expected;
    for (const auto& [key, text] : source) {
        std::string target = key;
        const std::size_t colon = key.find(':');
        if (colon != std::string::npos) {
            // A molecule that the map does not mention is dropped with all its streams. With M0001
            // mapped to A, the key "M0001:Archive" becomes "A:Archive", because the part kept
            // starts at the colon.
            auto it = map.find(key.substr(0, colon));
            if (it == map.end())
                continue;
            target = it->second + key.substr(colon);
        }
        // Document-level keys have no colon and are used whole. For "M0001:Graphics/Notes" the
        // colon is at 5, so the name starts at 6.
        const std::string stream = key.substr(colon == std::string::npos ? 0 : colon + 1);
        if (std::find(notCopied.begin(), notCopied.end(), stream) == notCopied.end())
            expected[target] = text;
    }
    return expected;
}

class CCopyDocumentTest : public ::testing::Test
{
protected:
    CTempDir m_temp;
    // Both paths are built from m_temp, which must therefore stay declared before them. Neither
    // exists when a test starts.
    std::string m_source = m_temp / "source";
    std::string m_target = m_temp / "target";
};

} // namespace

TEST(IsNumberedName, PrefixFollowedOnlyByDigits)
{
    struct Case
    {
        std::string prefix;
        std::string name;
        bool numbered;
    };
    // The bare prefix counts as numbered, with no digits at all. The whole name is limited to 31
    // characters: "Blob" with 27 digits just fits, and with 28 it is refused.
    const Case cases[] = {
        {"Blob", "Blob07", true},
        {"Blob", "Blob", true},
        {"Blob", "Blob7a", false},
        {"Blob", "blob07", false},
        {"Blob", "Blo", false},
        {"Blob", "Blob" + std::string(27, '1'), true},
        {"Blob", "Blob" + std::string(28, '1'), false},
        {"gr_request.", "gr_request.12", true},
        {"Graphic", "MetaGraphic1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + " " + c.name);
        EXPECT_EQ(IsNumberedName(c.prefix, c.name), c.numbered);
    }
}

TEST(ScanForMoleculesEntry, FindsTheNameAnywhereEvenAcrossReadBlocks)
{
    CTempDir temp;
    // "Molecules" in UTF-16 little-endian, nine letters of two bytes each. The length 18 is needed
    // because the text contains zero bytes.
    const std::string name("M\0o\0l\0e\0c\0u\0l\0e\0s\0", 18);
    struct Case
    {
        std::size_t offset; // where the name starts; npos for no name
        std::size_t size;
        bool found;
    };
    const std::size_t none = std::string::npos;
    // The offsets place the name across the 4096 boundary: at 4079 only its last byte lies beyond,
    // at 4095 only its first byte lies before. At 8183 it crosses 8192 and ends exactly with the
    // file at 8201. The 17-byte file is too short to hold the name at all.
    const Case cases[] = {
        {0, 18, true},          {4090, 9000, true},         {4096 - 17, 5000, true},
        {4096 - 1, 5000, true}, {8192 - 9, 8192 + 9, true}, {none, 9000, false},
        {none, 17, false},      {none, 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.offset) + " in " + std::to_string(c.size));
        std::string data(c.size, 'x');
        if (c.offset != none)
            data.replace(c.offset, name.size(), name);
        WriteFileText(temp / "f", data);
        EXPECT_EQ(ScanForMoleculesEntry(temp / "f"), c.found);
    }
    // One byte short of the name is no match.
    WriteFileText(temp / "f", std::string(4000, 'x') + name.substr(0, 17) + "y");
    EXPECT_FALSE(ScanForMoleculesEntry(temp / "f"));
    EXPECT_FALSE(ScanForMoleculesEntry(temp / "missing"));
}

TEST(DocumentForms, TellCompoundFilesDocumentsAndDirectoriesApart)
{
    CTempDir temp;
    {
        // The inner block ends this handle's lifetime before the file is examined below.
        CFileHandle bare; // a compound file without "Molecules"
        ASSERT_EQ(bare.Open(temp / "bare", "w", false), OPEN_OK);
    }
    MakeDocument(temp / "compound", false, {"M1"});
    MakeDocument(temp / "dir", true, {"M1"});
    // The word in plain one-byte letters, without a compound file's header, must not be taken for
    // a document.
    WriteFileText(temp / "text", "Molecules");

    EXPECT_TRUE(HasCompoundSignature(temp / "bare"));
    EXPECT_FALSE(IsCompoundDocument(temp / "bare"));
    EXPECT_TRUE(IsCompoundDocument(temp / "compound"));
    EXPECT_FALSE(HasCompoundSignature(temp / "text"));
    EXPECT_FALSE(HasCompoundSignature(temp / "missing"));
    EXPECT_TRUE(IsDirectoryDocument(temp / "dir"));
    EXPECT_FALSE(IsDirectoryDocument(temp / "compound"));
    EXPECT_TRUE(IsDataDirectory(temp / "dir/M1"));
    // The document's own directory carries a different marker from its molecules, so the two
    // checks do not overlap.
    EXPECT_FALSE(IsDataDirectory(temp / "dir"));
}

TEST_F(CCopyDocumentTest, CompoundToCompoundIsAByteCopy)
{
    MakeDocument(m_source, false, {"M0001", "M0002"});
    const std::string before = ReadFileText(m_source);
    // Between two compound files the map has no effect: the molecule is not renamed and the target
    // equals the source byte for byte.
    ASSERT_TRUE(CopyDocumentStorage(m_source, m_target, false, {{"M0001", "Renamed"}}));
    EXPECT_EQ(ReadFileText(m_target), before);
    EXPECT_EQ(ReadFileText(m_source), before);
}

TEST_F(CCopyDocumentTest, MappedMoleculesAreCopiedRenamedBetweenForms)
{
    struct Case
    {
        bool sourceDirectory;
        bool targetDirectory;
    };
    // The fourth pairing, compound to compound, is missing because it is a plain byte copy and
    // would ignore the map used here.
    const Case cases[] = {{false, true}, {true, false}, {true, true}};
    // M0002 is left out on purpose and must not be copied. "Absent" names no molecule of the
    // source, which must not make the copy fail.
    const std::map<std::string, std::string> map = {
        {"M0001", "A"}, {"M0003", "C"}, {"Absent", "Z"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sourceDirectory ? "directory" : "compound") + " to " +
                     (c.targetDirectory ? "directory" : "compound"));
        CTempDir temp;
        MakeDocument(temp / "s", c.sourceDirectory, {"M0001", "M0002", "M0003"});
        const CContents source = ReadDocument(temp / "s");
        // Makes sure the source really holds M0002, as its absence from the copy would otherwise
        // prove nothing.
        ASSERT_EQ(source.count("M0002:Archive"), 1u);

        ASSERT_TRUE(CopyDocumentStorage(temp / "s", temp / "t", c.targetDirectory, map));
        const CContents copied = ReadDocument(temp / "t");
        EXPECT_EQ(copied, ExpectedCopy(source, map));
        EXPECT_EQ(copied.at("A:Archive"), source.at("M0001:Archive"));
        // Looks at the files themselves, since ReadDocument hides the name mapping: stream
        // "Output" is the file "output" and storage "Sheet" the folder "SpreadSheet". The lock
        // taken for writing must be gone once the copy has returned.
        if (c.targetDirectory) {
            EXPECT_TRUE(IsDataDirectory(temp / "t/A"));
            EXPECT_TRUE(IsFile(temp / "t/A/output"));
            EXPECT_TRUE(IsFile(temp / "t/SpreadSheet/Labels"));
            EXPECT_FALSE(Exists(temp / "t/_locked"));
        } else {
            EXPECT_TRUE(IsCompoundDocument(temp / "t"));
        }
        EXPECT_EQ(ReadDocument(temp / "s"), source);
    }
}

TEST_F(CCopyDocumentTest, EmptyMapCopiesOnlyTheDocumentLevel)
{
    MakeDocument(m_source, false, {"M0001"});
    ASSERT_TRUE(CopyDocumentStorage(m_source, m_target, true, {}));
    const CContents copied = ReadDocument(m_target);
    EXPECT_EQ(copied, ExpectedCopy(ReadDocument(m_source), {}));
    EXPECT_EQ(copied.count("Document"), 1u);
    std::vector<std::string> dirs;
    // ReadDocument shows only streams it can find by name, so the folders are listed as well to
    // prove that not even an empty molecule folder was made.
    ASSERT_EQ(CDirectory::ListDirectories(m_target, dirs), 1);
    std::sort(dirs.begin(), dirs.end());
    EXPECT_EQ(dirs, (std::vector<std::string>{"Charts", "Embedded", "SpreadSheet"}));
}

TEST_F(CCopyDocumentTest, CopyingIntoADirectoryDocumentReplacesItsMolecules)
{
    MakeDocument(m_target, true, {"Old"});
    MakeDocument(m_source, false, {"M0001"});
    // The target is already a document, so its old contents are cleared first; the molecules are
    // replaced, not merged.
    ASSERT_TRUE(CopyDocumentStorage(m_source, m_target, true, {{"M0001", "New"}}));
    EXPECT_FALSE(Exists(m_target + "/Old"));
    EXPECT_TRUE(IsDataDirectory(m_target + "/New"));
}

TEST_F(CCopyDocumentTest, SourceInUseIsNotCopiedAndNothingStaysOpen)
{
    MakeDocument(m_source, false, {"M0001"});
    {
        CFileHandle root;
        ASSERT_EQ(root.Open(m_source, "r+", false), OPEN_OK);
        // In a compound file the in-use marker is a stream inside it. The handle is gone before
        // the copy starts, so the refusal rests on the marker and not on an open file.
        ASSERT_TRUE(WriteStream(root, "_inuse", "Molecule Submitted\n"));
    }
    MakeDocument(m_target, true, {"Kept"});
    const auto targetBefore = Snapshot(m_target);
    // Counted after all setup, so an equal number after both failed copies shows that neither left
    // a descriptor open.
    const int descriptors = CountOpenDescriptors();

    EXPECT_FALSE(CopyDocumentStorage(m_source, m_target, true, {{"M0001", "M0001"}}));
    EXPECT_FALSE(CopyDocumentStorage(m_source, m_temp / "new", true, {{"M0001", "M0001"}}));
    EXPECT_EQ(CountOpenDescriptors(), descriptors);
    // The existing target keeps even "Kept", so the source has to be checked before the target is
    // opened for writing and cleared.
    EXPECT_EQ(Snapshot(m_target), targetBefore);
    EXPECT_FALSE(Exists(m_temp / "new"));
}

TEST_F(CCopyDocumentTest, CopyingADocumentOpenForWritingKeepsItsLock)
{
    MakeDocument(m_source, true, {"M0001"});
    CFileHandle open;
    ASSERT_EQ(open.Open(m_source, "r+", true), OPEN_OK);
    ASSERT_TRUE(IsFile(m_source + "/_locked"));
    // The copy opens the source for reading while this process holds its lock. It must neither be
    // refused nor take that lock away; only Close on the writing handle removes it.
    EXPECT_TRUE(CopyDocumentStorage(m_source, m_target, false, {{"M0001", "M0001"}}));
    EXPECT_TRUE(IsFile(m_source + "/_locked"));
    open.Close();
    EXPECT_FALSE(Exists(m_source + "/_locked"));
}

TEST_F(CCopyDocumentTest, CopyOntoItselfIsRefused)
{
    MakeDocument(m_source, false, {"M0001"});
    MakeDocument(m_temp / "dir", true, {"M0001"});
    // The link and the trailing slash further down give other spellings of the same place, so
    // comparing the path texts would not be enough to notice a copy onto itself.
    ASSERT_EQ(::symlink(m_source.c_str(), (m_temp / "alias").c_str()), 0);
    const std::string compoundBefore = ReadFileText(m_source);
    const auto dirBefore = Snapshot(m_temp / "dir");
    const std::map<std::string, std::string> map = {{"M0001", "M0001"}};

    EXPECT_FALSE(CopyDocumentStorage(m_source, m_source, false, map));
    EXPECT_FALSE(CopyDocumentStorage(m_source, m_temp / "alias", false, map));
    // Asking for the other form does not help: the target would still have to replace the source
    // while it is being read.
    EXPECT_FALSE(CopyDocumentStorage(m_source, m_source, true, map));
    EXPECT_FALSE(CopyDocumentStorage(m_temp / "dir", m_temp / "dir", true, map));
    EXPECT_FALSE(CopyDocumentStorage(m_temp / "dir", m_temp / "dir/", false, map));
    EXPECT_EQ(ReadFileText(m_source), compoundBefore);
    EXPECT_EQ(Snapshot(m_temp / "dir"), dirBefore);
}

TEST_F(CCopyDocumentTest, NamesThatCannotBeFilesAreRefusedBeforeAnythingIsWritten)
{
    // A foreign compound document whose molecule entry is called "..".
    {
        CSSFile file;
        // The entry is made directly through CSSFile, at the level of the compound file's own
        // storages and streams, because a handle for documents is no means to rely on for such a
        // name.
        ASSERT_EQ(file.OpenCompoundFile(m_source, "w", 9), OPEN_OK);
        ASSERT_EQ(file.CreateStorage("/Molecules/.."), 1);
        const int32_t index = file.OpenStream(
            "/Molecules/../Geometry", kAccessRead | kAccessWrite | kAccessCreate | kAccessTruncate);
        ASSERT_GE(index, 0);
        uint32_t done = 0;
        ASSERT_EQ(file.WriteStream(index, 0, "geo", 3, done), 1);
    }
    // Covers the whole temporary directory, so a target that was begun and then abandoned would
    // also be noticed.
    const auto before = Snapshot(m_temp.Path());
    // Here the new name "x" is acceptable and the source name ".." is what causes the refusal.
    // Both sides of a map entry have to be valid.
    EXPECT_FALSE(CopyDocumentStorage(m_source, m_target, true, {{"..", "x"}}));
    EXPECT_EQ(Snapshot(m_temp.Path()), before);
    // Left out of the map, the entry is not copied and does not stop the copy.
    EXPECT_TRUE(CopyDocumentStorage(m_source, m_target, true, {}));
    std::vector<std::string> molecules;
    CFileHandle target;
    ASSERT_EQ(target.Open(m_target, "r", true), OPEN_OK);
    CFileHandle list;
    ASSERT_NE(target.OpenExistingMoleculeList(list, molecules), nullptr);
    EXPECT_TRUE(molecules.empty());
    target.Close();
    ASSERT_EQ(RemoveDocument(m_target), true);

    MakeDocument(m_temp / "good", true, {"M0001"});
    const auto beforeGood = Snapshot(m_temp.Path());
    // In these cases the source name is fine and the new one is not: it leaves the directory, is
    // empty, or has 40 characters where 31 are allowed. A compound target is held to the same
    // rule, although its names are not file names.
    for (const std::string& bad :
         {std::string(".."), std::string("../evil"), std::string(""), std::string(40, 'n')}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(CopyDocumentStorage(m_temp / "good", m_target, true, {{"M0001", bad}}));
        EXPECT_FALSE(CopyDocumentStorage(m_temp / "good", m_target, false, {{"M0001", bad}}));
        EXPECT_EQ(Snapshot(m_temp.Path()), beforeGood);
    }
}

TEST_F(CCopyDocumentTest, FailedStreamCopyFailsTheWholeCopy)
{
    MakeDocument(m_source, false, {"M0001"});
    // A foreign sub-directory survives the target's clearing and takes the
    // place of the "Document" stream file.
    MakeDocument(m_target, true, {});
    // Swaps the stream file for a folder of the same name, so that opening this one stream for
    // writing fails while the rest of the copy could go on.
    ASSERT_EQ(::unlink((m_target + "/Document").c_str()), 0);
    ASSERT_EQ(::mkdir((m_target + "/Document").c_str(), 0755), 0);
    EXPECT_FALSE(CopyDocumentStorage(m_source, m_target, true, {{"M0001", "M0001"}}));
    // The failure comes after the target was opened and locked, so the lock has to be released on
    // this path too.
    EXPECT_FALSE(Exists(m_target + "/_locked"));

    // A missing source must be noticed before the target is created, or an empty file would be
    // left behind.
    EXPECT_FALSE(CopyFile(m_temp / "missing", m_temp / "copy"));
    EXPECT_FALSE(Exists(m_temp / "copy"));
    EXPECT_FALSE(CopyFile(m_source, m_temp / "no/such/dir"));
    EXPECT_FALSE(CopyDocumentStorage(m_source, m_temp / "no/such/dir", false, {}));
    EXPECT_FALSE(CopyDocumentStorage(m_temp / "missing", m_target, true, {}));
}

TEST_F(CCopyDocumentTest, CopyStreamOfAMissingStreamCreatesNothing)
{
    MakeDocument(m_source, true, {});
    MakeDocument(m_target, true, {});
    CFileHandle source;
    CFileHandle target;
    ASSERT_EQ(source.Open(m_source, "r", false), OPEN_OK);
    ASSERT_EQ(target.Open(m_target, "r+", false), OPEN_OK);
    // A stream that the source lacks counts as success, because documents need not hold each known
    // stream. The target must not get an empty file for it.
    EXPECT_TRUE(CopyStream("Nothing", source, target));
    EXPECT_FALSE(Exists(m_target + "/Nothing"));
    EXPECT_TRUE(CopyStream("TextSheet", source, target));
    // The stream "TextSheet" is stored as "sheet", and its text is the "doc:" tag plus the name
    // that MakeDocument wrote.
    EXPECT_EQ(ReadFileText(m_target + "/sheet"), "doc:TextSheet");
}

TEST(RemoveInUseMarker, RemovesTheMarkerOfEitherForm)
{
    CTempDir temp;
    for (bool toDirectory : {true, false}) {
        SCOPED_TRACE(toDirectory ? "directory" : "compound");
        const std::string path = temp / (toDirectory ? "d" : "c");
        MakeDocument(path, toDirectory, {"M1"});
        // The result tells whether a marker was actually removed, so a document without one gives
        // false, as a missing path does.
        EXPECT_FALSE(RemoveInUseMarker(path)); // not in use
        {
            CFileHandle root;
            ASSERT_EQ(root.Open(path, "r+", false), OPEN_OK);
            ASSERT_TRUE(WriteStream(root, "_inuse", "Molecule Submitted\n"));
        }
        EXPECT_TRUE(RemoveInUseMarker(path));
        CFileHandle root;
        // Opening for writing is what the marker prevents, so success here shows that it no longer
        // has any effect.
        EXPECT_EQ(root.Open(path, "r+", false), OPEN_OK);
        root.Close();
        EXPECT_FALSE(RemoveInUseMarker(path));
    }
    EXPECT_FALSE(RemoveInUseMarker(temp / "missing"));
}

TEST(RemoveDocument, RemovesEitherFormButNoForeignContents)
{
    CTempDir temp;
    MakeDocument(temp / "c", false, {"M1"});
    MakeDocument(temp / "d", true, {"M1"});
    MakeDocument(temp / "e", true, {"M1"});
    ASSERT_EQ(::mkdir((temp / "e/Foreign").c_str(), 0755), 0);

    EXPECT_TRUE(RemoveDocument(temp / "c"));
    EXPECT_FALSE(Exists(temp / "c"));
    EXPECT_TRUE(RemoveDocument(temp / "d"));
    EXPECT_FALSE(Exists(temp / "d"));
    // As with the directory test, false does not mean untouched: the molecule is deleted and only
    // the foreign folder and its parent remain.
    EXPECT_FALSE(RemoveDocument(temp / "e"));
    EXPECT_TRUE(IsDir(temp / "e/Foreign"));
    EXPECT_FALSE(Exists(temp / "e/M1"));
    EXPECT_FALSE(RemoveDocument(temp / "missing"));
}

TEST_F(CCopyDocumentTest, LinkedStoragesAreRefusedInEitherDirection)
{
    // A storage of a directory document that is a symbolic link to a folder
    // outside it: the copy fails and nothing outside is read into the copy or
    // written through the link.
    const std::string outside = m_temp / "outside";
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    // Each name is one that a copy would take from one of the three storages: "Blob00" from
    // "Embedded", "Plots" from "Charts" and "Labels" from "SpreadSheet". If a link were followed,
    // there would be something to copy whichever storage it replaced.
    WriteFileText(outside + "/Blob00", "outside");
    WriteFileText(outside + "/Plots", "outside");
    WriteFileText(outside + "/Labels", "outside");
    const std::map<std::string, std::string> before = Snapshot(outside);
    for (const char* storage : {"Embedded", "Charts", "SpreadSheet"}) {
        SCOPED_TRACE(storage);
        CTempDir temp;
        // Into a directory document that holds the link.
        MakeDocument(temp / "s", false, {"M0001"});
        MakeDocument(temp / "t", true, {});
        // The real storage folder has to go before a link can take its name; symlink fails on an
        // existing entry.
        ASSERT_TRUE(CDirectory::RemoveTree(temp / (std::string("t/") + storage), 2) == 1);
        ASSERT_EQ(::symlink(outside.c_str(), (temp / (std::string("t/") + storage)).c_str()), 0);
        EXPECT_FALSE(CopyDocumentStorage(temp / "s", temp / "t", true, {}));
        // Compared after each round, so a write through any of the three links is reported under
        // the storage that caused it.
        EXPECT_EQ(Snapshot(outside), before);

        // Out of a directory document that holds the link.
        MakeDocument(temp / "d", true, {});
        ASSERT_TRUE(CDirectory::RemoveTree(temp / (std::string("d/") + storage), 2) == 1);
        ASSERT_EQ(::symlink(outside.c_str(), (temp / (std::string("d/") + storage)).c_str()), 0);
        EXPECT_FALSE(CopyDocumentStorage(temp / "d", temp / "c", false, {}));
        // The failed copy's result is searched as raw bytes, because the word "outside" could only
        // have come from the files behind the link.
        const std::string copied = ReadFileText(temp / "c");
        EXPECT_EQ(copied.find("outside"), std::string::npos);
    }
}

TEST_F(CCopyDocumentTest, ExistingFolderBecomesADocumentOnlyWhenEmpty)
{
    MakeDocument(m_source, false, {"M0001"});
    ASSERT_EQ(::mkdir(m_target.c_str(), 0755), 0);
    // An empty folder has no marker but also nothing to lose, so it is accepted and given the
    // document marker.
    ASSERT_TRUE(CopyDocumentStorage(m_source, m_target, true, {{"M0001", "M0001"}}));
    EXPECT_TRUE(IsDirectoryDocument(m_target));
    CFileHandle reopened;
    // The form is found from the path: false is passed, yet GetDirectory must return an object
    // because the target is a directory.
    EXPECT_EQ(reopened.Open(m_target, "r", false), OPEN_OK);
    EXPECT_NE(reopened.GetDirectory(), nullptr);
    reopened.Close();

    const std::string folder = m_temp / "folder";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    WriteFileText(folder + "/notes.txt", "mine");
    const std::map<std::string, std::string> before = Snapshot(folder);
    // One unrelated file is enough to refuse the folder, and the snapshot shows that neither a
    // marker nor a lock was left in it.
    EXPECT_FALSE(CopyDocumentStorage(m_source, folder, true, {{"M0001", "M0001"}}));
    EXPECT_EQ(Snapshot(folder), before);
}
