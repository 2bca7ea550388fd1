/*
 * Checks CVolume from three sides: reading values between grid points, turning a grid into file
 * bytes and back, and counting the holds that keep a grid in memory. The file tests share one
 * path: WrittenBytes writes a volume to a memory stream, ReadBytes passes those bytes, whole or
 * damaged, to LoadData, and the test compares the grid, its range and the collected messages.
 * CVolumeFileBytes builds input without the writer, so the reader is also tested on layouts that
 * WriteData does not produce here.
 */
#include "core/surfaces/Volume.h"

#include "../../support/MemoryStreamBytes.h"
#include "../../support/TempDir.h"
#include "core/storage/Base64.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>

namespace {

// A 3 x 4 x 5 grid of spacing 1 from the origin holding i + 10 j + 100 k, a
// field that trilinear interpolation reproduces exactly.
class CVolumeInterpolate : public ::testing::Test
{
protected:
    // The maximum corner is (count - 1) times the spacing, so 3, 4 and 5 planes end at 2, 3 and 4.
    void SetUp() override
    {
        m_volume.m_divx = 3;
        m_volume.m_divy = 4;
        m_volume.m_divz = 5;
        m_volume.m_resolution = 1.0f;
        m_volume.m_xmax = 2.0f;
        m_volume.m_ymax = 3.0f;
        m_volume.m_zmax = 4.0f;
        // x runs fastest, then y, then z, so point (i, j, k) sits at index i + 3 * (j + 4 * k).
        // Point (1, 2, 3) is value 43 of the 60 and holds 321.
        for (int k = 0; k < 5; ++k)
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 3; ++i)
                    m_volume.m_values.push_back(static_cast<float>(i + 10 * j + 100 * k));
    }

    CVolume m_volume;
};

} // namespace

TEST_F(CVolumeInterpolate, BlendsTheCellCorners)
{
    EXPECT_FLOAT_EQ(m_volume.Interpolate(0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(m_volume.Interpolate(1, 2, 3), 321.0f);
    // The field is linear, so each expected value is x + 10 y + 100 z: 0.5 + 12.5 + 150 = 163
    // here, and 1.75 + 25 + 350 = 376.75 below.
    EXPECT_FLOAT_EQ(m_volume.Interpolate(0.5f, 1.25f, 1.5f), 163.0f);
    EXPECT_FLOAT_EQ(m_volume.Interpolate(1.75f, 2.5f, 3.5f), 376.75f);
}

TEST_F(CVolumeInterpolate, MaximumCornerIsTheLastValueAndBeyondIsNaN)
{
    // A point on the last plane still belongs to the grid although no cell starts there, so the
    // lookup must not reach for a plane beyond it. The corner gives 2 + 30 + 400 = 432.
    EXPECT_FLOAT_EQ(m_volume.Interpolate(2, 3, 4), 432.0f);
    EXPECT_FLOAT_EQ(m_volume.Interpolate(2, 0.5f, 0), 7.0f);
    EXPECT_TRUE(std::isnan(m_volume.Interpolate(2.001f, 3, 4)));
    EXPECT_TRUE(std::isnan(m_volume.Interpolate(-0.001f, 0, 0)));
    EXPECT_TRUE(std::isnan(m_volume.Interpolate(0, 0, 4.5f)));
    // Every ordered comparison with NaN is false, so a bounds check that only asks whether a
    // coordinate is too small or too large would let this one through.
    EXPECT_TRUE(std::isnan(m_volume.Interpolate(std::numeric_limits<float>::quiet_NaN(), 1, 1)));
}

TEST_F(CVolumeInterpolate, BoxBeyondTheLastPlaneReadsNoFurther)
{
    // With the corner at 2.6 the point x = 2.5 passes as inside the box, yet the last plane of
    // values is at x = 2. The answer is that plane's value, 2.
    m_volume.m_xmax = 2.6f; // a corner that overstates the grid
    EXPECT_FLOAT_EQ(m_volume.Interpolate(2.5f, 0, 0), 2.0f);
    // A spacing so small that the cell index would not fit any integer.
    m_volume.m_resolution = 1e-30f;
    // 2.5 / 1e-30 is 2.5e30, and converting a float that large to an integer is undefined in C++,
    // so the index has to be limited before the conversion.
    EXPECT_FLOAT_EQ(m_volume.Interpolate(2.5f, 0, 0), 2.0f);
}

TEST_F(CVolumeInterpolate, UnusableGridsAnswerNaN)
{
    CVolume tooFewValues = m_volume;
    // 59 values are left for a grid whose counts call for 60.
    tooFewValues.m_values.pop_back();
    EXPECT_TRUE(std::isnan(tooFewValues.Interpolate(1, 1, 1)));
    CVolume flat = m_volume;
    // A single plane leaves no cell to blend across in z. The 60 values are more than the 12 now
    // needed, so the count alone must cause the NaN.
    flat.m_divz = 1;
    EXPECT_TRUE(std::isnan(flat.Interpolate(1, 1, 0)));
    CVolume noSpacing = m_volume;
    noSpacing.m_resolution = 0.0f;
    EXPECT_TRUE(std::isnan(noSpacing.Interpolate(1, 1, 1)));
    EXPECT_TRUE(std::isnan(CVolume().Interpolate(0, 0, 0)));
}

namespace {

// A volume file built byte by byte: a header of `headerSize` bytes with the
// tag, `atoms` atom records, the counts, origin and spacing, then `values`.
class CVolumeFileBytes
{
public:
    // Pads the header with zero bytes and lays the tag over its start, so a tag no longer than
    // headerSize leaves the length unchanged. Like Int and Float it returns the object, so that
    // calls can be chained in file order.
    CVolumeFileBytes& Header(const std::string& tag, size_t headerSize = 150)
    {
        std::string header(headerSize, '\0');
        header.replace(0, tag.size(), tag);
        m_bytes += header;
        return *this;
    }
    // Appends the highest byte first: 2 becomes 00 00 00 02. The copy into an unsigned word keeps
    // the bit pattern of negative values, so -1 becomes four ff bytes.
    CVolumeFileBytes& Int(int32_t value)
    {
        uint32_t word = 0;
        std::memcpy(&word, &value, 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            m_bytes += static_cast<char>((word >> shift) & 0xff);
        return *this;
    }
    // Sends the float's bits through Int to get the same byte order: 0.5 becomes 3f 00 00 00.
    CVolumeFileBytes& Float(float value)
    {
        int32_t word = 0;
        std::memcpy(&word, &value, 4);
        return Int(word);
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Returns what the volume writes, either the full file or the header-only placeholder. The open is
// checked with EXPECT because ASSERT can only be used in functions returning void.
std::string WrittenBytes(const CVolume& volume, bool placeholder = false)
{
    CStream out;
    EXPECT_TRUE(out.OpenMemory());
    if (placeholder)
        volume.WritePlaceholder(out);
    else
        volume.WriteData(out);
    return MemoryBytes(out);
}

bool ReadBytes(CVolume& volume, const std::string& bytes, CMsgStack& messages)
{
    // AttachBuffer is given a writable pointer, so the stream works on a private copy. The copy is
    // declared before the stream and therefore outlives it.
    std::string copy = bytes;
    CStream in;
    EXPECT_TRUE(in.AttachBuffer(copy.data(), "r", static_cast<uint32_t>(copy.size())));
    return volume.LoadData(in, messages);
}

// A 2 x 3 x 2 grid with a NaN, a negative zero and the extremes.
CVolume SmallGrid()
{
    CVolume volume;
    volume.m_request = "VOLUME=HOMO{-1} RESOLUTION=med COMPLETED";
    volume.m_divx = 2;
    volume.m_divy = 3;
    volume.m_divz = 2;
    volume.m_xmin = -1.5f;
    volume.m_ymin = 0.25f;
    volume.m_zmin = 3.0f;
    volume.m_resolution = 0.4f;
    // Twelve values for 2 x 3 x 2 points. The leading NaN would spoil a range that starts from the
    // first value, and the negative zero and the denormal reveal any step that does not keep exact
    // bits.
    volume.m_values = {std::numeric_limits<float>::quiet_NaN(),
                       -0.0f,
                       1.0f,
                       -2.5f,
                       std::numeric_limits<float>::denorm_min(),
                       7.0f,
                       0.1f,
                       0.2f,
                       0.3f,
                       -3.0e38f,
                       3.0e38f,
                       0.5f};
    return volume;
}

} // namespace

TEST(CVolume, StatusComesFromTheRequestWords)
{
    struct Case
    {
        const char* request;
        int32_t status;
    };
    // Case does not matter, and PENDING wins when both words are present. Without either word the
    // status is 0.
    const Case cases[] = {
        {"VOLUME=HOMO RESOLUTION=med COMPLETED", 1},
        {"VOLUME=HOMO RESOLUTION=med PENDING", 2},
        {"volume=homo completed pending", 2},
        {"volume=homo", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVolume(c.request, "Graphic1", nullptr).m_status, c.status) << c.request;
}

TEST(CVolume, NamesItsKindAndResolution)
{
    const CVolume homo("volume=HOMO", "Graphic1", nullptr);
    // A request without a RESOLUTION word counts as med, and further down Medium and med are taken
    // as the same.
    EXPECT_FALSE(homo.DiffersFrom("homo", "MED"));
    EXPECT_TRUE(homo.DiffersFrom("homo", "high"));
    EXPECT_TRUE(homo.DiffersFrom("lumo", "med"));
    EXPECT_FALSE(CVolume("VOLUME=density RESOLUTION=Medium", "g", nullptr).DiffersFrom("DENSITY", "med"));
    EXPECT_TRUE(homo.IsOrbital());
    EXPECT_TRUE(CVolume("volume=ahomo{-2}", "g", nullptr).IsOrbital());
    EXPECT_FALSE(CVolume("VOLUME=DENSITY", "g", nullptr).IsOrbital());
}

TEST(CVolume, WrittenFileReadsBackBitForBit)
{
    const CVolume written = SmallGrid();
    const std::string bytes = WrittenBytes(written);
    // The parts are the header (150), an atom count with one 16-byte atom record (20), three
    // counts, three origin floats and the spacing (28), and twelve floats (48), 246 bytes in all.
    ASSERT_EQ(bytes.size(), 150u + 20 + 28 + 12 * 4);
    EXPECT_EQ(bytes.substr(0, 10), std::string("volume  PC"));
    // The request starts at byte 30 and ends at a zero byte. Its braces are dropped on writing, so
    // HOMO{-1} is stored as HOMO-1.
    EXPECT_EQ(std::string(bytes.c_str() + 30), "VOLUME=HOMO-1 RESOLUTION=med COMPLETED");
    EXPECT_EQ(bytes[149], '\0');

    CVolume read;
    CMsgStack messages;
    ASSERT_TRUE(ReadBytes(read, bytes, messages));
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(read.m_divx, 2);
    EXPECT_EQ(read.m_divy, 3);
    EXPECT_EQ(read.m_divz, 2);
    EXPECT_EQ(read.m_xmin, -1.5f);
    EXPECT_EQ(read.m_ymin, 0.25f);
    EXPECT_EQ(read.m_zmin, 3.0f);
    EXPECT_EQ(read.m_resolution, 0.4f);
    // The maximum corner is not in the file but worked out from origin, count and spacing. The
    // expected values use the same float arithmetic, so exact equality can be asked for.
    EXPECT_EQ(read.m_xmax, 0.4f - 1.5f);
    EXPECT_EQ(read.m_ymax, 2.0f * 0.4f + 0.25f);
    ASSERT_EQ(read.m_values.size(), written.m_values.size());
    // The bytes are compared because == would call the NaN different from itself and would take -0
    // and 0 for equal.
    EXPECT_EQ(std::memcmp(read.m_values.data(), written.m_values.data(), 12 * sizeof(float)), 0);
    // The range skips the NaN in front.
    EXPECT_EQ(read.m_minValue, -3.0e38f);
    EXPECT_EQ(read.m_maxValue, 3.0e38f);
}

TEST(CVolume, RequestInTheHeaderIsCutTo119Characters)
{
    CVolume volume = SmallGrid();
    volume.m_request = "VOLUME=DENSITY " + std::string(200, 'x');
    for (const bool placeholder : {false, true}) {
        const std::string bytes = WrittenBytes(volume, placeholder);
        // The request has bytes 30 to 148 to itself, which is 119 characters, and byte 149 stays
        // zero to end the string.
        EXPECT_EQ(std::string(bytes.c_str() + 30).size(), 119u);
        EXPECT_EQ(bytes[149], '\0');
    }
    const std::string placeholder = WrittenBytes(volume, true);
    // A placeholder is the header alone, under a tag that LoadData refuses as a volume.
    EXPECT_EQ(placeholder.size(), 150u);
    EXPECT_EQ(placeholder.substr(0, 10), "Dorvane PC");
}

TEST(CVolume, ShortHeaderAndAtomRecordsAreSkipped)
{
    CVolumeFileBytes file;
    // This tag lacks the PC ending and comes with a header of 60 bytes instead of 150. A reader
    // that took 150 bytes here would swallow the atom records.
    file.Header("volumeXY", 60).Int(2);
    // Each record is one integer and three floats, 16 bytes, so the grid counts start at 60 + 4 +
    // 2 * 16 = 96. A wrong skip would read atom data as counts.
    for (int atom = 0; atom < 2; ++atom)
        file.Int(99).Float(1.0f).Float(2.0f).Float(3.0f);
    file.Int(2).Int(2).Int(2).Float(0.0f).Float(0.0f).Float(0.0f).Float(0.5f);
    for (int i = 0; i < 8; ++i)
        file.Float(static_cast<float>(i));
    CVolume volume;
    CMsgStack messages;
    ASSERT_TRUE(ReadBytes(volume, file.Bytes(), messages));
    EXPECT_EQ(volume.m_values.size(), 8u);
    EXPECT_EQ(volume.m_values[7], 7.0f);
    EXPECT_EQ(volume.m_maxValue, 7.0f);
    EXPECT_EQ(volume.m_xmax, 0.5f);
}

TEST(CVolume, RangeFindsItsBoundsAtEveryPlaceNearTheEnd)
{
    // The values are ranged in runs; the last few, after the last whole
    // run, are ranged on their own: put the largest and the smallest value
    // at each of the last places in turn.
    constexpr int kSide = 21;
    constexpr size_t kCount = kSide * kSide * kSide;
    // The grid has 21 * 21 * 21 = 9261 values, and the largest one visits the last 33 places, 9228
    // to 9260.
    for (size_t at = kCount - 33; at < kCount; ++at) {
        SCOPED_TRACE(at);
        CVolume written;
        written.m_divx = written.m_divy = written.m_divz = kSide;
        written.m_resolution = 0.1f;
        written.m_values.assign(kCount, 1.0f);
        written.m_values[at] = 100.0f;
        // The smallest value sits right before the largest, so the pair can also fall on either
        // side of the border between the last whole run and the rest.
        written.m_values[at - 1] = -100.0f;
        CVolume read;
        CMsgStack messages;
        ASSERT_TRUE(ReadBytes(read, WrittenBytes(written), messages));
        EXPECT_EQ(read.m_minValue, -100.0f);
        EXPECT_EQ(read.m_maxValue, 100.0f);
    }
}

TEST(CVolume, LargeGridsReadBackWithTheirRangeOrFailWhole)
{
    // More values than any read block, NaN in front and scattered, the
    // extremes far from the start, and signed zeros whose order decides the
    // range's bits.
    struct CCase
    {
        // The two sign flags are needed because 0.0f == -0.0f: comparing low and high alone could
        // not tell which zero the range kept. In the cases below the zero that comes first in the
        // file is the one kept.
        const char* name;
        int n[3];
        std::function<float(size_t)> value;
        float low, high;
        bool lowNegative, highNegative;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CCase cases[] = {
        {"scattered values", {70, 61, 53},
         [nan](size_t i) {
             if (i < 3 || i % 1009 == 0)
                 return nan;
             // The last of 226310 values. It and the 12.25 lie outside the -5 to 4.99 of the
             // scattered values, so each must be found where it stands.
             if (i == 70 * 61 * 53 - 1)
                 return -9.5f;
             if (i == 150001)
                 return 12.25f;
             // The product scatters neighbouring indices: i = 4 gives 10617743044, whose last
             // three digits 44 become 0.44 - 5 = -4.56.
             return static_cast<float>((i * 2654435761u) % 1000) / 100.0f - 5.0f;
         },
         -9.5f, 12.25f, true, false},
        {"negative zero first", {40, 40, 41}, [](size_t i) { return i % 2 == 1 ? 0.0f : -0.0f; },
         0.0f, 0.0f, true, true},
        {"positive zero first", {40, 41, 40}, [](size_t i) { return i % 2 == 0 ? 0.0f : -0.0f; },
         0.0f, 0.0f, false, false},
        // The first zero sits further along its run of values than a later
        // zero of the other sign.
        {"smallest zero early, other zero later", {40, 40, 40},
         [](size_t i) { return i == 5 ? -0.0f : i == 20 ? 0.0f : 1.0f + static_cast<float>(i); },
         0.0f, 64000.0f, true, false},
        {"largest zero early, other zero later", {40, 40, 40},
         [](size_t i) { return i == 3 ? 0.0f : i == 17 ? -0.0f : -1.0f - static_cast<float>(i % 7); },
         -7.0f, 0.0f, true, false},
        // The zeros lie in different read blocks.
        {"zeros a block apart", {130, 130, 2},
         [](size_t i) { return i == 16000 ? -0.0f : i == 16386 ? 0.0f : 2.0f; }, 0.0f, 2.0f, true,
         false},
        {"only infinities and NaN", {20, 20, 20},
         [nan](size_t i) {
             // Infinity is not below the largest finite float, so a low bound that started there
             // would never move. The range has to take its start from the values.
             return i % 3 == 0 ? nan : std::numeric_limits<float>::infinity();
         },
         std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), false,
         false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CVolume written;
        written.m_divx = c.n[0];
        written.m_divy = c.n[1];
        written.m_divz = c.n[2];
        written.m_resolution = 0.1f;
        for (size_t i = 0; i < static_cast<size_t>(c.n[0] * c.n[1] * c.n[2]); ++i)
            written.m_values.push_back(c.value(i));
        const std::string bytes = WrittenBytes(written);

        CVolume read;
        CMsgStack messages;
        ASSERT_TRUE(ReadBytes(read, bytes, messages));
        ASSERT_EQ(read.m_values.size(), written.m_values.size());
        EXPECT_EQ(std::memcmp(read.m_values.data(), written.m_values.data(),
                              written.m_values.size() * sizeof(float)),
                  0);
        EXPECT_EQ(read.m_minValue, c.low);
        EXPECT_EQ(read.m_maxValue, c.high);
        EXPECT_EQ(std::signbit(read.m_minValue), c.lowNegative);
        EXPECT_EQ(std::signbit(read.m_maxValue), c.highNegative);

        // Cut inside a later block: nothing of what was read is kept.
        CVolume cut;
        // Drops the last 1000 values and half of the one before, so the data ends in the middle of
        // a value. Even the smallest grid here, with 8000 values, still has 6999 whole ones to
        // read first.
        EXPECT_FALSE(ReadBytes(cut, bytes.substr(0, bytes.size() - 4 * 1000 - 2), messages));
        EXPECT_FALSE(cut.IsLoaded());
        // The same message stack served the good read above, so a count of one also shows that the
        // good read reported nothing.
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Records()[0].m_text, "Error reading the volume value.");
    }
}

TEST(CVolume, DamagedFilesGiveOneWarningAndNoGrid)
{
    const std::string good = WrittenBytes(SmallGrid());
    // Returns a copy of the good file with one integer overwritten in place. The length stays the
    // same, so only that field is damaged.
    auto withInt = [&good](size_t offset, int32_t value) {
        CVolumeFileBytes word;
        word.Int(value);
        std::string bytes = good;
        bytes.replace(offset, 4, word.Bytes());
        return bytes;
    };
    struct Case
    {
        std::string bytes;
        const char* message;
    };
    // The fields follow in steps of four bytes: divx at 170, divy at 174, divz at 178, the origin
    // from 182, the spacing at 194 and the values from 198.
    const size_t counts = 150 + 20; // after the header and the one atom
    // The message names the field where reading stopped. A divz of 0x40000000 asks for 2 * 3 *
    // 2^30 values, more than 32 bits can count, and is refused as a count. A divx of 0x10000 asks
    // for only 393216, passes as a count, and fails when the values run out.
    const Case cases[] = {
        {good.substr(0, 20), "Error reading the moldat record. 20 out of 30 items were read."},
        {"Dorvane PC" + good.substr(10), "Surface of unrecognized type: \"Dorvan\"."},
        {good.substr(0, 100), "Error reading the title record. 70 items were read."},
        {good.substr(0, 152), "Error reading the number of atoms."},
        {withInt(150, -1), "Error reading the number of atoms."},
        {withInt(150, 0x7fffffff), "Error reading the number of atoms."},
        {good.substr(0, counts + 2), "Error reading the divx."},
        {withInt(counts, 0), "Error reading the divx."},
        {withInt(counts + 4, -3), "Error reading the divy."},
        {good.substr(0, counts + 10), "Error reading the divz."},
        {withInt(counts + 8, 0x40000000), "Error reading the divz."},
        {withInt(counts + 8, -2), "Error reading the divz."},
        {good.substr(0, counts + 14), "Error reading the xmin."},
        {good.substr(0, counts + 18), "Error reading the ymin."},
        {good.substr(0, counts + 22), "Error reading the zmin."},
        {good.substr(0, counts + 26), "Error reading the resolution."},
        {withInt(counts, 0x10000), "Error reading the volume value."},
        {good.substr(0, good.size() - 4), "Error reading the volume value."},
    };
    for (const Case& c : cases) {
        CVolume volume;
        CMsgStack messages;
        EXPECT_FALSE(ReadBytes(volume, c.bytes, messages)) << c.message;
        EXPECT_FALSE(volume.IsLoaded()) << c.message;
        ASSERT_EQ(messages.Count(), 1u) << c.message;
        EXPECT_EQ(messages.Records()[0].m_type, 2);
        EXPECT_EQ(messages.Records()[0].m_text, c.message);
        EXPECT_EQ(messages.Records()[0].m_sourceFile, "LoadVolume");
    }
}

TEST(CVolume, RangeSkipsNaN)
{
    CVolume volume = SmallGrid();
    float low = 0;
    float high = 0;
    volume.GetRange(&low, &high);
    EXPECT_EQ(low, -3.0e38f);
    EXPECT_EQ(high, 3.0e38f);
    std::fill(volume.m_values.begin(), volume.m_values.end(),
              std::numeric_limits<float>::quiet_NaN());
    volume.GetRange(&low, &high);
    // With no number to be found, the range keeps its inverted start, low above high, which a
    // caller can test for.
    EXPECT_EQ(low, std::numeric_limits<float>::max());
    EXPECT_EQ(high, -std::numeric_limits<float>::max());
}

TEST(CVolume, ContainerGridIsReadOnceAndFreedByTheLastRelease)
{
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string file = WrittenBytes(SmallGrid());
    std::string encoded;
    Base64Encode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), true, encoded);
    {
        // The four characters before the encoded grid put it at offset 4, and the ones after it
        // must not be decoded. The inner scope closes the file, so its content is written out
        // before the section is read.
        std::ofstream out(dir / "doc.qmol", std::ios::binary);
        out << "head" << encoded << "tail";
    }
    const CQmolData section(dir / "doc.qmol", 4, static_cast<int32_t>(encoded.size()));
    CVolume volume("volume=homo{-1} completed", "Graphic1", &section);
    EXPECT_EQ(volume.m_saveSource, 4);
    CMsgStack messages;
    ASSERT_TRUE(volume.Load(nullptr, messages));
    EXPECT_EQ(volume.m_values.size(), 12u);
    std::filesystem::remove(dir / "doc.qmol"); // a second read would fail
    ASSERT_TRUE(volume.Load(nullptr, messages));
    // Every successful Load adds a hold, even when the grid was already there, so each needs its
    // own Release.
    EXPECT_EQ(volume.m_references, 2);
    volume.Release(false);
    EXPECT_TRUE(volume.IsLoaded());
    volume.Release(false);
    EXPECT_FALSE(volume.IsLoaded());
    EXPECT_EQ(volume.m_divx, 0);
    // A release without a hold must leave the count at zero. A negative count would make a later
    // Load and Release pair miss the moment to free the grid.
    volume.Release(false);
    EXPECT_EQ(volume.m_references, 0);
    EXPECT_FALSE(volume.Load(nullptr, messages)); // the section is gone now
    EXPECT_EQ(messages.Count(), 1u);
}

TEST(CVolume, GridInMemoryOnlyStaysUntilForced)
{
    CVolume volume = SmallGrid(); // made in memory
    CMsgStack messages;
    // The grid has no section or storage behind it, so Load succeeds on the values already present
    // and only adds a hold.
    ASSERT_TRUE(volume.Load(nullptr, messages));
    volume.Release(false);
    // Giving back the last hold does not free this grid, since there is nowhere to read it from
    // again. Only a forced release drops it.
    EXPECT_TRUE(volume.IsLoaded());
    volume.Release(true);
    EXPECT_FALSE(volume.IsLoaded());
    // A completed volume with no source at all fails without a message, unlike the section above
    // whose file had gone.
    EXPECT_FALSE(CVolume("volume=density completed", "Graphic1", nullptr).Load(nullptr, messages));
    EXPECT_EQ(messages.Count(), 0u);
}
