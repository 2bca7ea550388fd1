#include "core/model/DrawLabels.h"

#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/DrawModel.h"
#include "core/model/Fragment.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/Transition.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/EntityClass.h"
#include "core/storage/StringHelpers.h"

#include <cmath>
#include <functional>

namespace {

constexpr uint32_t kLabelClass = 0x1000000;
constexpr uint32_t kHydrogensShown = 0x40;
// Display-word bits (high word) of the entity lists.
constexpr uint32_t kConstraintsShown = 0x8;
constexpr uint32_t kPointsShown = 0x20;
constexpr uint32_t kPlanesShown = 0x40;
constexpr uint32_t kTransitionsShown = 0x80;
constexpr uint32_t kHydrogenBondsShown = 0x20000;
constexpr uint32_t kFeaturesShown = 0x400000;

struct CAtomPass
{
    AtomLabelKind m_kind;
    uint64_t m_option;
};

constexpr uint64_t High(uint32_t bits)
{
    return static_cast<uint64_t>(bits) << 32;
}

constexpr CAtomPass kAtomPasses[] = {
    {AtomLabelKind::Name, kLabelAtomName},
    {AtomLabelKind::ResidueName, High(kLabelResidueNameHigh)},
    {AtomLabelKind::MassNumber, kLabelMassNumber},
    {AtomLabelKind::Hybrid, kLabelHybrid},
    {AtomLabelKind::FormalCharge, High(kLabelFormalChargeHigh)},
    {AtomLabelKind::Invariants, High(kLabelInvariantsHigh)},
    {AtomLabelKind::Chirality, kLabelChirality},
    {AtomLabelKind::Element, kLabelElement},
    {AtomLabelKind::Shift, High(kLabelShiftHigh)},
    {AtomLabelKind::Area, High(kLabelAreaHigh)},
    {AtomLabelKind::AreaProduct, High(kLabelAreaProductHigh)},
    {AtomLabelKind::Mulliken, kLabelMulliken},
    {AtomLabelKind::Electrostatic, kLabelElectrostatic},
    {AtomLabelKind::Natural, kLabelNatural},
};

// The class names of every label pass and a slot for each entity's handle.
class CLabelNames
{
public:
    CLabelNames()
    {
        PushName(kLabelClass);
        PushName(0);
        PushName(0);
    }
    ~CLabelNames()
    {
        PopName();
        PopName();
        PopName();
    }
    CLabelNames(const CLabelNames&) = delete;
    CLabelNames& operator=(const CLabelNames&) = delete;
};

bool HydrogensShown(ModelMask mask)
{
    return (mask & kHydrogensShown) != 0;
}

bool Shown(ModelMask mask, uint32_t highBits)
{
    return (mask & High(highBits)) != 0;
}

// A hydrogen no pass labels while hydrogens are hidden: every one outside
// the builder modes, there only those that are not free valences.
bool IsHiddenHydrogen(const CCenter& atom, uint32_t displayFlags, ModelMask mask)
{
    if (HydrogensShown(mask) || !atom.IsHydrogen())
        return false;
    return !(displayFlags & kDisplayBuilder) || !atom.IsFreeValence();
}

void NameAndColor(const CEntity& entity)
{
    LoadName(entity.SelectionHandle());
    SetPackedColor(entity.m_pick ? g_colorTable.m_entries[CColorTable::kPickColor].m_color
                                 : g_colorTable.LabelColor());
}

std::string ComputedValue(double value, const char* format)
{
    if (std::isinf(value))
        return "Pending";
    std::string text;
    return FormatString(text, format, value);
}

std::string InvariantsText(const CCenter& atom)
{
    if (atom.m_rank == 0)
        return "0";
    std::string text;
    return FormatString(
        text, "%02x-%016llx-%02x", static_cast<uint32_t>(atom.Extras().m_eccentricity),
        static_cast<unsigned long long>(atom.m_rank), static_cast<uint32_t>(atom.Extras().m_total));
}

std::string ChiralityText(const CCenter& atom)
{
    switch (atom.m_stereoCenter) {
    case 1:
        return "R";
    case 2:
        return "S";
    default:
        return " ";
    }
}

void DrawAtomPass(CFragment& fragment, AtomLabelKind kind, uint32_t displayFlags, ModelMask mask)
{
    CLabelNames names;
    std::string text;
    for (const auto& pAtom : fragment.m_atoms) {
        if (IsHiddenHydrogen(*pAtom, displayFlags, mask))
            continue;
        NameAndColor(*pAtom);
        if ((displayFlags & kDisplayBuilder) && pAtom->IsFreeValence())
            continue;
        if (AtomLabelText(*pAtom, kind, text))
            pAtom->DrawLabel(text, displayFlags, mask);
    }
}

void DrawBondPass(CFragment& fragment, uint32_t displayFlags, ModelMask mask)
{
    CLabelNames names;
    for (const auto& pBond : fragment.m_links) {
        NameAndColor(*pBond);
        if (IsHiddenHydrogen(*pBond->AtomA(), displayFlags, mask) ||
            IsHiddenHydrogen(*pBond->AtomB(), displayFlags, mask))
            continue;
        pBond->DrawLabel(displayFlags, mask);
    }
}

template <class TEntity>
void DrawEntityPass(const std::vector<std::unique_ptr<TEntity>>& entities, uint32_t displayFlags,
                    ModelMask mask)
{
    CLabelNames names;
    for (const auto& pEntity : entities) {
        NameAndColor(*pEntity);
        pEntity->DrawLabel(displayFlags, mask);
    }
}

void DrawMetaPass(CFragment& fragment, uint64_t classes, uint32_t displayFlags, ModelMask mask)
{
    CLabelNames names;
    for (const auto& pMeta : fragment.m_metas) {
        if (!pMeta->MatchesMask(classes))
            continue;
        NameAndColor(*pMeta);
        pMeta->DrawLabel(displayFlags, mask);
    }
}

} // namespace

bool AtomLabelText(const CCenter& atom, AtomLabelKind kind, std::string& text)
{
    text.clear();
    switch (kind) {
    case AtomLabelKind::Name:
        text = atom.m_name;
        break;
    case AtomLabelKind::ResidueName:
        text = atom.GetName();
        break;
    case AtomLabelKind::MassNumber:
        text = std::to_string(atom.m_massNumber);
        break;
    case AtomLabelKind::Hybrid:
        text = std::to_string(atom.m_hybrid);
        break;
    case AtomLabelKind::FormalCharge:
        if (atom.IsFormalChargeSet())
            text = atom.m_formalCharge.ToString();
        break;
    case AtomLabelKind::Invariants:
        text = InvariantsText(atom);
        break;
    case AtomLabelKind::Chirality:
        text = ChiralityText(atom);
        break;
    case AtomLabelKind::Element:
        text = g_colorTable.ElementSymbol(atom.m_element);
        break;
    case AtomLabelKind::Shift:
        text = ComputedValue(atom.Extras().m_nmrShift, "%.2f");
        break;
    case AtomLabelKind::Area:
        // Latin-1 "Å²", as the text layer expects it.
        FormatString(text, "%5.2f \xC5\xB2", atom.Extras().m_cpkValue);
        break;
    case AtomLabelKind::AreaProduct:
        if (atom.m_element < 2)
            return false;
        FormatString(text, "%5.2f*%5.2f=%5.2f", atom.Extras().m_cpkValue,
                     atom.Extras().m_featureWeight,
                     atom.Extras().m_cpkValue * atom.Extras().m_featureWeight);
        break;
    case AtomLabelKind::Mulliken:
        text = ComputedValue(atom.Extras().m_mullikenCharge, "%5.3f");
        break;
    case AtomLabelKind::Electrostatic:
        text = ComputedValue(atom.Extras().m_espCharge, "%5.3f");
        break;
    case AtomLabelKind::Natural:
        text = ComputedValue(atom.Extras().m_naturalCharge, "%5.3f");
        break;
    }
    return true;
}

void DrawLabels(CGeometry& geometry, uint32_t displayFlags, ModelMask mask)
{
    CFragment& fragment = geometry;
    const uint64_t options = geometry.TestOptions(0xFFFFFFFFu, 0xFFFFFFFFu);
    glDisable(GL_LIGHTING);
    for (const CAtomPass& pass : kAtomPasses) {
        if (!(options & pass.m_option))
            continue;
        if (pass.m_kind == AtomLabelKind::Area || pass.m_kind == AtomLabelKind::AreaProduct) {
            double volume = 0.0;
            double area = 0.0;
            // Without the computation library the areas stay 0.
            static_cast<void>(geometry.ComputeCPKVolumeArea(&volume, &area));
        }
        DrawAtomPass(fragment, pass.m_kind, displayFlags, mask);
    }
    if (options & kLabelBonds) {
        DrawBondPass(fragment, displayFlags, mask);
        if (Shown(mask, kHydrogenBondsShown))
            DrawMetaPass(fragment, QV_HBOND, displayFlags, mask);
    }
    if (Shown(mask, kPointsShown) && (options & kLabelPoints))
        DrawEntityPass(fragment.m_points, displayFlags, mask);
    if (Shown(mask, kPlanesShown) && (options & kLabelPlanes))
        DrawEntityPass(fragment.m_planes, displayFlags, mask);
    if (Shown(mask, kTransitionsShown) && (options & kLabelTransitions))
        DrawEntityPass(fragment.m_transitions, displayFlags, mask);
    if (Shown(mask, kConstraintsShown) && (options & kLabelConstraints))
        DrawEntityPass(fragment.m_constraints, displayFlags, mask);
    if (Shown(mask, kFeaturesShown) && (options & High(kLabelFeaturesHigh)))
        DrawMetaPass(fragment, QV_CFDGROUP | QV_CFD, displayFlags, mask);
}
