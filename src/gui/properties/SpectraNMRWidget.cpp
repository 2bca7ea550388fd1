/*
 * Runs four toggle buttons that draw or delete the computed and the experimental stick spectrum of
 * hydrogen (nucleus 1) and carbon (nucleus 6). The click slots pass the nucleus to ToggleComputed
 * or ToggleExperimental, which delete the curve if the plot has it and otherwise find or create
 * the plot and call AddCurve. Plots and curves are looked up from the current document each time,
 * so no pointer to them outlives a call. The state kept between calls is m_scanning, which marks a
 * running retrieval and is read when the experimental button's text is set.
 */
#include "gui/properties/SpectraNMRWidget.h"

#include "core/molecule/Molecule.h"
#include "core/sheet/Plot.h"
#include "core/sheet/PlotCurve.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/SpectrumPlots.h"
#include "gui/properties/SpectrumRetrieval.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Shifts closer than this are one stick, as the drawing merges them.
constexpr double kSameShift = 0.02;
// Added to the stick count, so the tallest stick ends below the top of the axis: 3 equal shifts
// give an axis up to 3.2.
constexpr double kHeadroom = 0.2;
constexpr int kLorentzian = 11;

CQuorDoc* CurrentDocument()
{
    return CQuorSession::CurrentDocument();
}

// The nucleus number is part of the property name: 1 gives "NMR_SHIFTS_1", 6 gives "NMR_SHIFTS_6".
std::string ShiftsKey(int nucleus)
{
    return "NMR_SHIFTS_" + std::to_string(nucleus);
}

QPushButton* MakeButton(const QString& text, QWidget* pParent)
{
    auto* pButton = new QPushButton(text, pParent);
    // Qt makes push buttons in a dialog auto-default, so Enter could press one; both flags are
    // cleared to rule that out.
    pButton->setDefault(false);
    pButton->setAutoDefault(false);
    return pButton;
}

// Moves two existing buttons into a titled box. The box becomes their parent and deletes them, and
// as the box is itself a child of pParent, the widget's button pointers stay valid as long as the
// widget does.
QGroupBox* MakeBox(const QString& title, QPushButton* pComputed, QPushButton* pExperimental,
                   QWidget* pParent)
{
    auto* pBox = new QGroupBox(title, pParent);
    pComputed->setParent(pBox);
    pExperimental->setParent(pBox);
    auto* pLayout = new QVBoxLayout(pBox);
    pLayout->addWidget(pComputed);
    pLayout->addWidget(pExperimental);
    return pBox;
}

// The largest number of shifts that fall on one stick.
int TallestStick(const double* pShifts, int count)
{
    // Each entry holds the shift that opened the stick and the number of shifts on it. The
    // position never moves when others join, so the result can depend on input order. For 1.00,
    // 1.01, 1.025 the second joins the first (0.01 apart), but the third is 0.025 from 1.00 and
    // opens its own stick, although it is only 0.015 from 1.01: the tallest is 2.
    std::vector<std::pair<double, int>> sticks;
    for (int i = 0; i < count; ++i) {
        const double shift = pShifts[i];
        auto joined = std::find_if(sticks.begin(), sticks.end(), [shift](const auto& stick) {
            return std::fabs(stick.first - shift) < kSameShift;
        });
        if (joined != sticks.end())
            ++joined->second;
        else
            sticks.emplace_back(shift, 1);
    }
    // Stays 0 for an empty input, in which case pShifts may be null because the loop above never
    // reads it.
    int tallest = 0;
    for (const auto& stick : sticks)
        tallest = std::max(tallest, stick.second);
    return tallest;
}

} // namespace

CSpectraNMRWidget::CSpectraNMRWidget() : QWidget(nullptr)
{
    m_pHComputedButton = MakeButton(tr("Delete Calculated"), this);
    m_pHExperimentalButton = MakeButton(tr("Delete Experimental"), this);
    m_pCComputedButton = MakeButton(tr("Delete Calculated"), this);
    m_pCExperimentalButton = MakeButton(tr("Delete Experimental"), this);
    // The escapes are superscript digits, so the titles show the mass numbers 1 and 13, while the
    // code selects a nucleus by its atomic number, 1 or 6.
    QGroupBox* pHBox = MakeBox(QStringLiteral("\u00B9H Spectrum:"), m_pHComputedButton,
                               m_pHExperimentalButton, this);
    QGroupBox* pCBox = MakeBox(QStringLiteral("\u00B9\u00B3C Spectrum:"), m_pCComputedButton,
                               m_pCExperimentalButton, this);
    connect(m_pHComputedButton, &QPushButton::clicked, this, &CSpectraNMRWidget::hComputedClicked);
    connect(m_pHExperimentalButton, &QPushButton::clicked, this,
            &CSpectraNMRWidget::hExperimentalClicked);
    connect(m_pCComputedButton, &QPushButton::clicked, this, &CSpectraNMRWidget::cComputedClicked);
    connect(m_pCExperimentalButton, &QPushButton::clicked, this,
            &CSpectraNMRWidget::cExperimentalClicked);

    auto* pColumn = new QVBoxLayout;
    pColumn->addStretch(10);
    pColumn->addWidget(pHBox);
    pColumn->addWidget(pCBox);
    auto* pLayout = new QHBoxLayout(this);
    pLayout->addStretch(10);
    pLayout->addLayout(pColumn);
}

// Any nucleus other than 1 selects the carbon button, so callers must pass 1 or 6.
QPushButton* CSpectraNMRWidget::ComputedButton(int nucleus) const
{
    return nucleus == 1 ? m_pHComputedButton : m_pCComputedButton;
}

QPushButton* CSpectraNMRWidget::ExperimentalButton(int nucleus) const
{
    return nucleus == 1 ? m_pHExperimentalButton : m_pCExperimentalButton;
}

// The computed buttons are enabled only if the focus molecule has shifts for their nucleus. With a
// document but no focus molecule they keep their last state, and a click then returns early in
// ToggleComputed. The experimental buttons depend on the document alone and are handled in
// UpdateExperimentalButton.
void CSpectraNMRWidget::Update()
{
    CQuorDoc* pDocument = CurrentDocument();
    if (pDocument == nullptr) {
        m_pHComputedButton->setEnabled(false);
        m_pCComputedButton->setEnabled(false);
    } else if (pDocument->GetFocus() != nullptr) {
        m_pHComputedButton->setEnabled(FocusHasProperty(pDocument, ShiftsKey(1)));
        m_pCComputedButton->setEnabled(FocusHasProperty(pDocument, ShiftsKey(6)));
    }
    for (int nucleus : {1, 6}) {
        UpdateComputedButton(nucleus);
        UpdateExperimentalButton(nucleus);
    }
}

void CSpectraNMRWidget::UpdateComputedButton(int nucleus)
{
    ComputedButton(nucleus)->setText(FindCurve(nucleus, false) != nullptr ? tr("Delete Calculated")
                                                                          : tr("Draw Calculated"));
}

void CSpectraNMRWidget::UpdateExperimentalButton(int nucleus)
{
    const bool document = CurrentDocument() != nullptr;
    // Both experimental buttons are enabled or disabled on every call, but only the one of the
    // given nucleus gets a new text.
    m_pHExperimentalButton->setEnabled(document);
    m_pCExperimentalButton->setEnabled(document);
    QString text;
    // No nucleus is 0, so an idle widget never matches here. During a retrieval, a refresh from
    // elsewhere keeps the scanning text instead of replacing it.
    if (m_scanning == nucleus)
        text = tr("Scanning...");
    else
        text = FindCurve(nucleus, true) != nullptr ? tr("Delete Experimental")
                                                   : tr("Draw Experimental");
    ExperimentalButton(nucleus)->setText(text);
}

CPlot* CSpectraNMRWidget::FindPlot(int nucleus) const
{
    return FindSpectrumPlot(CurrentDocument(), NMRFamily(nucleus));
}

CPlotCurve* CSpectraNMRWidget::FindCurve(int nucleus, bool experimental) const
{
    const CSpectrumFamily family = NMRFamily(nucleus);
    return FindSpectrumCurve(FindPlot(nucleus),
                             experimental ? family.m_experimentalKey : family.m_computedKey);
}

CPlot* CSpectraNMRWidget::NewPlot(int nucleus, bool experimental)
{
    CQuorDoc* pDocument = CurrentDocument();
    if (pDocument == nullptr)
        return nullptr;
    const CSpectrumFamily family = NMRFamily(nucleus);
    // The x key differs by kind: an experimental plot starts with the experimental spectrum's own
    // key, a computed one with the key of the computed shifts.
    return NewSpectrumPlot(*pDocument, family,
                           experimental ? family.m_experimentalKey : family.m_computedXKey);
}

bool CSpectraNMRWidget::HasExperimental(int nucleus) const
{
    return FocusHasProperty(CurrentDocument(), NMRFamily(nucleus).m_experimentalKey);
}

double CSpectraNMRWidget::PrepareIntensities(int nucleus, CMolecule& molecule)
{
    const CSpectrumFamily family = NMRFamily(nucleus);
    int32_t rows = 0;
    int32_t columns = 0;
    const std::vector<double>* pShifts =
        molecule.m_properties.GetValues(family.m_computedXKey, rows, columns);
    const int count = pShifts != nullptr ? columns : 0;
    // The height comes from how many shifts coincide, not from stored intensities. Without shifts
    // the count is 0 and the result is just the headroom, 0.2.
    const double height = TallestStick(count > 0 ? pShifts->data() : nullptr, count) + kHeadroom;
    int32_t heightRows = 0;
    int32_t heightColumns = 0;
    // Heights already stored are left alone, so repeated calls do not overwrite them. Otherwise
    // one row of ones is written, one per shift, with at least one entry even when there are no
    // shifts.
    if (!molecule.m_properties.GetDimensions(family.m_computedKey, heightRows, heightColumns)) {
        const std::vector<double> ones(static_cast<size_t>(std::max(count, 1)), 1.0);
        molecule.m_properties.SetValues(family.m_computedKey, 1, static_cast<int32_t>(ones.size()),
                                        ones.data());
    }
    return height;
}

bool CSpectraNMRWidget::RetrieveExperimental(int nucleus)
{
    if (CurrentDocument() == nullptr)
        return false;
    // An experimental spectrum already held by the focus molecule counts as success without a new
    // retrieval.
    if (HasExperimental(nucleus))
        return true;
    bool read = false;
    {
        m_scanning = nucleus;
        // Resets the mark however the block is left. The block must close before the last
        // UpdateExperimentalButton, or the button would still read "Scanning...".
        const auto scanned = qScopeGuard([this] { m_scanning = 0; });
        UpdateExperimentalButton(nucleus);
        read = RetrieveReferenceSpectra(NMRSource(nucleus), *this);
    }
    UpdateExperimentalButton(nucleus);
    return read;
}

// Needs a current document, which is dereferenced untested; both callers have checked for one. The
// axis covers all molecules, not just the focus: tallest sticks of 3 and 1 give 3.2 and 1.2, so
// the maximum is 3.2. The loop also runs for an experimental curve, so the computed shifts set
// that axis too and missing stick heights are stored on the way.
void CSpectraNMRWidget::AddCurve(CPlot& plot, int nucleus, bool experimental)
{
    CQuorDoc& document = *CurrentDocument();
    double tallest = 0.0;
    for (int i = 0; i < document.MoleculeCount(); ++i)
        tallest = std::max(tallest, PrepareIntensities(nucleus, *document.GetMolecule(i)));
    const CSpectrumFamily family = NMRFamily(nucleus);
    CSpectrumCurveStyle style;
    style.m_computed = !experimental;
    style.m_fitType = kLorentzian;
    style.m_fwhh = 0.0; // sticks
    style.m_minimum = 0.0;
    style.m_maximum = tallest;
    AddSpectrumCurve(document, plot, experimental ? family.m_experimentalKey : family.m_computedKey,
                     style);
}

void CSpectraNMRWidget::ToggleComputed(int nucleus)
{
    CQuorDoc* pDocument = CurrentDocument();
    if (pDocument == nullptr || pDocument->GetFocus() == nullptr)
        return;
    const CSpectrumFamily family = NMRFamily(nucleus);
    CPlot* pPlot = FindPlot(nucleus);
    if (CPlotCurve* pCurve = FindSpectrumCurve(pPlot, family.m_computedKey)) {
        RemoveSpectrumCurve(*pDocument, *pPlot, *pCurve, family.m_experimentalKey);
        return;
    }
    if (pPlot == nullptr)
        pPlot = NewPlot(nucleus, false);
    if (pPlot == nullptr)
        return;
    // Set for a plot that already existed as well, because one created for the experimental
    // spectrum has the experimental key on its x axis.
    pPlot->m_xAxis.m_data.m_name = family.m_computedXKey;
    AddCurve(*pPlot, nucleus, false);
}

void CSpectraNMRWidget::ToggleExperimental(int nucleus)
{
    CQuorDoc* pDocument = CurrentDocument();
    if (pDocument == nullptr || pDocument->GetFocus() == nullptr)
        return;
    const CSpectrumFamily family = NMRFamily(nucleus);
    CPlot* pPlot = FindPlot(nucleus);
    if (CPlotCurve* pCurve = FindSpectrumCurve(pPlot, family.m_experimentalKey)) {
        RemoveSpectrumCurve(*pDocument, *pPlot, *pCurve, family.m_computedKey);
        return;
    }
    // The current document may have changed while the retrieval ran, so the pointer taken before
    // it is compared first; nothing is drawn into a document other than the one clicked in.
    if (!RetrieveExperimental(nucleus) || CurrentDocument() != pDocument)
        return;
    // The downloads ran an event loop: the plots are looked up again.
    pPlot = FindPlot(nucleus);
    if (pPlot == nullptr)
        pPlot = NewPlot(nucleus, true);
    if (pPlot != nullptr)
        AddCurve(*pPlot, nucleus, true);
}

// The clicked signal carries no nucleus, so each button has its own slot that supplies the number.
void CSpectraNMRWidget::hComputedClicked()
{
    ToggleComputed(1);
}

void CSpectraNMRWidget::hExperimentalClicked()
{
    ToggleExperimental(1);
}

void CSpectraNMRWidget::cComputedClicked()
{
    ToggleComputed(6);
}

void CSpectraNMRWidget::cExperimentalClicked()
{
    ToggleExperimental(6);
}
