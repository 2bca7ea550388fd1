/*
 * Draws and removes calculated and experimental spectra as curves on plots kept in the document's
 * charts. The family functions return the column names, axis range and placement of one kind of
 * spectrum; the two toggles look up a plot and curve by those names, then either remove the curve
 * or build what is lacking through NewSpectrumPlot and AddSpectrumCurve. No plot pointer is kept
 * between calls: the column names are the only link, so a family's keys must match the names under
 * which the molecule's values are stored.
 */
#include "gui/properties/SpectrumPlots.h"

#include "core/molecule/Molecule.h"
#include "core/sheet/Charts.h"
#include "core/storage/EntityClass.h"
#include "gui/common/DocumentWindow.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/view/GLWorkspace.h"

#include <cmath>

namespace {

constexpr uint32_t kChartsChanged = 0x1000;
constexpr double kXAxisLength = 7.5;
constexpr double kPlotScale = 0.5;
constexpr int kMarkerLabelsCentred = 3;
constexpr double kCurveLabelSize = 0.15;
// The room kept beside a new plot's box for the labels at its ends and the
// curve's axis title, in label heights of its X axis.
constexpr double kLabelRoom = 2.0;

// Rotates the flat plot by the diagonal matrix, allowing the turn for this call only.
void TurnPlot(CPlot& plot, SpectrumTurn turn)
{
    if (turn == SpectrumTurn::None)
        return;
    const double y = turn == SpectrumTurn::AboutZ ? -1.0 : 1.0;
    const double z = turn == SpectrumTurn::AboutY ? -1.0 : 1.0;
    // Two of the three axes change sign, which makes a half turn and not a mirror image: AboutZ
    // gives the diagonal (-1, -1, 1), AboutY gives (-1, 1, -1).
    const double rotation[16] = {-1, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
    plot.m_rotationAllowed = 1;
    plot.Rotate(rotation);
    plot.m_rotationAllowed = 0;
}

// The main window's 3-D view; null without one.
const CGLWorkspace* MainView()
{
    const CDocumentWindow* pWindow = CQuorSession::MainWindow();
    // The cast also gives null when the view widget is of another class, so callers have one null
    // test for both cases.
    return pWindow != nullptr ? qobject_cast<const CGLWorkspace*>(pWindow->ViewWidget()) : nullptr;
}

// The current document when it has a focus molecule.
CQuorDoc* FocusedDocument()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    return pDocument != nullptr && pDocument->GetFocus() != nullptr ? pDocument : nullptr;
}

} // namespace

// With a tic at both ends, 8 tics from 500 to 4000 stand 500 apart; a changed range needs a
// matching tic count to keep round labels.
CSpectrumFamily IRFamily()
{
    CSpectrumFamily family;
    family.m_computedXKey = "FREQ_VAL";
    family.m_computedKey = "IR_INTENS";
    family.m_experimentalKey = "IR_EXPERIMENTAL";
    family.m_title = "IR Spectrum";
    family.m_minimum = 500.0;
    family.m_maximum = 4000.0;
    family.m_tics = 8;
    family.m_labelSize = 0.175;
    family.m_yAxisAtFarEnd = true;
    family.m_turn = SpectrumTurn::AboutZ;
    return family;
}

CSpectrumFamily UVvisFamily()
{
    CSpectrumFamily family;
    family.m_computedXKey = "UVVIS_WAVELENGTH";
    family.m_computedKey = "UVVIS_INTENSITY";
    family.m_experimentalKey = "UVVIS_EXPERIMENTAL";
    family.m_title = "UV/Vis Spectrum";
    family.m_minimum = 200.0;
    family.m_maximum = 700.0;
    family.m_tics = 6;
    family.m_precision = 3;
    return family;
}

// Any nucleus other than 1 gets the carbon title and range, while the keys carry the number passed
// in: 6 gives "NMR_SHIFTS_6" and "NMR_EXP_6". Protons shift down by 3 and carbon up by 3, so the
// two plots do not start at the same place. The C of the carbon title is written \x43 because a
// plain C after \xB3 would be read as one more hexadecimal digit of that escape.
CSpectrumFamily NMRFamily(int nucleus)
{
    const std::string n = std::to_string(nucleus);
    const bool proton = nucleus == 1;
    CSpectrumFamily family;
    family.m_computedXKey = "NMR_SHIFTS_" + n;
    family.m_computedKey = "NMR_SHIFTS_" + n + "_INTENSITY";
    family.m_experimentalKey = "NMR_EXP_" + n;
    // The superscripts are single Latin-1 characters.
    family.m_title = proton ? "\xB9H Spectrum" : "\xB9\xB3\x43 Spectrum";
    family.m_minimum = 0.0;
    family.m_maximum = proton ? 10.0 : 225.0;
    family.m_tics = proton ? 11 : 10;
    family.m_yAxisAtFarEnd = true;
    family.m_turn = SpectrumTurn::AboutY;
    family.m_shiftY = proton ? -3.0 : 3.0;
    return family;
}

// Only the title flag differs from a default style; the fit type is set explicitly so that a new
// default in the struct would not alter experimental curves.
CSpectrumCurveStyle PointToPointStyle()
{
    CSpectrumCurveStyle style;
    style.m_computed = false;
    style.m_fitType = 3;
    return style;
}

// Both X columns must be tested, since a plot first made for an experimental curve carries the
// experimental key there until a computed curve joins it. Plots already being deleted are passed
// over, so a new curve is not added to one that is about to go.
CPlot* FindSpectrumPlot(const CQuorDoc* pDocument, const CSpectrumFamily& family)
{
    if (pDocument == nullptr)
        return nullptr;
    for (const auto& pPlot : pDocument->m_charts.m_plots) {
        const std::string& column = pPlot->m_xAxis.m_data.m_name;
        if (!pPlot->IsDeleting() &&
            (column == family.m_computedXKey || column == family.m_experimentalKey))
            return pPlot.get();
    }
    return nullptr;
}

CPlotCurve* FindSpectrumCurve(const CPlot* pPlot, const std::string& key)
{
    if (pPlot == nullptr)
        return nullptr;
    for (CEntity* pChild : pPlot->Children()) {
        // The class test has to come before the static_cast, because a plot's children need not be
        // curves.
        if (!pChild->IsClass(QV_CURVE))
            continue;
        auto* pCurve = static_cast<CPlotCurve*>(pChild);
        if (pCurve->m_data.m_name == key)
            return pCurve;
    }
    return nullptr;
}

// Scale, turn and shift are applied in that order before the axis is filled in. The fit to the
// view comes last, when the axis length and label size it depends on are set; for the IR family
// the extra room is 2.0 * 0.175 = 0.35.
CPlot* NewSpectrumPlot(CQuorDoc& document, const CSpectrumFamily& family, const std::string& xKey)
{
    CPlot* pPlot = document.m_charts.AddPlot(document.UniqueObjectName(QV_PLOT));
    pPlot->Scale(kPlotScale);
    if (family.m_yAxisAtFarEnd)
        pPlot->m_axisSide = 1;
    TurnPlot(*pPlot, family.m_turn);
    if (family.m_shiftY != 0.0)
        pPlot->Translate(0.0, family.m_shiftY);
    CPlotAxis& axis = pPlot->m_xAxis;
    axis.m_data.m_name = xKey;
    axis.m_length = kXAxisLength;
    axis.SetTics(family.m_tics);
    if (family.m_precision > 0)
        axis.SetPrecision(family.m_precision);
    axis.SetMinimum(family.m_minimum);
    axis.SetMaximum(family.m_maximum);
    axis.SetLabelSize(family.m_labelSize);
    axis.m_title = family.m_title;
    // The spectra panel, whose buttons make the plot, stands beside the 3-D
    // view and may leave it narrower than the plot's usual size: the plot is
    // then made small enough to show whole, both ends of its X axis in view.
    if (const CGLWorkspace* pView = MainView())
        pPlot->ShrinkToWidth(pView->VisibleHalfSize().m_width, kLabelRoom * family.m_labelSize);
    return pPlot;
}

// The same key may be added twice as far as this function is concerned; callers first check with
// FindSpectrumCurve that the plot has no such curve.
CPlotCurve* AddSpectrumCurve(CQuorDoc& document, CPlot& plot, const std::string& key,
                             const CSpectrumCurveStyle& style)
{
    CPlotCurve* pCurve =
        document.m_charts.NewCurve(&plot, document.UniqueObjectName(QV_CURVE), key);
    pCurve->m_markerStyle = 0;
    pCurve->m_labelPlacement = kMarkerLabelsCentred;
    pCurve->m_showSphere = 0;
    pCurve->m_hidden = 1;
    pCurve->SetLabelSize(kCurveLabelSize);
    pCurve->m_title = style.m_computed ? "Calculated" : "Experimental";
    pCurve->m_fitType = style.m_fitType;
    pCurve->m_fwhh = style.m_fwhh;
    // NaN marks a limit that was not given, and it needs isnan because NaN compares unequal even
    // to itself. Without this test the NaN would be passed on as an axis limit.
    if (!std::isnan(style.m_minimum))
        pCurve->SetMinimum(style.m_minimum);
    if (!std::isnan(style.m_maximum))
        pCurve->SetMaximum(style.m_maximum);
    if (style.m_precision > 0)
        pCurve->SetPrecision(style.m_precision);
    if (style.m_scale == 1)
        pCurve->SetScale(1);
    document.SetModified(kChartsChanged);
    document.UpdateMainWindow();
    return pCurve;
}

void RemoveSpectrumCurve(CQuorDoc& document, CPlot& plot, CPlotCurve& curve,
                         const std::string& otherKey)
{
    // A removed spectrum is a change of the document's plots like any other.
    document.SetModified(kChartsChanged);
    // The other curve is looked up before anything is deleted. With both curves drawn, only the
    // given one goes; with one drawn, its plot goes too, so no empty plot stays behind. Callers
    // should not use the curve or the plot afterwards.
    if (FindSpectrumCurve(&plot, otherKey) != nullptr)
        document.DeletePlotObject(curve);
    else
        document.DeletePlotObject(plot);
}

bool FocusHasProperty(const CQuorDoc* pDocument, const std::string& key)
{
    if (pDocument == nullptr || pDocument->GetFocus() == nullptr)
        return false;
    int32_t rows = 0;
    int32_t columns = 0;
    // Only the answer of GetDimensions matters here; the row and column counts are required by the
    // call and then dropped.
    return pDocument->GetFocus()->m_properties.GetDimensions(key, rows, columns);
}

bool ToggleComputedSpectrum(const CSpectrumFamily& family, const CSpectrumCurveStyle& style)
{
    CQuorDoc* pDocument = FocusedDocument();
    if (pDocument == nullptr)
        return false;
    CQuorDoc& document = *pDocument;
    CPlot* pPlot = FindSpectrumPlot(&document, family);
    // A null plot gives a null curve, so the plot is dereferenced in this branch only when it
    // exists.
    if (CPlotCurve* pCurve = FindSpectrumCurve(pPlot, family.m_computedKey)) {
        RemoveSpectrumCurve(document, *pPlot, *pCurve, family.m_experimentalKey);
    } else {
        if (pPlot == nullptr)
            pPlot = NewSpectrumPlot(document, family, family.m_computedXKey);
        // A plot found through its experimental key switches to the computed X column here. It is
        // still found later, as FindSpectrumPlot accepts either name.
        pPlot->m_xAxis.m_data.m_name = family.m_computedXKey;
        AddSpectrumCurve(document, *pPlot, family.m_computedKey, style);
    }
    document.UpdateMainWindow();
    return true;
}

void ToggleExperimentalSpectrum(const CSpectrumFamily& family,
                                const std::function<bool()>& retrieve)
{
    CQuorDoc* pDocument = FocusedDocument();
    if (pDocument == nullptr)
        return;
    CQuorDoc& document = *pDocument;
    CPlot* pPlot = FindSpectrumPlot(&document, family);
    if (CPlotCurve* pCurve = FindSpectrumCurve(pPlot, family.m_experimentalKey)) {
        RemoveSpectrumCurve(document, *pPlot, *pCurve, family.m_computedKey);
        // RemoveSpectrumCurve only marks the document as changed, so the refresh is done here; the
        // drawing path gets its refresh from AddSpectrumCurve.
        document.UpdateMainWindow();
        return;
    }
    // The retrieval may let the user switch or close the document. The reference is used only for
    // its address in this comparison, and nothing is drawn unless the same document is still
    // current.
    if (!retrieve() || CQuorSession::CurrentDocument() != &document)
        return;
    // The pointer found before the retrieval may be stale by now, as the plot could have been
    // deleted meanwhile, so it is replaced and not reused.
    pPlot = FindSpectrumPlot(&document, family);
    if (pPlot == nullptr)
        pPlot = NewSpectrumPlot(document, family, family.m_experimentalKey);
    AddSpectrumCurve(document, *pPlot, family.m_experimentalKey, PointToPointStyle());
}
