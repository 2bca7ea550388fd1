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
