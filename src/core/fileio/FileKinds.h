#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The kinds of file the program opens, imports or exports, one code each, shared by the
// core's readers and the document's openers; 0 and 2 are not assigned.  A new kind takes the
// code after kLastFileType (the unknown kind keeps 28), becomes kLastFileType, and gets its
// row in FileKinds.cpp; its reader joins ImportFile.cpp or the document's openers.
using FileTypeCode = int32_t;
constexpr FileTypeCode kFileTypeInputText = 1;        // calculation input text
constexpr FileTypeCode kFileTypeSybylMol = 3;         // SYBYL MOL
constexpr FileTypeCode kFileTypeSybylMol2 = 4;        // SYBYL MOL2
constexpr FileTypeCode kFileTypeMacroModel = 5;       // MacroModel
constexpr FileTypeCode kFileTypePdb = 6;              // PDB
constexpr FileTypeCode kFileTypeConnectionQuery = 7;  // connection-table query (export only)
constexpr FileTypeCode kFileTypeCompoundDocument = 8; // the program's compound document
constexpr FileTypeCode kFileTypeReactionDatabase = 9; // reaction database
constexpr FileTypeCode kFileTypePlugin = 10;          // a file the import plug-in reads
constexpr FileTypeCode kFileTypeDirectoryDocument = 11; // the program's directory document
constexpr FileTypeCode kFileTypeDataDirectory = 12;   // a calculation's data directory
constexpr FileTypeCode kFileTypeEntry = 13;           // one molecule entry
constexpr FileTypeCode kFileTypeMolfile = 14;         // MDL molfile or SD file
constexpr FileTypeCode kFileTypeSketch = 15;          // sketch file
constexpr FileTypeCode kFileTypeTgf = 16;             // TGF drawing
constexpr FileTypeCode kFileTypeSmiles = 17;          // SMILES lines
constexpr FileTypeCode kFileTypeXyz = 18;             // XYZ coordinates
constexpr FileTypeCode kFileTypeJcamp = 19;           // JCAMP-DX spectrum
constexpr FileTypeCode kFileTypeOutputText = 20;      // output text (export only)
constexpr FileTypeCode kFileTypeArchiveText = 21;     // calculation archive text (export only)
constexpr FileTypeCode kFileTypePropertyArchive = 22; // property archive text (export only)
constexpr FileTypeCode kFileTypeCdx = 23;             // CDX drawing
constexpr FileTypeCode kFileTypePng = 24;             // PNG image
constexpr FileTypeCode kFileTypeExchange = 25;        // exchange file
constexpr FileTypeCode kFileTypeListFile = 26;        // molecule list file
constexpr FileTypeCode kFileTypeQmolFile = 27;        // molecule container file
constexpr FileTypeCode kFileTypeUnknown = 28;
constexpr FileTypeCode kLastFileType = 28; // the highest code

// How a kind is told from the file's content.
enum class FileContentTest
{
    None,       // never by content
    Signature,  // bytes at an offset of the file's head
    LineStart,  // a line beginning with one of the patterns
    SecondLine, // the second line is a MacroModel atom line
    ByDocument, // the document looks at the file (or directory) itself
};

// Where the reader of a kind lives.
enum class FileImportRoute
{
    None,       // nothing reads it (an unassigned code, or a file not recognised)
    Core,       // the core's import into one molecule (ImportMoleculeFile); the document may
                // also have a reader of its own for files of several molecules
    Document,   // only the document reads it (CQuorDoc's openers)
    Embedded,   // not read: the document keeps it as a file inside the focused molecule
    ExportOnly, // only written
};

struct CFileContent
{
    FileContentTest test = FileContentTest::None;
    // Position among the rows with the same test, 1 tried first; 0 where the document decides
    // in its own order (CQuorDoc::GetImportType).
    int rank = 0;
    std::size_t offset = 0;                     // of a signature
    std::array<std::string_view, 2> patterns{}; // signature or line starts
    bool exactCase = false;                     // otherwise compared without regard to case
};

struct CFileKind
{
    FileTypeCode code = 0;
    std::string_view name; // as messages name the kind
    CFileContent content;
    // Extensions a path to be written names the kind by, upper case (FileTypeFromExtension).
    std::array<std::string_view, 2> exportExtensions{};
    // Extensions the document opens as this kind, lower case, and their place among them.
    std::array<std::string_view, 2> openExtensions{};
    int openRank = 0;
    FileImportRoute route = FileImportRoute::None;
};

// One row per code from 1 to kLastFileType, in code order.
const std::array<CFileKind, kLastFileType>& FileKinds();
// The row of the code; the unknown kind's row for any code outside 1..kLastFileType.
const CFileKind& FileKindOf(FileTypeCode code);
// The rows the document opens by extension, in the order their extensions are tried.
const std::vector<const CFileKind*>& FileKindsByOpenRank();
// The rows told by a content test of `test`, in the order they are tried.
const std::vector<const CFileKind*>& FileKindsByContent(FileContentTest test);
// Whether `path` ends with `extension`, without regard to case.
bool HasExtension(std::string_view path, std::string_view extension);
// Whether two extensions (with their dots, any case) name one kind of file:
// ".smi" and ".smiles", ".mo2" and ".mol2", an extension and itself.
bool ExtensionsOfOneKind(std::string_view a, std::string_view b);
