// The spreadsheet's sort, copy and the colour editor's slider, in one run (a
// plain main printing times and ratios; offscreen, settings in a temporary
// directory):
// - sorting 10,000 molecules by a formula column, beside evaluating the same
//   10,000 cells once in a loop plus std::stable_sort of the values (goal:
//   within 1.3x of their sum);
// - copying 2,000 x 30 cells to the clipboard as text, beside building the
//   same text in a plain loop over the model (goal: within 2x);
// - a slider drag of 255 steps, the time per step beside one CColorsIO::Save.
#include "NullDocumentWindow.h"
#include "core/formula/FormulaEvaluator.h"
#include "core/molecule/Molecule.h"
#include "core/render/ColorTable.h"
#include "core/sheet/Value.h"
#include "gui/common/DocumentWindow.h"
#include "gui/document/DocumentRows.h"
#include "gui/document/QuorDoc.h"
#include "gui/preferences/ColorPanel.h"
#include "gui/preferences/ColorsIO.h"
#include "gui/preferences/SpreadsheetModel.h"
#include "gui/preferences/SpreadsheetSort.h"
#include "gui/preferences/SpreadsheetWidget.h"

#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QSettings>
#include <QSlider>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

double Seconds(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count();
}

long g_sink = 0;

std::unique_ptr<CQuorDoc> Document(int molecules, int columns)
{
    auto pDocument = std::make_unique<CQuorDoc>();
    for (int i = 0; i < molecules; ++i) {
        CMolecule* pMolecule = pDocument->NewMolecule(-1, "", i == 0);
        // energies in a scrambled order, so that the sort moves most molecules
        pMolecule->m_geometry.m_energies = {-76.0 - 0.0001 * ((i * 7919) % molecules)};
    }
    for (int c = 0; c < columns; ++c)
        pDocument->m_sheet.m_titles.SetRule("E" + std::to_string(c),
                                            "=@energy*@hart2kj+" + std::to_string(c));
    return pDocument;
}

// Evaluating the column once in a loop plus std::stable_sort of the values.
double SortBaselineSeconds(CQuorDoc& document, int molecules)
{
    const std::string key = document.m_sheet.m_titles.GetKey(0);
    const std::string rule = document.m_sheet.m_titles.GetRule(0);
    return Seconds([&] {
        const CDocumentRows rows(document);
        CFormulaEvaluator evaluator;
        std::vector<CValue> values(static_cast<size_t>(molecules));
        std::string text;
        for (int i = 0; i < molecules; ++i)
            (void)evaluator.Evaluate(&rows, i + 1, 1, key, rule, text,
                                     values[static_cast<size_t>(i)]);
        std::stable_sort(values.begin(), values.end(), SortValueAscending);
        g_sink += static_cast<long>(values.front().GetNumber());
    });
}

// Each side on a fresh document, the best of a few runs: the machine may be
// busy with other work.
void Sort()
{
    constexpr int kMolecules = 10000;
    constexpr int kRuns = 5;
    double baseline = 1e30;
    double sort = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        auto pDocument = Document(kMolecules, 1);
        baseline = std::min(baseline, SortBaselineSeconds(*pDocument, kMolecules));
        CSpreadsheetWidget widget(pDocument.get());
        sort = std::min(sort, Seconds([&] { widget.SortByColumn(1, false); }));
    }
    std::printf("sort 10,000 molecules (best of %d): %.4f s; evaluate + stable_sort %.4f s; "
                "ratio %.2f (goal 1.3)\n",
                kRuns, sort, baseline, sort / baseline);
}

void Copy()
{
    constexpr int kMolecules = 2000;
    constexpr int kColumns = 30;
    auto pDocument = Document(kMolecules, kColumns);
    CSpreadsheetWidget widget(pDocument.get());
    QTableView& table = *widget.Table();
    table.selectionModel()->select(
        QItemSelection(table.model()->index(1, 1), table.model()->index(kMolecules, kColumns)),
        QItemSelectionModel::Select);
    const double baseline = Seconds([&] {
        QString text;
        const QAbstractItemModel& model = *table.model();
        for (int r = 1; r <= kMolecules; ++r) {
            for (int c = 1; c <= kColumns; ++c) {
                if (c > 1)
                    text += '\t';
                text += model.index(r, c).data().toString();
            }
            text += '\n';
        }
        g_sink += text.size();
    });
    const double copy = Seconds([&] { widget.Copy(); });
    std::printf("copy 2,000 x 30 cells: %.4f s; plain text loop %.4f s; ratio %.2f (goal 2)\n",
                copy, baseline, copy / baseline);
}

// The panel edits only while a main window exists; this one repaints nothing.
using CStandInWindow = CNullDocumentWindow;

CStandInWindow* g_pWindow = nullptr;

CDocumentWindow* StandInWindow()
{
    return g_pWindow;
}

void SliderDrag()
{
    CStandInWindow window;
    g_pWindow = &window;
    CDocumentWindow::SetCurrentSource(&StandInWindow);
    CColorPanel panel(&window);
    panel.SetColorTarget(0x20000000, 0);
    const double save = Seconds([] { g_sink += CColorsIO::Save() ? 1 : 0; });
    const double drag = Seconds([&] {
        for (int value = 1; value <= 255; ++value)
            panel.Slider(0)->setValue(value);
    });
    std::printf("slider drag: %.6f s per step; one save %.6f s; ratio %.2f\n", drag / 255, save,
                drag / 255 / save);
    CDocumentWindow::SetCurrentSource(nullptr);
    g_pWindow = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication application(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    Sort();
    Copy();
    SliderDrag();
    return g_sink == 42 ? 1 : 0;
}
