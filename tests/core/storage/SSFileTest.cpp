/*
 * Tests the compound-file engine from two sides: through its own calls, and through
 * CRawCompoundFile or plain reads of the bytes on disk. The fixture supplies a temporary path and
 * one CSSFile; a file must be created or opened on it before streams can be, and entries are then
 * addressed by the directory index that OpenStream returns. The tests go from layout and locking
 * over streams, directory trees and allocation tables to threads. The later ones damage the bytes
 * of a good file or cut calls short with a file-size limit, and check what is reported and what
 * remains.
 */
#include "core/storage/SSFile.h"

#include "CompoundTestSupport.h"
#include "core/storage/OpenResult.h"
#include "core/storage/SiblingTree.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Table values as they lie on disk. kFree marks an unused sector and, in a directory entry, a link
// that leads nowhere; kEnd closes a chain and is also the start sector of an empty stream.
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEnd = 0xFFFFFFFE;

// Makes repeatable test bytes that depend on position and seed. The product alone repeats every
// 256 bytes, which would make all 512-byte sectors of a stream equal; the i >> 9 term raises the
// values by one from each sector to the next, so swapped neighbouring sectors show up. With seed
// 1, sector 0 starts with 7 and sector 1 with 8.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
    return bytes;
}

// Gives each test its own directory, path and engine object. The helpers check the engine's result
// codes themselves, so a test body can work with plain vectors and entry indices.
class CSSFileTest : public ::testing::Test
{
protected:
    // Creates a new file (asserting success) and leaves it open in m_file.
    void Create(int shift = 9) { ASSERT_EQ(m_file.OpenCompoundFile(m_path, "w", shift), OPEN_OK); }
    // The close has to come first, since opening on an object that is already open gives
    // OPEN_FAILED. The 9 does not matter for an existing file: its sector size comes from its
    // header.
    void Reopen(const std::string& mode = "r+")
    {
        m_file.Close();
        ASSERT_EQ(m_file.OpenCompoundFile(m_path, mode, 9), OPEN_OK);
    }
    // Returns the entry's directory index, or a negative code on failure. Flags of 15 are those of
    // mode "w+": a missing stream is created along with its storages, and an existing one is
    // emptied but keeps its index.
    int32_t Open(const std::string& path, AccessFlags flags)
    {
        return m_file.OpenStream(path, flags);
    }
    // An ASSERT in here leaves only this helper and not the calling test, which runs on with the
    // failure recorded.
    void Write(int32_t id, uint32_t offset, const std::vector<uint8_t>& data)
    {
        uint32_t done = 0;
        ASSERT_EQ(
            m_file.WriteStream(id, offset, data.data(), static_cast<uint32_t>(data.size()), done),
            1);
        ASSERT_EQ(done, data.size());
    }
    // Sizes the buffer from the engine's own answer. A size of -1 for a bad index becomes an empty
    // buffer, and the read below then records the failure.
    std::vector<uint8_t> ReadAll(int32_t id)
    {
        const int64_t size = m_file.GetStreamSize(id);
        std::vector<uint8_t> data(size > 0 ? static_cast<size_t>(size) : 0);
        uint32_t done = 0;
        EXPECT_EQ(m_file.ReadStream(id, 0, data.data(), static_cast<uint32_t>(data.size()), done),
                  1);
        EXPECT_EQ(done, data.size());
        return data;
    }
    // Fetches the 128 raw bytes of a directory entry through the engine. The offsets used in the
    // tests are 64 for the name length, 66 type, 67 colour, 68 left link, 72 right link, 76 child,
    // 116 start sector and 120 size.
    std::vector<uint8_t> Entry(int32_t id)
    {
        std::array<uint8_t, 128> raw{};
        EXPECT_EQ(m_file.GetDirEntry(static_cast<uint32_t>(id), raw), 1);
        return std::vector<uint8_t>(raw.begin(), raw.end());
    }
    // The number counts 64-byte mini sectors or regular sectors, depending on whether the stream
    // is below the 4096-byte cut-off, so callers follow it with MiniChain or Chain accordingly.
    uint32_t StartOf(int32_t id) { return Le32(Entry(id), 116); }
    void UseStreamsByTurns(uint32_t size);

    // The order of these members matters: the path is built from the directory, and on destruction
    // the engine object goes first, before the directory that holds its file.
    CTempDir m_dir;
    std::string m_path = m_dir / "doc.qvd";
    CSSFile m_file;
};

// Takes the low byte of each two-byte character and stops at the first zero or at the end of the
// 64-byte name field. The stored name length is not consulted, so a damaged length does not change
// the result. It suits the plain ASCII names used here.
std::string NameOf(const std::vector<uint8_t>& entry)
{
    std::string name;
    for (size_t i = 0; i + 1 < 64 && entry[i] != 0; i += 2)
        name += static_cast<char>(entry[i]);
    return name;
}

// ----- the format of new files ---------------------------------------------------

TEST_F(CSSFileTest, NewFilesHaveTheDocumentedLayout)
{
    struct Case
    {
        int requested;
        uint32_t shift;
        size_t fileSize;
        uint16_t major;
        uint32_t dirSectors;
    };
    // Each new file is three sectors long: header, one FAT sector and one directory sector, so 3 *
    // 512 = 1536 and 3 * 4096 = 12288. A request for the unsupported shift 10 falls back to 9. The
    // directory sector count in the header stays 0 with 512-byte sectors and is filled in only
    // with 4096-byte ones.
    const Case cases[] = {{9, 9, 1536, 3, 0}, {12, 12, 12288, 4, 1}, {10, 9, 1536, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        CSSFile file;
        ASSERT_EQ(file.OpenCompoundFile(m_path, "w", c.requested), OPEN_OK);
        file.Close();
        const std::vector<uint8_t> bytes = ReadFileBytes(m_path);
        ASSERT_EQ(bytes.size(), c.fileSize);
        const uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), bytes.begin()));
        EXPECT_TRUE(
            std::all_of(bytes.begin() + 8, bytes.begin() + 24, [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(Le16(bytes, 24), 0x003E);
        EXPECT_EQ(Le16(bytes, 26), c.major);
        EXPECT_EQ(Le16(bytes, 28), 0xFFFE);
        EXPECT_EQ(Le16(bytes, 30), c.shift);
        EXPECT_EQ(Le16(bytes, 32), 6);
        EXPECT_EQ(Le32(bytes, 40), c.dirSectors);
        EXPECT_EQ(Le32(bytes, 44), 1u);
        EXPECT_EQ(Le32(bytes, 48), 1u);
        EXPECT_EQ(Le32(bytes, 52), 0u);
        EXPECT_EQ(Le32(bytes, 56), 4096u);
        EXPECT_EQ(Le32(bytes, 60), kEnd);
        EXPECT_EQ(Le32(bytes, 64), 0u);
        EXPECT_EQ(Le32(bytes, 68), kEnd);
        EXPECT_EQ(Le32(bytes, 72), 0u);
        EXPECT_EQ(Le32(bytes, 76), 0u);
        for (uint32_t slot = 1; slot < 109; ++slot)
            EXPECT_EQ(Le32(bytes, 76 + 4 * slot), kFree) << slot;
        // The header proper has 512 bytes, yet sector 0 starts one full sector into the file, so
        // with large sectors the gap up to 4096 must be zeros.
        if (c.shift == 12) {
            EXPECT_TRUE(std::all_of(bytes.begin() + 512, bytes.begin() + 4096,
                                    [](uint8_t b) { return b == 0; }));
        }

        const CRawCompoundFile raw(m_path);
        // One FAT sector holds four bytes per entry: 128 entries for 512-byte sectors, 1024 for
        // 4096-byte ones. Entry 0 describes the FAT sector itself and entry 1 the one-sector
        // directory.
        ASSERT_EQ(raw.m_fat.size(), (1u << c.shift) / 4);
        EXPECT_EQ(raw.m_fat[0], 0xFFFFFFFDu);
        EXPECT_EQ(raw.m_fat[1], kEnd);
        EXPECT_EQ(raw.CountFat(kFree), raw.m_fat.size() - 2);

        const std::vector<uint8_t> root = raw.DirEntry(0);
        EXPECT_EQ(NameOf(root), "Root Entry");
        // The length is in bytes and counts the terminator: ten characters and a zero, times two,
        // make 22.
        EXPECT_EQ(Le16(root, 64), 22);
        EXPECT_EQ(root[66], 5);
        EXPECT_EQ(root[67], 0);
        EXPECT_EQ(Le32(root, 68), kFree);
        EXPECT_EQ(Le32(root, 72), kFree);
        EXPECT_EQ(Le32(root, 76), kFree);
        EXPECT_EQ(Le32(root, 116), kEnd);
        EXPECT_EQ(Le32(root, 120), 0u);
        const std::vector<uint8_t> empty = raw.DirEntry(1);
        for (size_t i = 0; i < 128; ++i) {
            // An unused entry is zero throughout except for its left, right and child links at 68
            // to 79. Zero links would point at the root, so they must hold the free mark instead.
            const bool link = i >= 68 && i < 80;
            EXPECT_EQ(empty[i], link ? 0xFF : 0) << i;
        }
    }
}

// ----- opening --------------------------------------------------------------------

TEST_F(CSSFileTest, OpenResults)
{
    EXPECT_EQ(m_file.OpenCompoundFile(m_dir / "missing", "r", 9), OPEN_FAILED);
    EXPECT_FALSE(m_file.IsOpen());
    // An unknown mode must be turned down before the file is touched, hence the check that nothing
    // was created.
    EXPECT_EQ(m_file.OpenCompoundFile(m_path, "x", 9), OPEN_FAILED);
    EXPECT_FALSE(std::filesystem::exists(m_path));

    Create();
    EXPECT_EQ(m_file.OpenCompoundFile(m_path, "r+", 9), OPEN_FAILED) << "already open";
    const int32_t marker = Open("/_inuse", kAccessCreate | kAccessWrite);
    ASSERT_GE(marker, 0);
    m_file.Close();
    // A stream named /_inuse makes the next open report OPEN_IN_USE, but the file is open all the
    // same. That is what lets the marker be removed through the same object before the plain
    // reopening.
    EXPECT_EQ(m_file.OpenCompoundFile(m_path, "r+", 9), OPEN_IN_USE);
    EXPECT_TRUE(m_file.IsOpen());
    ASSERT_EQ(m_file.RemoveEntry("/_inuse"), 1);
    Reopen("r");
    EXPECT_TRUE(m_file.IsReadOnly());
}

TEST_F(CSSFileTest, ReadOnlyFileOpenedForWritingGivesReadOnly)
{
    Create();
    m_file.Close();
    ASSERT_EQ(chmod(m_path.c_str(), 0444), 0);
    // The directory must be open to others as well, or the child would fail to reach the file
    // after changing its user and give a different result.
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 0755), 0);
    // Root may write any file, so the check runs as an ordinary user.
    const int result = RunInChild([&]() {
        // The group has to change first, because after setuid the process may no longer be allowed
        // to change it. 99 stands for a failed change and 98 for "r+" and "w" disagreeing; both
        // differ from the expected result if they come up.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 99;
        CSSFile file;
        const int r = file.OpenCompoundFile(m_path, "r+", 9);
        const int w = CSSFile().OpenCompoundFile(m_path, "w", 9);
        return r == w ? r : 98;
    });
    EXPECT_EQ(result, OPEN_READ_ONLY);
}

TEST_F(CSSFileTest, FileHeldByAnotherProcessIsLocked)
{
    Create();
    m_file.Close();
    // Two pipes put the processes in step. The child reports on ready once its open has been
    // tried, and then blocks on done, so the parent's attempts all fall in the time the child
    // holds the file.
    int ready[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        CSSFile holder;
        const char ok = holder.OpenCompoundFile(m_path, "r+", 9) == OPEN_OK ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        char ignored = 0;
        (void)!read(done[0], &ignored, 1);
        // Leaves without running the destructors or exit handlers of the copied test process. The
        // system closes the descriptors, which ends the child's hold on the file.
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(m_file.OpenCompoundFile(m_path, "r+", 9), OPEN_LOCKED);
    // Reading is refused as well while another process has the file open for writing.
    EXPECT_EQ(m_file.OpenCompoundFile(m_path, "r", 9), OPEN_LOCKED);
    EXPECT_EQ(m_file.OpenCompoundFile(m_path, "w", 9), OPEN_LOCKED);
    EXPECT_FALSE(m_file.IsOpen());
    EXPECT_GT(std::filesystem::file_size(m_path), 0u) << "a locked file is never truncated";
    (void)!write(done[1], &ok, 1);
    int status = 0;
    // The wait must come before the last open below, which succeeds only once the child and its
    // lock are gone.
    waitpid(pid, &status, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        close(fd);
    EXPECT_EQ(m_file.OpenCompoundFile(m_path, "r+", 9), OPEN_OK);
}

TEST_F(CSSFileTest, ProbingTheOpenFileKeepsItsLock)
{
    Create();
    // Opening and closing the same path again in this process must not drop
    // the lock that other processes see.
    EXPECT_EQ(IsCompoundFile(m_path), 1);
    EXPECT_EQ(CSSFile().OpenCompoundFile(m_path, "r", 9), OPEN_LOCKED);
    {
        // With POSIX record locks, closing any descriptor of a file drops all locks the process
        // has on it. This plain open and close brings that situation about without the engine's
        // knowledge.
        const int fd = open(m_path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    // The question has to be asked from another process, since a process does not conflict with
    // its own record locks.
    const int result = RunInChild([&]() { return CSSFile().OpenCompoundFile(m_path, "r+", 9); });
    EXPECT_EQ(result, OPEN_LOCKED);
    m_file.Close();
    EXPECT_EQ(RunInChild([&]() { return CSSFile().OpenCompoundFile(m_path, "r", 9); }), OPEN_OK);
}

TEST_F(CSSFileTest, UnsupportedShiftsAreRefusedAndReleaseEverything)
{
    struct Case
    {
        size_t offset;
        uint16_t value;
    };
    // Offset 30 holds the sector shift, where 9 and 12 are accepted, and offset 32 the mini sector
    // shift, where a new file has 6. The values fit the low byte, so the high byte is set to zero.
    const Case cases[] = {{30, 10}, {32, 5}, {30, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.offset << "=" << c.value);
        Create();
        m_file.Close();
        std::vector<uint8_t> bytes = ReadFileBytes(m_path);
        bytes[c.offset] = static_cast<uint8_t>(c.value);
        bytes[c.offset + 1] = 0;
        WriteFileBytes(m_path, bytes);
        EXPECT_EQ(m_file.OpenCompoundFile(m_path, "r+", 9), OPEN_FAILED);
        EXPECT_FALSE(m_file.IsOpen());
        EXPECT_EQ(m_file.GetSectorSize(), 0u);
        // Nothing kept: the lock is gone and the engine opens another file.
        EXPECT_EQ(RunInChild([&]() { return CSSFile().OpenCompoundFile(m_path, "w", 9); }),
                  OPEN_OK);
        // The child's "w" has just replaced the damaged file with a new one, which is why this
        // open succeeds on the object that was refused before.
        EXPECT_EQ(m_file.OpenCompoundFile(m_path, "r", 9), OPEN_OK);
        m_file.Close();
    }
}

TEST_F(CSSFileTest, OpeningWithWReplacesTheWholeOldFile)
{
    // The old content is one megabyte of a byte that a new file does not contain. A size of 1536
    // and no 0xAB left show that the file was cut and not merely overwritten at its start.
    WriteFileBytes(m_path, std::vector<uint8_t>(1 << 20, 0xAB));
    Create();
    std::vector<std::string> names;
    EXPECT_EQ(m_file.ListStreams("", names), 1);
    EXPECT_TRUE(names.empty());
    const std::vector<uint8_t> bytes = ReadFileBytes(m_path);
    EXPECT_EQ(bytes.size(), 1536u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xAB), 0);
}

TEST_F(CSSFileTest, DumpsListTablesAndLinks)
{
    Create();
    ASSERT_GT(Open("/a", 15), 0);
    ASSERT_EQ(m_file.DumpFAT(m_dir / "fat.txt"), 1);
    const std::vector<uint8_t> fat = ReadFileBytes(m_dir / "fat.txt");
    const std::string fatText(fat.begin(), fat.end());
    // The empty stream /a owns no sector, so the table still reads as in a new file: FAT sector,
    // directory, then free entries. One line per entry gives the 128 lines counted below.
    const std::string fatStart = "0000@0000 000000: 0xfffffffd FATSECT\n"
                                 "0000@0001 000001: 0xfffffffe ENDOFCHAIN\n"
                                 "0000@0002 000002: 0xffffffff FREESECT\n";
    EXPECT_EQ(fatText.substr(0, fatStart.size()), fatStart);
    EXPECT_EQ(std::count(fatText.begin(), fatText.end(), '\n'), 128);
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_EQ(m_file.DumpDirectory(&out), 1);
    const std::string dir(reinterpret_cast<const char*>(out.GetData()));
    // The new stream got index 1 and, as the only entry, is the root's child with no siblings.
    const std::string dirStart =
        "   0 sidLeftSib=0xffffffff sidChild=0x00000001 sidRightSib=0xffffffff\n"
        "   1 sidLeftSib=0xffffffff sidChild=0xffffffff sidRightSib=0xffffffff\n";
    EXPECT_EQ(dir.substr(0, dirStart.size()), dirStart);
}

TEST(CSSFileSwapHeader, ReversesEveryNumberFieldInPlace)
{
    // Each byte holds its own offset modulo 256, so a value shows which bytes were exchanged:
    // bytes 0x18 and 0x19 at offset 24 read as 0x1918 before the swap and as 0x1819 after it.
    std::vector<uint8_t> header(512);
    for (size_t i = 0; i < header.size(); ++i)
        header[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> swapped = header;
    CSSFile::SwapHeader(swapped.data());
    // Signature and class id stay; 16-bit fields from 24, 32-bit ones from 36.
    EXPECT_TRUE(std::equal(header.begin(), header.begin() + 24, swapped.begin()));
    EXPECT_EQ(Le16(swapped, 24), 0x1819u);
    EXPECT_EQ(Le16(swapped, 34), 0x2223u);
    EXPECT_EQ(Le32(swapped, 36), 0x24252627u);
    EXPECT_EQ(Le32(swapped, 72), 0x48494A4Bu);
    EXPECT_EQ(Le32(swapped, 76), 0x4C4D4E4Fu);
    EXPECT_EQ(Le32(swapped, 508), 0xFCFDFEFFu);
    // Reversing twice must give the first bytes again; a field swapped with the wrong width or
    // left out in one pass would show here.
    CSSFile::SwapHeader(swapped.data());
    EXPECT_EQ(swapped, header);
}

TEST(IsCompoundFile, TellsBySignature)
{
    CTempDir dir;
    // These are the true first three signature bytes, but too few to decide on, so the answer is
    // -1 as for a missing file and not 0.
    WriteFileBytes(dir / "short", {0xD0, 0xCF, 0x11});
    WriteFileBytes(dir / "text", std::vector<uint8_t>(100, 'x'));
    CSSFile file;
    ASSERT_EQ(file.OpenCompoundFile(dir / "doc", "w", 12), OPEN_OK);
    EXPECT_EQ(IsCompoundFile(dir / "doc"), 1);
    EXPECT_EQ(IsCompoundFile(dir / "text"), 0);
    EXPECT_EQ(IsCompoundFile(dir / "short"), -1);
    EXPECT_EQ(IsCompoundFile(dir / "missing"), -1);
}

// ----- streams ---------------------------------------------------------------------

TEST(CSSFileModeToAccess, AcceptsOnlyTheListedModes)
{
    // The second number is the expected flag set, with -1 for a refused mode. Bit 8 stands for
    // reading and 4 for writing: "r" is 8, "r+" adds 4 to make 12, "w" is 7 without reading, "w+"
    // is 15. The letter b is taken only directly after the first letter, so "rb+" passes and "r+b"
    // does not.
    const std::pair<const char*, int> cases[] = {
        {"r", 8},    {"rb", 8}, {"r+", 12},  {"rb+", 12}, {"w", 7},   {"wb", 7},   {"w+", 15},
        {"wb+", 15}, {"", -1},  {"r+b", -1}, {"a", -1},   {"br", -1}, {"w++", -1}, {"R", -1}};
    for (const auto& [mode, flags] : cases) {
        SCOPED_TRACE(mode);
        AccessFlags result = 0;
        const int rc = CSSFile::ModeToAccess(mode, result);
        EXPECT_EQ(rc, flags < 0 ? -1 : 1);
        if (flags >= 0) {
            EXPECT_EQ(result, static_cast<AccessFlags>(flags));
        }
    }
}

TEST_F(CSSFileTest, OpenStreamResults)
{
    EXPECT_EQ(Open("/a", 15), -1) << "not open";
    Create();
    // The codes told apart in this test are -5 for a missing entry, -6 for a storage where a
    // stream is wanted, -8 for a path that leads through a stream, -4 for a bad path and -2 for a
    // request that a read-only file cannot grant.
    EXPECT_EQ(Open("/Molecules/Entry/Input", 8), -5);
    const int32_t input = Open("/Molecules/Entry/Input", 15);
    ASSERT_GT(input, 0);
    EXPECT_EQ(m_file.IsStorage("/Molecules"), 1);
    EXPECT_EQ(m_file.IsStorage("/Molecules/Entry"), 1);
    EXPECT_EQ(m_file.IsStorage("/Molecules/Entry/Input"), -1);
    EXPECT_EQ(m_file.IsStorage(""), 1);
    EXPECT_EQ(Open("/Molecules/Entry/Input", 8), input);
    EXPECT_EQ(Open("/Molecules/Entry", 8), -6);
    EXPECT_EQ(Open("/Molecules/Entry/Input/Deeper", 15), -8) << "a stream is no storage";

    // The first name has 32 characters. The 64-byte field holds 32 two-byte units, one of them the
    // terminator, so 31 is the longest name that fits. The others lack the leading slash or have
    // an empty part.
    for (const char* bad :
         {"/abcdefghijklmnopqrstuvwxyz012345", "noslash", "/a/", "/a//b", "/", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Open(bad, 15), -4);
    }
    EXPECT_GT(Open("/abcdefghijklmnopqrstuvwxyz01234", 15), 0) << "31 characters are fine";
    // The explicit length of 12 keeps the zero byte and the x in the string. Treated as a C string
    // it would end after /Molecules and find the storage, giving -6 in place of -4.
    EXPECT_EQ(Open(std::string("/Molecules\0x", 12), 8), -4) << "not another name for /Molecules";

    Write(input, 0, Pattern(5000, 1));
    EXPECT_EQ(Open("/Molecules/Entry/Input", 15), input);
    EXPECT_EQ(m_file.GetStreamSize(input), 0) << "truncated";
    EXPECT_EQ(m_file.GetStreamSize(0), -1) << "the root is no stream";

    Reopen("r");
    EXPECT_EQ(Open("/Molecules/Entry/Input", 12), -2);
    EXPECT_EQ(Open("/New", 7), -2);
    // These flags lack the write bit 4, so the read-only state is no obstacle and the answer is
    // that the entry is missing. The 7 above contains that bit and gives -2.
    EXPECT_EQ(Open("/New", 10), -5);
    EXPECT_EQ(Open("/Molecules/Entry/Input", 8), input);
    uint32_t done = 0;
    const uint8_t byte = 1;
    EXPECT_EQ(m_file.WriteStream(input, 0, &byte, 1, done), -1);
    EXPECT_EQ(m_file.CreateStorage("/S"), -1);
    EXPECT_EQ(m_file.RemoveEntry("/Molecules/Entry/Input"), -1);
}

TEST_F(CSSFileTest, MiniStreamBoundary)
{
    Create();
    const int32_t id = Open("/s", 15);
    const std::vector<uint8_t> data = Pattern(4096, 3);
    // One byte less than the cut-off stays in the mini stream: 4095 bytes take 64 mini sectors of
    // 64 bytes, the last one short by a byte.
    Write(id, 0, std::vector<uint8_t>(data.begin(), data.end() - 1));
    {
        const CRawCompoundFile raw(m_path);
        EXPECT_EQ(raw.MiniChain(StartOf(id)).size(), 64u);
        EXPECT_EQ(Le32(raw.DirEntry(static_cast<uint32_t>(id)), 120), 4095u);
    }
    // This single byte brings the stream to 4096, so its whole content has to move into 4096 / 512
    // = 8 regular sectors, and the start sector changes its meaning from mini to regular.
    Write(id, 4095, {data.back()});
    {
        const CRawCompoundFile raw(m_path);
        EXPECT_EQ(raw.Chain(StartOf(id)).size(), 8u);
        EXPECT_TRUE(std::all_of(raw.m_miniFat.begin(), raw.m_miniFat.end(), [](uint32_t v) {
            return v == kFree;
        })) << "the mini sectors are given back";
    }
    EXPECT_EQ(ReadAll(id), data);
    Reopen();
    EXPECT_EQ(ReadAll(id), data);
}

TEST_F(CSSFileTest, WritesPastTheEndFillWithZeros)
{
    struct Case
    {
        const char* name;
        uint32_t oldSize;
        uint32_t offset;
        uint32_t length;
    };
    // Each case leaves a gap between the old size and the offset that must read as zeros. /mini
    // ends at 105 with a gap from 10 to 99. /miniToRegular grows from 200 to 4100 bytes, so its
    // gap is filled while the stream changes from mini to regular sectors.
    const Case cases[] = {{"/mini", 10, 100, 5},
                          {"/miniToRegular", 200, 4090, 10},
                          {"/emptyToRegular", 0, 4000, 100},
                          {"/regular", 5000, 9000, 700},
                          {"/miniAcrossSectors", 30, 1000, 300}};
    Create();
    // Released sectors full of 0xEE, so that reused space shows if not cleared.
    const int32_t junk = Open("/junk", 15);
    Write(junk, 0, std::vector<uint8_t>(3000, 0xEE));
    const int32_t bigJunk = Open("/bigjunk", 15);
    Write(bigJunk, 0, std::vector<uint8_t>(40000, 0xEE));
    // The removals come before the cases so that their writes find these sectors free: 3000 bytes
    // went to mini sectors and 40000 to regular ones, which covers both kinds of reuse.
    ASSERT_EQ(m_file.RemoveEntry("/junk"), 1);
    ASSERT_EQ(m_file.RemoveEntry("/bigjunk"), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t id = Open(c.name, 15);
        std::vector<uint8_t> expected = Pattern(c.oldSize, 5);
        if (c.oldSize > 0)
            Write(id, 0, expected);
        const std::vector<uint8_t> data = Pattern(c.length, 9);
        Write(id, c.offset, data);
        // Builds the expected content in the same order as the writes: old bytes, zeros up to the
        // offset, then the new data.
        expected.resize(c.offset, 0);
        expected.insert(expected.end(), data.begin(), data.end());
        EXPECT_EQ(m_file.GetStreamSize(id), c.offset + c.length);
        EXPECT_EQ(ReadAll(id), expected);
    }
}

TEST_F(CSSFileTest, ReadsAreCutAtTheEnd)
{
    Create();
    const int32_t id = Open("/s", 15);
    Write(id, 0, Pattern(200, 1));
    struct Case
    {
        uint32_t offset;
        uint32_t length;
        uint32_t expected;
    };
    // The stream has 200 bytes, so a read of 50 at 180 gives 20. Starting at or past the end is no
    // error: the call still returns 1, with no bytes read.
    const Case cases[] = {{180, 50, 20}, {200, 10, 0}, {1000, 10, 0}, {0, 0, 0}, {0, 500, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // The extra byte keeps buffer[done] valid even when the full length is read or the length
        // is 0.
        std::vector<uint8_t> buffer(c.length + 1, 0x5A);
        // Starts at a value no case expects, so a call that left it unset would be noticed.
        uint32_t done = 99;
        EXPECT_EQ(m_file.ReadStream(id, c.offset, buffer.data(), c.length, done), 1);
        EXPECT_EQ(done, c.expected);
        EXPECT_EQ(buffer[done], 0x5A) << "nothing written past the bytes read";
    }
    uint32_t done = 0;
    uint8_t byte = 0;
    EXPECT_EQ(m_file.ReadStream(-1, 0, &byte, 1, done), -1);
    EXPECT_EQ(m_file.ReadStream(100000, 0, &byte, 1, done), -1);
    EXPECT_EQ(m_file.ReadStream(0, 0, &byte, 1, done), -1);
}

TEST_F(CSSFileTest, LargeStreamsRoundTripInBothSectorSizes)
{
    for (const int shift : {9, 12}) {
        SCOPED_TRACE(shift);
        m_file.Close();
        Create(shift);
        const std::vector<uint8_t> data = Pattern(300000, 11);
        const int32_t id = Open("/Big/Data", 15);
        // Uneven pieces, so that writes start and end inside sectors.
        for (uint32_t at = 0; at < data.size(); at += 777) {
            // The last piece is shorter: 386 pieces of 777 bytes reach 299922, which leaves 78.
            const uint32_t n = std::min<uint32_t>(777, static_cast<uint32_t>(data.size()) - at);
            Write(id, at, std::vector<uint8_t>(data.begin() + at, data.begin() + at + n));
        }
        const std::vector<uint8_t> patch = Pattern(5000, 2);
        // The patch lies wholly inside the stream and starts 64 bytes into a 512-byte sector,
        // since 241 * 512 = 123392. The bytes around it in its first and last sectors must
        // survive, and the size must not change.
        Write(id, 123456, patch);
        std::vector<uint8_t> expected = data;
        std::copy(patch.begin(), patch.end(), expected.begin() + 123456);
        m_file.Close();
        // The shift of 9 is passed for both kinds of file; the sector size checked next shows that
        // the header decides.
        ASSERT_EQ(m_file.OpenCompoundFile(m_path, "r", 9), OPEN_OK);
        EXPECT_EQ(m_file.GetSectorSize(), 1u << shift);
        EXPECT_EQ(Open("/Big/Data", 8), id);
        EXPECT_EQ(ReadAll(id), expected);
        std::vector<uint8_t> piece(3000);
        uint32_t done = 0;
        // A read that begins and ends inside sectors: it crosses the border at 4096 in both sector
        // sizes.
        EXPECT_EQ(m_file.ReadStream(id, 4000, piece.data(), 3000, done), 1);
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), expected.begin() + 4000));
    }
}

// More streams in use by turns than the engine keeps chains for, large ones
// and small ones whose mini chains cross between mini-FAT sectors at every
// step: each piece must still land in and come from its own stream.
TEST_F(CSSFileTest, ManyStreamsUsedByTurnsKeepTheirData)
{
    for (const uint32_t size : {9000u, 3000u}) { // past and below the mini-stream cutoff
        SCOPED_TRACE(size);
        m_file.Close();
        UseStreamsByTurns(size);
    }
}

// Writes, patches and reads 13 streams in rotation and compares each with its own copy in memory.
// The caller must have closed m_file, as Create opens it anew.
void CSSFileTest::UseStreamsByTurns(uint32_t kSize)
{
    constexpr int kStreams = 13;
    // The offset is the outer loop and the stream the inner one, so each call goes to another
    // stream than the one before, and a stream is continued only after the other twelve had their
    // turn. The last piece is cut to what remains.
    const auto piecesByTurns = [&](uint32_t piece, const auto& use) {
        for (uint32_t at = 0; at < kSize; at += piece)
            for (int s = 0; s < kStreams; ++s)
                use(s, at, std::min(piece, kSize - at));
    };
    std::vector<std::vector<uint8_t>> expected;
    Create();
    std::vector<int32_t> ids;
    for (int s = 0; s < kStreams; ++s) {
        expected.push_back(Pattern(kSize, static_cast<uint8_t>(s + 1)));
        ids.push_back(Open("/Set/S" + std::to_string(s), 15));
        ASSERT_GT(ids.back(), 0);
    }
    // With 3000-byte streams one round of 13 pieces takes about 200 mini sectors, more than the
    // 128 links of a mini-FAT sector. The next piece of a stream therefore lands in a later
    // mini-FAT sector than its last one.
    piecesByTurns(1000, [&](int s, uint32_t at, uint32_t n) {
        Write(ids[s], at,
              std::vector<uint8_t>(expected[s].begin() + at, expected[s].begin() + at + n));
    });
    struct Case
    {
        const char* m_mode;
        uint32_t m_piece;
    };
    // The writable round must come first: it patches both the file and the expected copies, and
    // the two read-only rounds then find those patches on disk.
    for (const Case& c : {Case{"r+", 700}, Case{"r", 700}, Case{"r", 4096}}) {
        SCOPED_TRACE(std::string(c.m_mode) + " " + std::to_string(c.m_piece));
        Reopen(c.m_mode);
        if (std::string(c.m_mode) == "r+") {
            // Patches by turns across sector borders change only their own stream.
            piecesByTurns(1500, [&](int s, uint32_t at, uint32_t) {
                const std::vector<uint8_t> patch = Pattern(600, static_cast<uint8_t>(50 + s));
                // 600 bytes from 200 past the turn's start cross a 512-byte border in every turn,
                // the first from 200 to 800. Both sizes are multiples of 1500, so the last turn
                // has room too; a shorter last turn would let the copy below run past the expected
                // vector.
                Write(ids[s], at + 200, patch);
                std::copy(patch.begin(), patch.end(), expected[s].begin() + at + 200);
            });
        }
        std::vector<std::vector<uint8_t>> read(kStreams, std::vector<uint8_t>(kSize));
        piecesByTurns(c.m_piece, [&](int s, uint32_t at, uint32_t n) {
            uint32_t done = 0;
            EXPECT_EQ(m_file.ReadStream(ids[s], at, read[s].data() + at, n, done), 1);
            EXPECT_EQ(done, n);
        });
        for (int s = 0; s < kStreams; ++s)
            EXPECT_EQ(read[s], expected[s]) << "stream " << s;
    }
}

TEST_F(CSSFileTest, ChangesAreOnDiskBeforeTheCallReturns)
{
    Create();
    const int32_t id = Open("/Storage/Stream", 15);
    const std::vector<uint8_t> data = Pattern(10000, 4);
    Write(id, 0, data);
    // Read the file's bytes beside the still-open engine.
    const CRawCompoundFile raw(m_path);
    const std::vector<uint8_t> entry = raw.DirEntry(static_cast<uint32_t>(id));
    EXPECT_EQ(NameOf(entry), "Stream");
    EXPECT_EQ(Le32(entry, 120), data.size());
    std::vector<uint8_t> onDisk;
    // Sectors are collected in chain order and not in file order, just as a reader of the format
    // has to do.
    for (const uint32_t s : raw.Chain(Le32(entry, 116))) {
        const size_t at = raw.Offset(s);
        onDisk.insert(onDisk.end(), raw.m_bytes.begin() + at, raw.m_bytes.begin() + at + 512);
    }
    // 10000 bytes occupy 20 sectors, or 10240 bytes, so the unused tail of the last one is dropped
    // before the comparison.
    onDisk.resize(data.size());
    EXPECT_EQ(onDisk, data);
}

TEST_F(CSSFileTest, StreamsFreeTheirSectors)
{
    Create();
    const int32_t big = Open("/big", 15);
    Write(big, 0, Pattern(20000, 1));
    const int32_t small = Open("/small", 15);
    Write(small, 0, Pattern(1000, 1));
    // Counted after both writes, so the sectors that hold the mini stream and the mini-FAT are
    // already in use and do not disturb the sums below.
    const uint32_t freeBefore = CRawCompoundFile(m_path).CountFat(kFree);
    EXPECT_EQ(m_file.FreeStreamChain(big), 1);
    EXPECT_EQ(m_file.GetStreamSize(big), 0);
    EXPECT_EQ(StartOf(big), kEnd);
    // 20000 bytes need 40 sectors of 512, the last of them only partly filled.
    EXPECT_EQ(CRawCompoundFile(m_path).CountFat(kFree), freeBefore + 40);
    EXPECT_EQ(m_file.FreeStreamChain(small), 1);
    const CRawCompoundFile raw(m_path);
    EXPECT_TRUE(std::all_of(raw.m_miniFat.begin(), raw.m_miniFat.end(),
                            [](uint32_t v) { return v == kFree; }));
    EXPECT_EQ(m_file.FreeStreamChain(0), -1);
    // The lowest free sectors are used again.
    Write(big, 0, Pattern(20000, 2));
    // The count comes out even only because freeing the small stream gave back mini sectors but no
    // regular ones: the mini stream keeps the sectors it lives in.
    EXPECT_EQ(CRawCompoundFile(m_path).CountFat(kFree), freeBefore);
}

// ----- the directory ----------------------------------------------------------------

TEST(CSiblingTreeCompare, ShorterNamesFirstThenCaseBlind)
{
    // Builds an entry by hand with two bytes per character and a length in bytes that includes the
    // terminator, so "abc" gets 8.
    const auto entry = [](const std::string& name) {
        CCfDirEntry e;
        for (size_t i = 0; i < name.size(); ++i)
            e.m_name[2 * i] = static_cast<uint8_t>(name[i]);
        e.m_nameLength = static_cast<uint16_t>(2 * name.size() + 2);
        return e;
    };
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    };
    // The underscore case shows that letters are compared in upper case: '_' lies after 'A' but
    // before 'a', so folding to lower case would turn the sign. The last pair shows that accented
    // letters outside ASCII are not folded.
    const Case cases[] = {{"B", "AA", -1}, {"abc", "ABC", 0}, {"abd", "ABC", 1},
                          {"Z", "a", 1},   {"_a", "Aa", 1},   {"\xe9", "\xc9", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        const int r = CSiblingTree::CompareNames(entry(c.a), entry(c.b));
        // Only the sign of the result is fixed, so it is reduced to -1, 0 or 1 before comparing.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

TEST_F(CSSFileTest, NamesAreFoundCaseBlindAndListedInOrder)
{
    Create();
    for (const char* name : {"/AA", "/B", "/abc", "/Ca", "/Zz", "/b2"})
        ASSERT_GE(Open(name, 15), 0) << name;
    ASSERT_EQ(m_file.CreateStorage("/Store/Inner"), 1);
    // Creating a storage under another spelling finds the existing one. The listing below has a
    // single storage and keeps its first spelling, Store.
    ASSERT_EQ(m_file.CreateStorage("/store"), 1) << "exists already";
    EXPECT_EQ(Open("/ABC", 8), Open("/abc", 8));
    EXPECT_EQ(Open("/STORE/inner", 8), -6);
    std::vector<std::string> streams;
    std::vector<std::string> storages;
    EXPECT_EQ(m_file.ListStreams("", streams), 1);
    EXPECT_EQ(m_file.ListStorages("", storages), 1);
    // Length goes first, so B leads and abc comes last, after Zz. Among names of equal length case
    // is ignored, which puts b2 between AA and Ca.
    EXPECT_EQ(streams, (std::vector<std::string>{"B", "AA", "b2", "Ca", "Zz", "abc"}));
    EXPECT_EQ(storages, (std::vector<std::string>{"Store"}));
    storages.clear();
    EXPECT_EQ(m_file.ListStorages("/Store", storages), 1);
    EXPECT_EQ(storages, (std::vector<std::string>{"Inner"}));
    EXPECT_EQ(m_file.ListStreams("/AA", streams), -1) << "a stream has no entries";
    EXPECT_EQ(m_file.ListStreams("/None", streams), -1);
}

// Checks the sibling tree of every storage from the raw entries: search
// order, no red entry with a red child, one black count on every path.
int CheckTree(const std::map<uint32_t, std::vector<uint8_t>>& entries, uint32_t node,
              const std::string* pLow, const std::string* pHigh, bool parentRed)
{
    // The result is the number of black entries on the way down, with the missing link counted as
    // one, or -1 for a broken rule. A red entry without children gives 1 and a black one 2.
    if (node == kFree)
        return 1;
    const auto it = entries.find(node);
    if (it == entries.end())
        return -1;
    const std::vector<uint8_t>& e = it->second;
    const std::string name = NameOf(e);
    const auto upper = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    const auto less = [&](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : upper(a) < upper(b);
    };
    // Both bounds are strict, so equal names fail. This also ends a walk through looping links, as
    // an entry reached again cannot lie strictly between bounds that include its own name.
    if ((pLow != nullptr && !less(*pLow, name)) || (pHigh != nullptr && !less(name, *pHigh)))
        return -1;
    // Colour 0 is red and anything else counts as black.
    const bool red = e[67] == 0;
    if (red && parentRed)
        return -1;
    // The entry's own name becomes the upper bound on the left and the lower bound on the right,
    // while the other bound is passed on. That checks each name against all its ancestors and not
    // only against its parent.
    const int left = CheckTree(entries, Le32(e, 68), pLow, &name, red);
    const int right = CheckTree(entries, Le32(e, 72), &name, pHigh, red);
    if (left < 0 || left != right)
        return -1;
    return left + (red ? 0 : 1);
}

TEST_F(CSSFileTest, RandomInsertsAndRemovesKeepTheTreesBalanced)
{
    for (const int shift : {9, 12}) {
        SCOPED_TRACE(shift);
        m_file.Close();
        Create(shift);
        // A fixed seed per sector size gives the same sequence of names in every run, so a failure
        // can be repeated.
        std::mt19937 random(1234 + shift);
        std::map<std::string, int32_t> live; // upper-cased name -> index
        std::map<std::string, std::string> names;
        for (int round = 0; round < 600; ++round) {
            // One to four letters out of four give 340 possible names, few enough for 600 rounds
            // to meet names again. None of them can spell Sub, so the storage in the root is not
            // hit by accident.
            const int length = 1 + static_cast<int>(random() % 4);
            std::string name;
            for (int i = 0; i < length; ++i)
                name += "aBcD"[random() % 4];
            std::string key = name;
            for (char& c : key)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const std::string dirName = (round % 3 == 0) ? "/Sub/" : "/";
            const std::string fullKey = dirName + key;
            // A name already present is removed in about half of the cases and otherwise left
            // alone. Opening it again would only empty the stream and not touch the tree.
            if (live.count(fullKey) != 0 && random() % 2 == 0) {
                ASSERT_EQ(m_file.RemoveEntry(dirName + name), 1) << name;
                live.erase(fullKey);
                names.erase(fullKey);
            } else if (live.count(fullKey) == 0) {
                const int32_t id = Open(dirName + name, 15);
                ASSERT_GT(id, 0);
                live[fullKey] = id;
                names[fullKey] = name;
            }
        }
        m_file.Close();
        ASSERT_EQ(m_file.OpenCompoundFile(m_path, "r", 9), OPEN_OK);
        std::map<uint32_t, std::vector<uint8_t>> entries;
        // The directory's length is not asked for; the first index past its end makes the call
        // fail and ends the loop.
        for (uint32_t i = 0;; ++i) {
            std::array<uint8_t, 128> raw{};
            if (m_file.GetDirEntry(i, raw) != 1)
                break;
            entries[i] = std::vector<uint8_t>(raw.begin(), raw.end());
        }
        const int32_t sub = Open("/Sub", 8);
        EXPECT_EQ(sub, -6);
        for (const auto& [index, entry] : entries) {
            // Types 1 and 5 are storages and the root, the entries whose child link starts a tree
            // of their own. An empty storage passes too, since a missing link counts as 1.
            if (entry[66] == 1 || entry[66] == 5) {
                SCOPED_TRACE(NameOf(entry));
                EXPECT_GT(CheckTree(entries, Le32(entry, 76), nullptr, nullptr, false), 0);
            }
        }
        for (const auto& [key, id] : live) {
            SCOPED_TRACE(key);
            // The key is the upper-cased path, so this checks the case-blind search after
            // reopening together with the index that was noted at creation.
            EXPECT_EQ(Open(key, 8), id) << "indices never move";
        }
        std::vector<std::string> listed;
        ASSERT_EQ(m_file.ListStreams("/Sub", listed), 1);
        std::vector<std::string> expected;
        for (const auto& [key, name] : names) {
            if (key.rfind("/Sub/", 0) == 0)
                expected.push_back(name);
        }
        // The map already yields the names in upper-case order. A stable sort by length keeps that
        // order among equal lengths, which gives the engine's own order without calling its
        // comparison.
        std::stable_sort(
            expected.begin(), expected.end(),
            [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
        EXPECT_EQ(listed, expected) << "name order: length, then case-blind";
    }
}

TEST_F(CSSFileTest, RemovingAnEntryWithTwoSiblingsMovesNoOtherEntry)
{
    Create();
    std::map<std::string, int32_t> ids;
    // Inserted in this order, the names fill a tree with d on top and b and f below it, so b and d
    // each have entries on both sides. d gets index 1 and b index 2.
    for (const char* name : {"d", "b", "f", "a", "c", "e", "g"}) {
        ids[name] = Open(std::string("/") + name, 15);
        Write(ids[name], 0, std::vector<uint8_t>(10, static_cast<uint8_t>(name[0])));
    }
    std::array<uint8_t, 128> raw{};
    ASSERT_EQ(m_file.GetDirEntry(static_cast<uint32_t>(ids["b"]), raw), 1);
    // Without both links set, removing b would be the simple case and the test would prove
    // nothing.
    ASSERT_NE(Le32(std::vector<uint8_t>(raw.begin(), raw.end()), 68), kFree);
    ASSERT_NE(Le32(std::vector<uint8_t>(raw.begin(), raw.end()), 72), kFree);
    // Removing an inner entry by copying its successor's content into its place would change that
    // successor's index, and indices held by callers would then lead to other streams. Names and
    // contents are therefore checked under the old indices after each removal.
    for (const char* removed : {"b", "d"}) {
        SCOPED_TRACE(removed);
        ASSERT_EQ(m_file.RemoveEntry(std::string("/") + removed), 1);
        ids.erase(removed);
        for (const auto& [name, id] : ids) {
            EXPECT_EQ(NameOf(Entry(id)), name);
            EXPECT_EQ(ReadAll(id), std::vector<uint8_t>(10, static_cast<uint8_t>(name[0])));
        }
    }
    std::vector<std::string> names;
    EXPECT_EQ(m_file.ListStreams("", names), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "e", "f", "g"}));
    EXPECT_EQ(Entry(1)[66], 0) << "the removed slots are free";
    EXPECT_EQ(Entry(2)[66], 0);
    EXPECT_EQ(Open("/h", 15), 1) << "the last removed slot is taken first";
}

TEST_F(CSSFileTest, RemoveTreeRemovesEverythingBelow)
{
    Create();
    for (const char* path : {"/M/A/x", "/M/A/y", "/M/B/z", "/M/w", "/keep"}) {
        const int32_t id = Open(path, 15);
        // 6000 bytes occupy 12 regular sectors, while the 10 bytes of /keep stay in the mini
        // stream and so play no part in the count.
        Write(id, 0, Pattern(path[1] == 'k' ? 10 : 6000, 1));
    }
    const uint32_t freeBefore = CRawCompoundFile(m_path).CountFat(kFree);
    EXPECT_EQ(m_file.RemoveTree("/M"), 1);
    EXPECT_EQ(m_file.IsStorage("/M"), -1);
    // The four streams below /M give back 48 sectors. Nothing else is freed: the directory keeps
    // its sectors although most of its entries are now unused.
    EXPECT_EQ(CRawCompoundFile(m_path).CountFat(kFree), freeBefore + 4 * 12);
    std::vector<std::string> names;
    EXPECT_EQ(m_file.ListStorages("", names), 1);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(m_file.RemoveTree("/M"), -1);
    // The empty path names the root, which cannot be removed.
    EXPECT_EQ(m_file.RemoveEntry(""), -1);
    EXPECT_EQ(ReadAll(Open("/keep", 8)), Pattern(10, 1));
}

TEST_F(CSSFileTest, DirectoryGrowsBySectorsInBothSizes)
{
    for (const int shift : {9, 12}) {
        SCOPED_TRACE(shift);
        m_file.Close();
        Create(shift);
        for (int i = 0; i < 100; ++i)
            ASSERT_GT(Open("/s" + std::to_string(i), 15), 0);
        const CRawCompoundFile raw(m_path);
        const size_t dirSectors = raw.Chain(Le32(raw.m_bytes, 48)).size();
        // 100 streams and the root make 101 entries. At 4 entries per 512-byte sector that takes
        // 26 sectors, and at 32 per 4096-byte sector it takes 4.
        EXPECT_EQ(dirSectors, shift == 9 ? 26u : 4u);
        EXPECT_EQ(Le32(raw.m_bytes, 40), shift == 9 ? 0u : dirSectors);
        Reopen("r");
        std::vector<std::string> names;
        EXPECT_EQ(m_file.ListStreams("", names), 1);
        EXPECT_EQ(names.size(), 100u);
    }
}

// ----- allocation tables ----------------------------------------------------------------

TEST_F(CSSFileTest, DifatSectorsComeWithThe110thAnd237thFatSector)
{
    Create();
    const int32_t id = Open("/big", 15);
    // 236 FAT sectors cover 30,208 sectors; this stream needs 237.
    const std::vector<uint8_t> data = Pattern(30300u * 512, 6);
    // Written in pieces of one megabyte, so the tables grow in several calls and not in a single
    // one.
    for (size_t at = 0; at < data.size(); at += 1 << 20) {
        const size_t n = std::min<size_t>(1 << 20, data.size() - at);
        Write(id, static_cast<uint32_t>(at),
              std::vector<uint8_t>(data.begin() + at, data.begin() + at + n));
    }
    const CRawCompoundFile raw(m_path);
    ASSERT_GE(raw.m_fatSectors.size(), 237u);
    // The header has room for 109 FAT sector numbers and each DIFAT sector for 127 more plus a
    // link. The 110th FAT sector brings the first DIFAT sector, and as 109 + 127 = 236, the 237th
    // brings the second.
    ASSERT_EQ(raw.m_difatSectors.size(), 2u);
    EXPECT_EQ(Le32(raw.m_bytes, 72), 2u);
    // A FAT sector lies at the first sector of the range it describes: number 109, counted from 0,
    // covers sectors from 109 * 128 = 13952 and sits there. The DIFAT sector needed for it follows
    // directly.
    EXPECT_EQ(raw.m_fatSectors[109], 109u * 128);
    EXPECT_EQ(raw.m_difatSectors[0], 109u * 128 + 1);
    EXPECT_EQ(raw.m_fatSectors[236], 236u * 128);
    EXPECT_EQ(raw.m_difatSectors[1], 236u * 128 + 1);
    EXPECT_EQ(raw.m_fat[109 * 128 + 1], 0xFFFFFFFCu);
    EXPECT_EQ(raw.m_fat[236 * 128 + 1], 0xFFFFFFFCu);
    for (size_t i = 0; i < raw.m_fatSectors.size(); ++i)
        EXPECT_EQ(raw.m_fat[raw.m_fatSectors[i]], 0xFFFFFFFDu) << i;
    // The last of the 128 slots in a DIFAT sector is the link to the next one, so here it must
    // close the chain.
    EXPECT_EQ(Le32(raw.m_bytes, raw.Offset(raw.m_difatSectors[1]) + 127 * 4), kEnd);
    Reopen("r");
    EXPECT_EQ(ReadAll(id), data);
}

TEST_F(CSSFileTest, SectorBelowTwoGigabytesIsNeverData)
{
    // A sparse 4096-byte-sector file whose FAT marks every sector below
    // 0x7FFFE used, laid out as the engine lays out its tables.
    constexpr uint32_t kShift = 12;
    constexpr uint32_t kPer = 1024;
    // 513 FAT sectors of 1024 entries reach past sector 0x80000, so the table already covers the
    // sectors the new stream will get. The last FAT sector, number 512, itself lies at 0x80000.
    constexpr uint32_t kFatSectors = 513;
    constexpr uint32_t kDifat = 109 * kPer + 1;
    const auto offsetOf = [](uint32_t sector) {
        return (static_cast<off_t>(sector) + 1) << kShift;
    };
    {
        const int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::vector<uint8_t> header(512, 0);
        const uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        std::copy(std::begin(signature), std::end(signature), header.begin());
        header[24] = 0x3E;
        header[26] = 4;
        header[28] = 0xFE;
        header[29] = 0xFF;
        header[30] = kShift;
        header[32] = 6;
        PutLe32(header, 40, 1);
        PutLe32(header, 44, kFatSectors);
        PutLe32(header, 48, 1);
        PutLe32(header, 56, 4096);
        PutLe32(header, 60, kEnd);
        PutLe32(header, 68, kDifat);
        PutLe32(header, 72, 1);
        // The header takes the first 109 FAT sector numbers, each at the start of the 1024 sectors
        // it covers.
        for (uint32_t i = 0; i < 109; ++i)
            PutLe32(header, 76 + 4 * i, i * kPer);
        ASSERT_EQ(pwrite(fd, header.data(), 512, 0), 512);
        // Filling with 0xFF first leaves every slot that is not used below marked as free. The 404
        // remaining FAT sector numbers go in from slot 0, and the last slot ends the DIFAT chain.
        std::vector<uint8_t> difat(4096, 0xFF);
        for (uint32_t i = 109; i < kFatSectors; ++i)
            PutLe32(difat, 4 * (i - 109), i * kPer);
        PutLe32(difat, 4 * (kPer - 1), kEnd);
        ASSERT_EQ(pwrite(fd, difat.data(), 4096, offsetOf(kDifat)), 4096);
        std::vector<uint8_t> dir(4096, 0);
        for (uint32_t i = 0; i < 32; ++i) {
            for (const uint32_t link : {68u, 72u, 76u})
                PutLe32(dir, 128 * i + link, kFree);
        }
        const std::string root = "Root Entry";
        for (size_t i = 0; i < root.size(); ++i)
            dir[2 * i] = static_cast<uint8_t>(root[i]);
        dir[64] = 22;
        dir[66] = 5;
        PutLe32(dir, 116, kEnd);
        ASSERT_EQ(pwrite(fd, dir.data(), 4096, offsetOf(1)), 4096);
        std::vector<uint8_t> fat(4096);
        for (uint32_t n = 0; n < kFatSectors; ++n) {
            for (uint32_t j = 0; j < kPer; ++j) {
                const uint32_t sector = n * kPer + j;
                // Used sectors are given as chains of a single sector that no entry owns, so the
                // file needs no data for them and stays sparse. Entry 0x7FFFE is left free on
                // purpose: it stands for the bytes from 0x7FFFF000 up to two gigabytes, and the
                // engine has to pass over it by itself.
                uint32_t value = sector < 0x7FFFE ? kEnd : kFree;
                if (j == 0)
                    value = 0xFFFFFFFD;
                else if (sector == kDifat)
                    value = 0xFFFFFFFC;
                PutLe32(fat, 4 * j, value);
            }
            ASSERT_EQ(pwrite(fd, fat.data(), 4096, offsetOf(n * kPer)), 4096);
        }
        close(fd);
    }
    ASSERT_EQ(m_file.OpenCompoundFile(m_path, "r+", 9), OPEN_OK);
    // The directory sector still has unused entries, so opening the stream takes no sector and the
    // first one allocated is for data.
    const int32_t id = Open("/s", 15);
    const std::vector<uint8_t> data = Pattern(3 * 4096, 8);
    Write(id, 0, data);
    EXPECT_EQ(StartOf(id), 0x7FFFFu) << "the first free sector after the reserved one";
    // Reads one FAT entry straight from the disk. Rounding the index down to a multiple of 1024
    // gives the FAT sector that holds it: 0x7FFFE is entry 1022 of the one at sector 523264.
    const auto fatEntry = [&](uint32_t index) {
        std::vector<uint8_t> bytes(4);
        const int fd = open(m_path.c_str(), O_RDONLY);
        EXPECT_EQ(pread(fd, bytes.data(), 4, offsetOf(index / kPer * kPer) + 4 * (index % kPer)),
                  4);
        close(fd);
        return Le32(bytes, 0);
    };
    // The entry was free in the file as written, so this shows that the engine marked the sector
    // as used without linking it into the stream.
    EXPECT_EQ(fatEntry(0x7FFFE), kEnd);
    EXPECT_EQ(fatEntry(0x7FFFF), 0x80001u) << "0x80000 holds a FAT sector";
    EXPECT_EQ(fatEntry(0x80001), 0x80002u);
    EXPECT_EQ(fatEntry(0x80002), kEnd);
    Reopen("r");
    EXPECT_EQ(ReadAll(id), data);
}

// ----- threads ----------------------------------------------------------------------------

TEST_F(CSSFileTest, ThreadsUseDifferentStreamsOfOneFile)
{
    Create();
    constexpr int kThreads = 4;
    std::vector<int32_t> ids;
    for (int t = 0; t < kThreads; ++t)
        ids.push_back(Open("/T/s" + std::to_string(t), 15));
    // Counted in an atomic and checked once after the joins, so the threads share no other result.
    std::atomic<int> failures{0};
    const auto work = [&](int t) {
        // Even threads keep to the mini stream, odd ones grow large streams.
        const size_t size = t % 2 == 0 ? 3000 : 200000;
        const std::vector<uint8_t> data = Pattern(size, static_cast<uint32_t>(t));
        for (size_t at = 0; at < size; at += 100) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(100, size - at));
            // The lock is taken anew for each piece, so the threads' calls interleave on the
            // shared tables while each call runs undisturbed. Both the call and the check of its
            // result fall under it.
            CSSFileLock lock(m_file);
            uint32_t done = 0;
            if (m_file.WriteStream(ids[t], static_cast<uint32_t>(at), data.data() + at, n, done) !=
                1)
                ++failures;
        }
        std::vector<uint8_t> back(size);
        for (size_t at = 0; at < size; at += 333) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(333, size - at));
            CSSFileLock lock(m_file);
            uint32_t done = 0;
            if (m_file.ReadStream(ids[t], static_cast<uint32_t>(at), back.data() + at, n, done) !=
                    1 ||
                done != n)
                ++failures;
        }
        // A piece that landed in another thread's stream would show here even if each call had
        // reported success, because the seed differs from thread to thread.
        if (back != data)
            ++failures;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, t);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    Reopen("r");
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(ReadAll(ids[t]), Pattern(t % 2 == 0 ? 3000 : 200000, static_cast<uint32_t>(t)));
}

// ----- read-only files: the directory and tables read as needed -------------------------------

std::string DumpsOf(CSSFile& file, const std::string& fatPath)
{
    // The directory dump goes to a memory stream and the FAT dump through a file, as that call
    // takes a path. Both are joined into one text, so one comparison covers links and table.
    CStream out;
    EXPECT_TRUE(out.OpenMemory());
    EXPECT_EQ(file.DumpDirectory(&out), 1);
    EXPECT_EQ(file.DumpFAT(fatPath), 1);
    const std::vector<uint8_t> fat = ReadFileBytes(fatPath);
    return std::string(reinterpret_cast<const char*>(out.GetData()),
                       static_cast<size_t>(out.GetSize())) +
           std::string(fat.begin(), fat.end());
}

// The storages inside path as a listing gives them ("1 a b", "-1"), or as a
// walk hands them out one at a time.
std::string ListedStorages(const CSSFile& file, const std::string& path)
{
    std::vector<std::string> names;
    // The result code goes in front of the names, so a failed listing and an empty one, "-1" and
    // "1", stay apart.
    std::string text = std::to_string(file.ListStorages(path, names));
    for (const std::string& name : names)
        text += " " + name;
    return text;
}

std::string WalkedStorages(const CSSFile& file, const std::string& path)
{
    CSSFile::CStorageWalk walk;
    const int begun = file.BeginStorageWalk(path, walk);
    std::string text = std::to_string(begun);
    if (begun != 1)
        return text;
    std::string name;
    int step = 0;
    // The walk gives 1 with each name and 0 at its end. Anything else is written as a failure mark
    // that no listing contains, so a walk that breaks halfway cannot compare equal to one.
    while ((step = file.NextStorage(walk, name)) == 1)
        text += " " + name;
    return step == 0 ? text : text + " <failed>";
}

// What every reading call answers for a file opened in mode, with the
// table dumps, as text: two modes of one file must give the same.
std::string ReadingResults(const std::string& path, const std::string& mode,
                           const std::vector<std::string>& streams)
{
    CSSFile file;
    // The open result is part of the text, so two modes that refuse a file must also do so with
    // the same code.
    std::string text = "open " + std::to_string(file.OpenCompoundFile(path, mode, 9)) + "\n";
    if (!file.IsOpen())
        return text;
    text += DumpsOf(file, path + ".fat");
    std::vector<std::string> storages;
    text += "storages " + std::to_string(file.ListStorages("", storages));
    for (const std::string& name : storages)
        text += " " + name;
    text += "\n";
    // A walk hands out what the listing gives, and fails where it fails.
    EXPECT_EQ(WalkedStorages(file, ""), ListedStorages(file, ""));
    EXPECT_EQ(WalkedStorages(file, "/nothing"), "-1");
    for (const std::string& storage : storages) {
        EXPECT_EQ(WalkedStorages(file, "/" + storage), ListedStorages(file, "/" + storage));
        std::vector<std::string> names;
        text += storage + ": " + std::to_string(file.ListStreams("/" + storage, names));
        for (const std::string& name : names)
            text += " " + name;
        text += "\n";
    }
    for (const std::string& name : streams) {
        // A failed open is not skipped: the negative index goes into the next calls, and their
        // answers to it are compared as well.
        const int32_t id = file.OpenStream(name, kAccessRead);
        text += name + " id " + std::to_string(id) + " storage " +
                std::to_string(file.IsStorage(name)) + " size " +
                std::to_string(file.GetStreamSize(id));
        // Larger than the sound streams of the tests that use this, so one read takes a whole
        // stream. A damaged size beyond it is cut to this length.
        std::vector<uint8_t> buffer(70000);
        uint32_t done = 0;
        const int read =
            file.ReadStream(id, 0, buffer.data(), static_cast<uint32_t>(buffer.size()), done);
        buffer.resize(done);
        uint32_t sum = 0;
        // The factor makes the sum depend on the order of the bytes, so swapped sectors change it.
        // Overflow just wraps, as the type is unsigned.
        for (const uint8_t byte : buffer)
            sum = sum * 31 + byte;
        text += " read " + std::to_string(read) + " " + std::to_string(done) + " sum " +
                std::to_string(sum) + "\n";
    }
    return text;
}

TEST_F(CSSFileTest, ReadOnlyFilesFindListAndReadTheirEntriesAsWritableOnesDo)
{
    // Thousands of entries and dozens of FAT sectors: far more than the few
    // sectors a read-only file keeps, so nearly every lookup reads from disk.
    constexpr int kStorages = 420;
    Create();
    std::vector<std::string> streams;
    std::map<std::string, std::vector<uint8_t>> contents;
    for (int s = 0; s < kStorages; ++s) {
        // 7919 shares no factor with 420, so each number from 0 to 419 comes up exactly once, but
        // in a scattered order that spreads neighbouring names over the directory.
        const std::string storage = "/mol" + std::to_string((s * 7919) % kStorages);
        for (const auto& [name, size] : {std::pair{"Geometry", 5000}, {"Output", 1500},
                                         {"Log", 64}, {"Properties", 700}, {"Empty", 0}}) {
            const std::string path = storage + "/" + name;
            const int32_t id = Open(path, 15);
            ASSERT_GT(id, 0) << path;
            const std::vector<uint8_t> data =
                Pattern(static_cast<size_t>(size + s % 5), static_cast<uint32_t>(s));
            Write(id, 0, data);
            contents[path] = data;
            if (s % 50 == 0)
                streams.push_back(path);
        }
    }
    m_file.Close();
    std::array<uint8_t, 128> entry{};
    // The lookup fails at a different step in each: missing storage, missing stream, missing entry
    // in the root, and a path that goes on below a stream.
    for (const char* missing : {"/mol9999/Geometry", "/mol1/Nothing", "/nothing", "/mol1/Log/x"})
        streams.push_back(missing);

    const std::string readOnly = ReadingResults(m_path, "r", streams);
    EXPECT_EQ(readOnly, ReadingResults(m_path, "r+", streams));
    // Pins the listing itself and not only the agreement of the modes, which could both be wrong.
    // The names come by length, from Log to Properties.
    EXPECT_NE(readOnly.find("mol419: 1 Log Empty Output Geometry Properties\n"), std::string::npos)
        << readOnly.substr(readOnly.find("storages"), 2000);

    Reopen("r+");
    std::vector<std::array<uint8_t, 128>> heldEntries;
    // Entries are gathered until the index runs past the directory, unused ones included, and
    // serve as the reference for the read-only pass.
    for (uint32_t i = 0; m_file.GetDirEntry(i, entry) == 1; ++i)
        heldEntries.push_back(entry);
    ASSERT_GT(heldEntries.size(), 5u * kStorages);
    Reopen("r");
    for (uint32_t i = 0; i < heldEntries.size(); ++i) {
        ASSERT_EQ(m_file.GetDirEntry(i, entry), 1) << i;
        ASSERT_EQ(entry, heldEntries[i]) << i;
    }
    EXPECT_EQ(m_file.GetDirEntry(static_cast<uint32_t>(heldEntries.size()), entry), -1);
    // Every stream, in an order that jumps around the directory and the FAT.
    for (auto it = contents.rbegin(); it != contents.rend(); ++it) {
        const int32_t id = Open(it->first, kAccessRead);
        ASSERT_GT(id, 0) << it->first;
        ASSERT_EQ(ReadAll(id), it->second) << it->first;
    }
}

// ----- damaged files ------------------------------------------------------------------------

// Every public call on a damaged file ends with a result: no crash, hang or
// stray access (the sanitizers watch the last).
void ExerciseDamagedFile(const std::string& path)
{
    CSSFile file;
    const int result = file.OpenCompoundFile(path, "r+", 9);
    // A file that carries the in-use marker is open as well, so it goes through the same calls.
    // Any other result leaves nothing to call.
    if (result != OPEN_OK && result != OPEN_IN_USE)
        return;
    std::vector<std::string> names;
    (void)file.ListStorages("", names);
    (void)file.ListStreams("", names);
    (void)file.ListStreams("/S", names);
    for (const char* name : {"/S/big", "/S/small", "/top", "/S", "/new", "/S/new"}) {
        // The index is passed on even when it is negative. For each name the order is read, write
        // and only then truncate, so that reads and writes meet the damaged chain before the last
        // call can release it.
        const int32_t id = file.OpenStream(name, 12);
        std::vector<uint8_t> buffer(70000);
        uint32_t done = 0;
        (void)file.ReadStream(id, 0, buffer.data(), static_cast<uint32_t>(buffer.size()), done);
        EXPECT_LE(done, buffer.size());
        (void)file.ReadStream(id, 5000, buffer.data(), 100, done);
        (void)file.WriteStream(id, 100, buffer.data(), 5000, done);
        (void)file.WriteStream(id, 0, buffer.data(), 10, done);
        (void)file.GetStreamSize(id);
        (void)file.OpenStream(name, 15);
    }
    (void)file.OpenStream("/made/here", 15);
    (void)file.RemoveEntry("/top");
    (void)file.RemoveTree("/S");
}

TEST_F(CSSFileTest, AWalkOfADamagedStorageFailsBeforeItsFirstName)
{
    Create();
    for (const char* name : {"/A", "/BB", "/CCC"})
        ASSERT_EQ(m_file.CreateStorage(name), 1) << name;
    uint32_t last = 0; // sorts last: its right link will lead outside the directory
    // The four entries of the first directory sector are the root and the three storages, so CCC
    // is among indices 1 to 3.
    for (uint32_t i = 1; i < 4; ++i) {
        if (NameOf(Entry(static_cast<int32_t>(i))) == "CCC")
            last = i;
    }
    ASSERT_NE(last, 0u);
    m_file.Close();
    std::vector<uint8_t> bytes = ReadFileBytes(m_path);
    // Offset 72 is the right link, and 100000 lies far past the directory. A and BB sort before
    // CCC, so a walk that checked links only on the way would hand out two names before failing.
    PutLe32(bytes, CRawCompoundFile(m_path).Offset(1) + 128 * last + 72, 100000);
    WriteFileBytes(m_path, bytes);
    for (const char* mode : {"r", "r+"}) {
        SCOPED_TRACE(mode);
        CSSFile file;
        ASSERT_EQ(file.OpenCompoundFile(m_path, mode, 9), OPEN_OK);
        EXPECT_EQ(ListedStorages(file, ""), "-1");
        EXPECT_EQ(WalkedStorages(file, ""), "-1");
    }
}

// A directory whose storage holds itself, with entries of type 0xFF, once
// opened, lost the streams below the loop to the next stream added.
TEST_F(CSSFileTest, DirectoryThatLoopsOrHoldsUnknownTypesIsRefused)
{
    const std::vector<uint8_t> fixture =
        ReadFileBytes(QUORVAT_TEST_DATA_DIR "/compound/storage-holding-itself.cfb");
    ASSERT_FALSE(fixture.empty());
    WriteFileBytes(m_path, fixture);
    // Both modes must agree on the refusal, although a read-only file reads its directory only as
    // needed.
    for (const char* mode : {"r", "r+"}) {
        SCOPED_TRACE(mode);
        CSSFile file;
        EXPECT_EQ(file.OpenCompoundFile(m_path, mode, 9), OPEN_FAILED);
    }
    EXPECT_EQ(ReadFileBytes(m_path), fixture) << "a refused file is left as it was";
}

TEST_F(CSSFileTest, DamagedFilesFailCleanly)
{
    Create();
    const int32_t big = Open("/S/big", 15);
    Write(big, 0, Pattern(9000, 1));
    const int32_t small = Open("/S/small", 15);
    Write(small, 0, Pattern(300, 1));
    const int32_t top = Open("/top", 15);
    Write(top, 0, Pattern(10, 1));
    const uint32_t bigStart = StartOf(big);
    const uint32_t smallStart = StartOf(small);
    uint32_t storage = 0;
    // The storage was created on the way to /S/big, so its index was never returned and has to be
    // looked up by name.
    for (uint32_t i = 1; i < 8; ++i) {
        if (NameOf(Entry(static_cast<int32_t>(i))) == "S")
            storage = i;
    }
    ASSERT_NE(storage, 0u);
    m_file.Close();
    const std::vector<uint8_t> good = ReadFileBytes(m_path);
    const CRawCompoundFile raw(m_path);
    const size_t fat = raw.Offset(raw.m_fatSectors[0]);
    const size_t dir = raw.Offset(1);
    const size_t miniFat = raw.Offset(Le32(good, 60));
    const uint32_t container = Le32(good, dir + 116);
    // An entry's place wherever its directory sector is (four entries a sector).
    const std::vector<uint32_t> dirChain = raw.Chain(Le32(good, 48));
    auto entryAt = [&](int32_t index) {
        const auto i = static_cast<size_t>(index);
        return raw.Offset(dirChain.at(i / 4)) + 128 * (i % 4);
    };

    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        // False demands that the open is refused. True makes no demand on the open itself; such a
        // case counts through the comparison of the two modes and the calls made afterwards.
        bool opens;
    };
    const std::vector<Case> cases = {
        {"looping FAT chain", [&](auto& b) { PutLe32(b, fat + 4 * (bigStart + 3), bigStart); },
         true},
        {"chain into a FAT sector", [&](auto& b) { PutLe32(b, fat + 4 * bigStart, 0); }, true},
        {"chain out of range", [&](auto& b) { PutLe32(b, fat + 4 * bigStart, 0x00FFFFFF); }, true},
        {"chain to a free sector", [&](auto& b) { PutLe32(b, fat + 4 * bigStart, 120); }, true},
        {"chain into the directory", [&](auto& b) { PutLe32(b, fat + 4 * bigStart, 1); }, true},
        {"mini container on a free sector",
         [&](auto& b) { PutLe32(b, fat + 4 * container, kFree); }, true},
        {"mini container into the directory", [&](auto& b) { PutLe32(b, dir + 116, 1); }, true},
        {"mini container out of range", [&](auto& b) { PutLe32(b, dir + 116, 0x00FFFFFF); }, true},
        {"chain to a table's own sector marked free",
         [&](auto& b) {
             // Two changes are needed: with its entry marked free, the FAT sector no longer gives
             // itself away by its mark, and the stream's chain is then led into it.
             PutLe32(b, fat + 4 * raw.m_fatSectors[0], kFree);
             PutLe32(b, fat + 4 * bigStart, raw.m_fatSectors[0]);
         },
         true},
        {"looping mini chain",
         [&](auto& b) { PutLe32(b, miniFat + 4 * (smallStart + 2), smallStart); }, true},
        {"mini chain out of range", [&](auto& b) { PutLe32(b, miniFat + 4 * smallStart, 5000000); },
         true},
        {"stream size beyond the file",
         [&](auto& b) { PutLe32(b, dir + 128 * big + 120, 0x7FFFFFF0); }, true},
        {"mini size beyond the mini stream",
         [&](auto& b) { PutLe32(b, dir + 128 * small + 120, 4000); }, true},
        {"start sector out of range",
         [&](auto& b) { PutLe32(b, dir + 128 * big + 116, 0x3FFFFFF0); }, true},
        // An entry reached twice or of a type the format does not know
        // would give paths that loop or two paths to one chain.
        {"sibling loop",
         [&](auto& b) {
             PutLe32(b, entryAt(top) + 68, static_cast<uint32_t>(top));
             PutLe32(b, entryAt(top) + 72, static_cast<uint32_t>(top));
         },
         false},
        {"child loop", [&](auto& b) { PutLe32(b, dir + 128 * storage + 76, storage); }, false},
        {"storage holding the root",
         [&](auto& b) { PutLe32(b, entryAt(static_cast<int32_t>(storage)) + 76, 0); }, false},
        {"stream also a child of a storage",
         [&](auto& b) {
             PutLe32(b, entryAt(static_cast<int32_t>(storage)) + 76, static_cast<uint32_t>(top));
         },
         false},
        {"entry of type 0xFF", [&](auto& b) { b[entryAt(top) + 66] = 0xFF; }, false},
        {"empty entry in the tree", [&](auto& b) { b[entryAt(top) + 66] = 0; }, false},

        {"link out of range", [&](auto& b) { PutLe32(b, dir + 128 * top + 72, 100000); }, true},
        {"huge name length",
         [&](auto& b) {
             b[dir + 128 * top + 64] = 0xFF;
             b[dir + 128 * top + 65] = 0xFF;
         },
         true},
        {"mini cut-off of zero", [&](auto& b) { PutLe32(b, 56, 0); }, true},
        {"mini cut-off huge", [&](auto& b) { PutLe32(b, 56, 0xFFFFFFFF); }, true},
        {"no directory", [&](auto& b) { PutLe32(b, 48, kEnd); }, false},
        {"directory out of range", [&](auto& b) { PutLe32(b, 48, 0x7FFFFF); }, false},
        {"directory loops", [&](auto& b) { PutLe32(b, fat + 4, 1); }, false},
        {"directory into the FAT", [&](auto& b) { PutLe32(b, fat + 4, raw.m_fatSectors[0]); },
         false},
        {"directory cut by a free link", [&](auto& b) { PutLe32(b, fat + 4, kFree); }, false},
        {"root not first", [&](auto& b) { b[dir + 66] = 1; }, false},
        {"FAT count huge", [&](auto& b) { PutLe32(b, 44, 0x10000000); }, false},
        {"FAT count zero", [&](auto& b) { PutLe32(b, 44, 0); }, false},
        {"mini-FAT count huge", [&](auto& b) { PutLe32(b, 64, 0x10000000); }, false},
        {"DIFAT missing",
         [&](auto& b) {
             // A count of 3 needs the slots at 76, 80 and 84. The second now points far past the
             // end of the file.
             PutLe32(b, 44, 3);
             PutLe32(b, 80, 0x7FFFFFF);
         },
         false},
        {"truncated", [&](auto& b) { b.resize(600); }, true},
        {"header only", [&](auto& b) { b.resize(512); }, false},
        {"half a header", [&](auto& b) { b.resize(300); }, false},
    };
    const std::vector<std::string> streams = {"/S/big", "/S/small", "/top", "/S", "/none"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the good bytes again, so damage does not add up.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        WriteFileBytes(m_path, bytes);
        CSSFile probe;
        const int result = probe.OpenCompoundFile(m_path, "r", 9);
        if (!c.opens) {
            EXPECT_EQ(result, OPEN_FAILED);
        }
        // Must come before the comparison: while this object holds the file, other objects would
        // get OPEN_LOCKED and two equal refusals would prove nothing.
        probe.Close();
        // A file read through its tables on disk fails exactly where one
        // held in memory does.
        EXPECT_EQ(ReadingResults(m_path, "r", streams), ReadingResults(m_path, "r+", streams));
        // Comes last because it writes to the file, removing and creating entries, while the
        // comparison above needs the damage as it was made.
        ExerciseDamagedFile(m_path);
    }
    // The damaged reads report failure rather than made-up data.
    std::vector<uint8_t> bytes = good;
    PutLe32(bytes, fat + 4 * (bigStart + 3), bigStart);
    // The raised size makes the read at one megabyte lie inside the stream. With the true size of
    // 9000 it would count as a read past the end, which succeeds with no bytes, and the loop would
    // not be met.
    PutLe32(bytes, dir + 128 * big + 120, 0x7FFFFFF0);
    WriteFileBytes(m_path, bytes);
    ASSERT_EQ(m_file.OpenCompoundFile(m_path, "r", 9), OPEN_OK);
    std::vector<uint8_t> buffer(100);
    uint32_t done = 0;
    EXPECT_EQ(m_file.ReadStream(big, 1 << 20, buffer.data(), 100, done), -1);
    EXPECT_EQ(done, 0u);
    m_file.Close();
    buffer.resize(300);
    // A broken small stream fails to read whether the mini-FAT is held
    // (writable) or read from the file when needed (read-only).
    constexpr uint32_t kFreeMini = 100;
    // The cases below lead a chain to mini sector 100, which proves something only if the table
    // has that entry and marks it free.
    ASSERT_EQ(raw.m_miniFat.at(kFreeMini), kCfFreeSect);
    // Each pair names the mini sector whose link is overwritten and the value it gets. The second
    // value equals the table's length and is thus the first index that no longer exists. The last
    // case marks the stream's own first sector as free.
    const std::pair<const char*, std::pair<uint32_t, uint32_t>> miniDamages[] = {
        {"first link out of range", {smallStart, 5000000}},
        {"last link just past the table",
         {raw.MiniChain(smallStart).back(), static_cast<uint32_t>(raw.m_miniFat.size())}},
        {"link to a free mini sector", {smallStart + 1, kFreeMini}},
        {"start on a free mini sector", {smallStart, kCfFreeSect}},
    };
    for (const auto& [name, damage] : miniDamages) {
        for (const char* mode : {"r", "r+"}) {
            SCOPED_TRACE(std::string(name) + " " + mode);
            bytes = good;
            PutLe32(bytes, miniFat + 4 * damage.first, damage.second);
            WriteFileBytes(m_path, bytes);
            ASSERT_EQ(m_file.OpenCompoundFile(m_path, mode, 9), OPEN_OK);
            EXPECT_EQ(m_file.ReadStream(small, 0, buffer.data(), 300, done), -1);
            // The damage touches links of the other stream only, so it must not stop this one,
            // although both share the mini stream and its table.
            EXPECT_EQ(ReadAll(top), Pattern(10, 1)) << "a sound small stream still reads";
            m_file.Close();
        }
    }
}

TEST_F(CSSFileTest, DamagedChainsAreNeitherWrittenNorTruncated)
{
    Create();
    const int32_t big = Open("/big", 15);
    Write(big, 0, Pattern(9000, 1));
    const int32_t small = Open("/small", 15);
    Write(small, 0, Pattern(300, 1));
    // Freed mini sectors that the mini stream still covers.
    Write(Open("/gone", 15), 0, Pattern(100, 1));
    ASSERT_EQ(m_file.RemoveEntry("/gone"), 1);
    m_file.Close();
    const std::vector<uint8_t> good = ReadFileBytes(m_path);
    const CRawCompoundFile raw(m_path);
    const size_t dir = raw.Offset(1);
    const size_t fat = raw.Offset(raw.m_fatSectors[0]);
    const uint32_t miniFatSector = Le32(good, 60);
    const size_t miniFat = raw.Offset(miniFatSector);
    const uint32_t container = Le32(raw.DirEntry(0), 116);
    const uint32_t bigStart = Le32(raw.DirEntry(static_cast<uint32_t>(big)), 116);
    const uint32_t smallStart = Le32(raw.DirEntry(static_cast<uint32_t>(small)), 116);
    const uint32_t freeSector = static_cast<uint32_t>(raw.m_fat.size() - 1);
    ASSERT_EQ(raw.m_fat[freeSector], kFree);
    // The search gives the lowest free mini sector, which is where the removed /gone left its
    // place.
    const uint32_t freeMini = static_cast<uint32_t>(
        std::find(raw.m_miniFat.begin(), raw.m_miniFat.end(), kFree) - raw.m_miniFat.begin());
    // The free mini sector must lie inside the mini stream. Past its end it would be out of range
    // anyway, and the case would not show that the free mark itself is noticed.
    ASSERT_LT((freeMini + 1) * 64, Le32(raw.DirEntry(0), 120));
    ASSERT_GT(raw.Chain(bigStart).size(), 3u);
    ASSERT_GT(raw.MiniChain(smallStart).size(), 2u);

    struct Case
    {
        const char* name;
        int32_t id;
        size_t at; // where the damaged link lies
        uint32_t link;
    };
    const size_t bigEntry = dir + 128 * static_cast<uint32_t>(big) + 116;
    const size_t smallEntry = dir + 128 * static_cast<uint32_t>(small) + 116;
    // The FAT entry of the chain's second sector, so that start and first link are still sound and
    // the damage shows only further along the chain.
    const size_t bigSecond = fat + 4 * raw.Chain(bigStart)[1];
    const Case cases[] = {
        {"start in the FAT sector", big, bigEntry, raw.m_fatSectors[0]},
        {"start on a free sector", big, bigEntry, freeSector},
        {"start in the directory", big, bigEntry, 1},
        {"start in the mini-FAT", big, bigEntry, miniFatSector},
        {"start in the mini stream", big, bigEntry, container},
        {"start on a free mini sector", small, smallEntry, freeMini},
        {"later link into the FAT sector", big, bigSecond, raw.m_fatSectors[0]},
        {"later link to a free sector", big, bigSecond, freeSector},
        {"later link into the directory", big, bigSecond, 1},
        {"later link into the mini-FAT", big, bigSecond, miniFatSector},
        {"later link into the mini stream", big, bigSecond, container},
        {"later link to a free mini sector", small, miniFat + 4 * raw.MiniChain(smallStart)[1],
         freeMini},
    };
    const std::vector<uint8_t> data(9000, 0xAA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        PutLe32(bytes, c.at, c.link);
        WriteFileBytes(m_path, bytes);
        Reopen();
        // The length equals the stream's size, so the write reaches the whole chain without having
        // to grow it.
        const uint32_t length = c.id == big ? 9000 : 300;
        uint32_t done = 0;
        EXPECT_EQ(m_file.WriteStream(c.id, 0, data.data(), length, done), -1);
        EXPECT_EQ(done, 0u);
        // Opening with truncation would release the chain's sectors. On a damaged chain that could
        // free sectors of a table or of another stream, so the open fails with -7.
        EXPECT_EQ(m_file.OpenStream(c.id == big ? "/big" : "/small", 15), -7);
        m_file.Close();
        // Compared after the close, so anything that closing might still write is covered too.
        EXPECT_TRUE(ReadFileBytes(m_path) == bytes) << "no byte of the file changed";
    }
}

// ----- calls cut short -------------------------------------------------------------------

// Every stream of an open file by path, with its bytes.
std::map<std::string, std::vector<uint8_t>> AllStreams(CSSFile& file,
                                                       const std::string& storage = "")
{
    // Collects the contents of a storage and, by calling itself, of the storages below it.
    // Failures do not stop it but leave marks in the map, so a damaged file compares unequal to a
    // sound one.
    std::map<std::string, std::vector<uint8_t>> streams;
    std::vector<std::string> names;
    if (file.ListStreams(storage, names) != 1)
        return {{"<unlisted " + storage + ">", {}}};
    for (const std::string& name : names) {
        const std::string path = storage + "/" + name;
        const int32_t id = file.OpenStream(path, kAccessRead);
        const int64_t size = file.GetStreamSize(id);
        std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
        uint32_t done = 0;
        if (id < 0 ||
            file.ReadStream(id, 0, bytes.data(), static_cast<uint32_t>(bytes.size()), done) != 1 ||
            done != bytes.size())
            bytes = {0xEE}; // unreadable
        streams[path] = bytes;
    }
    names.clear();
    if (file.ListStorages(storage, names) != 1)
        return {{"<unlisted " + storage + ">", {}}};
    for (const std::string& name : names) {
        // A storage gets an entry of its own, with a slash at the end and no bytes. Without it, an
        // empty storage that appeared or vanished would not change the map.
        streams[storage + "/" + name + "/"] = {};
        for (auto& [path, bytes] : AllStreams(file, storage + "/" + name))
            streams[path] = std::move(bytes);
    }
    return streams;
}

// Runs change (one engine call that may grow the file, or a read-only call
// and one such call) on the file in a child process whose files may not
// grow past limit bytes; 1 when the change reported success, 0 failure.
int RunCutShort(const std::string& path, rlim_t limit, const std::function<bool(CSSFile&)>& change)
{
    return RunInChild([&]() {
        // The default action of this signal would end the child. Ignored, it lets the write return
        // an error that the engine can handle.
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
        // Soft and hard limit are both set. This has to happen in the child, since a lowered hard
        // limit cannot be raised again without privileges and would stay on the test process.
        const rlimit cap{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &cap) != 0)
            return 2;
        CSSFile file;
        // 2 and 3 stand for a failed setup and differ from the 0 and 1 of the change itself, so
        // the caller can tell them apart.
        if (file.OpenCompoundFile(path, "r+", 9) != OPEN_OK)
            return 3;
        return change(file) ? 1 : 0;
    });
}

TEST_F(CSSFileTest, CallsCutShortLeaveTheFileAsItWas)
{
    Create();
    Write(Open("/small", 15), 0, Pattern(300, 1));
    Write(Open("/S/big", 15), 0, Pattern(9000, 2));
    Write(Open("/S/edge", 15), 0, Pattern(4000, 3));
    ASSERT_GE(Open("/new", 15), 0);
    m_file.Close();
    const std::vector<uint8_t> base = ReadFileBytes(m_path);
    Reopen("r");
    const auto before = AllStreams(m_file);
    m_file.Close();

    const auto write = [](const char* path, size_t size, uint32_t seed) {
        return [=](CSSFile& file) {
            const std::vector<uint8_t> data = Pattern(size, seed);
            uint32_t done = 0;
            // All access flags but truncation, so the stream keeps its bytes and the write at its
            // present size appends to them.
            const int32_t id = file.OpenStream(path, 15 & ~kAccessTruncate);
            return id >= 0 &&
                   file.WriteStream(id, static_cast<uint32_t>(file.GetStreamSize(id)), data.data(),
                                    static_cast<uint32_t>(data.size()), done) == 1;
        };
    };
    struct Case
    {
        const char* name;
        std::function<bool(CSSFile&)> change;
    };
    // The sizes pick what has to grow. /S/big reaches 209000 bytes, or 409 sectors, more than the
    // 128 of one FAT sector. /S/edge goes from 4000 to 4500 and so passes the cut-off at 4096,
    // while /small ends at 3300 and stays below it. The eight nested storages need more entries
    // than the directory has free.
    const Case cases[] = {
        // 200 KB need FAT sectors beyond the first.
        {"FAT grows", write("/S/big", 200000, 4)},
        {"empty stream, FAT grows", write("/new", 150000, 5)},
        {"mini stream leaves the mini stream", write("/S/edge", 500, 6)},
        {"mini-FAT and mini stream grow", write("/small", 3000, 7)},
        {"directory grows",
         [](CSSFile& file) { return file.CreateStorage("/D1/D2/D3/D4/D5/D6/D7/D8") == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The change made in full, to tell a completed call from a failed one.
        WriteFileBytes(m_path, base);
        // Run without a limit first: this gives the content a completed call must show and the
        // full size from which the cut points are derived.
        ASSERT_EQ(RunCutShort(m_path, RLIM_INFINITY, c.change), 1);
        Reopen("r");
        const auto after = AllStreams(m_file);
        m_file.Close();
        const rlim_t full = ReadFileBytes(m_path).size();
        bool failedOnce = false;
        // About 25 cut points from below the old end to past the new one.
        const rlim_t first = base.size() > 700 ? base.size() - 700 : 0;
        // The division binds tighter than the |, so the quotient is made odd. An odd step shifts
        // each cut point against the 512-byte sector borders and does not hit the same place in
        // every sector.
        const rlim_t step = std::max<rlim_t>(97, (full + 512 - first) / 25 | 1);
        for (rlim_t limit = first; limit <= full + 512; limit += step) {
            SCOPED_TRACE(limit);
            WriteFileBytes(m_path, base);
            const int result = RunCutShort(m_path, limit, c.change);
            // Rules out the setup codes 2 and 3, which would otherwise pass for a call that
            // failed.
            ASSERT_TRUE(result == 0 || result == 1) << result;
            failedOnce = failedOnce || result == 0;
            CSSFile reopened;
            ASSERT_EQ(reopened.OpenCompoundFile(m_path, "r", 9), OPEN_OK);
            // Nothing in between is allowed: a reported success must show the whole change and a
            // reported failure none of it. Streams are compared and not file bytes, so sectors
            // left over at the end of the file do not count.
            EXPECT_TRUE(AllStreams(reopened) == (result == 1 ? after : before));
        }
        // If every limit had let the change through, the comparisons above would have tested only
        // completed calls.
        EXPECT_TRUE(failedOnce) << "some limit cut the call short";
    }
}

TEST_F(CSSFileTest, NewFileThatCannotBeWrittenWholeIsNotOpened)
{
    // A new file is 1536 bytes: header, FAT sector, directory sector.
    for (rlim_t limit = 0; limit <= 1600; limit += 200) {
        SCOPED_TRACE(limit);
        const int result = RunInChild([&]() {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit cap{limit, limit};
            CSSFile file;
            return setrlimit(RLIMIT_FSIZE, &cap) == 0 &&
                           file.OpenCompoundFile(m_path, "w", 9) == OPEN_OK
                       ? 1
                       : 0;
        });
        // Only the limit of 1600 leaves room for all 1536 bytes. At 1400 the header and the FAT
        // sector fit, but the directory sector from 1024 to 1535 does not.
        EXPECT_EQ(result, limit >= 1536 ? 1 : 0);
        if (result == 1) {
            CSSFile reopened;
            EXPECT_EQ(reopened.OpenCompoundFile(m_path, "r", 9), OPEN_OK);
        }
        ::unlink(m_path.c_str());
    }
}

} // namespace
