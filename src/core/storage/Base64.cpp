/*
 * Turns a counted run of stream bytes into Base64 text or back. The transcoding loop reads chunks
 * into one buffer, hands each to the encoder or decoder, and collects the result in a pending
 * string that is written out once it is large enough. Chunks need not end on a group boundary: the
 * encoder's one or two leftover bytes move to the front of the buffer, while the decoder keeps its
 * partial group in the state passed to each call.
 */
#include "core/storage/Base64.h"

#include "core/storage/Stream.h"

#include <array>
#include <new>
#include <vector>

namespace {

constexpr size_t kChunkSize = 1048575; // a multiple of 3: only the last chunk pads
constexpr size_t kLineLength = 80;
constexpr size_t kFlushSize = 1048575;
constexpr int kNoMemory = -108;
constexpr int kShortTransfer = -1;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both markers lie above 63, so they cannot be mistaken for a symbol's 6-bit value.
constexpr uint8_t kNotSymbol = 0xFF;
constexpr uint8_t kPadding = 0xFE;

constexpr std::array<uint8_t, 256> MakeDecodeTable()
{
    std::array<uint8_t, 256> table{};
    for (auto& entry : table)
        entry = kNotSymbol;
    for (uint8_t i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = i;
    table['='] = kPadding;
    return table;
}

constexpr std::array<uint8_t, 256> kDecodeTable = MakeDecodeTable();

// Pending is emptied even when the write fails, so a failed flush cannot be repeated.
bool Flush(std::string& pending, CStream& out, size_t threshold)
{
    if (pending.size() < threshold || pending.empty())
        return true;
    const bool ok = out.Write(pending.data(), static_cast<uint32_t>(pending.size()));
    pending.clear();
    return ok;
}

// Appends the line breaks of one chunk's characters: an LF after every 80
// and after a last partial line.
void AppendLines(const std::string& text, std::string& out)
{
    for (size_t start = 0; start < text.size(); start += kLineLength) {
        out.append(text, start, kLineLength);
        out += '\n';
    }
}

} // namespace

size_t Base64Encode(const uint8_t* pData, size_t size, bool final, std::string& out)
{
    // Seven bytes give whole = 6 and rest = 1.
    const size_t whole = size / 3 * 3;
    const size_t rest = size - whole;
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < whole; i += 3) {
        const uint32_t v =
            (uint32_t{pData[i]} << 16) | (uint32_t{pData[i + 1]} << 8) | pData[i + 2];
        text += kAlphabet[v >> 18];
        text += kAlphabet[(v >> 12) & 0x3F];
        text += kAlphabet[(v >> 6) & 0x3F];
        text += kAlphabet[v & 0x3F];
    }
    if (final && rest > 0) {
        // A lone byte 0x4D yields indexes 19 and 16, hence "TQ==".
        const uint32_t v =
            (uint32_t{pData[whole]} << 16) | (rest == 2 ? uint32_t{pData[whole + 1]} << 8 : 0u);
        text += kAlphabet[v >> 18];
        text += kAlphabet[(v >> 12) & 0x3F];
        text += rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
        text += '=';
    }
    AppendLines(text, out);
    return final ? 0 : rest;
}

void Base64Decode(const char* pText, size_t size, CBase64DecodeState& state, std::string& out)
{
    for (size_t i = 0; i < size && !state.m_ended; ++i) {
        // The cast keeps characters above 127 from becoming negative indexes where char is signed.
        const uint8_t symbol = kDecodeTable[static_cast<uint8_t>(pText[i])];
        if (symbol == kNotSymbol)
            continue;
        if (symbol == kPadding) {
            state.m_ended = true;
            // Two symbols hold 12 bits, of which the low 4 are filler; three hold 18, with 2 of
            // filler. "TQ==" gives 19 * 64 + 16 = 1232, and 1232 >> 4 is 0x4D.
            if (state.m_symbols >= 2)
                out += static_cast<char>(state.m_group >> (state.m_symbols == 2 ? 4 : 10));
            if (state.m_symbols == 3)
                out += static_cast<char>((state.m_group >> 2) & 0xFF);
            break;
        }
        state.m_group = (state.m_group << 6) | symbol;
        if (++state.m_symbols == 4) {
            out += static_cast<char>(state.m_group >> 16);
            out += static_cast<char>((state.m_group >> 8) & 0xFF);
            out += static_cast<char>(state.m_group & 0xFF);
            state.m_group = 0;
            state.m_symbols = 0;
        }
    }
}

int TranscodeBase64(CStream& in, unsigned byteCount, CStream& out, bool encode)
{
    const size_t chunk = std::min<size_t>(byteCount, kChunkSize);
    std::vector<uint8_t> buffer;
    std::string pending;
    try {
        // The two extra bytes leave room for the encoder's carried remainder in front of a full
        // chunk.
        buffer.resize(chunk + 2);
        pending.reserve(kFlushSize + kFlushSize / 2);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    CBase64DecodeState state;
    size_t carried = 0; // encoder bytes left over from the chunk before
    size_t remaining = byteCount;
    bool ok = true;
    while (remaining > 0 && ok) {
        const size_t wanted = std::min(chunk, remaining);
        const uint32_t got = in.Read(buffer.data() + carried, static_cast<uint32_t>(wanted));
        if (got == 0)
            break;
        // A read may return less than wanted; only the count still owed decides which chunk is
        // final.
        remaining -= got;
        const bool final = remaining == 0;
        if (encode) {
            const size_t size = carried + got;
            carried = Base64Encode(buffer.data(), size, final, pending);
            // Copying upwards is sound even if the ranges overlap, since the source never lies
            // before the destination.
            for (size_t i = 0; i < carried; ++i)
                buffer[i] = buffer[size - carried + i];
        } else {
            Base64Decode(reinterpret_cast<const char*>(buffer.data()), got, state, pending);
        }
        ok = Flush(pending, out, kFlushSize);
    }
    // Reached with bytes carried only when input stopped early: the tail is still padded and
    // written, but the result remains -1.
    if (encode && carried > 0)
        Base64Encode(buffer.data(), carried, true, pending);
    // Data cut short is an error: the caller must not take half a surface.
    return ok && Flush(pending, out, 1) && remaining == 0 ? 0 : kShortTransfer;
}
