#pragma once

// The chart objects of a document: plots, their curves and the regressions.
// They are entities like those of a molecule but belong to the document, so
// any molecule may pick them.
#include "core/sheet/Plot.h"
#include "core/sheet/PlotCurve.h"
#include "core/sheet/Regression.h"

#include <memory>
#include <string>
#include <vector>

class CFileHandle;
class CMsgStack;

// A document's plots, curves and regressions, kept in the stream "Plots" of
// its storage "Charts": every curve record, then every plot record (naming
// its curves by their list index), then every regression record.  The chart
// set owns all three lists; a curve belongs to a plot through the entity
// graph (the plot is its parent).  Other parts of the program read the lists
// directly; the spreadsheet window appends and removes regressions itself.
class CCharts
{
public:
    CCharts() = default;
    CCharts(const CCharts&) = delete;
    CCharts& operator=(const CCharts&) = delete;
    ~CCharts();

    CPlot* AddPlot(const std::string& name);
    // The curve joins the plot as its child when the plot is not null.
    CPlotCurve* AddCurve(CPlot* pPlot, const std::string& name, const std::string& dataKey,
                         int number);
    // AddCurve with the curve number the plot's curves use least.
    CPlotCurve* NewCurve(CPlot* pPlot, const std::string& name, const std::string& dataKey);

    // The curve, else the plot, else the regression whose name equals the
    // name upper-cased; objects being deleted are passed over.  Null when none.
    CEntity* FindObject(std::string name) const;
    // The largest view radius of the plots; 0 without plots.
    double GetViewRadius() const;
    // Every regression needs a fit again.
    void InvalidateRegressions();
    // Destroys the plots left without curves (unless picked), then the plots
    // and curves marked as being deleted.  Regressions are not examined.
    void Purge();
    void DeleteAll();

    // Without objects the storage "Charts" is removed.  False when the
    // storage or the stream cannot be opened or a write fails; the stored
    // stream then stays as it was.
    [[nodiscard]] bool Save(CFileHandle* pHandle);
    // Appends what the stream holds; true also when the document has no
    // "Charts".  A stream that cannot be opened or read to its end adds a
    // failure message and answers false, keeping the objects read before.
    bool Load(CFileHandle* pHandle, CMsgStack& messages);

    std::vector<std::unique_ptr<CPlot>> m_plots;
    std::vector<std::unique_ptr<CPlotCurve>> m_curves; // every curve, whichever plot it belongs to
    std::vector<std::unique_ptr<CRegression>> m_regressions;

private:
    [[nodiscard]] bool WriteRecords(CStream& stream);
    bool ReadRecords(CStream& stream, CMsgStack& messages);
    // Reads one record of a known id; false when its payload is corrupt.
    bool ReadObject(uint32_t id, CCard& card);
};
