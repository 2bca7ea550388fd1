/*
 * Checks the density surface file format by writing surfaces, reading them back and comparing raw
 * bytes. Most tests fill a CIsoSurface, pass it through WriteDensityFile into a stream and compare
 * the result with hand-computed sizes, hand-built big-endian bytes or a second surface loaded by
 * ReadMesh. The layout they share is a 150-byte header, 20 bytes for the atoms as written, then
 * the phases, with one value per vertex after a single-phase mesh. ReadDensityHeader and
 * PatchDensityHeader work on the display block at bytes 16-29, apart from the mesh. A swapped
 * orbital therefore needs its header read before its mesh on the same stream.
 */
#include "core/surfaces/DensityFile.h"

#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/SSFile.h"
#include "core/surfaces/IsoSurface.h"

#include "ChildProcess.h"
#include "FileContents.h"
#include "MeshFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

std::string Written(const CIsoSurface& surface)
{
    // The helper returns a value, so it uses EXPECT_TRUE: the ASSERT macros return without a value
    // and compile only in void functions.
    CStream out;
    EXPECT_TRUE(out.OpenMemory());
    WriteDensityFile(surface, out);
    return MemoryBytes(out);
}

// Reads the bytes into a fresh surface of the request.
bool ReadInto(CIsoSurface& surface, std::string bytes, CMsgStack& messages)
{
    // The by-value bytes outlive the stream, which is destroyed first. This loads the mesh alone;
    // a test that needs the stored swap flag or display settings must call ReadDensityHeader
    // itself before ReadMesh.
    CStream in;
    EXPECT_TRUE(OpenBytes(in, bytes));
    return surface.ReadMesh(in, messages);
}

// A surface to write: its request, kind and the strip length of each phase.
struct CWrittenCase
{
    const char* request;
    bool orbital;
    // For a single-phase surface this is the total vertex count, which the tests split over two
    // strips, so 7 becomes 4 and 3. For an orbital it is the length of the phase's one strip.
    int positive;
    int negative;
};

// Compares bit patterns, because a NaN is unequal to itself under float comparison and 0.0 equals
// -0.0. The empty check keeps memcmp from receiving the null pointer that data() may return for an
// empty vector.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

} // namespace

TEST(WriteDensityFile, FileSizesFollowTheLayout)
{
    CIsoSurface single("s", "SURFACE=DENSITY PROPERTY=ELPOT completed", "Graphic1", nullptr,
                       nullptr, nullptr, nullptr);
    FillSingle(single, {4, 3});
    // 150 header + 20 atoms + 4 strip count + 2 * 4 lengths + 4 vertex count + 7 * 24 positions
    // and normals + 7 * 4 values = 382.
    EXPECT_EQ(Written(single).size(), 382u);

    CIsoSurface orbital("o", "SURFACE=HOMO completed", "Graphic2", nullptr, nullptr, nullptr,
                        nullptr);
    FillOrbital(orbital, 5, 6);
    // After the first 170 bytes each phase takes 12 bytes of counts and length plus 24 per vertex:
    // 132 for 5 vertices and 156 for 6, giving 458. An orbital carries no values.
    EXPECT_EQ(Written(orbital).size(), 458u);
    // One phase without strips carries no vertex count.
    FillOrbital(orbital, 5, 0);
    // The strip count of the empty phase stays, so the loss is one length, one vertex count and 6
    // vertices of 24 bytes.
    EXPECT_EQ(Written(orbital).size(), 458u - (4 + 4 + 6 * 24));
}

TEST(WriteDensityFile, HeaderHoldsTagDisplayBlockAndRequest)
{
    CIsoSurface surface("s", "PROPERTY=|HOMO{-1}| SURFACE=DENSITY completed", "Graphic1", nullptr,
                        nullptr, nullptr, nullptr);
    FillSingle(surface, {3});
    // These settings become letters: style 4 is T and property 1 is D, after N for not swapped and
    // D for displayed.
    surface.m_style = 4;
    surface.m_property = 1;
    surface.m_display = true;
    std::string bytes = Written(surface);
    EXPECT_EQ(bytes.substr(0, 10), "su_marchPC");
    EXPECT_EQ(bytes.substr(10, 6), std::string(6, '\0'));
    // With no user range set, byte 20 and the eight range bytes after it stay zero.
    EXPECT_EQ(bytes.substr(16, 14), std::string("NDTD") + std::string(10, '\0'));
    // The request starts at byte 30 and ends with a zero byte, so it can be compared as a C
    // string. The braces around the orbital offset are dropped in the file.
    EXPECT_STREQ(bytes.c_str() + 30, "PROPERTY=|HOMO-1| SURFACE=DENSITY completed");

    const float low = -0.5f;
    const float high = 0.5f;
    surface.SetPropertyRange(&low, &high);
    surface.m_swapped = true;
    surface.m_display = false;
    surface.m_style = 5;
    surface.m_property = -1;
    bytes = Written(surface);
    // M at byte 20 marks a user range, followed by the limits as big-endian floats: -0.5 is BF 00
    // 00 00 and 0.5 is 3F 00 00 00. The explicit length 14 is needed because the literal contains
    // zero bytes, at which the string would otherwise end.
    EXPECT_EQ(bytes.substr(16, 14), std::string("SNCXM\xBF\0\0\0\x3F\0\0\0\0", 14));

    surface.m_request = "SURFACE=DENSITY " + std::string(200, 'v');
    bytes = Written(surface);
    // The request is 216 characters long, but its field has 120 bytes. It is cut to 119 so that
    // the terminator still fits at byte 149, the last of the header.
    EXPECT_EQ(std::strlen(bytes.c_str() + 30), 119u);
    EXPECT_EQ(bytes[149], '\0');
}

TEST(WriteDensityFile, ReadBackBitForBit)
{
    const CWrittenCase cases[] = {
        {"SURFACE=DENSITY PROPERTY=ELPOT completed", false, 7, 0},
        {"SURFACE=HOMO completed", true, 5, 6},
        {"SURFACE=HOMO completed", true, 0, 6}, // a phase without strips
        {"SURFACE=LUMO completed", true, 4, 0},
        {"SURFACE=DENSITY completed", false, 0, 0},
    };
    for (const CWrittenCase& c : cases) {
        SCOPED_TRACE(std::string(c.request) + " " + std::to_string(c.positive));
        CIsoSurface written("s", c.request, "Graphic1", nullptr, nullptr, nullptr, nullptr);
        if (c.orbital)
            FillOrbital(written, c.positive, c.negative);
        else
            FillSingle(written, c.positive ? std::vector<int32_t>{4, 3} : std::vector<int32_t>{});
        // One value per vertex; a mesh entry is six floats, three for the position and three for
        // the normal. The NaN below checks that such a value survives the round trip, which only a
        // bitwise comparison can show.
        written.m_potential.resize(written.m_posMesh.size() / 6);
        if (!written.m_potential.empty())
            written.m_potential[0] = std::numeric_limits<float>::quiet_NaN();
        CIsoSurface read("r", c.request, "Graphic1", nullptr, nullptr, nullptr, nullptr);
        CMsgStack messages;
        ASSERT_TRUE(ReadInto(read, Written(written), messages));
        EXPECT_EQ(messages.Count(), 0u);
        EXPECT_EQ(read.m_meshType, written.m_meshType);
        EXPECT_EQ(read.m_posIndex, written.m_posIndex);
        EXPECT_EQ(read.m_negIndex, written.m_negIndex);
        EXPECT_TRUE(SameBits(read.m_posMesh, written.m_posMesh));
        EXPECT_TRUE(SameBits(read.m_negMesh, written.m_negMesh));
        // The file of an orbital has no values, so there is nothing to compare for those cases.
        if (!c.orbital) {
            EXPECT_TRUE(SameBits(read.m_potential, written.m_potential));
            EXPECT_EQ(read.m_meshColor.size(), read.m_posMesh.size() / 6);
        }
    }
}

namespace {

// One phase as the format lays it out: strip count, lengths and, when there
// are strips, the vertex count, all positions, then all normals.
void PutPhase(CBigEndianBytes& bytes, const std::vector<int32_t>& strips,
              const std::vector<float>& mesh)
{
    bytes.Int(static_cast<int32_t>(strips.size()));
    for (const int32_t length : strips)
        bytes.Int(length);
    if (strips.empty())
        return;
    bytes.Int(static_cast<int32_t>(mesh.size() / 6));
    // In memory each vertex is six floats in a row, but the file separates them: part 0 emits
    // every position and part 3 every normal. Vertex 1, for example, gives floats 6-8 in the first
    // pass and 9-11 in the second.
    for (size_t part = 0; part < 6; part += 3)
        for (size_t v = 0; v < mesh.size(); v += 6)
            bytes.Floats({mesh[v + part], mesh[v + part + 1], mesh[v + part + 2]});
}

} // namespace

TEST(WriteDensityFile, BodyIsLaidOutExactly)
{
    // Sizes on both sides of the writer's small and large blocks.
    const CWrittenCase cases[] = {
        {"SURFACE=DENSITY PROPERTY=ELPOT completed", false, 7, 0},
        {"SURFACE=DENSITY PROPERTY=ELPOT completed", false, 6007, 0},
        {"SURFACE=HOMO completed", true, 5, 6},
        {"SURFACE=HOMO completed", true, 0, 2731},
        {"SURFACE=LUMO completed", true, 9001, 1},
        // Large enough for the writer's 2 MB blocks, and more than one.
        {"SURFACE=DENSITY PROPERTY=ELPOT completed", false, 90001, 0},
        {"SURFACE=HOMO completed", true, 50000, 40000},
        // A phase of several blocks, then one of a single block.
        {"SURFACE=HOMO completed", true, 100000, 3000},
    };
    for (const CWrittenCase& c : cases) {
        SCOPED_TRACE(std::string(c.request) + " " + std::to_string(c.positive));
        CIsoSurface surface("s", c.request, "Graphic1", nullptr, nullptr, nullptr, nullptr);
        if (c.orbital) {
            FillOrbital(surface, c.positive, c.negative);
        } else {
            // Two strips whose lengths add up to the vertex count: 6007 becomes 6004 and 3.
            FillSingle(surface, {c.positive - 3, 3});
            // One vertex lacks a value: it is written as NaN.
            surface.m_potential.pop_back();
        }
        const std::string bytes = Written(surface);
        ASSERT_GE(bytes.size(), 150u);
        CBigEndianBytes expected;
        // The header is copied from the output itself, so this test judges just what follows byte
        // 150; the header has its own test above.
        expected.Text(bytes.substr(0, 150)).Atoms();
        PutPhase(expected, surface.m_posIndex, surface.m_posMesh);
        if (c.orbital) {
            PutPhase(expected, surface.m_negIndex, surface.m_negMesh);
        } else {
            expected.Floats(surface.m_potential);
            // Stands for the value removed above. The writer must still emit one value per vertex,
            // or a reader would find the run four bytes short.
            expected.Float(std::numeric_limits<float>::quiet_NaN());
        }
        ASSERT_EQ(bytes.size(), expected.Bytes().size());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both strings, which run to
        // megabytes for the large cases.
        EXPECT_TRUE(bytes == expected.Bytes());
    }
}

namespace {

// A surface whose vertex runs take several of the writer's blocks, small or
// large, or one.
struct CBlockCase
{
    const char* name;
    int positive;
    int negative;
};

const CBlockCase kBlockCases[] = {
    {"small blocks", 6007, 0},
    {"large blocks", 90001, 0},
    {"large blocks then one", 100000, 3000},
    {"one block each", 700, 300},
};

void FillBlockCase(CIsoSurface& surface, const CBlockCase& c)
{
    // A negative count above zero selects an orbital. The caller must pick the request by the same
    // condition so that it agrees with the mesh.
    if (c.negative > 0)
        FillOrbital(surface, c.positive, c.negative);
    else
        FillSingle(surface, {c.positive - 3, 3});
}

std::string StorageStreamBytes(CSSFile& file, const std::string& path)
{
    CStream in;
    EXPECT_TRUE(in.OpenStorageStream(path, "r", &file));
    std::string bytes(static_cast<size_t>(std::max(in.GetSize(), 0)), '\0');
    // Shrinks the string to what was really read, so a short read shows up as a difference from
    // the expected bytes. A negative size was already clamped to zero above.
    bytes.resize(in.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return bytes;
}

} // namespace

// Memory, a file written from a position past its start and a compound
// file's stream hold the same bytes.
TEST(WriteDensityFile, EveryKindOfStreamHoldsTheSameBytes)
{
    CTempDir dir;
    CSSFile compound;
    ASSERT_EQ(compound.OpenCompoundFile(dir / "doc.qvd", "w", 9), OPEN_OK);
    for (const CBlockCase& c : kBlockCases) {
        SCOPED_TRACE(c.name);
        CIsoSurface surface("s", c.negative > 0 ? "SURFACE=HOMO completed" : "SURFACE=DENSITY completed",
                            "Graphic1", nullptr, nullptr, nullptr, nullptr);
        FillBlockCase(surface, c);
        const std::string expected = Written(surface);

        const std::string prefix = "before the density file";
        CStream file;
        ASSERT_TRUE(file.OpenFile(dir / "mesh.bin", "w"));
        // Moves the file position off zero: the writer has to append where the stream stands and
        // not seek to an absolute offset.
        ASSERT_TRUE(file.Write(prefix.data(), static_cast<uint32_t>(prefix.size())));
        WriteDensityFile(surface, file);
        ASSERT_TRUE(file.CloseChecked());
        EXPECT_TRUE(ReadFileText(dir / "mesh.bin") == prefix + expected) << "file";

        CStream stream;
        // The same stream name is opened for each case, and the last mesh is far smaller than the
        // one before it. The comparison therefore also requires that opening for writing drops the
        // old contents.
        ASSERT_TRUE(stream.OpenStorageStream("/mesh", "w", &compound));
        WriteDensityFile(surface, stream);
        // Closed before the stream is opened again for reading, and the result is checked so that
        // a failed write is reported here.
        ASSERT_TRUE(stream.CloseChecked());
        EXPECT_TRUE(StorageStreamBytes(compound, "/mesh") == expected) << "compound file";
    }
}

// A stream that takes only part of the file reports it, wherever it stops:
// in the header, in either run of a phase of several blocks, in the values.
TEST(WriteDensityFile, AStreamCutShortReportsTheFailure)
{
    CIsoSurface surface("s", "SURFACE=DENSITY completed", "Graphic1", nullptr, nullptr, nullptr,
                        nullptr);
    FillBlockCase(surface, kBlockCases[1]);
    const std::string expected = Written(surface);
    // The counts take 16 bytes: strip count, two lengths and vertex count. Positions thus start at
    // 186, and 90001 of them at 12 bytes each put the normals at 1080198.
    const size_t positionsAt = 150 + 20 + 4 * 4;
    const size_t normalsAt = positionsAt + 12 * 90001;
    // The cuts fall in the header, after the first position, one byte before the normals, 50 bytes
    // into the normals, 7 bytes into the values (inside the second float) and one byte before the
    // end. The first size is the whole file and must succeed.
    const size_t sizes[] = {expected.size(),  100,
                            positionsAt + 12, normalsAt - 1,
                            normalsAt + 50,   expected.size() - 4 * 90001 + 7,
                            expected.size() - 1};
    CTempDir dir;
    for (const size_t size : sizes) {
        SCOPED_TRACE(size);
        const bool whole = size == expected.size();
        std::string buffer(size, '\0');
        CStream memory;
        ASSERT_TRUE(memory.AttachBuffer(buffer.data(), "w", static_cast<uint32_t>(size)));
        WriteDensityFile(surface, memory);
        // WriteDensityFile returns no result here, so CloseChecked is where a failed write becomes
        // visible.
        EXPECT_EQ(memory.CloseChecked(), whole) << "memory";
        if (whole) {
            EXPECT_TRUE(buffer == expected);
        }

        // A file up to the system's size limit.
        const std::string path = dir / "limited.bin";
        // The size limit and the signal setting apply to a whole process, so they are changed in a
        // child and leave the test process alone. Exit code 0 means a clean close, 1 a reported
        // failure and 3 a failed setup, which matches neither expectation.
        const int code = RunInChild([&] {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
            const rlimit limit{size, size};
            CStream file;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || !file.OpenFile(path, "w"))
                return 3;
            WriteDensityFile(surface, file);
            return file.CloseChecked() ? 0 : 1;
        });
        EXPECT_EQ(code, whole ? 0 : 1) << "file";
    }
}

TEST(WriteDensityFile, LargeMeshesReadBackInPieces)
{
    CIsoSurface written("s", "SURFACE=HOMO completed", "Graphic1", nullptr, nullptr, nullptr,
                        nullptr);
    FillOrbital(written, 40000, 17000);
    CIsoSurface read("r", "SURFACE=HOMO completed", "Graphic1", nullptr, nullptr, nullptr,
                     nullptr);
    CMsgStack messages;
    ASSERT_TRUE(ReadInto(read, Written(written), messages));
    EXPECT_TRUE(SameBits(read.m_posMesh, written.m_posMesh));
    EXPECT_TRUE(SameBits(read.m_negMesh, written.m_negMesh));
}

TEST(WriteDensityFile, SwappedOrbitalSurvivesRewriting)
{
    CIsoSurface surface("s", "SURFACE=HOMO completed", "Graphic1", nullptr, nullptr, nullptr,
                        nullptr);
    FillOrbital(surface, 5, 6);
    const std::vector<float> positive = surface.m_posMesh;
    // Swapping exchanges the phases in memory, so the 5-vertex mesh kept above is now the negative
    // one.
    surface.SwapPhases();
    ASSERT_TRUE(surface.m_swapped);
    // The file holds the phases as computed, with the swap letter.
    std::string bytes = Written(surface);
    EXPECT_EQ(bytes[16], 'S');
    CBigEndianBytes start;
    // One strip of 5 vertices, found at byte 170 right after the atoms: the original positive
    // phase still comes first.
    start.Int(1).Int(5);
    EXPECT_EQ(bytes.substr(170, 8), start.Bytes());

    // The second round reads what the first one rewrote. If writing failed to undo the swap, or
    // reading applied it wrongly, the phases would change places between rounds.
    for (int round = 0; round < 2; ++round) {
        CIsoSurface read("r", "SURFACE=HOMO completed", "Graphic1", nullptr, nullptr, nullptr,
                         nullptr);
        CStream in;
        ASSERT_TRUE(OpenBytes(in, bytes));
        // Supplies the swap flag before the mesh is loaded. It leaves the stream at its start,
        // where ReadMesh expects the header.
        read.ReadDensityHeader(in);
        CMsgStack messages;
        ASSERT_TRUE(read.ReadMesh(in, messages));
        EXPECT_TRUE(read.m_swapped);
        EXPECT_TRUE(SameBits(read.m_negMesh, positive)) << "round " << round;
        bytes = Written(read);
    }
}

TEST(ReadMesh, HandBuiltFiles)
{
    // Two blocks of 10 and 5 vertices append their strips, vertices and values.
    CBigEndianBytes two;
    two.Header("su_march").Atoms();
    for (const auto& [lengths, first] :
         {std::pair{std::vector<int32_t>{6, 4}, 1.0f}, std::pair{std::vector<int32_t>{5}, 20.0f}}) {
        int total = 0;
        two.Int(static_cast<int32_t>(lengths.size()));
        for (int32_t length : lengths) {
            two.Int(length);
            total += length;
        }
        two.Int(total);
        const std::vector<float> mesh = NumberedVertices(total, first);
        // Positions of the whole block first, then its normals, as in a written file; the block's
        // values follow.
        for (size_t part : {0u, 3u})
            for (int i = 0; i < total; ++i)
                for (size_t k = 0; k < 3; ++k)
                    two.Float(mesh[6 * static_cast<size_t>(i) + part + k]);
        for (int i = 0; i < total; ++i)
            two.Float(first + static_cast<float>(i));
    }
    CIsoSurface surface("s", "SURFACE=DENSITY PROPERTY=ELPOT completed", "g", nullptr, nullptr,
                        nullptr, nullptr);
    CMsgStack messages;
    ASSERT_TRUE(ReadInto(surface, two.Bytes(), messages));
    EXPECT_EQ(surface.m_posIndex, (std::vector<int32_t>{6, 4, 5}));
    ASSERT_EQ(surface.VertexCount(), 15);
    ASSERT_EQ(surface.m_potential.size(), 15u);
    // Vertex 10 is the first of the second block, whose numbering starts at 20, so both its value
    // and its x coordinate must be 20.
    EXPECT_EQ(surface.m_potential[10], 20.0f);
    EXPECT_EQ(surface.m_posMesh[6 * 10], 20.0f);
    EXPECT_EQ(surface.m_posMesh[6 * 9 + 4], 0.6f);

    // Ending right after the atoms: no strips in either phase.
    CBigEndianBytes empty;
    empty.Header("mo_march").Atoms();
    CIsoSurface orbital("o", "SURFACE=HOMO completed", "g", nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(ReadInto(orbital, empty.Bytes(), messages));
    EXPECT_EQ(orbital.m_meshType, CIsoSurface::kOrbitalMesh);
    EXPECT_TRUE(orbital.m_posIndex.empty() && orbital.m_negIndex.empty());

    // An orbital request over a one-phase file: values are made positive.
    CBigEndianBytes orbitalValues;
    // The su tag decides that there is one phase followed by values, although the request names an
    // orbital.
    orbitalValues.Header("su_march").Atoms().Int(1).Int(3).Int(3);
    for (int i = 0; i < 18; ++i)
        orbitalValues.Float(static_cast<float>(i));
    orbitalValues.Floats({-1.5f, 2.0f, -0.0f});
    CIsoSurface absolute("a", "SURFACE=HOMO PROPERTY=ELPOT completed", "g", nullptr, nullptr,
                         nullptr, nullptr);
    ASSERT_TRUE(ReadInto(absolute, orbitalValues.Bytes(), messages));
    EXPECT_EQ(absolute.m_potential, (std::vector<float>{1.5f, 2.0f, 0.0f}));
    EXPECT_EQ(messages.Count(), 0u);

    // The short title of a header without "PC".
    std::string old = CBigEndianBytes().Header("su_march").Bytes().substr(0, 60);
    // Byte 8 begins the PC mark, so this removes it. The title is then 30 bytes long, which puts
    // the atom count at byte 60 instead of 150; the count is zero and the file may end there.
    old[8] = 'M';
    old += CBigEndianBytes().Int(0).Bytes();
    CIsoSurface oldForm("x", "SURFACE=DENSITY completed", "g", nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(ReadInto(oldForm, old, messages));
}

TEST(ReadMesh, DamagedFilesFailWithOneMessageAndNoArrays)
{
    const std::string header = CBigEndianBytes().Header("su_march").Atoms().Bytes();
    const std::string orbitalHeader = CBigEndianBytes().Header("mo_march").Atoms().Bytes();
    const std::string vertices =
        CBigEndianBytes().Floats(std::vector<float>(18, 1.0f)).Bytes(); // 3 positions, 3 normals
    struct Case
    {
        std::string name;
        std::string bytes;
        std::string message;
    };
    // Each case breaks one step of the read. In "negative length", -1 and 4 add up to the vertex
    // count 3, so checking the sum is not enough. In "huge strips", 0x40000000 lengths of 4 bytes
    // make 2^32, which wraps to zero in 32 bits. In "no negative count", an orbital file ends
    // after its positive phase, which is an error, whereas ending right after the atoms is
    // accepted.
    const Case cases[] = {
        {"short", std::string("su_march"), "Error reading the moldat record. 8 out of 30 items were read."},
        {"unknown tag", CBigEndianBytes().Header("xx_march").Bytes(),
         "Surface of unrecognized type\n \"xx_march\"."},
        {"short title", header.substr(0, 100),
         "Error reading the title record. 70 out of 120 items were read."},
        {"no atom count", header.substr(0, 150), "Error reading the number of atoms."},
        {"negative atoms", CBigEndianBytes().Header("su_march").Int(-1).Bytes(),
         "Error reading the number of atoms."},
        {"huge atoms", CBigEndianBytes().Header("su_march").Int(0x7FFFFFFF).Bytes(),
         "Error reading the number of atoms."},
        {"negative strips", header + CBigEndianBytes().Int(-3).Bytes(),
         "Error reallocating the tmesh index array."},
        {"huge strips", header + CBigEndianBytes().Int(0x40000000).Int(3).Bytes(),
         "Error reading the tmesh index array."},
        {"cut strip lengths", header + CBigEndianBytes().Int(2).Int(3).Bytes(),
         "Error reading the tmesh index array."},
        {"lengths not summing", header + CBigEndianBytes().Int(1).Int(4).Int(3).Bytes() + vertices,
         "Error reading the tmesh index array."},
        {"negative length", header + CBigEndianBytes().Int(2).Int(-1).Int(4).Int(3).Bytes() + vertices,
         "Error reading the tmesh index array."},
        {"huge vertex count", header + CBigEndianBytes().Int(1).Int(0x10000000).Int(0x10000000).Bytes(),
         "Error reading the tmesh index array."},
        {"cut vertices", header + CBigEndianBytes().Int(1).Int(3).Int(3).Bytes() + vertices.substr(0, 40),
         "Error reading the tmesh index array."},
        {"cut values", header + CBigEndianBytes().Int(1).Int(3).Int(3).Bytes() + vertices + "ab",
         "Error reading the potential values."},
        {"no negative count", orbitalHeader + CBigEndianBytes().Int(1).Int(3).Int(3).Bytes() + vertices,
         "Error reading the triangle index array."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CIsoSurface surface("s", "SURFACE=DENSITY completed", "g", nullptr, nullptr, nullptr,
                            nullptr);
        // Arrays from an earlier load must be cleared on failure, including the accessibility
        // mask.
        FillSingle(surface, {3}); // what a damaged read must not keep
        surface.m_accessibleMask = {1, 1, 1};
        CMsgStack messages;
        EXPECT_FALSE(ReadInto(surface, c.bytes, messages));
        ASSERT_EQ(messages.Count(), 1u);
        const CMsgRecord& message = messages.Records()[0];
        EXPECT_EQ(message.m_type, 0);
        EXPECT_EQ(message.m_sourceFile, "LoadSurface");
        EXPECT_EQ(message.m_text, c.message);
        EXPECT_TRUE(surface.m_posIndex.empty() && surface.m_posMesh.empty() &&
                    surface.m_potential.empty() && surface.m_negMesh.empty() &&
                    surface.m_accessibleMask.empty());
    }
}

TEST(DensityHeader, ReadAndPatchTheDisplayBlock)
{
    struct Case
    {
        std::string block; // bytes 16-20
        std::string request;
        bool swapped;
        bool display;
        int style;
        int property;
        bool userRange;
    };
    // Unknown letters fall back to not swapped, hidden and style 3. An X for the property gives
    // -1, unless a user range is set or the request in the file names a property other than none;
    // then it gives 0.
    const Case cases[] = {
        {"SDMD", "SURFACE=DENSITY", true, true, 2, 1, false},
        {"NNCN", "SURFACE=DENSITY", false, false, 5, 0, false},
        {"xxQX", "SURFACE=DENSITY", false, false, 3, -1, false},
        {"NDSXM", "SURFACE=DENSITY", false, true, 3, 0, true},
        {"NDSX", "SURFACE=DENSITY PROPERTY=POTENTIAL", false, true, 3, 0, false},
        {"NDSX", "SURFACE=DENSITY PROPERTY=none", false, true, 3, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block + " " + c.request);
        std::string bytes = CBigEndianBytes().Header("su_march", c.request).Bytes();
        // Replaces as many bytes as the block has, so later offsets stay put and the range still
        // begins at byte 21.
        bytes.replace(16, c.block.size(), c.block);
        if (c.userRange)
            bytes.replace(21, 8, CBigEndianBytes().Float(-2.0f).Float(4.0f).Bytes());
        CIsoSurface surface("s", "SURFACE=DENSITY", "g", nullptr, nullptr, nullptr, nullptr);
        CStream in;
        ASSERT_TRUE(OpenBytes(in, bytes));
        surface.ReadDensityHeader(in);
        EXPECT_EQ(surface.m_swapped, c.swapped);
        EXPECT_EQ(surface.m_display, c.display);
        EXPECT_EQ(surface.m_style, c.style);
        EXPECT_EQ(surface.m_property, c.property);
        EXPECT_EQ(surface.m_userRangeSet, c.userRange);
        EXPECT_EQ(surface.m_rangeMin, c.userRange ? -2.0f : 0.0f);
        EXPECT_EQ(surface.m_rangeMax, c.userRange ? 4.0f : 0.0f);
        // The stream must be back at its start so that ReadMesh can follow on it.
        EXPECT_EQ(in.GetOffset(), 0);
    }

    // A short header or one without "PC" leaves the reset settings.
    for (std::string bytes : {CBigEndianBytes().Header("su_march").Bytes().substr(0, 149),
                              std::string("su_marchXXNDTD") + std::string(136, '\0')}) {
        CIsoSurface surface("s", "SURFACE=DENSITY", "g", nullptr, nullptr, nullptr, nullptr);
        // Values that differ from the defaults, so that the reset can be seen.
        surface.m_display = true;
        surface.m_style = 4;
        CStream in;
        ASSERT_TRUE(OpenBytes(in, bytes));
        surface.ReadDensityHeader(in);
        EXPECT_FALSE(surface.m_display);
        EXPECT_EQ(surface.m_style, 3);
        EXPECT_EQ(surface.m_property, -1);
    }

    // Patching rewrites bytes 16-29 and nothing else.
    CIsoSurface surface("s", "SURFACE=DENSITY PROPERTY=ELPOT completed", "g", nullptr, nullptr,
                        nullptr, nullptr);
    FillSingle(surface, {4, 3});
    const std::string original = Written(surface);
    surface.m_display = true;
    surface.m_style = 2;
    const float low = -0.5f;
    const float high = 0.5f;
    surface.SetPropertyRange(&low, &high);
    std::string patched = original;
    CStream io;
    // The stream works directly on the buffer of the patched string, so the string shows each
    // change at once and must not be resized while the stream is in use.
    ASSERT_TRUE(io.AttachBuffer(patched.data(), "r+", static_cast<uint32_t>(patched.size())));
    surface.PatchDensityHeader(io);
    EXPECT_EQ(patched.substr(0, 16), original.substr(0, 16));
    EXPECT_EQ(patched.substr(30), original.substr(30));
    EXPECT_EQ(patched.substr(16, 14), std::string("NDMDM\xBF\0\0\0\x3F\0\0\0\0", 14));
    // Null limits remove the user range. The second patch must then zero the M flag and both
    // floats, or a later read would still find the old range.
    surface.SetPropertyRange(nullptr, nullptr);
    surface.PatchDensityHeader(io);
    EXPECT_EQ(patched.substr(20, 10), std::string(10, '\0'));
}
