// The colour editor seen in the 3-D view: a slider moved on a picked carbon
// recolours the carbons the view draws.
#include "CommandsFixture.h"
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/render/ColorTable.h"
#include "gui/preferences/ColorPanel.h"
#include "gui/window/MainWindow.h"

#include <QOpenGLWidget>
#include <QSlider>

namespace {

// Two carbons too far apart to bond.
const char* const kTwoCarbonsXyz = "2\ntwo carbons\nC 0 0 0\nC 5 0 0\n";

// Pixels that are clearly red: red bright and at least twice green and blue.
int RedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) > 100 && qRed(pixel) > 2 * qGreen(pixel) &&
                qRed(pixel) > 2 * qBlue(pixel))
                ++count;
        }
    return count;
}

class CColorPanelViewTest : public CCommandsTest
{
protected:
    ~CColorPanelViewTest() override { m_carbon.m_color = m_carbonColor; }

    CColorEntry& m_carbon = g_colorTable.m_elementColors[6];
    uint32_t m_carbonColor = m_carbon.m_color;
};

} // namespace

TEST_F(CColorPanelViewTest, ASliderOnAPickedCarbonRecoloursTheCarbonsOfTheView)
{
    CMainWindow& window = Window();
    m_carbon.m_color = PackColor(128, 128, 128);
    CQuorDoc* pDocument = XyzDocument({kTwoCarbonsXyz});
    CMolecule& molecule = *pDocument->GetFocus();
    pDocument->UpdateMainWindow();
    window.FitViewToScene();
    QOpenGLWidget& view = *window.ViewWidget();
    const int before = RedPixels(view.grabFramebuffer());

    molecule.SetPicks({molecule.GetAtom(0)});
    window.ColorsTriggered();
    auto* pPanel = window.findChild<CColorPanel*>();
    ASSERT_NE(pPanel, nullptr);
    ASSERT_EQ(pPanel->TargetEntry(), &m_carbon);
    pPanel->Slider(0)->setValue(255);
    pPanel->Slider(1)->setValue(0);
    pPanel->Slider(2)->setValue(0);
    EXPECT_EQ(m_carbon.m_color, PackColor(255, 0, 0));
    // The unpicked carbon is drawn in the table's new colour.
    const int after = RedPixels(view.grabFramebuffer());
    EXPECT_EQ(before, 0);
    EXPECT_GT(after, 50);
    molecule.SetPicks({});
}
