/*
 * Shows and edits the colour and drawing style of the picked objects. A refresh finds the
 * colour-table entry that is the last pick's default, keeps it in m_pColor and fills the swatch,
 * sliders and combo from the pick's own values or that entry. An edit runs the other way: a slot
 * builds a value from the widgets, StoreColor or ApplyModel writes it, and a refresh of the main
 * window follows. Stored colours hold red in the lowest byte, then green, then blue, and a nonzero
 * top byte marks the colour as set. The document and focus molecule are looked up afresh for each
 * operation, not kept.
 */
#include "gui/properties/PropertyEntityLevel.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Entity.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/molecule/Molecule.h"
#include "core/render/ColorTable.h"
#include "core/render/OpenGLContext.h"
#include "core/sheet/PlotCurve.h"
#include "core/storage/EntityClass.h"
#include "core/surfaces/IsoSurface.h"
#include "gui/common/ColorSample.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <iterator>

namespace {

constexpr int kChannelMax = 255;
// Top byte of a stored colour. It keeps a chosen black, 0xFF000000, apart from 0, which means no
// colour is set.
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr int kPositivePart = 0;
constexpr int kNegativePart = 1;
// Highest valid index of the list; the counts passed to GroupEntry are one more, so structures 0
// to 3 and chains 0 to 26 have their own entries.
constexpr int kLastStructure = 3;
constexpr int kLastChain = 26;
constexpr int kCurveCount = 7;
// Ribbon colouring bits of the molecule's display-model word.
constexpr uint64_t kColorByResidue = 0x80000000ULL;
// The structure and strand flags are bits 32 and 33, above the low word, so they must be tested in
// a 64-bit value.
constexpr uint64_t kColorByStructure = 0x1ULL << 32;
constexpr uint64_t kColorByStrand = 0x2ULL << 32;

const char* const kChannelNames[3] = {"Red", "Green", "Blue"};
const char* const kModelItems[] = {"<ambient>",      "Wire",          "Ball and Wire", "Tube",
                                   "Ball and Spoke", "Space Filling", "Schematic",     "Hide"};
// Parallel to kModelItems: a combo index picks the label there and the style bits here, so both
// arrays must keep the same order. The assertion below catches a different length, not a different
// order.
const uint32_t kModelBits[] = {0,
                               static_cast<uint32_t>(kModelWire),
                               static_cast<uint32_t>(kModelBallAndWire),
                               static_cast<uint32_t>(kModelTube),
                               static_cast<uint32_t>(kModelBallAndSpoke),
                               static_cast<uint32_t>(kModelSpaceFilling),
                               static_cast<uint32_t>(kModelLine),
                               static_cast<uint32_t>(kModelHidden)};
static_assert(std::size(kModelItems) == std::size(kModelBits));

// Classes whose default colour is one named entry.
struct CNamedDefault
{
    uint64_t m_class;
    const char* m_entry;
};
// Rows are matched by equality with the whole class word, so a word with a further bit set finds
// no row. The text is the key for FindByName and must agree with the colour table.
const CNamedDefault kNamedDefaults[] = {
    {QV_BOND, "Spoke"},
    {QV_POINT, "Point"},
    {QV_DISTANCE_CONSTRAINT, "Constraint"},
    {QV_ANGLE_CONSTRAINT, "Constraint"},
    {QV_DIHEDRAL_CONSTRAINT, "Constraint"},
    {QV_DYNAMIC_DISTANCE, "Dynamic Constraint"},
    {QV_DYNAMIC_ANGLE, "Dynamic Constraint"},
    {QV_DYNAMIC_DIHEDRAL, "Dynamic Constraint"},
    {QV_NOE, "NOE Constraint"},
    {QV_PLOT, "Plot"},
    {QV_PLANE, "Plane"},
    {QV_TRANSITION, "Transition"},
    {QV_CFDGROUP, "CFD Group"},
    {QV_CFD, "CFD"},
    {QV_CYCLE, "Cycle"},
    {QV_HBOND, "Hydrogen Bond"},
    {QV_SUPERCENTER, "Substituent"},
};

// Which colour of an object the page edits.
enum class ColorField
{
    Own,
    Positive,
    Negative
};

// Chooses the colour by m_pickedPart when the object is a surface both by type and by class; a
// part other than 0 or 1 means the object's own colour. ReadColor, WriteColor and SurfaceDefault
// switch on this one answer, so the colour shown, the colour stored and the default concern the
// same part.
ColorField FieldOf(const CEntity& entity)
{
    const auto* pSurface = dynamic_cast<const CIsoSurface*>(&entity);
    if (pSurface == nullptr || !entity.IsClass(QV_SURFACE))
        return ColorField::Own;
    if (pSurface->m_pickedPart == kPositivePart)
        return ColorField::Positive;
    if (pSurface->m_pickedPart == kNegativePart)
        return ColorField::Negative;
    return ColorField::Own;
}

uint32_t ReadColor(const CEntity& entity)
{
    switch (FieldOf(entity)) {
    case ColorField::Positive:
        // The static_cast is valid because FieldOf answers Positive or Negative only after its
        // dynamic_cast has succeeded.
        return static_cast<const CIsoSurface&>(entity).m_positiveColor;
    case ColorField::Negative:
        return static_cast<const CIsoSurface&>(entity).m_negativeColor;
    case ColorField::Own:
        break;
    }
    return entity.GetColor();
}

// Answers whether the colour changed.
bool WriteColor(CEntity& entity, uint32_t color)
{
    uint32_t* pField = nullptr;
    switch (FieldOf(entity)) {
    case ColorField::Positive:
        pField = &static_cast<CIsoSurface&>(entity).m_positiveColor;
        break;
    case ColorField::Negative:
        pField = &static_cast<CIsoSurface&>(entity).m_negativeColor;
        break;
    case ColorField::Own:
        return entity.SetColor(color);
    }
    // An equal value counts as no change, and StoreColor then sets no change flag.
    if (*pField == color)
        return false;
    *pField = color;
    return true;
}

CColorEntry* SurfaceDefault(const CEntity& entity)
{
    switch (FieldOf(entity)) {
    case ColorField::Positive:
        return g_colorTable.FindByName("Positive MO");
    case ColorField::Negative:
        return g_colorTable.FindByName("Negative MO");
    case ColorField::Own:
        break;
    }
    return g_colorTable.FindByName("General");
}

// Entry `index` of a group of `count` entries, the group's first (generic)
// entry outside it.
CColorEntry* GroupEntry(CColorEntry* pFirst, int index, int count)
{
    // With a count of 4, index 3 gives the fourth entry, while -1 and 4 both give the first.
    return index >= 0 && index < count ? &pFirst[index] : pFirst;
}

// The colouring bits are tried in a fixed order, residue, structure, strand, so the first one set
// wins; with none set the plain ribbon entry applies. Peptides and nucleotides share this code and
// differ only in the kind and the list that the caller passes.
CColorEntry* ResidueDefault(const CMolecule& molecule, const CResidue& residue, int kind,
                            CColorEntry* pKinds, int kindCount)
{
    const uint64_t coloring = molecule.TestModelBits(0xFFFFFFFFu, 0xFFFFFFFFu);
    if ((coloring & kColorByResidue) != 0)
        return GroupEntry(pKinds, kind, kindCount);
    if ((coloring & kColorByStructure) != 0)
        return GroupEntry(g_colorTable.m_structureColors, residue.m_secondaryStructure,
                          kLastStructure + 1);
    if ((coloring & kColorByStrand) != 0)
        return GroupEntry(g_colorTable.m_chainColors, residue.m_chain, kLastChain + 1);
    return g_colorTable.FindByName("Ribbon");
}

// The shown percentage of a channel byte: "---" for an unset colour.
QString PercentText(uint32_t color, int channel)
{
    if ((color & kOpaque) == 0)
        return QStringLiteral("---");
    // Channel 0 is the lowest byte. A byte of 128 gives 128 * 100 / 255 = 50.2 and is shown as
    // 50%.
    const uint32_t byte = (color >> (8 * channel)) & 0xFFu;
    return QStringLiteral("%1%").arg(byte * 100.0 / kChannelMax, 0, 'f', 0);
}

} // namespace

// Looks through the one-entry classes first, then the classes whose entry depends on the object
// itself. The entry is returned writable because StoreColor changes the table when nothing is
// picked, hence the const_cast on the element lookup. Null is an ordinary answer that callers must
// test for.
CColorEntry* DefaultColorEntry(const CMolecule& molecule, const CEntity& entity)
{
    const uint64_t classWord = entity.GetClass();
    for (const CNamedDefault& row : kNamedDefaults)
        if (classWord == row.m_class)
            return g_colorTable.FindByName(row.m_entry);
    if (classWord == QV_ATOM) {
        const auto* pAtom = dynamic_cast<const CCenter*>(&entity);
        return pAtom != nullptr
                   ? const_cast<CColorEntry*>(g_colorTable.FindElement(pAtom->AtomicNumber()))
                   : nullptr;
    }
    if (classWord == QV_SURFACE)
        return SurfaceDefault(entity);
    if (classWord == QV_CURVE) {
        const auto* pCurve = dynamic_cast<const CPlotCurve*>(&entity);
        return pCurve != nullptr
                   ? GroupEntry(g_colorTable.m_curveColors, pCurve->GetIndex(), kCurveCount)
                   : nullptr;
    }
    // The class word is compared as well as the type, so a CPeptide object that carries another
    // class gets no residue colour here.
    if (const auto* pPeptide = dynamic_cast<const CPeptide*>(&entity);
        pPeptide != nullptr && classWord == QV_PEPTIDE)
        return ResidueDefault(molecule, *pPeptide, pPeptide->m_aminoAcid,
                              g_colorTable.m_residueColors, CPeptide::kAminoAcidCount);
    if (const auto* pNucleotide = dynamic_cast<const CNucleotide*>(&entity);
        pNucleotide != nullptr && classWord == QV_NUCLEOTIDE)
        return ResidueDefault(molecule, *pNucleotide, pNucleotide->m_base,
                              g_colorTable.m_baseColors, CNucleotide::kBaseCount);
    return nullptr;
}

// An index outside the items, such as the -1 of a combo without a selection, gives 0, the same as
// item 0.
uint32_t ModelBitsOfItem(int item)
{
    return item >= 0 && item < static_cast<int>(std::size(kModelBits)) ? kModelBits[item] : 0;
}

// Bits outside SET_MODELMASK are dropped first, so other flags in the word do not disturb the
// match. The search starts at 1 because item 0 is also the answer when nothing matches.
int ModelItemOfWord(uint64_t model)
{
    const uint64_t style = model & SET_MODELMASK;
    for (int item = 1; item < static_cast<int>(std::size(kModelBits)); ++item)
        if (style == kModelBits[item])
            return item;
    return 0;
}

// Builds the widgets only; nothing of the document shows until Update runs. The stretch below the
// model group keeps it at the top of its column.
CPropertyEntityLevel::CPropertyEntityLevel()
{
    auto* pColorGroup = new QGroupBox(tr("Color"), this);
    BuildColorGroup(pColorGroup);
    m_pModelGroup = new QGroupBox(tr("Model"), this);
    BuildModelGroup(m_pModelGroup);

    auto* pLayout = new QHBoxLayout(this);
    pLayout->addWidget(pColorGroup, 10);
    auto* pModelColumn = new QVBoxLayout();
    pModelColumn->addWidget(m_pModelGroup);
    pModelColumn->addStretch(10);
    pLayout->addLayout(pModelColumn);
}

void CPropertyEntityLevel::BuildColorGroup(QGroupBox* pGroup)
{
    auto* pGrid = new QGridLayout(pGroup);
    for (int channel = 0; channel < 3; ++channel) {
        m_captions[channel] = new QLabel(tr(kChannelNames[channel]), pGroup);
        pGrid->addWidget(m_captions[channel], channel, 0, Qt::AlignRight);
        m_sliders[channel] = new QSlider(Qt::Horizontal, pGroup);
        m_sliders[channel]->setRange(0, kChannelMax);
        // Qt's default page step is 10; with 1, a page step also moves the channel by a single
        // unit.
        m_sliders[channel]->setPageStep(1);
        pGrid->addWidget(m_sliders[channel], channel, 1);
        m_percents[channel] = new QLabel(QStringLiteral("100%"), pGroup);
        m_percents[channel]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Measured while the label still reads 100%, so the column does not shrink when a shorter
        // number is shown.
        m_percents[channel]->setMinimumWidth(m_percents[channel]->sizeHint().width());
        pGrid->addWidget(m_percents[channel], channel, 2, Qt::AlignRight);
        // One slot serves the three sliders. It reads all of them back, so it need not know which
        // one moved.
        connect(m_sliders[channel], &QSlider::valueChanged, this,
                &CPropertyEntityLevel::colorSliderValueChanged);
    }
    m_pSample = new CColorSample(pGroup);
    pGrid->addWidget(m_pSample, 0, 3, 3, 1);
    m_pColorReset = new QPushButton(tr("Reset"), pGroup);
    pGrid->addWidget(m_pColorReset, 3, 0, 1, 4, Qt::AlignRight);
    connect(m_pColorReset, &QPushButton::clicked, this,
            &CPropertyEntityLevel::colorResetButtonClicked);
}

void CPropertyEntityLevel::BuildModelGroup(QGroupBox* pGroup)
{
    auto* pColumn = new QVBoxLayout(pGroup);
    m_pModelCombo = new QComboBox(pGroup);
    for (const char* item : kModelItems)
        m_pModelCombo->addItem(tr(item));
    pColumn->addWidget(m_pModelCombo);
    m_pModelReset = new QPushButton(tr("Reset"), pGroup);
    pColumn->addWidget(m_pModelReset);
    // The activated signal comes from a user's choice, not from setCurrentIndex, and also when the
    // item already shown is chosen again.
    connect(m_pModelCombo, &QComboBox::activated, this,
            &CPropertyEntityLevel::modelStyleComboActivated);
    connect(m_pModelReset, &QPushButton::clicked, this,
            &CPropertyEntityLevel::modelResetButtonClicked);
}

// The early return leaves m_pColor alone, so that without a pick the sliders go on editing the
// entry last found.
void CPropertyEntityLevel::Update()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pMolecule = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    if (pMolecule == nullptr || pMolecule->NumberOfPicks() == 0)
        return;
    // The entry must be found first, because CurrentColor falls back on it. LastPicked is
    // dereferenced only after the pick count was tested.
    m_pColor = DefaultColorEntry(*pMolecule, *pMolecule->LastPicked());
    const uint32_t color = CurrentColor();
    ShowSample(color);
    ShowColor(color);
    // Must follow ShowColor, since both set the reset button: ShowColor enables it for a default
    // entry alone, this call only for a pick.
    UpdateResetButton();
    UpdateModelCombo();
}

// The fallback covers two cases: a pick whose own colour is 0, and no pick at all, where the entry
// itself is being edited. With neither colour the answer is 0, which PercentText shows as dashes.
uint32_t CPropertyEntityLevel::CurrentColor() const
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pMolecule = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    if (pMolecule == nullptr)
        return 0;
    if (const CEntity* pPicked = pMolecule->LastPicked()) {
        // An object of a class without a default shows its own colour, or
        // none.
        const uint32_t own = ReadColor(*pPicked);
        if (own != 0)
            return own;
    }
    return m_pColor != nullptr ? m_pColor->m_color : 0;
}

// The top byte is forced on, so that the stored value cannot be taken for an unset one. A pick and
// a table entry receive the same value.
void CPropertyEntityLevel::ApplyColor(uint32_t color)
{
    StoreColor(color | kOpaque, color | kOpaque);
}

// Here the two values differ. A pick goes to 0 and follows its default again, while a table entry
// has nothing to fall back on and returns to its m_defaultColor.
void CPropertyEntityLevel::ResetColor()
{
    StoreColor(0, m_pColor != nullptr ? m_pColor->m_defaultColor : 0);
}

// Writes to one of three targets: the held table entry without a pick, the molecule's own routine
// for several picks, or WriteColor for a single pick, which reaches the picked part of a surface.
// Only the single pick sets its change flag here.
void CPropertyEntityLevel::StoreColor(uint32_t color, uint32_t entryColor)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pMolecule = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    if (pMolecule == nullptr)
        return;
    const int picks = pMolecule->NumberOfPicks();
    if (picks == 0) {
        if (m_pColor != nullptr)
            m_pColor->m_color = entryColor;
    } else if (picks > 1) {
        pMolecule->SetPickedColor(color);
    } else {
        CEntity& picked = *pMolecule->LastPicked();
        if (!WriteColor(picked, color))
            return;
        // Surfaces belong to the graphics list, which saves them.
        if (picked.IsClass(QV_SURFACE))
            pMolecule->m_graphics.SetModified(static_cast<uint32_t>(CHANGE_DISPLAY), 0);
        else
            pMolecule->AddFlags(static_cast<uint32_t>(CHANGE_DISPLAY));
    }
}

// For example, red 255, green 128 and blue 0 are stored as 0xFF0080FF and reach the swatch as
// 0xFFFF8000; the top byte and green stay in place.
void CPropertyEntityLevel::ShowSample(uint32_t color)
{
    // The swatch takes 0xAARRGGBB: red and blue change places.
    m_pSample->m_color = (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
    m_pSample->update();
}

// Without the blockers, setValue on the first slider would run colorSliderValueChanged while the
// other two still held the previous colour, and store that mixture in the pick.
void CPropertyEntityLevel::ShowColor(uint32_t color)
{
    for (int channel = 0; channel < 3; ++channel) {
        // Showing a colour is no edit: the sliders tell nobody.
        const QSignalBlocker blocker(m_sliders[channel]);
        m_sliders[channel]->setValue(static_cast<int>((color >> (8 * channel)) & 0xFFu));
        m_percents[channel]->setText(PercentText(color, channel));
    }
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pMolecule = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    // Without a pick the sliders stay usable as long as an entry is held, because they then edit
    // that entry.
    const bool enabled =
        m_pColor != nullptr || (pMolecule != nullptr && pMolecule->NumberOfPicks() > 0);
    for (int channel = 0; channel < 3; ++channel) {
        m_captions[channel]->setEnabled(enabled);
        m_sliders[channel]->setEnabled(enabled);
        m_percents[channel]->setEnabled(enabled);
    }
    m_pColorReset->setEnabled(enabled);
}

void CPropertyEntityLevel::UpdateResetButton()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pMolecule = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    m_pColorReset->setEnabled(pMolecule != nullptr && pMolecule->NumberOfPicks() > 0);
}

// Without a last pick the combo falls back to item 0 and the whole group is disabled. Only the low
// word of the model takes part, as the items' bits are 32 bits wide.
void CPropertyEntityLevel::UpdateModelCombo()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pMolecule = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    if (pMolecule == nullptr)
        return;
    const CEntity* pPicked = pMolecule->LastPicked();
    const QSignalBlocker blocker(m_pModelCombo);
    m_pModelCombo->setCurrentIndex(
        pPicked != nullptr ? ModelItemOfWord(pPicked->GetModel() & 0xFFFFFFFFu) : 0);
    const bool enabled = pPicked != nullptr;
    m_pModelCombo->setEnabled(enabled);
    m_pModelReset->setEnabled(enabled);
    m_pModelGroup->setEnabled(enabled);
}

// Needs a pick: unlike a colour, a model has no default entry here that could be edited instead.
void CPropertyEntityLevel::ApplyModel(uint32_t lo, uint32_t hi)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pMolecule = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    if (pMolecule == nullptr || pMolecule->NumberOfPicks() == 0)
        return;
    pMolecule->SetPickedModel(lo, hi);
    pDocument->UpdateMainWindowDisplayOnly();
}

void CPropertyEntityLevel::RedrawColors()
{
    // Rebuilt before the refresh, so that the redraw finds materials in the new colours. Without a
    // current context this step is skipped.
    if (g_pCurrentGLContext != nullptr)
        g_pCurrentGLContext->BuildMaterialLists();
    // The refresh runs Update again and may remove the pick: nothing held
    // is used after it.  A colour leaves the structure, and so the R/S
    // labels, as they were.
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument())
        pDocument->UpdateMainWindowDisplayOnly();
}

// Builds the colour from all three sliders. While a pick has no colour of its own they show its
// default, so moving red alone stores the default's green and blue as well. Values of 255, 128 and
// 0 give 0xFF0080FF; the bytes do not overlap, so adding them is the same as combining bits.
void CPropertyEntityLevel::colorSliderValueChanged(int)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr || pDocument->GetFocus() == nullptr)
        return;
    const uint32_t color = kOpaque + (static_cast<uint32_t>(m_sliders[2]->value()) << 16) +
                           (static_cast<uint32_t>(m_sliders[1]->value()) << 8) +
                           static_cast<uint32_t>(m_sliders[0]->value());
    ApplyColor(color);
    ShowSample(CurrentColor());
    UpdateResetButton();
    RedrawColors();
}

void CPropertyEntityLevel::colorResetButtonClicked()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr || pDocument->GetFocus() == nullptr)
        return;
    ResetColor();
    // Read after the reset, so a pick that now holds 0 yields its default. ShowColor is needed
    // here, unlike after a slider move, because the sliders must travel to that colour.
    const uint32_t color = CurrentColor();
    ShowSample(color);
    ShowColor(color);
    UpdateResetButton();
    RedrawColors();
}

// Item 0 passes 0, the same value as the reset button.
void CPropertyEntityLevel::modelStyleComboActivated(int index)
{
    ApplyModel(ModelBitsOfItem(index), 0);
}

void CPropertyEntityLevel::modelResetButtonClicked()
{
    ApplyModel(0, 0);
    // The combo is read back from the last pick rather than set to item 0, so it shows what the
    // pick really holds.
    UpdateModelCombo();
}
