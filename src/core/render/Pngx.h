#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CMsgStack;
class CStream;

// Saves the OpenGL frame buffer as a PNG through libpng.  Stateless; reads
// pixels with the context current.  Nothing in the program calls it yet: the
// view's PNG images go through the GUI toolkit's image writer.
class CPngx
{
public:
    // Writes path + ".png" of the whole viewport; "Could not save to file."
    // when the file cannot be opened.
    void SaveScreen(const std::string& path, CMsgStack& messages);
    void WriteScreen(CStream& stream, CMsgStack& messages, int32_t width, int32_t height);
    // RGBA pixels, rows packed, bottom row first, of a crop centred in the
    // viewport; a size below 1 or beyond the viewport takes the whole width or
    // height.  The size used is written back; empty when the buffer cannot be
    // had.
    std::vector<uint8_t> CaptureRGBA(int32_t& usedWidth, int32_t& usedHeight, int32_t width,
                                     int32_t height);
    // Bottom-up pixels of 4 (alpha) or 3 bytes, written top row first: 1, or 0
    // with a message.
    int WritePng(CStream& stream, CMsgStack& messages, const uint8_t* pixels, int32_t width,
                 int32_t height, bool alpha);
};
