/*
 * Builds the 256-entry table of triangle strips that marching cubes writes, and hands out single
 * cases. On the first call of CubeCase, BuildTable parses the text of start edges and BuildCase
 * turns each entry into strips. For an ordinary entry, Loops traces the closed outlines on the
 * cube's surface, OrientLoop fixes their winding and StripOfLoop reorders each from its start
 * edge. A "split" entry skips those steps and copies two strips written out by hand. CubeLoopSizes
 * traces the loops again and does not touch the table.
 */
#include "core/surfaces/MarchingCubesTable.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The two corners of an edge differ in exactly one bit and the smaller number comes first. EdgeOf
// relies on that order, and the position in this array is the edge number stored in the cases.
constexpr int kEdgeCorners[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                     {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Corners go around each face, so neighbours in a row, and the last with the first, share a cube
// edge. Any other order would make EdgeOf abort on a diagonal.
constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                              {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};

// For each cube index, the edge of each strip's first vertex, in writing
// order; "split" marks the cases whose long loop is written as the two
// strips listed below.
constexpr const char* kStartEdges =
    "1:02 2:01 3:13 4:23 5:01 6:01,23 7:04 8:23 9:01,23 10:01 11:23 12:37 13:01 14:02 15:15 "
    "16:45 17:45 18:01,45 19:45 20:45,23 21:01 22:45,23,01 23:45 24:45,23 25:46,23 26:23,04 "
    "27:split 28:02,04 29:split 30:37,45 31:46 32:45 33:15,02 34:45 35:04 36:45,26 37:01,45 "
    "38:13,26 39:split 40:15,37 41:45,37,02 42:01 43:04 44:02,15 45:04,57 46:02 47:04 48:46 "
    "49:57 50:57 51:46 52:46,26 53:46 54:57,23 55:26 56:46,37 57:57,37 58:split 59:37 60:15,13 "
    "61:split 62:split 63:46 64:67 65:46,02 66:46,13 67:15,46 68:67 69:46 70:67,13 71:15 "
    "72:67,37 73:67,37,01 74:67,15 75:15,67 76:02 77:46 78:split 79:67 80:67 81:02 82:67,13 "
    "83:split 84:04 85:67 86:67,13 87:15 88:67,37 89:45,37 90:67,37 91:37 92:split 93:37 "
    "94:split 95:37 96:67,57 97:67,57,02 98:45,67 99:04,67 100:67,57 101:23,57 102:67,57 "
    "103:split 104:67,57,37 105:67,57,37,01 106:01,67 107:04,67 108:37,57 109:37,57 110:45 "
    "111:45 112:04 113:01 114:04 115:57 116:04 117:67 118:13 119:67 120:04,37 121:01,37 122:26 "
    "123:37 124:13 125:57 126:37,01 127:37 128:67 129:37,01 130:37,13 131:37,02 132:37,23 "
    "133:37,23 134:37,23,13 135:37,04 136:57 137:01,57 138:57 139:57 140:67 141:04 142:57 "
    "143:57 144:45,37 145:57,46 146:37,45,13 147:37,46 148:37,45,23 149:37,46 150:37,45,23,13 "
    "151:37,46 152:45,57 153:46,57 154:45,57 155:46 156:45,57 157:57 158:45,57 159:57 160:15 "
    "161:01,15 162:01 163:04 164:02,15 165:15,23 166:02,37 167:23 168:45 169:02,45 170:45 "
    "171:04 172:13 173:04 174:67 175:04 176:04 177:37 178:04 179:02 180:04,23 181:37 182:37,23 "
    "183:67 184:23 185:02 186:46 187:46 188:04 189:67,13 190:04 191:67 192:46 193:46,02 "
    "194:46,13 195:46,02 196:46 197:01 198:37,13 199:57 200:46 201:46,01 202:57 203:46 204:57 "
    "205:57 206:57 207:57 208:57 209:37 210:37,13 211:13 212:37 213:37 214:37,13 215:37 216:04 "
    "217:01 218:01 219:23,57 220:04 221:13 222:45 223:57 224:37 225:37,01 226:37 227:02 228:37 "
    "229:15 230:02 231:45,37 232:13 233:13,01 234:01 235:02 236:13 237:15 238:45 239:45 240:04 "
    "241:37 242:37 243:37 244:04 245:37 246:13 247:37 248:04 249:01 250:04 251:23 252:04 "
    "253:15 254:04 "    ;

// The strips are stored as edge names in final vertex order and bypass OrientLoop, so the text
// itself fixes the winding. Index 27 has a loop of six edges, written as strips of 5 and 3
// vertices that both contain the chord 02 to 45.
struct CSplitCase
{
    int m_index;
    const char* m_first;
    const char* m_second;
};

// Loops that are written as two strips sharing one chord.
constexpr CSplitCase kSplitCases[] = {
    {27, "23 02 37 45 15", "45 02 46"},     {29, "01 13 45 26 46", "13 37 26"},
    {39, "13 23 57 04 45", "23 26 04"},     {58, "57 37 46 01 04", "37 23 01"},
    {61, "46 01 26 13 37", "57 15 46 01"},  {62, "57 37 01 26 02", "46 57 04 01"},
    {78, "02 01 46 37 67", "01 15 37"},     {83, "02 26 13 45 15", "26 67 45"},
    {92, "37 67 13 04 02", "67 45 04"},     {94, "01 37 02 67 04 45", "01 15 37"},
    {103, "45 57 04 13 23", "46 04 67 23"},
};

// Accepts the corners in either order: (6, 4) is swapped to (4, 6) and gives edge 6.
int EdgeOf(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    for (int e = 0; e < 12; ++e)
        if (kEdgeCorners[e][0] == a && kEdgeCorners[e][1] == b)
            return e;
    std::abort(); // not an edge: the tables above are inconsistent
}

// Reads two digit characters as corner numbers, so "37" means corners 3 and 7 and gives edge 11.
int EdgeOfName(const std::string& name)
{
    return EdgeOf(name[0] - '0', name[1] - '0');
}

// Spreads the bits of the corner number over x, y and z: corner 5 (binary 101) is at (1, 0, 1).
std::array<double, 3> CornerPosition(int corner)
{
    return {double(corner & 1), double((corner >> 1) & 1), double((corner >> 2) & 1)};
}

// The midpoint stands in for the real crossing, which depends on the values. That is enough for
// OrientLoop, which needs just the sign of a dot product.
std::array<double, 3> EdgeMidpoint(int edge)
{
    const auto a = CornerPosition(kEdgeCorners[edge][0]);
    const auto b = CornerPosition(kEdgeCorners[edge][1]);
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

// The closed loops of a cube index, each as a list of edges, following the
// segments that every face with crossing edges carries.
std::vector<std::vector<int>> Loops(int cubeIndex)
{
    auto above = [cubeIndex](int corner) { return (cubeIndex >> corner & 1) != 0; };
    // A crossed edge lies on two faces and gets one neighbour from each, so its list ends with
    // exactly two entries; an edge that is not crossed keeps an empty list. The walk below depends
    // on this.
    std::vector<std::vector<int>> neighbours(12);
    for (const auto& face : kFaces) {
        int edges[4];
        bool crossing[4];
        int count = 0;
        for (int i = 0; i < 4; ++i) {
            const int a = face[i];
            const int b = face[(i + 1) % 4];
            edges[i] = EdgeOf(a, b);
            // Going once around a face changes sides an even number of times, so count can be 0, 2
            // or 4.
            crossing[i] = above(a) != above(b);
            count += crossing[i] ? 1 : 0;
        }
        auto join = [&neighbours](int e1, int e2) {
            neighbours[e1].push_back(e2);
            neighbours[e2].push_back(e1);
        };
        if (count == 2) {
            int pair[2];
            int n = 0;
            for (int i = 0; i < 4; ++i)
                if (crossing[i])
                    pair[n++] = edges[i];
            join(pair[0], pair[1]);
        } else if (count == 4) {
            // Each corner above is cut off on its own; the corners at or below
            // stay connected across the face.
            for (int i = 0; i < 4; ++i)
                if (above(face[i]))
                    join(edges[(i + 3) % 4], edges[i]);
        }
    }
    std::vector<std::vector<int>> loops;
    std::vector<bool> used(12, false);
    // Each unused crossed edge opens a new loop. For index 1 the walk starts at edge 0 and visits
    // 8 and 4, giving {0, 8, 4}.
    for (int start = 0; start < 12; ++start) {
        if (used[start] || neighbours[start].empty())
            continue;
        std::vector<int> loop{start};
        used[start] = true;
        int previous = start;
        int current = neighbours[start][0];
        while (current != start) {
            loop.push_back(current);
            used[current] = true;
            // Leaves by the neighbour it did not come from; otherwise the walk would step back and
            // forth between two edges.
            const int next = neighbours[current][0] == previous ? neighbours[current][1]
                                                                 : neighbours[current][0];
            previous = current;
            current = next;
        }
        loops.push_back(loop);
    }
    return loops;
}

// Turns a loop so that it runs counter-clockwise seen from the corners at or
// below the isovalue: its area normal then points the way the values fall.
void OrientLoop(std::vector<int>& loop, int cubeIndex)
{
    // Sums Newell's area normal over the polygon, which also works when the loop is not flat.
    // Alongside it, downhill adds up the directions from the corner above to the corner below on
    // every edge of the loop.
    double normal[3] = {0, 0, 0};
    double downhill[3] = {0, 0, 0};
    const size_t n = loop.size();
    for (size_t i = 0; i < n; ++i) {
        const auto p = EdgeMidpoint(loop[i]);
        const auto q = EdgeMidpoint(loop[(i + 1) % n]);
        normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
        normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
        normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
        const int a = kEdgeCorners[loop[i]][0];
        const int b = kEdgeCorners[loop[i]][1];
        const auto pa = CornerPosition(a);
        const auto pb = CornerPosition(b);
        const double sign = (cubeIndex >> a & 1) != 0 ? 1.0 : -1.0; // a above: towards b
        for (int k = 0; k < 3; ++k)
            downhill[k] += sign * (pb[k] - pa[k]);
    }
    // For index 1 the loop {0, 8, 4} has normal (-0.25, -0.25, -0.25) against downhill (1, 1, 1),
    // so it is reversed to {0, 4, 8}. The first edge keeps its place.
    if (normal[0] * downhill[0] + normal[1] * downhill[1] + normal[2] * downhill[2] < 0)
        std::reverse(loop.begin() + 1, loop.end());
}

// The two counts double as write positions, so strips must be appended in drawing order. A case
// has room for four strips and 16 vertices in total.
void AppendStrip(CCubeCase& cubeCase, const std::vector<int>& edges)
{
    cubeCase.m_lengths[cubeCase.m_stripCount++] = static_cast<uint8_t>(edges.size());
    for (const int e : edges)
        cubeCase.m_edges[cubeCase.m_vertexCount++] = static_cast<uint8_t>(e);
}

// The loop from `first` as a strip: D0, D1, Dn-1, D2, Dn-2, ...
std::vector<int> StripOfLoop(const std::vector<int>& loop, int first)
{
    const size_t n = loop.size();
    size_t at = 0;
    while (at < n && loop[at] != first)
        ++at;
    if (at == n)
        std::abort(); // the start edge is on no loop of the case
    // Alternating between both ends of the loop fills the polygon with a zigzag of triangles and
    // keeps the loop's winding. Six edges come out as D0, D1, D5, D2, D4, D3; the loop {0, 4, 8}
    // started at edge 4 becomes 4, 8, 0.
    std::vector<int> strip{loop[at]};
    size_t forward = 1;
    size_t back = n - 1;
    bool stepForward = true;
    while (forward <= back) {
        strip.push_back(loop[(at + (stepForward ? forward++ : back--)) % n]);
        stepForward = !stepForward;
    }
    return strip;
}

std::vector<int> EdgesOfText(const std::string& text)
{
    std::istringstream words(text);
    std::vector<int> edges;
    std::string name;
    while (words >> name)
        edges.push_back(EdgeOfName(name));
    return edges;
}

// Index 6 has the starts "01,23": corners 1 and 2 are cut off separately, so two strips of three
// vertices follow in that order.
CCubeCase BuildCase(int cubeIndex, const std::string& starts)
{
    CCubeCase cubeCase;
    if (starts == "split") {
        for (const CSplitCase& split : kSplitCases) {
            if (split.m_index != cubeIndex)
                continue;
            AppendStrip(cubeCase, EdgesOfText(split.m_first));
            AppendStrip(cubeCase, EdgesOfText(split.m_second));
        }
        return cubeCase;
    }
    std::vector<std::vector<int>> loops = Loops(cubeIndex);
    for (auto& loop : loops)
        OrientLoop(loop, cubeIndex);
    std::istringstream names(starts);
    std::string name;
    while (std::getline(names, name, ',')) {
        const int first = EdgeOfName(name);
        // An edge belongs to at most one loop, so a start name adds at most one strip.
        for (const auto& loop : loops)
            if (std::find(loop.begin(), loop.end(), first) != loop.end())
                AppendStrip(cubeCase, StripOfLoop(loop, first));
    }
    return cubeCase;
}

std::array<CCubeCase, 256> BuildTable()
{
    // Value-initialised, so indexes without an entry in the text, 0 and 255, stay cases with no
    // strips.
    std::array<CCubeCase, 256> table{};
    std::istringstream entries(kStartEdges);
    std::string entry;
    // Entries are separated by white space, which is why each piece of the literal has to end with
    // a blank. "16:45" becomes index 16 with the start edge 45.
    while (entries >> entry) {
        const size_t colon = entry.find(':');
        const int index = std::atoi(entry.substr(0, colon).c_str());
        table[static_cast<size_t>(index)] = BuildCase(index, entry.substr(colon + 1));
    }
    return table;
}

} // namespace

// The edge must be 0 to 11; unlike a cube index it is not masked.
void CubeEdgeCorners(int edge, int& lower, int& upper)
{
    lower = kEdgeCorners[edge][0];
    upper = kEdgeCorners[edge][1];
}

// The table is built once, on the first call, and the returned reference stays valid while the
// program runs. Bits above the lowest eight are dropped, so 256 gives case 0.
const CCubeCase& CubeCase(int cubeIndex)
{
    static const std::array<CCubeCase, 256> table = BuildTable();
    return table[static_cast<size_t>(cubeIndex & 0xff)];
}

// The sizes can differ from the strip lengths of the case: index 27 gives one loop of 6, while its
// two strips hold 8 vertices because the chord's ends are repeated.
std::vector<int> CubeLoopSizes(int cubeIndex)
{
    std::vector<int> sizes;
    for (const auto& loop : Loops(cubeIndex & 0xff))
        sizes.push_back(static_cast<int>(loop.size()));
    return sizes;
}
