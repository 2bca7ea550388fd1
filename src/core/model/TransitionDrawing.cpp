// Reaction arrows on screen: the curve from the tail to the head, the cone at
// its end, the label on the curve, and the queries that compare arrows.
#include "core/model/Transition.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

#include <cmath>

namespace {

constexpr const char* kAssertSource = "VUZovu/Transition";
// 20 segments take 21 points, at t = 0, 0.05 and so on up to 1.
constexpr int kCurveSegments = 20;
constexpr double kHeadGap = 0.3;     // the curve ends this far beyond the head's surface
constexpr double kConeLength = 0.3;
constexpr double kConeRadius = 0.0938;
constexpr double kLabelOffset = 0.05;

// The Hermite curve from p0 (tangent t0) to p1 (tangent t1) and where its
// head goes.
struct CArrowCurve
{
    // The fields p0 to t1 define the curve itself. BuildCurve first puts the head's position into
    // p1 and then moves it outward, so afterwards p1 is the end of the line and not the head.
    double p0[3];
    double t0[3];
    double p1[3];
    double t1[3];
    // Where the cone's point goes: on the head's surface, or at the midpoint itself for two head
    // atoms.
    double tip[3];
    // Direction from the head out to the end of the curve; the cone opens along it.
    double n[3];
};

void PointAt(const CArrowCurve& c, double t, double out[3])
{
    // Cubic form of the Hermite curve. The terms cancel to p0 at t = 0 and to p1 at t = 1; at t =
    // 0.5 they give (p0 + p1) / 2 + (t0 - t1) / 8, so the tangents decide how far the middle bows
    // out.
    for (int k = 0; k < 3; ++k) {
        const double a = 3 * c.p1[k] - c.t1[k] - 3 * c.p0[k] - 2 * c.t0[k];
        const double b = 2 * c.p0[k] - 2 * c.p1[k] + c.t0[k] + c.t1[k];
        out[k] = c.p0[k] + t * c.t0[k] + t * t * a + t * t * t * b;
    }
}

double HeadRadius(const CEntity& head, uint32_t drawOptions, uint64_t displayWord)
{
    if (head.IsClass(QV_ATOM))
        return static_cast<const CCenter&>(head).DisplayRadius(drawOptions, displayWord);
    if (head.IsClass(QV_BOND))
        return static_cast<const CLink&>(head).DisplayRadius(drawOptions, displayWord);
    return 0.0;
}

uint32_t TableColor(int entry)
{
    return g_colorTable.m_entries[entry].m_color;
}

// The cone of the arrow head: its tip at p, its base kConeLength along n.
void DrawArrowHead(const double p[3], const double n[3])
{
    // Twelve points 30 degrees apart on a circle of radius kConeRadius, with the first repeated to
    // close the ring. The numbers are written out, so a change of kConeRadius has to be made here
    // too.
    static const double kBase[13][2] = {
        {0.0938, 0.0},     {0.0812, 0.0469},  {0.0469, 0.0812},   {0.0, 0.0938},
        {-0.0469, 0.0812}, {-0.0812, 0.0469}, {-0.0938, 0.0},     {-0.0812, -0.0469},
        {-0.0469, -0.0812}, {0.0, -0.0938},   {0.0469, -0.0812},  {0.0812, -0.0469},
        {0.0938, 0.0}};
    glPushMatrix();
    glTranslated(p[0], p[1], p[2]);
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0.0) {
        // Turns the z axis onto n. The angle is acos(n.z / length), clamped because rounding could
        // push the cosine past 1 and give NaN, and changed to degrees for glRotated. When n lies
        // along z the cross product vanishes and gives no axis: n = (0, 0, 1) needs no turn, n =
        // (0, 0, -1) a half turn about x.
        const double cosine = n[2] / length;
        const double axis[3] = {-n[1], n[0], 0.0}; // z x n
        if (std::hypot(axis[0], axis[1]) > 1e-12)
            glRotated(std::acos(std::max(-1.0, std::min(1.0, cosine))) * 57.29577951308232,
                      axis[0], axis[1], axis[2]);
        else if (cosine < 0.0)
            glRotated(180.0, 1.0, 0.0, 0.0);
    }
    // Only the cone is lit; lighting is switched off again below because the lines around it are
    // drawn unlit.
    glEnable(GL_LIGHTING);
    glBegin(GL_TRIANGLE_FAN);
    glNormal3d(0.0, 0.0, 1.0);
    glVertex3d(0.0, 0.0, kConeLength);
    for (const auto& b : kBase)
        glVertex3d(b[0], b[1], kConeLength);
    glEnd();
    glBegin(GL_TRIANGLE_STRIP);
    const double scale = kConeLength / kConeRadius;
    for (const auto& b : kBase) {
        // Normal of the slanted side: for the first rim point it is (0.3, 0, -0.0938), at right
        // angles to the edge (0.0938, 0, 0.3) that runs from the tip to the rim.
        double normal[3] = {b[0] * scale, b[1] * scale, -kConeRadius};
        normalizeVector3d(normal);
        glNormal3dv(normal);
        glVertex3d(b[0], b[1], kConeLength);
        glVertex3d(0.0, 0.0, 0.0);
    }
    glEnd();
    glDisable(GL_LIGHTING);
    glPopMatrix();
}

} // namespace

void CTransition::HeadMidpoint(double out[3]) const
{
    if (NumberOfParents() != 3)
        FailAssertion(kAssertSource, __LINE__, "NumberOfParents() == 3");
    double a[3], b[3];
    m_parents[1]->GetPosition(a);
    m_parents[2]->GetPosition(b);
    for (int k = 0; k < 3; ++k)
        out[k] = 0.5 * (a[k] + b[k]);
}

void CTransition::HeadPosition(double out[3]) const
{
    // An arrow without three parents must have at least two, since index 1 is used unchecked.
    if (NumberOfParents() == 3)
        return HeadMidpoint(out);
    m_parents[1]->GetPosition(out);
}

int CTransition::HeadPerpendicular(const double v[3], double out[3]) const
{
    // Needs three parents, which is not checked here.
    double a[3], b[3], axis[3];
    m_parents[1]->GetPosition(a);
    m_parents[2]->GetPosition(b);
    subtractVector3d(b, a, axis);
    normalizeVector3d(axis);
    const double c = dotProduct3d(v, axis);
    // The test reads c as a cosine, so v has to be a unit vector; 0.98 is about 11.5 degrees from
    // the axis. Nearer than that, what is left after taking out the axis part would be too short
    // to give a steady direction.
    if (std::fabs(c) < 0.98) {
        // With the axis (1, 0, 0) and v = (0.6, 0.8, 0), c is 0.6 and the rest is (0, 0.8, 0),
        // which normalizes to (0, 1, 0).
        for (int k = 0; k < 3; ++k)
            out[k] = v[k] - c * axis[k];
        normalizeVector3d(out);
        return 0;
    }
    static const double kAxes[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    // Takes the first product that is not zero: v = (1, 0, 0) gives nothing with x, but (0, 0, 1)
    // with y.
    for (const auto& unit : kAxes) {
        crossProduct3d(v, unit, out);
        if (out[0] != 0.0 || out[1] != 0.0 || out[2] != 0.0)
            break;
    }
    normalizeVector3d(out);
    return 1;
}

namespace {

// The curve of an arrow of two or three parents under the merged display word.
void BuildCurve(const CTransition& arrow, uint32_t drawOptions, uint64_t displayWord,
                CArrowCurve& c)
{
    // Callers make sure there are two or three parents; the indices are not checked here.
    const auto& parents = arrow.Parents();
    parents[0]->GetPosition(c.p0);
    // Stays 0 for two head atoms, because the point between them has no surface to keep clear of.
    double r = 0.0;
    if (parents.size() == 2) {
        parents[1]->GetPosition(c.p1);
        r = HeadRadius(*parents[1], drawOptions, displayWord);
    } else {
        arrow.HeadMidpoint(c.p1);
    }
    double u[3];
    subtractVector3d(c.p1, c.p0, u);
    const double d = std::sqrt(dotProduct3d(u, u));
    // Tangent length: the distance from tail to head held between 0.5 and 3, so 0.2 becomes 0.5,
    // 1.5 stays and 5 becomes 3. It is taken before u is normalized, which would lose the
    // distance.
    const double s = d > 3.0 ? 3.0 : (d <= 0.5 ? 0.5 : d);
    normalizeVector3d(u);
    // The tail's tangent, turned to leave away from the head.
    if (parents[0]->GetPerpendicular(u, c.t0)) {
        // Both branches flip the part of t0 that lies across u. The first keeps the part along u:
        // with u = (1, 0, 0) and t0 = (0.6, 0.8, 0), cu is 0.6 and the result is (0.6, -0.8, 0).
        // The second turns the whole vector round, for a t0 that leans backward or hardly forward.
        const double cu = dotProduct3d(u, c.t0);
        if (cu >= 0.02 || std::isnan(cu))
            for (int k = 0; k < 3; ++k)
                c.t0[k] = 2 * cu * u[k] - c.t0[k];
        else
            for (int k = 0; k < 3; ++k)
                c.t0[k] = -c.t0[k];
    }
    for (double& t : c.t0)
        t *= s;
    // The head's direction is sought from its own side, looking back at the tail.
    const double back[3] = {-u[0], -u[1], -u[2]};
    if (parents.size() == 2)
        parents[1]->GetPerpendicular(back, c.n);
    else
        arrow.HeadPerpendicular(back, c.n);
    // The tip has to be taken before p1 moves. With r = 0.4 the tip lies 0.4 from the head and the
    // curve ends at 0.7; the 0.3 between them equals kConeLength, so the line meets the middle of
    // the cone's base. t1 points against n, into the head.
    for (int k = 0; k < 3; ++k) {
        c.tip[k] = c.p1[k] + r * c.n[k];
        c.p1[k] += (r + kHeadGap) * c.n[k];
        c.t1[k] = -s * c.n[k];
    }
}

bool Drawable(const CTransition& arrow, uint64_t merged)
{
    const size_t parents = arrow.NumberOfParents();
    return (merged & kModelHidden) == 0 && (parents == 2 || parents == 3);
}

} // namespace

void CTransition::Draw(uint32_t drawOptions, uint64_t displayWord)
{
    // BuildCurve gets the merged word, so the head's radius follows the arrow's own display mode
    // where it has one.
    const uint64_t merged = EffectiveModel(displayWord);
    if (!Drawable(*this, merged))
        return;
    CArrowCurve curve;
    BuildCurve(*this, drawOptions, merged, curve);
    PushClassNames();
    PushName(SelectionHandle());
    glDisable(GL_LIGHTING);
    if (m_pick) {
        glCallList(g_pCurrentGLContext->m_pickMaterial);
        SetPackedColor(TableColor(CColorTable::kPickColor));
    } else {
        const uint32_t color = m_color != 0 ? m_color : TableColor(CColorTable::kTransition);
        SetMaterial(color, nullptr);
        SetPackedColor(color);
    }
    glLineWidth(2.0f);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i <= kCurveSegments; ++i) {
        double p[3];
        PointAt(curve, static_cast<double>(i) / kCurveSegments, p);
        glVertex3dv(p);
    }
    glEnd();
    DrawArrowHead(curve.tip, curve.n);
    glLineWidth(1.0f);
    // Two head atoms are joined by a dashed line. In 0xCCCC two bits are off and two on, and the
    // factor 2 doubles that to four pixels each.
    if (NumberOfParents() == 3) {
        double a[3], b[3];
        m_parents[1]->GetPosition(a);
        m_parents[2]->GetPosition(b);
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(2, 0xCCCC);
        glBegin(GL_LINES);
        glVertex3dv(a);
        glVertex3dv(b);
        glEnd();
        glDisable(GL_LINE_STIPPLE);
    }
    // The pops must balance the names pushed above, or later entities would be picked under this
    // arrow's names.
    PopName();
    PopName();
    PopName();
}

void CTransition::LabelPosition(uint32_t drawOptions, uint64_t displayWord, double out[3]) const
{
    out[0] = out[1] = out[2] = 0.0;
    const size_t parents = NumberOfParents();
    if (parents != 2 && parents != 3)
        return;
    CArrowCurve curve;
    BuildCurve(*this, drawOptions, EffectiveModel(displayWord), curve);
    PointAt(curve, 0.5, out);
}

void CTransition::DrawLabel(uint32_t drawOptions, uint64_t displayWord)
{
    if (!Drawable(*this, EffectiveModel(displayWord)))
        return;
    double position[3];
    // Gets the unmerged display word, because LabelPosition merges it itself.
    LabelPosition(drawOptions, displayWord, position);
    g_pCurrentGLContext->DrawLabelUpperRight(m_name, position, kLabelOffset);
}

bool CTransition::IsRedundant(const std::vector<std::unique_ptr<CTransition>>& arrows) const
{
    CLink* pTail = nullptr;
    const bool tailBond = GetTailBond(pTail);
    CLink* pHead = nullptr;
    // Restricted to two parents, so that here the head is a bond itself; two head atoms are
    // handled through pair and pPairBond.
    const bool twoParentBond = NumberOfParents() == 2 && GetHeadBond(pHead);
    const bool pair = NumberOfParents() == 3 && m_parents[1]->IsClass(QV_ATOM) &&
                      m_parents[2]->IsClass(QV_ATOM);
    CLink* pPairBond = nullptr;
    if (pair)
        GetHeadBond(pPairBond);
    for (const auto& pOther : arrows) {
        if (pOther.get() == this)
            continue;
        CLink* pOtherTail = nullptr;
        if (tailBond && pOther->GetTailBond(pOtherTail) && pOtherTail == pTail)
            return true;
        CLink* pOtherHead = nullptr;
        // Also true when the other arrow has two bonded head atoms, so an arrow to a bond and one
        // to that bond's two atoms cover each other.
        const bool otherHeadBond = pOther->GetHeadBond(pOtherHead);
        if (twoParentBond && otherHeadBond && pOtherHead == pHead)
            return true;
        if (!pair)
            continue;
        if (pPairBond && otherHeadBond && pOtherHead == pPairBond)
            return true;
        // Catches head atoms without a bond between them, for which there is no link to compare;
        // either order counts.
        std::vector<CCenter*> heads;
        pOther->GetHeadAtoms(heads);
        if (heads.size() == 2 &&
            ((heads[0] == m_parents[1] && heads[1] == m_parents[2]) ||
             (heads[0] == m_parents[2] && heads[1] == m_parents[1])))
            return true;
    }
    return false;
}

bool CTransition::Matches(const CTransition& other) const
{
    if (NumberOfParents() < 2 || NumberOfParents() != other.NumberOfParents())
        return false;
    std::vector<CCenter*> tail, otherTail, head, otherHead;
    GetTailAtoms(tail);
    other.GetTailAtoms(otherTail);
    GetHeadAtoms(head);
    other.GetHeadAtoms(otherHead);
    return ArrowAtomsCorrespond(tail, otherTail) && ArrowAtomsCorrespond(head, otherHead);
}

bool CTransition::ArrowAtomsCorrespond(const std::vector<CCenter*>& mine,
                                       const std::vector<CCenter*>& others)
{
    // Two empty lists go on to answer true, as the loop then has nothing to reject.
    if (mine.size() != others.size())
        return false;
    if (mine.size() == 1)
        return mine[0]->m_pPartner == others[0];
    // A free valence in mine matches at once. For the others the scan stops at a partner or at a
    // free valence, whichever comes first, and one atom that finds neither rejects the whole list.
    for (const CCenter* pAtom : mine) {
        bool found = pAtom->IsFreeValence();
        for (size_t i = 0; i < others.size() && !found; ++i)
            found = pAtom->m_pPartner == others[i] || others[i]->IsFreeValence();
        if (!found)
            return false;
    }
    return true;
}
