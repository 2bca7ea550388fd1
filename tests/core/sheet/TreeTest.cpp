/*
 * Checks how CTree draws a document's directory entries, using OpenGL feedback for geometry,
 * selection for names and a recording context for labels. Each test opens a store in a temporary
 * directory, draws the tree through the fixture's fixed view and compares positions, colours and
 * label texts with worked values. The recorder keeps adding labels across draws, so a test reads
 * them before drawing again. The last test patches a closed file's bytes to make a looping link.
 */
#include "core/sheet/Tree.h"

#include "FileContents.h"
#include "GLTestContext.h"
#include "TempDir.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/FileHandle.h"
#include "core/storage/CompoundFileFormat.h"
#include "core/storage/OpenResult.h"
#include "core/storage/SSFile.h"
#include "core/storage/Stream.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A label as the text layer would receive it, with the colour then current.
struct CTreeLabel
{
    std::string m_text;
    double m_point[3];
    double m_size;
};

// Replaces text drawing with recording, so text adds nothing to the feedback lines and label
// points arrive without the view transform.
class CLabelRecorder : public COpenGLContext
{
public:
    void DrawTextCentered(const char* text, const double point[3], double size) override
    {
        m_labels.push_back({text, {point[0], point[1], point[2]}, size});
    }
    std::vector<CTreeLabel> m_labels;
};

class CTreeTest : public CGLTestContext
{
protected:
    void SetUp() override
    {
        CGLTestContext::SetUp();
        m_context.Initialize();
        // Room for two levels below the root.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-8.0, 8.0, -8.0, 8.0, -10.0, 10.0);
        // Leaves the modelview stack current, so later matrix calls do not alter the projection
        // that WindowX and WindowY rely on.
        glMatrixMode(GL_MODELVIEW);
    }

    void Open(bool directory)
    {
        ASSERT_EQ(m_document.Open(m_temp / (directory ? "doc.quordir" : "doc.quorvat"), "w+",
                                  directory),
                  OPEN_OK);
    }
    void AddStream(const std::string& name)
    {
        CStream stream;
        ASSERT_TRUE(stream.Open(name, "w", &m_document));
        ASSERT_TRUE(stream.WriteText("x"));
        ASSERT_TRUE(stream.CloseChecked());
    }
    std::vector<CFeedbackPrimitive> Lines(CTree& tree)
    {
        std::vector<CFeedbackPrimitive> lines;
        for (const CFeedbackPrimitive& primitive :
             Feedback([&] { tree.Draw(m_document, &m_context); }))
            if (primitive.IsLine())
                lines.push_back(primitive);
        return lines;
    }

    // Declared before the document, so it is destroyed after it and the directory outlives the
    // open file.
    CTempDir m_temp;
    CFileHandle m_document;
    CLabelRecorder m_context;
};

// The window position of a model point under the test's view (64 pixels over 16 units).
double WindowX(double x)
{
    // Four pixels per unit: model 0 lands on 32, and a circle of radius 1 measures 4 pixels.
    return (x + 8.0) * 4.0;
}
double WindowY(double y)
{
    return (y + 8.0) * 4.0;
}

TEST_F(CTreeTest, ALoneRootIsOneCircleWithItsIndexAndUnitExtents)
{
    Open(false);
    CTree tree;
    const std::vector<CFeedbackPrimitive> lines = Lines(tree);
    ASSERT_EQ(m_context.m_labels.size(), 1u);
    EXPECT_EQ(m_context.m_labels[0].m_text, "Root Entry 0  1.00  1.00");
    EXPECT_EQ(m_context.m_labels[0].m_point[1], 0.0);
    EXPECT_NEAR(m_context.m_labels[0].m_size, 1.0 / 3.0, 1e-12);
    ASSERT_FALSE(lines.empty());
    for (const CFeedbackPrimitive& line : lines)
        for (const CFeedbackVertex& v : line.m_vertices) {
            EXPECT_NEAR(std::hypot(v.m_x - WindowX(0), v.m_y - WindowY(0)), 4.0, 0.05);
            // The root of a new compound file is red.
            EXPECT_NEAR(v.m_rgba[0], 0.8f, 1e-6);
            EXPECT_EQ(v.m_rgba[1], 0.0f);
            EXPECT_EQ(v.m_rgba[2], 0.0f);
        }

    const std::vector<CSelectRecord> records = Select([&] { tree.Draw(m_document, &m_context); });
    ASSERT_FALSE(records.empty());
    for (const CSelectRecord& record : records)
        EXPECT_EQ(record.m_names, (std::vector<GLuint>{0, 0}));
    m_document.Close();
}

TEST_F(CTreeTest, AChildStreamHangsBelowItsParentInsideItsLink)
{
    Open(false);
    AddStream("A");
    CTree tree;
    tree.Translate(1.0, 2.0);
    const std::vector<CFeedbackPrimitive> lines = Lines(tree);
    ASSERT_EQ(m_context.m_labels.size(), 2u);
    EXPECT_EQ(m_context.m_labels[0].m_text, "Root Entry 0  2.00  2.00");
    EXPECT_EQ(m_context.m_labels[1].m_text, "A 1  1.00  1.00");
    // Label points are in the tree's own frame.
    EXPECT_EQ(m_context.m_labels[1].m_point[1], -3.0);

    // The link runs from the parent's circle down to the child's, in grey.
    std::array<uint8_t, kCfDirEntrySize> child{};
    // The child's colour is read from its stored entry, so the check below holds whether the entry
    // was written red or black.
    ASSERT_EQ(m_document.GetSSFile()->GetDirEntry(1, child), 1);
    const float childRed = child[67] == 0 ? 0.8f : 0.0f; // red-black colour byte
    int links = 0;
    int innerCirclePoints = 0;
    int colouredPoints = 0;
    for (const CFeedbackPrimitive& line : lines) {
        const CFeedbackVertex& a = line.m_vertices[0];
        const CFeedbackVertex& b = line.m_vertices[1];
        // With the tree moved by (1, 2), the root's circle has its bottom at y 2 - 1 = 1, window
        // 36, and the child's circle has its top at -1 + 1 = 0, window 32. Vertices must run from
        // parent to child to be counted.
        if (std::fabs(a.m_x - WindowX(1)) < 0.01 && std::fabs(b.m_x - WindowX(1)) < 0.01 &&
            std::fabs(a.m_y - WindowY(1)) < 0.01 && std::fabs(b.m_y - WindowY(0)) < 0.01) {
            ++links;
            EXPECT_NEAR(a.m_rgba[0], 0.8f, 1e-6);
            EXPECT_NEAR(a.m_rgba[2], 0.8f, 1e-6);
        }
        // The child's centre is its label's y of -3 plus the shift of 2, so -1, window y 28.
        // Distances of 4.0 and 3.6 pixels from it are the radii 1 and 0.9.
        const double fromChild = std::hypot(a.m_x - WindowX(1), a.m_y - WindowY(-1));
        if (std::fabs(fromChild - 3.6) < 0.05)
            ++innerCirclePoints;
        if (std::fabs(fromChild - 4.0) < 0.05 && std::fabs(a.m_rgba[0] - childRed) < 1e-6f &&
            a.m_rgba[1] == 0.0f)
            ++colouredPoints;
    }
    EXPECT_EQ(links, 1);
    // A stream has a second circle of radius 0.9, in the entry's colour.
    EXPECT_GT(innerCirclePoints, 0);
    EXPECT_GT(colouredPoints, 0);
    m_document.Close();
}

TEST_F(CTreeTest, ADirectoryStoreDrawsNothingAndPushesNoNames)
{
    Open(true);
    CTree tree;
    EXPECT_TRUE(Lines(tree).empty());
    // Starts at -1 so that the 0 expected below must come from the query, which runs inside the
    // callback because the name stack is empty outside selection mode.
    GLint depth = -1;
    const std::vector<CSelectRecord> records = Select([&] {
        tree.Draw(m_document, &m_context);
        glGetIntegerv(GL_NAME_STACK_DEPTH, &depth);
    });
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(depth, 0);
    EXPECT_TRUE(m_context.m_labels.empty());
    m_document.Close();
}

TEST_F(CTreeTest, ALinkBackIntoItsOwnPathIsNotFollowed)
{
    const std::string path = m_temp / "loop.quorvat";
    {
        CFileHandle document;
        ASSERT_EQ(document.Open(path, "w+", false), OPEN_OK);
        document.Close();
    }
    // Make the root its own left sibling: the first directory sector follows
    // the 512-byte header at the sector the header names at byte 48.
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 1024u);
    uint32_t sector = 0;
    std::memcpy(&sector, &bytes[48], 4);
    // The header takes the place of one 512-byte sector, hence the plus one: sector 1 would start
    // at byte 1024.
    const size_t root = (static_cast<size_t>(sector) + 1) * 512;
    ASSERT_LT(root + 128, bytes.size());
    // Bytes 68 to 71 of an entry hold its left sibling's index, and zero is the root's own index.
    std::memset(&bytes[root + 68], 0, 4);
    WriteFileBytes(path, bytes);

    ASSERT_EQ(m_document.Open(path, "r", false), OPEN_OK);
    CTree tree;
    tree.Draw(m_document, &m_context);
    ASSERT_EQ(m_context.m_labels.size(), 1u);
    // The looped link counts as an entry that cannot be read.
    EXPECT_EQ(m_context.m_labels[0].m_text, "Root Entry 0  3.00  1.00");
    m_document.Close();
}

} // namespace
