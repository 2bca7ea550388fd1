/*
 * Converts names between UTF-8, Latin-1 and UTF-16, and opens files under a lock. Conversions from
 * UTF-8 go through DecodeUtf8, which turns bytes into code points and rejects malformed text, so
 * the encoders after it handle only valid points. ConvertEncoding uses UTF-8 as the middle form
 * between its two encodings, and the named wrappers only fix its arguments. Converted C strings
 * are allocated by NewText and owned by the returned pointer, where null stands for any failure.
 */
#include "core/jobfiles/PathNames.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Decodes the UTF-8 text into code points; false when it is not valid UTF-8.
bool DecodeUtf8(const std::string& text, std::vector<char32_t>& points)
{
    // On failure the points decoded before the bad byte stay in the vector, so callers use it only
    // after true.
    points.clear();
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t point = 0;
        if (lead < 0x80) {
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            point = lead & 0x07;
        } else {
            return false;
        }
        // Checks that the last continuation byte lies inside the text before any is read. A text
        // of one byte 0xC3 has i = 0 and extra = 1, and 1 >= 1 rejects it.
        if (i + static_cast<size_t>(extra) >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3F);
        }
        // The least code point that needs each number of continuation bytes, indexed by extra.
        // Bytes C0 80 decode to 0 with extra 1, below 0x80, and are refused as an overlong form.
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (point < kLeast[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        points.push_back(point);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Expects a code point up to 0x10FFFF that is not a surrogate; it checks neither. 0xE9 becomes the
// bytes C3 A9.
void AppendUtf8(std::string& out, char32_t point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// Copies size + 1 bytes so the terminating NUL comes along. Null when the allocation fails.
CMallocPtr<char> NewText(const std::string& text)
{
    CMallocPtr<char> pText(static_cast<char*>(std::malloc(text.size() + 1)));
    if (pText)
        std::memcpy(pText.get(), text.c_str(), text.size() + 1);
    return pText;
}

// Works because the first 256 code points have the same numbers as the Latin-1 bytes. One point
// above 0xFF fails the whole text rather than being replaced.
bool ToLatin1(const std::string& utf8, std::string& latin1)
{
    std::vector<char32_t> points;
    if (!DecodeUtf8(utf8, points))
        return false;
    latin1.clear();
    for (const char32_t point : points) {
        if (point > 0xFF)
            return false;
        latin1 += static_cast<char>(point);
    }
    return true;
}

} // namespace

CMallocPtr<char> cfStringToCString(const std::string& text, int encoding)
{
    return ConvertEncoding(text.c_str(), kEncodingUTF8, encoding);
}

// Points from 0x10000 up become two units: 0x1F600 less 0x10000 is 0xF600, whose upper bits give
// D83D and lower ten bits DE00. The length is set last, so every error leaves the name empty.
int CStringToUniStr255(const char* utf8, CUniStr255& name)
{
    name.m_length = 0;
    std::vector<char32_t> points;
    if (utf8 == nullptr || !DecodeUtf8(utf8, points))
        return EINVAL;
    std::u16string units;
    for (const char32_t point : points) {
        if (point >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(point);
        }
    }
    // The limit counts UTF-16 units, not characters, and must be tested before the copy into the
    // fixed array.
    if (units.size() > 255)
        return ENAMETOOLONG;
    std::memcpy(name.m_unicode, units.data(), units.size() * sizeof(char16_t));
    name.m_length = static_cast<uint16_t>(units.size());
    return 0;
}

// On EINVAL the text holds what was converted before the broken pair.
int UniStr255ToCString(const CUniStr255& name, std::string& utf8)
{
    utf8.clear();
    // The length field can hold more than the array does, so it is capped before it serves as an
    // index bound.
    const int length = name.m_length > 255 ? 255 : name.m_length;
    for (int i = 0; i < length; ++i) {
        char32_t point = name.m_unicode[i];
        if (point >= 0xD800 && point <= 0xDBFF) {
            if (i + 1 >= length || name.m_unicode[i + 1] < 0xDC00 || name.m_unicode[i + 1] > 0xDFFF)
                return EINVAL;
            // The ++i consumes the low surrogate, so the loop does not meet it again as an
            // unpaired one.
            point = 0x10000 + ((point - 0xD800) << 10) + (name.m_unicode[++i] - 0xDC00);
        } else if (point >= 0xDC00 && point <= 0xDFFF) {
            return EINVAL;
        }
        AppendUtf8(utf8, point);
    }
    return 0;
}

CMallocPtr<char> UniStr255ToNewCString(const CUniStr255& name)
{
    std::string utf8;
    if (UniStr255ToCString(name, utf8) != 0)
        return nullptr;
    return NewText(utf8);
}

// Equal encodings are allowed: UTF-8 to UTF-8 validates and copies.
CMallocPtr<char> ConvertEncoding(const char* text, int from, int to)
{
    if (text == nullptr)
        return nullptr;
    std::string utf8;
    if (from == kEncodingLatin1) {
        for (const char* p = text; *p != '\0'; ++p)
            AppendUtf8(utf8, static_cast<unsigned char>(*p));
    } else if (from == kEncodingUTF8) {
        utf8 = text;
    } else {
        return nullptr;
    }
    std::vector<char32_t> points;
    if (to == kEncodingUTF8)
        return DecodeUtf8(utf8, points) ? NewText(utf8) : nullptr;
    std::string latin1;
    if (to == kEncodingLatin1 && ToLatin1(utf8, latin1))
        return NewText(latin1);
    return nullptr;
}

CMallocPtr<char> UTF8ToLatin1(const char* text)
{
    return ConvertEncoding(text, kEncodingUTF8, kEncodingLatin1);
}

CMallocPtr<char> Latin1ToUTF8(const char* text)
{
    return ConvertEncoding(text, kEncodingLatin1, kEncodingUTF8);
}

FILE* OpenFSRef(const std::string& path, bool writable)
{
    FILE* file = std::fopen(path.c_str(), writable ? "r+" : "r");
    if (file == nullptr || !writable)
        return file;
    // A length of 0 from the start of the file locks it to its end, however far it grows. The lock
    // belongs to the process and goes when the process closes the file, so the caller keeps the
    // stream open for as long as it needs the lock.
    if (::lockf(::fileno(file), F_TLOCK, 0) != 0) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

int SetFinderTypeCreator(const std::string& path, uint32_t, uint32_t)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 ? 0 : errno;
}
