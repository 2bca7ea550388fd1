#include "gui/view/GLWidget.h"

#include "../document/DocumentFixtures.h"
#include "GuiTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

class CGLWidgetTest : public ::testing::Test
{
protected:
    CGLWidgetTest()
    {
        m_widget.resize(200, 200);
        m_widget.show();
        QApplication::processEvents();
    }

    void AddCarbon() { ReadXyz(m_widget.PreviewMolecule(), "1\ncarbon\nC 0 0 0\n"); }

    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(at), QPointF(m_widget.mapToGlobal(at)), button, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&m_widget, &event);
    }

    void Wheel(int delta)
    {
        QWheelEvent event(QPointF(100, 100), QPointF(m_widget.mapToGlobal(QPoint(100, 100))),
                          QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&m_widget, &event);
    }

    CConfigHomeGuard m_config;
    CGLWidget m_widget;
};

TEST(CGLWidgetPlanes, SmallMoleculesGetAFixedSlabElseOneAroundTheScene)
{
    struct Case
    {
        double radius, nearPlane, farPlane;
    };
    const Case cases[] = {
        {0.0, 27.0, 29.0}, {0.99, 27.0, 29.0}, {1.0, 27.0, 29.0}, {5.0, 23.0, 33.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        const CPreviewPlanes planes = PreviewPlanes(c.radius);
        EXPECT_DOUBLE_EQ(planes.m_near, c.nearPlane);
        EXPECT_DOUBLE_EQ(planes.m_far, c.farPlane);
    }
}

TEST_F(CGLWidgetTest, ScaleToFitFillsFourteenUnits)
{
    // An empty molecule reaches 2.75 units; moved 4.25 units out its view
    // radius is 7.
    m_widget.PreviewMolecule().m_translation = {4.25, 0.0, 0.0};
    m_widget.ScaleToFit();
    EXPECT_DOUBLE_EQ(m_widget.m_viewScale, 2.0);
}

TEST_F(CGLWidgetTest, WheelZoomsOnlyAMoleculeWithAtoms)
{
    Wheel(120);
    EXPECT_EQ(m_widget.m_viewScale, 1.0);
    AddCarbon();
    Wheel(120);
    EXPECT_DOUBLE_EQ(m_widget.m_viewScale, 1.12);
}

TEST_F(CGLWidgetTest, MovesAfterAReleaseAreIgnoredUntilTheNextPress)
{
    AddCarbon();
    CMolecule& molecule = m_widget.PreviewMolecule();
    const CMolecule::Matrix start = molecule.m_rotation;
    Mouse(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, {50, 50}, Qt::LeftButton, Qt::NoButton);
    Mouse(QEvent::MouseMove, {90, 50}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(molecule.m_rotation, start);
    Mouse(QEvent::MouseButtonPress, {90, 50}, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, {140, 50}, Qt::NoButton, Qt::LeftButton);
    EXPECT_NE(molecule.m_rotation, start);
    // A right drag moves by 14 / 200 units per pixel.
    Mouse(QEvent::MouseButtonRelease, {140, 50}, Qt::LeftButton, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
    Mouse(QEvent::MouseMove, {120, 100}, Qt::NoButton, Qt::RightButton);
    EXPECT_NEAR(molecule.m_translation[0], 20 * 14.0 / 200, 1e-12);
}

} // namespace
