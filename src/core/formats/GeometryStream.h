#pragma once

class CGeometry;
class CMsgStack;
class CStream;

// The "Geometry" stream: record 0xBD000090 with the geometry's display-model
// (option) word, then the fragment's records.

// False when a record could not be written.
bool WriteGeometryStream(CGeometry& geometry, CStream& stream);
// Reads the records into the (empty) geometry, the option word from
// 0xBD000090, then numbers the segments whatever the reader found.  False,
// with the fragment reader's message, for a damaged stream.
bool ReadGeometryStream(CGeometry& geometry, CStream& stream, CMsgStack& messages);
