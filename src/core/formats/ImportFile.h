#pragma once

#include <cstdint>
#include <string>

class CStream;

// File-type codes, shared with the document code's own classifier: codes that
// the content and extension tests never give (8 to 13, 15 to 18, 26, 27) are
// the document code's and keep their meaning.  0 and 2 are not assigned.
using FileTypeCode = int32_t;
constexpr FileTypeCode kFileTypeInputText = 1;        // calculation input text
constexpr FileTypeCode kFileTypeSybylMol = 3;         // SYBYL MOL
constexpr FileTypeCode kFileTypeSybylMol2 = 4;        // SYBYL MOL2
constexpr FileTypeCode kFileTypeMacroModel = 5;       // MacroModel
constexpr FileTypeCode kFileTypePdb = 6;              // PDB
constexpr FileTypeCode kFileTypeConnectionQuery = 7;  // connection-table query (export only)
constexpr FileTypeCode kFileTypeMolfile = 14;         // MDL molfile or SD file
constexpr FileTypeCode kFileTypeJcamp = 19;           // JCAMP-DX spectrum
constexpr FileTypeCode kFileTypeOutputText = 20;      // output text (export only)
constexpr FileTypeCode kFileTypeArchiveText = 21;     // calculation archive text (export only)
constexpr FileTypeCode kFileTypePropertyArchive = 22; // property archive text (export only)
constexpr FileTypeCode kFileTypeCdx = 23;             // CDX drawing
constexpr FileTypeCode kFileTypePng = 24;             // PNG image
constexpr FileTypeCode kFileTypeExchange = 25;        // exchange file
constexpr FileTypeCode kFileTypeUnknown = 28;

// The type of an open file by its content (1, 3, 4, 5, 6, 14, 19, 23, 24, 25
// or 28; text compared without regard to case).  Reads from the start and
// leaves the stream at its start whatever the result.
FileTypeCode DetectFileType(CStream& stream);
// The type a path to be written names by its extension, any case (1, 3, 4, 5,
// 6, 7, 20, 21, 22 or 28).
FileTypeCode FileTypeFromExtension(std::string path);
