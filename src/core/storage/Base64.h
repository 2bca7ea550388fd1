#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CStream;

// Base64 (RFC 4648 alphabet, "=" padding) as the molecule container carries
// surface data: lines of 80 characters, each ended by one LF.

// Encodes or decodes byteCount bytes from the input's position into the
// output, in chunks of at most 1,048,575 input bytes; each encoded chunk
// starts a new line.  0; -108 when no buffer could be had; -1 when the input
// ended early or the output refused bytes.  Decoding skips
// characters outside the alphabet and stops for good at the first "=".
[[nodiscard]] int TranscodeBase64(CStream& in, unsigned byteCount, CStream& out, bool encode);

// One chunk of the encoder: appends the text of the data to `out`.  In a
// final chunk a remainder of one or two bytes is padded; otherwise it is left
// for the next chunk and its size is answered.
size_t Base64Encode(const uint8_t* pData, size_t size, bool final, std::string& out);

// The decoder's state between chunks: a partial group and whether the
// padding was met.
struct CBase64DecodeState
{
    uint32_t m_group = 0;
    int m_symbols = 0;
    bool m_ended = false;
};
// One chunk of the decoder: appends the bytes of the text to `out`.
void Base64Decode(const char* pText, size_t size, CBase64DecodeState& state, std::string& out);
