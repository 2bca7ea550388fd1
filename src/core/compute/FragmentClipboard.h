#pragma once

class CGeometry;
class CMsgStack;
class CStream;

// The geometry-only form of cut and copy: the picked part of a structure
// moved so that its centroid is at the origin, as record 0xBD0001D0, the
// fragment's records and 0xBD0002A0.

// Writes the picked part of the geometry; answers 1, or 0 when a write failed.
int WritePickedFragment(CGeometry& geometry, CStream& stream);
// Reads one fragment from the stream (up to its end record), moves it by
// (1, 1, 1), appends it with names unique in the geometry (the default-name
// counters start again), renumbers the segments and makes the segment of the
// first pasted atom current.  Answers 1, or 0 with the
// reader's message for damaged records (the geometry is then unchanged).
int ReadPickedFragment(CGeometry& geometry, CStream& stream, CMsgStack& messages);
