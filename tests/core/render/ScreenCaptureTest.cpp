/*
 * Paints known colours into an OSMesa off-screen context, captures them through the BMP and PNG
 * writers, and compares header fields and single pixels. The fixture makes a fresh context per
 * test, and Fill paints in GL window coordinates, whose rows count from the bottom. BMP output
 * keeps that order while PNG output starts with the top row, so several tests mark one edge row or
 * pixel to prove the direction. Failures are provoked with a missing directory or a fixed buffer
 * that is too small, and read back from a message stack.
 */
#include "core/render/Bmp.h"
#include "core/render/Pngx.h"

#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "GLTestContext.h"

#include <png.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Width and height differ, so swapping them shows. A row of 100 pixels takes 300 bytes, already a
// multiple of four, so the whole-view BMP has no padding.
constexpr int kWidth = 100;
constexpr int kHeight = 50;

// A 100 x 50 headless view.
class CScreenCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const int attributes[] = {OSMESA_FORMAT, OSMESA_RGBA, OSMESA_PROFILE, OSMESA_COMPAT_PROFILE,
                                  0};
        m_context = OSMesaCreateContextAttribs(attributes, nullptr);
        ASSERT_NE(m_context, nullptr);
        // OSMesa draws straight into this memory, so it needs its full 100 * 50 * 4 = 20000 bytes
        // before the context is made current and must not be resized afterwards.
        m_buffer.assign(kWidth * kHeight * 4, 0);
        ASSERT_TRUE(
            OSMesaMakeCurrent(m_context, m_buffer.data(), GL_UNSIGNED_BYTE, kWidth, kHeight));
        glViewport(0, 0, kWidth, kHeight);
        Fill(0, 0, kWidth, kHeight, 0, 0, 0);
    }
    void TearDown() override { OSMesaDestroyContext(m_context); }

    // Paints a window rectangle (bottom-left origin) in one colour.
    static void Fill(int x, int y, int w, int h, GLubyte r, GLubyte g, GLubyte b)
    {
        // glClear ignores the viewport but obeys the scissor box, so this paints the exact
        // rectangle even after a test has shrunk the viewport.
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
        glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }

    static std::vector<uint8_t> Bytes(CStream& stream)
    {
        const int32_t size = stream.GetSize();
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + size);
    }

    static uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
    {
        // The top byte is widened to unsigned before the shift, since a byte of 128 or more
        // shifted by 24 would not fit an int. The bytes CE 3A 00 00 give 0x3ACE = 15054. The
        // caller must make sure that at + 3 is inside the vector.
        return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
               (static_cast<uint32_t>(b[at + 3]) << 24);
    }

    OSMesaContext m_context = nullptr;
    std::vector<GLubyte> m_buffer;
};

} // namespace

TEST_F(CScreenCaptureTest, BmpOfTheWholeViewBottomRowFirst)
{
    Fill(0, 0, kWidth, kHeight, 0, 255, 0);
    Fill(0, 0, kWidth, 1, 255, 0, 0); // the bottom row red
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    CMsgStack messages;
    CBmp().WriteScreen(stream, messages, -1, -1, 0, 0);
    EXPECT_EQ(messages.Count(), 0u);
    const std::vector<uint8_t> file = Bytes(stream);
    // 54 header bytes plus 50 rows of 300. A fatal check, because the lines below index into the
    // file.
    ASSERT_EQ(file.size(), 15054u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Le32(file, 2), 15054u);
    EXPECT_EQ(Le32(file, 10), 54u);
    EXPECT_EQ(Le32(file, 14), 40u);
    EXPECT_EQ(Le32(file, 18), 100u);
    EXPECT_EQ(Le32(file, 22), 50u);
    EXPECT_EQ(file[26] | (file[27] << 8), 1);
    EXPECT_EQ(file[28] | (file[29] << 8), 24);
    EXPECT_EQ(Le32(file, 30), 0u);
    EXPECT_EQ(Le32(file, 34), 15000u);
    EXPECT_EQ(Le32(file, 38), 2952u);
    EXPECT_EQ(Le32(file, 42), 2952u);
    EXPECT_EQ(Le32(file, 46), 0u);
    EXPECT_EQ(Le32(file, 50), 0u);
    // Pure red is stored blue, green, red.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.begin() + 57),
              (std::vector<uint8_t>{0, 0, 255}));
    // The last stored row is the top of the view: 54 + 49 * 300 = 14754. It is still green, as the
    // red covers just the bottom row.
    const size_t lastRow = 54 + 300 * 49;
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + lastRow, file.begin() + lastRow + 3),
              (std::vector<uint8_t>{0, 255, 0}));
}

TEST_F(CScreenCaptureTest, BmpRowsArePaddedToFourBytes)
{
    struct CCase
    {
        int m_width;
        uint32_t m_rowSize;
    };
    // Three bytes a pixel, rounded up to four: 3 becomes 4, 6 becomes 8, 9 becomes 12, and 12
    // stays without padding.
    for (const CCase& c : {CCase{1, 4}, CCase{2, 8}, CCase{3, 12}, CCase{4, 12}}) {
        SCOPED_TRACE(c.m_width);
        // A size of -1 takes the viewport's, so narrowing the viewport sets the row width under
        // test.
        glViewport(0, 0, c.m_width, 2);
        Fill(0, 0, kWidth, kHeight, 255, 255, 255);
        CBmpInfoHeader header;
        const std::vector<uint8_t> pixels = CBmp().CaptureDIB(header, -1, -1, 0, 0);
        EXPECT_EQ(header.m_imageSize, 2 * c.m_rowSize);
        ASSERT_EQ(pixels.size(), 2 * c.m_rowSize);
        // Padding bytes stay zero.
        for (uint32_t i = 3 * c.m_width; i < c.m_rowSize; ++i)
            EXPECT_EQ(pixels[i], 0);
        // The last colour byte before the padding must be white, or a buffer of zeros would pass
        // the padding check.
        EXPECT_EQ(pixels[3 * c.m_width - 1], 255);
    }
}

TEST_F(CScreenCaptureTest, BmpSubRectangleCountsFromTheTop)
{
    // Converts a top-left origin to GL's bottom-left one: 50 - 5 - 2 = 43, so window rows 43 and
    // 44 are rows 5 and 6 from the top.
    Fill(10, 50 - 5 - 2, 3, 2, 255, 0, 0); // top-left (10, 5), 3 x 2
    CBmpInfoHeader header;
    const std::vector<uint8_t> pixels = CBmp().CaptureDIB(header, 3, 2, 10, 5);
    ASSERT_EQ(pixels.size(), 24u);
    for (size_t row = 0; row < 2; ++row)
        for (size_t column = 0; column < 3; ++column)
            EXPECT_EQ(pixels[row * 12 + column * 3 + 2], 255);
}

TEST_F(CScreenCaptureTest, BmpFailuresAreReported)
{
    CMsgStack messages;
    CBmp().SaveScreen("/nonexistent-directory/view", messages, -1, -1, 0, 0);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "Could not save to file: /nonexistent-directory/view.bmp");

    // A borrowed buffer cannot grow: the pixels do not fit.
    std::vector<uint8_t> small(100);
    CStream stream;
    ASSERT_TRUE(stream.AttachBuffer(small.data(), "w", static_cast<uint32_t>(small.size())));
    CMsgStack writeMessages;
    CBmp().WriteScreen(stream, writeMessages, -1, -1, 0, 0);
    ASSERT_EQ(writeMessages.Count(), 1u);
    EXPECT_EQ(writeMessages.Text(0), "Could not save to stream");
}

TEST_F(CScreenCaptureTest, PngCropIsCentredAndFallsBackToTheWholeView)
{
    Fill(45, 20, 1, 1, 255, 0, 0);
    struct CCase
    {
        int m_width, m_height;
        int m_usedWidth, m_usedHeight;
    };
    // Each dimension falls back on its own when it is zero, negative or larger than the view: 10 x
    // 0 keeps the width 10 and takes the full height 50.
    const CCase cases[] = {
        {10, 10, 10, 10}, {0, 0, 100, 50}, {200, 60, 100, 50}, {10, 0, 10, 50}, {-3, 10, 100, 10}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.m_width << " x " << c.m_height);
        int32_t w = 0, h = 0;
        const std::vector<uint8_t> pixels = CPngx().CaptureRGBA(w, h, c.m_width, c.m_height);
        EXPECT_EQ(w, c.m_usedWidth);
        EXPECT_EQ(h, c.m_usedHeight);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(w) * h * 4);
    }
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> crop = CPngx().CaptureRGBA(w, h, 10, 10);
    // Left 45, bottom 20: the red pixel is the crop's first.
    EXPECT_EQ(crop[0], 255);
    // The next pixel to the right is black, which pins the crop's left edge at (100 - 10) / 2 = 45
    // exactly.
    EXPECT_EQ(crop[1], 0);
    EXPECT_EQ(crop[4], 0);
}

TEST_F(CScreenCaptureTest, PngStartsWithTheTopRow)
{
    Fill(0, kHeight - 1, kWidth, 1, 0, 0, 255); // the top row blue
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    CMsgStack messages;
    CPngx().WriteScreen(stream, messages, 0, 0);
    EXPECT_EQ(messages.Count(), 0u);
    const std::vector<uint8_t> file = Bytes(stream);

    png_image image;
    // libpng's simplified reader wants a zeroed structure with the version set before the first
    // call. That call fills in size and format; the format is then overwritten to choose the
    // layout of the decoded pixels.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    EXPECT_EQ(image.width, 100u);
    EXPECT_EQ(image.height, 50u);
    EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_ALPHA);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
    EXPECT_EQ(std::vector<uint8_t>(decoded.begin(), decoded.begin() + 4),
              (std::vector<uint8_t>{0, 0, 255, 255}));
    const size_t secondRow = 100 * 4;
    EXPECT_EQ(decoded[secondRow + 2], 0);
}

TEST_F(CScreenCaptureTest, PngWriteFailureIsReported)
{
    CMsgStack openMessages;
    CPngx().SaveScreen("/nonexistent-directory/view", openMessages);
    ASSERT_EQ(openMessages.Count(), 1u);
    EXPECT_EQ(openMessages.Text(0), "Could not save to file.");

    // The PNG signature, IHDR, and the framing of IDAT and IEND take 8 + 25 + 12 + 12 = 57 bytes,
    // leaving 7 of 64 for compressed pixels, which is too few.
    std::vector<uint8_t> small(64);
    CStream stream;
    ASSERT_TRUE(stream.AttachBuffer(small.data(), "w", static_cast<uint32_t>(small.size())));
    CMsgStack messages;
    const std::vector<uint8_t> pixels(4 * 4 * 3, 7);
    EXPECT_EQ(CPngx().WritePng(stream, messages, pixels.data(), 4, 4, false), 0);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "PNG error: Could not save to file.");
}
