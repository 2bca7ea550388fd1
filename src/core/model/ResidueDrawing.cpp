/*
 * Chooses the colour of a residue, makes it the current OpenGL state, and draws a smooth curve for
 * traces. ApplyStyleColor is the joining step: it takes the pick colour or passes the result of
 * ResidueColor to ApplyColor. The drawing calls need a current OpenGL context.
 */
#include "core/model/ResidueDrawing.h"

#include "core/model/Center.h"
#include "core/model/Residue.h"
#include "core/render/ColorTable.h"
#include "core/render/OpenGLContext.h"

#include <algorithm>

namespace {
const CColorEntry& EntryAt(const CColorEntry* pFirst, int index, int count)
{
    // An index outside the table takes the nearest end: with 27 entries, 30 reads entry 26 and -1
    // reads entry 0.
    return pFirst[std::clamp(index, 0, count - 1)];
}
} // namespace

Vec3 PositionOf(const CCenter& atom)
{
    return {atom.GetX(), atom.GetY(), atom.GetZ()};
}

uint32_t ResidueColor(const CResidue& residue, uint64_t displayWord, uint32_t typeColor)
{
    if (residue.GetColor() != 0)
        return residue.GetColor();
    // The order of the tests settles words with several colouring bits: by residue wins over by
    // secondary structure, and that over by strand.
    if (displayWord & MODEL_BY_RESIDUE)
        return typeColor;
    if (displayWord & MODEL_BY_SECONDARY)
        return EntryAt(g_colorTable.m_structureColors, residue.m_secondaryStructure, 4).m_color;
    if (displayWord & MODEL_BY_STRAND)
        return EntryAt(g_colorTable.m_chainColors, residue.m_chain, 27).m_color;
    return g_colorTable.m_entries[CColorTable::kRibbon].m_color;
}

void ApplyColor(uint32_t color)
{
    SetPackedColor(color);
    SetMaterial(color, nullptr);
}

void ApplyPickColor()
{
    if (g_pCurrentGLContext != nullptr)
        glCallList(g_pCurrentGLContext->m_pickMaterial);
    SetPackedColor(g_colorTable.m_entries[CColorTable::kPickColor].m_color);
}

void ApplyStyleColor(const CResidue& residue, uint64_t displayWord, uint32_t typeColor)
{
    if (residue.m_pick)
        ApplyPickColor();
    else
        ApplyColor(ResidueColor(residue, displayWord, typeColor));
}

void DrawEvaluatedCurve(const Vec3& p0, const Vec3& c1, const Vec3& c2, const Vec3& p3)
{
    const double points[12] = {p0[0], p0[1], p0[2], c1[0], c1[1], c1[2],
                               c2[0], c2[1], c2[2], p3[0], p3[1], p3[2]};
    CGLAttribScope evaluators(GL_EVAL_BIT | GL_ENABLE_BIT);
    glMap1d(GL_MAP1_VERTEX_3, 0.0, 1.0, 3, 4, points);
    glEnable(GL_MAP1_VERTEX_3);
    glMapGrid1d(kRibbonSteps, 0.0, 1.0);
    // Steps 0 to 15 give 16 points joined by 15 lines; the scope then restores the caller's
    // evaluator settings.
    glEvalMesh1(GL_LINE, 0, kRibbonSteps);
}
