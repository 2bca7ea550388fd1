#include "core/surfaces/DensityFile.h"

#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/BigEndianFloats.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Volume.h"
#include "core/surfaces/WideVectors.h"
#include "platform/HugePages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr char kOrbitalTag[] = "mo_march";
constexpr char kSingleTag[] = "su_march";
constexpr const char* kStyleLetters = "DMSTC"; // styles 1 to 5
constexpr int kDefaultStyle = 3;

int ValidStyle(int style)
{
    return style >= 1 && style <= 5 ? style : kDefaultStyle;
}

int ValidProperty(int property)
{
    return property >= -1 && property <= 1 ? property : -1;
}

void PutBigEndian(uint32_t bits, char* pOut)
{
    pOut[0] = static_cast<char>(bits >> 24);
    pOut[1] = static_cast<char>(bits >> 16);
    pOut[2] = static_cast<char>(bits >> 8);
    pOut[3] = static_cast<char>(bits);
}

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t GetBigEndian(const char* pIn)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pIn);
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The positions and the normals of `count` interleaved vertices (six floats
// each) as big-endian words, split into the file's two runs in one pass.
QUORVAT_WIDE_VECTORS
void BigEndianVertexRuns(const float* pMesh, size_t count, uint32_t* pPositions,
                         uint32_t* pNormals)
{
    for (size_t i = 0; i < count; ++i)
        for (size_t k = 0; k < 3; ++k) {
            pPositions[3 * i + k] = BigEndianWord(FloatBits(pMesh[6 * i + k]));
            pNormals[3 * i + k] = BigEndianWord(FloatBits(pMesh[6 * i + 3 + k]));
        }
}

QUORVAT_WIDE_VECTORS
void BigEndianValues(const float* pValues, size_t count, uint32_t* pOut)
{
    for (size_t i = 0; i < count; ++i)
        pOut[i] = BigEndianWord(FloatBits(pValues[i]));
}

// Big-endian numbers gathered into blocks of the stream's writes.  Every
// number is one 32-bit word, so the block is held as words.  A large file is
// written in blocks of 2 MB (a mesh's runs in halves of 1 MB): the system
// copies writes of a megabyte or more into the file about twice as fast as
// writes of 64 kB, and the block, on huge pages, costs one page fault.
class CBigEndianWriter
{
public:
    // `expectedWords`: about how many words will be written.
    CBigEndianWriter(CStream& out, size_t expectedWords) : m_out(out)
    {
        if (expectedWords >= kLargeBlockWords / 2)
            m_pLarge.reset(static_cast<uint32_t*>(
                AllocateHugePageBlock(kLargeBlockWords * sizeof(uint32_t))));
        if (m_pLarge) {
            m_pWords = m_pLarge.get();
            m_capacity = kLargeBlockWords;
        } else {
            m_small.resize(kSmallBlockWords);
            m_pWords = m_small.data();
            m_capacity = kSmallBlockWords;
        }
    }
    ~CBigEndianWriter() { Flush(); }
    CBigEndianWriter(const CBigEndianWriter&) = delete;
    CBigEndianWriter& operator=(const CBigEndianWriter&) = delete;

    void Int(int32_t value) { Put(static_cast<uint32_t>(value)); }
    void Float(float value) { Put(FloatBits(value)); }
    void Bytes(const char* pData, size_t length)
    {
        Flush();
        (void)m_out.Write(pData, static_cast<uint32_t>(length));
    }
    void Flush()
    {
        if (m_used > 0)
            (void)m_out.Write(m_pWords, static_cast<uint32_t>(m_used * sizeof(uint32_t)));
        m_used = 0;
    }

    // Plain values, converted a block at a time with no check per number.
    void Floats(const float* pValues, size_t count)
    {
        while (count > 0) {
            if (m_used == m_capacity)
                Flush();
            const size_t n = std::min(count, m_capacity - m_used);
            BigEndianValues(pValues, n, m_pWords + m_used);
            m_used += n;
            pValues += n;
            count -= n;
        }
    }

    // The file's run of positions, then its run of normals, of `count`
    // interleaved vertices.  The mesh is read once: each block holds the
    // positions and the normals of the same vertices, written to their places
    // in the two runs.  A mesh that fits one block is written in one piece.
    void VertexRuns(const float* pMesh, size_t count)
    {
        Flush();
        const size_t most = m_capacity / 6;
        if (count <= most) {
            BigEndianVertexRuns(pMesh, count, m_pWords, m_pWords + 3 * count);
            m_used = 6 * count;
            Flush();
            return;
        }
        const int64_t positionsAt = m_out.GetOffset();
        const int64_t normalsAt = positionsAt + 12 * static_cast<int64_t>(count);
        for (size_t first = 0; first < count; first += most) {
            const size_t n = std::min(most, count - first);
            BigEndianVertexRuns(pMesh + 6 * first, n, m_pWords, m_pWords + 3 * n);
            const auto bytes = static_cast<uint32_t>(12 * n);
            const int64_t offset = 12 * static_cast<int64_t>(first);
            // The normals last: the stream ends up after the run of normals.
            (void)m_out.WriteAt(positionsAt + offset, m_pWords, bytes);
            (void)m_out.WriteAt(normalsAt + offset, m_pWords + 3 * n, bytes);
        }
    }

private:
    static constexpr size_t kSmallBlockWords = size_t{1} << 14;
    static constexpr size_t kLargeBlockWords = size_t{1} << 19;
    struct CBlockFree
    {
        void operator()(uint32_t* pBlock) const { FreeHugePageBlock(pBlock); }
    };
    // The buffer is allocated once and never resized: this is the writer's
    // inner loop.
    void Put(uint32_t bits)
    {
        if (m_used == m_capacity)
            Flush();
        m_pWords[m_used++] = BigEndianWord(bits);
    }

    CStream& m_out;
    std::unique_ptr<uint32_t, CBlockFree> m_pLarge;
    std::vector<uint32_t> m_small;
    uint32_t* m_pWords = nullptr;
    size_t m_capacity = 0;
    size_t m_used = 0;
};

// Strip count, lengths and, when there are strips, the vertex count, the
// positions and the normals.
void WritePhase(CBigEndianWriter& out, const std::vector<int32_t>& strips,
                const std::vector<float>& mesh)
{
    out.Int(static_cast<int32_t>(strips.size()));
    for (const int32_t length : strips)
        out.Int(length);
    if (strips.empty())
        return;
    const size_t count = mesh.size() / 6;
    out.Int(static_cast<int32_t>(count));
    // Strips without vertices (a damaged surface read back) write only the
    // count: an empty mesh has no data to offset into.
    if (count == 0)
        return;
    out.VertexRuns(mesh.data(), count);
}

} // namespace

std::array<char, kDensityDisplaySize> MakeDensityDisplayBlock(const CIsoSurface& surface)
{
    std::array<char, kDensityDisplaySize> block{};
    block[0] = surface.m_swapped ? 'S' : 'N';
    block[1] = surface.m_display ? 'D' : 'N';
    block[2] = kStyleLetters[ValidStyle(surface.m_style) - 1];
    block[3] = "XND"[ValidProperty(surface.m_property) + 1];
    if (surface.m_userRangeSet) {
        block[4] = 'M';
        PutBigEndian(FloatBits(surface.m_rangeMin), block.data() + 5);
        PutBigEndian(FloatBits(surface.m_rangeMax), block.data() + 9);
    }
    return block;
}

void WriteDensityFile(const CIsoSurface& surface, CStream& out)
{
    const bool orbital = surface.m_meshType == CIsoSurface::kOrbitalMesh;
    std::vector<char> header = MakeGraphicHeader(orbital ? kOrbitalTag : kSingleTag,
                                                 surface.m_request);
    const auto block = MakeDensityDisplayBlock(surface);
    std::memcpy(header.data() + kDensityDisplayOffset, block.data(), block.size());
    const size_t expectedWords = surface.m_posMesh.size() + surface.m_negMesh.size() +
                                 surface.m_posIndex.size() + surface.m_negIndex.size() +
                                 surface.m_potential.size();
    CBigEndianWriter writer(out, expectedWords);
    writer.Bytes(header.data(), header.size());
    writer.Int(1);
    writer.Int(0);
    for (int k = 0; k < 3; ++k)
        writer.Float(0.0f);
    // Held exchanged, the phases are stored as computed.
    const bool exchanged =
        surface.m_swapped && !surface.m_posIndex.empty() && !surface.m_negIndex.empty();
    const auto& firstStrips = exchanged ? surface.m_negIndex : surface.m_posIndex;
    const auto& firstMesh = exchanged ? surface.m_negMesh : surface.m_posMesh;
    WritePhase(writer, firstStrips, firstMesh);
    if (orbital) {
        WritePhase(writer, exchanged ? surface.m_posIndex : surface.m_negIndex,
                   exchanged ? surface.m_posMesh : surface.m_negMesh);
        return;
    }
    if (firstStrips.empty())
        return;
    const size_t count = firstMesh.size() / 6;
    const size_t valued = std::min(count, surface.m_potential.size());
    writer.Floats(surface.m_potential.data(), valued);
    for (size_t i = valued; i < count; ++i)
        writer.Float(std::numeric_limits<float>::quiet_NaN());
}

// ---- reading ----

namespace {

constexpr const char* kLoadSource = "LoadSurface";

// The density file's data, read in blocks and appended.
class CMeshReader
{
public:
    CMeshReader(CStream& in, CMsgStack& messages) : m_in(in), m_messages(messages)
    {
        const int32_t size = in.GetSize();
        m_size = size >= 0 ? size : std::numeric_limits<int32_t>::max();
    }

    bool Fail(const std::string& text, int line)
    {
        m_messages.Add(0, text, kLoadSource, line);
        return false;
    }
    // Bytes left in the stream.
    int64_t Remaining() const { return int64_t{m_size} - m_in.GetOffset(); }
    bool ReadInt(int32_t& value) { return m_in.ReadIntsSwapped(&value, 1) == 1; }
    // A count that the rest of the file can hold at `bytesEach`.
    bool Plausible(int32_t count, int64_t bytesEach) const
    {
        return count >= 0 && int64_t{count} * bytesEach <= Remaining();
    }
    // One phase of a block after its strip count s (not 0).
    bool ReadPhase(int32_t s, std::vector<int32_t>& strips, std::vector<float>& mesh,
                   int32_t& vertices);

private:
    bool AppendVertices(size_t count, std::vector<float>& mesh);
    bool HasBytesTo(int64_t offset);

    CStream& m_in;
    CMsgStack& m_messages;
    int32_t m_size = 0;
    // Blocks of positions, normals and interleaved vertices, reused for every
    // block and both phases.
    std::vector<uint32_t> m_positions;
    std::vector<uint32_t> m_normals;
    std::vector<float> m_vertices;
};

// The positions and the normals of `count` vertices, stored as two runs of
// 12 bytes each, appended to the mesh as interleaved vertices.  A block of
// each run is read in turn, so the mesh is written once and never filled
// beforehand; the stream ends after the normals as when the runs are read
// one after the other.
bool CMeshReader::AppendVertices(size_t count, std::vector<float>& mesh)
{
    constexpr size_t kChunk = 16384;
    const size_t most = std::min(count, kChunk);
    m_positions.resize(3 * most);
    m_normals.resize(3 * most);
    m_vertices.resize(6 * most);
    mesh.reserve(mesh.size() + 6 * count);
    AdviseHugePages(mesh.data(), mesh.capacity() * sizeof(float));
    const int64_t positionsAt = m_in.GetOffset();
    const auto run = static_cast<int32_t>(12 * count);
    for (size_t first = 0; first < count; first += kChunk) {
        const size_t n = std::min(kChunk, count - first);
        const auto bytes = static_cast<uint32_t>(12 * n);
        if (m_in.Read(m_positions.data(), bytes) != bytes)
            return Fail("Error reading the mesh coordinate data.", __LINE__);
        if (m_in.Seek(run - static_cast<int32_t>(bytes), SEEK_CUR) != 0 ||
            m_in.Read(m_normals.data(), bytes) != bytes) {
            // Read one run after the other, a short file fails in the
            // positions when they are cut too.
            return Fail(HasBytesTo(positionsAt + run) ? "Error reading the mesh normals."
                                                      : "Error reading the mesh coordinate data.",
                        __LINE__);
        }
        for (size_t i = 0; i < 3 * n; i += 3)
            for (size_t k = 0; k < 3; ++k) {
                m_vertices[2 * i + k] = BigEndianFloat(m_positions[i + k]);
                m_vertices[2 * i + 3 + k] = BigEndianFloat(m_normals[i + k]);
            }
        mesh.insert(mesh.end(), m_vertices.data(), m_vertices.data() + 6 * n);
        if (first + n < count && m_in.Seek(-run, SEEK_CUR) != 0)
            return Fail("Error reading the mesh coordinate data.", __LINE__);
    }
    return true;
}

// True when the stream holds the bytes before `offset`.
bool CMeshReader::HasBytesTo(int64_t offset)
{
    char last = 0;
    return offset > 0 && offset <= INT32_MAX &&
           m_in.Seek(static_cast<int32_t>(offset - 1), SEEK_SET) == 0 && m_in.Read(&last, 1) == 1;
}

bool CMeshReader::ReadPhase(int32_t s, std::vector<int32_t>& strips, std::vector<float>& mesh,
                            int32_t& vertices)
{
    if (s < 0)
        return Fail("Error reallocating the tmesh index array.", __LINE__);
    if (!Plausible(s, 4))
        return Fail("Error reading the tmesh index array.", __LINE__);
    const size_t first = strips.size();
    strips.resize(first + static_cast<size_t>(s));
    int32_t v = 0;
    if (m_in.ReadIntsSwapped(strips.data() + first, static_cast<uint32_t>(s)) !=
            static_cast<uint32_t>(s) ||
        !ReadInt(v))
        return Fail("Error reading the tmesh index array.", __LINE__);
    int64_t sum = 0;
    for (size_t k = first; k < strips.size(); ++k) {
        if (strips[k] < 0)
            return Fail("Error reading the tmesh index array.", __LINE__);
        sum += strips[k];
    }
    if (sum != v || !Plausible(v, 24))
        return Fail("Error reading the tmesh index array.", __LINE__);
    if (!AppendVertices(static_cast<size_t>(v), mesh))
        return false;
    vertices = v;
    return true;
}

} // namespace

bool CIsoSurface::ReadMesh(CStream& in, CMsgStack& messages)
{
    // Whatever the surface held goes, also the mask of the old mesh.
    FreeMesh();

    CMeshReader reader(in, messages);
    char header[150] = {};
    const uint32_t got = in.Read(header, 30);
    std::string text;
    if (got < 30)
        return reader.Fail(FormatString(text, "Error reading the moldat record. %d out of 30 "
                                              "items were read.",
                                        static_cast<int>(got)),
                           __LINE__);
    int32_t meshType = 0;
    if (std::memcmp(header, kOrbitalTag, 8) == 0) {
        meshType = kOrbitalMesh;
    } else if (std::memcmp(header, kSingleTag, 8) == 0) {
        meshType = kSingleMesh;
    } else {
        m_meshType = 0;
        return reader.Fail(FormatString(text, "Surface of unrecognized type\n \"%s\".",
                                        std::string(header, 8).c_str()),
                           __LINE__);
    }
    const uint32_t rest = header[8] == 'P' && header[9] == 'C' ? 120 : 30;
    const uint32_t more = in.Read(header + 30, rest);
    if (more < rest)
        return reader.Fail(FormatString(text, "Error reading the title record. %d out of %d "
                                              "items were read.",
                                        static_cast<int>(more), static_cast<int>(rest)),
                           __LINE__);
    int32_t atoms = 0;
    if (!reader.ReadInt(atoms) || !reader.Plausible(atoms, 16) ||
        in.Seek(16 * atoms, SEEK_CUR) != 0)
        return reader.Fail("Error reading the number of atoms.", __LINE__);

    const bool twoPhases = meshType == kOrbitalMesh;
    std::vector<int32_t> posIndex;
    std::vector<int32_t> negIndex;
    std::vector<float> posMesh;
    std::vector<float> negMesh;
    std::vector<float> potential;
    try {
        int32_t s = 0;
        while (reader.ReadInt(s)) {
            int32_t v = 0;
            if (s != 0 && !reader.ReadPhase(s, posIndex, posMesh, v))
                return false;
            if (twoPhases) {
                int32_t t = 0;
                int32_t w = 0;
                if (!reader.ReadInt(t))
                    return reader.Fail("Error reading the triangle index array.", __LINE__);
                if (t != 0 && !reader.ReadPhase(t, negIndex, negMesh, w))
                    return false;
            } else if (v != 0) {
                potential.reserve(potential.size() + static_cast<size_t>(v));
                if (!AppendBigEndianFloats(in, static_cast<uint32_t>(v), potential,
                                           [](const float*, size_t) {}))
                    return reader.Fail("Error reading the potential values.", __LINE__);
            }
        }
        if (!twoPhases)
            m_meshColor.resize(posMesh.size() / 6);
    } catch (const std::bad_alloc&) {
        FreeMesh();
        return reader.Fail("Error allocating the mesh coordinates and normals.", __LINE__);
    }
    m_meshType = meshType;
    m_posIndex = std::move(posIndex);
    m_negIndex = std::move(negIndex);
    m_posMesh = std::move(posMesh);
    m_negMesh = std::move(negMesh);
    m_potential = std::move(potential);
    if (m_swapped) {
        m_swapped = false;
        SwapPhases();
    }
    if (!twoPhases && IsOrbital())
        for (float& value : m_potential)
            value = std::fabs(value);
    return true;
}

void CIsoSurface::PatchDensityHeader(CStream& io) const
{
    const auto block = MakeDensityDisplayBlock(*this);
    if (io.Seek(static_cast<int32_t>(kDensityDisplayOffset), SEEK_SET) == 0)
        (void)io.Write(block.data(), static_cast<uint32_t>(block.size()));
}

void CIsoSurface::ReadDensityHeader(CStream& in)
{
    m_swapped = false;
    m_display = false;
    m_style = kDefaultStyle;
    m_property = -1;
    m_userRangeSet = false;
    m_rangeMin = m_rangeMax = 0.0f;
    char header[kGraphicHeaderSize] = {};
    if (in.Seek(0, SEEK_SET) != 0 || in.Read(header, sizeof header) < sizeof header)
        return;
    (void)in.Seek(0, SEEK_SET);
    if (header[8] != 'P' || header[9] != 'C')
        return;
    const char* pBlock = header + kDensityDisplayOffset;
    m_swapped = pBlock[0] == 'S';
    m_display = pBlock[1] == 'D';
    const char* pStyle = std::strchr(kStyleLetters, pBlock[2]);
    m_style = pStyle && *pStyle ? static_cast<int32_t>(pStyle - kStyleLetters) + 1 : kDefaultStyle;
    m_property = pBlock[3] == 'N' ? 0 : pBlock[3] == 'D' ? 1 : -1;
    if (pBlock[4] == 'M') {
        m_userRangeSet = true;
        m_rangeMin = BitsFloat(GetBigEndian(pBlock + 5));
        m_rangeMax = BitsFloat(GetBigEndian(pBlock + 9));
        m_userRange[0] = m_rangeMin;
        m_userRange[1] = m_rangeMax;
        if (m_property == -1)
            m_property = 0;
    }
    header[kGraphicHeaderSize - 1] = '\0';
    const std::string property = CGraphicsRequestParser::GetProperty(header + 30);
    if (m_property == -1 && !property.empty() && ToUpper(property) != "NONE")
        m_property = 0;
}
