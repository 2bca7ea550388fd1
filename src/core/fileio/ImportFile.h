#pragma once

#include "core/fileio/FileKinds.h"

#include <string>

class CMolecule;
class CMsgStack;
class CStream;

// The type of an open file by its content (1, 3, 4, 5, 6, 14, 19, 23, 24, 25
// or 28): the signatures of the head, then each line's start, then the second
// line (FileKinds).  Reads from the start and leaves the stream at its start
// whatever the result.
FileTypeCode DetectFileType(CStream& stream);
// The type a path to be written names by its extension, any case (1, 3, 4, 5,
// 6, 7, 20, 21, 22 or 28; the export extensions of FileKinds).
FileTypeCode FileTypeFromExtension(std::string path);

// Reads the file into the molecule, which is expected to be empty, through the
// reader that the file's content names (never its extension).  1 on success,
// 0 with a failure message when the file cannot be opened, its type has no
// reader or nothing could be read from it; a read that stopped part way
// succeeds with a warning, the molecule holding what was read.  An SD or MOL2
// file gives its first record that can be read: a record before it that
// cannot is passed over whole and named (number, title, reason) in one
// message with the problems of the record read.  `nameOut` gets
// the molecule title the file holds (MOL2 and SD), empty when none; an SD
// title also names the molecule's entry, made safe (SafeEntryName).
[[nodiscard]] int ImportMoleculeFile(CMolecule& molecule, const std::string& path,
                                     std::string& nameOut, CMsgStack& messages);
// ImportMoleculeFile on an open stream.
[[nodiscard]] int ImportMoleculeStream(CMolecule& molecule, CStream& stream, std::string& nameOut,
                                       CMsgStack& messages);
// Writes the molecule to the path through the writer its extension names
// (FileTypeFromExtension): a structure, or for ".TXT", ".QVARCHIVE" and
// ".QVPROPARC" the output, archive or property-archive text.  The text is made
// whole in memory and then put in the file's place, so a failed export leaves
// an existing file as it was.  False with a failure message when the
// extension is unknown, the file cannot be written or the writer failed.
[[nodiscard]] bool ExportMoleculeFile(CMolecule& molecule, const std::string& path,
                                      CMsgStack& messages);
