/*
 * Draws a nucleotide as ribbon, bead or trace, and draws its label. Draw picks the style from the
 * effective display word; the style methods take their geometry from the anchors of this residue
 * and its chain neighbours, and ribbon and bead fall back on the 3' oxygen where the chain ends.
 * The ribbon section and the trace curve run from the next residue back to this one, which decides
 * the signs of widths and tangents and the choice of caps. The style methods return early only
 * before the first selection name is pushed, so pushes and pops stay balanced.
 */
#include "core/model/Nucleotide.h"

#include "core/model/Center.h"
#include "core/model/ResidueDrawing.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kThickness = 0.2;
constexpr double kPickThickness = 0.5;
constexpr double kPickWidening = 0.15;
constexpr double kTraceArm = 0.33;
constexpr double kTraceTangent = 6.0;
constexpr double kRungTangent = 6.0;

// Clamping sends a code below 0 to entry 0 and one above 5 to entry 5, so an odd m_base cannot
// index outside the six base colours.
uint32_t TypeColor(const CNucleotide& residue)
{
    return g_colorTable.m_baseColors[std::clamp(residue.m_base, 0, 5)].m_color;
}

// On failure `out` keeps its old value; DrawRibbon relies on this when it presets fallbacks for
// the outer neighbours.
bool Anchor(const CNucleotide& residue, Vec3& out)
{
    return residue.AnchorPosition(out.data());
}

// The section starts at the next residue's end, so a lone previous residue gives 1 and a lone next
// residue gives 2, the reverse of a section that starts at the previous residue.
int SectionCap(bool previous, bool next)
{
    if (previous && next)
        return 3;
    if (previous)
        return 1;
    if (next)
        return 2;
    return 0;
}

// Each edge moves outward by 0.15 at both ends, so a section 3.0 wide becomes 3.3 wide. `s` is a
// copy, so the caller's section stays as it was.
CRibbonSection Widened(CRibbonSection s)
{
    const Vec3 start = kPickWidening * Unit(s.a0 - s.b0);
    const Vec3 end = kPickWidening * Unit(s.a1 - s.b1);
    s.a0 = s.a0 + start;
    s.b0 = s.b0 - start;
    s.a1 = s.a1 + end;
    s.b1 = s.b1 - end;
    return s;
}

// The corners must be set first: each edge scales the unit directions by its own end-to-end
// distance, so on a bend the longer edge gets the longer tangents.
void SetTangents(CRibbonSection& s, const Vec3& start, const Vec3& end)
{
    const double la = Distance(s.a0, s.a1);
    const double lb = Distance(s.b0, s.b1);
    s.ta0 = la * start;
    s.tb0 = lb * start;
    s.ta1 = la * end;
    s.tb1 = lb * end;
}
} // namespace

void CNucleotide::Draw(uint32_t drawOptions, uint64_t displayWord)
{
    // The effective word, not the caller's, is handed on, so the base-rung test in DrawRibbon
    // reads the same word as the choice made here.
    const uint64_t effective = EffectiveModel(displayWord);
    if (effective & MODEL_RIBBONS)
        DrawRibbon(drawOptions, effective);
    else if (effective & MODEL_BEADS)
        DrawBead(drawOptions, effective);
    else if (effective & MODEL_LINES)
        DrawTrace(drawOptions, effective);
}

void CNucleotide::DrawLabel(uint32_t /*drawOptions*/, uint64_t /*displayWord*/)
{
    if (g_pCurrentGLContext == nullptr)
        return;
    double point[3] = {0.0, 0.0, 0.0};
    if (!AnchorPosition(point))
        GetPosition(point);
    g_pCurrentGLContext->DrawLabelUpperRight(m_name, point, 0.5);
}

// The section runs from the next residue's anchor back to this one's: each
// nucleotide draws the piece on its 3' side.
void CNucleotide::DrawRibbon(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    CNucleotide* pNext = NextResidue();
    CNucleotide* pNext2 = pNext ? pNext->NextResidue() : nullptr;
    CNucleotide* pPrevious = PreviousResidue();
    ApplyColor(ResidueColor(*this, displayWord, TypeColor(*this)));
    Vec3 a{}, baseCentre{}, baseNormal{};
    if (!Anchor(*this, a) || !BaseCentreAndNormal(baseCentre.data(), baseNormal.data()))
        return;
    const Vec3 b = Unit(a - baseCentre);
    Vec3 a1{}, bn = b;
    if (pNext) {
        if (!Anchor(*pNext, a1)) {
            if (!m_threePrimeOxygen)
                return;
            a1 = PositionOf(*m_threePrimeOxygen);
        }
        Vec3 direction{};
        if (pNext->BaseDirection(direction.data()))
            bn = direction;
    } else {
        if (!m_threePrimeOxygen)
            return;
        a1 = PositionOf(*m_threePrimeOxygen);
    }
    // Without a previous residue, or when that one has no anchor, ap stays at a and t0 becomes the
    // plain direction from a1 to a.
    Vec3 ap = a;
    if (pPrevious)
        Anchor(*pPrevious, ap);
    // Half-widths are 1.5 where a neighbour exists and 0.5 where the chain ends, so the last piece
    // narrows from 3.0 to 1.0 across.
    const double f0 = pPrevious ? 1.5 : 0.5;
    const Vec3 t0 = Unit(ap - a1);
    const Vec3 w0 = f0 * Unit(Cross(t0, b));
    Vec3 ae = a1;
    double f1 = 0.5;
    if (pNext2) {
        Anchor(*pNext2, ae);
        f1 = 1.5;
    } else if (pNext) {
        if (pNext->m_threePrimeOxygen)
            ae = PositionOf(*pNext->m_threePrimeOxygen);
        f1 = 1.5;
    }
    const Vec3 t1 = Unit(ae - a);
    const Vec3 w1 = f1 * Unit(Cross(t1, bn));

    CRibbonSection section;
    section.a0 = a1 + w1;
    section.b0 = a1 - w1;
    // t0 points back along the chain and t1 forward, so w0 and w1 fall on opposite sides when
    // neighbouring bases face the same way. Taking -w0 here against +w1 at the start keeps edge a
    // on one side; equal signs would make the band cross over itself.
    section.a1 = a - w0;
    section.b1 = a + w0;
    SetTangents(section, t1, t0);

    PushClassNames();
    PushName(SelectionHandle());
    DrawSlabSegment(section, 0, kRibbonSteps, SectionCap(pPrevious != nullptr, pNext != nullptr),
                    kThickness);
    if (m_pick) {
        CGLAttribScope stipple(GL_POLYGON_STIPPLE_BIT | GL_ENABLE_BIT);
        glPolygonStipple(g_stipplePatterns[kSelectionStipple].data());
        glEnable(GL_POLYGON_STIPPLE);
        ApplyPickColor();
        DrawSlabSegment(Widened(section), 0, kRibbonSteps, 3, kPickThickness);
    }
    if (displayWord & MODEL_BASE_RUNGS) {
        Vec3 r = Unit(Cross(baseNormal, b));
        // The sign of the cross product depends on the ring's winding, so r is turned to the side
        // of w0; otherwise the rung's edges could cross on the way to the backbone. The rung is
        // 1.0 wide at the base and 0.75 of the ribbon at the anchor, which is 2.25 for a
        // half-width of 1.5.
        if (Dot(r, w0) < 0.0)
            r = -1.0 * r;
        r = 0.5 * r;
        CRibbonSection rung;
        rung.a0 = baseCentre - r;
        rung.b0 = baseCentre + r;
        rung.a1 = a - 0.75 * w0;
        rung.b1 = a + 0.75 * w0;
        rung.ta0 = rung.tb0 = -kRungTangent * b;
        rung.ta1 = rung.tb1 = kRungTangent * b;
        DrawSlabSegment(rung, 0, kRibbonSteps, 3, kThickness);
    }
    PopName();
    PopClassNames();
}

void CNucleotide::DrawBead(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    ApplyStyleColor(*this, displayWord, TypeColor(*this));
    Vec3 a{}, b{};
    if (!Anchor(*this, a))
        return;
    const CNucleotide* pNext = NextResidue();
    // A next residue without an anchor counts as a missing one: the bead then ends at this
    // residue's 3' oxygen.
    if (!pNext || !Anchor(*pNext, b)) {
        if (!m_threePrimeOxygen)
            return;
        b = PositionOf(*m_threePrimeOxygen);
    }
    const Vec3 centre = 0.5 * (a + b);
    const Vec3 d = Unit(b - a);
    Vec3 e = d;
    if (std::fabs(d[0]) > 0.5)
        e[0] = 0.0;
    else if (std::fabs(d[1]) > 0.5)
        e[1] = 0.0;
    else
        e[2] = 0.0;
    const Vec3 orient = centre + Unit(Cross(d, e));
    PushClassNames();
    PushName(SelectionHandle());
    DrawStretchedSphere(g_pCurrentGLContext, centre.data(), a.data(), orient.data());
    PopName();
    PopClassNames();
}

bool CNucleotide::TraceTangent(double out[3]) const
{
    out[0] = out[1] = out[2] = 0.0;
    const CNucleotide* pPrevious = PreviousResidue();
    const CNucleotide* pNext = NextResidue();
    if (!pPrevious && !pNext)
        return false;
    Vec3 from{}, to{};
    if (!Anchor(pPrevious ? *pPrevious : *this, from) || !Anchor(pNext ? *pNext : *this, to))
        return false;
    const Vec3 tangent = kTraceTangent * Unit(to - from);
    std::copy(tangent.begin(), tangent.end(), out);
    return true;
}

void CNucleotide::DrawTrace(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    const CNucleotide* pNext = NextResidue();
    if (!pNext)
        return;
    // Opened before lighting is switched off, so that the early return below restores it too.
    CGLAttribScope lighting(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    ApplyStyleColor(*this, displayWord, TypeColor(*this));
    Vec3 p0{}, t0{}, p3{}, t3{};
    if (!Anchor(*pNext, p0) || !pNext->TraceTangent(t0.data()) || !Anchor(*this, p3) ||
        !TraceTangent(t3.data()))
        return;
    PushClassNames();
    PushName(SelectionHandle());
    // Both tangents point toward the 3' end while the curve runs the other way, hence minus at p0
    // and plus at p3. On a straight chain with p0 at x = 6 and p3 at x = 0, the control points are
    // 6 - 0.33 * 6 = 4.02 and 1.98, both between the ends.
    DrawEvaluatedCurve(p0, p0 - kTraceArm * t0, p3 + kTraceArm * t3, p3);
    PopName();
    PopClassNames();
}

void CNucleotide::DrawBonds(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}
