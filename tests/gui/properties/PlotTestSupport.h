#pragma once

// The plot pages' tests: a shown property panel over a document of water
// molecules whose sheet has numeric columns (each molecule's own rule gives
// its value), property arrays in the focus molecule's archive, plots and
// curves made directly in the document's charts, and readers of what the
// widgets list.
#include "PreferencesGuard.h"
#include "PropertyTestSupport.h"
#include "core/sheet/Charts.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"

#include <QComboBox>
#include <QListWidget>

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t kPlotsChangedBit = 0x1000;

inline std::vector<std::string> Items(const QComboBox& combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo.count(); ++i)
        items.push_back(combo.itemText(i).toStdString());
    return items;
}

inline std::vector<std::string> Items(const QListWidget& list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list.count(); ++i)
        items.push_back(list.item(i)->text().toStdString());
    return items;
}

inline std::vector<std::string> SelectedRows(const QListWidget& list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->isSelected())
            items.push_back(list.item(i)->text().toStdString());
    return items;
}

class CPlotPagesFixture : public CPropertyPanelFixture
{
protected:
    CPlotPagesFixture()
    {
        GetPreferences().m_loadProperties = 0;
        m_panel.show();
    }

    // `rows` water molecules, the first in focus, and the columns, each
    // row's value of column c being values[c][row] when given, else 0.
    CQuorDoc& SheetDocument(const std::vector<std::string>& columns, int rows,
                            const std::vector<std::vector<double>>& values = {})
    {
        CQuorDoc& document =
            Document(std::vector<std::string>(static_cast<size_t>(rows), kWaterXyz));
        for (size_t c = 0; c < columns.size(); ++c) {
            (void)document.m_sheet.m_titles.SetRule(columns[c], "=");
            for (int row = 0; row < rows; ++row) {
                const double value = c < values.size() ? values[c][static_cast<size_t>(row)] : 0.0;
                document.GetMolecule(row)->m_rules.SetOrRemoveRule(columns[c],
                                                                   "=" + std::to_string(value));
            }
        }
        return document;
    }

    // A property array of `count` values in the focus molecule's archive.
    void AddPropertyArray(const std::string& key, int count)
    {
        std::vector<double>* pValues = Focus().m_properties.SetValues(key, 1, count, nullptr);
        ASSERT_NE(pValues, nullptr);
    }

    // A plot of the style with a curve on each column ("" the molecule).
    CPlot& AddPlot(CQuorDoc& document, int style, const std::vector<std::string>& curveColumns,
                   const std::string& xColumn = "")
    {
        CPlot* pPlot = document.m_charts.AddPlot(document.UniqueObjectName(QV_PLOT));
        pPlot->m_plotStyle = style;
        pPlot->m_xAxis.m_data.m_name = xColumn;
        for (const std::string& column : curveColumns)
            document.m_charts.NewCurve(pPlot, document.UniqueObjectName(QV_CURVE), column);
        return *pPlot;
    }

    static CPlotCurve& CurveOf(CPlot& plot, size_t index)
    {
        return *static_cast<CPlotCurve*>(plot.Children().at(index));
    }

    static bool PlotsChanged(const CQuorDoc& document)
    {
        return (document.m_modified & kPlotsChangedBit) != 0;
    }

    CPreferencesGuard m_preferences;
};
