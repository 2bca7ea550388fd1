/*
 * Lists the vibration modes of the focus molecule, animates the one clicked, writes its motion out
 * as a document of still frames, and draws or deletes the computed and experimental IR curves.
 * Update reads everything anew from the molecule, while the slots store the user's input and
 * refresh the part they affect. The geometry's m_vibrationMode links the parts: it counts modes
 * from 1, with 0 for no animation, and decides both the ticked row and whether the animation
 * fields are enabled. Plots and curves are handled by shared spectrum helpers, to which this
 * widget supplies the IR settings.
 */
#include "gui/properties/SpectraIRWidget.h"

#include "core/molecule/Molecule.h"
#include "core/storage/StringHelpers.h"
#include "gui/common/DocumentWindow.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/SpectrumPlots.h"
#include "gui/properties/SpectrumRetrieval.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

namespace {

// The buttons read Draw or Delete depending on whether a curve is found under these keys, so they
// have to equal the keys the curves are stored with.
constexpr const char* kComputedKey = "IR_INTENS";
constexpr const char* kExperimentalKey = "IR_EXPERIMENTAL";
// The constants Make List has always used.
constexpr double kPi = 3.14159265358979;
constexpr double kHalfPi = 1.57079632679489;
constexpr int kFewestSteps = 4;
constexpr double kSmallestAmplitude = 0.1;
const QChar kAngstrom(0xC5);

CQuorDoc* CurrentDocument()
{
    return CQuorSession::CurrentDocument();
}

// Null when there is no document or it has no focus molecule; callers test this one result for
// both cases.
CMolecule* FocusMolecule()
{
    CQuorDoc* pDocument = CurrentDocument();
    return pDocument != nullptr ? pDocument->GetFocus() : nullptr;
}

// Inside a dialog, an auto-default button is pressed by Enter. Turning this off lets Enter finish
// an edit in the amplitude or steps field without also setting off a button.
QPushButton* MakeButton(const QString& text, QWidget* pParent)
{
    auto* pButton = new QPushButton(text, pParent);
    pButton->setDefault(false);
    pButton->setAutoDefault(false);
    return pButton;
}

// An imaginary frequency is stored negative and shown with an "i".
QString FrequencyText(const std::string& name)
{
    // For example "-123.456" becomes "i123.46", while "1650.2" and text that is not a number come
    // back unchanged. Blanks are trimmed only for the parse.
    const QString text = QString::fromLatin1(name);
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (ok && value < 0.0)
        return QString::asprintf("i%.2f", -value);
    return text;
}

QString IntensityText(double intensity)
{
    // NaN stands for an intensity that is not there yet; without this test it would be printed as
    // a number format of NaN.
    return std::isnan(intensity) ? QStringLiteral("Pending") : QString::asprintf("%.2f", intensity);
}

void SetText(QTreeWidgetItem& item, int column, const QString& text)
{
    // The list is refreshed on every animation tick, so equal text is not written again; that
    // spares change signals and repaints.
    if (item.text(column) != text)
        item.setText(column, text);
}

void SetCheck(QTreeWidgetItem& item, bool on)
{
    const Qt::CheckState state = on ? Qt::Checked : Qt::Unchecked;
    // A new item has no check state at all, yet checkState reports it as unchecked. Without the
    // validity test an unticked row would never get its box.
    if (!item.data(0, Qt::CheckStateRole).isValid() || item.checkState(0) != state)
        item.setCheckState(0, state);
}

// One frame of the list: the target takes the source's displaced geometry as a
// new structure, without results, picks, notes or calculation options.
void CopyFrame(const CMolecule& source, CMolecule& target)
{
    target.CopyGeometry(source);
    target.m_geometry.m_calculations.SetDefaults();
    target.ClearCalculationOptions();
    // Reset before the change drops the modes, so that the copy keeps the
    // displaced positions instead of going back to rest.
    target.m_geometry.m_vibrationMode = 0;
    target.MarkStructureChanged();
    target.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
    target.m_geometry.m_notes.clear();
    target.UpdateView();
}

} // namespace

CSpectraIRWidget::CSpectraIRWidget() : QWidget(nullptr)
{
    m_pList = new QTreeWidget(this);
    m_pList->setColumnCount(3);
    m_pList->setHeaderLabels({tr("Frequency"), tr("Type"), tr("Intensity")});
    QHeaderView* pHeader = m_pList->header();
    pHeader->setStretchLastSection(false);
    pHeader->resizeSection(0, 120);
    pHeader->resizeSection(1, 60);
    pHeader->resizeSection(2, 60);
    // Rows are matched to modes by position, row 0 being mode 1, so a sorted list would mix them
    // up.
    m_pList->setSortingEnabled(false);
    m_pList->setRootIsDecorated(false);
    // The last section does not stretch, so the header length is the sum 120 + 60 + 60 = 240; the
    // 4 added leave a little room beside the columns.
    m_pList->setMinimumWidth(pHeader->length() + 4);
    // The slot listens for clicks rather than item changes, so ticks set by the code do not come
    // back as user input.
    connect(m_pList, &QTreeWidget::itemClicked, this, &CSpectraIRWidget::listItemClicked);

    auto* pAnimationBox = new QGroupBox(this);
    m_pAmplitudeLabel = new QLabel(tr("Amplitude"), pAnimationBox);
    m_pAmplitudeEdit = new QLineEdit(pAnimationBox);
    m_pStepsLabel = new QLabel(tr("Steps:"), pAnimationBox);
    m_pStepsEdit = new QLineEdit(pAnimationBox);
    m_pMakeListButton = MakeButton(tr("Make List"), pAnimationBox);
    auto* pGrid = new QGridLayout(pAnimationBox);
    pGrid->addWidget(m_pAmplitudeLabel, 0, 0, Qt::AlignRight);
    pGrid->addWidget(m_pAmplitudeEdit, 0, 1, Qt::AlignCenter);
    pGrid->addWidget(m_pStepsLabel, 1, 0, Qt::AlignRight);
    pGrid->addWidget(m_pStepsEdit, 1, 1, Qt::AlignCenter);
    pGrid->addWidget(m_pMakeListButton, 2, 0, 1, 2, Qt::AlignCenter);
    connect(m_pAmplitudeEdit, &QLineEdit::editingFinished, this,
            &CSpectraIRWidget::amplitudeEditingFinished);
    connect(m_pStepsEdit, &QLineEdit::editingFinished, this,
            &CSpectraIRWidget::stepsEditingFinished);
    connect(m_pMakeListButton, &QPushButton::clicked, this, &CSpectraIRWidget::makeListClicked);

    auto* pSpectrumBox = new QGroupBox(tr("IR Spectrum:"), this);
    m_pComputedButton = MakeButton(tr("Delete Computed"), pSpectrumBox);
    m_pExperimentalButton = MakeButton(tr("Delete Experimental"), pSpectrumBox);
    auto* pButtons = new QVBoxLayout(pSpectrumBox);
    pButtons->addWidget(m_pComputedButton);
    pButtons->addWidget(m_pExperimentalButton);
    connect(m_pComputedButton, &QPushButton::clicked, this, &CSpectraIRWidget::computedClicked);
    connect(m_pExperimentalButton, &QPushButton::clicked, this,
            &CSpectraIRWidget::experimentalClicked);

    auto* pColumn = new QVBoxLayout;
    pColumn->addWidget(pAnimationBox);
    pColumn->addWidget(pSpectrumBox);
    auto* pLayout = new QHBoxLayout(this);
    pLayout->addWidget(m_pList);
    pLayout->addLayout(pColumn);
}

// May be called at any time, also on each animation tick. Passing false keeps text the user is
// still typing.
void CSpectraIRWidget::Update()
{
    FillList(FocusMolecule());
    UpdateAnimationFields(false);
    UpdateComputedButton();
    UpdateExperimentalButton();
}

// Existing rows are reused and only the difference in number is added or removed, so selection and
// scroll position can survive a refresh. A null molecule gives a count of 0 and empties the list.
void CSpectraIRWidget::FillList(const CMolecule* pMolecule)
{
    const QSignalBlocker blocker(m_pList);
    const int count =
        pMolecule != nullptr ? static_cast<int>(pMolecule->m_geometry.m_modes.LastIndex()) : 0;
    if (pMolecule != nullptr) {
        const CModeList& modes = pMolecule->m_geometry.m_modes;
        const bool movable = modes.HasDisplacements();
        const int animated = pMolecule->m_geometry.m_vibrationMode;
        for (int row = 0; row < count; ++row) {
            QTreeWidgetItem* pItem = m_pList->topLevelItem(row);
            if (pItem == nullptr) {
                pItem = new QTreeWidgetItem(m_pList);
                // The row number kept here is what a click is translated from. The flags leave out
                // user checking, so Qt does not toggle the box itself and listItemClicked alone
                // decides about it.
                pItem->setData(0, Qt::UserRole, row);
                pItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            }
            const size_t mode = static_cast<size_t>(row) + 1;
            SetText(*pItem, 0, FrequencyText(modes.Name(mode)));
            // Without displacements no row is ticked, whatever mode is stored. Otherwise row 2 is
            // ticked when mode 3 is animated.
            SetCheck(*pItem, movable && animated == row + 1);
            SetText(*pItem, 1, QString::fromLatin1(modes.Label(mode)));
            SetText(*pItem, 2, IntensityText(modes.Intensity(mode)));
        }
    }
    // Drops the surplus when the previous molecule had more modes. Taking an item out passes its
    // ownership to the caller, hence the delete.
    while (m_pList->topLevelItemCount() > count)
        delete m_pList->takeTopLevelItem(m_pList->topLevelItemCount() - 1);
}

void CSpectraIRWidget::UpdateAnimationFields(bool rewrite)
{
    const CMolecule* pMolecule = FocusMolecule();
    const bool animated = pMolecule != nullptr && pMolecule->m_geometry.m_vibrationMode != 0;
    for (QWidget* pWidget : std::initializer_list<QWidget*>{
             m_pAmplitudeLabel, m_pAmplitudeEdit, m_pStepsLabel, m_pStepsEdit, m_pMakeListButton})
        pWidget->setEnabled(animated);
    if (!animated) {
        m_pAmplitudeEdit->clear();
        m_pStepsEdit->clear();
        return;
    }
    // A refresh of every animation tick leaves a field the user is typing in
    // alone; finishing the edit rewrites it.
    const QString amplitude =
        QString::asprintf("%.3f ", pMolecule->m_geometry.m_vibrationAmplitude) + kAngstrom;
    // setText clears the modified flag, so after a forced rewrite the normal refreshes follow the
    // molecule again.
    if (rewrite || !m_pAmplitudeEdit->isModified())
        m_pAmplitudeEdit->setText(amplitude);
    if (rewrite || !m_pStepsEdit->isModified())
        m_pStepsEdit->setText(QString::number(pMolecule->m_geometry.m_vibrationFrames));
}

void CSpectraIRWidget::UpdateComputedButton()
{
    const CMolecule* pMolecule = FocusMolecule();
    if (pMolecule == nullptr) {
        m_pComputedButton->setText(tr("Draw Calculated"));
        m_pComputedButton->setEnabled(false);
        return;
    }
    // The wording follows the presence of the curve, the enabling below follows the mode list; the
    // two are decided independently.
    m_pComputedButton->setText(FindCurve(kComputedKey) != nullptr ? tr("Delete Calculated")
                                                                  : tr("Draw Calculated"));
    m_pComputedButton->setEnabled(pMolecule->m_geometry.m_modes.LastIndex() != 0);
}

void CSpectraIRWidget::UpdateExperimentalButton()
{
    if (FocusMolecule() == nullptr) {
        m_pExperimentalButton->setText(tr("Draw Experimental"));
        m_pExperimentalButton->setEnabled(false);
        return;
    }
    // A running retrieval takes precedence over the curve test, so the button reads "Scanning..."
    // even if a curve exists.
    if (m_scanning)
        m_pExperimentalButton->setText(tr("Scanning..."));
    else
        m_pExperimentalButton->setText(FindCurve(kExperimentalKey) != nullptr
                                           ? tr("Delete Experimental")
                                           : tr("Draw Experimental"));
    m_pExperimentalButton->setEnabled(true);
}

// Looked up afresh on each call instead of being kept, so no pointer outlives a plot that was
// deleted or a change of document.
CPlot* CSpectraIRWidget::FindPlot() const
{
    return FindSpectrumPlot(CurrentDocument(), IRFamily());
}

CPlotCurve* CSpectraIRWidget::FindCurve(const std::string& key) const
{
    return FindSpectrumCurve(FindPlot(), key);
}

CPlot* CSpectraIRWidget::NewPlot(const std::string& xKey, const std::string& title)
{
    CQuorDoc* pDocument = CurrentDocument();
    if (pDocument == nullptr)
        return nullptr;
    // The title is set on a local copy, so the general IR family keeps its own.
    CSpectrumFamily family = IRFamily();
    family.m_title = title;
    return NewSpectrumPlot(*pDocument, family, xKey);
}

// The callback relabels the button from m_scanning, which lets the label change while the
// retrieval is still under way.
bool CSpectraIRWidget::RetrieveExperimental()
{
    return RetrieveExperimentalSpectrum(IRSource(), *this, m_scanning,
                                        [this] { UpdateExperimentalButton(); });
}

// Works as a switch for the clicked mode and reacts only in the first column, where the box is. A
// focus molecule implies a document, so pDocument needs no test of its own.
void CSpectraIRWidget::listItemClicked(QTreeWidgetItem* pItem, int column)
{
    CQuorDoc* pDocument = CurrentDocument();
    CMolecule* pMolecule = FocusMolecule();
    if (pMolecule == nullptr || !pMolecule->m_geometry.m_modes.HasDisplacements() ||
        pItem == nullptr || column != 0)
        return;
    bool ok = false;
    // Rows count from 0 and modes from 1, so row 4 gives mode 5. An item without a stored row
    // fails the conversion and is ignored.
    const int mode = pItem->data(0, Qt::UserRole).toInt(&ok) + 1;
    if (!ok)
        return;
    if (mode == pMolecule->m_geometry.m_vibrationMode) {
        pItem->setCheckState(0, Qt::Unchecked);
        pMolecule->SetVibration(0);
    } else {
        // The row ticked before is not unticked here; FillList does that on the next refresh,
        // since it compares each row with the animated mode.
        pItem->setCheckState(0, Qt::Checked);
        pMolecule->SetVibration(mode);
        if (CDocumentWindow* pWindow = CQuorSession::MainWindow())
            pWindow->RestartAnimation();
    }
    pDocument->UpdateMainWindow();
}

void CSpectraIRWidget::amplitudeEditingFinished()
{
    CMolecule* pMolecule = FocusMolecule();
    if (pMolecule == nullptr)
        return;
    QString text = m_pAmplitudeEdit->text();
    // The field shows the unit after the number, which would make the conversion fail if it
    // stayed.
    text.remove(kAngstrom, Qt::CaseInsensitive);
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Zero and negative input become 0.1, so "-2" is stored as 0.1. Text, infinity and NaN leave
    // the old amplitude, which the forced rewrite below puts back into the field.
    if (ok && std::isfinite(value))
        pMolecule->m_geometry.m_vibrationAmplitude = value > 0.0 ? value : kSmallestAmplitude;
    UpdateAnimationFields(true);
}

void CSpectraIRWidget::stepsEditingFinished()
{
    CMolecule* pMolecule = FocusMolecule();
    if (pMolecule == nullptr)
        return;
    bool ok = false;
    const int value = m_pStepsEdit->text().trimmed().toInt(&ok, 10);
    if (ok) {
        // An entry of 2 is raised to 4. The phase returns to 0 so that the animation starts its
        // cycle afresh with the new step count.
        pMolecule->m_geometry.m_vibrationFrames = std::max(value, kFewestSteps);
        pMolecule->m_geometry.m_vibrationPhase = 0.0;
    }
    UpdateAnimationFields(true);
}

void CSpectraIRWidget::makeListClicked()
{
    CMolecule* pSource = FocusMolecule();
    if (pSource == nullptr || g_pSession == nullptr)
        return;
    // A document may hold any frame count; below 2 there is no step.
    const int frames = std::max(pSource->m_geometry.m_vibrationFrames, 2);
    // Both ends of the half turn are included, so n frames have n - 1 steps. With 5 frames the
    // step is pi/4 and the phases run pi/2, 3pi/4, pi, 5pi/4, 3pi/2.
    const double step = kPi / (frames - 1);
    CQuorDoc* pList = g_pSession->NewDocument();
    if (pList == nullptr || pList->GetFocus() == nullptr)
        return;
    pList->m_globalCalc = 1;
    pList->m_globalSurf = 1;
    pList->m_globalModel = 1;
    pList->m_coupled = 1;
    for (int i = 0; i < frames; ++i) {
        // The first frame goes into the molecule the new document already has. Later ones are
        // created and given the focus, with names counted from 1, so i = 1 makes "M0002".
        CMolecule* pTarget = pList->GetFocus();
        if (i > 0) {
            std::string name;
            pTarget = pList->NewMolecule(-1, FormatString(name, "M%04d", i + 1), false);
            pList->SetFocusMolecule(pTarget, true);
        }
        (void)pSource->AnimateVibration(i * step + kHalfPi);
        // The source itself is moved to each phase, so it has to be copied before the next round
        // moves it on.
        CopyFrame(*pSource, *pTarget);
    }
    // Title and window are brought up to date once, after all frames exist, instead of for each
    // one.
    pList->UpdateWindowTitle(false);
    pList->UpdateMainWindow();
}

void CSpectraIRWidget::computedClicked()
{
    CSpectrumCurveStyle style;
    style.m_fitType = 11; // Lorentzian bands of the curve's own width
    style.m_minimum = 0.0;
    style.m_precision = 3;
    if (ToggleComputedSpectrum(IRFamily(), style))
        UpdateComputedButton();
}

void CSpectraIRWidget::experimentalClicked()
{
    ToggleExperimentalSpectrum(IRFamily(), [this] { return RetrieveExperimental(); });
    // The label is refreshed whatever the toggle achieved, so it also returns to the right wording
    // after a retrieval that brought no curve.
    UpdateExperimentalButton();
}
