/*
 * Turns a rectangle of the OpenGL frame buffer into a 24-bit bitmap. CaptureDIB fills the header
 * and reads the pixels, and WriteScreen passes both on to WriteFile. The two savers differ in the
 * stream they give WriteScreen: SaveScreen writes straight into the opened file, while
 * WriteBMPImage fills a memory stream and touches the target only once that has succeeded.
 * Failures go to the caller's message list; only WriteFile reports by return value.
 */
#include "core/render/Bmp.h"

#include "core/render/GL.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "platform/ReplaceFile.h"
#include "util/ByteOrder.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

constexpr const char* kSource = "VUZovu/Bmp";
constexpr int32_t kOpenFailedLine = 30;
constexpr int32_t kNoBufferLine = 43;
constexpr int32_t kWriteFailedLine = 49;

} // namespace

std::array<uint8_t, CBmpInfoHeader::kSize> CBmpInfoHeader::Bytes() const
{
    std::array<uint8_t, kSize> bytes{};
    WriteLittleEndian32(&bytes[0], kSize);
    WriteLittleEndian32(&bytes[4], static_cast<uint32_t>(m_width));
    WriteLittleEndian32(&bytes[8], static_cast<uint32_t>(m_height));
    WriteLittleEndian16(&bytes[12], 1);  // planes
    WriteLittleEndian16(&bytes[14], 24); // bits per pixel
    WriteLittleEndian32(&bytes[16], 0);  // no compression
    WriteLittleEndian32(&bytes[20], m_imageSize);
    WriteLittleEndian32(&bytes[24], static_cast<uint32_t>(kPixelsPerMetre));
    WriteLittleEndian32(&bytes[28], static_cast<uint32_t>(kPixelsPerMetre));
    // Colours used and important colours stay 0.
    return bytes;
}

uint32_t CBmp::RowSize(int32_t width)
{
    // Adding 3 and clearing the two low bits rounds up to a multiple of 4: width 5 gives 15 + 3 =
    // 18, then 16; width 4 gives 15, then 12.
    return (3u * static_cast<uint32_t>(width) + 3u) & ~3u;
}

CBmpInfoHeader CBmp::MakeInfoHeader(int32_t width, int32_t height)
{
    CBmpInfoHeader header;
    header.m_width = width;
    header.m_height = height;
    header.m_imageSize = RowSize(width) * static_cast<uint32_t>(height);
    return header;
}

void CBmp::SaveScreen(const std::string& path, CMsgStack& messages, int32_t width, int32_t height,
                      int32_t x, int32_t y)
{
    const std::string name = path + ".bmp";
    CStream stream;
    if (stream.OpenFile(name, "w"))
        WriteScreen(stream, messages, width, height, x, y);
    else
        messages.Add(kMsgFailure, "Could not save to file: " + name, kSource, kOpenFailedLine);
    stream.Close();
}

void CBmp::WriteScreen(CStream& stream, CMsgStack& messages, int32_t width, int32_t height,
                       int32_t x, int32_t y)
{
    CBmpInfoHeader header;
    const std::vector<uint8_t> pixels = CaptureDIB(header, width, height, x, y);
    // Empty pixels alone are no failure, since a viewport of zero size has an image size of 0.
    // Pixels missing for a non-zero size mean that the allocation failed.
    if (pixels.empty() && header.m_imageSize != 0) {
        messages.Add(kMsgFailure, "Unable to get OpenGL bitmap from screen!", kSource,
                     kNoBufferLine);
        return;
    }
    if (WriteFile(stream, header, pixels) != 0)
        messages.Add(kMsgFailure, "Could not save to stream", kSource, kWriteFailedLine);
}

std::vector<uint8_t> CBmp::CaptureDIB(CBmpInfoHeader& header, int32_t width, int32_t height,
                                      int32_t x, int32_t y)
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // A single -1 is enough to select the whole viewport; the other dimension, x and y are then
    // ignored.
    const bool whole = width == -1 || height == -1;
    const int32_t w = whole ? viewport[2] : width;
    const int32_t h = whole ? viewport[3] : height;
    // Set before the allocation, because WriteScreen needs the image size to tell a failed
    // allocation from an empty picture.
    header = MakeInfoHeader(std::max(w, 0), std::max(h, 0));
    std::vector<uint8_t> pixels;
    try {
        pixels.assign(header.m_imageSize, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (pixels.empty())
        return pixels;
    glFinish();
    // These settings make GL lay out rows exactly as RowSize counts them. A row length or skip
    // left by other drawing code would shift the rows or write past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    // GL counts y from the bottom edge and the caller from the top, so the partial read flips it:
    // viewport height 600, y 50 and h 100 start at 450.
    if (whole)
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    else
        glReadPixels(x, viewport[3] - y - h, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    const uint32_t rowSize = RowSize(w);
    for (int32_t row = 0; row < h; ++row) {
        uint8_t* p = &pixels[static_cast<size_t>(row) * rowSize];
        for (int32_t column = 0; column < w; ++column, p += 3)
            std::swap(p[0], p[2]);
    }
    return pixels;
}

int CBmp::WriteFile(CStream& stream, const CBmpInfoHeader& header,
                    const std::vector<uint8_t>& pixels)
{
    const uint32_t headerSize = CBmpInfoHeader::kSize;
    const uint32_t imageSize = header.m_imageSize;
    uint8_t fileHeader[kFileHeaderSize] = {'B', 'M'};
    // For 2 by 2 pixels the rows take 8 bytes each, so the file size is 16 + 40 + 14 = 70 and the
    // pixels start at byte 54.
    WriteLittleEndian32(&fileHeader[2], imageSize + headerSize + kFileHeaderSize);
    WriteLittleEndian16(&fileHeader[6], 0);
    WriteLittleEndian16(&fileHeader[8], 0);
    WriteLittleEndian32(&fileHeader[10], headerSize + kFileHeaderSize);
    const auto info = header.Bytes();
    // The size test comes first, so a buffer that is too short is refused before a byte is
    // written.
    if (pixels.size() < imageSize || !stream.Write(fileHeader, kFileHeaderSize) ||
        !stream.Write(info.data(), headerSize) || !stream.Write(pixels.data(), imageSize))
        return -1;
    return 0;
}

void WriteBMPImage(const std::string& basePath, CMsgStack& messages, int32_t width, int32_t height,
                   int32_t x, int32_t y)
{
    CStream stream;
    if (!stream.OpenMemory()) {
        messages.Add(kMsgFailure, "Could not save to stream", kSource, kWriteFailedLine);
        return;
    }
    // WriteScreen returns nothing, so a longer message list is the sign of failure; messages added
    // earlier do not count.
    const size_t before = messages.Count();
    CBmp().WriteScreen(stream, messages, width, height, x, y);
    if (messages.Count() != before)
        return;
    const std::string name = basePath + ".bmp";
    const int32_t size = stream.GetSize();
    if (ReplaceFileContents(name, stream.GetData(), static_cast<size_t>(std::max(size, 0))) !=
        ReplaceFileResult::Done)
        messages.Add(kMsgFailure, "Could not save to file: " + name, kSource, kOpenFailedLine);
}
