#pragma once

#include <array>
#include <cstddef>

class CIsoSurface;
class CStream;

// The density file: the stored form of one iso-surface mesh, all numbers
// big-endian.  A 150-byte graphic header tagged "mo_march" (two phases) or
// "su_march" (one phase with property values) whose bytes 16-29 hold the
// display settings, one unused atom record, then data blocks: the positive
// strip count and lengths, and when there are strips the vertex count, the
// positions and the normals; for two phases the negative phase the same way;
// for one phase a property value per positive vertex.
constexpr size_t kDensityDisplayOffset = 16;
constexpr size_t kDensityDisplaySize = 14;

// Bytes 16-29 of the header: swap, display, style and property letters, then
// "M" and the user's range ends as big-endian floats, or zeros.
std::array<char, kDensityDisplaySize> MakeDensityDisplayBlock(const CIsoSurface& surface);

// Writes the surface's mesh as one density file from the stream's position.
// Exchanged phases are written back in their computed order (the "S" letter
// says to exchange them again on reading).  A style or property outside its
// range is written as solid and no property.
void WriteDensityFile(const CIsoSurface& surface, CStream& out);
