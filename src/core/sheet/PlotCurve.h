#pragma once

#include "core/sheet/PlotAxis.h"

#include <cstdint>
#include <string>
#include <vector>

class CPlot;

// One data series of a plot, a child of the plot that shows it and owned by
// the document's chart definitions.  The curve is its own value axis (the y
// axis of a two-dimensional plot, the z axis of a three-dimensional one) and
// adds how it is drawn.  While m_useXAxis is set and the curve has a plot, the
// range, tick, precision, label-size, scale and reversed operations act on the
// plot's X axis instead of the curve's own.
class CPlotCurve : public CPlotAxis
{
public:
    // Joins the parent (when not null) as its child; the curve number is
    // taken modulo 7, a negative one as 0.
    CPlotCurve(const std::string& name, CEntity* pParent, const std::string& dataName, int number,
               int32_t pick);
    CPlotCurve(const CPlotCurve&) = default;
    ~CPlotCurve() override = default;

    // The first parent that is a plot; null when there is none.
    CPlot* GetPlot() const;
    void SetIndex(int number);
    int GetIndex() const { return m_index; }
    // Moves the curve along x by a drag in plot units.
    void ShiftOffset(double drag);
    void MultiplyScale(double factor) { m_xScale *= factor; }
    // The curve's axis range from a row of its data before it is drawn.
    void PrepareRange(int row, int count, const double* pX, const double* pY, const double* pErrors,
                      CPlotAxis& xAxis);

    // The packed colour: "Pick Color" while picked, else the own colour when
    // not 0, else the curve set's colour ("Curve0" .. "Curve6").
    uint32_t GetColor() const;

    // Lines through the points (PlotCurveLines.cpp).  In 2-D x maps through
    // the given X axis and y through the curve; the 3-D spline, polyline and
    // mesh take points already mapped.  Colour and line width are the caller's.
    void DrawSpline2D(int count, const double* pX, const double* pY, const CPlotAxis& xAxis) const;
    void DrawSpline3D(int count, const double* pX, const double* pY, const double* pZ) const;
    // Rows of four points each: a smooth line along every row and every column.
    void DrawSplineMesh(int count, const double* pX, const double* pY, const double* pZ) const;
    void DrawPolyline2D(int count, const double* pX, const double* pY,
                        const CPlotAxis& xAxis) const;
    void DrawPolyline3D(int count, const double* pX, const double* pY, const double* pZ) const;
    void DrawSteps2D(int count, const double* pX, const double* pY, const CPlotAxis& xAxis) const;
    void DrawSteps3D(int count, const double* pX, const double* pY, const double* pZ,
                     const CPlotAxis& xAxis, const CPlotAxis& yAxis) const;
    // The flat legend shape of m_markerStyle at the origin.
    void DrawMarker() const;

    // Markers, error bars, labels and legends (PlotCurveMarkers.cpp).  A
    // null array stands for "none".
    void DrawErrorBars2D(int count, const double* pX, const double* pY, const double* pErrors,
                         const CPlotAxis& xAxis) const;
    void DrawMarkers2D(int count, const double* pX, const double* pY, const double* pMarkerValues,
                       const CPlotAxis& xAxis) const;
    void DrawLabels2D(int count, const double* pX, const double* pY,
                      const std::vector<std::string>& labels, const CPlotAxis& xAxis) const;
    void DrawLegendMarker2D() const;
    void DrawErrorBars3D(int count, const double* pX, const double* pY, const double* pZ,
                         const double* pErrors, const CPlotAxis& xAxis,
                         const CPlotAxis& yAxis) const;
    void DrawMarkers3D(int count, const double* pX, const double* pY, const double* pZ,
                       const CPlotAxis& xAxis, const CPlotAxis& yAxis) const;
    void DrawLabels3D(int count, const double* pX, const double* pY, const double* pZ,
                      const std::vector<std::string>& labels, const CPlotAxis& xAxis,
                      const CPlotAxis& yAxis) const;
    void DrawLegendMarker3D() const;
    void DrawSolidMarker() const;
    void DrawSolidMarkerHalo() const;
    void DrawMarkerOutline() const;
    // Marker values as the marker mode uses them: 0 ramp indices 0..255 (NaN
    // for a missing value), 1 pie angles, 2 dial angles; empty for other modes.
    std::vector<double> ComputeMarkerValues(const double* pValues, int count) const;
    void DrawRampMarker(double value) const;
    void DrawPieMarker(double angle) const;
    void DrawDialMarker(double angle) const;

    // Broadened spectra of fit kinds 12 and 11 over the X axis's range: a band
    // of 4000 samples, or merged sticks when m_fwhh is not above 0.  The
    // Lorentzian answers the highest value drawn.
    // The highest value DrawLorentzianSpectrum would draw, drawing nothing.
    double LorentzianPeak(int count, const double* pX, const double* pY,
                          const CPlotAxis& xAxis) const;
    void DrawGaussianSpectrum(int count, const double* pX, const double* pY,
                              const CPlotAxis& xAxis) const;
    double DrawLorentzianSpectrum(int count, const double* pX, const double* pY,
                                  const CPlotAxis& xAxis) const;
    // Smooth lit surfaces through points in plot units: a node at every pair
    // of distinct x and y (fit kind 9) or on a 4 by 4 grid (kind 10).  Nothing
    // when the points span no area or cannot be triangulated.
    // Both surfaces go through the points with finite coordinates only and
    // answer how many others they left out.
    int DrawGridSurface(int count, const double* pX, const double* pY, const double* pZ) const;
    int DrawCoarseSurface(int count, const double* pX, const double* pY, const double* pZ) const;
    // One bicubic patch from four corners and eight tangents, 3 doubles each.
    static void DrawPatch(const double* const corners[4], const double* const tangents[8]);

    // Fits (PlotCurveFits.cpp).  Each sets m_fitText and draws; `pSigma` null
    // weighs every point 1.
    void DrawFit(int count, const double* pX, const double* pY, const double* pSigma,
                 const CPlotAxis& xAxis);
    void DrawFit3D(int count, const double* pX, const double* pY, const double* pZ,
                   const double* pSigma, const CPlotAxis& xAxis, const CPlotAxis& yAxis);
    void FitLinear(int count, const double* pX, const double* pY, const double* pSigma,
                   const CPlotAxis& xAxis);
    void FitQuadratic(int count, const double* pX, const double* pY, const double* pSigma,
                      const CPlotAxis& xAxis);
    void FitCubic(int count, const double* pX, const double* pY, const double* pSigma,
                  const CPlotAxis& xAxis);
    void FitFourier(int count, const double* pX, const double* pY, const double* pSigma,
                    const CPlotAxis& xAxis);
    void FitPotential612(int count, const double* pX, const double* pY, const double* pSigma,
                         const CPlotAxis& xAxis);
    void FitPlane(int count, const double* pX, const double* pY, const double* pZ,
                  const double* pSigma, const CPlotAxis& xAxis, const CPlotAxis& yAxis);
    // Draws the fit text centred on x = 0, line under line below `y`, moves
    // `y` down past each line and empties the text.
    void DrawFitText(double& y);

    void ResetRange() override;
    // Record 0xBD000120; false when the write fails.
    [[nodiscard]] bool Write(CStream& stream) const override;
    // The payload of a record 0xBD000120 just read into the card; false when
    // its embedded axis length does not fit the record.
    bool GetFields(CCard& card) override;
    double GetMinimum() const override;
    double GetMaximum() const override;
    void SetMinimum(double value) override;
    void SetMaximum(double value) override;
    void SetTics(int tics) override;
    void SetPrecision(int precision) override;
    void SetLabelSize(double size) override;
    int GetTics() const override;
    int GetPrecision() const override;
    double GetLabelSize() const override;
    void SetScale(int scale) override;
    int GetScale() const override;
    void SetReversed(int reversed) override;
    int IsReversed() const override;

    int m_fitType = 1;        // fit kind 0..12
    int m_lineWidth = 2;      // pixels
    int m_markerStyle = 1;    // 0 none, 1 square, 2 disc, 3 diamond, 4 triangle, 5 plus, 6 bar
    double m_fwhh = 4.0;      // band width of the broadened spectra, x units; 0 or less: sticks
    int m_labelPlacement = 0; // 3 centred below the point, else above and to the right
    double m_markerSize = 0.75;
    int m_showLabels = 0;
    int m_showSphere = 1; // markers get selection names; the selected row is marked
    int m_clip = 1;       // drawing clipped to the plot box
    int m_useXAxis = 0;   // the plot's X axis governs the range operations
    int m_markerMode = 0; // marker values as 0 colour ramp, 1 quarter pie, 2 dial
    double m_xScale = 1.0;
    double m_xOffset = 0.0;
    std::string m_fitText; // formula of the last fit drawn
    int16_t m_index = 0;   // curve number 0..6: the colour set

private:
    CPlotAxis& Governing();
    const CPlotAxis& Governing() const;
    // Fields 12 on of the record, present in all but the oldest records.
    bool GetLaterFields(CCard& card);
};

// The value as "%+.2g" formats it: 0.032 "+0.032", -1500 "-1.5e+03".
std::string FormatSignedTerm(double value);

// Second derivatives of the natural cubic spline through `count` (at least 2)
// values at unit spacing; 0, or 1 when the work space cannot be had.
int SplineSecondDerivatives(int count, const double* pValues, double* pSecond);
// The spline's value at 0 <= t < count - 1; values[k] at t = k exactly.
double SplineValue(const double* pValues, const double* pSecond, double t);
// A three-way order of doubles for sorting: -1, 0 or 1; NaN after numbers.
int CompareDoubles(const void* pFirst, const void* pSecond);
// A box with chamfered edges around the origin: inner half-width a, outer c,
// band half-height d, cap height e.
void DrawChamferedBox(double a, double c, double d, double e);
