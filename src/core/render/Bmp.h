#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CMsgStack;
class CStream;

// The bitmap information header of a 24-bit uncompressed bitmap.
struct CBmpInfoHeader
{
    static constexpr uint32_t kSize = 40;
    static constexpr int32_t kPixelsPerMetre = 2952;

    int32_t m_width = 0;
    int32_t m_height = 0; // positive: rows stored bottom-up
    uint32_t m_imageSize = 0;

    // The 40 little-endian bytes as stored in a file.
    std::array<uint8_t, kSize> Bytes() const;
};

// Saves the OpenGL frame buffer as a Windows bitmap with 24-bit pixels.
// Stateless; reads pixels with the context current.
class CBmp
{
public:
    static constexpr uint32_t kFileHeaderSize = 14;

    // Bytes per stored row: 3 per pixel, padded to a multiple of 4.
    static uint32_t RowSize(int32_t width);
    static CBmpInfoHeader MakeInfoHeader(int32_t width, int32_t height);

    // Writes path + ".bmp"; "Could not save to file: " and the name when it
    // cannot be opened.
    void SaveScreen(const std::string& path, CMsgStack& messages, int32_t width, int32_t height,
                    int32_t x, int32_t y);
    void WriteScreen(CStream& stream, CMsgStack& messages, int32_t width, int32_t height, int32_t x,
                     int32_t y);
    // The pixels, bottom row first, blue, green, red, rows padded to 4
    // bytes; empty when the buffer cannot be had.  Width or height -1 means
    // the whole viewport; otherwise (x, y) is the top-left corner counted
    // from the top of the viewport.
    std::vector<uint8_t> CaptureDIB(CBmpInfoHeader& header, int32_t width, int32_t height,
                                    int32_t x, int32_t y);
    // File header, information header, pixels: 0, or -1 when a write fails.
    int WriteFile(CStream& stream, const CBmpInfoHeader& header,
                  const std::vector<uint8_t>& pixels);
};

// Captures the current OpenGL frame buffer (a width or height of -1: the
// whole viewport from its origin) into base path + ".bmp", written whole
// beside it and renamed over it so a failed write keeps an older file.
// Failures add "Could not save to file: " and the name, "Unable to get OpenGL
// bitmap from screen!" or "Could not save to stream" (type 0) to the list.
void WriteBMPImage(const std::string& basePath, CMsgStack& messages, int32_t width, int32_t height,
                   int32_t x, int32_t y);
