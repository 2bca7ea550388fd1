#pragma once

// The spectrum plots of the current document, shared by the IR, NMR and
// UV-vis widgets: a family of spectra names its plot by the X axis's column
// and its curves by their columns, and places a new plot its own way.  A
// spectrum plot is an ordinary plot of the document's charts; its values come
// from the focus molecule's property archive under those column names.
#include <functional>
#include <limits>
#include <string>

class CPlot;
class CPlotCurve;
class CQuorDoc;

// How a family's plot turns when it is made.
enum class SpectrumTurn
{
    None,
    AboutZ, // x and y reversed
    AboutY  // x and z reversed
};

struct CSpectrumFamily
{
    std::string m_computedXKey;    // the X column of a plot with a computed curve
    std::string m_computedKey;     // the computed curve's column
    std::string m_experimentalKey; // the experimental curve's two-row column
    std::string m_title;           // the X axis's title
    double m_minimum = 0.0;        // the X axis's range
    double m_maximum = 0.0;
    int m_tics = 4;
    int m_precision = 0; // 0: the axis keeps its default
    double m_labelSize = 0.15;
    bool m_yAxisAtFarEnd = false;
    SpectrumTurn m_turn = SpectrumTurn::None;
    double m_shiftY = 0.0;
};

// The families; the nucleus is the atomic number, 1 or 6.
CSpectrumFamily IRFamily();
CSpectrumFamily UVvisFamily();
CSpectrumFamily NMRFamily(int nucleus);

// What a new spectrum curve gets beyond the settings every one gets.
struct CSpectrumCurveStyle
{
    bool m_computed = true; // titled "Calculated", else "Experimental"
    int m_fitType = 3;
    double m_fwhh = 4.0;
    double m_minimum = std::numeric_limits<double>::quiet_NaN(); // NaN: automatic
    double m_maximum = std::numeric_limits<double>::quiet_NaN();
    int m_precision = 0; // 0: the axis default
    int m_scale = 0;     // 1 logarithmic
};

// An experimental curve joining its points, otherwise as a new curve is.
CSpectrumCurveStyle PointToPointStyle();

// The first plot of the document's plot list whose X column is one of the
// family's; null without a document.
CPlot* FindSpectrumPlot(const CQuorDoc* pDocument, const CSpectrumFamily& family);
// The first child of the plot that is exactly a curve of that column; null
// without a plot.
CPlotCurve* FindSpectrumCurve(const CPlot* pPlot, const std::string& key);
// A new plot "Plot<n>" of the document, placed and labelled by the family,
// its X column xKey; made smaller when the main window's 3-D view is too
// narrow to show it whole at the family's size.
CPlot* NewSpectrumPlot(CQuorDoc& document, const CSpectrumFamily& family, const std::string& xKey);
// A new curve "Curve<n>" of the plot for the column, styled; the document
// counts as changed and the main window is refreshed.
CPlotCurve* AddSpectrumCurve(CQuorDoc& document, CPlot& plot, const std::string& key,
                             const CSpectrumCurveStyle& style);
// Deletes the curve, or the whole plot when it has no curve of the other
// column; the document counts as changed.
void RemoveSpectrumCurve(CQuorDoc& document, CPlot& plot, CPlotCurve& curve,
                         const std::string& otherKey);
// Whether the document's focus molecule holds the property; false without one.
bool FocusHasProperty(const CQuorDoc* pDocument, const std::string& key);

// The IR and UV-vis buttons, on the current document; both do nothing without
// a document or a focus molecule.  A computed spectrum drawn on the family's
// plot is deleted (with its plot when it has no experimental curve); otherwise
// it is drawn, on a new plot of the family's computed X column when the
// document has none.  The main window is refreshed.  False when nothing was
// done.
bool ToggleComputedSpectrum(const CSpectrumFamily& family, const CSpectrumCurveStyle& style);
// An experimental spectrum drawn is deleted likewise; otherwise it is drawn
// joining its points once `retrieve` has answered true with the document still
// current (the retrieval runs an event loop: the plots are looked up again).
void ToggleExperimentalSpectrum(const CSpectrumFamily& family,
                                const std::function<bool()>& retrieve);
