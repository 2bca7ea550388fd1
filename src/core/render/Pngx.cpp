/*
 * Reads the OpenGL frame buffer back and encodes it as an 8-bit PNG into a CStream. SaveScreen
 * opens the stream and calls WriteScreen, which hands the pixels and size from CaptureRGBA to
 * WritePng. WritePng owns everything libpng works on, while WriteRows makes the calls that may
 * jump out on an error. A failed open, capture or encoding ends as a message on the CMsgStack. The
 * capture needs a current OpenGL context; WritePng does not.
 */
#include "core/render/Pngx.h"

#include "core/render/GL.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <png.h>

#include <new>

namespace {

constexpr const char* kSource = "VUZovu/Pngx";
// Fixed numbers passed along with a message, so that failures sharing one text can be told apart.
constexpr int32_t kOpenFailedLine = 105;
constexpr int32_t kNoPixelsLine = 119;
constexpr int32_t kNoRowsLine = 157;
constexpr int32_t kNoWriteStructLine = 169;
constexpr int32_t kNoInfoStructLine = 177;
constexpr int32_t kPngErrorLine = 185;

void WriteData(png_structp pPng, png_bytep pData, png_size_t length)
{
    // The stream is the pointer WriteRows gave to png_set_write_fn. png_error does not return: it
    // jumps back to the setjmp there.
    auto* pStream = static_cast<CStream*>(png_get_io_ptr(pPng));
    if (!pStream->Write(pData, static_cast<uint32_t>(length)))
        png_error(pPng, "write failed");
}

// Given a null function, libpng would use its own flush, which takes the stream pointer for a
// FILE.
void FlushData(png_structp) {}

// The libpng structures, destroyed on every path out.
class CPngWriter
{
public:
    CPngWriter()
    {
        // The version the build was compiled against: libpng refuses any other.
        m_pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (m_pPng)
            m_pInfo = png_create_info_struct(m_pPng);
    }
    // libpng accepts null structures here, so a constructor that got one or neither needs no
    // special case.
    ~CPngWriter() { png_destroy_write_struct(&m_pPng, &m_pInfo); }
    CPngWriter(const CPngWriter&) = delete;
    CPngWriter& operator=(const CPngWriter&) = delete;

    png_structp m_pPng = nullptr;
    png_infop m_pInfo = nullptr;
};

// libpng reports errors by longjmp, which must not cross C++ objects with
// destructors: everything here is plain data owned by the caller.
bool WriteRows(png_structp pPng, png_infop pInfo, CStream* pStream, png_bytep* pRows, int32_t width,
               int32_t height, int colorType)
{
    // Answers 0 when first passed and nonzero when png_error jumps back, so it must come before
    // the calls below.
    if (setjmp(png_jmpbuf(pPng)))
        return false;
    png_set_write_fn(pPng, pStream, WriteData, FlushData);
    png_set_IHDR(pPng, pInfo, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(pPng, pInfo);
    png_write_image(pPng, pRows);
    png_write_end(pPng, pInfo);
    return true;
}

} // namespace

void CPngx::SaveScreen(const std::string& path, CMsgStack& messages)
{
    CStream stream;
    if (stream.OpenFile(path + ".png", "w"))
        WriteScreen(stream, messages, 0, 0);
    else // a save that did not happen is never silent
        messages.Add(kMsgFailure, "Could not save to file.", kSource, kOpenFailedLine);
    stream.Close();
}

void CPngx::WriteScreen(CStream& stream, CMsgStack& messages, int32_t width, int32_t height)
{
    int32_t usedWidth = 0;
    int32_t usedHeight = 0;
    const std::vector<uint8_t> pixels = CaptureRGBA(usedWidth, usedHeight, width, height);
    // Empty means either a viewport without area or a buffer that could not be allocated.
    if (pixels.empty()) {
        messages.Add(kMsgFailure, "Could not save to file.", kSource, kNoPixelsLine);
        return;
    }
    (void)WritePng(stream, messages, pixels.data(), usedWidth, usedHeight, true);
}

std::vector<uint8_t> CPngx::CaptureRGBA(int32_t& usedWidth, int32_t& usedHeight, int32_t width,
                                        int32_t height)
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int32_t viewWidth = viewport[2];
    const int32_t viewHeight = viewport[3];
    int32_t left = 0;
    int32_t bottom = 0;
    usedWidth = viewWidth;
    usedHeight = viewHeight;
    // In a viewport 800 wide, a width of 600 gives left = 100; a width of 0 or 900 keeps all 800
    // and left = 0.
    if (width >= 1 && width <= viewWidth) {
        usedWidth = width;
        left = (viewWidth - width) / 2;
    }
    if (height >= 1 && height <= viewHeight) {
        usedHeight = height;
        bottom = (viewHeight - height) / 2;
    }
    std::vector<uint8_t> pixels;
    try {
        pixels.assign(static_cast<size_t>(usedWidth) * static_cast<size_t>(usedHeight) * 4, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (pixels.empty())
        return pixels;
    glFinish();
    // Rows must be packed without gaps, as the size of the buffer assumes: an alignment of 8 would
    // add 4 bytes to rows of odd width. The settings stay in the context afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(left, bottom, usedWidth, usedHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

int CPngx::WritePng(CStream& stream, CMsgStack& messages, const uint8_t* pixels, int32_t width,
                    int32_t height, bool alpha)
{
    const size_t bytesPerPixel = alpha ? 4 : 3;
    const int colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    std::vector<png_bytep> rows;
    try {
        rows.resize(static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        messages.Add(kMsgFailure, "Could not save to file.", kSource, kNoRowsLine);
        return 0;
    }
    // The buffer is bottom-up; a PNG starts with its top row.
    const size_t rowSize = bytesPerPixel * static_cast<size_t>(width);
    // For 2 by 3 RGBA pixels rowSize is 8: rows[0] points at byte 16, the top row, and rows[2] at
    // byte 0. Only pointers are reversed, no pixels are copied.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = const_cast<png_bytep>(pixels + (rows.size() - 1 - i) * rowSize);
    CPngWriter writer;
    if (!writer.m_pPng) {
        messages.Add(kMsgFailure, "create_write error: Could not save to file.", kSource,
                     kNoWriteStructLine);
        return 0;
    }
    if (!writer.m_pInfo) {
        messages.Add(kMsgFailure, "create_write error: Could not save to file.", kSource,
                     kNoInfoStructLine);
        return 0;
    }
    if (!WriteRows(writer.m_pPng, writer.m_pInfo, &stream, rows.data(), width, height, colorType)) {
        messages.Add(kMsgFailure, "PNG error: Could not save to file.", kSource, kPngErrorLine);
        return 0;
    }
    return 1;
}
