/*
 * Holds a regular 3D grid of float values, moves it between a big-endian binary stream and memory,
 * and answers interpolated values from it. Load picks the source by m_saveSource: a stream of the
 * given storage, or a container reference decoded to a temporary file. Both paths end in LoadData,
 * which checks each count before allocating and ranges the values while they are copied in. A
 * successful Load takes a reference that its user gives back with Release, and the grid is dropped
 * when the last one goes. WriteData produces the layout that LoadData reads, while
 * WritePlaceholder writes a header alone.
 */
#include "core/surfaces/Volume.h"

#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/BigEndianFloats.h"
#include "core/surfaces/GridCell.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "platform/Assert.h"
#include "platform/HugePages.h"
#include "util/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// Returns the value at a point from the grid cell around it, or NaN when no value can be given:
// fewer than two points on an axis, no positive spacing, missing values, or a point outside the
// box. Callers have to test for NaN, as there is no other sign of failure.
float CVolume::Interpolate(float x, float y, float z) const
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    if (m_divx < 2 || m_divy < 2 || m_divz < 2 || !(m_resolution > 0.0f))
        return nan;
    const auto nx = static_cast<size_t>(m_divx);
    const auto ny = static_cast<size_t>(m_divy);
    const auto nz = static_cast<size_t>(m_divz);
    // Dividing step by step avoids the product nx * ny * nz, which could overflow. The test also
    // covers a volume whose dimensions are set while its values have been freed.
    if (m_values.size() / nx / ny < nz)
        return nan;
    // Written so that a NaN coordinate also lands outside.
    if (!(x >= m_xmin && x <= m_xmax && y >= m_ymin && y <= m_ymax && z >= m_zmin && z <= m_zmax))
        return nan;

    const CGridCell cx = LocateGridCell(x, m_xmin, m_resolution, m_divx);
    const CGridCell cy = LocateGridCell(y, m_ymin, m_resolution, m_divy);
    const CGridCell cz = LocateGridCell(z, m_zmin, m_resolution, m_divz);
    // The x index runs fastest, then y, then z. With nx = 10 and ny = 20, the cell (3, 2, 1)
    // starts at 3 + 10 * (2 + 20 * 1) = 223. The blend therefore steps nx values for the next y
    // and nx * ny for the next z.
    const size_t at = static_cast<size_t>(cx.index) +
                      nx * (static_cast<size_t>(cy.index) + ny * static_cast<size_t>(cz.index));
    return BlendGridCell(&m_values[at], nx, nx * ny, cx.fraction, cy.fraction, cz.fraction);
}


// Builds the fixed header block: the tag in bytes 0 to 7, the marks 'P' and 'C' at 8 and 9, and
// the request text from byte 30. Everything else stays zero.
std::vector<char> MakeGraphicHeader(const char* tag, const std::string& request)
{
    constexpr size_t kRequestOffset = 30;
    constexpr size_t kRequestLength = 119;
    std::vector<char> header(kGraphicHeaderSize, '\0');
    // The tag is cut to 8 bytes so that it cannot reach the two marks that follow it.
    std::memcpy(header.data(), tag, std::min<size_t>(std::strlen(tag), 8));
    // LoadData looks for these two marks to decide that 120 bytes, not 30, follow the first 30.
    header[8] = 'P';
    header[9] = 'C';
    // At most 119 characters are kept, so the text ends at byte 148 and the last of the 120 bytes
    // that LoadData reads stays zero.
    const std::string shown =
        CGraphicsRequestParser::RemoveOrbitalBraces(request).substr(0, kRequestLength);
    std::memcpy(header.data() + kRequestOffset, shown.data(), shown.size());
    return header;
}

CVolume::CVolume(std::string request, std::string fileName, const CQmolData* pData)
    : m_request(std::move(request)), m_fileName(std::move(fileName))
{
    m_status = 0;
    m_saveSource = 0;
    if (!m_request.empty()) {
        if (CGraphicsRequestParser::IsCompleted(m_request))
            m_status = 1;
        // Tested second, so a request that counts as both completed and pending ends up pending.
        if (CGraphicsRequestParser::IsPending(m_request))
            m_status = 2;
    }
    // The volume keeps its own copy of the reference, so the caller's object need not outlive it.
    // Source 4 makes Load decode this copy instead of opening a stream.
    if (pData) {
        m_pQmolData = std::make_unique<CQmolData>(*pData);
        m_saveSource = 4;
    }
}

// Copies the grid and its description but leaves out m_references: uses of the other volume are
// not uses of this one. A member added to the class has to be added to this list too.
CVolume::CVolume(const CVolume& other)
    : m_request(other.m_request), m_requested(other.m_requested), m_computing(other.m_computing),
      m_status(other.m_status), m_saveSource(other.m_saveSource), m_fileName(other.m_fileName),
      m_divx(other.m_divx), m_divy(other.m_divy), m_divz(other.m_divz), m_xmin(other.m_xmin),
      m_ymin(other.m_ymin), m_zmin(other.m_zmin), m_xmax(other.m_xmax), m_ymax(other.m_ymax),
      m_zmax(other.m_zmax), m_resolution(other.m_resolution), m_minValue(other.m_minValue),
      m_maxValue(other.m_maxValue), m_values(other.m_values)
{
    // Duplicated rather than shared, since each volume is the sole owner of its reference.
    if (other.m_pQmolData)
        m_pQmolData = std::make_unique<CQmolData>(*other.m_pQmolData);
}

CVolume::~CVolume()
{
    // A volume destroyed while a surface still holds its values would leave
    // that surface reading freed memory; stop here in every build.
    if (m_references != 0)
        FailAssertion("Volume", __LINE__, "m_references == 0");
}

// Each successful call adds one reference, also when the grid was already there and nothing is
// read. A failed call adds none, so it must not be paired with a Release.
bool CVolume::Load(CFileHandle* pStorage, CMsgStack& messages)
{
    if (IsLoaded()) {
        ++m_references;
        return true;
    }
    const bool read =
        m_saveSource == 4 ? ReadFromContainer(messages) : ReadFromStorage(pStorage, messages);
    if (read)
        ++m_references;
    return read;
}

// A missing storage or a stream that does not open gives false without a message from here;
// damaged content is reported by LoadData.
bool CVolume::ReadFromStorage(CFileHandle* pStorage, CMsgStack& messages)
{
    CStream in;
    if (pStorage == nullptr || !in.Open(m_fileName, "r", pStorage))
        return false;
    return LoadData(in, messages);
}

bool CVolume::ReadFromContainer(CMsgStack& messages)
{
    if (!m_pQmolData)
        return false;
    std::string path;
    const bool decoded = m_pQmolData->DecodeToTempFile(path, messages);
    bool read = false;
    // Requires an empty message stack, not just a successful decode. A message left by an earlier
    // step also stops the read, so callers should pass a stack with nothing on it.
    if (decoded && messages.Count() == 0) {
        CStream in;
        read = in.OpenFile(path, "rb") && LoadData(in, messages);
    }
    // Runs after the stream's scope has ended, and on failure as well, so that a partly decoded
    // file does not stay behind.
    if (!path.empty())
        std::remove(path.c_str());
    return read;
}

// Gives back one reference and drops the grid when none remain. After two loads, the first call
// leaves one reference and keeps the grid; the second frees it. With force the grid goes at once,
// but still only one reference is taken off, and the destructor insists on zero.
void CVolume::Release(bool force)
{
    // The count stops at zero, so releasing a volume that was never loaded is harmless to it.
    if (m_references >= 1)
        --m_references;
    // Source 2 data exist only in memory and could not be read again, so only a forced release
    // drops them.
    if (!force && (m_saveSource == 2 || m_references >= 1))
        return;
    m_divx = m_divy = m_divz = 0;
    m_xmin = m_ymin = m_zmin = 0.0f;
    m_xmax = m_ymax = m_zmax = 0.0f;
    m_resolution = 0.0f;
    m_minValue = m_maxValue = 0.0f;
    FreeGrid();
}

void CVolume::FreeGrid()
{
    // Swapping with an empty vector returns the memory; clear() would keep the capacity allocated.
    std::vector<float>().swap(m_values);
}

namespace {

// Reads one big-endian int32 or float32; false when the stream ends first.
bool ReadInt(CStream& in, int32_t& value)
{
    return in.ReadIntsSwapped(&value, 1) == 1;
}

bool ReadFloat(CStream& in, float& value)
{
    return in.ReadFloatsSwapped(&value, 1) == 1;
}

// Answers 0 when the size or offset is unknown or the offset lies past the end. The checks in
// LoadData then refuse any count above zero.
int64_t BytesLeft(CStream& in)
{
    const int64_t size = in.GetSize();
    const int64_t at = in.GetReadOffset();
    return size < 0 || at < 0 || at > size ? 0 : size - at;
}

// Smallest and largest value that is not NaN, NaN when there is none.  Of
// equal values the first stays, so a range of zeros keeps the sign of the
// first zero.  Each block is ranged in independent lanes so that the loop
// vectorises; only zeros can be equal with other bits, so a block whose
// bound is zero looks up its first zero.  The bounds start beyond every value
// and the loops have no branch: a NaN fails both comparisons and an infinite
// value equal to a starting bound leaves the same bits.
class CValueRange
{
public:
    void Add(const float* pValues, size_t count)
    {
        float low = kInfinity;
        float high = -kInfinity;
        BlockBounds(pValues, count, low, high);
        // Lanes are merged in lane order, not in value order. With -0.0 at index 1, +0.0 at index
        // 16 and larger values elsewhere, lane 0 supplies +0.0 although -0.0 came first, hence the
        // search.
        if (low == 0.0f)
            low = FirstZero(pValues, count);
        if (high == 0.0f)
            high = FirstZero(pValues, count);
        // The strict comparison keeps the earlier block's bound on a tie, which carries the
        // first-zero rule across blocks.
        m_low = low < m_low ? low : m_low;
        m_high = high > m_high ? high : m_high;
    }
    void Get(float& min, float& max) const
    {
        // Only a range without values keeps both starting bounds.
        const bool empty = m_low == kInfinity && m_high == -kInfinity;
        min = empty ? std::numeric_limits<float>::quiet_NaN() : m_low;
        max = empty ? std::numeric_limits<float>::quiet_NaN() : m_high;
    }

private:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Has to stay a multiple of 4, because the vector version splits the lanes into groups of four
    // floats.
    static constexpr size_t kLanes = 16;

    static void BlockBounds(const float* pValues, size_t count, float& low, float& high)
    {
        float lows[kLanes];
        float highs[kLanes];
        std::fill(lows, lows + kLanes, kInfinity);
        std::fill(highs, highs + kLanes, -kInfinity);
        // The part that fills all lanes: 37 values give 32 for LaneBounds, and the remaining 5 are
        // folded into lane 0.
        const size_t whole = count - count % kLanes;
        LaneBounds(pValues, whole, lows, highs);
        for (size_t i = whole; i < count; ++i) {
            lows[0] = pValues[i] < lows[0] ? pValues[i] : lows[0];
            highs[0] = pValues[i] > highs[0] ? pValues[i] : highs[0];
        }
        for (size_t lane = 0; lane < kLanes; ++lane) {
            low = lows[lane] < low ? lows[lane] : low;
            high = highs[lane] > high ? highs[lane] : high;
        }
    }
    // Lane j takes values j, j + kLanes, ...; `count` is a multiple of kLanes.
    static void LaneBounds(const float* pValues, size_t count, float* pLows, float* pHighs)
    {
#if defined(__GNUC__)
        // Written on vectors: the compiler does not vectorise the select of
        // a float comparison on its own, and on vectors it is one min or max.
        typedef float CQuad __attribute__((vector_size(16)));
        constexpr size_t kQuads = kLanes / 4;
        CQuad lows[kQuads];
        CQuad highs[kQuads];
        std::memcpy(lows, pLows, sizeof lows);
        std::memcpy(highs, pHighs, sizeof highs);
        for (size_t i = 0; i < count; i += kLanes) {
            for (size_t q = 0; q < kQuads; ++q) {
                CQuad v;
                // Copied rather than dereferenced, as the values need not be aligned to 16 bytes.
                std::memcpy(&v, pValues + i + 4 * q, sizeof v);
                lows[q] = v < lows[q] ? v : lows[q];
                highs[q] = v > highs[q] ? v : highs[q];
            }
        }
        std::memcpy(pLows, lows, sizeof lows);
        std::memcpy(pHighs, highs, sizeof highs);
#else
        for (size_t i = 0; i < count; i += kLanes) {
            for (size_t lane = 0; lane < kLanes; ++lane) {
                const float v = pValues[i + lane];
                pLows[lane] = v < pLows[lane] ? v : pLows[lane];
                pHighs[lane] = v > pHighs[lane] ? v : pHighs[lane];
            }
        }
#endif
    }
    // Called only when the block holds a zero.
    static float FirstZero(const float* pValues, size_t count)
    {
        return *std::find(pValues, pValues + count, 0.0f);
    }

    float m_low = kInfinity;
    float m_high = -kInfinity;
};

} // namespace

// Reads header, atom records, dimensions, origin, spacing and values, in that order. Fields are
// stored as they are read, so after a failure the dimensions may be set while the grid is empty.
bool CVolume::LoadData(CStream& in, CMsgStack& messages)
{
    char message[160] = {};
    // Common exit for errors: frees the grid, adds the message and returns false for the caller to
    // pass on.
    auto fail = [&](const char* text) {
        FreeGrid();
        messages.Add(2, text, "LoadVolume", __LINE__);
        return false;
    };
    char header[kGraphicHeaderSize] = {};
    const uint32_t first = in.Read(header, 30);
    if (first < 30) {
        std::snprintf(message, sizeof message,
                      "Error reading the moldat record. %d out of 30 items were read.",
                      static_cast<int>(first));
        return fail(message);
    }
    if (std::memcmp(header, "volume", 6) != 0) {
        // Ends the text after six characters for the message, so a placeholder tagged "Dorvane "
        // is reported as "Dorvan".
        header[6] = '\0';
        const std::string text = std::string("Surface of unrecognized type: \"") + header + "\".";
        return fail(text.c_str());
    }
    const uint32_t more = header[8] == 'P' && header[9] == 'C' ? 120 : 30;
    const uint32_t title = in.Read(header + 30, more);
    if (title < more) {
        std::snprintf(message, sizeof message, "Error reading the title record. %d items were read.",
                      static_cast<int>(title));
        return fail(message);
    }
    int32_t atoms = 0;
    // Each atom has a number and three coordinates, 16 bytes; the records are
    // not used.
    if (!ReadInt(in, atoms) || atoms < 0 || static_cast<int64_t>(atoms) * 16 > BytesLeft(in))
        return fail("Error reading the number of atoms.");
    if (atoms > 0 && in.Seek(atoms * 16, SEEK_CUR) != 0)
        return fail("Error reading the number of atoms.");

    if (!ReadInt(in, m_divx) || m_divx <= 0)
        return fail("Error reading the divx.");
    if (!ReadInt(in, m_divy) || m_divy <= 0)
        return fail("Error reading the divy.");
    // Widened before multiplying, since two dimensions alone can pass the 32-bit range: 50000 *
    // 50000 is 2.5 billion.
    const int64_t count = static_cast<int64_t>(m_divx) * m_divy;
    if (!ReadInt(in, m_divz) || m_divz <= 0 || count * m_divz > INT32_MAX)
        return fail("Error reading the divz.");
    if (!ReadFloat(in, m_xmin))
        return fail("Error reading the xmin.");
    if (!ReadFloat(in, m_ymin))
        return fail("Error reading the ymin.");
    if (!ReadFloat(in, m_zmin))
        return fail("Error reading the zmin.");
    if (!ReadFloat(in, m_resolution))
        return fail("Error reading the resolution.");
    // The upper bounds are not in the stream. They are the position of the last point, so 11
    // points spaced 0.5 from -2 end at 10 * 0.5 - 2 = 3.
    m_xmax = static_cast<float>(m_divx - 1) * m_resolution + m_xmin;
    m_ymax = static_cast<float>(m_divy - 1) * m_resolution + m_ymin;
    m_zmax = static_cast<float>(m_divz - 1) * m_resolution + m_zmin;

    const auto total = static_cast<uint32_t>(count * m_divz);
    // Counts from a damaged file could ask for far more than the file holds:
    // nothing is allocated for values that are not there.
    if (static_cast<int64_t>(total) * 4 > BytesLeft(in))
        return fail("Error reading the volume value.");
    // The old grid goes first, so that two grids are never held together and the values are
    // appended to an empty vector.
    FreeGrid();
    try {
        m_values.reserve(total);
    } catch (const std::bad_alloc&) {
        return fail("Error allocating memory to store the volume data.");
    }
    // Placed after reserve, which fixes the address, and before the first value is written there.
    AdviseHugePages(m_values.data(), static_cast<size_t>(total) * sizeof(float));
    // One copy into the grid; the values are swapped and ranged on the way.
    CValueRange range;
    if (!AppendBigEndianFloats(in, total, m_values,
                               [&range](const float* p, size_t n) { range.Add(p, n); }))
        return fail("Error reading the volume value.");
    range.Get(m_minValue, m_maxValue);
    return true;
}

// Writes the fields in the order LoadData expects. Upper bounds and value range are left out
// because loading derives them again.
void CVolume::WriteData(CStream& out) const
{
    const std::vector<char> header = MakeGraphicHeader("volume  ", m_request);
    (void)out.Write(header.data(), static_cast<uint32_t>(header.size()));
    std::vector<unsigned char> fields;
    auto putWord = [&fields](uint32_t word) {
        unsigned char bytes[4];
        writeBigEndian32(word, bytes);
        fields.insert(fields.end(), bytes, bytes + 4);
    };
    // Passes the float's bits on as an integer, so the byte swap works on the exact pattern.
    auto putFloat = [&putWord](float f) {
        uint32_t word = 0;
        std::memcpy(&word, &f, sizeof word);
        putWord(word);
    };
    // One atom at the origin: the records are kept for readers that expect them.
    putWord(1);
    putWord(0);
    for (int i = 0; i < 3; ++i)
        putFloat(0.0f);
    for (const int32_t n : {m_divx, m_divy, m_divz})
        putWord(static_cast<uint32_t>(n));
    for (const float f : {m_xmin, m_ymin, m_zmin, m_resolution})
        putFloat(f);
    (void)out.Write(fields.data(), static_cast<uint32_t>(fields.size()));

    // Negative dimensions count as zero, as the cast to size_t would turn them into huge numbers.
    const size_t count = static_cast<size_t>(std::max(m_divx, 0)) *
                         static_cast<size_t>(std::max(m_divy, 0)) *
                         static_cast<size_t>(std::max(m_divz, 0));
    // Without a full grid the output ends after the fields.
    if (count == 0 || count > m_values.size())
        return;
    // The swap is done in a copy, because this method is const and the grid must stay in the
    // machine's byte order.
    std::vector<uint32_t> buffer;
    try {
        buffer.resize(count);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(&buffer[i], &m_values[i], sizeof(uint32_t));
        toBigEndian32(&buffer[i]);
    }
    (void)out.Write(buffer.data(), static_cast<uint32_t>(count * sizeof(uint32_t)));
}

// Only the header is written. Its tag is not "volume", so LoadData rejects such a stream.
void CVolume::WritePlaceholder(CStream& out) const
{
    const std::vector<char> header = MakeGraphicHeader("Dorvane ", m_request);
    (void)out.Write(header.data(), static_cast<uint32_t>(header.size()));
}

// True when either the volume or the resolution of the request is different, ignoring case.
bool CVolume::DiffersFrom(const std::string& volume, const std::string& resolution) const
{
    const std::string ownVolume = ToUpper(CGraphicsRequestParser::GetVolume(m_request));
    const std::string ownResolution = ToUpper(CGraphicsRequestParser::GetResolution(m_request));
    return !(ownVolume == ToUpper(volume) && ownResolution == ToUpper(resolution));
}

// Scans the present values instead of using the stored range. With no values, or only NaN, the
// minimum stays the largest float and the maximum its negative, so min > max tells the caller
// there is no range.
void CVolume::GetRange(float* pMin, float* pMax) const
{
    *pMin = std::numeric_limits<float>::max();
    *pMax = -std::numeric_limits<float>::max();
    for (const float v : m_values) {
        if (std::isnan(v))
            continue;
        if (v > *pMax)
            *pMax = v;
        // Not an else branch: the first value has to set both bounds, so a lone 7 gives 7 and 7.
        if (v < *pMin)
            *pMin = v;
    }
}

// Searches the upper-cased request for the text, so a longer value such as HOMO-1 matches too.
// AHOMO and BHOMO need entries of their own because "VOLUME=" must directly precede the name.
bool CVolume::IsOrbital() const
{
    const std::string upper = ToUpper(m_request);
    for (const char* kind : {"VOLUME=HOMO", "VOLUME=LUMO", "VOLUME=AHOMO", "VOLUME=ALUMO",
                             "VOLUME=BHOMO", "VOLUME=BLUMO", "VOLUME=SOMO"})
        if (upper.find(kind) != std::string::npos)
            return true;
    return false;
}
