#pragma once

// The plot objects of a document: plots, their curves and the fits of the
// curves.  They are entities like those of a molecule but belong to the
// document, so any molecule may pick them.  This keeps their names, links and
// placement; their data and drawing come with the spreadsheet's charts.
#include "core/model/Entity.h"
#include "core/sheet/DataMatrix.h"
#include "core/sheet/PlotAxis.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// A plot placed in the scene by a column-major 4 x 4 transform.
class CPlot : public CEntity
{
public:
    explicit CPlot(std::string name);
    // Turns the plot about its own origin: R := m . R.
    void Rotate(const double m[16]);
    void Translate(double dx, double dy);
    void Scale(double factor);
    const std::array<double, 16>& GetTransform() const { return m_transform; }
    double GetScale() const { return m_scale; }

    // ---- data: filled by the document before the plot is drawn ----
    int32_t m_plotStyle = 0;     // 0 two-dimensional, 1 three-dimensional
    CPlotAxis m_xAxis{""};       // the X value of every spreadsheet row
    CPlotAxis m_yAxis{""};       // the depth axis of a three-dimensional plot
    CDataMatrix m_filter;        // a row whose value is exactly 0.0 is hidden
    int m_highlightRow = -1;     // the row drawn highlighted; -1 none

private:
    std::array<double, 16> m_transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double m_scale = 1.0;
};

// Redraws the plot with that row's point highlighted (-1: none).
void HighlightPlotPoint(CPlot& plot, int index);

// A curve of a plot, its first parent; the curve is its own value axis.
class CPlotCurve : public CPlotAxis
{
public:
    CPlotCurve(std::string name, CPlot& plot);
    CPlot* GetPlot() const;
    // Stretches the curve's values inside its plot.
    void Scale(double factor);
    double GetScale() const { return m_scale; }

private:
    double m_scale = 1.0;
};

// A fit (regression) of a curve, its first parent.
class CPlotFit : public CEntity
{
public:
    CPlotFit(std::string name, CPlotCurve& curve);
};

class CCharts
{
public:
    // Each takes the object and answers it.
    CPlot* AddPlot(std::unique_ptr<CPlot> pPlot);
    CPlotCurve* AddCurve(std::unique_ptr<CPlotCurve> pCurve);
    CPlotFit* AddFit(std::unique_ptr<CPlotFit> pFit);

    // The plot, curve or fit of that name compared upper-cased, or null.
    CEntity* FindObject(const std::string& name) const;
    // How far the plots reach from the scene origin.
    double GetRadius() const;
    // Destroys what is marked deleted and the plots left without curves
    // unless picked.
    void Purge();
    size_t Count() const { return m_objects.size(); }

private:
    std::vector<std::unique_ptr<CEntity>> m_objects; // plots, curves and fits in order of adding
};
