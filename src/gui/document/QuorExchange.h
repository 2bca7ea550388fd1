#pragma once

// The exchange file (".qxf"): a document's molecules as frames of big-endian
// records, with their display style and, for a single molecule, its
// vibrational modes.
#include <cstdint>
#include <string>

class CExchange;
class CModeList;
class CQuorDoc;

// Writes basePath + ".qxf" (through a temporary file renamed over the old
// one).  view is the first molecule's view rotation.  1 written, 0 not (no
// focus molecule, or the user was told that the file cannot be written).
int WriteExchangeFile(CQuorDoc& document, const std::string& basePath, const double view[16]);
// Reads the file into a fresh document, one molecule per frame.  1 read; 0
// failed (the user was told why, except for a truncated file), the
// molecules read so far staying in the document.
int ReadExchangeFile(CQuorDoc& document, const std::string& path);
// Reads a modes record whose header has been read (length is its payload
// length) into the list, then the next record header into nextId.  1 read,
// 0 failed (the user was told of damage).  Counts are checked against the
// record before anything is allocated.
int ReadExchangeModes(CExchange& stream, int32_t& nextId, CModeList& modes, int32_t length);
