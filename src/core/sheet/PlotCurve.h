#pragma once

#include "core/sheet/PlotAxis.h"

#include <cstdint>
#include <string>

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
    void PrepareRange(int row, int count, const double* pX, const double* pY,
                      const double* pErrors, CPlotAxis& xAxis);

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

    int m_fitType = 1;      // fit kind 0..12
    int m_lineWidth = 2;    // pixels
    int m_markerStyle = 1;  // 0 none, 1 square, 2 disc, 3 diamond, 4 triangle, 5 plus, 6 bar
    double m_fwhh = 4.0;    // band width of the broadened spectra, x units; 0 or less: sticks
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
