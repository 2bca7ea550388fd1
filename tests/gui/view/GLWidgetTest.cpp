/*
 * Checks the molecule preview widget: its depth planes, its zoom, its handling of the pointer, and
 * the native window it draws into. Mouse and wheel events are built by hand and delivered with
 * sendEvent, which returns only after they are handled, so the view scale and the molecule's
 * rotation and translation can be read on the next line. The drawing tests set a background
 * colour, cause a repaint and read one pixel back from the GL buffer.
 */
#include "gui/view/GLWidget.h"
#include "gui/view/GLSurfaceWindow.h"

#include "../document/DocumentFixtures.h"
#include "GuiTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <array>

namespace {

class CGLWidgetTest : public ::testing::Test
{
protected:
    CGLWidgetTest()
    {
        // The side of 200 pixels enters the expected drag distances below: 14 / 200 units for each
        // pixel at scale 1.
        m_widget.resize(200, 200);
        m_widget.show();
        // Lets the queued show and resize events take effect before a test looks at the widget.
        QApplication::processEvents();
    }

    // XYZ text holds the atom count, a title line and then the atoms, so this is a single carbon
    // at the origin.
    void AddCarbon() { ReadXyz(m_widget.PreviewMolecule(), "1\ncarbon\nC 0 0 0\n"); }

    // Follows Qt's convention: button is the one that changed, so NoButton for a move, and held
    // lists those down after the event, so a release no longer names its own.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(at), QPointF(m_widget.mapToGlobal(at)), button, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&m_widget, &event);
    }

    // The angle is in eighths of a degree, so 120 is one notch of an ordinary wheel. The pointer
    // sits at the middle of the widget.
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

// The colour the view shows at (1, 1), read back from the buffer it drew
// last: the swap leaves it as drawn on the software rasteriser.
std::array<GLubyte, 4> ShownColour(CGLWidget& view)
{
    view.makeCurrent();
    QOpenGLExtraFunctions* pGL = QOpenGLContext::currentContext()->extraFunctions();
    pGL->glReadBuffer(GL_BACK);
    std::array<GLubyte, 4> rgba = {0, 0, 0, 0};
    // GL counts pixels from the lower left, so (1, 1) is in the bottom left corner, where the
    // background shows rather than a molecule in the middle.
    pGL->glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The context is released again, so a caller that needs it must make it current itself.
    view.doneCurrent();
    return rgba;
}

TEST(CGLWidgetPlanes, SmallMoleculesGetAFixedSlabElseOneAroundTheScene)
{
    struct Case
    {
        double radius, nearPlane, farPlane;
    };
    // The slab is centred at 28 and reaches max(1, radius) to either side: radius 5 gives 28 - 5 =
    // 23 and 28 + 5 = 33, and anything up to 1 gives 27 and 29.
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
    // 14 / (4.25 + 2.75) = 2.
    EXPECT_DOUBLE_EQ(m_widget.m_viewScale, 2.0);
}

TEST_F(CGLWidgetTest, WheelZoomsOnlyAMoleculeWithAtoms)
{
    Wheel(120);
    // Compared exactly, because without atoms the scale must not be touched at all.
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
    // The event claims that the left button is down although it was released. The widget has to go
    // by the press it saw, not by the event's buttons.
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

// The view draws into a native window of its own that covers it exactly;
// what the pointer does there reaches the widget, and a repaint draws at once.
TEST_F(CGLWidgetTest, ItsOwnWindowCoversItPassesThePointerOnAndDrawsOnRepaint)
{
    CGLSurfaceWindow* pSurface = nullptr;
    // The surface window is found by its type among all windows of the application.
    for (QWindow* pWindow : QGuiApplication::allWindows())
        if (auto* pFound = dynamic_cast<CGLSurfaceWindow*>(pWindow))
            pSurface = pFound;
    ASSERT_NE(pSurface, nullptr);
    // Until the window is exposed its position is not settled and it cannot be relied on to show a
    // drawing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pSurface));
    EXPECT_EQ(pSurface->size(), m_widget.size());
    EXPECT_EQ(pSurface->mapToGlobal(QPoint(0, 0)), m_widget.mapToGlobal(QPoint(0, 0)));

    AddCarbon();
    QWheelEvent wheel(QPointF(100, 100), QPointF(pSurface->mapToGlobal(QPoint(100, 100))), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pSurface, &wheel);
    EXPECT_DOUBLE_EQ(m_widget.m_viewScale, 1.12);
    const auto mouse = [pSurface](QEvent::Type type, QPoint at, Qt::MouseButton button,
                                  Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(pSurface->mapToGlobal(at)), button, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(pSurface, &event);
    };
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseMove, {120, 100}, Qt::NoButton, Qt::RightButton);
    // The wheel step has already zoomed to 1.12, so the same 20 pixels now move the molecule by
    // 1.4 / 1.12 = 1.25 units.
    EXPECT_NEAR(m_widget.PreviewMolecule().m_translation[0], 20 * 14.0 / (200 * 1.12), 1e-12);

    m_widget.m_background = 0xFF20C040; // red 0x40, green 0xC0, blue 0x20
    // repaint has to draw before it returns, as the pixel is read without running the event loop.
    m_widget.repaint();
    m_widget.makeCurrent();
    ASSERT_NE(QOpenGLContext::currentContext(), nullptr);
    const std::array<GLubyte, 4> rgba = ShownColour(m_widget);
    EXPECT_EQ(rgba[0], 0x40);
    EXPECT_EQ(rgba[1], 0xC0);
    EXPECT_EQ(rgba[2], 0x20);
}

int ShownGreen(CGLWidget& view)
{
    return ShownColour(view)[1];
}

// A repaint of the widgets around the view (a panel's update after a colour
// change) draws the view again too, as it would a GL widget.
TEST(CGLWidgetInAPanel, AnUpdateOfItsParentDrawsItAgain)
{
    CConfigHomeGuard config;
    QWidget panel;
    panel.resize(220, 220);
    auto* pView = new CGLWidget(&panel);
    pView->setGeometry(10, 10, 200, 200);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    pView->m_background = 0xFF000000;
    pView->repaint();
    // The black baseline makes sure that the green seen later comes from a new drawing.
    ASSERT_EQ(ShownGreen(*pView), 0);
    pView->m_background = 0xFF00A000; // green 0xA0
    // update only schedules a paint, and only on the parent. The wait below runs the event loop
    // for up to three seconds until the view's own pixel has changed.
    panel.update();
    EXPECT_TRUE(QTest::qWaitFor([pView]() { return ShownGreen(*pView) == 0xA0; }, 3000));
}

} // namespace
