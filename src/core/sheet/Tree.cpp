/*
 * Draws the directory entries of a compound file as a tree of labelled circles joined by lines.
 * Draw sets the OpenGL state and holds the file and context in members during the walk, in which
 * DrawNode and DrawLink call each other from entry 0 downwards. At each node SubtreeExtents walks
 * the entries below it, and its results set how far to the side the left and right links reach.
 * Both walks decode entries through ReadEntry and keep the set of entries on the current path, so
 * a loop of links comes to an end.
 */
#include "core/sheet/Tree.h"

#include "core/render/DrawPrimitives.h"
#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"
#include "core/sheet/PackedColor.h"
#include "core/storage/CompoundFileFormat.h"
#include "core/storage/FileHandle.h"
#include "core/storage/SSFile.h"
#include "core/storage/StringHelpers.h"
#include "util/ByteOrder.h"
#include "util/MatrixMath.h"

#include <cmath>

namespace {

// The same bits as -1 in an int32_t, which is what CEntry's links default to; links are cast back
// to unsigned for the comparison.
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
constexpr uint8_t kStreamType = 2;
constexpr uint8_t kRedEntry = 0;
constexpr uint8_t kBlackEntry = 1;
// Packed colours, bytes from the lowest: red, green, blue, alpha.
constexpr uint32_t kRed = 0xFF0000CCu;   // 0.8, 0, 0
constexpr uint32_t kBlack = 0xFF000000u; // 0, 0, 0
constexpr uint32_t kGrey = 0xFFCCCCCCu;  // 0.8, 0.8, 0.8
// Circles have radius 1, so a node straight below another leaves a gap of 3 - 2 = 1 between their
// edges.
constexpr double kLevelDrop = 3.0;
constexpr double kLabelSize = 1.0 / 3.0;

void SetPackedGLColor(uint32_t packed)
{
    float r = 0, g = 0, b = 0, a = 0;
    UnpackColor(packed, &r, &g, &b, &a);
    glColor4f(r, g, b, a);
}

void DrawCircleAt(COpenGLContext* pContext, const std::array<double, 3>& p, double radius)
{
    CGlMatrixScope matrix;
    glTranslated(p[0], p[1], p[2]);
    DrawCircle(pContext, radius);
}

// The selection names of an entity of class 0, popped on every path out.
class CZeroNamesScope
{
public:
    CZeroNamesScope()
    {
        PushName(0);
        PushName(0);
    }
    ~CZeroNamesScope()
    {
        PopName();
        PopName();
    }
    CZeroNamesScope(const CZeroNamesScope&) = delete;
    CZeroNamesScope& operator=(const CZeroNamesScope&) = delete;
};

// Removes the entry from the path of entries being walked when the walk
// leaves it; a link back into the path (a damaged file) is not followed.
class CPathStep
{
public:
    CPathStep(std::set<int32_t>& path, int32_t index) : m_path(path), m_index(index)
    {
        m_entered = m_path.insert(index).second;
    }
    ~CPathStep()
    {
        // Only the step that inserted the index erases it. A refused step leaves it in place for
        // the outer step still standing on that entry.
        if (m_entered)
            m_path.erase(m_index);
    }
    CPathStep(const CPathStep&) = delete;
    CPathStep& operator=(const CPathStep&) = delete;

    bool Entered() const { return m_entered; }

private:
    std::set<int32_t>& m_path;
    int32_t m_index;
    bool m_entered = false;
};

} // namespace

// The fields of a directory entry the drawing uses.
struct CTree::CEntry
{
    std::string m_name; // the low bytes of its UTF-16 code units
    uint8_t m_type = 0;
    uint8_t m_color = 0;
    int32_t m_left = -1;
    int32_t m_right = -1;
    int32_t m_child = -1;
};

CTree::CTree() : CEntity(std::string(), 0)
{
    identityMatrix4d(m_transform.data());
}

void CTree::Translate(double dx, double dy)
{
    std::array<double, 16> moved{};
    identityMatrix4d(moved.data());
    // Elements 12 and 13 hold the x and y translation in OpenGL's column-major order.
    moved[12] = dx;
    moved[13] = dy;
    multiplyMatrix4d(moved.data(), m_transform.data());
    m_transform = moved;
}

bool CTree::ReadEntry(int32_t index, CEntry& entry) const
{
    std::array<uint8_t, kCfDirEntrySize> bytes{};
    // Draw clears m_pFile when it ends, so outside a drawing no entry can be read.
    if (m_pFile == nullptr || index < 0 ||
        m_pFile->GetDirEntry(static_cast<uint32_t>(index), bytes) < 0)
        return false;
    entry.m_name.clear();
    // The name field is 32 units of two bytes and ends early at a zero unit. Only low bytes are
    // kept, so U+0141 comes out as A (0x41).
    for (int unit = 0; unit < 32 && bytes[2 * unit] + bytes[2 * unit + 1] != 0; ++unit)
        entry.m_name += static_cast<char>(bytes[2 * unit]);
    entry.m_type = bytes[66];
    entry.m_color = bytes[67];
    entry.m_left = static_cast<int32_t>(ReadLittleEndian32(&bytes[68]));
    entry.m_right = static_cast<int32_t>(ReadLittleEndian32(&bytes[72]));
    entry.m_child = static_cast<int32_t>(ReadLittleEndian32(&bytes[76]));
    return true;
}

void CTree::SubtreeExtents(int32_t index, double& left, double& right) const
{
    std::set<int32_t> path;
    SubtreeExtents(index, left, right, path);
}

void CTree::SubtreeExtents(int32_t index, double& left, double& right,
                           std::set<int32_t>& path) const
{
    // These values stand for an entry that cannot be read or is already on the path: it still
    // takes the width of one circle.
    left = 1.0;
    right = 1.0;
    CEntry entry;
    const CPathStep step(path, index);
    if (!step.Entered() || !ReadEntry(index, entry))
        return;
    auto extentsOf = [&](int32_t link, double& l, double& r) {
        // An absent link takes no width, unlike an unreadable entry, which takes 1 on each side.
        l = 0.0;
        r = 0.0;
        if (static_cast<uint32_t>(link) != kNoEntry)
            SubtreeExtents(link, l, r, path);
    };
    double l1 = 0, r1 = 0, lc = 0, rc = 0, l2 = 0, r2 = 0;
    extentsOf(entry.m_left, l1, r1);
    extentsOf(entry.m_child, lc, rc);
    extentsOf(entry.m_right, l2, r2);
    // The left side adds both sides of the left subtree, the child's left side and 1 for the
    // node's own radius. A node whose three links are all leaves gets 1 + 1 + 1 + 1 = 4 on either
    // side.
    left = l1 + r1 + lc + 1.0;
    right = l2 + r2 + rc + 1.0;
}

void CTree::Draw(const CFileHandle& document, COpenGLContext* pContext)
{
    const CSSFile* pFile = document.GetSSFile();
    if (pFile == nullptr || pContext == nullptr)
        return;
    const CZeroNamesScope names;
    m_pFile = pFile;
    m_pContext = pContext;
    glDisable(GL_LIGHTING);
    SetPackedGLColor(kGrey);
    // Line smoothing works through the alpha of edge pixels, so it needs blending with this blend
    // function to show.
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    {
        CGlMatrixScope matrix;
        glMultMatrixd(m_transform.data());
        std::set<int32_t> path;
        // Entry 0 is the root storage of a compound file.
        DrawNode(0, {0.0, 0.0, 0.0}, path);
    }
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
    m_pFile = nullptr;
    m_pContext = nullptr;
}

void CTree::DrawNode(int32_t index, const std::array<double, 3>& position,
                     std::set<int32_t>& path)
{
    double left = 1.0;
    double right = 1.0;
    // Measured afresh at every node with a path of its own: a chain of three entries is measured
    // with 3 + 2 + 1 = 6 reads.
    SubtreeExtents(index, left, right);
    CEntry entry;
    const CPathStep step(path, index);
    if (!step.Entered() || !ReadEntry(index, entry))
        return;

    SetPackedGLColor(entry.m_color == kRedEntry ? kRed : entry.m_color == kBlackEntry ? kBlack : kGrey);
    // A stream gets a second ring inside its circle.
    if (entry.m_type == kStreamType)
        DrawCircleAt(m_pContext, position, 0.9);
    DrawCircleAt(m_pContext, position, 1.0);

    std::string label;
    FormatString(label, "%s %d %5.2f %5.2f", entry.m_name.c_str(), index, left, right);
    m_pContext->DrawTextCentered(label.c_str(), position.data(), kLabelSize);

    DrawLink(entry.m_left, position, {-left, -kLevelDrop, 0.0}, path);
    DrawLink(entry.m_child, position, {0.0, -kLevelDrop, 0.0}, path);
    DrawLink(entry.m_right, position, {right, -kLevelDrop, 0.0}, path);
}

void CTree::DrawLink(int32_t index, const std::array<double, 3>& from,
                     const std::array<double, 3>& offset, std::set<int32_t>& path)
{
    if (static_cast<uint32_t>(index) == kNoEntry)
        return;
    // The drop of 3 makes the length at least 3, so the divisions are sound and the line's ends do
    // not cross. For the offset (-4, -3) the length is 5, and the line runs from (-0.8, -0.6) to
    // (-3.2, -2.4) relative to the node.
    const double length = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1]);
    std::array<double, 3> to{};
    // Set for each link, because drawing a node changes the current colour.
    SetPackedGLColor(kGrey);
    glBegin(GL_LINES);
    // From circle edge to circle edge.
    glVertex3d(from[0] + offset[0] / length, from[1] + offset[1] / length, from[2]);
    glVertex3d(from[0] + offset[0] * (length - 1.0) / length,
               from[1] + offset[1] * (length - 1.0) / length, from[2]);
    glEnd();
    for (int k = 0; k < 3; ++k)
        to[k] = from[k] + offset[k];
    // The line is already drawn when DrawNode checks the entry, so a link back into the path shows
    // as a line without a new circle.
    DrawNode(index, to, path);
}
