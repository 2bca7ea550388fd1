#include "core/model/Peptide.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/model/ResidueDrawing.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/EntityClass.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr double kEndExtension = 3.0; // angstrom beyond a chain's end atoms
constexpr double kThickness = 0.2;
constexpr double kPickThickness = 0.5;
constexpr double kPickWidening = 0.15;
constexpr double kTraceArm = 0.33;
constexpr double kTraceTangent = 4.5;
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr int kHelix = 1;
constexpr int kSheet = 2;
constexpr int kValenceSteps = 3; // the end pieces of a ribbon section
// A bound on the walk along a chain; a ring of residues ends it sooner.
constexpr int kMaxSideWalk = 1000000;

bool CompleteOrAbsent(const CPeptide* pResidue)
{
    return pResidue == nullptr || pResidue->HasBackbone();
}

// Half-width factor between this residue and a neighbour.
double HalfWidth(const CPeptide& residue, const CPeptide& neighbour)
{
    if (residue.m_secondaryStructure == kHelix && neighbour.m_secondaryStructure == kHelix)
        return 1.5;
    if (residue.m_secondaryStructure == kSheet || neighbour.m_secondaryStructure == kSheet)
        return 1.0;
    return 0.5;
}

uint32_t TypeColor(const CPeptide& residue)
{
    return g_colorTable.m_residueColors[std::clamp(residue.m_aminoAcid, 0, 20)].m_color;
}

uint32_t ValenceColor(uint32_t drawOptions)
{
    return (drawOptions & PASS_CURRENT_FRAGMENT) != 0
               ? g_colorTable.m_entries[CColorTable::kValence].m_color
               : kWhite;
}

Vec3 CarbonylDirection(const CPeptide& residue)
{
    return Unit(PositionOf(*residue.m_carbonylOxygen) - PositionOf(*residue.m_carbonylCarbon));
}

// +1 when the carbonyls of two neighbours point to the same side, else -1.
int Turn(const Vec3& carbonyl, const CPeptide& neighbour)
{
    return Dot(carbonyl, CarbonylDirection(neighbour)) < 0.0 ? -1 : 1;
}

// The side, +1 or -1, the residue's carbonyl direction takes in the band.
// Carbonyls alternate along a strand; each is turned to agree with the one
// before it, counted from the first residue of the unbroken chain, so that
// the band keeps its a-edge on one side from section to section.
int WalkedCarbonylSide(const CPeptide& residue)
{
    int side = 1;
    const CPeptide* pCurrent = &residue;
    Vec3 current = CarbonylDirection(residue);
    for (int step = 0; step < kMaxSideWalk; ++step) {
        const CPeptide* pPrevious = pCurrent->PreviousResidue();
        if (pPrevious == nullptr || pPrevious == &residue || !pPrevious->HasBackbone())
            break;
        side *= Turn(current, *pPrevious);
        current = CarbonylDirection(*pPrevious);
        pCurrent = pPrevious;
    }
    return side;
}

using PassSide = CPeptide::CPassSide;

bool InPass(const CPeptide& residue)
{
    return residue.m_passSide.value != PassSide::kOutsidePass;
}

bool SideKnown(const CPeptide& residue)
{
    return residue.m_passSide.value == 1 || residue.m_passSide.value == -1;
}

// The residues of the walk leave it unknown again.
void AbandonWalk(const std::vector<const CPeptide*>& walk)
{
    for (const CPeptide* pResidue : walk)
        if (pResidue->m_passSide.value == PassSide::kOnWalk)
            pResidue->m_passSide.value = PassSide::kUnknown;
}

// The same inside a ribbon pass: back only to the nearest residue whose side
// the pass knows, then forward again, keeping each side met on the way.  The
// sides are those of the walk to the chain's start, as each follows from the
// one before it.  A chain that closes on itself (a cyclic peptide) ends its
// walk where it started, which no kept side can stand in for: its sides are
// walked in full, as outside a pass.
int CarbonylSideInPass(const CPeptide& residue)
{
    std::vector<const CPeptide*> walk = {&residue};
    int side = 1; // of the walk's last residue
    for (;;) {
        const CPeptide& last = *walk.back();
        const CPeptide* pPrevious = last.PreviousResidue();
        if (pPrevious == nullptr || !pPrevious->HasBackbone())
            break;
        if (SideKnown(*pPrevious)) {
            side = Turn(CarbonylDirection(last), *pPrevious) * pPrevious->m_passSide.value;
            break;
        }
        const bool closesOnItself = pPrevious->m_passSide.value == PassSide::kOnWalk ||
                                    pPrevious == &residue ||
                                    static_cast<int>(walk.size()) >= kMaxSideWalk;
        if (closesOnItself) {
            AbandonWalk(walk);
            return WalkedCarbonylSide(residue);
        }
        if (InPass(*pPrevious))
            pPrevious->m_passSide.value = PassSide::kOnWalk;
        walk.push_back(pPrevious);
    }
    for (std::size_t i = walk.size(); i-- > 0;) {
        if (i + 1 < walk.size())
            side *= Turn(CarbonylDirection(*walk[i]), *walk[i + 1]);
        if (InPass(*walk[i]))
            walk[i]->m_passSide.value = static_cast<int8_t>(side);
    }
    return side;
}

int CarbonylSide(const CPeptide& residue)
{
    if (!InPass(residue))
        return WalkedCarbonylSide(residue);
    if (SideKnown(residue))
        return residue.m_passSide.value;
    residue.m_passSide.value = PassSide::kOnWalk;
    return CarbonylSideInPass(residue);
}

// Inside a pass, the side just worked out from the previous residue's known
// side is the one CarbonylSideInPass would give: kept, so that the next
// residue's section need not look up this one's previous residue again.
void KeepSideFollowingKnownPrevious(const CPeptide& residue, const CPeptide& previous, double side)
{
    if (residue.m_passSide.value == PassSide::kUnknown && SideKnown(previous))
        residue.m_passSide.value = static_cast<int8_t>(side);
}

// The section of a peptide: from the midpoint with the previous residue's
// alpha carbon to the midpoint with the next one's.
CRibbonSection PeptideSection(const CPeptide& residue, const CPeptide* pPrevious,
                              const CPeptide* pNext)
{
    const Vec3 ca = PositionOf(*residue.m_alphaCarbon);
    const Vec3 o = PositionOf(*residue.m_carbonylOxygen);
    const Vec3 n = PositionOf(*residue.m_nitrogen);
    const Vec3 c = PositionOf(*residue.m_carbonylCarbon);
    const Vec3 nextCA =
        pNext ? PositionOf(*pNext->m_alphaCarbon) : c + kEndExtension * Unit(c - ca);
    Vec3 prevCA, prevO, prevC;
    if (pPrevious) {
        prevCA = PositionOf(*pPrevious->m_alphaCarbon);
        prevO = PositionOf(*pPrevious->m_carbonylOxygen);
        prevC = PositionOf(*pPrevious->m_carbonylCarbon);
    } else {
        prevCA = prevC = n + kEndExtension * Unit(n - ca);
        prevO = prevC + Unit(o - c);
    }
    const Vec3 dn = Unit(nextCA - ca);
    const Vec3 dp = Unit(prevCA - ca);
    const Vec3 op = Unit(prevO - prevC);
    const Vec3 oc = Unit(o - c);
    const Vec3 np = Unit(Cross(op, dp));
    const Vec3 nc = Unit(Cross(oc, dn));
    Vec3 m0 = 0.5 * (ca + prevCA);
    Vec3 m1 = 0.5 * (ca + nextCA);

    double f0 = 0.4;
    double previousSide = 1.0;
    double side = 1.0;
    if (pPrevious) {
        f0 = HalfWidth(residue, *pPrevious);
        if (f0 == 1.5)
            m0 = m0 + np;
        previousSide = CarbonylSide(*pPrevious);
        side = Dot(oc, op) < 0.0 ? -previousSide : previousSide;
        KeepSideFollowingKnownPrevious(residue, *pPrevious, side);
    }
    const Vec3 w0 = (f0 * previousSide) * op;
    Vec3 e = side * oc;
    double f1 = 0.4;
    if (pNext) {
        f1 = HalfWidth(residue, *pNext);
        if (f1 == 1.5)
            m1 = m1 - nc;
    } else if (std::fabs(Dot(oc, w0)) < 0.707)
        e = nc;
    const Vec3 w1 = f1 * e;

    CRibbonSection section;
    section.a0 = m0 + w0;
    section.b0 = m0 - w0;
    // The band does not twist by half a turn.
    const bool same = Dot(w1, w0) >= 0.0;
    section.a1 = same ? m1 + w1 : m1 - w1;
    section.b1 = same ? m1 - w1 : m1 + w1;
    const double la = Distance(section.a0, section.a1);
    const double lb = Distance(section.b0, section.b1);
    section.ta0 = la * dp;
    section.tb0 = lb * dp;
    section.ta1 = la * dn;
    section.tb1 = lb * dn;
    return section;
}

// The section of a residue with a complete backbone between the neighbours
// it has; false when a neighbour lacks backbone atoms.
bool SectionBetween(const CPeptide& residue, const CPeptide* pPrevious, const CPeptide* pNext,
                    CRibbonSection& out)
{
    if (!CompleteOrAbsent(pPrevious) || !CompleteOrAbsent(pNext))
        return false;
    out = PeptideSection(residue, pPrevious, pNext);
    return true;
}

// The section widened by the pick margin at both ends.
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

int PlainCap(bool previous, bool next)
{
    if (previous && next)
        return 3;
    if (next)
        return 1;
    if (previous)
        return 2;
    return 0;
}
} // namespace

CRibbonPass::CRibbonPass(const std::vector<std::unique_ptr<CMeta>>& metas) : m_metas(metas)
{
    MarkPeptides(PassSide::kUnknown);
}

CRibbonPass::~CRibbonPass()
{
    MarkPeptides(PassSide::kOutsidePass);
}

void CRibbonPass::MarkPeptides(int8_t value) const
{
    for (const auto& pMeta : m_metas)
        if (pMeta->IsClass(QV_PEPTIDE))
            static_cast<const CPeptide&>(*pMeta).m_passSide.value = value;
}

void CPeptide::Draw(uint32_t drawOptions, uint64_t displayWord)
{
    const uint64_t effective = EffectiveModel(displayWord);
    if (effective & MODEL_RIBBONS)
        DrawRibbon(drawOptions, effective);
    else if (effective & MODEL_BEADS)
        DrawBead(drawOptions, effective);
    else if (effective & MODEL_LINES)
        DrawTrace(drawOptions, effective);
}

void CPeptide::DrawLabel(uint32_t /*drawOptions*/, uint64_t /*displayWord*/)
{
    if (g_pCurrentGLContext == nullptr)
        return;
    double point[3] = {0.0, 0.0, 0.0};
    if (!AlphaCarbonPosition(point))
        GetPosition(point);
    g_pCurrentGLContext->DrawLabelUpperRight(m_name, point, 0.1);
}

bool CPeptide::RibbonSection(CRibbonSection& out) const
{
    if (!HasBackbone())
        return false;
    return SectionBetween(*this, PreviousResidue(), NextResidue(), out);
}

void CPeptide::DrawRibbon(uint32_t drawOptions, uint64_t displayWord)
{
    if (!HasBackbone())
        return;
    const CPeptide* pPrevious = PreviousResidue();
    const CPeptide* pNext = NextResidue();
    CRibbonSection section;
    if (!SectionBetween(*this, pPrevious, pNext, section))
        return;
    const bool nValence = NValence() != nullptr;
    const bool cValence = CValence() != nullptr;
    ApplyColor(ResidueColor(*this, displayWord, TypeColor(*this)));

    PushClassNames();
    PushName(SelectionHandle());
    PushName(0);
    const int first = nValence ? kValenceSteps : 0;
    const int last = cValence ? kRibbonSteps - kValenceSteps : kRibbonSteps;
    const int cap = nValence || cValence ? 3 : PlainCap(pPrevious != nullptr, pNext != nullptr);
    DrawSlabSegment(section, first, last, cap, kThickness);
    if (nValence || cValence)
        ApplyColor(ValenceColor(drawOptions));
    if (nValence) {
        LoadName(1);
        DrawSlabSegment(section, 0, kValenceSteps, 1, kThickness);
    }
    if (cValence) {
        LoadName(2);
        DrawSlabSegment(section, kRibbonSteps - kValenceSteps, kRibbonSteps, 2, kThickness);
    }
    if (m_pick) {
        LoadName(0);
        CGLAttribScope stipple(GL_POLYGON_STIPPLE_BIT | GL_ENABLE_BIT);
        glPolygonStipple(g_stipplePatterns[kSelectionStipple].data());
        glEnable(GL_POLYGON_STIPPLE);
        ApplyPickColor();
        DrawSlabSegment(Widened(section), 0, kRibbonSteps, 3, kPickThickness);
    }
    PopName();
    PopName();
    PopClassNames();
}

void CPeptide::DrawBead(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    ApplyStyleColor(*this, displayWord, TypeColor(*this));
    if (!m_nitrogen || !m_carbonylCarbon || !m_carbonylOxygen)
        return;
    const CCenter* pEnd = m_carbonylCarbon;
    for (int i = 0; i < static_cast<int>(m_carbonylCarbon->NumberOfChildren()); ++i) {
        const CCenter* pNeighbour = m_carbonylCarbon->Neighbor(i);
        if (pNeighbour && pNeighbour != m_carbonylOxygen && pNeighbour != m_alphaCarbon) {
            pEnd = pNeighbour;
            break;
        }
    }
    const Vec3 n = PositionOf(*m_nitrogen);
    const Vec3 centre = 0.5 * (n + PositionOf(*pEnd));
    const Vec3 o = PositionOf(*m_carbonylOxygen);
    PushClassNames();
    PushName(SelectionHandle());
    PushName(0);
    DrawStretchedSphere(g_pCurrentGLContext, centre.data(), n.data(), o.data());
    PopName();
    PopName();
    PopClassNames();
}

bool CPeptide::TraceTangent(double out[3]) const
{
    out[0] = out[1] = out[2] = 0.0;
    const CPeptide* pPrevious = PreviousResidue();
    const CPeptide* pNext = NextResidue();
    if (!pPrevious && !pNext)
        return false;
    const CCenter* pFrom = pPrevious ? pPrevious->m_alphaCarbon : m_alphaCarbon;
    const CCenter* pTo = pNext ? pNext->m_alphaCarbon : m_alphaCarbon;
    if (!pFrom || !pTo)
        return false;
    const Vec3 tangent = kTraceTangent * Unit(PositionOf(*pFrom) - PositionOf(*pTo));
    std::copy(tangent.begin(), tangent.end(), out);
    return true;
}

void CPeptide::DrawTrace(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    const CPeptide* pPrevious = PreviousResidue();
    if (!pPrevious || !pPrevious->m_alphaCarbon || !m_alphaCarbon)
        return;
    CGLAttribScope lighting(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    PushClassNames();
    PushName(SelectionHandle());
    ApplyStyleColor(*this, displayWord, TypeColor(*this));
    Vec3 previousTangent{}, tangent{};
    pPrevious->TraceTangent(previousTangent.data());
    TraceTangent(tangent.data());
    const Vec3 p0 = PositionOf(*pPrevious->m_alphaCarbon);
    const Vec3 p3 = PositionOf(*m_alphaCarbon);
    DrawEvaluatedCurve(p0, p0 - kTraceArm * previousTangent, p3 + kTraceArm * tangent, p3);
    PopName();
    PopClassNames();
}

void CPeptide::DrawBonds(uint32_t /*drawOptions*/, uint64_t /*displayWord*/)
{
    PushClassNames();
    PushName(SelectionHandle());
    uint32_t color = 0;
    if (m_pick) {
        if (g_pCurrentGLContext != nullptr)
            glCallList(g_pCurrentGLContext->m_pickMaterial);
        glColor3ub(0xA0, 0xA0, 0);
    } else {
        color = TypeColor(*this);
        ApplyColor(color);
    }
    const auto isMember = [this](const CEntity* pAtom) {
        return std::find(m_parents.begin(), m_parents.end(), pAtom) != m_parents.end();
    };
    for (CEntity* pMember : m_parents) {
        for (CEntity* pChild : pMember->Children()) {
            if (!pChild->IsClass(QV_BOND) || pChild->m_mark != 0)
                continue;
            auto* pLink = static_cast<CLink*>(pChild);
            if (isMember(pLink->AtomA()) && isMember(pLink->AtomB())) {
                pLink->DrawPlainLines();
            } else {
                SetPackedColor(g_colorTable.m_residueColors[0].m_color);
                pLink->DrawPlainLines();
                if (m_pick)
                    glColor3ub(0xA0, 0xA0, 0);
                else
                    SetPackedColor(color);
            }
            pLink->m_mark = 1;
        }
    }
    PopName();
    PopClassNames();
}
