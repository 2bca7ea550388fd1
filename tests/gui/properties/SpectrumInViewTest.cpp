// The computed IR spectrum as a user meets it: formic acid built from
// SMILES (its strongest bands lie near 600 cm-1, all within the axis), its
// vibrations computed by MOPAC through the list runner, the document opened
// in the main window and the spectrum drawn from the spectra panel, docked
// beside the 3-D view or floating, on screens of 1024 x 768 and larger.  The
// whole X axis and every band, the low ones too, are in view, also once the
// panel floats or closes, and an exported picture holds the whole plot.
#include "../window/MainWindowFixture.h"
#include "JobProgramSupport.h"
#include "TempDir.h"
#include "core/render/OpenGLContext.h"
#include "core/sheet/Charts.h"
#include "core/sheet/Plot.h"
#include "core/sheet/PlotCurve.h"
#include "gui/properties/SpectraIRWidget.h"
#include "gui/properties/SpectraPanel.h"
#include "gui/view/GLWorkspace.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace jobtest;

// Widget pixel (y downward) of a point of a plot's own frame, by the view's
// last projection: plots stand in eye space by their transform alone, 28
// units in front of the eye.
QPointF ProjectPlotPoint(const CGLWorkspace& view, const CPlot& plot, double x, double y)
{
    const auto& t = plot.m_transform;
    double eye[4] = {0.0, 0.0, 0.0, 1.0};
    for (int i = 0; i < 3; ++i)
        eye[i] = t[i] * x + t[4 + i] * y + t[12 + i];
    eye[2] -= 28.0;
    const double* proj = g_pCurrentGLContext->m_projection;
    double clip[4];
    for (int i = 0; i < 4; ++i)
        clip[i] = proj[i] * eye[0] + proj[4 + i] * eye[1] + proj[8 + i] * eye[2] + proj[12 + i];
    const double px = (clip[0] / clip[3] + 1.0) / 2.0 * view.width();
    const double py = (clip[1] / clip[3] + 1.0) / 2.0 * view.height();
    return {px, view.height() - py};
}

// Whether the two packed or Qt colours are alike, allowing for smoothed lines.
bool Alike(QColor pixel, uint32_t packed)
{
    const int r = static_cast<int>(packed & 0xFF);
    const int g = static_cast<int>((packed >> 8) & 0xFF);
    const int b = static_cast<int>((packed >> 16) & 0xFF);
    return std::abs(pixel.red() - r) + std::abs(pixel.green() - g) + std::abs(pixel.blue() - b) <
           60;
}

struct CScreenCase
{
    const char* m_name;
    int m_width;
    int m_height;
    bool m_floating; // the panel floats while the spectrum is drawn
};

class CSpectrumInViewTest : public CMainWindowFixture,
                            public ::testing::WithParamInterface<CScreenCase>
{
protected:
    CSpectrumInViewTest() : CMainWindowFixture(QUORVAT_SUPPORT_DIR) {}

    // One MOPAC run for all cases: formic acid from SMILES, optimised and
    // its vibrations computed, in a folder document as the list runner
    // leaves it.
    static void SetUpTestSuite()
    {
        s_pRun = new CTempDir;
        const CTempDir& dir = *s_pRun;
        std::filesystem::create_directories(dir / "home");
        std::filesystem::create_directories(dir / "runtime");
        ::chmod((dir / "runtime").c_str(), 0700);
        const std::string path = dir / "ir.quordir";
        {
            CFileHandle document;
            ASSERT_EQ(document.Open(path, "w+", true), OPEN_OK);
            CFileHandle listHandle;
            std::vector<std::string> names;
            CFileHandle* pList = document.OpenOrCreateMoleculeList(listHandle, names);
            ASSERT_NE(pList, nullptr);
            CFileHandle child;
            ASSERT_TRUE(child.OpenOrCreateChild("formic", pList));
            CMolecule molecule("formic", "formic");
            ASSERT_EQ(molecule.ReadSmiles("OC=O", ""), "");
            molecule.m_geometry.m_calculations.SetKeywordLine("OPT AM1 FREQ");
            CMsgStack messages;
            ASSERT_NE(molecule.Save(child, messages), 0);
            molecule.ReleaseStorage();
            child.Detach();
            listHandle.Detach();
            CStream marker;
            ASSERT_TRUE(marker.Open("_inuse", "w", &document));
            ASSERT_TRUE(marker.WriteText("Molecule Submitted\n"));
            marker.Close();
            document.Close();
        }
        CMonitorListener monitor;
        CProgramRun run({QUORVAT_LIST_RUNNER, path, "-v", "4", "-g", std::to_string(::getpid()),
                         "-r", "P4", "-m", std::to_string(monitor.Port())},
                        {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + dir / "home",
                         "XDG_RUNTIME_DIR=" + dir / "runtime"},
                        dir / "stderr");
        ASSERT_EQ(run.Wait(), 0) << ReadFileText(dir / "stderr");
        s_document = path;
    }
    static void TearDownTestSuite()
    {
        delete s_pRun;
        s_pRun = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(s_document.empty()) << "the MOPAC run failed";
        // Each case opens a copy of its own.
        const std::string copy = m_dir / "ir.quordir";
        std::filesystem::copy(s_document, copy, std::filesystem::copy_options::recursive);
        ASSERT_TRUE(m_session.OpenFile(copy));
        m_pDocument = CQuorSession::CurrentDocument();
        ASSERT_NE(m_pDocument, nullptr);
        ASSERT_NE(m_pDocument->GetFocus(), nullptr);
        ASSERT_EQ(m_pDocument->GetFocus()->m_jobLog.m_status, 0)
            << m_pDocument->GetFocus()->m_jobLog.FirstText();
        m_pView = Window().GLWorkspace();
    }

    static void Settle()
    {
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
    }

    // The modes' frequencies and intensities.
    std::vector<std::pair<double, double>> Modes() const
    {
        const CModeList& modes = m_pDocument->GetFocus()->m_geometry.m_modes;
        std::vector<std::pair<double, double>> bands;
        for (size_t m = 1; m < modes.Count(); ++m)
            bands.emplace_back(std::atof(modes.Name(m).c_str()), modes.Intensity(m));
        return bands;
    }

    // Checks that the plot shows whole in the view as it is drawn now: both
    // ends of the X axis and every band inside, and the band of the
    // strongest mode below 1400 cm-1 drawn in the curve's colour.
    void ExpectWholeSpectrum(const CPlot& plot, const CPlotCurve& curve)
    {
        m_pView->repaint();
        const QImage frame = m_pView->grabFramebuffer();
        const double width = m_pView->width();
        const double half = plot.GetHalfWidth();
        for (double end : {-half, half}) {
            const double x = ProjectPlotPoint(*m_pView, plot, end, 0.0).x();
            EXPECT_GT(x, 2.0) << "axis end " << end;
            EXPECT_LT(x, width - 2.0) << "axis end " << end;
        }
        const std::pair<double, double>* pLow = nullptr;
        const std::vector<std::pair<double, double>> bands = Modes();
        for (const auto& band : bands) {
            // The axis covers every mode.
            EXPECT_GE(band.first, plot.m_xAxis.GetMinimum());
            EXPECT_LE(band.first, plot.m_xAxis.GetMaximum());
            const double x =
                ProjectPlotPoint(*m_pView, plot, plot.m_xAxis.MapValue(band.first), 0).x();
            EXPECT_GT(x, 0.0) << band.first;
            EXPECT_LT(x, width) << band.first;
            if (band.first < 1400.0 && (pLow == nullptr || band.second > pLow->second))
                pLow = &band;
        }
        ASSERT_NE(pLow, nullptr) << "no mode below 1400 cm-1";
        const double stickX = plot.m_xAxis.MapValue(pLow->first);
        const QPointF base = ProjectPlotPoint(*m_pView, plot, stickX, curve.MapValue(0.0));
        const QPointF tip = ProjectPlotPoint(*m_pView, plot, stickX, curve.MapValue(pLow->second));
        const int top = static_cast<int>(std::min(base.y(), tip.y())) + 3;
        const int bottom = static_cast<int>(std::max(base.y(), tip.y())) - 1;
        ASSERT_GT(bottom, top) << "the band at " << pLow->first << " is too short to see";
        int drawn = 0;
        const int x = static_cast<int>(base.x());
        for (int y = top; y <= bottom; ++y)
            for (int dx = -2; dx <= 2; ++dx)
                if (frame.rect().contains(x + dx, y))
                    drawn += Alike(frame.pixelColor(x + dx, y), curve.GetColor()) ? 1 : 0;
        EXPECT_GE(drawn, (bottom - top + 1) / 2) << "the band at " << pLow->first;
    }

    static CTempDir* s_pRun;
    static std::string s_document;
    CTempDir m_dir;
    CQuorDoc* m_pDocument = nullptr;
    CGLWorkspace* m_pView = nullptr;
};

CTempDir* CSpectrumInViewTest::s_pRun = nullptr;
std::string CSpectrumInViewTest::s_document;

TEST_P(CSpectrumInViewTest, TheComputedSpectrumShowsWholeBesideThePanel)
{
    const CScreenCase& screen = GetParam();
    Window().resize(screen.m_width, screen.m_height);
    Window().show();
    Settle();
    Window().SpectraTriggered();
    Settle();
    CSpectraPanel* pPanel = Window().findChild<CSpectraPanel*>();
    ASSERT_NE(pPanel, nullptr);
    ASSERT_TRUE(pPanel->isVisible());
    pPanel->setFloating(screen.m_floating);
    Settle();
    // Docked, the panel takes a good part of the window from the view.
    if (!screen.m_floating)
        EXPECT_LT(m_pView->width(), screen.m_width * 3 / 4);
    QPushButton* pDraw = pPanel->IRWidget()->ComputedButton();
    ASSERT_EQ(pDraw->text(), "Draw Calculated");
    pDraw->click();
    Settle();
    ASSERT_EQ(m_pDocument->m_charts.m_plots.size(), 1u);
    const CPlot& plot = *m_pDocument->m_charts.m_plots[0];
    ASSERT_EQ(plot.Children().size(), 1u);
    const auto& curve = *static_cast<const CPlotCurve*>(plot.Children()[0]);
    {
        SCOPED_TRACE("as drawn");
        ExpectWholeSpectrum(plot, curve);
    }

    // An exported picture is the scene on white cut to what is drawn: a plot
    // running off the view would fill its whole width.
    const QImage picture = m_pView->GetHighRezImage(1);
    ASSERT_FALSE(picture.isNull());
    EXPECT_LT(picture.width(), m_pView->width());

    // The view only widens when the panel floats or closes.
    if (!screen.m_floating) {
        pPanel->setFloating(true);
        Settle();
        SCOPED_TRACE("the panel floating");
        ExpectWholeSpectrum(plot, curve);
    }
    Window().SpectraTriggered();
    Settle();
    ASSERT_FALSE(pPanel->isVisible());
    SCOPED_TRACE("the panel closed");
    ExpectWholeSpectrum(plot, curve);
}

INSTANTIATE_TEST_SUITE_P(Screens, CSpectrumInViewTest,
                         ::testing::Values(CScreenCase{"Docked1024x768", 1024, 768, false},
                                           CScreenCase{"Floating1024x768", 1024, 768, true},
                                           CScreenCase{"Docked1280x1024", 1280, 1024, false}),
                         [](const ::testing::TestParamInfo<CScreenCase>& info) {
                             return info.param.m_name;
                         });

} // namespace
