// The similarities panel's match table filled with 20,000 matches beside a
// bare QTableWidget filled with the same texts.  A plain main printing
// seconds and the ratio; the goal is within 1.5x.
#include "core/molecule/Molecule.h"
#include "core/records/MatchList.h"
#include "gui/databases/SimilaritiesPanel.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QApplication>
#include <QTableWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr int kMatches = 20000;
constexpr int kRounds = 3;

// Returns the shortest of kRounds runs, so one disturbed round does not skew the ratio. The rounds
// share one table, so pass must refill it from scratch.
template <typename Pass> double Best(Pass pass)
{
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

void FillBare(QTableWidget& table, const CMolecule& molecule)
{
    // Drops the rows of the round before; without this the second round would end at 40,000 rows.
    // Clearing is part of the timed work.
    table.setRowCount(0);
    // With sorting on, setItem in the sorted column could move the row, and row would then point
    // at another match for the remaining columns.
    table.setSortingEnabled(false);
    for (size_t i = 0; i < molecule.m_matches.Count(); ++i) {
        const CMatch& match = *molecule.m_matches.GetAt(i);
        const int row = table.rowCount();
        table.insertRow(row);
        const QString texts[] = {
            QString::fromStdString(molecule.GetPath()), QString::fromStdString(match.m_entry),
            QString::number(match.m_score, 'f', 2),     QString::number(match.m_thirdValue, 'f', 0),
            QString::number(match.m_conformer),         QString(),
            QString::fromStdString(match.m_source)};
        // The table owns the items and deletes them when its rows go.
        for (int column = 0; column < 7; ++column)
            table.setItem(row, column, new QTableWidgetItem(texts[column]));
    }
    table.setSortingEnabled(true);
    // Column 0 holds the same molecule path in every row, so this sort compares equal texts.
    table.sortItems(0, Qt::AscendingOrder);
}
} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform when constructed; the final 0 keeps a
    // value already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    CQuorSession session;
    g_pSession = &session;
    CQuorDoc* pDocument = session.NewEmptyDocument();
    CMolecule* pTemplate = pDocument->NewMolecule(-1, "template", true);
    for (int i = 0; i < kMatches; ++i) {
        CMatch match;
        // Scores cycle from 0.900 to 0.999: match 57 gets 0.957, which FillBare shows as 0.96.
        match.m_score = 0.9 + (i % 100) / 1000.0;
        match.m_entry = "M" + std::to_string(i);
        match.m_source = "/data/libraries/library" + std::to_string(i % 7) + ".quorvat";
        match.m_conformer = static_cast<uint32_t>(i % 5);
        pTemplate->m_matches.Add(match);
    }
    double panel = 0;
    {
        // The inner scope destroys the panel before the bare table is timed.
        CSimilaritiesPanel similarities(nullptr);
        panel = Best([&] { similarities.UpdatePanel(); });
        std::printf("rows: %d\n", similarities.Table()->rowCount());
    }
    QTableWidget bare(0, 7);
    const double plain = Best([&] { FillBare(bare, *pTemplate); });
    std::printf("similarities table: %.4f s\n", panel);
    std::printf("bare table: %.4f s\n", plain);
    std::printf("ratio: %.2f (goal within 1.5x)\n", panel / plain);
    // Cleared while session still exists, so the global never points at a destroyed session.
    g_pSession = nullptr;
    return 0;
}
