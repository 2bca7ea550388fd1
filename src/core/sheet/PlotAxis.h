#pragma once

#include "core/model/Entity.h"
#include "core/sheet/DataMatrix.h"

#include <string>
#include <vector>

class CCard;
class CStream;

// One axis of a chart: the data it spans (a named matrix whose name is a
// spreadsheet column or a property key; an empty name marks the molecule
// axis), the range it shows (from the data or set by the user), the map from
// a value to a coordinate along the axis (linear or base-10 logarithmic,
// optionally reversed), its ticks and labels.  A plot owns an X and a Y axis;
// a plot curve is itself an axis, the value axis of that curve, and forwards
// the range operations to its governing axis.
//
// The axis lies along x, centred on the origin, from -m_length/2 to
// +m_length/2; the ticks span it less a margin of 0.025 at each end.
class CPlotAxis : public CEntity
{
public:
    explicit CPlotAxis(std::string name, int32_t pick = 0);
    // Member-wise: each axis owns its matrices, labels and title.
    CPlotAxis(const CPlotAxis&) = default;
    ~CPlotAxis() override = default;

    // Takes the other axis's data, error data, labels, range, map and style;
    // the marker data and the title stay.
    void CopyFrom(const CPlotAxis& other);

    // Both user limits back to automatic.
    virtual void ResetRange();
    // Record 0xBD000135; false when the write fails.
    [[nodiscard]] virtual bool Write(CStream& stream) const;
    // Skips other records up to an axis record and reads it; false (the axis
    // unchanged) when the stream ends or turns unreadable first.
    virtual bool Read(CStream& stream);
    // The short field set that plot records carry for their axes.
    virtual void PutFields(CCard& card) const;
    // A curve reads its whole record here; false when the record is corrupt.
    virtual bool GetFields(CCard& card);
    // The user limit, or the automatic one while the user limit is NaN.
    virtual double GetMinimum() const;
    virtual double GetMaximum() const;
    // NaN makes the limit automatic again.
    virtual void SetMinimum(double value);
    virtual void SetMaximum(double value);
    virtual void SetTics(int tics);
    virtual void SetPrecision(int precision);
    virtual void SetLabelSize(double size);
    virtual int GetTics() const;
    virtual int GetPrecision() const;
    virtual double GetLabelSize() const;
    // 1 base-10 logarithmic; any other value linear.
    virtual void SetScale(int scale);
    virtual int GetScale() const;
    virtual void SetReversed(int reversed);
    virtual int IsReversed() const;

    // Sets the automatic range from a row of the data (the overrides, either
    // may be null, replace its smallest or largest value) and the map.
    void ComputeRange(int row, const double* pMinimum, const double* pMaximum);
    // On a logarithmic axis values not above the smallest normal double map
    // as that double.
    double MapValue(double value) const;
    void MapValues(int count, const double* pIn, double* pOut) const;
    // The value at tick 0 .. GetTics() - 1; the ends exactly.
    double TickValue(int index) const;
    // Moves the shown range by delta; both limits become user limits.
    void Shift(double delta);
    // Category label `index`, or "<index>" outside the list.
    std::string GetLabel(int index) const;
    double GetUserMinimum() const { return m_userMin; }
    double GetUserMaximum() const { return m_userMax; }
    double GetDataMaximum() const { return m_dataMax; }
    double GetHalfLength() const { return m_length / 2.0; }

    // Drawing in the axis's own frame: the axis along x from -m_length/2 to
    // +m_length/2, labels and titles below it (PlotAxisDrawing.cpp).  The
    // metrics are the current rendering context's for font 1 times the label
    // size, in plot units; 0 without a context.
    double LabelAscent(const std::string& text) const;
    double LabelWidth(const std::string& text) const;
    double LabelLeftBearing(const std::string& text) const;
    double LabelDescent(const std::string& text) const;
    // Where tick 0 .. GetTics() - 1 stands along the axis.
    double TickPosition(int index) const;
    // The value of tick `index` as the tick labels show it ("%.<precision>g").
    std::string TickLabel(int index) const;
    // The title, else the data name, else "Molecules"; then the suffix.
    std::string TitleText(const std::string& suffix) const;
    // The line with its tick marks; colour and width are the caller's.
    void DrawLineAndTicks() const;
    // Dotted lines across the plot at the ticks, `extent` long; leaves
    // stippling off and the line width at 3.
    void DrawGrid(double extent) const;
    void DrawLabelAt(const std::string& text, double x, double y, double z) const;
    void DrawTickLabels() const;
    // The first and last category labels (or the user limits).
    void DrawEndLabels() const;
    // Tick labels for a data axis, end labels for a category axis.
    void DrawLabels() const;
    void DrawTitle(const std::string& suffix) const;
    void DrawTitleAtEnd(const std::string& suffix) const;
    void DrawTitleNear(const std::string& suffix) const;

    double m_length = 2.0; // in plot units
    double m_mapScale = 0.0;
    double m_mapOffset = 0.0;
    int32_t m_labelOrientation = 3;    // 0..8, set by the plot from the view
    int32_t m_hidden = 0;              // 1: no tick labels
    CDataMatrix m_data;                // the values the axis spans, row by row
    CDataMatrix m_errorData;           // a curve's per-point error values
    CDataMatrix m_markerData;          // a curve's per-point marker values
    std::vector<std::string> m_labels; // one per category
    std::string m_title;               // empty: the data name is shown
    int32_t m_reversed = 0;            // the automatic range runs from largest to smallest
    int32_t m_scale = 0;               // 1 base-10 logarithmic
    int32_t m_precision = 4;           // significant digits of the tick labels
    int32_t m_tics = 4;                // ticks, both ends included
    double m_labelSize = 0.1;
    // NaN: unset (the user limits automatic, the automatic range not computed).
    double m_userMin = UnsetValue();
    double m_userMax = UnsetValue();
    double m_dataMin = UnsetValue();
    double m_dataMax = UnsetValue();

    // The quiet NaN that stands for an unset value (high word 0x7FFF0000, low
    // word 0), as stored documents hold it; any NaN counts as unset.
    static double UnsetValue();

protected:
    // Stored tick counts below 2 and precisions outside 1..17 are brought
    // inside: every tick step divides by the count less one.
    void ClampStoredStyle();

private:
    void ReadRecordFields(CCard& card);
    void SetMap(double low, double high);
};
