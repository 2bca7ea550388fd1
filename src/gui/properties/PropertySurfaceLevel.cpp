/*
 * Shows and edits the one picked surface or slice. Update reads its state from the molecule's
 * graphics and fills the page group by group, switching stacked pages to suit a slice, an orbital
 * or another surface. The slots go the other way: each calls GetSelection again, converts the
 * widget's value and hands it to the document by graphic name. GetUnits links the two directions,
 * as potentials are stored in kcal/mol but shown and typed in kJ/mol. The post slots add
 * spreadsheet columns instead of changing the graphic.
 */
#include "gui/properties/PropertySurfaceLevel.h"

#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Quote.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"
#include "core/surfaces/Surface.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>

#include <cfloat>
#include <cmath>

namespace {

constexpr double kKcalToKJ = 4.184;
constexpr const char* kPotential = "POTENTIAL";
// The iso value can be edited only while the graphic's request status equals this.
constexpr int kDependentStatus = 4;
// The first row of the contours combo stands for this many contours, so row 0 is 4 and row 3 is 7.
constexpr int kFirstContourCount = 4;
constexpr int kSurfaceStyles = 4; // dots, mesh, solid, transparent
constexpr int kSliceStyles = 3;   // solid, transparent, contours
// Slices and surfaces share one style numbering: solid is 3 and transparent is 4 for both.
// Surfaces begin at 1 with dots, while slices begin here and end at 5 with contours.
constexpr int kFirstSliceStyle = 3;
// These unit texts are Latin-1 bytes and must pass through Latin1() before they are joined to a
// QString.
constexpr const char* kSquareAngstrom = "\xC5\xB2";
constexpr const char* kCubicAngstrom = "\xC5\xB3";

QString Latin1(const std::string& text)
{
    return QString::fromLatin1(text.c_str());
}

// The leading part of a typed number: digits, signs, points and exponents.
QString NumberPrefix(const QString& text)
{
    // This lets text the page wrote itself be read back with its unit: "41.84 kJ/mol" gives
    // "41.84", as the scan stops at the space.
    const QString trimmed = text.trimmed();
    int end = 0;
    while (end < trimmed.size() &&
           (trimmed[end].isDigit() || QStringLiteral("+-.Ee").contains(trimmed[end])))
        ++end;
    return trimmed.left(end);
}

std::string GraphicType(const CSurface* pGraphic, bool property)
{
    // A missing graphic gives an empty type, which matches no known type, so callers need no null
    // test. Upper case makes the comparison with kPotential ignore case.
    if (pGraphic == nullptr)
        return {};
    return ToUpper(property ? pGraphic->GetPropertyType() : pGraphic->GetSurfaceType());
}

} // namespace

CPropertySurfaceLevel::CPropertySurfaceLevel()
{
    // setupUi creates the widgets that every connection below refers to.
    setupUi(this);
    connect(m_pFromLineEdit, &QLineEdit::editingFinished, this,
            &CPropertySurfaceLevel::fromEditingFinished);
    connect(m_pToLineEdit, &QLineEdit::editingFinished, this,
            &CPropertySurfaceLevel::toEditingFinished);
    connect(m_pResetButton, &QPushButton::clicked, this, &CPropertySurfaceLevel::resetClicked);
    // stateChanged and toggled are also sent when the program sets a box, so the update methods
    // block signals around setChecked. The combos use activated, which only the user causes.
    connect(m_pPropertyCheck, &QCheckBox::stateChanged, this,
            &CPropertySurfaceLevel::propertyStateChanged);
    connect(m_pContoursCombo, &QComboBox::activated, this,
            &CPropertySurfaceLevel::contoursComboActivated);
    connect(m_pStyleCombo, &QComboBox::activated, this,
            &CPropertySurfaceLevel::styleComboActivated);
    connect(m_pIsoValueLineEdit, &QLineEdit::editingFinished, this,
            &CPropertySurfaceLevel::isoValueEditingFinished);
    connect(m_pFrameCombo, &QComboBox::activated, this,
            &CPropertySurfaceLevel::frameComboActivated);
    connect(m_pGlobalSurfacesCheck, &QCheckBox::stateChanged, this,
            &CPropertySurfaceLevel::globalSurfacesStateChanged);
    connect(m_pAccessibleAreaGroup, &QGroupBox::toggled, this,
            &CPropertySurfaceLevel::accessibleAreaToggled);
    connect(m_pFrameCheck, &QCheckBox::stateChanged, this,
            &CPropertySurfaceLevel::frameStateChanged);
    connect(m_pGridCheck, &QCheckBox::stateChanged, this, &CPropertySurfaceLevel::gridStateChanged);
    connect(m_pSwapPhaseButton, &QPushButton::clicked, this,
            &CPropertySurfaceLevel::swapPhaseClicked);
    connect(m_pMinimumPost, &QToolButton::clicked, this,
            &CPropertySurfaceLevel::minimumPostClicked);
    connect(m_pMaximumPost, &QToolButton::clicked, this,
            &CPropertySurfaceLevel::maximumPostClicked);
    connect(m_pValuePost, &QToolButton::clicked, this, &CPropertySurfaceLevel::valuePostClicked);
    connect(m_pPolarAreaPost, &QToolButton::clicked, this,
            &CPropertySurfaceLevel::polarAreaPostClicked);
    connect(m_pAreaPost, &QToolButton::clicked, this, &CPropertySurfaceLevel::areaPostClicked);
    connect(m_pVolumePost, &QToolButton::clicked, this, &CPropertySurfaceLevel::volumePostClicked);
    connect(m_pAccessibleAreaPost, &QToolButton::clicked, this,
            &CPropertySurfaceLevel::accessibleAreaPostClicked);
}

bool CPropertySurfaceLevel::GetSelection(CSelection& selection)
{
    // Cleared first, so a failed call never leaves pointers from an earlier selection.
    selection = {};
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return false;
    CMolecule* pMolecule = pDocument->GetFocus();
    if (pMolecule == nullptr || pMolecule->NumberOfPicks() != 1)
        return false;
    const CEntity* pPicked = pMolecule->LastPicked();
    if (pPicked == nullptr || !(pPicked->IsClass(QV_SURFACE) || pPicked->IsClass(QV_SLICE)))
        return false;
    selection.m_pDocument = pDocument;
    selection.m_pMolecule = pMolecule;
    selection.m_name = pPicked->m_name;
    selection.m_slice = pPicked->IsClass(QV_SLICE);
    // The result of Find is not checked, so m_pGraphic may be null even when true is returned;
    // code that reads through it has to test it.
    selection.m_pGraphic = pMolecule->m_graphics.Find(selection.m_name);
    return true;
}

CPropertySurfaceLevel::CUnits CPropertySurfaceLevel::GetUnits(const CSurface* pGraphic, bool slice)
{
    // Both factors lead from the shown unit to the stored one: typed values are multiplied by them
    // and stored values divided. For a potential, 41.84 kJ/mol typed is 10 stored. A slice, or a
    // graphic of another type, keeps 1 and no unit.
    CUnits units{QString(), std::string(), 1.0, 1.0};
    if (slice)
        return units;
    // The property painted on a surface and the quantity the surface is made of are separate
    // types, so each has its own factor. Only the property sets the unit text and the formula
    // suffix.
    if (GraphicType(pGraphic, true) == kPotential) {
        units.m_unit = QStringLiteral("kJ/mol");
        units.m_suffix = "*@KCAL2KJ";
        units.m_propertyFactor = 1.0 / kKcalToKJ;
    }
    if (GraphicType(pGraphic, false) == kPotential)
        units.m_typeFactor = 1.0 / kKcalToKJ;
    return units;
}

CPropertySurfaceLevel::CUnits CPropertySurfaceLevel::GetUnits(const CSelection& selection)
{
    return GetUnits(selection.m_pGraphic, selection.m_slice);
}

bool CPropertySurfaceLevel::ParseFloat(const QString& text, float& value)
{
    bool ok = false;
    // value is overwritten even when the text cannot be read, so callers may use it only after
    // true. "1.5e-3" is accepted, while "1e" passes the prefix scan but fails here.
    value = NumberPrefix(text).toFloat(&ok);
    return ok && std::isfinite(value);
}

bool CPropertySurfaceLevel::ParseDouble(const QString& text, double& value)
{
    bool ok = false;
    value = NumberPrefix(text).toDouble(&ok);
    return ok && std::isfinite(value);
}

void CPropertySurfaceLevel::Update()
{
    CSelection selection;
    if (!GetSelection(selection))
        return;
    const CUnits units = GetUnits(selection);
    {
        // Without the blocker, setting the box would call globalSurfacesStateChanged and write the
        // flag back to the document.
        const QSignalBlocker blocker(m_pGlobalSurfacesCheck);
        m_pGlobalSurfacesCheck->setChecked(selection.m_pDocument->m_globalSurf != 0);
    }
    m_pPropertyRangeGroup->setTitle(units.m_unit.isEmpty()
                                        ? tr("Property Range")
                                        : tr("Property Range (%1)").arg(units.m_unit));
    UpdateRange(selection, units.m_propertyFactor);
    UpdatePropertyCheck(selection);
    UpdateValue(selection, units);
    UpdateMeasures(selection);
    UpdateStyle(selection);
    UpdateIsoValueOrShape(selection);
    UpdateLastStack(selection);
}

void CPropertySurfaceLevel::UpdateRange(const CSelection& selection, double factor)
{
    const CGraphics& graphics = selection.m_pMolecule->m_graphics;
    const int property = graphics.GetProperty(selection.m_name);
    // A range is shown only for a displayed graphic that has a property, whether the property is
    // switched on (1) or off (0).
    const bool shown = graphics.IsDisplayed(selection.m_name) && (property == 0 || property == 1);
    m_fromText.clear();
    m_toText.clear();
    if (shown) {
        float low = 0.0f;
        float high = 0.0f;
        graphics.GetPropertyRange(selection.m_name, &low, &high);
        // Dividing by the factor turns stored kcal/mol into kJ/mol: -20 becomes -83.68, which the
        // format writes as -83.6800 padded to twelve characters.
        low = static_cast<float>(low / factor);
        high = static_cast<float>(high / factor);
        m_fromText = QString::asprintf("%#12g", static_cast<double>(low));
        m_toText = QString::asprintf("%#12g", static_cast<double>(high));
    }
    // The same text is kept in the members so that EditRangeBound can tell a real edit from a
    // field that was only left. When nothing is shown both are empty.
    m_pFromLineEdit->setText(m_fromText);
    m_pToLineEdit->setText(m_toText);
    // The casts give the braces one common element type, which a loop over mixed widget classes
    // needs.
    for (QWidget* pWidget :
         {static_cast<QWidget*>(m_pFromLineEdit), static_cast<QWidget*>(m_pToLineEdit),
          static_cast<QWidget*>(m_pResetButton), static_cast<QWidget*>(m_pMinimumPost),
          static_cast<QWidget*>(m_pMinimumLabel), static_cast<QWidget*>(m_pMaximumPost),
          static_cast<QWidget*>(m_pMaximumLabel)})
        pWidget->setEnabled(shown);
}

void CPropertySurfaceLevel::UpdatePropertyCheck(const CSelection& selection)
{
    if (selection.m_slice) {
        m_pPropertyStack->setCurrentWidget(m_pPropertyHide);
        return;
    }
    const int property = selection.m_pMolecule->m_graphics.GetProperty(selection.m_name);
    const QSignalBlocker blocker(m_pPropertyCheck);
    // The property state is 1 when shown, 0 when hidden and -1 when the surface has none, in which
    // case the box is also disabled.
    m_pPropertyCheck->setChecked(property == 1);
    m_pPropertyCheck->setEnabled(property != -1);
    m_pPropertyStack->setCurrentWidget(m_pPropertyShow);
}

void CPropertySurfaceLevel::UpdateValue(const CSelection& selection, const CUnits& units)
{
    const double value = selection.m_pMolecule->m_graphics.GetPickedValue(selection.m_name);
    QString text;
    // Infinity stands for no picked value and leaves the bare caption; NaN is a picked point
    // without a value. A NaN fails this comparison, so it reaches its own test.
    if (value > DBL_MAX)
        text = QStringLiteral("Val:");
    else if (std::isnan(value))
        text = QStringLiteral("Val: Undefined");
    else if (!units.m_unit.isEmpty())
        text = QString::asprintf("Val: %.1f  %s", value / units.m_propertyFactor,
                                 units.m_unit.toLatin1().constData());
    else
        text = QString::asprintf("Val: %.6f", value);
    m_pValueLabel->setText(text);
}

void CPropertySurfaceLevel::UpdateMeasures(const CSelection& selection)
{
    CGraphics& graphics = selection.m_pMolecule->m_graphics;
    // A slice has no area or volume of its own here, so those pages are hidden and the contour
    // count takes the place of the polar area.
    if (selection.m_slice) {
        m_pContoursPolarAreaStack->setCurrentWidget(m_pContoursPage);
        const auto* pSlice = dynamic_cast<const CSlice*>(selection.m_pGraphic);
        if (pSlice != nullptr)
            m_pContoursCombo->setCurrentIndex(pSlice->m_contours - kFirstContourCount);
        m_pAreaStack->setCurrentWidget(m_pAreaHide);
        m_pVolumeStack->setCurrentWidget(m_pVolumeHide);
        return;
    }
    // The polar area is shown only when the surface carries a potential as its property; other
    // surfaces get a blank page.
    if (GraphicType(selection.m_pGraphic, true) == kPotential) {
        double polarArea = 0.0;
        (void)graphics.GetPolarArea(selection.m_name, &polarArea);
        m_pPolarAreaLabel->setText(QString::asprintf("P-Area: %.2f ", polarArea) +
                                   Latin1(kSquareAngstrom));
        m_pContoursPolarAreaStack->setCurrentWidget(m_pPolarAreaPage);
    } else {
        m_pContoursPolarAreaStack->setCurrentWidget(m_pBlankPage);
    }
    m_pAreaStack->setCurrentWidget(m_pAreaShow);
    m_pVolumeStack->setCurrentWidget(m_pVolumeShow);
    double area = 0.0;
    double volume = 0.0;
    bool truncated = false;
    // A graphic whose data cannot be read shows the bare captions.
    if (graphics.GetAreaVolume(selection.m_name, &area, &volume, &truncated) != 0) {
        m_pAreaLabel->setText(QStringLiteral("Area:"));
        m_pVolumeLabel->setText(QStringLiteral("Vol:"));
        return;
    }
    m_pAreaLabel->setText(QString::asprintf("Area: %.2f ", area) + Latin1(kSquareAngstrom));
    // A truncated surface has no volume to show, but its area is still given.
    m_pVolumeLabel->setText(truncated
                                ? QStringLiteral("Truncated")
                                : QString::asprintf("Vol: %.2f ", volume) + Latin1(kCubicAngstrom));
}

void CPropertySurfaceLevel::UpdateStyle(const CSelection& selection)
{
    const CGraphics& graphics = selection.m_pMolecule->m_graphics;
    const QSignalBlocker blocker(m_pStyleCombo);
    // A hidden graphic has no style to choose: the combo goes blank and is disabled until an
    // update finds it displayed.
    if (!graphics.IsDisplayed(selection.m_name)) {
        m_pStyleCombo->setCurrentIndex(-1);
        m_pStyleCombo->setEnabled(false);
        m_pStyleLabel->setEnabled(false);
        return;
    }
    const int style = graphics.GetStyle(selection.m_name);
    int index = 0;
    if (selection.m_slice) {
        // The number of entries tells which list the combo holds, so it is refilled only when the
        // pick goes from surface to slice or back. This works because the two lengths differ, and
        // each constant must match its list.
        if (m_pStyleCombo->count() != kSliceStyles) {
            m_pStyleCombo->clear();
            m_pStyleCombo->addItems({tr("Solid"), tr("Transparent"), tr("Contours")});
        }
        // Slice styles 3 to 5 become rows 0 to 2.
        index = style - kFirstSliceStyle;
    } else {
        if (m_pStyleCombo->count() != kSurfaceStyles) {
            m_pStyleCombo->clear();
            m_pStyleCombo->addItems({tr("Dots"), tr("Mesh"), tr("Solid"), tr("Transparent")});
        }
        // Surface styles 1 to 4 become rows 0 to 3. styleComboActivated applies the reverse of
        // both mappings.
        index = style - 1;
    }
    if (index != m_pStyleCombo->currentIndex())
        m_pStyleCombo->setCurrentIndex(index);
    m_pStyleCombo->setEnabled(true);
    m_pStyleLabel->setEnabled(true);
}

QString CPropertySurfaceLevel::IsoValueText(const CSelection& selection)
{
    const CGraphics& graphics = selection.m_pMolecule->m_graphics;
    double value = 0.0;
    if (!graphics.GetIsoValue(selection.m_name, &value))
        return {};
    std::string text;
    // The unit depends on the surface's own type, not its property, matching the m_typeFactor used
    // when the value is typed. A stored 10 gives "41.84 kJ/mol".
    if (ToUpper(graphics.GetSurfaceType(selection.m_name)) == kPotential)
        FormatString(text, "%12g kJ/mol", value * kKcalToKJ);
    else
        FormatString(text, "%12g", value);
    // The format pads to twelve characters, so the blanks are taken off before the text is shown
    // and remembered.
    Trim(text);
    return Latin1(text);
}

void CPropertySurfaceLevel::UpdateIsoValueOrShape(const CSelection& selection)
{
    if (selection.m_slice) {
        m_pIsoValueFrameStack->setCurrentWidget(m_pFramePage);
        const auto* pSlice = dynamic_cast<const CSlice*>(selection.m_pGraphic);
        // Slice shapes are numbered from 1 and combo rows from 0; frameComboActivated adds the 1
        // again.
        if (pSlice != nullptr)
            m_pFrameCombo->setCurrentIndex(pSlice->m_shape - 1);
        return;
    }
    m_pIsoValueFrameStack->setCurrentWidget(m_pIsoValuePage);
    // Remembered so that leaving the field without typing does not set the iso value again, which
    // would lose the digits the display rounds off.
    m_isoValueText = IsoValueText(selection);
    m_pIsoValueLineEdit->setText(m_isoValueText);
    const int status = selection.m_pMolecule->m_graphics.GetRequestStatus(selection.m_name);
    m_pIsoValueLineEdit->setEnabled(status == kDependentStatus);
}

void CPropertySurfaceLevel::UpdateLastStack(const CSelection& selection)
{
    CGraphics& graphics = selection.m_pMolecule->m_graphics;
    // Orbitals are tested first, so they get the swap phase page whatever the tests below would
    // choose.
    if (graphics.IsOrbitalSurface(selection.m_name)) {
        m_pAccessibleAreaFrameGridSwapPhaseStack->setCurrentWidget(m_pSwapPhasePage);
        return;
    }
    if (selection.m_slice) {
        m_pAccessibleAreaFrameGridSwapPhaseStack->setCurrentWidget(m_pFrameGridPage);
        const auto* pSlice = dynamic_cast<const CSlice*>(selection.m_pGraphic);
        // Both boxes are blocked, or showing the slice's flags would send them back to the
        // document as edits.
        const QSignalBlocker frameBlocker(m_pFrameCheck);
        const QSignalBlocker gridBlocker(m_pGridCheck);
        // If the graphic is missing or not a slice, both boxes are simply unchecked.
        m_pFrameCheck->setChecked(pSlice != nullptr && pSlice->m_showFrame != 0);
        m_pGridCheck->setChecked(pSlice != nullptr && pSlice->m_showGrid != 0);
        return;
    }
    m_pAccessibleAreaFrameGridSwapPhaseStack->setCurrentWidget(m_pAccessibleAreaPage);
    const auto* pSurface = dynamic_cast<const CIsoSurface*>(selection.m_pGraphic);
    const bool accessible = pSurface != nullptr && pSurface->m_showAccessible;
    {
        // Setting the group box sends toggled, which would call SetAccessibleArea during a mere
        // refresh.
        const QSignalBlocker blocker(m_pAccessibleAreaGroup);
        m_pAccessibleAreaGroup->setChecked(accessible);
    }
    // The area is asked for only when the accessible surface is switched on; otherwise its label
    // is hidden.
    if (!accessible) {
        m_pAccessibleAreaStack->setCurrentWidget(m_pAccessibleAreaHide);
        return;
    }
    double area = 0.0;
    (void)graphics.GetAccessibleArea(selection.m_name, &area);
    m_pAccessibleAreaLabel->setText(QString::asprintf("%.2f ", area) + Latin1(kSquareAngstrom));
    m_pAccessibleAreaStack->setCurrentWidget(m_pAccessibleAreaShow);
}

void CPropertySurfaceLevel::EditRangeBound(QLineEdit* pEdit, const QString& remembered, bool low)
{
    CSelection selection;
    // editingFinished also comes when the field loses focus, so unchanged text is ignored.
    if (!GetSelection(selection) || pEdit->text() == remembered)
        return;
    float value = 0.0f;
    if (ParseFloat(pEdit->text(), value)) {
        // Converts the typed number to the stored unit: for a potential, 41.84 becomes 10.
        const float bound = static_cast<float>(value * GetUnits(selection).m_propertyFactor);
        // Only the edited bound is passed, with null for the other one. Text that is not a number
        // skips this call, and the refresh below puts the stored range back in the field.
        selection.m_pDocument->SetPropertyRange(selection.m_name, low ? &bound : nullptr,
                                                low ? nullptr : &bound);
    }
    // The document's refresh may have changed the pick: look again.
    if (GetSelection(selection))
        UpdateRange(selection, GetUnits(selection).m_propertyFactor);
}

void CPropertySurfaceLevel::fromEditingFinished()
{
    EditRangeBound(m_pFromLineEdit, m_fromText, true);
}

void CPropertySurfaceLevel::toEditingFinished()
{
    EditRangeBound(m_pToLineEdit, m_toText, false);
}

void CPropertySurfaceLevel::resetClicked()
{
    CSelection selection;
    if (!GetSelection(selection))
        return;
    const CGraphics& graphics = selection.m_pMolecule->m_graphics;
    const int property = graphics.GetProperty(selection.m_name);
    // The same condition as in UpdateRange, so a reset applies only where a range is shown. Null
    // for both bounds asks for the reset.
    if (graphics.IsDisplayed(selection.m_name) && (property == 0 || property == 1))
        selection.m_pDocument->SetPropertyRange(selection.m_name, nullptr, nullptr);
}

void CPropertySurfaceLevel::propertyStateChanged(int state)
{
    CSelection selection;
    if (!GetSelection(selection) || selection.m_slice ||
        selection.m_pMolecule->m_graphics.GetProperty(selection.m_name) == -1)
        return;
    // Only a full check counts as on.
    selection.m_pDocument->SetPropertyShown(selection.m_name, state == Qt::Checked ? 1 : 0);
}

void CPropertySurfaceLevel::styleComboActivated(int index)
{
    CSelection selection;
    if (!GetSelection(selection) || index < 0)
        return;
    // Turns a combo row back into a style number: row 2 of a surface and row 0 of a slice both
    // give 3, solid.
    selection.m_pDocument->SetSurfaceStyle(selection.m_name,
                                           index + (selection.m_slice ? kFirstSliceStyle : 1));
}

void CPropertySurfaceLevel::contoursComboActivated(int index)
{
    CSelection selection;
    if (!GetSelection(selection) || index < 0 || !selection.m_slice)
        return;
    // Row 0 asks for 4 contours, the reverse of the mapping in UpdateMeasures.
    selection.m_pDocument->SetContourCount(selection.m_name, index + kFirstContourCount);
}

void CPropertySurfaceLevel::frameComboActivated(int index)
{
    CSelection selection;
    if (!GetSelection(selection) || index < 0 || !selection.m_slice)
        return;
    selection.m_pDocument->SetSliceShape(selection.m_name, index + 1);
}

void CPropertySurfaceLevel::isoValueEditingFinished()
{
    CSelection selection;
    if (!GetSelection(selection) || m_pIsoValueLineEdit->text() == m_isoValueText)
        return;
    double value = 0.0;
    // The value is multiplied by the type factor, as the number on screen is in kJ/mol for a
    // potential surface.
    if (ParseDouble(m_pIsoValueLineEdit->text(), value))
        selection.m_pDocument->SetIsoValue(selection.m_name,
                                           value * GetUnits(selection).m_typeFactor);
    // The pick is looked up again after the change. The field then shows the value as stored,
    // which also replaces text that could not be read.
    if (GetSelection(selection) && !selection.m_slice) {
        m_isoValueText = IsoValueText(selection);
        m_pIsoValueLineEdit->setText(m_isoValueText);
    }
}

void CPropertySurfaceLevel::globalSurfacesStateChanged(int state)
{
    CSelection selection;
    if (!GetSelection(selection))
        return;
    // This flag belongs to the document, not to the picked graphic, and is written directly.
    selection.m_pDocument->m_globalSurf = state == Qt::Checked ? 1 : 0;
}

void CPropertySurfaceLevel::accessibleAreaToggled(bool on)
{
    CSelection selection;
    if (!GetSelection(selection))
        return;
    selection.m_pDocument->SetAccessibleArea(selection.m_name, on);
}

void CPropertySurfaceLevel::frameStateChanged(int state)
{
    CSelection selection;
    if (!GetSelection(selection) || !selection.m_slice)
        return;
    selection.m_pDocument->SetSliceFrame(selection.m_name, state == Qt::Checked ? 1 : 0);
}

void CPropertySurfaceLevel::gridStateChanged(int state)
{
    CSelection selection;
    if (!GetSelection(selection) || !selection.m_slice)
        return;
    selection.m_pDocument->SetSliceGrid(selection.m_name, state == Qt::Checked ? 1 : 0);
}

void CPropertySurfaceLevel::swapPhaseClicked()
{
    CSelection selection;
    // The test matches UpdateLastStack, which offers the button only for orbital surfaces.
    if (!GetSelection(selection) ||
        !selection.m_pMolecule->m_graphics.IsOrbitalSurface(selection.m_name))
        return;
    selection.m_pDocument->SwapPhase(selection.m_name);
}

void CPropertySurfaceLevel::PostGraphicColumn(const CSelection& selection,
                                              const std::string& quantity,
                                              const std::string& function, const CUnits* pUnits)
{
    // The title uses the plain name, but the formula needs it quoted where necessary. A surface
    // named density posted with sarea gives the title "Surface Area(density)" and the formula
    // "=@sarea(density)".
    std::string title = quantity + "(" + selection.m_name + ")";
    std::string formula = "=@" + function + "(" + QuoteIfNeeded(selection.m_name) + ")";
    // Units are passed only for property values. For a potential the title ends in kJ/mol and the
    // formula in "*@KCAL2KJ", so the sheet shows the same unit as the page; areas and volumes pass
    // null.
    if (pUnits != nullptr) {
        title += pUnits->m_unit.toStdString();
        formula += pUnits->m_suffix;
    }
    selection.m_pDocument->PostColumn(title, formula);
}

void CPropertySurfaceLevel::minimumPostClicked()
{
    CSelection selection;
    if (!GetSelection(selection))
        return;
    const CUnits units = GetUnits(selection);
    PostGraphicColumn(selection, "Property Min", "propmin", &units);
}

void CPropertySurfaceLevel::maximumPostClicked()
{
    CSelection selection;
    if (!GetSelection(selection))
        return;
    const CUnits units = GetUnits(selection);
    PostGraphicColumn(selection, "Property Max", "propmax", &units);
}

void CPropertySurfaceLevel::polarAreaPostClicked()
{
    CSelection selection;
    // The same condition under which UpdateMeasures shows the polar area.
    if (!GetSelection(selection) || selection.m_slice ||
        GraphicType(selection.m_pGraphic, true) != kPotential)
        return;
    PostGraphicColumn(selection, "Polar Area", "barea", nullptr);
}

void CPropertySurfaceLevel::areaPostClicked()
{
    CSelection selection;
    if (!GetSelection(selection) || selection.m_slice)
        return;
    PostGraphicColumn(selection, "Surface Area", "sarea", nullptr);
}

void CPropertySurfaceLevel::volumePostClicked()
{
    CSelection selection;
    if (!GetSelection(selection) || selection.m_slice)
        return;
    PostGraphicColumn(selection, "Surface Volume", "svolume", nullptr);
}

void CPropertySurfaceLevel::accessibleAreaPostClicked()
{
    CSelection selection;
    if (!GetSelection(selection))
        return;
    PostGraphicColumn(selection, "Acc. Area", "earea", nullptr);
}

void CPropertySurfaceLevel::valuePostClicked()
{
    CSelection selection;
    if (!GetSelection(selection))
        return;
    const CUnits units = GetUnits(selection);
    // The unit is part of the title, so potentials and values without a unit go into separate
    // columns.
    const std::string title =
        units.m_unit.isEmpty() ? "Value" : "Value (" + units.m_unit.toStdString() + ")";
    CQuorDoc& document = *selection.m_pDocument;
    // The column is created only once; later posts reuse it.
    if (document.m_sheet.m_titles.IndexOf(title) == -1)
        (void)document.m_sheet.m_titles.SetRuleStr(title, "=");
    CRules& rules = selection.m_pMolecule->m_rules;
    // The value is written into this molecule's rules as a number, not as a formula, so a posted
    // cell keeps it when another point is picked later.
    const double value = selection.m_pMolecule->m_graphics.GetPickedValue(selection.m_name);
    // The cases follow UpdateValue: with nothing picked, the molecule's entry is removed, so no
    // earlier value is left in the column.
    if (value > DBL_MAX) {
        (void)rules.RemoveKey(title);
    } else if (std::isnan(value)) {
        (void)rules.SetOrRemoveRule(title, "='Undefined'");
    } else {
        // Divided by the factor as on the page: a stored 10 is posted as "=41.840000" for a
        // potential and as "=10.000000" otherwise.
        const double shown = units.m_unit.isEmpty() ? value : value / units.m_propertyFactor;
        std::string rule;
        FormatString(rule, "=%.6f", shown);
        (void)rules.SetOrRemoveRule(title, rule);
    }
    // The rules were changed directly, so the spreadsheet models are reset only after the last of
    // those changes.
    document.ResetSpreadsheetModels();
    document.SetColumnWidth(-1, CQuorDoc::kPostedColumnWidth);
}
