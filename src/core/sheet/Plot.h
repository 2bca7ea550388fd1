#pragma once

#include "core/model/Entity.h"
#include "core/sheet/DataMatrix.h"
#include "core/sheet/PlotAxis.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CCard;
class CPlotCurve;
class CStream;

// A chart standing in the 3-D view beside the molecules: a box with an X axis
// (and, in a three-dimensional plot, a Y axis) in which its curves, its
// children, show spreadsheet columns.  The plot owns its placement, its two
// axes and its row filter; the document's chart definitions own the plot and
// its curves.  Data values, labels and axis ranges are refilled before every
// drawing; the records keep names, placement and style.
class CPlot : public CEntity
{
public:
    explicit CPlot(const std::string& name, int32_t pick = 0);
    // The child list is a plain copy that the duplicating code re-points.
    CPlot(const CPlot& other);
    ~CPlot() override = default;

    // Half the box's extent along x, y and z in plot units.
    double GetHalfWidth() const { return m_xAxis.m_length / 2.0; }
    double GetHalfHeight() const;
    double GetHalfDepth() const;
    // The frame colour: "Pick Color" while picked, else the own colour, else "Plot".
    uint32_t GetColor() const;
    // How far the box reaches from the view origin, in view units.
    double GetViewRadius() const;
    // The curve number 0..6 its curves use least, the lowest on ties.
    int NextCurveIndex() const;
    // Scale and Rotate act about the box centre; Rotate only on a
    // three-dimensional plot, or on a flat one while m_rotationAllowed is 1.
    // The rotation is column-major.
    void Scale(double factor);
    void Rotate(const double rotation[16]);
    void Translate(double dx, double dy);
    // Makes the plot smaller about its centre, never larger, until its box
    // and a margin of `margin` plot units around it (room for the labels and
    // titles of its axes) lie within halfWidth of the eye's axis across the
    // view.  False when it did so already, or when its centre lies outside.
    bool ShrinkToWidth(double halfWidth, double margin);
    // Pans the X axis by 100 v.
    void ShiftXRange(double v);

    // Draws the plot in eye space by its own transform, highlighting the
    // spreadsheet row `row` (-1: none): style 0 two-dimensional, style 1
    // three-dimensional, any other style nothing.  Needs a current OpenGL
    // context and the data matrices filled; leaves lighting off, the clip
    // planes off and the name stack as it found it (PlotDrawing.cpp).
    void Draw(int row);
    void Draw2D(int row);
    void Draw3D(int row);
    // The axes of the box.
    void DrawFrame();
    // The highlight sphere at a point of the plot's frame.
    void DrawMarker(double x, double y, double z) const;

    // Style 0 writes record 0xBD000130, style 1 record 0xBD000131, any other
    // style nothing.  False when a write fails.
    [[nodiscard]] bool Write(CStream& stream) const;
    // The payloads of records 0xBD000131 and 0xBD000130 just read into the
    // card; `curves` are those read before from the same stream, indexed by
    // serial.  False for a reference that is not to one of them or an
    // embedded axis length that does not fit the record.
    bool Read(CCard& card, const std::vector<std::unique_ptr<CPlotCurve>>& curves);
    bool ReadSingleAxis(CCard& card, const std::vector<std::unique_ptr<CPlotCurve>>& curves);

    // Column-major placement of the box: columns 0-2 its x, y and z
    // directions (their lengths the scale), elements 12-14 its centre.
    std::array<double, 16> m_transform{5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1};
    int32_t m_plotStyle = 0; // 0 two-dimensional, 1 three-dimensional
    int32_t m_axisSide = 0;  // the curves' axes at the -X (0) or +X (1) end
    int32_t m_showGrid = 1;
    CPlotAxis m_xAxis{""};   // the X value of every spreadsheet row
    CPlotAxis m_yAxis{""};   // the Y axis of a three-dimensional plot
    CDataMatrix m_filter;    // a row whose value is exactly 0.0 is hidden
    int m_highlightRow = -1; // the row drawn highlighted; -1 none
    // 1 lets Rotate turn a flat plot, for one placement call; not saved.
    int32_t m_rotationAllowed = 0;

private:
    const CPlotAxis* FirstCurveAxis() const;
    void PutChildRefs(CCard& card) const;
    bool ReadChildRefs(CCard& card, const std::vector<std::unique_ptr<CPlotCurve>>& curves);
    // M := T(p) . change . T(-p) . M with p the box centre.
    void ApplyAboutCentre(const double change[16]);
};

// Redraws the plot with that row's point highlighted (-1: none).
void HighlightPlotPoint(CPlot& plot, int index);
