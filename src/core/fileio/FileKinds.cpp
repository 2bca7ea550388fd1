/*
 * Holds the table of file kinds that detection, import, export and opening look things up in, and
 * answers the lookups on it. The table is built on the first call of FileKinds() and not changed
 * afterwards. FileKindOf reads a row by its place, while the two ordered lists hold pointers to
 * rows, filtered and sorted once by RowsInOrder. No initialisation order has to be arranged by
 * callers, since a list that is asked for first builds the table on its way. The extension helpers
 * compare without regard to case, and ExtensionsOfOneKind searches the table row by row.
 */
#include "core/fileio/FileKinds.h"

#include "core/storage/StringHelpers.h"

#include <algorithm>

namespace {

using Content = FileContentTest;
using Route = FileImportRoute;

// Fills the first pattern only, the one MatchesSignature compares. `offset` counts from the start
// of the file, so " MOL " at 4 has to occupy bytes 4 to 8.
CFileContent Signature(int rank, std::size_t offset, std::string_view bytes, bool exactCase = false)
{
    return {Content::Signature, rank, offset, {bytes, {}}, exactCase};
}

// A `second` left out stays an empty pattern, which TypeByLineStart skips; an empty prefix would
// otherwise match whatever line came first.
CFileContent LineStart(int rank, std::string_view first, std::string_view second = {})
{
    return {Content::LineStart, rank, 0, {first, second}, false};
}

CFileContent Only(Content test, int rank = 0)
{
    return {test, rank, 0, {}, false};
}

// The PNG signature, compared byte for byte.
constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

// The content tests, the export extensions and the document's open extensions are each tried
// in their rank order (the export extensions in code order); no two patterns of one test can
// both match one file, so the orders only make the search predictable.
std::array<CFileKind, kLastFileType> MakeFileKinds()
{
    // Rows must stand in code order without a gap, because FileKindOf finds a row by its position.
    // The blank row for the unassigned code 2 keeps code 3 at index 2 and those after it in step.
    return {{
        {kFileTypeInputText, "calculation input", LineStart(3, "ENDCART"), {".QVINPUT"}, {}, 0,
         Route::Core},
        {2, "", {}, {}, {}, 0, Route::None},
        {kFileTypeSybylMol, "SYBYL MOL", Signature(1, 4, " MOL "), {".MOL"}, {}, 0, Route::Core},
        {kFileTypeSybylMol2, "SYBYL MOL2", LineStart(2, "@<TRIPOS>"), {".MO2", ".MOL2"}, {}, 0,
         Route::Core},
        {kFileTypeMacroModel, "MacroModel", Only(Content::SecondLine, 1), {".MAC"}, {}, 0,
         Route::Core},
        {kFileTypePdb, "PDB", LineStart(4, "ATOM  ", "HETATM"), {".PDB"}, {}, 0, Route::Core},
        {kFileTypeConnectionQuery, "connection-table query", {}, {".CSD"}, {}, 0,
         Route::ExportOnly},
        {kFileTypeCompoundDocument, "compound document", Only(Content::ByDocument), {}, {}, 0,
         Route::Document},
        {kFileTypeReactionDatabase, "reaction database", {}, {}, {".db"}, 7, Route::Document},
        {kFileTypePlugin, "plug-in file", Only(Content::ByDocument), {}, {}, 0, Route::Document},
        {kFileTypeDirectoryDocument, "directory document", Only(Content::ByDocument), {}, {}, 0,
         Route::Document},
        {kFileTypeDataDirectory, "data directory", Only(Content::ByDocument), {}, {}, 0,
         Route::Document},
        {kFileTypeEntry, "molecule entry", {}, {}, {".qventry"}, 8, Route::Document},
        {kFileTypeMolfile, "MDL molfile", LineStart(5, "M  END"), {}, {".sdf"}, 4, Route::Core},
        {kFileTypeSketch, "sketch", {}, {}, {".skc"}, 5, Route::Document},
        {kFileTypeTgf, "TGF", {}, {}, {".tgf"}, 6, Route::Document},
        {kFileTypeSmiles, "SMILES", {}, {}, {".smi", ".smiles"}, 3, Route::Document},
        {kFileTypeXyz, "XYZ", {}, {}, {".xyz"}, 2, Route::Document},
        {kFileTypeJcamp, "JCAMP-DX", LineStart(1, "##TITLE"), {}, {}, 0, Route::Core},
        {kFileTypeOutputText, "output text", {}, {".TXT"}, {}, 0, Route::ExportOnly},
        {kFileTypeArchiveText, "archive text", {}, {".QVARCHIVE"}, {}, 0, Route::ExportOnly},
        {kFileTypePropertyArchive, "property archive text", {}, {".QVPROPARC"}, {}, 0,
         Route::ExportOnly},
        {kFileTypeCdx, "CDX", Signature(3, 0, "VjCD0100"), {}, {".cdx"}, 1, Route::Core},
        {kFileTypePng, "PNG image", Signature(4, 0, kPngSignature, true), {}, {}, 0,
         Route::Embedded},
        {kFileTypeExchange, "exchange", Signature(2, 0, "Qani"), {}, {}, 0, Route::Document},
        // a ".qlst" or ".qmol" file is taken as one only when the document finds it one
        {kFileTypeListFile, "molecule list", Only(Content::ByDocument), {}, {".qlst"}, 9,
         Route::Document},
        {kFileTypeQmolFile, "molecule container", Only(Content::ByDocument), {}, {".qmol"}, 10,
         Route::Document},
        {kFileTypeUnknown, "unknown", {}, {}, {}, 0, Route::None},
    }};
}

// The pointers returned point into the static table, so they stay valid while the program runs.
template <typename Keep, typename Rank>
std::vector<const CFileKind*> RowsInOrder(Keep keep, Rank rank)
{
    std::vector<const CFileKind*> rows;
    for (const CFileKind& kind : FileKinds()) {
        if (keep(kind))
            rows.push_back(&kind);
    }
    // Rows of equal rank keep their code order: the ByDocument rows all have rank 0 and come out
    // as 8, 10, 11, 12, 26, 27.
    std::stable_sort(rows.begin(), rows.end(), [rank](const CFileKind* a, const CFileKind* b) {
        return rank(*a) < rank(*b);
    });
    return rows;
}

// Relies on ByDocument being the last enumerator: its value 4 gives 5 lists. A test added after it
// would index past the end of `byTest`.
constexpr std::size_t kContentTests = static_cast<std::size_t>(FileContentTest::ByDocument) + 1;

} // namespace

const std::array<CFileKind, kLastFileType>& FileKinds()
{
    static const std::array<CFileKind, kLastFileType> kinds = MakeFileKinds();
    return kinds;
}

const CFileKind& FileKindOf(FileTypeCode code)
{
    // Code 14 reads index 13, while 0, -1 or 29 becomes 28 and reads index 27. Code 2 is within
    // the range and gets its blank row, not the unknown one.
    if (code < 1 || code > kLastFileType)
        code = kFileTypeUnknown;
    return FileKinds()[static_cast<std::size_t>(code - 1)];
}

const std::vector<const CFileKind*>& FileKindsByOpenRank()
{
    // An openRank of 0 means the kind is not opened by extension, so the list starts with CDX (1),
    // XYZ (2) and SMILES (3).
    static const std::vector<const CFileKind*> rows = RowsInOrder(
        [](const CFileKind& kind) { return kind.openRank > 0; },
        [](const CFileKind& kind) { return kind.openRank; });
    return rows;
}

const std::vector<const CFileKind*>& FileKindsByContent(FileContentTest test)
{
    static const std::array<std::vector<const CFileKind*>, kContentTests> byTest = [] {
        std::array<std::vector<const CFileKind*>, kContentTests> lists;
        for (std::size_t index = 0; index < kContentTests; ++index) {
            const auto wanted = static_cast<FileContentTest>(index);
            lists[index] = RowsInOrder([wanted](const CFileKind& kind) { return kind.content.test == wanted; },
                                       [](const CFileKind& kind) { return kind.content.rank; });
        }
        return lists;
    }();
    return byTest[static_cast<std::size_t>(test)];
}

bool HasExtension(std::string_view path, std::string_view extension)
{
    // The size test must come first: the subtraction is unsigned and would wrap for a path shorter
    // than the extension, making substr throw. The dot is part of the comparison, so "a.mol2" does
    // not end with ".mol": its last four characters are "mol2".
    return path.size() >= extension.size() &&
           EqualsNoCase(path.substr(path.size() - extension.size()), extension);
}

bool ExtensionsOfOneKind(std::string_view a, std::string_view b)
{
    if (a.empty() || b.empty())
        return false;
    // Both lists are searched because a kind may keep its extensions in either: SMILES has its
    // pair among the open ones, MOL2 among the export ones.
    const auto names = [](const CFileKind& kind, std::string_view extension) {
        for (const auto& list : {kind.exportExtensions, kind.openExtensions})
            for (const std::string_view name : list)
                if (!name.empty() && EqualsNoCase(name, extension))
                    return true;
        return false;
    };
    // One row must name both, so ".mol" and ".mol2" give false, being in rows 3 and 4. An
    // extension that no row lists gives false even against itself.
    for (const CFileKind& kind : FileKinds())
        if (names(kind, a) && names(kind, b))
            return true;
    return false;
}
