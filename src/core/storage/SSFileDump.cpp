/*
 * Writes the FAT, the mini FAT and the directory of a CSSFile as text. Each dump builds its lines
 * with Format, hands them to a CStream and stops at the first failed write. The result is 1 when
 * every line was written, else -1. The two FAT dumps open the file at outPath themselves, while
 * the directory dump writes to the caller's stream.
 */
#include "core/storage/SSFile.h"

#include "core/storage/Stream.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// The text dumps of the engine's tables, kept apart from the engine so that
// the engine does not depend on the streams built on top of it.

namespace {

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring consumes an argument list, so it runs on a copy and args stays fresh for the real
    // print.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The extra byte is for the terminator, which lands on the string's own: five characters need
    // a size of six.
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

} // namespace

int CSSFile::DumpFAT(const std::string& outPath) const
{
    CStream out;
    if (!out.OpenFile(outPath, "w"))
        return -1;
    bool ok = true;
    for (size_t i = 0; ok && i < FatCount(); ++i) {
        const uint32_t value = FatAt(static_cast<uint32_t>(i));
        // With 128 entries per sector, entry 300 starts its line with "0002@0044 000300".
        std::string line =
            Format("%04d@%04d %06d: 0x%08x", static_cast<int>(i / m_entriesPerSector),
                   static_cast<int>(i % m_entriesPerSector), static_cast<int>(i), value);
        if (value == kCfFreeSect)
            line += " FREESECT\n";
        else if (value == kCfEndOfChain)
            line += " ENDOFCHAIN\n";
        else if (value == kCfDifSect)
            line += " DIFSECT\n";
        else if (value == kCfFatSect)
            line += " FATSECT\n";
        else
            line += Format(" %06d\n", static_cast<int>(value));
        ok = out.WriteText(line);
    }
    return ok ? 1 : -1;
}

int CSSFile::DumpMiniFAT(const std::string& outPath) const
{
    CStream out;
    if (!out.OpenFile(outPath, "w"))
        return -1;
    bool ok = true;
    // The bound on i + 4 keeps all four reads of a line inside the table.
    for (uint32_t i = 0; ok && i + 4 <= MiniFatSize(); i += 4)
        ok = out.WriteText(Format("%05x: %08x %08x %08x %08x\n", static_cast<unsigned>(i),
                                  MiniFatEntry(i), MiniFatEntry(i + 1), MiniFatEntry(i + 2),
                                  MiniFatEntry(i + 3)));
    return ok ? 1 : -1;
}

int CSSFile::DumpDirectory(CStream* pOut) const
{
    if (pOut == nullptr)
        return -1;
    bool ok = true;
    for (size_t i = 0; ok && i < DirCount(); ++i) {
        const CCfDirEntry entry = DirAt(static_cast<uint32_t>(i));
        ok = pOut->WriteText(Format("%4d sidLeftSib=0x%08x sidChild=0x%08x sidRightSib=0x%08x\n",
                                    static_cast<int>(i), entry.m_left, entry.m_child,
                                    entry.m_right));
    }
    return ok ? 1 : -1;
}
