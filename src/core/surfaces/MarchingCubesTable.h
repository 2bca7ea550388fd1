#pragma once

#include <cstdint>
#include <vector>

// The strips that marching cubes writes for one cube index (bit k set: corner
// k lies above the isovalue).  Corner k sits at offset (bit 0, bit 1, bit 2
// of k) from the cell's corner 0.  Edges are numbered 0-3 along x (01, 23,
// 45, 67), 4-7 along y (02, 13, 46, 57) and 8-11 along z (04, 15, 26, 37).
struct CCubeCase
{
    uint8_t m_stripCount = 0;
    uint8_t m_vertexCount = 0;
    uint8_t m_lengths[4] = {};
    uint8_t m_edges[16] = {}; // the strips' vertices, strip after strip
};

// The two corners of an edge, the lower (nearer corner 0) first.
void CubeEdgeCorners(int edge, int& lower, int& upper);
// The case of a cube index, 0 to 255 (0 and 255 have no strips).
const CCubeCase& CubeCase(int cubeIndex);
// The vertex counts of the case's closed loops, before any loop is split.
std::vector<int> CubeLoopSizes(int cubeIndex);
