#pragma once

#include "core/model/Entity.h"
#include "core/sheet/DataMatrix.h"

#include <string>
#include <vector>

// One axis of a plot: the data it spans (a named matrix whose name is a
// spreadsheet column or a property key; an empty name marks the molecule
// axis) and its category labels.  A plot curve is itself an axis, the value
// axis of that curve.  Range, ticks and drawing come with the plots.
class CPlotAxis : public CEntity
{
public:
    explicit CPlotAxis(std::string name) : CEntity(std::move(name), 0) {}

    double m_length = 2.0;             // in plot units
    CDataMatrix m_data;                // the values the axis spans
    CDataMatrix m_errorData;           // a curve's per-point error values
    CDataMatrix m_markerData;          // a curve's per-point marker values
    std::vector<std::string> m_labels; // one per category
};
