#include "gui/properties/PropertyPlotPane.h"

#include "core/sheet/Charts.h"
#include "core/storage/EntityClass.h"
#include "gui/document/QuorDoc.h"
#include "gui/properties/PlotPaneForm.h"
#include "gui/properties/PlotSources.h"
#include "util/MatrixMath.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr uint32_t kPlotsChanged = 0x1000;
constexpr int kHidePage = 0;
constexpr int kShowPage = 1;
constexpr int kXYZStyle = 1;
constexpr int kMostXYFit = 7; // fits above it draw in XYZ plots only
constexpr int kCubicSpline = 1;
constexpr double kXYZViewAngle = 1.1344640137963142; // 65 degrees
// This is 1/sqrt(3), which gives the axis a length of one.
constexpr double kXYZViewAxis = 0.5773502691896258;  // the (1,1,1) direction's components
constexpr char kMolecule[] = "Molecule";
constexpr char kNone[] = "<none>";
constexpr int kCurveRole = Qt::UserRole;
constexpr int kMargin = 4;

// Gives the one picked plot or null. Callers that go on to change the plot pass ppDocument to get
// the document to refresh along with it.
CPlot* PickedPlot(CQuorDoc** ppDocument = nullptr)
{
    return dynamic_cast<CPlot*>(SinglePickOfClass(QV_PLOT, ppDocument));
}

// A stacked widget whose second page ("Show") holds the widget; the first
// ("Hide") is empty.
QStackedWidget* ShowHideStack(QWidget* pShown, QWidget* pParent)
{
    auto* pStack = new QStackedWidget(pParent);
    pStack->addWidget(new QWidget(pStack));
    auto* pShowPage = new QWidget(pStack);
    auto* pLayout = new QHBoxLayout(pShowPage);
    pLayout->setContentsMargins(0, 0, 0, 0);
    // The widget moves from the pane to the "Show" page, so switching the stack to the empty page
    // hides it.
    pShown->setParent(pShowPage);
    pLayout->addWidget(pShown);
    pStack->addWidget(pShowPage);
    pStack->setCurrentIndex(kShowPage);
    return pStack;
}

QComboBox* SourceCombo(QWidget* pParent)
{
    auto* pCombo = new QComboBox(pParent);
    pCombo->setMinimumWidth(140);
    return pCombo;
}

// The plot's view keeps its centre and scale; its rotation becomes none
// (XY) or the fixed oblique view (XYZ).
void ResetView(CPlot& plot)
{
    double* pTransform = plot.m_transform.data();
    // The scale is read back as the length of the matrix's first three elements, which a rotation
    // does not alter: (0, 2, 0) gives 2. One factor serves all three axes, so the old scale is
    // taken to be uniform.
    const double scale = std::sqrt(pTransform[0] * pTransform[0] + pTransform[1] * pTransform[1] +
                                   pTransform[2] * pTransform[2]);
    // The centre and the scale must be copied out first, because the next step overwrites the
    // matrix in place.
    const double centre[3] = {pTransform[12], pTransform[13], pTransform[14]};
    identityMatrix4d(pTransform);
    translateMatrix4d(pTransform, centre[0], centre[1], centre[2]);
    // The style is read from the plot, so a caller must store the new style before it resets the
    // view.
    if (plot.m_plotStyle == kXYZStyle) {
        const double axis[3] = {kXYZViewAxis, kXYZViewAxis, kXYZViewAxis};
        double rotation[16];
        rotationMatrix4d(rotation, kXYZViewAngle, axis);
        multiplyMatrix4d(pTransform, rotation);
    }
    scaleMatrix4d(pTransform, scale, scale, scale);
}

// A check state as a hidden flag: anything but fully on hides.
int32_t HiddenFlag(int state)
{
    // A partly checked box also counts as hidden, giving 1.
    return state == Qt::Checked ? 0 : 1;
}

// Stores a switch of the picked plot when it differs, then refreshes.
void SetPlotSwitch(int32_t& (*field)(CPlot&), int32_t value)
{
    // The accessor returns a reference, so the same function serves to compare and to store. An
    // equal value ends here without a refresh.
    CQuorDoc* pDocument = nullptr;
    CPlot* pPlot = PickedPlot(&pDocument);
    if (pPlot == nullptr || field(*pPlot) == value)
        return;
    field(*pPlot) = value;
    RefreshChangedPlots(*pDocument);
}

} // namespace

CPropertyPlotPane::CPropertyPlotPane(QWidget* pParent) : QWidget(pParent)
{
    setObjectName("PropertyPlotPane");
    BuildForm();
    // In this mode a click toggles one item and leaves the others alone, so several curves can be
    // selected at once.
    m_pDependentAxesList->setSelectionMode(QAbstractItemView::MultiSelection);
    // Connecting comes after building because it needs the widgets, and so the starting values set
    // there reach no slot.
    Connect();
}

void CPropertyPlotPane::BuildForm()
{
    setWindowTitle(tr("Plot Pane"));
    m_pStyleLabel = RightLabel(tr("Style:"), this);
    m_pStyleCombo = new QComboBox(this);
    m_pStyleCombo->addItems({tr("XY Plot"), tr("XYZ Plot")});
    m_pYorZAxesLabel = RightLabel(tr("Y Axes:"), this);
    m_pXAxisLabel = RightLabel(tr("X Axis:"), this);
    m_pXAxisCombo = SourceCombo(this);
    m_pYAxisLabel = RightLabel(tr("Y Axis:"), this);
    m_pYAxisLabelStack = ShowHideStack(m_pYAxisLabel, this);
    m_pYAxisCombo = SourceCombo(this);
    m_pYAxisComboStack = ShowHideStack(m_pYAxisCombo, this);
    m_pYAxisComboStack->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_pFilterLabel = RightLabel(tr("Filter:"), this);
    m_pFilterCombo = SourceCombo(this);
    m_pDependentAxesList = new QListWidget(this);
    m_pDependentAxesList->setMinimumSize(160, 120);
    m_pAspectLabel = new QLabel(tr("X/Y:"), this);
    m_pAspectSpin = new QDoubleSpinBox(this);
    // The ratio is half the X axis length, so these bounds let the user set lengths from 2 to 16.
    m_pAspectSpin->setRange(1.0, 8.0);
    m_pAspectSpin->setSingleStep(0.01);
    m_pAspectSpin->setDecimals(2);
    m_pAspectSpin->setValue(1.0);
    m_pXAxisCheck = new QCheckBox(tr("X-Axis"), this);
    m_pYAxisCheck = new QCheckBox(tr("Y-Axis"), this);
    m_pYAxisCheckStack = ShowHideStack(m_pYAxisCheck, this);
    m_pGridCheck = new QCheckBox(tr("Grid"), this);

    auto* pInner = new QGridLayout();
    pInner->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    pInner->addWidget(m_pStyleLabel, 0, 0);
    pInner->addWidget(m_pStyleCombo, 0, 1);
    pInner->addWidget(m_pYorZAxesLabel, 0, 2);
    AddCaptionedRow(*pInner, 1, m_pXAxisLabel, m_pXAxisCombo, 2);
    AddCaptionedRow(*pInner, 2, m_pYAxisLabelStack, m_pYAxisComboStack, 2);
    AddCaptionedRow(*pInner, 3, m_pFilterLabel, m_pFilterCombo, 2);
    auto* pAspectRow = new QHBoxLayout();
    pAspectRow->addWidget(m_pAspectLabel);
    pAspectRow->addWidget(m_pAspectSpin);
    auto* pSwitches = new QVBoxLayout();
    pSwitches->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    pSwitches->addLayout(pAspectRow);
    pSwitches->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Fixed));
    pSwitches->addWidget(m_pXAxisCheck);
    pSwitches->addWidget(m_pYAxisCheckStack);
    pSwitches->addWidget(m_pGridCheck);
    QHBoxLayout* pRow = TopLeftRow(*this);
    pRow->addLayout(pInner);
    pRow->addWidget(m_pDependentAxesList);
    pRow->addLayout(pSwitches);
    resize(497, 186);
}

void CPropertyPlotPane::Connect()
{
    // The combos report activated or textActivated, which a choice by the user sends and a fill by
    // code does not. The spin box and check boxes below report changes made by code as well, which
    // is why Update blocks their signals.
    connect(m_pStyleCombo, &QComboBox::activated, this, &CPropertyPlotPane::styleActivated);
    connect(m_pXAxisCombo, &QComboBox::textActivated, this, &CPropertyPlotPane::xAxisActivated);
    connect(m_pYAxisCombo, &QComboBox::textActivated, this, &CPropertyPlotPane::yAxisActivated);
    connect(m_pFilterCombo, &QComboBox::textActivated, this, &CPropertyPlotPane::filterActivated);
    connect(m_pDependentAxesList, &QListWidget::itemClicked, this,
            &CPropertyPlotPane::dependentAxesItemClicked);
    connect(m_pAspectSpin, &QDoubleSpinBox::valueChanged, this,
            &CPropertyPlotPane::aspectValueChanged);
    connect(m_pXAxisCheck, &QCheckBox::stateChanged, this, &CPropertyPlotPane::xAxisStateChanged);
    connect(m_pYAxisCheck, &QCheckBox::stateChanged, this, &CPropertyPlotPane::yAxisStateChanged);
    connect(m_pGridCheck, &QCheckBox::stateChanged, this, &CPropertyPlotPane::gridStateChanged);
}

void CPropertyPlotPane::ShowStyle(int style)
{
    // Any style but 0 shows the Y axis controls. The curves are then plotted along Z, so the
    // caption above the list changes with them.
    const int page = style != 0 ? kShowPage : kHidePage;
    m_pYAxisLabelStack->setCurrentIndex(page);
    m_pYAxisComboStack->setCurrentIndex(page);
    m_pYAxisCheckStack->setCurrentIndex(page);
    m_pYorZAxesLabel->setText(style != 0 ? tr("Z Axes:") : tr("Y Axes:"));
}

void CPropertyPlotPane::Update()
{
    CQuorDoc* pDocument = nullptr;
    const CPlot* pPlot = PickedPlot(&pDocument);
    if (pPlot == nullptr)
        return;
    // Filling is no edit: the spin and check boxes must not write back.
    const QSignalBlocker aspectBlocker(m_pAspectSpin);
    const QSignalBlocker xBlocker(m_pXAxisCheck);
    const QSignalBlocker yBlocker(m_pYAxisCheck);
    const QSignalBlocker gridBlocker(m_pGridCheck);
    // The combos need no blocker, as their slots are connected to signals of user choices.
    m_pStyleCombo->setCurrentIndex(pPlot->m_plotStyle);
    ShowStyle(pPlot->m_plotStyle);
    QStringList sources = ColumnTitles(*pDocument);
    if (LoadPropertiesOn())
        sources += PropertyArrayKeys(*pDocument);
    // A property key may equal a column title; the name is then offered once.
    sources = WithoutRepeats(sources);
    FillAxisCombo(*m_pXAxisCombo, ModelText(pPlot->m_xAxis.m_data.m_name), sources);
    FillAxisCombo(*m_pYAxisCombo, ModelText(pPlot->m_yAxis.m_data.m_name), sources);
    FillFilterCombo(ModelText(pPlot->m_filter.m_name), sources);
    FillDependentAxes(*pPlot, sources);
    // The spin bounds a length outside its range; it is stored only when
    // the user changes the ratio.
    m_pAspectSpin->setValue(pPlot->m_xAxis.m_length / 2.0);
    m_pXAxisCheck->setChecked(pPlot->m_xAxis.m_hidden == 0);
    m_pYAxisCheck->setChecked(pPlot->m_yAxis.m_hidden == 0);
    m_pGridCheck->setChecked(pPlot->m_showGrid != 0);
}

void CPropertyPlotPane::FillAxisCombo(QComboBox& combo, const QString& name,
                                      const QStringList& sources) const
{
    combo.clear();
    QStringList items{kMolecule};
    if (LoadPropertiesOn())
        items += QStringList{"Atom", "Ordinal"};
    combo.addItems(items + sources);
    SelectSource(combo, name);
}

void CPropertyPlotPane::FillFilterCombo(const QString& name, const QStringList& sources) const
{
    m_pFilterCombo->clear();
    m_pFilterCombo->addItems(QStringList{kNone} + sources);
    SelectSource(*m_pFilterCombo, name);
}

void CPropertyPlotPane::FillDependentAxes(const CPlot& plot, const QStringList& sources) const
{
    QListWidget& list = *m_pDependentAxesList;
    const QSignalBlocker blocker(list);
    list.clear();
    QStringList items{kMolecule};
    if (LoadPropertiesOn())
        items.append("Atom");
    list.addItems(items + sources);
    for (CEntity* pChild : plot.Children()) {
        if (!pChild->IsClass(QV_CURVE) || pChild->IsDeleting())
            continue;
        const QString column = ModelText(static_cast<CPlotCurve*>(pChild)->m_data.m_name);
        int row = column.isEmpty() ? 0 : ExactRow(list, column);
        if (row < 0) {
            list.addItem(column);
            row = list.count() - 1;
        }
        QListWidgetItem* pItem = list.item(row);
        pItem->setData(kCurveRole, QVariant::fromValue(reinterpret_cast<quintptr>(pChild)));
        pItem->setSelected(true);
    }
}

CPlotCurve* CPropertyPlotPane::ItemCurve(const CPlot& plot, const QListWidgetItem& item)
{
    const QVariant data = item.data(kCurveRole);
    if (!data.isValid())
        return nullptr;
    // The item only names the curve; it is used while still a child.
    const auto address = data.value<quintptr>();
    for (CEntity* pChild : plot.Children())
        if (reinterpret_cast<quintptr>(pChild) == address && pChild->IsClass(QV_CURVE) &&
            !pChild->IsDeleting())
            return static_cast<CPlotCurve*>(pChild);
    return nullptr;
}

void CPropertyPlotPane::styleActivated(int index)
{
    CQuorDoc* pDocument = nullptr;
    CPlot* pPlot = index >= 0 ? PickedPlot(&pDocument) : nullptr;
    if (pPlot == nullptr || index == pPlot->m_plotStyle)
        return;
    pPlot->m_plotStyle = index;
    if (index != kXYZStyle)
        for (CEntity* pChild : pPlot->Children())
            if (pChild->IsClass(QV_CURVE)) {
                auto* pCurve = static_cast<CPlotCurve*>(pChild);
                if (pCurve->m_fitType > kMostXYFit)
                    pCurve->m_fitType = kCubicSpline;
            }
    ShowStyle(index);
    ResetView(*pPlot);
    RefreshChangedPlots(*pDocument);
}

void CPropertyPlotPane::SetAxisSource(bool xAxis, const QString& text)
{
    CQuorDoc* pDocument = nullptr;
    CPlot* pPlot = text.isEmpty() ? nullptr : PickedPlot(&pDocument);
    if (pPlot == nullptr)
        return;
    std::string& name = (xAxis ? pPlot->m_xAxis : pPlot->m_yAxis).m_data.m_name;
    const std::string wanted = text == kMolecule ? std::string() : ModelString(text);
    if (name == wanted)
        return;
    name = wanted;
    pDocument->SetModified(kPlotsChanged);
    pDocument->UpdatePlotData(*pPlot);
    pDocument->UpdateMainWindow();
}

void CPropertyPlotPane::xAxisActivated(const QString& text)
{
    SetAxisSource(true, text);
}

void CPropertyPlotPane::yAxisActivated(const QString& text)
{
    SetAxisSource(false, text);
}

void CPropertyPlotPane::filterActivated(const QString& text)
{
    CQuorDoc* pDocument = nullptr;
    CPlot* pPlot = text.isEmpty() ? nullptr : PickedPlot(&pDocument);
    if (pPlot == nullptr)
        return;
    const std::string wanted = text == kNone ? std::string() : ModelString(text);
    if (pPlot->m_filter.m_name == wanted)
        return;
    pPlot->m_filter.m_name = wanted;
    pDocument->SetModified(kPlotsChanged);
    pDocument->UpdateMainWindow();
}

void CPropertyPlotPane::dependentAxesItemClicked(QListWidgetItem* pItem)
{
    CQuorDoc* pDocument = nullptr;
    CPlot* pPlot = pItem != nullptr ? PickedPlot(&pDocument) : nullptr;
    if (pPlot == nullptr)
        return;
    CPlotCurve* pCurve = ItemCurve(*pPlot, *pItem);
    if (pItem->isSelected()) {
        if (pCurve != nullptr)
            return;
        const bool molecule = m_pDependentAxesList->row(pItem) == 0;
        const std::string column = molecule ? std::string() : ModelString(pItem->text());
        CPlotCurve* pNew =
            pDocument->m_charts.NewCurve(pPlot, pDocument->UniqueObjectName(QV_CURVE), column);
        pItem->setData(kCurveRole, QVariant::fromValue(
                                       reinterpret_cast<quintptr>(static_cast<CEntity*>(pNew))));
    } else {
        if (pCurve == nullptr)
            return;
        pItem->setData(kCurveRole, QVariant());
        pDocument->DeletePlotObject(*pCurve);
    }
    // The refresh rebuilds the list: the item is gone after it.
    RefreshChangedPlots(*pDocument);
}

void CPropertyPlotPane::aspectValueChanged(double value)
{
    CQuorDoc* pDocument = nullptr;
    CPlot* pPlot = PickedPlot(&pDocument);
    if (pPlot == nullptr || 2.0 * value == pPlot->m_xAxis.m_length)
        return;
    pPlot->m_xAxis.m_length = 2.0 * value;
    RefreshChangedPlots(*pDocument);
}

void CPropertyPlotPane::xAxisStateChanged(int state)
{
    SetPlotSwitch([](CPlot& plot) -> int32_t& { return plot.m_xAxis.m_hidden; }, HiddenFlag(state));
}

void CPropertyPlotPane::yAxisStateChanged(int state)
{
    SetPlotSwitch([](CPlot& plot) -> int32_t& { return plot.m_yAxis.m_hidden; }, HiddenFlag(state));
}

void CPropertyPlotPane::gridStateChanged(int state)
{
    SetPlotSwitch([](CPlot& plot) -> int32_t& { return plot.m_showGrid; },
                  state == Qt::Checked ? 1 : 0);
}
