/*
 * Builds the form for one picked plot curve, fills it from the curve and writes each user change
 * back at once. The slots look the curve up again through PickedCurve, leave when there is none,
 * and, apart from the offset reset, also leave when the value is unchanged; then they store it and
 * call RefreshChangedPlots. Plain integer fields share SetField for this. Update is the opposite
 * direction and keeps the check boxes and the spin box silent while it fills them. The plot's
 * style selects the fit and marker lists, and the fit kind decides whether the band width is
 * visible.
 */
#include "gui/properties/PropertyCurvePane.h"

#include "core/sheet/Plot.h"
#include "core/sheet/PlotCurve.h"
#include "core/storage/EntityClass.h"
#include "gui/document/QuorDoc.h"
#include "gui/properties/PlotPaneForm.h"
#include "gui/properties/PlotSources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Page numbers of the band width stack; they follow the order in which BuildForm adds the pages.
constexpr int kHidePage = 0;
constexpr int kShowPage = 1;
// These must equal the kinds given to the two broadened fits in kXYFits, because ShowFWHH
// recognises them by number.
constexpr int kLorentzian = 11;
constexpr int kGaussian = 12;
constexpr char kMolecule[] = "Molecule";
constexpr char kNone[] = "<none>";
constexpr int kMargin = 4;

// Pairs a list text with the kind stored in the curve. The kind travels as item data because it
// differs from the list position: "Lorentzian" is at index 8 with kind 11.
struct CFitItem
{
    const char* m_text;
    int m_kind;
};

// Fit kind 8, the 6-12 potential, is offered in neither list.
const CFitItem kXYFits[] = {{"<none>", 0},         {"Cubic Spline", 1}, {"Skyline", 2},
                            {"Point to Point", 3}, {"Linear LSQ", 4},   {"Quadratic LSQ", 5},
                            {"Cubic LSQ", 6},      {"Fourier LSQ", 7},  {"Lorentzian", 11},
                            {"Gaussian", 12}};
// Kinds 0 to 4 are common to both lists; "Natural" sits at index 5 here but has kind 9, while kind
// 5 belongs to the other list.
const CFitItem kXYZFits[] = {{"<none>", 0},         {"Cubic Spline", 1}, {"Skyline", 2},
                             {"Point to Point", 3}, {"Linear LSQ", 4},   {"Natural", 9},
                             {"Natural Grid", 10}};
// Unlike the fits, markers are stored by position, so reordering a list would change the marker of
// existing curves. Both marker arrays also need the same length: FillStyleLists picks one with a
// conditional inside a range-for, which works only while their types are identical.
const char* const kXYMarkers[] = {"<none>",   "Square", "Circle", "Diamond",
                                  "Triangle", "Cross",  "Bar"};
const char* const kXYZMarkers[] = {"<none>",      "Cube",  "Sphere", "Diamond",
                                   "Tetrahedron", "Cross", "Bar"};

// Gives null unless the single pick is a curve. Callers that go on to refresh pass ppDocument to
// receive the document along with it.
CPlotCurve* PickedCurve(CQuorDoc** ppDocument = nullptr)
{
    return dynamic_cast<CPlotCurve*>(SinglePickOfClass(QV_CURVE, ppDocument));
}

// Entries run from 1 to last, so the entry at index i reads i + 1. With last = 6 the valid indices
// are 0 to 5.
QComboBox* NumberCombo(int last, QWidget* pParent)
{
    auto* pCombo = new QComboBox(pParent);
    for (int n = 1; n <= last; ++n)
        pCombo->addItem(QString::number(n));
    return pCombo;
}

QCheckBox* FixedCheck(const QString& text, QWidget* pParent)
{
    auto* pCheck = new QCheckBox(text, pParent);
    pCheck->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pCheck;
}

// Qt::Checked has the value 2, so the raw state cannot be stored in fields that hold 0 or 1. A
// partially checked state counts as off.
int Flag(int state)
{
    return state == Qt::Checked ? 1 : 0;
}

// The expanding spacer in front pushes the widget to the right. The row has no parent yet; the
// layout it is added to takes it over.
QHBoxLayout* SpacedRow(QWidget* pWidget)
{
    auto* pRow = new QHBoxLayout();
    pRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pRow->addWidget(pWidget);
    return pRow;
}

} // namespace

CPropertyCurvePane::CPropertyCurvePane(QWidget* pParent) : QWidget(pParent)
{
    setObjectName("PropertyCurvePane");
    BuildForm();
    // Connecting comes after building: the widgets must exist, and values set during the build
    // then reach no slot.
    Connect();
}

void CPropertyCurvePane::BuildForm()
{
    setWindowTitle(tr("Curve Pane"));
    m_pAxisLabel = RightLabel(tr("Axis:"), this);
    m_pAxisCombo = new QComboBox(this);
    m_pErrorLabel = RightLabel(tr("Error:"), this);
    m_pErrorCombo = new QComboBox(this);
    m_pSetLabel = RightLabel(tr("Set:"), this);
    m_pSetCombo = NumberCombo(6, this);
    m_pWidthLabel = RightLabel(tr("Width:"), this);
    m_pWidthCombo = NumberCombo(4, this);
    m_pSphereCheck = FixedCheck(tr("Sphere"), this);
    m_pAxisCheck = FixedCheck(tr("Axis"), this);
    m_pClipCheck = FixedCheck(tr("Clip"), this);
    m_pFitLabel = new QLabel(tr("Fit:"), this);
    m_pFitCombo = new QComboBox(this);
    m_pFWHHStack = new QStackedWidget(this);
    // The empty page goes in first and so becomes kHidePage; the page with the spin box, added
    // later, becomes kShowPage.
    m_pFWHHStack->addWidget(new QWidget(m_pFWHHStack));
    auto* pFWHHShow = new QWidget(m_pFWHHStack);
    m_pFWHHLabel = new QLabel(tr("FWHH:"), pFWHHShow);
    m_pFWHHSpin = new QDoubleSpinBox(pFWHHShow);
    m_pFWHHSpin->setRange(0.0, 300.0);
    m_pFWHHSpin->setSingleStep(0.01);
    // With two decimals the spin box rounds what it is given, so it may show a slightly different
    // number from the one in the curve.
    m_pFWHHSpin->setDecimals(2);
    auto* pFWHHRow = new QHBoxLayout(pFWHHShow);
    pFWHHRow->setContentsMargins(0, 0, 0, 0);
    pFWHHRow->addWidget(m_pFWHHLabel);
    pFWHHRow->addWidget(m_pFWHHSpin);
    m_pFWHHStack->addWidget(pFWHHShow);
    m_pFWHHStack->setCurrentIndex(kShowPage);
    m_pResetOffset = new QPushButton(tr("Reset Offset"), this);
    m_pMarkersGroup = new QGroupBox(tr("Markers:"), this);
    m_pMarkersCombo = new QComboBox(m_pMarkersGroup);
    // A starting list for the markers; it stays when the first curve shown has a plot style that
    // FillStyleLists leaves alone.
    for (const char* pText : kXYMarkers)
        m_pMarkersCombo->addItem(pText);
    m_pMarkersLabelCheck = new QCheckBox(tr("Label"), m_pMarkersGroup);
    auto* pMarkersRow = new QHBoxLayout(m_pMarkersGroup);
    pMarkersRow->setSpacing(8);
    pMarkersRow->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    pMarkersRow->addWidget(m_pMarkersCombo);
    pMarkersRow->addWidget(m_pMarkersLabelCheck);

    auto* pInner = new QGridLayout();
    AddCaptionedRow(*pInner, 0, m_pAxisLabel, m_pAxisCombo, 3);
    AddCaptionedRow(*pInner, 1, m_pErrorLabel, m_pErrorCombo, 3);
    pInner->addWidget(m_pSetLabel, 2, 0);
    pInner->addWidget(m_pSetCombo, 2, 1);
    pInner->addWidget(m_pWidthLabel, 2, 2);
    pInner->addWidget(m_pWidthCombo, 2, 3);
    auto* pChecks = new QHBoxLayout();
    pChecks->setContentsMargins(0, 0, 0, 0);
    pChecks->addWidget(m_pSphereCheck);
    pChecks->addWidget(m_pAxisCheck);
    pChecks->addWidget(m_pClipCheck);
    // Row 3 spans all four columns, so the check boxes do not have to line up with the captions
    // and combos above.
    pInner->addLayout(pChecks, 3, 0, 1, 4);
    auto* pFitRow = SpacedRow(m_pFitLabel);
    pFitRow->addWidget(m_pFitCombo);
    auto* pRight = new QVBoxLayout();
    pRight->setContentsMargins(0, 0, 0, 0);
    pRight->addLayout(pFitRow);
    pRight->addLayout(SpacedRow(m_pFWHHStack));
    pRight->addLayout(SpacedRow(m_pResetOffset));
    pRight->addWidget(m_pMarkersGroup);
    QHBoxLayout* pRow = TopLeftRow(*this);
    pRow->addLayout(pInner);
    pRow->addLayout(pRight);
    resize(375, 164);
}

void CPropertyCurvePane::Connect()
{
    using P = CPropertyCurvePane;
    // The activated signals of a combo box fire only on a choice by the user, so Update can refill
    // the combos without blocking them.
    connect(m_pAxisCombo, &QComboBox::textActivated, this, &P::axisActivated);
    connect(m_pErrorCombo, &QComboBox::textActivated, this, &P::errorActivated);
    connect(m_pSetCombo, &QComboBox::activated, this, &P::setActivated);
    connect(m_pWidthCombo, &QComboBox::activated, this, &P::widthActivated);
    connect(m_pFitCombo, &QComboBox::activated, this, &P::fitActivated);
    connect(m_pMarkersCombo, &QComboBox::activated, this, &P::markersActivated);
    // stateChanged and valueChanged also fire when code sets the value; these are the signals
    // Update has to block.
    connect(m_pSphereCheck, &QCheckBox::stateChanged, this, &P::sphereStateChanged);
    connect(m_pAxisCheck, &QCheckBox::stateChanged, this, &P::axisStateChanged);
    connect(m_pClipCheck, &QCheckBox::stateChanged, this, &P::clipStateChanged);
    connect(m_pMarkersLabelCheck, &QCheckBox::stateChanged, this, &P::markersLabelStateChanged);
    connect(m_pFWHHSpin, &QDoubleSpinBox::valueChanged, this, &P::fwhhValueChanged);
    connect(m_pResetOffset, &QPushButton::clicked, this, &P::resetOffsetClicked);
}

void CPropertyCurvePane::Update()
{
    CQuorDoc* pDocument = nullptr;
    CPlotCurve* pCurve = PickedCurve(&pDocument);
    if (pCurve == nullptr)
        return;
    // Filling is no edit: the spin and check boxes must not write back.
    const QSignalBlocker sphereBlocker(m_pSphereCheck);
    const QSignalBlocker axisBlocker(m_pAxisCheck);
    const QSignalBlocker clipBlocker(m_pClipCheck);
    const QSignalBlocker labelBlocker(m_pMarkersLabelCheck);
    const QSignalBlocker fwhhBlocker(m_pFWHHSpin);
    FillAxisCombo(*pDocument, *pCurve);
    FillErrorCombo(*pDocument, *pCurve);
    // Set 6 has no item: the combo then shows none.
    m_pSetCombo->setCurrentIndex(pCurve->GetIndex() < m_pSetCombo->count() ? pCurve->GetIndex()
                                                                           : -1);
    // Width 1 is at index 0. A stored width of 0 gives -1, which shows no entry.
    m_pWidthCombo->setCurrentIndex(pCurve->m_lineWidth - 1);
    m_pSphereCheck->setChecked(pCurve->m_showSphere != 0);
    // The field says hidden while the box says shown, so the sense is reversed here and again in
    // axisStateChanged.
    m_pAxisCheck->setChecked(pCurve->m_hidden == 0);
    m_pClipCheck->setChecked(pCurve->m_clip != 0);
    // Must run before the marker is selected further down, because refilling the marker list loses
    // its selection.
    FillStyleLists(*pCurve);
    ShowFWHH(pCurve->m_fitType);
    // A band width beyond the spin's range shows bounded; it is stored only
    // when the user changes it.
    m_pFWHHSpin->setValue(pCurve->m_fwhh);
    m_pMarkersCombo->setCurrentIndex(pCurve->m_markerStyle);
    m_pMarkersLabelCheck->setChecked(pCurve->m_showLabels != 0);
}

void CPropertyCurvePane::FillAxisCombo(const CQuorDoc& document, const CPlotCurve& curve)
{
    // Read once, so the "Atom" entry and the property keys appear or stay away together.
    const bool properties = LoadPropertiesOn();
    QStringList texts = ColumnTitles(document);
    if (properties)
        texts += PropertyArrayKeys(document);
    QStringList items{kMolecule};
    if (properties)
        items.append("Atom");
    m_pAxisCombo->clear();
    // The fixed entries are put in front after repeats have been removed from the titles and keys
    // alone, so they keep the first places.
    m_pAxisCombo->addItems(items + WithoutRepeats(texts));
    SelectSource(*m_pAxisCombo, ModelText(curve.m_data.m_name));
}

void CPropertyCurvePane::FillErrorCombo(const CQuorDoc& document, CPlotCurve& curve)
{
    QStringList texts = ColumnTitles(document);
    if (LoadPropertiesOn())
        texts += PropertyArrayKeys(document);
    m_pErrorCombo->clear();
    m_pErrorCombo->addItems(QStringList{kNone} + WithoutRepeats(texts));
    const QString name = ModelText(curve.m_errorData.m_name);
    int index = 0;
    for (int i = 1; i < m_pErrorCombo->count() && index == 0 && !name.isEmpty(); ++i)
        if (m_pErrorCombo->itemText(i) == name)
            index = i;
    // An error column that has left the sheet is dropped from the curve.
    if (index == 0)
        curve.m_errorData.m_name.clear();
    m_pErrorCombo->setCurrentIndex(index);
}

void CPropertyCurvePane::FillStyleLists(const CPlotCurve& curve)
{
    const CPlot* pPlot = curve.GetPlot();
    // A curve without a plot gets -1, which matches neither list, so both combos keep their
    // present entries.
    const int style = pPlot != nullptr ? pPlot->m_plotStyle : -1;
    if (style == 0 || style == 1) {
        m_pFitCombo->clear();
        if (style == 0)
            for (const CFitItem& item : kXYFits)
                m_pFitCombo->addItem(item.m_text, item.m_kind);
        else
            for (const CFitItem& item : kXYZFits)
                m_pFitCombo->addItem(item.m_text, item.m_kind);
        m_pMarkersCombo->clear();
        for (const char* pText : style == 0 ? kXYMarkers : kXYZMarkers)
            m_pMarkersCombo->addItem(pText);
    }
    // A kind missing from the list, such as 8, or 5 in a plot of style 1, selects the first entry.
    // Only the display falls back; the curve keeps its kind.
    const int index = m_pFitCombo->findData(curve.m_fitType);
    m_pFitCombo->setCurrentIndex(index >= 0 ? index : 0);
}

// Only the two broadened fits have a band width. The spin box keeps its value while its page is
// hidden.
void CPropertyCurvePane::ShowFWHH(int fitKind)
{
    const bool broadened = fitKind == kLorentzian || fitKind == kGaussian;
    m_pFWHHStack->setCurrentIndex(broadened ? kShowPage : kHidePage);
}

void CPropertyCurvePane::SetField(int CPlotCurve::*pField, int value)
{
    CQuorDoc* pDocument = nullptr;
    CPlotCurve* pCurve = PickedCurve(&pDocument);
    // Choosing the current entry again ends here, so it neither refreshes nor marks the plots.
    if (pCurve == nullptr || pCurve->*pField == value)
        return;
    // Stored before the refresh, because the refill reads the field back into the widgets.
    pCurve->*pField = value;
    RefreshChangedPlots(*pDocument);
}

void CPropertyCurvePane::axisActivated(const QString& text)
{
    CQuorDoc* pDocument = nullptr;
    CPlotCurve* pCurve = text.isEmpty() ? nullptr : PickedCurve(&pDocument);
    if (pCurve == nullptr)
        return;
    // "Molecule" becomes an empty name. "Atom" gets no such treatment and is stored as a name like
    // any column title.
    const std::string wanted = text == kMolecule ? std::string() : ModelString(text);
    if (pCurve->m_data.m_name == wanted)
        return;
    pCurve->m_data.m_name = wanted;
    RefreshChangedPlots(*pDocument);
}

void CPropertyCurvePane::errorActivated(const QString& text)
{
    CQuorDoc* pDocument = nullptr;
    CPlotCurve* pCurve = text.isEmpty() ? nullptr : PickedCurve(&pDocument);
    if (pCurve == nullptr)
        return;
    const std::string wanted = text == kNone ? std::string() : ModelString(text);
    if (pCurve->m_errorData.m_name == wanted)
        return;
    pCurve->m_errorData.m_name = wanted;
    RefreshChangedPlots(*pDocument);
}

void CPropertyCurvePane::setActivated(int index)
{
    CQuorDoc* pDocument = nullptr;
    CPlotCurve* pCurve = index >= 0 ? PickedCurve(&pDocument) : nullptr;
    if (pCurve == nullptr || index == pCurve->GetIndex())
        return;
    // The index goes in unshifted, so the entry reading "1" is set 0. The set is reached through
    // accessors, not a plain field, and therefore cannot use SetField.
    pCurve->SetIndex(index);
    RefreshChangedPlots(*pDocument);
}

void CPropertyCurvePane::widthActivated(int index)
{
    // Index 2 stores width 3, the inverse of the shift in Update. A negative index means no entry
    // and must not turn into width 0.
    if (index >= 0)
        SetField(&CPlotCurve::m_lineWidth, index + 1);
}

void CPropertyCurvePane::sphereStateChanged(int state)
{
    SetField(&CPlotCurve::m_showSphere, Flag(state));
}

void CPropertyCurvePane::axisStateChanged(int state)
{
    // A checked box gives 1 - 1 = 0, not hidden; an unchecked one gives 1.
    SetField(&CPlotCurve::m_hidden, 1 - Flag(state));
}

void CPropertyCurvePane::clipStateChanged(int state)
{
    SetField(&CPlotCurve::m_clip, Flag(state));
}

void CPropertyCurvePane::fitActivated(int index)
{
    if (index < 0)
        return;
    bool read = false;
    // The kind comes from the item data, not the index: index 5 means kind 5 in one list and 9 in
    // the other. An entry whose data is no integer leaves read false and stores nothing.
    const int kind = m_pFitCombo->itemData(index).toInt(&read);
    CQuorDoc* pDocument = nullptr;
    CPlotCurve* pCurve = read ? PickedCurve(&pDocument) : nullptr;
    if (pCurve == nullptr || kind == pCurve->m_fitType)
        return;
    pCurve->m_fitType = kind;
    // Switches the band width page at once for the new kind, without depending on the refill.
    ShowFWHH(kind);
    RefreshChangedPlots(*pDocument);
}

void CPropertyCurvePane::fwhhValueChanged(double value)
{
    // By default a spin box reports each keystroke, so typing 12 can pass through here with 1 and
    // then with 12, each stored and refreshed.
    CQuorDoc* pDocument = nullptr;
    CPlotCurve* pCurve = PickedCurve(&pDocument);
    if (pCurve == nullptr || value == pCurve->m_fwhh)
        return;
    pCurve->m_fwhh = value;
    RefreshChangedPlots(*pDocument);
}

void CPropertyCurvePane::resetOffsetClicked()
{
    CQuorDoc* pDocument = nullptr;
    CPlotCurve* pCurve = PickedCurve(&pDocument);
    if (pCurve == nullptr)
        return;
    // A view setting the document does not save: no change mark.
    pCurve->m_xScale = 1.0;
    // The button resets the scale together with the offset, and refreshes without comparing the
    // old values.
    pCurve->m_xOffset = 0.0;
    pDocument->UpdateMainWindow();
}

void CPropertyCurvePane::markersActivated(int index)
{
    // The list position is the stored marker style, valid for both marker lists because they share
    // length and order.
    if (index >= 0)
        SetField(&CPlotCurve::m_markerStyle, index);
}

void CPropertyCurvePane::markersLabelStateChanged(int state)
{
    SetField(&CPlotCurve::m_showLabels, Flag(state));
}
