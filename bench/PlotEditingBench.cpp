// Plot editing, offscreen.  With 500 sheet columns and 100 property arrays
// and "LoadProperties" on: the plots dialog's reset and the plot page's
// refresh after one edit, each beside filling plain combos and lists with the
// same strings (goal within 2x).  And an XY plot of a formula column over
// 1,000 molecules, turned a little for each of 100 frames in a headless
// 1024 x 768 OSMesa context: a frame as the document draws it (the plot's
// data gathered by evaluating the column, then drawn) beside the same frame
// with the values gathered once before (goal within 3x), with the share of
// the frame spent evaluating formulas.  A plain main printing times and ratios.
#include "BenchGLContext.h"
#include "core/molecule/Molecule.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/PlotsDialog.h"
#include "gui/properties/PropertyPlotLevel.h"
#include "gui/properties/PropertyPlotPane.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kColumns = 500;
constexpr int kPropertyKeys = 100;
constexpr int kMolecules = 1000;
constexpr int kFrames = 100;
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// The median of seven runs of the work, in seconds.
double MedianSeconds(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < 7; ++run) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + 3, times.end());
    return times[3];
}

void Report(const char* name, double ours, double floor, double goal)
{
    std::printf("%-40s ours %9.3f ms  floor %9.3f ms  ratio %5.2f (goal within %.0fx)\n", name,
                ours * 1e3, floor * 1e3, ours / floor, goal);
}

// 500 columns with a rule each, 100 property arrays in the focus molecule.
CQuorDoc& WideDocument(CQuorSession& session)
{
    CQuorDoc* pDocument = session.NewEmptyDocument();
    CMolecule* pMolecule = pDocument->NewMolecule(-1, "", true);
    for (int i = 0; i < kColumns; ++i)
        (void)pDocument->m_sheet.m_titles.SetRule("Column" + std::to_string(i), "=1");
    for (int i = 0; i < kPropertyKeys; ++i)
        (void)pMolecule->m_properties.SetValues("ARRAY" + std::to_string(i), 1, 8, nullptr);
    session.SetCurrent(pDocument);
    return *pDocument;
}

QStringList SourceTexts(const CQuorDoc& document)
{
    QStringList texts{"Molecule", "Atom", "Ordinal"};
    for (int i = 0; i < document.m_sheet.m_titles.Count(); ++i)
        texts.append(QString::fromLatin1(document.m_sheet.m_titles.GetKey(i)));
    std::vector<std::string> keys;
    document.GetFocus()->m_properties.ListArrayKeys(keys);
    for (const std::string& key : keys)
        texts.append(QString::fromLatin1(key.c_str()));
    return texts;
}

// Plain widgets filled with the strings: `combos` combo boxes and `lists` lists.
double PlainFillSeconds(const QStringList& texts, int combos, int lists)
{
    std::vector<QComboBox> comboBoxes(static_cast<size_t>(combos));
    std::vector<QListWidget> listWidgets(static_cast<size_t>(lists));
    return MedianSeconds([&] {
        for (QComboBox& combo : comboBoxes) {
            combo.clear();
            combo.addItems(texts);
        }
        for (QListWidget& list : listWidgets) {
            list.clear();
            list.addItems(texts);
        }
    });
}

void BenchFills(CQuorSession& session)
{
    CQuorDoc& document = WideDocument(session);
    GetPreferences().m_loadProperties = 1;
    const QStringList texts = SourceTexts(document);

    CPlotsDialog dialog(nullptr);
    const double reset = MedianSeconds([&] { dialog.Reset(); });
    Report("plots dialog reset", reset, PlainFillSeconds(texts, 3, 2), 2.0);

    CPlot* pPlot = document.m_charts.AddPlot("Plot1");
    pPlot->m_plotStyle = 1;
    document.m_charts.NewCurve(pPlot, "Curve1", "Column7");
    document.GetFocus()->SetPicks({pPlot});
    CPropertyPlotLevel level;
    bool wide = false;
    const double refresh = MedianSeconds([&] {
        wide = !wide;
        level.PlotPane()->aspectValueChanged(wide ? 2.0 : 1.0);
        level.Update();
    });
    Report("plot page refresh after an edit", refresh, PlainFillSeconds(texts, 3, 1), 2.0);
    document.GetFocus()->SetPicks({});
}

CQuorDoc& FormulaDocument(CQuorSession& session)
{
    CQuorDoc* pDocument = session.NewEmptyDocument();
    for (int i = 0; i < kMolecules; ++i) {
        CMolecule* pMolecule = pDocument->NewMolecule(-1, "", i == 0);
        pMolecule->m_rules.SetOrRemoveRule("x", "=" + std::to_string(i % 97) + ".5");
    }
    (void)pDocument->m_sheet.m_titles.SetRule("Value", "=2*x+1");
    session.SetCurrent(pDocument);
    return *pDocument;
}

void Frames(CPlot& plot, const std::function<void()>& beforeFrame)
{
    for (int frame = 0; frame < kFrames; ++frame) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslated(0.0, 0.0, -20.0);
        glRotated(0.5 * frame, 0.0, 1.0, 0.0);
        beforeFrame();
        plot.Draw(-1);
        glFinish();
    }
}

void BenchFormulaPlotFrames(CQuorSession& session)
{
    CQuorDoc& document = FormulaDocument(session);
    CPlot* pPlot = document.m_charts.AddPlot("Plot1");
    document.m_charts.NewCurve(pPlot, "Curve1", "Value");
    document.UpdatePlotData(*pPlot);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1.0, 1.0, -0.75, 0.75, 2.0, 100.0);

    const double drawn = MedianSeconds([&] { Frames(*pPlot, [] {}); }) / kFrames;
    const double gathered =
        MedianSeconds([&] { Frames(*pPlot, [&] { document.UpdatePlotData(*pPlot); }); }) / kFrames;
    const double gatherOnly = MedianSeconds([&] {
                                  for (int frame = 0; frame < kFrames; ++frame)
                                      document.UpdatePlotData(*pPlot);
                              }) /
                              kFrames;
    Report("formula plot frame", gathered, drawn, 3.0);
    std::printf("share of a frame spent evaluating formulas: %.0f%%\n",
                100.0 * gatherOnly / gathered);
}

bool DrawingBench(CQuorSession& session)
{
    const CBenchGLContext context(kWidth, kHeight);
    if (!context.IsReady())
        return false;
    BenchFormulaPlotFrames(session);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    CQuorSession session;
    g_pSession = &session;
    BenchFills(session);
    const bool drawn = DrawingBench(session);
    g_pSession = nullptr;
    return drawn ? 0 : 1;
}
