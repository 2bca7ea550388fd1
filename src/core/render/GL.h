#pragma once

// The fixed-function OpenGL and GLU headers of the core's drawing code.
#include <GL/gl.h>
#include <GL/glu.h>

// The current GL matrix is restored on every path out of the scope.
struct CGlMatrixScope
{
    CGlMatrixScope() { glPushMatrix(); }
    ~CGlMatrixScope() { glPopMatrix(); }
    CGlMatrixScope(const CGlMatrixScope&) = delete;
    CGlMatrixScope& operator=(const CGlMatrixScope&) = delete;
};

// Pops matrices that another routine pushed on the model-view stack, on every
// path out of the scope; the matrix mode is left as it was.
class CGlModelViewPops
{
public:
    explicit CGlModelViewPops(int count) : m_count(count) {}
    ~CGlModelViewPops()
    {
        GLint mode = GL_MODELVIEW;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glMatrixMode(GL_MODELVIEW);
        for (int i = 0; i < m_count; ++i)
            glPopMatrix();
        glMatrixMode(static_cast<GLenum>(mode));
    }
    CGlModelViewPops(const CGlModelViewPops&) = delete;
    CGlModelViewPops& operator=(const CGlModelViewPops&) = delete;

private:
    int m_count;
};
