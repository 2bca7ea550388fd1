/*
 * Tells the type of a chemistry file, by content for reading and by extension for writing.
 * DetectFileType goes from the strongest evidence to the weakest: a signature in the first bytes,
 * then the first line anywhere in the file with a known start, and last a second line shaped like
 * a MacroModel atom. It seeks back to the start before each stage, and a guard does so once more
 * on leaving.
 */
#include "core/formats/ImportFile.h"

#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <string_view>

namespace {

constexpr uint32_t kHeadSize = 2048;

// Puts the stream back at its start on every way out of the detection.
class CRewindGuard
{
public:
    explicit CRewindGuard(CStream& stream) : m_stream(stream) {}
    ~CRewindGuard() { (void)m_stream.Seek(0, SEEK_SET); }
    CRewindGuard(const CRewindGuard&) = delete;
    CRewindGuard& operator=(const CRewindGuard&) = delete;

private:
    CStream& m_stream;
};

// Whether `text` holds `pattern` at `offset`, without regard to case; bytes
// beyond the text never match.
bool HasAt(std::string_view text, std::size_t offset, std::string_view pattern)
{
    // The length test comes first, because substr throws when the offset lies beyond the text.
    return text.size() >= offset + pattern.size() &&
           EqualsNoCase(text.substr(offset, pattern.size()), pattern);
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return HasAt(text, 0, prefix);
}

FileTypeCode TypeBySignature(std::string_view head)
{
    if (HasAt(head, 4, " MOL "))
        return kFileTypeSybylMol;
    if (StartsWith(head, "Qani"))
        return kFileTypeExchange;
    if (StartsWith(head, "VjCD0100"))
        return kFileTypeCdx;
    constexpr std::size_t kPngSignatureSize = 8;
    // The size is tested first, as png_sig_cmp is told to look at eight bytes.
    if (head.size() >= kPngSignatureSize &&
        png_sig_cmp(reinterpret_cast<png_const_bytep>(head.data()), 0, kPngSignatureSize) == 0)
        return kFileTypePng;
    return kFileTypeUnknown;
}

FileTypeCode TypeByLineStart(std::string_view line)
{
    struct CLineStart
    {
        std::string_view prefix;
        FileTypeCode type;
    };
    // The blanks belong to the prefixes: a line starting "ATOM 1", with one blank, is not taken
    // for PDB.
    static constexpr CLineStart kLineStarts[] = {
        {"##TITLE", kFileTypeJcamp},     {"@<TRIPOS>", kFileTypeSybylMol2},
        {"ENDCART", kFileTypeInputText}, {"ATOM  ", kFileTypePdb},
        {"HETATM", kFileTypePdb},        {"M  END", kFileTypeMolfile},
    };
    for (const CLineStart& entry : kLineStarts) {
        if (StartsWith(line, entry.prefix))
            return entry.type;
    }
    return kFileTypeUnknown;
}

// A MacroModel file's second line is its first atom: type, first bond partner, bond order.
bool IsMacroModelAtomLine(const std::string& line)
{
    int type = 0;
    int partner = 0;
    int order = 0;
    // All three fields must convert and lie in range: " 3 2 1" passes as type 3, partner 2, order
    // 1, while a first number of 65 fails.
    return std::sscanf(line.c_str(), " %3d %5d %1d", &type, &partner, &order) == 3 && type >= 1 &&
           type <= 64 && order >= 0 && order <= 4;
}

} // namespace

FileTypeCode DetectFileType(CStream& stream)
{
    CRewindGuard rewind(stream);
    if (stream.Seek(0, SEEK_SET) != 0)
        return kFileTypeUnknown;
    std::array<char, kHeadSize> head{};
    const uint32_t headSize = stream.Read(head.data(), kHeadSize);
    if (headSize > 0) {
        const FileTypeCode type = TypeBySignature(std::string_view(head.data(), headSize));
        if (type != kFileTypeUnknown)
            return type;
    }

    (void)stream.Seek(0, SEEK_SET);
    std::string line;
    // The whole file may be read here, since a mark such as "M  END" stands near the end. The
    // earliest matching line decides.
    while (stream.ReadLine(line)) {
        const FileTypeCode type = TypeByLineStart(line);
        if (type != kFileTypeUnknown)
            return type;
    }

    (void)stream.Seek(0, SEEK_SET);
    // Tried last, because three small numbers on a line are weak evidence that other formats could
    // also give.
    std::string second;
    if (stream.ReadLine(line) && stream.ReadLine(second) && IsMacroModelAtomLine(second))
        return kFileTypeMacroModel;
    return kFileTypeUnknown;
}

FileTypeCode FileTypeFromExtension(std::string path)
{
    struct CExtension
    {
        std::string_view suffix;
        FileTypeCode type;
    };
    static constexpr CExtension kExtensions[] = {
        {".QVINPUT", kFileTypeInputText},     {".MOL", kFileTypeSybylMol},
        {".MO2", kFileTypeSybylMol2},         {".MOL2", kFileTypeSybylMol2},
        {".MAC", kFileTypeMacroModel},        {".PDB", kFileTypePdb},
        {".CSD", kFileTypeConnectionQuery},   {".TXT", kFileTypeOutputText},
        {".QVARCHIVE", kFileTypeArchiveText}, {".QVPROPARC", kFileTypePropertyArchive},
    };
    // The path is a copy, so raising its case does not touch the caller's string; the suffixes in
    // the table must be upper case to match.
    MakeUpper(path);
    const std::string_view text(path);
    for (const CExtension& entry : kExtensions) {
        // The size test keeps the subtraction from wrapping around for a path shorter than the
        // suffix.
        if (text.size() >= entry.suffix.size() &&
            text.substr(text.size() - entry.suffix.size()) == entry.suffix)
            return entry.type;
    }
    return kFileTypeUnknown;
}
