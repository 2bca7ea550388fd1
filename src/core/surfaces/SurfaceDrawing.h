#pragma once

// Guards and colour helpers shared by the iso-surface and slice drawing.
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"
#include "core/surfaces/Surface.h"

#include <cstdint>

// Display flag of the selection pass.
constexpr uint32_t kSelectionFlag = 0x2;
// Selection names of the mesh parts: the two phases of an orbital, a plain
// surface or slice, one coloured by its property.
constexpr uint32_t kPositiveLobe = 0;
constexpr uint32_t kNegativeLobe = 1;
constexpr uint32_t kPlainSurface = 2;
constexpr uint32_t kColoredSurface = 3;

// A selection name for the span of a scope.
class CNameGuard
{
public:
    explicit CNameGuard(uint32_t name) { PushName(name); }
    ~CNameGuard() { PopName(); }
    CNameGuard(const CNameGuard&) = delete;
    CNameGuard& operator=(const CNameGuard&) = delete;
};

// Two-sided lighting set on (or off) for the scope, and off after it.
class CTwoSidedLighting
{
public:
    explicit CTwoSidedLighting(bool on = true)
    {
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, on ? GL_TRUE : GL_FALSE);
    }
    ~CTwoSidedLighting() { glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE); }
    CTwoSidedLighting(const CTwoSidedLighting&) = delete;
    CTwoSidedLighting& operator=(const CTwoSidedLighting&) = delete;
};

// The general surface material with the diffuse colour taken from each
// vertex's colour; tracking ends in the ambient-and-diffuse setting.
class CPropertyColors
{
public:
    CPropertyColors()
    {
        glCallList(g_pCurrentGLContext->m_generalSurfaceMaterial);
        glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    }
    ~CPropertyColors()
    {
        glDisable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    }
    CPropertyColors(const CPropertyColors&) = delete;
    CPropertyColors& operator=(const CPropertyColors&) = delete;
};

// The ramp entry of a colour index; anything outside the ramp is the
// no-value colour.
inline const CRampEntry& RampEntry(int32_t index)
{
    const bool inside = index >= 0 && index < CColorTable::kRampSize;
    return g_colorTable.m_propertyRamp[static_cast<size_t>(inside ? index : kRampNoValue)];
}

inline void RampColor(int32_t index)
{
    glColor4dv(RampEntry(index).m_drawRgba);
}
