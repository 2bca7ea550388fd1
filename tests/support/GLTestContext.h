/*
 * Gives each test its own context, drawing into a 64 by 64 buffer in memory, with a known view.
 * Feedback and Select switch the render mode around a drawing callback and parse the records GL
 * wrote; while they run, no pixels change. Clear, Pixel and WindowOf serve tests that rasterise
 * instead. All helpers act on the current context, so they work only between SetUp and TearDown.
 */
#pragma once

// A headless compatibility-profile OpenGL context (OSMesa) for core drawing
// tests, with helpers that capture primitives in feedback mode, hit records
// in selection mode and pixels read back.  Link the test with OSMesa first.
#include <GL/osmesa.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// One vertex of a feedback primitive: window x, y, depth and colour.
struct CFeedbackVertex
{
    float m_x, m_y, m_z;
    float m_rgba[4];
};

// A token that Feedback gives no vertex count is kept with an empty vertex list.
struct CFeedbackPrimitive
{
    GLenum m_token = 0; // GL_POLYGON_TOKEN, GL_LINE_TOKEN, GL_LINE_RESET_TOKEN, ...
    std::vector<CFeedbackVertex> m_vertices;
    bool IsLine() const { return m_token == GL_LINE_TOKEN || m_token == GL_LINE_RESET_TOKEN; }
    bool IsPolygon() const { return m_token == GL_POLYGON_TOKEN; }
};

// One selection-mode hit: its names, bottom of the stack first.
struct CSelectRecord
{
    std::vector<GLuint> m_names;
    // GL scales window depth 0..1 to the full unsigned 32-bit range, so smaller is nearer under
    // the default depth range.
    GLuint m_minDepth = 0;
};

class CGLTestContext : public ::testing::Test
{
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        // Pairs of key and value, ended by the single 0.
        const int attributes[] = {OSMESA_FORMAT,
                                  OSMESA_RGBA,
                                  OSMESA_DEPTH_BITS,
                                  24,
                                  OSMESA_PROFILE,
                                  OSMESA_COMPAT_PROFILE,
                                  OSMESA_CONTEXT_MAJOR_VERSION,
                                  2,
                                  0};
        m_context = OSMesaCreateContextAttribs(attributes, nullptr);
        ASSERT_NE(m_context, nullptr);
        // Four bytes per pixel, 16384 in all. OSMesa keeps the pointer, so the vector must not be
        // resized while the context is in use.
        m_buffer.assign(kSize * kSize * 4, 0);
        ASSERT_TRUE(OSMesaMakeCurrent(m_context, m_buffer.data(), GL_UNSIGNED_BYTE, kSize, kSize));
        glViewport(0, 0, kSize, kSize);
        ResetView();
    }

    void TearDown() override
    {
        // GL holds an error until it is read, so this catches one raised anywhere in the test. It
        // needs the context, hence comes before the destroy.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        OSMesaDestroyContext(m_context);
    }

    // An orthographic view of the box -2..2 in x and y, depth -10..10.
    static void ResetView()
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2.0, 2.0, -2.0, 2.0, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // Returns what GL would rasterise, after clipping and culling, so a clipped polygon may have
    // more vertices than were drawn.
    static std::vector<CFeedbackPrimitive> Feedback(const std::function<void()>& draw)
    {
        std::vector<GLfloat> buffer(1 << 20);
        // The buffer must be set before feedback mode is entered. GL_3D_COLOR writes seven floats
        // per vertex: x, y, z and four colour components.
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        // Leaving feedback mode returns the number of floats written, or a negative value on
        // overflow; the loop then does not run and the result is empty.
        const GLint count = glRenderMode(GL_RENDER);
        std::vector<CFeedbackPrimitive> primitives;
        auto vertex = [&buffer](GLint& i) {
            CFeedbackVertex v{buffer[i],
                              buffer[i + 1],
                              buffer[i + 2],
                              {buffer[i + 3], buffer[i + 4], buffer[i + 5], buffer[i + 6]}};
            i += 7;
            return v;
        };
        // Each record starts with its token, stored as a float. A triangle takes 2 + 3 * 7 = 23
        // floats: token, vertex count, vertices.
        for (GLint i = 0; i < count;) {
            CFeedbackPrimitive primitive;
            primitive.m_token = static_cast<GLenum>(buffer[i++]);
            int n = 0;
            if (primitive.m_token == GL_POLYGON_TOKEN)
                n = static_cast<int>(buffer[i++]);
            else if (primitive.IsLine())
                n = 2;
            else if (primitive.m_token == GL_POINT_TOKEN || primitive.m_token == GL_BITMAP_TOKEN ||
                     primitive.m_token == GL_DRAW_PIXEL_TOKEN ||
                     primitive.m_token == GL_COPY_PIXEL_TOKEN)
                n = 1;
            else if (primitive.m_token == GL_PASS_THROUGH_TOKEN) {
                // Steps over the one value a pass-through marker carries; no primitive is
                // recorded.
                ++i;
                continue;
            }
            for (int k = 0; k < n; ++k)
                primitive.m_vertices.push_back(vertex(i));
            primitives.push_back(primitive);
        }
        return primitives;
    }

    // Draws in selection mode over the whole view.
    static std::vector<CSelectRecord> Select(const std::function<void()>& draw)
    {
        std::vector<GLuint> buffer(1 << 16);
        glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
        glRenderMode(GL_SELECT);
        // Empties the name stack, so draw must push a name before it can load one.
        glInitNames();
        draw();
        // Negative on overflow, which gives an empty result.
        const GLint hits = glRenderMode(GL_RENDER);
        std::vector<CSelectRecord> records;
        size_t i = 0;
        for (GLint h = 0; h < hits; ++h) {
            CSelectRecord record;
            // A record is the name count, minimum depth, maximum depth, then the names. With two
            // names it takes 5 entries, so the next starts at i + 5.
            const GLuint n = buffer[i];
            record.m_minDepth = buffer[i + 1];
            record.m_names.assign(buffer.begin() + static_cast<long>(i) + 3,
                                  buffer.begin() + static_cast<long>(i + 3 + n));
            records.push_back(record);
            i += 3 + n;
        }
        return records;
    }

    static void Clear()
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The colour at window pixel (x, y), bytes red, green, blue, alpha.
    static std::array<int, 4> Pixel(int x, int y)
    {
        glFinish();
        GLubyte rgba[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // Window pixel of a model point under the current matrices.
    static std::array<int, 2> WindowOf(double x, double y, double z)
    {
        // The casts drop the fraction. In the default view x = 1 maps to (1 + 2) / 4 * 64 = 48.
        // Rows count from the bottom, as in Pixel.
        double modelView[16], projection[16], wx = 0, wy = 0, wz = 0;
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        gluProject(x, y, z, modelView, projection, viewport, &wx, &wy, &wz);
        return {static_cast<int>(wx), static_cast<int>(wy)};
    }

    OSMesaContext m_context = nullptr;
    std::vector<GLubyte> m_buffer;
};
