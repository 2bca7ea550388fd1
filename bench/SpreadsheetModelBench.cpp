// The spreadsheet window's model over 2,000 molecules x 30 columns (energy,
// Boltzmann and relative-energy formulas), in one run (a plain main printing
// times and ratios; offscreen):
// - painting the visible viewport after RefreshAll, beside the same table
//   held as finished texts in a QStandardItemModel (the floor);
// - all 60,000 cells evaluated once through the model, beside the evaluator
//   called directly in a loop over the same rules (goal: within 1.3x);
// - the cost per row through the model at 2,000 molecules beside 200 (goal:
//   within 1.3x), with the direct evaluator's ratio beside it.  Both keep the
//   formula language's column-wide results (the Boltzmann populations, the
//   rows of entry names) in a column cache for one pass, cleared before each
//   run, as the model clears its own on RefreshAll.
#include "core/formula/FormulaEvaluator.h"
#include "core/molecule/Molecule.h"
#include "core/sheet/ColumnCache.h"
#include "gui/document/DocumentRows.h"
#include "gui/document/QuorDoc.h"
#include "gui/preferences/SpreadsheetModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kColumnsPerKind = 10;

std::unique_ptr<CQuorDoc> SheetDocument(int molecules)
{
    auto pDocument = std::make_unique<CQuorDoc>();
    for (int i = 0; i < molecules; ++i) {
        CMolecule* pMolecule = pDocument->NewMolecule(-1, "", i == 0);
        pMolecule->m_geometry.m_energies = {-76.0 - 0.0001 * (i % 37)};
    }
    CCellList& titles = pDocument->m_sheet.m_titles;
    for (int k = 0; k < kColumnsPerKind; ++k) {
        const std::string n = std::to_string(k);
        titles.SetRule("E" + n, "=@energy*@hart2kj+" + n);
        titles.SetRule("Boltz" + n, "=@boltzDist(" + std::to_string(298.15 + k) + ")");
        titles.SetRule("rel" + n, "=(@energy-@ref(@row(M0001),@energy))*@hart2kj+" + n);
    }
    return pDocument;
}

// The least of three runs, in seconds.
double Seconds(const std::function<void()>& run)
{
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count());
    }
    return best;
}

long g_sink = 0;

double ThroughModel(CQuorDoc& document)
{
    CSpreadsheetModel model(&document);
    const int molecules = document.MoleculeCount();
    const int titles = document.m_sheet.m_titles.Count();
    return Seconds([&] {
        model.RefreshAll();
        for (int r = 1; r <= molecules; ++r)
            for (int c = 1; c <= titles; ++c)
                g_sink += model.data(model.index(r, c)).toString().size();
    });
}

double Direct(CQuorDoc& document)
{
    CColumnCache cache;
    const CDocumentRows rows(document, &cache);
    const CCellList& titles = document.m_sheet.m_titles;
    return Seconds([&] {
        cache.Clear();
        for (int m = 0; m < document.MoleculeCount(); ++m)
            for (int t = 0; t < titles.Count(); ++t) {
                CFormulaEvaluator evaluator;
                CValue value;
                std::string text;
                (void)evaluator.Evaluate(&rows, m + 1, t + 1, titles.GetKey(t), titles.GetRule(t),
                                         text, value);
                g_sink += QString::fromLatin1(text.c_str()).size();
            }
    });
}

double Painting(QAbstractItemModel& model)
{
    QTableView view;
    view.resize(1200, 800);
    view.setModel(&model);
    view.show();
    auto* pSheet = dynamic_cast<CSpreadsheetModel*>(&model);
    return Seconds([&] {
        if (pSheet != nullptr)
            pSheet->RefreshAll();
        g_sink += view.viewport()->grab().width();
    });
}

// The model's texts and colours, computed once.
void FillFloor(CSpreadsheetModel& model, QStandardItemModel& floor)
{
    floor.setRowCount(model.rowCount());
    floor.setColumnCount(model.columnCount());
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c) {
            auto* pItem = new QStandardItem(model.index(r, c).data().toString());
            pItem->setBackground(model.index(r, c).data(Qt::BackgroundRole).value<QColor>());
            floor.setItem(r, c, pItem);
        }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::unique_ptr<CQuorDoc> pLarge = SheetDocument(2000);
    const std::unique_ptr<CQuorDoc> pSmall = SheetDocument(200);

    CSpreadsheetModel model(pLarge.get());
    QStandardItemModel floor;
    FillFloor(model, floor);
    const double painted = Painting(model);
    const double floorPainted = Painting(floor);
    std::printf("viewport after RefreshAll: model %.3f ms, finished texts %.3f ms, ratio %.2f\n",
                painted * 1e3, floorPainted * 1e3, painted / floorPainted);

    const double model2000 = ThroughModel(*pLarge);
    const double direct2000 = Direct(*pLarge);
    std::printf("60,000 cells: model %.3f s, evaluator directly %.3f s, ratio %.3f (goal <= 1.3)\n",
                model2000, direct2000, model2000 / direct2000);

    const double model200 = ThroughModel(*pSmall);
    const double direct200 = Direct(*pSmall);
    const double modelGrowth = (model2000 / 2000) / (model200 / 200);
    const double directGrowth = (direct2000 / 2000) / (direct200 / 200);
    std::printf("per row, 2,000 against 200 molecules: model %.2f (goal <= 1.3), evaluator "
                "directly %.2f\n",
                modelGrowth, directGrowth);
    std::printf("(%ld)\n", g_sink % 10);
    return 0;
}
