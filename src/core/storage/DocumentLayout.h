#pragma once

#include "core/storage/Directory.h" // IsDirectoryDocument, IsDataDirectory
#include "core/storage/SSFile.h"    // HasCompoundSignature

#include <map>
#include <string>

class CFileHandle;

// A document lives on disk either as a compound file (".quorvat") or as a
// directory tree (".quordir") with the same logical content.  These functions
// tell the forms apart and copy whole documents, or single molecules, between
// forms and places.

// The extension of new documents: ".quordir" when the preference "FileStyle"
// asks for directory documents, else ".quorvat".
std::string DefaultDocumentExtension();

// The file contains the compound-file entry name "Molecules" anywhere.
bool ScanForMoleculesEntry(const std::string& path);
// A compound file holding a "Molecules" entry.
bool IsCompoundDocument(const std::string& path);
// The directory holds at least one molecule text file (ListQmolFiles).
bool ContainsQmolFiles(const std::string& path);

// Removes a directory document with CDirectory::RemoveDirectoryDocument, any
// other path as one file; true when it is gone.
bool RemoveDocument(const std::string& path);
// Removes the in-use marker "_inuse" of a directory or compound document; true
// when a marker was removed.
bool RemoveInUseMarker(const std::string& path);

// Copies a whole document.  A compound file copied to the compound form is
// copied byte for byte.  Otherwise the target is made afresh in the form that
// toDirectory asks for, with the document-level streams and storages and the
// source molecules whose entry names are keys of nameMap, each under the name
// it maps to.  False when the source is in use or cannot be opened, when source
// and target are the same file, when an entry name cannot be stored, or when
// any part of the copy fails.
[[nodiscard]] bool CopyDocumentStorage(const std::string& sourcePath, const std::string& targetPath,
                                       bool toDirectory,
                                       const std::map<std::string, std::string>& nameMap);

// Copies a file in blocks; false when either side cannot be opened or a read
// or write fails.
[[nodiscard]] bool CopyFile(const std::string& sourcePath, const std::string& targetPath);
// Copies the named stream from one storage to another.  A stream missing in
// the source is no failure and creates nothing.
[[nodiscard]] bool CopyStream(const std::string& name, CFileHandle& source, CFileHandle& target);
// The name is the prefix followed only by decimal digits, 31 characters at
// most in all (the prefix alone qualifies).
bool IsNumberedName(const std::string& prefix, const std::string& name);
// Copies every stream of the source whose name is numbered with the prefix.
[[nodiscard]] bool CopyNumberedStreams(const std::string& prefix, CFileHandle& source,
                                       CFileHandle& target);
// Copies one molecule entry's streams, "Graphics" and "Embedded"; a directory
// target gets its molecule banner.
[[nodiscard]] bool CopyMoleculeStreams(CFileHandle& source, CFileHandle& target);
