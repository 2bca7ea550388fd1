// Plots in the 3-D view as a user meets them: a document's two- and
// three-dimensional plots both show, and a click on a plotted point picks
// its curve.
#include "../window/MainWindowFixture.h"
#include "core/molecule/Molecule.h"
#include "core/render/ColorTable.h"
#include "core/render/OpenGLContext.h"
#include "core/sheet/Charts.h"
#include "gui/view/GLWorkspace.h"

#include <QApplication>
#include <QImage>

#include <array>

namespace {

// Widget pixel (y downward) of a point of a plot's own frame: plots stand in
// eye space by their transform alone, 28 units in front of the eye.
QPointF ProjectPlotPoint(const CGLWorkspace& view, const CPlot& plot, const double point[3])
{
    const auto& t = plot.m_transform;
    double eye[4] = {0.0, 0.0, 0.0, 1.0};
    for (int i = 0; i < 3; ++i)
        eye[i] = t[i] * point[0] + t[4 + i] * point[1] + t[8 + i] * point[2] + t[12 + i];
    eye[2] -= 28.0;
    const double* proj = g_pCurrentGLContext->m_projection;
    double clip[4];
    for (int i = 0; i < 4; ++i)
        clip[i] = proj[i] * eye[0] + proj[4 + i] * eye[1] + proj[8 + i] * eye[2] + proj[12 + i];
    const double x = (clip[0] / clip[3] + 1.0) / 2.0 * view.width();
    const double y = (clip[1] / clip[3] + 1.0) / 2.0 * view.height();
    return {x, view.height() - y};
}

class CPlotSceneTest : public CMainWindowFixture
{
protected:
    CPlotSceneTest() : CMainWindowFixture(QUORVAT_SUPPORT_DIR) {}

    void SetUp() override
    {
        Window().resize(640, 480);
        Window().show();
        QApplication::processEvents();
        m_pView = Window().GLWorkspace();
    }

    // A plot of the molecule numbers against themselves, at x, scaled by 2.
    CPlotCurve* AddPlot(CQuorDoc& document, const std::string& name, int style, double x)
    {
        CPlot* pPlot = document.m_charts.AddPlot(name);
        pPlot->m_plotStyle = style;
        pPlot->m_transform = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, x, 0, 0, 1};
        return document.m_charts.NewCurve(pPlot, name + "Curve", "");
    }

    int CountUnlikeBackground(const QImage& image, int fromX, int toX) const
    {
        const uint32_t packed = g_colorTable.m_entries[CColorTable::kBackground].m_color;
        const QColor background(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = fromX; x < toX; ++x)
                count += image.pixelColor(x, y).rgb() != background.rgb();
        return count;
    }

    CGLWorkspace* m_pView = nullptr;
};

const char* const kAtomXyz = "1\nlone atom\nAr 0.0 0.0 0.0\n";

TEST_F(CPlotSceneTest, BothPlotsShowAndAClickOnAPointPicksItsCurve)
{
    CQuorDoc* pDocument = XyzDocument({kAtomXyz, kAtomXyz, kAtomXyz});
    CPlotCurve* pFlat = AddPlot(*pDocument, "Flat", 0, -5.0);
    CPlotCurve* pDeep = AddPlot(*pDocument, "Deep", 1, 5.0);
    ASSERT_TRUE(pFlat != nullptr && pDeep != nullptr);
    pFlat->m_markerSize = 2.0;

    const QImage frame = m_pView->grabFramebuffer();
    const int middle = frame.width() / 2;
    // The lone atoms stand at the centre: both sides hold a plot only.
    EXPECT_GT(CountUnlikeBackground(frame, 0, middle - 40), 200);
    EXPECT_GT(CountUnlikeBackground(frame, middle + 40, frame.width()), 200);

    // The second molecule's point of the flat plot.
    const CPlot& plot = *pFlat->GetPlot();
    const double point[3] = {plot.m_xAxis.MapValue(2.0), pFlat->MapValue(2.0), 0.0};
    const QPoint at = ProjectPlotPoint(*m_pView, plot, point).toPoint();
    m_pView->Pick(0x1, at, false);
    CMolecule* pFocus = pDocument->GetFocus();
    ASSERT_EQ(pFocus->m_geometry.m_stack.Count(), 1);
    EXPECT_EQ(pFocus->m_geometry.m_stack.Entity(1), pFlat);
}

} // namespace
