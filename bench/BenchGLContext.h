#pragma once

// A headless compatibility-profile OpenGL context (OSMesa) drawing into a
// pixel buffer of its own, with the program's drawing context on it made
// current: what every drawing benchmark needs before its first frame, and
// takes down again when it ends.
#include "core/render/OpenGLContext.h"

#include <GL/osmesa.h>

#include <GL/gl.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

class CBenchGLContext
{
public:
    CBenchGLContext(int width, int height)
        : m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    {
        const int attributes[] = {OSMESA_FORMAT,  OSMESA_RGBA,           OSMESA_DEPTH_BITS,
                                  24,             OSMESA_PROFILE,        OSMESA_COMPAT_PROFILE,
                                  OSMESA_CONTEXT_MAJOR_VERSION, 2,      0};
        m_mesa = OSMesaCreateContextAttribs(attributes, nullptr);
        if (m_mesa == nullptr ||
            !OSMesaMakeCurrent(m_mesa, m_pixels.data(), GL_UNSIGNED_BYTE, width, height)) {
            std::fprintf(stderr, "no OSMesa context\n");
            return;
        }
        glViewport(0, 0, width, height);
        m_pContext = std::make_unique<COpenGLContext>();
        m_pContext->Initialize();
        g_pCurrentGLContext = m_pContext.get();
    }

    CBenchGLContext(const CBenchGLContext&) = delete;
    CBenchGLContext& operator=(const CBenchGLContext&) = delete;

    ~CBenchGLContext()
    {
        if (m_pContext)
            g_pCurrentGLContext = nullptr;
        m_pContext.reset();
        if (m_mesa != nullptr)
            OSMesaDestroyContext(m_mesa);
    }

    // False when no context could be made; a message was printed.
    bool IsReady() const { return m_pContext != nullptr; }
    COpenGLContext& Context() { return *m_pContext; }

private:
    std::vector<GLubyte> m_pixels;
    OSMesaContext m_mesa = nullptr;
    std::unique_ptr<COpenGLContext> m_pContext;
};
