#include "core/model/DrawModel.h"

#include "core/model/BondPerception.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/DrawLabels.h"
#include "core/model/Fragment.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/Peptide.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/Transition.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/Preferences.h"
#include "util/MatrixMath.h"
#include "util/VectorMath.h"

#include <cmath>

namespace {

constexpr const char* kSource = "VUZovu/DrawModels";
constexpr double kPi = 3.14159265358979323846;

constexpr uint32_t kStyleBits = 0x0F40003F; // SET_MODELMASK, low word
constexpr uint32_t kSettableClear = 0xF0BFFFC0;
constexpr uint32_t kNullStructure = 0x400000;
constexpr uint32_t kHydrogensShown = 0x40;
constexpr uint32_t kLabelsShown = 0x80;
constexpr uint32_t kDipoleShown = 0x100;
// High word.
constexpr uint32_t kResidues = 0x4;
constexpr uint32_t kConstraints = 0x8;
constexpr uint32_t kPoints = 0x20;
constexpr uint32_t kPlanes = 0x40;
constexpr uint32_t kTransitions = 0x80;
constexpr uint32_t kRings = 0x100;
constexpr uint32_t kResidueLabels = 0x400;
constexpr uint32_t kHydrogenBonds = 0x20000;
constexpr uint32_t kFeatures = 0x400000;
constexpr int kFeatureAtomLimit = 200;

constexpr uint64_t kResidueClasses = QV_PEPTIDE | QV_NUCLEOTIDE | QV_HET;

uint32_t Low(ModelMask mask)
{
    return static_cast<uint32_t>(mask);
}

uint32_t High(ModelMask mask)
{
    return static_cast<uint32_t>(mask >> 32);
}

// Selection names pushed for the span of a walk: the class word's two
// halves and, when asked, a slot the walk loads per entity.
class CNameScope
{
public:
    CNameScope(uint32_t low, uint32_t high, bool slot) : m_count(slot ? 3 : 2)
    {
        PushName(low);
        PushName(high);
        if (slot)
            PushName(0);
    }
    ~CNameScope()
    {
        for (int i = 0; i < m_count; ++i)
            PopName();
    }
    CNameScope(const CNameScope&) = delete;
    CNameScope& operator=(const CNameScope&) = delete;

private:
    int m_count;
};

// Two-sided lighting on for the span of a walk.
class CTwoSidedScope
{
public:
    CTwoSidedScope() { glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE); }
    ~CTwoSidedScope() { glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE); }
    CTwoSidedScope(const CTwoSidedScope&) = delete;
    CTwoSidedScope& operator=(const CTwoSidedScope&) = delete;
};

bool KeepsStyle(ToolMode mode)
{
    return mode == MODE_VIEW || mode == MODE_TAUTOMERS || mode == MODE_DIPOLE || mode == 0x20000000;
}

// The tools whose style is forced only with the classic builder.
bool ForcesWithClassicBuilder(ToolMode mode)
{
    static constexpr ToolMode kModes[] = {MODE_DATABASES,
                                          MODE_MINIMIZE,
                                          MODE_DISTANCE,
                                          MODE_ANGLE,
                                          MODE_DIHEDRAL,
                                          MODE_CONSTRAIN_DISTANCE,
                                          MODE_CONSTRAIN_ANGLE,
                                          MODE_CONSTRAIN_DIHEDRAL,
                                          MODE_DEFINE_POINT,
                                          MODE_DEFINE_PLANE,
                                          MODE_FREEZE,
                                          MODE_DEFINE_LIGAND_POINT,
                                          MODE_ALIGN,
                                          MODE_CONFORMER,
                                          MODE_SIMILARITY,
                                          MODE_REACTION,
                                          MODE_ADD,
                                          MODE_DELETE,
                                          MODE_BOND,
                                          MODE_BREAK,
                                          MODE_DEFINE_CFD};
    for (ToolMode m : kModes)
        if (mode == m)
            return true;
    return false;
}

bool IsBuilderMode(ToolMode mode)
{
    return (mode & kBuilderModes) != 0;
}

ModelMask WithLow(ModelMask mask, uint32_t low)
{
    return (mask & ~0xFFFFFFFFULL) | low;
}

ModelMask SetHigh(ModelMask mask, uint32_t bits)
{
    return mask | (static_cast<uint64_t>(bits) << 32);
}

ModelMask ClearHigh(ModelMask mask, uint32_t bits)
{
    return mask & ~(static_cast<uint64_t>(bits) << 32);
}

ModelMask StyleForMode(ModelMask mask, ToolMode mode, bool classic)
{
    if (KeepsStyle(mode))
        return mask;
    if (mode == MODE_LIGANDS)
        return SetHigh(mask, kResidues);
    if (ForcesWithClassicBuilder(mode) && !classic)
        return mask;
    return WithLow(mask, (Low(mask) & kSettableClear) | kModelBallAndWire);
}

uint32_t DisplayFlags(bool highlight, ToolMode mode)
{
    const CPreferences& preferences = GetPreferences();
    uint32_t flags = highlight ? kDisplayHighlight : 0;
    GLint renderMode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &renderMode);
    if (renderMode == GL_SELECT)
        flags |= kDisplaySelecting;
    if (IsBuilderMode(mode))
        flags |= kDisplayBuilder;
    if (IsBuilderMode(mode) || mode == MODE_REACTION || preferences.m_splitTubes)
        flags |= kDisplaySplitTubes;
    if (mode == MODE_ALIGN)
        flags |= ((preferences.m_alignOptions & 0x4) ? kDisplayAlignSet0 : 0) |
                 ((preferences.m_alignOptions & 0x8) ? 0x40 : 0);
    if (mode == MODE_SIMILARITY)
        flags |= ((preferences.m_similarityOptions & 0x4) ? kDisplayAlignSet1 : 0) |
                 ((preferences.m_similarityOptions & 0x8) ? 0x100 : 0);
    return flags;
}

uint32_t ModeOptionBits(ToolMode mode)
{
    const CPreferences& preferences = GetPreferences();
    switch (mode) {
    case MODE_FREEZE:
        return 0x10;
    case MODE_CONSTRAIN_DISTANCE:
    case MODE_CONSTRAIN_ANGLE:
    case MODE_CONSTRAIN_DIHEDRAL:
    case MODE_CONFORMER:
        return kConstraints;
    case MODE_DATABASES:
        return 0x8080;
    case MODE_DEFINE_POINT:
        return kPoints;
    case MODE_DEFINE_PLANE:
        return kPlanes;
    case MODE_ALIGN:
        return (preferences.m_alignOptions & 0x4) ? 0 : kFeatures;
    case MODE_SIMILARITY:
        return (preferences.m_similarityOptions & 0x4) ? 0 : kFeatures;
    case MODE_DELETE:
        return 0xF8;
    case MODE_DEFINE_CFD:
        return 0xC00000;
    case MODE_REACTION:
        return kTransitions;
    default:
        return 0;
    }
}

ModelMask ClassicBuilderBits(ModelMask mask, uint32_t displayFlags)
{
    if (Low(mask) & 0x400003)
        mask = SetHigh(mask, 0xF8);
    else
        mask = ClearHigh(mask, 0xF8);
    if (displayFlags & kDisplayBuilder)
        mask |= kHydrogensShown;
    if (Low(mask) & 0x1C)
        mask &= ~static_cast<uint64_t>(kLabelsShown | kDipoleShown);
    return mask;
}

bool IsValidStyle(uint32_t style)
{
    switch (style) {
    case kModelWire:
    case kModelBallAndWire:
    case kModelTube:
    case kModelBallAndSpoke:
    case kModelSpaceFilling:
    case kModelHidden:
    case kModelLine:
    case kNullStructure:
        return true;
    default:
        return false;
    }
}

// A hydrogen that no drawing shows while hydrogens are hidden: every one
// outside the builder modes, there only those that are not free valences.
bool IsHiddenHydrogen(const CCenter& atom, uint32_t displayFlags)
{
    if (!atom.IsHydrogen())
        return false;
    return !(displayFlags & kDisplayBuilder) || !atom.IsFreeValence();
}

bool ShowsAtom(const CCenter& atom, uint32_t displayFlags, ModelMask mask)
{
    return (Low(mask) & kHydrogensShown) || !IsHiddenHydrogen(atom, displayFlags);
}

bool ShowsBond(const CLink& bond, uint32_t displayFlags, ModelMask mask)
{
    if (Low(mask) & kHydrogensShown)
        return true;
    return !IsHiddenHydrogen(*bond.AtomA(), displayFlags) &&
           !IsHiddenHydrogen(*bond.AtomB(), displayFlags);
}

// In selection mode only entities near the pick region can make a hit, and
// OpenGL's selection path transforms and clips every vertex in software: the
// walks over the atoms and bonds skip what lies wholly outside the view
// volume before any name or vertex is sent.  The records are the same.
class CSelectionCulling
{
public:
    explicit CSelectionCulling(uint32_t displayFlags) : m_active(displayFlags & kDisplaySelecting)
    {
        if (!m_active)
            return;
        double modelView[16], projection[16], clip[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        multiplyMatrices4d(modelView, projection, clip); // projection . model-view
        // Each plane is the clip matrix's last row plus or minus one of the
        // others, normalised so that it measures model-space distances.
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                double* plane = m_planes[2 * axis + side];
                const double sign = side ? -1.0 : 1.0;
                for (int k = 0; k < 4; ++k)
                    plane[k] = clip[4 * k + 3] + sign * clip[4 * k + axis];
                const double length =
                    std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
                for (int k = 0; k < 4; ++k)
                    plane[k] = length > 0.0 ? plane[k] / length : 0.0;
            }
    }

    // True only in selection mode, for a sphere wholly outside the volume.
    bool Outside(const double centre[3], double radius) const
    {
        if (!m_active)
            return false;
        for (const auto& plane : m_planes)
            if (plane[0] * centre[0] + plane[1] * centre[1] + plane[2] * centre[2] + plane[3] <
                -radius)
                return true;
        return false;
    }

private:
    bool m_active;
    double m_planes[6][4] = {};
};

// How far an atom's or bond's drawing reaches beyond its body: selection
// shells, frozen and marker signs, alignment circles, wild-card cones, ring
// lines and wedges all stay within it.
constexpr double kMarkerReach = 2.0;

bool AtomOutside(const CSelectionCulling& culling, const CCenter& atom, uint32_t flags,
                 ModelMask mask)
{
    // A centroid atom draws lines to its parents, wherever they are.
    if (atom.IsCentroid())
        return false;
    double position[3];
    atom.GetPosition(position);
    const double radius = atom.DisplayRadius(flags | kDrawShowAtoms, atom.EffectiveModel(mask));
    return culling.Outside(position, radius + kMarkerReach);
}

bool BondOutside(const CSelectionCulling& culling, const CLink& bond)
{
    double a[3], b[3];
    bond.AtomA()->GetPosition(a);
    bond.AtomB()->GetPosition(b);
    const double middle[3] = {(a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0, (a[2] + b[2]) / 2.0};
    return culling.Outside(middle,
                           distance3d(a, b) / 2.0 + GetPreferences().m_bondRadius + kMarkerReach);
}

void DrawAlignmentCircles(const CCenter& atom, uint32_t displayFlags, ModelMask mask)
{
    if ((displayFlags & kDisplayAlignSet0) && atom.AlignSelection(0) == 1) {
        glColor3ub(200, 0, 0);
        atom.DrawAlignmentCircle(displayFlags, mask);
    }
    if ((displayFlags & kDisplayAlignSet1) && atom.AlignSelection(1) == 1) {
        glColor3ub(170, 0, 200);
        atom.DrawAlignmentCircle(displayFlags, mask);
    }
}

uint32_t SegmentFlag(const CEntity& entity, const CFragment& fragment)
{
    return entity.GetSegment() == fragment.m_currentSegment ? kDisplayCurrentSegment : 0;
}

void SetLineWidthPreference()
{
    glLineWidth(static_cast<float>(GetPreferences().m_lineWidth));
}

template <class List> void DrawEach(const List& list, uint32_t displayFlags, ModelMask mask)
{
    for (const auto& pEntity : list)
        pEntity->Draw(displayFlags, mask);
}

template <class Filter>
void DrawMetasWhere(CFragment& fragment, uint32_t displayFlags, ModelMask mask, Filter filter)
{
    for (const auto& pMeta : fragment.m_metas)
        if (filter(*pMeta))
            pMeta->Draw(displayFlags, mask);
}

void DrawTextLine(const char* text, double y, double size)
{
    const double point[3] = {0.0, y, 0.0};
    g_pCurrentGLContext->DrawTextCentered(text, point, size);
}

void DrawDipoleHead()
{
    constexpr double kBase = -0.6875;
    constexpr double kRadius = 0.0938;
    double base[13][3];
    for (int i = 0; i < 13; ++i) {
        const double a = (i % 12) * 30.0 * kPi / 180.0;
        base[i][0] = kRadius * std::cos(a);
        base[i][1] = kRadius * std::sin(a);
        base[i][2] = kBase;
    }
    glBegin(GL_TRIANGLE_FAN);
    glNormal3d(0.0, 0.0, -1.0);
    glVertex3d(0.0, 0.0, kBase);
    for (const auto& point : base)
        glVertex3dv(point);
    glEnd();
    for (int i = 0; i < 12; ++i) {
        glBegin(GL_TRIANGLE_STRIP);
        glNormal3dv(base[i]);
        glVertex3d(0.0, 0.0, -1.0);
        glVertex3dv(base[i]);
        glNormal3dv(base[i + 1]);
        glVertex3dv(base[i + 1]);
        glEnd();
    }
}

// The arrow frame: local z along the dipole.
void MultDipoleFrame(const double dipole[3])
{
    double d[3] = {dipole[0], dipole[1], dipole[2]};
    if (!normalizeVector3d(d))
        return;
    const double z[3] = {0.0, 0.0, 1.0};
    double axis[3], m[16];
    crossProduct3d(d, z, axis);
    if (normalizeVector3d(axis)) {
        rotationMatrix4d(m, vectorAngle3d(d, z), axis);
        glMultMatrixd(m);
    } else if (d[2] < 0.0) {
        const double x[3] = {1.0, 0.0, 0.0};
        rotationMatrix4d(m, kPi, x);
        glMultMatrixd(m);
    }
}

void DrawNormalPath(CGeometry& geometry, uint32_t style, uint32_t flags, ModelMask mask,
                    ToolMode mode, const std::string& caption, const double* dipole)
{
    CFragment& fragment = geometry;
    if (!(flags & kDisplayBuilder))
        DrawNoStructure(fragment, caption, 0.6);
    if (style == kModelLine)
        SetLineWidthPreference();
    DrawAtoms(fragment, flags, mask);
    DrawBonds(fragment, flags, mask);
    if (style == kModelLine)
        DrawMetaOverlays(fragment, flags, mask);
    DrawHydrogenBonds(fragment, flags, mask);
    DrawPlanes(fragment, flags, mask);
    DrawPoints(fragment, flags, mask);
    DrawConstraints(fragment, flags, mask);
    DrawRings(fragment, flags, mask);
    DrawSuperCenters(fragment, flags, mask);
    if (Low(mask) & kLabelsShown)
        DrawLabels(geometry, flags, mask);
    if ((Low(mask) & kDipoleShown) && dipole)
        DrawDipole(dipole);
    if (mode == MODE_CONFORMER)
        DrawConformerMarkers(fragment, flags, mask);
    DrawTransitions(fragment, flags, mask);
    if (High(mask) & kResidues) {
        DrawResidues(fragment, flags, mask);
        if (Low(mask) & kLabelsShown)
            DrawResidueLabels(fragment, flags, mask);
    }
    DrawFeatures(geometry, flags, mask);
}

void DrawNullStructurePath(CGeometry& geometry, uint32_t flags, ModelMask mask,
                           const std::string& caption)
{
    CFragment& fragment = geometry;
    DrawNoStructure(fragment, caption, 1.5);
    DrawAtoms(fragment, flags, mask);
    DrawBonds(fragment, flags, mask);
    DrawPlanes(fragment, flags, mask);
    DrawPoints(fragment, flags, mask);
    DrawConstraints(fragment, flags, mask);
    DrawRings(fragment, flags, mask);
    DrawSuperCenters(fragment, flags, mask);
    if (Low(mask) & kLabelsShown)
        DrawLabels(geometry, flags, mask);
    DrawTransitions(fragment, flags, mask);
    DrawNullStructureMarker(fragment, flags, mask);
}

} // namespace

void DrawModel(CGeometry& geometry, bool highlight, ToolMode mode, const std::string& caption,
               const double* dipole)
{
    const bool classic = GetPreferences().m_classicBuilder != 0;
    ModelMask mask = StyleForMode(geometry.m_displayModel, mode, classic);
    const uint32_t flags = DisplayFlags(highlight, mode);
    mask = SetHigh(mask, ModeOptionBits(mode));
    if (classic)
        mask = ClassicBuilderBits(mask, flags);
    const uint32_t style = Low(mask) & kStyleBits;
    if (!IsValidStyle(style)) {
        geometry.ClearOptions(kStyleBits, 0);
        geometry.SetOptions(kModelBallAndWire, 0);
        return;
    }
    if (style == kNullStructure)
        DrawNullStructurePath(geometry, flags, mask, caption);
    else
        DrawNormalPath(geometry, style, flags, mask, mode, caption, dipole);
}

namespace {

// A model of many atoms draws its spheres one step coarser, as the larger
// viewers do: the ordinary spheres in a still frame, the coarsest while the
// model moves.
uint32_t SphereDetail(const CFragment& fragment, uint32_t displayFlags)
{
    if (!IsManyAtomModel(fragment))
        return displayFlags;
    if (displayFlags & kDrawFineSpheres)
        return displayFlags & ~kDrawFineSpheres;
    return displayFlags | kDrawCoarseSpheres;
}

} // namespace

bool IsManyAtomModel(const CFragment& fragment)
{
    return fragment.m_atoms.size() > static_cast<size_t>(kManyAtoms);
}

void DrawAtoms(CFragment& fragment, uint32_t displayFlags, ModelMask mask)
{
    glEnable(GL_LIGHTING);
    CNameScope names(static_cast<uint32_t>(QV_ATOM), 0, true);
    const CSelectionCulling culling(displayFlags);
    const uint32_t detail = SphereDetail(fragment, displayFlags);
    for (const auto& pAtom : fragment.m_atoms) {
        if (!ShowsAtom(*pAtom, displayFlags, mask))
            continue;
        const uint32_t flags = detail | SegmentFlag(*pAtom, fragment);
        if (AtomOutside(culling, *pAtom, flags, mask))
            continue;
        LoadName(pAtom->SelectionHandle());
        PushName(0);
        pAtom->DrawAtom(flags, mask);
        LoadName(1);
        DrawAlignmentCircles(*pAtom, flags, mask);
        PopName();
    }
}

void DrawBonds(CFragment& fragment, uint32_t displayFlags, ModelMask mask)
{
    glEnable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glCallList(g_pCurrentGLContext->m_stripeTexture);
    {
        CNameScope names(static_cast<uint32_t>(QV_BOND), 0, true);
        const CSelectionCulling culling(displayFlags);
        for (const auto& pBond : fragment.m_links) {
            if (!ShowsBond(*pBond, displayFlags, mask) || BondOutside(culling, *pBond))
                continue;
            LoadName(pBond->SelectionHandle());
            pBond->DrawBond(displayFlags | SegmentFlag(*pBond->AtomA(), fragment), mask);
        }
    }
    CheckNoGLError(kSource, __LINE__);
}

void DrawConstraints(CFragment& fragment, uint32_t displayFlags, ModelMask mask)
{
    if (!(High(mask) & kConstraints))
        return;
    glEnable(GL_LIGHTING);
    glLineWidth(2.0f);
    CTwoSidedScope twoSided;
    DrawEach(fragment.m_constraints, displayFlags, mask);
}

void DrawPoints(CFragment& fragment, uint32_t displayFlags, ModelMask mask)
{
    if (!(High(mask) & kPoints))
        return;
    SetLineWidthPreference();
    DrawEach(fragment.m_points, displayFlags, mask);
}

void DrawPlanes(CFragment& fragment, uint32_t displayFlags, ModelMask mask)
{
    if (!(High(mask) & kPlanes))
        return;
    glEnable(GL_LIGHTING);
    CTwoSidedScope twoSided;
    DrawEach(fragment.m_planes, displayFlags, mask);
}

void DrawTransitions(CFragment& fragment, uint32_t displayFlags, ModelMask mask)
{
    if (!(High(mask) & kTransitions))
        return;
    glDisable(GL_LIGHTING);
    glLineWidth(2.0f);
    DrawEach(fragment.m_transitions, displayFlags, mask);
}

void DrawHydrogenBonds(CFragment& fragment, uint32_t displayFlags, ModelMask mask)
{
    if (!(High(mask) & kHydrogenBonds))
        return;
    if (!fragment.m_saveHydrogenBonds) {
        PerceiveHydrogenBonds(fragment);
        fragment.m_saveHydrogenBonds = true;
    }
    glEnable(GL_LIGHTING);
    CTwoSidedScope twoSided;
    DrawMetasWhere(fragment, displayFlags, mask,
                   [](const CMeta& meta) { return meta.IsClass(QV_HBOND); });
}

void DrawRings(CFragment& fragment, uint32_t displayFlags, ModelMask mask)
{
    if (!(High(mask) & kRings))
        return;
    glEnable(GL_LIGHTING);
    CTwoSidedScope twoSided;
    DrawMetasWhere(fragment, displayFlags, mask,
                   [](const CMeta& meta) { return meta.MatchesMask(QV_RING | QV_CYCLE); });
}

void DrawSuperCenters(CFragment& fragment, uint32_t displayFlags, ModelMask mask)
{
    SetLineWidthPreference();
    DrawMetasWhere(fragment, displayFlags, mask,
                   [](const CMeta& meta) { return meta.IsClass(QV_SUPERCENTER); });
}

void DrawFeatures(CGeometry& geometry, uint32_t displayFlags, ModelMask mask)
{
    if (!(High(mask) & kFeatures))
        return;
    SetLineWidthPreference();
    glDisable(GL_LIGHTING);
    // Perception is too slow for every frame of a large model: it is only
    // skipped there, so features read with the model stay and are drawn.
    if (!geometry.m_hasFeatures &&
        geometry.m_atoms.size() < static_cast<size_t>(kFeatureAtomLimit)) {
        int found = 0;
        geometry.PerceiveFeatures(&found);
        geometry.m_hasFeatures = true;
    }
    DrawMetasWhere(geometry, displayFlags, mask,
                   [](const CMeta& meta) { return meta.MatchesMask(QV_CFDGROUP | QV_CFD); });
}

void DrawResidues(CFragment& fragment, uint32_t displayFlags, ModelMask mask)
{
    if (!(High(mask) & kResidues))
        return;
    glEnable(GL_LIGHTING);
    {
        CTwoSidedScope twoSided;
        const CRibbonPass ribbons(fragment.m_metas);
        for (const auto& pMeta : fragment.m_metas) {
            if (!pMeta->MatchesMask(kResidueClasses))
                continue;
            uint32_t flags = displayFlags;
            if (pMeta->NumberOfParents() > 0)
                flags |= SegmentFlag(*pMeta->FirstParent(), fragment);
            pMeta->Draw(flags, mask);
        }
    }
    glDisable(GL_LIGHTING);
}

void DrawResidueLabels(CFragment& fragment, uint32_t displayFlags, ModelMask mask)
{
    if (!(High(mask) & kResidueLabels))
        return;
    glDisable(GL_LIGHTING);
    CNameScope names(0x1000000, 0, true);
    for (const auto& pMeta : fragment.m_metas) {
        if (!pMeta->MatchesMask(QV_PEPTIDE | QV_NUCLEOTIDE))
            continue;
        LoadName(pMeta->SelectionHandle());
        SetPackedColor(pMeta->m_pick ? g_colorTable.m_entries[CColorTable::kPickColor].m_color
                                     : g_colorTable.LabelColor());
        pMeta->DrawLabel(displayFlags, mask);
    }
}

void DrawNullStructureMarker(CFragment& fragment, uint32_t, ModelMask)
{
    glEnable(GL_LIGHTING);
    CNameScope names(static_cast<uint32_t>(QV_ATOM), 0, false);
    if (fragment.m_links.empty())
        return;
    const CLink& bond = *fragment.m_links.front();
    CCenter* pValence = bond.AtomA()->IsFreeValence()   ? bond.AtomA()
                        : bond.AtomB()->IsFreeValence() ? bond.AtomB()
                                                        : nullptr;
    if (!pValence)
        return;
    PushName(pValence->SelectionHandle());
    SetMaterial(g_colorTable.m_entries[CColorTable::kValence].m_color, nullptr);
    double position[3];
    pValence->GetPosition(position);
    DrawSphere(g_pCurrentGLContext, 0, position, 0.2);
    PopName();
}

void DrawNoStructure(CFragment& fragment, const std::string& caption, double textSize)
{
    if (!fragment.m_atoms.empty() || !fragment.m_metas.empty())
        return;
    COpenGLContext* pContext = g_pCurrentGLContext;
    CNameScope names(kNullStructure, 0, true);
    glDisable(GL_LIGHTING);
    CGlMatrixScope scope;
    double modelView[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glLoadIdentity();
    glTranslated(modelView[12], modelView[13], modelView[14]);
    const GLubyte shades[4] = {15, 240, 15, 240};
    for (int i = 0; i < 4; ++i) {
        glColor3ub(shades[i], shades[i], shades[i]);
        DrawSector(pContext, 0.4, 90.0 * i, 90.0);
    }
    glColor3ub(255, 255, 255);
    DrawTextLine("No Structure", -0.4 - textSize, textSize);
    DrawTextLine(caption.c_str(), -0.4 - 2.0 * textSize, textSize);
}

void DrawDipole(const double dipole[3])
{
    glDisable(GL_LIGHTING);
    CNameScope names(0x80000, 0, true);
    glLineWidth(2.0f);
    {
        CGlMatrixScope scope;
        MultDipoleFrame(dipole);
        glColor3ub(200, 200, 0);
        DrawCross(g_pCurrentGLContext, 0.0, 0.0, 1.0);
        if (vectorLength3d(dipole) > 0.001) {
            glBegin(GL_LINES);
            glVertex3d(0.0, 0.0, 1.0);
            glVertex3d(0.0, 0.0, -1.0);
            glEnd();
            glEnable(GL_LIGHTING);
            glCallList(g_pCurrentGLContext->m_oliveMaterial);
            DrawDipoleHead();
        }
    }
    glLineWidth(1.0f);
}

void DrawConformerMarkers(CFragment& fragment, uint32_t displayFlags, ModelMask mask)
{
    glEnable(GL_LIGHTING);
    {
        CNameScope names(static_cast<uint32_t>(QV_BOND), 0, false);
        glCallList(g_pCurrentGLContext->m_yellowMaterial);
        for (const auto& pBond : fragment.m_links) {
            PushName(pBond->SelectionHandle());
            pBond->DrawFoldMarker(mask);
            PopName();
        }
    }
    glEnable(GL_LIGHTING);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glColor3ub(160, 160, 10);
    {
        CNameScope names(static_cast<uint32_t>(QV_ATOM), 0, false);
        for (const auto& pAtom : fragment.m_atoms) {
            PushName(pAtom->SelectionHandle());
            pAtom->DrawFoldMarker(displayFlags, mask);
            PopName();
        }
    }
    glDisable(GL_LIGHTING);
}

void DrawMetaOverlays(CFragment& fragment, uint32_t displayFlags, ModelMask mask)
{
    SetLineWidthPreference();
    for (const auto& pMeta : fragment.m_metas) {
        pMeta->PushClassNames();
        PushName(pMeta->SelectionHandle());
        pMeta->DrawOverlay(displayFlags, mask);
        PopName();
        pMeta->PopClassNames();
    }
}
