/*
 * Draws pharmacophore features, switches their states and moves them to and from card records.
 * CCFD::Draw tests visibility, pushes the selection names and packs its fields into a CFeatureLook
 * for DrawFeatureSphere, which adds the type text and the highlight rings. The free drawing
 * functions take plain values and a point instead of a CCFD, so a caller can draw at a position
 * other than the feature's own. Drawing goes to g_pCurrentGLContext and changes GL state as it
 * goes, so the order of the calls matters. Write and Read must keep one field order.
 */
#include "core/model/CFD.h"

#include "core/model/CFDTypes.h"
#include "core/records/Card.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/StringHelpers.h"
#include "platform/Assert.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kAssertSource = "core/model/CFD";
constexpr uint32_t kFeatureRecord = 0xBD000410;
// The two states use different numbers for selected, 4 for alignment and 1 for similarity, but
// share 5 for unselected. Pass the constant that belongs to the state.
constexpr int32_t kAlignSelected = 4;
constexpr int32_t kSimilaritySelected = 1;
constexpr int32_t kUnselected = 5;
// Display-word high bits and highlight flags of the feature drawing.
constexpr uint32_t kShowExcludedVolumes = 0x1000000;
// Looks at the similarity state alone; the align state does not keep a feature visible.
constexpr uint32_t kHideUnmarkedFeatures = 0x4000000;
constexpr uint32_t kShowTypeText = 0x800000;
constexpr uint32_t kHighlightAlign = 0x40;
constexpr uint32_t kHighlightSimilarity = 0x100;
// About pi / 6, so the circles lie 30 degrees apart.
constexpr double kCircleStep = 0.5236; // radians between the wire sphere's circles
constexpr double kRadiansToDegrees = 57.29577951308232;

struct CKindColor
{
    uint32_t m_kind;
    const char* m_entry;
};

// Matched on the whole word, not bit by bit. A combined kind needs its own row, as 0x80000011 has;
// 0x80080011 has none and gets "CFD Group".
constexpr CKindColor kKindColors[] = {
    {0x80000001, "HBA Center CFD"}, {0x80000002, "HBA LP CFD"},
    {0x80000010, "HBD Center CFD"}, {0x80000020, "HBD CFD"},
    {0x80000040, "HBD Empty CFD"},  {0x80000100, "Hydrophobe CFD"},
    {0x80000200, "Hydrophobe CFD"}, {0x80000400, "Hydrophobe CFD"},
    {0x80000800, "Hydrophobe CFD"}, {0x8000FF00, "Hydrophobe CFD"},
    {0x80010000, "Ring Arom CFD"},  {0x80020000, "Ring Empty CFD"},
    {0x80040000, "Pos. Charge CFD"}, {0x80080000, "Neg. Charge CFD"},
    {0xC0000000, "Excl Vol CFD"},   {0x80000011, "HB Center CFD"},
    {0x80000042, "HB Empty CFD"},
};

// A name missing from the table gives 0, which is black as a packed colour.
uint32_t EntryColor(const char* pName)
{
    const CColorEntry* pEntry = g_colorTable.FindByName(pName);
    return pEntry ? pEntry->m_color : 0;
}

// Red sits in the lowest byte: (170, 0, 200) packs to 0xC800AA. Nothing is masked, so each part
// must be at most 255.
uint32_t PackRgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r | (g << 8) | (b << 16);
}

std::string StateText(int32_t state, int32_t selected)
{
    if (state == selected)
        return "is selected";
    if (state == kUnselected)
        return "is unselected";
    return "";
}

// The selected state becomes unselected, any other the selected one.
int32_t Toggled(int32_t state, int32_t selected)
{
    return state == selected ? kUnselected : selected;
}

} // namespace

bool IsFeatureShown(uint32_t kind, int32_t similarityState, uint32_t displayHi)
{
    // The excluded volume has to pass both tests: its own display bit first, then the one for
    // unmarked features.
    if (kind == kCFDExcludedVolume && (displayHi & kShowExcludedVolumes) == 0)
        return false;
    return !(similarityState == kUnselected && (displayHi & kHideUnmarkedFeatures) != 0);
}

void DrawFeatureTypeText(const std::string& typeText, const double point[3], double radius,
                         bool picked)
{
    // Empty parts are dropped, so "A||B" makes two lines without a gap between them.
    std::vector<std::string> lines;
    for (std::string& line : SplitString(typeText, "|"))
        if (!line.empty())
            lines.push_back(std::move(line));
    if (lines.empty() || !g_pCurrentGLContext)
        return;
    SetPackedColor(picked ? EntryColor("Pick Color") : PackRgb(255, 255, 255));
    COpenGLContext& context = *g_pCurrentGLContext;
    double width = 0.0;
    for (const std::string& line : lines)
        width = std::max(width, context.TextWidth(line, 1));
    // Shrinks the widest line to 1.5 radii but never enlarges: at radius 1 a width of 3 gives size
    // 0.5, a width of 1 stays at size 1. One size serves all lines.
    const double size = width > 0.0 ? std::min(1.0, 1.5 * radius / width) : 1.0;
    const double ascent = context.TextAscent(lines.front(), 1);
    const double n = static_cast<double>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // Lines are 1.5 ascents apart and balanced about the point: three lines with ascent 1 get
        // the offsets 1.5, 0 and -1.5.
        const double yOffset = 1.5 * ascent * (n - 1) / 2 - 1.5 * ascent * static_cast<double>(i);
        // The forward distance is divided by size, so that size times this argument is again
        // radius + 0.02, just outside the sphere.
        context.DrawTextOffset(lines[i].c_str(), point, size, yOffset, (radius + 0.02) / size);
    }
}

void DrawFeatureRing(uint32_t kind, const double point[3], double radius)
{
    if (kind == kCFDExcludedVolume || !g_pCurrentGLContext)
        return;
    glLineWidth(3.0f);
    // With lighting off the ring takes the current colour, which the caller sets beforehand.
    // Lighting is on after the call whatever it was before, and the line width stays at 3.
    glDisable(GL_LIGHTING);
    DrawScreenCircle(g_pCurrentGLContext, point[0], point[1], point[2], radius + 0.12);
    glEnable(GL_LIGHTING);
}

void DrawFeatureSphere(const CFeatureLook& look, const double point[3],
                       const std::string& typeText, uint32_t drawOptions, uint32_t displayHi)
{
    // A current context is a precondition here; CCFD::Draw returns early without one.
    COpenGLContext* pContext = g_pCurrentGLContext;
    if (look.m_picked) {
        glCallList(pContext->m_pickMaterial);
        SetPackedColor(EntryColor("Pick Color"));
    } else {
        // The material colours the lit sphere, the packed colour what is drawn with lighting off.
        // A picked feature ignores m_color in both.
        SetMaterial(look.m_color, nullptr);
        SetPackedColor(look.m_color);
    }
    glEnable(GL_LIGHTING);
    glPolygonStipple(g_stipplePatterns[kSelectionStipple].data());
    glEnable(GL_POLYGON_STIPPLE);
    DrawSphere(pContext, 1, point, look.m_radius);
    glDisable(GL_LIGHTING);
    if (displayHi & kShowTypeText)
        DrawFeatureTypeText(typeText, point, look.m_radius, look.m_picked);
    glDisable(GL_POLYGON_STIPPLE);
    // Replaces the 0 that CCFD::Draw pushed last, so a hit on a ring can be told from a hit on the
    // sphere or its text.
    LoadName(1);
    // The test is for "not 5" rather than for "selected", so any other state value also gets a
    // ring. Both rings have the same radius and coincide when both are on.
    if ((drawOptions & kHighlightAlign) && look.m_alignState != kUnselected) {
        SetPackedColor(PackRgb(200, 0, 0));
        DrawFeatureRing(look.m_kind, point, look.m_radius);
    }
    if ((drawOptions & kHighlightSimilarity) && look.m_similarityState != kUnselected) {
        SetPackedColor(PackRgb(170, 0, 200));
        DrawFeatureRing(look.m_kind, point, look.m_radius);
    }
}

CCFD::CCFD(std::string name, uint32_t kind, const double* pPosition, int32_t attribute,
           double radius, double secondReal, int32_t alignState, int32_t similarityState)
    : CMeta(std::move(name), 0), m_kind(kind), m_attribute(attribute), m_radius(radius),
      m_secondReal(secondReal), m_similarityState(similarityState), m_alignState(alignState)
{
    m_class = QV_CFD;
    if (pPosition)
        SetPosition(pPosition);
}

int32_t CCFD::GetState(int selector) const
{
    if (selector == 0)
        return m_alignState;
    if (selector == 1)
        return m_similarityState;
    // Selectors other than 0 and 1 are a caller's error.
    FailAssertion(kAssertSource, __LINE__, "0");
}

std::string CCFD::AlignStateText() const
{
    return StateText(m_alignState, kAlignSelected);
}

std::string CCFD::SimilarityStateText() const
{
    return StateText(m_similarityState, kSimilaritySelected);
}

void CCFD::ToggleAlignState()
{
    if (!IsExcludedVolume())
        m_alignState = Toggled(m_alignState, kAlignSelected);
}

void CCFD::ToggleSimilarityState()
{
    if (!IsExcludedVolume())
        m_similarityState = Toggled(m_similarityState, kSimilaritySelected);
}

std::string CCFD::TypeText() const
{
    return FeatureTypeText(m_kind);
}

uint32_t CCFD::KindFromText(const std::string& text)
{
    return FeatureTypeMask(text);
}

const char* CCFD::ColorEntryOfKind(uint32_t kind)
{
    for (const CKindColor& entry : kKindColors)
        if (entry.m_kind == kind)
            return entry.m_entry;
    return "CFD Group";
}

const char* CCFD::ColorEntry() const
{
    return ColorEntryOfKind(m_kind);
}

void CCFD::DrawWireSphere(const double point[3], double radius)
{
    if (!g_pCurrentGLContext)
        return;
    COpenGLContext* pContext = g_pCurrentGLContext;
    glLineWidth(1.0f);
    glEnable(GL_LINE_SMOOTH);
    // Smoothed lines need blending to show. Both are switched off at the end, whatever the caller
    // had set.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glPushMatrix();
    glTranslated(point[0], point[1], point[2]);
    // Six upright circles through the poles. Half a turn, 0 to 150 degrees, is enough because each
    // circle covers both sides.
    for (int i = 0; i <= 5; ++i) {
        const double a = i * kCircleStep;
        glPushMatrix();
        glRotated(90.0, std::cos(a), std::sin(a), 0.0);
        DrawCircle(pContext, radius);
        glPopMatrix();
    }
    // Five level circles at -60 to 60 degrees of latitude. At radius 2, i = 1 gives height 1 and
    // circle radius 1.73.
    for (int i = -2; i <= 2; ++i) {
        const double a = i * kCircleStep;
        glPushMatrix();
        glTranslated(0.0, 0.0, radius * std::sin(a));
        DrawCircle(pContext, radius * std::cos(a));
        glPopMatrix();
    }
    glPopMatrix();
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
}

void CCFD::DrawHighlightRing(const double point[3]) const
{
    DrawFeatureRing(m_kind, point, m_radius);
}

void CCFD::DrawFeatureBody(uint32_t drawOptions, uint64_t displayWord, const double point[3],
                           uint32_t color) const
{
    CFeatureLook look{m_kind, m_radius, m_alignState, m_similarityState, m_pick != 0, color};
    DrawFeatureSphere(look, point, TypeText(), drawOptions, static_cast<uint32_t>(displayWord >> 32));
}

void CCFD::Draw(uint32_t drawOptions, uint64_t displayWord)
{
    if (!g_pCurrentGLContext ||
        !IsFeatureShown(m_kind, m_similarityState, static_cast<uint32_t>(displayWord >> 32)))
        return;
    double point[3];
    GetPosition(point);
    PushClassNames();
    PushName(SelectionHandle());
    PushName(0);
    // An own colour of 0 means none is set, and the colour of the kind is used instead.
    DrawFeatureBody(drawOptions, displayWord, point,
                    m_color != 0 ? m_color : EntryColor(ColorEntry()));
    // Four pops: two for the names pushed here and two for those PushClassNames is counted on to
    // leave. Change them together.
    PopName();
    PopName();
    PopName();
    PopName();
}

void CCFD::DrawLabel(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    if (!g_pCurrentGLContext)
        return;
    if (IsExcludedVolume() && ((displayWord >> 32) & kShowExcludedVolumes) == 0)
        return;
    if (!IsLabelShown(displayWord))
        return;
    double point[3];
    GetPosition(point);
    g_pCurrentGLContext->DrawLabelUpperRight(m_name, point, m_radius + 0.1);
}

std::unique_ptr<CMeta> CCFD::Clone() const
{
    return std::make_unique<CCFD>(*this);
}

bool CCFD::Write(CStream& stream) const
{
    double position[3];
    GetPosition(position);
    return Write(stream, position);
}

bool CCFD::Write(CStream& stream, const double position[3]) const
{
    // Read takes the fields back in this order. The similarity state comes before the align state,
    // the reverse of the constructor's arguments. m_label is not recorded.
    CCard card;
    card.BeginRecord(kFeatureRecord);
    card.PutString(m_name);
    card.PutUInt(m_kind);
    card.PutInt(m_attribute);
    card.PutDouble(m_radius);
    card.PutDouble(m_secondReal);
    card.PutDoubleArray(position, 3);
    card.PutUInt(m_color);
    card.PutInt64(m_model);
    card.PutInt(m_similarityState);
    card.PutInt(m_alignState);
    return card.WriteRecord(&stream);
}

bool CCFD::Read(CCard& card)
{
    double position[3] = {0.0, 0.0, 0.0};
    GetNameField(card);
    card.GetUInt(m_kind);
    card.GetInt(m_attribute);
    card.GetDouble(m_radius);
    card.GetDouble(m_secondReal);
    card.GetDoubleArray(position, 3);
    card.GetUInt(m_color);
    card.GetInt64(m_model);
    card.GetInt(m_similarityState);
    card.GetInt(m_alignState);
    // Checked only after the other fields are stored, so a refused record leaves the feature with
    // new values and its old position.
    for (double value : position) {
        if (!std::isfinite(value))
            return false;
    }
    SetPosition(position);
    return true;
}
