/*
 * Shows and edits one plot axis, which the pane's role selects: the X or Y axis of the one picked
 * plot, or the one picked curve, which is itself an axis. Update fills the widgets from that axis.
 * Each edit slot finds the axis anew through Target, returns when nothing has changed, and
 * otherwise stores the value and calls EndEdit to refresh the window and mark the document
 * modified. The range texts last shown are kept, so that a bound the user typed can be told from
 * one that was merely left.
 */
#include "gui/properties/PropertyAxisPane.h"

#include "core/sheet/Plot.h"
#include "core/sheet/PlotCurve.h"
#include "core/storage/EntityClass.h"
#include "core/storage/StringHelpers.h"
#include "gui/document/QuorDoc.h"
#include "gui/properties/PlotSources.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>
#include <string>

namespace {

constexpr uint32_t kPlotsChanged = 0x1000;
// The number that item 0 of the tics combo stands for, so item 2 means 5 tics. It must equal the
// first number given to NumberCombo in BuildForm, and kFirstPrecision is tied to its combo in the
// same way.
constexpr int kFirstTics = 3;
constexpr int kFirstPrecision = 1;
// The spin box shows ten times the stored label size, so its range of 1.00 to 3.00 covers sizes
// from 0.1 to 0.3.
constexpr double kLeastLabelSpin = 1.0;
constexpr double kMostLabelSpin = 3.0;
constexpr double kLabelSpinUnit = 0.1; // label size per spin step of 1
constexpr int kMargin = 4;

// The format gives six significant digits, keeps trailing zeros and pads on the left to 12
// characters: 2.5 becomes "2.50000" after five blanks. RangeEdited therefore trims both texts
// before it compares them.
QString RangeText(double value)
{
    std::string text;
    return ModelText(FormatString(text, "%#12g", value));
}

// Blanks, tabs, newlines and carriage returns off both ends.
std::string TrimmedTitle(const QString& text)
{
    std::string title = ModelString(text);
    TrimLeft(title);
    TrimRight(title);
    return title;
}

// The layout is made without a parent and belongs to whichever layout or widget the caller adds it
// to.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets)
{
    auto* pRow = new QHBoxLayout();
    pRow->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    for (QWidget* pWidget : widgets)
        pRow->addWidget(pWidget);
    return pRow;
}

QComboBox* NumberCombo(int first, int last, QWidget* pParent)
{
    auto* pCombo = new QComboBox(pParent);
    for (int n = first; n <= last; ++n)
        pCombo->addItem(QString::number(n));
    return pCombo;
}

} // namespace

CPropertyAxisPane::CPropertyAxisPane(const QString& role, QWidget* pParent)
    : QWidget(pParent), m_role(role)
{
    setObjectName("PropertyAxisPane");
    BuildForm();
    // A line edit sends editingFinished on Enter and also when it loses the focus, even if nothing
    // was typed. The three slots connected here therefore compare with the old text before they
    // write.
    connect(m_pTitleLineEdit, &QLineEdit::editingFinished, this,
            &CPropertyAxisPane::titleEditingFinished);
    connect(m_pRangeFromLineEdit, &QLineEdit::editingFinished, this,
            &CPropertyAxisPane::rangeFromEditingFinished);
    connect(m_pRangeToLineEdit, &QLineEdit::editingFinished, this,
            &CPropertyAxisPane::rangeToEditingFinished);
    connect(m_pResetButton, &QPushButton::clicked, this, &CPropertyAxisPane::resetClicked);
    // activated follows only the user's choice, so Update may set the combos freely. The spin
    // box's valueChanged also follows setValue, which is why Update blocks that widget alone.
    connect(m_pTicsCombo, &QComboBox::activated, this, &CPropertyAxisPane::ticsActivated);
    connect(m_pPrecisionCombo, &QComboBox::activated, this, &CPropertyAxisPane::precisionActivated);
    connect(m_pScaleCombo, &QComboBox::activated, this, &CPropertyAxisPane::scaleActivated);
    connect(m_pLabelSizeSpin, &QDoubleSpinBox::valueChanged, this,
            &CPropertyAxisPane::labelSizeValueChanged);
}

void CPropertyAxisPane::BuildForm()
{
    setWindowTitle(tr("Axis Pane"));
    m_pTitleLabel = new QLabel(tr("Title:"), this);
    m_pTitleLineEdit = new QLineEdit(this);
    m_pTicsLabel = new QLabel(tr("Tics:"), this);
    m_pTicsCombo = NumberCombo(3, 11, this);
    m_pAxisLabel = new QLabel(tr("Axis:"), this);
    m_pAxisStatic = new QLabel(this);
    m_pAxisStatic->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_pLabelSizeLabel = new QLabel(tr("Label Size:"), this);
    m_pLabelSizeSpin = new QDoubleSpinBox(this);
    m_pLabelSizeSpin->setRange(kLeastLabelSpin, kMostLabelSpin);
    m_pLabelSizeSpin->setSingleStep(0.01);
    m_pLabelSizeSpin->setDecimals(2);
    m_pRangeGroup = new QGroupBox(tr("Range"), this);
    m_pRangeGroup->setAlignment(Qt::AlignHCenter);
    m_pRangeFromLineEdit = new QLineEdit(m_pRangeGroup);
    m_pRangeFromLineEdit->setMinimumWidth(40);
    m_pRangeToLineEdit = new QLineEdit(m_pRangeGroup);
    m_pRangeToLineEdit->setMinimumWidth(40);
    m_pResetButton = new QPushButton(tr("Reset"), m_pRangeGroup);
    m_pResetButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pPrecisionLabel = new QLabel(tr("Precision:"), this);
    m_pPrecisionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pPrecisionCombo = NumberCombo(1, 9, this);
    m_pScaleLabel = new QLabel(tr("Scale:"), this);
    m_pScaleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pScaleCombo = new QComboBox(this);
    // The item index is itself the scale number passed to SetScale and read from GetScale, so the
    // order of these items must not change.
    m_pScaleCombo->addItems({tr("Linear"), tr("Log10")});

    auto* pRangeRow = Row({m_pRangeFromLineEdit, m_pRangeToLineEdit, m_pResetButton});
    m_pRangeGroup->setLayout(pRangeRow);
    auto* pRangeColumn = new QVBoxLayout();
    pRangeColumn->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    pRangeColumn->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    pRangeColumn->addWidget(m_pRangeGroup);
    auto* pStyleColumn = new QVBoxLayout();
    pStyleColumn->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    pStyleColumn->addLayout(Row({m_pPrecisionLabel, m_pPrecisionCombo}));
    pStyleColumn->addLayout(Row({m_pScaleLabel, m_pScaleCombo}));
    auto* pThirdRow = new QHBoxLayout();
    pThirdRow->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    pThirdRow->addLayout(pRangeColumn);
    pThirdRow->addLayout(pStyleColumn);

    auto* pColumn = new QVBoxLayout();
    pColumn->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    pColumn->addLayout(Row({m_pTitleLabel, m_pTitleLineEdit, m_pTicsLabel, m_pTicsCombo}));
    pColumn->addLayout(Row({m_pAxisLabel, m_pAxisStatic, m_pLabelSizeLabel, m_pLabelSizeSpin}));
    pColumn->addLayout(pThirdRow);
    auto* pOuter = new QGridLayout(this);
    pOuter->setSpacing(0);
    pOuter->setContentsMargins(0, 0, 0, 0);
    pOuter->addLayout(pColumn, 0, 0);
    // The second grid row takes up all spare height, which keeps the form together at the top.
    pOuter->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);
    resize(402, 176);
}

// An unknown role, or a pick that does not fit the role, gives null, and the pane then does
// nothing. The result points into the picked plot or curve, so callers use it at once and do not
// keep it. The slots use the document only after a result that is not null.
CPlotAxis* CPropertyAxisPane::Target(CQuorDoc** ppDocument) const
{
    if (m_role == QLatin1String("Curve"))
        return dynamic_cast<CPlotCurve*>(SinglePickOfClass(QV_CURVE, ppDocument));
    const bool xAxis = m_role == QLatin1String("X-Axis");
    if (!xAxis && m_role != QLatin1String("Y-Axis"))
        return nullptr;
    auto* pPlot = dynamic_cast<CPlot*>(SinglePickOfClass(QV_PLOT, ppDocument));
    if (pPlot == nullptr)
        return nullptr;
    return xAxis ? &pPlot->m_xAxis : &pPlot->m_yAxis;
}

// For a curve with m_useXAxis set, the range is worked out on its plot's X axis. A curve without a
// plot, a curve without that flag and a plain axis each stand for themselves.
CPlotAxis& CPropertyAxisPane::RangeAxis(CPlotAxis& target)
{
    auto* pCurve = dynamic_cast<CPlotCurve*>(&target);
    CPlot* pPlot = pCurve != nullptr ? pCurve->GetPlot() : nullptr;
    return pPlot != nullptr && pCurve->m_useXAxis != 0 ? pPlot->m_xAxis : target;
}

void CPropertyAxisPane::Update()
{
    const CPlotAxis* pAxis = Target();
    if (pAxis == nullptr)
        return;
    // Filling the widgets is no edit: an out-of-range label size shows
    // bounded, and stays stored as it is until the user changes it.
    const QSignalBlocker spinBlocker(m_pLabelSizeSpin);
    m_pTitleLineEdit->setText(ModelText(pAxis->m_title));
    m_pAxisStatic->setText(ModelText(pAxis->m_data.m_name));
    // An axis with 5 tics selects item 2. A count below 3 gives a negative index, which leaves the
    // combo without a selection.
    m_pTicsCombo->setCurrentIndex(pAxis->GetTics() - kFirstTics);
    m_pLabelSizeSpin->setValue(pAxis->GetLabelSize() / kLabelSpinUnit);
    m_pPrecisionCombo->setCurrentIndex(pAxis->GetPrecision() - kFirstPrecision);
    m_pScaleCombo->setCurrentIndex(pAxis->GetScale());
    ShowRange(*pAxis);
}

void CPropertyAxisPane::ShowRange(const CPlotAxis& axis)
{
    // Both texts are remembered exactly as shown, because RangeEdited takes them as the mark of an
    // untouched bound.
    m_lastMinimumText = RangeText(axis.GetMinimum());
    m_lastMaximumText = RangeText(axis.GetMaximum());
    m_pRangeFromLineEdit->setText(m_lastMinimumText);
    m_pRangeToLineEdit->setText(m_lastMaximumText);
}

// Called once the new value is stored, so the refresh can show it. m_editDepth is above zero while
// the two document calls run, and it is counted up and down instead of set, so an edit nested
// inside another leaves it correct.
void CPropertyAxisPane::EndEdit(CQuorDoc& document)
{
    ++m_editDepth;
    document.UpdateMainWindow();
    document.SetModified(kPlotsChanged);
    --m_editDepth;
}

void CPropertyAxisPane::titleEditingFinished()
{
    CQuorDoc* pDocument = nullptr;
    CPlotAxis* pAxis = Target(&pDocument);
    if (pAxis == nullptr)
        return;
    const std::string title = TrimmedTitle(m_pTitleLineEdit->text());
    // The stored title is compared with the trimmed text, so adding only blanks around "Energy"
    // changes nothing.
    if (title == pAxis->m_title)
        return;
    pAxis->m_title = title;
    EndEdit(*pDocument);
}

void CPropertyAxisPane::RangeEdited(QLineEdit& edit, const QString& lastText, bool minimum)
{
    CQuorDoc* pDocument = nullptr;
    CPlotAxis* pAxis = Target(&pDocument);
    if (pAxis == nullptr)
        return;
    const QString text = edit.text().trimmed();
    // Leaving the edit untouched keeps an automatic bound automatic.
    if (text == lastText.trimmed())
        return;
    bool read = false;
    // The conversion follows the C locale whatever the system uses: "1.5" reads, while "1,5" and
    // an empty text do not.
    const double value = text.toDouble(&read);
    if (read) {
        if (minimum)
            pAxis->SetMinimum(value);
        else
            pAxis->SetMaximum(value);
        // The refresh may change what is picked, so pAxis is not used after this call; the axis is
        // looked up again before its range is shown.
        EndEdit(*pDocument);
    }
    // A text that does not read gives way to the bound in use.
    if (const CPlotAxis* pShown = Target())
        ShowRange(*pShown);
}

void CPropertyAxisPane::rangeFromEditingFinished()
{
    RangeEdited(*m_pRangeFromLineEdit, m_lastMinimumText, true);
}

void CPropertyAxisPane::rangeToEditingFinished()
{
    RangeEdited(*m_pRangeToLineEdit, m_lastMaximumText, false);
}

void CPropertyAxisPane::resetClicked()
{
    CQuorDoc* pDocument = nullptr;
    CPlotAxis* pAxis = Target(&pDocument);
    if (pAxis == nullptr)
        return;
    pAxis->ResetRange();
    // Shown before EndEdit, while pAxis is still known to be the target. This also renews the
    // remembered texts, so leaving an edit afterwards does not turn the reset bound into a typed
    // one.
    ShowRange(*pAxis);
    EndEdit(*pDocument);
}

void CPropertyAxisPane::ticsActivated(int index)
{
    CQuorDoc* pDocument = nullptr;
    // An index of -1, meaning no item, skips the lookup and leaves the axis null, so the next line
    // returns.
    CPlotAxis* pAxis = index >= 0 ? Target(&pDocument) : nullptr;
    if (pAxis == nullptr || index + kFirstTics == pAxis->GetTics())
        return;
    pAxis->SetTics(index + kFirstTics);
    EndEdit(*pDocument);
}

void CPropertyAxisPane::labelSizeValueChanged(double value)
{
    if (value < kLeastLabelSpin || value > kMostLabelSpin) {
        // The spin's own signal brings the bounded value back here.
        m_pLabelSizeSpin->setValue(value < kLeastLabelSpin ? kLeastLabelSpin : kMostLabelSpin);
        return;
    }
    CQuorDoc* pDocument = nullptr;
    CPlotAxis* pAxis = Target(&pDocument);
    const double size = value * kLabelSpinUnit;
    // Returns when the size is already stored, so a signal that brings no new size neither
    // refreshes the window nor marks the document modified.
    if (pAxis == nullptr || size == pAxis->GetLabelSize())
        return;
    pAxis->SetLabelSize(size);
    EndEdit(*pDocument);
}

void CPropertyAxisPane::precisionActivated(int index)
{
    CQuorDoc* pDocument = nullptr;
    CPlotAxis* pAxis = index >= 0 ? Target(&pDocument) : nullptr;
    if (pAxis == nullptr || index + kFirstPrecision == pAxis->GetPrecision())
        return;
    pAxis->SetPrecision(index + kFirstPrecision);
    EndEdit(*pDocument);
}

void CPropertyAxisPane::scaleActivated(int index)
{
    CQuorDoc* pDocument = nullptr;
    CPlotAxis* pAxis = index >= 0 ? Target(&pDocument) : nullptr;
    if (pAxis == nullptr || index == pAxis->GetScale())
        return;
    pAxis->SetScale(index);
    // The range is computed again under the new scale, so this must follow SetScale and come
    // before ShowRange, which would otherwise show the old bounds.
    RangeAxis(*pAxis).ComputeRange(0, nullptr, nullptr);
    ShowRange(*pAxis);
    EndEdit(*pDocument);
}
