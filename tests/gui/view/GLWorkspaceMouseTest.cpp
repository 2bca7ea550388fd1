/*
 * Drives the 3-D view with synthetic Qt mouse and wheel events and checks what they change:
 * rotation, translation, bond torsion, zoom, picks, focus, eye offset, rubber band and, for
 * stereo, the pixels drawn. A typical test creates a document in the fixture's session, adds
 * molecules, shows a view and then sends a drag whose pixel distances give the expected numbers.
 * The view finds its documents through the global g_pSession, so the view must be destroyed before
 * the documents are closed, and the pointer is cleared last. Tests that loop over cases repeat
 * that teardown after each case.
 */
#include "gui/view/GLWorkspace.h"

#include "../document/DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/molecule/Molecule.h"
#include "core/render/ColorTable.h"
#include "core/render/GL.h"
#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "util/MatrixMath.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

// One carbon atom: it lies on the rotation centre, so it is drawn in the
// middle of the view.
const char* const kCarbonXyz = "1\ncarbon\nC 0 0 0\n";
// A row of three carbons 1.5 apart along x.
const char* const kRowXyz = "3\nrow\nC -1.5 0 0\nC 0 0 0\nC 1.5 0 0\n";

// Restores the preferences a test changes.
class CPreferencesGuard
{
public:
    // The whole preferences object is copied by value, so a test may change as many settings as it
    // likes without listing them here.
    CPreferencesGuard() : m_saved(GetPreferences()) {}
    ~CPreferencesGuard() { GetPreferences() = m_saved; }
    // A copied guard would write the same snapshot back a second time, at the end of its own
    // lifetime, and could undo later changes.
    CPreferencesGuard(const CPreferencesGuard&) = delete;
    CPreferencesGuard& operator=(const CPreferencesGuard&) = delete;

private:
    CPreferences m_saved;
};

// A view of its own size on screen, drawing the test's session.
class CGLWorkspaceMouseTest : public ::testing::Test
{
protected:
    // The body runs after the members are built, so the global pointer refers to a finished
    // session.
    CGLWorkspaceMouseTest() { g_pSession = &m_session; }
    // The order matters: the view draws the session's documents, so it goes first, then the
    // documents are closed while g_pSession still points at their session, and the pointer is
    // cleared at the end.
    ~CGLWorkspaceMouseTest() override
    {
        m_pView.reset();
        CloseAllDiscarding(m_session);
        g_pSession = nullptr;
    }

    // Documents are created before this call in the tests that need one. The size is set before
    // the view is shown, and the pending events are processed so that the view has its final size
    // before mouse positions are computed from it. The returned reference dies with
    // m_pView.reset() or with the next call.
    CGLWorkspace& ShowView(int width, int height)
    {
        m_pView = std::make_unique<CGLWorkspace>();
        m_pView->resize(width, height);
        m_pView->show();
        QApplication::processEvents();
        return *m_pView;
    }

    // The molecule joins the document empty and is filled from the XYZ text afterwards. With
    // `focus` false the document's present focus is meant to stay, which the tests with two
    // molecules rely on.
    CMolecule* AddMolecule(CQuorDoc& document, const char* xyz, bool focus)
    {
        CMolecule* pMolecule = document.NewMolecule(-1, "", focus);
        ReadXyz(*pMolecule, xyz);
        return pMolecule;
    }

    // Qt separates the button that caused an event from the buttons down after it: a press names
    // its button in both, a move has Qt::NoButton as its cause, and a release leaves its button
    // out of `held`. sendEvent delivers synchronously, so the effects can be checked as soon as
    // this returns.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, QPointF(at), QPointF(m_pView->mapToGlobal(at)), button, held,
                          modifiers);
        QCoreApplication::sendEvent(m_pView.get(), &event);
    }

    // Press, one move per step and release with one button.
    void Drag(QPoint from, const std::vector<QPoint>& steps, Qt::MouseButton button,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, from, button, button, modifiers);
        for (QPoint step : steps)
            Mouse(QEvent::MouseMove, step, Qt::NoButton, button, modifiers);
        // The release happens at the last step. Without steps it happens at the press position, so
        // Drag(point, {}, button) is a plain click.
        Mouse(QEvent::MouseButtonRelease, steps.empty() ? from : steps.back(), button, Qt::NoButton,
              modifiers);
    }

    // The delta goes into the angle argument and the pixel delta stays empty, as with an ordinary
    // wheel, where 120 is one notch. The event is placed at the middle of the view.
    void Wheel(int delta)
    {
        const QPoint at(m_pView->width() / 2, m_pView->height() / 2);
        QWheelEvent event(QPointF(at), QPointF(m_pView->mapToGlobal(at)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_pView.get(), &event);
    }

    QPoint Centre() const { return {m_pView->width() / 2, m_pView->height() / 2}; }

    // Members are destroyed from the bottom up: the preferences are restored while m_config is
    // still in place, and the session goes last, after the destructor body has closed its
    // documents.
    CQuorSession m_session;
    std::unique_ptr<CGLWorkspace> m_pView;
    CConfigHomeGuard m_config;
    CPreferencesGuard m_preferences;
};

// The image of the x axis under the turn that took `before` to `after`.
std::array<double, 3> TurnedXAxis(const CMolecule::Matrix& before, const CMolecule::Matrix& after)
{
    // Matrices are stored by columns, so element (row, k) is at k * 4 + row. The turn is after
    // times the inverse of before, and the inverse of a rotation is its transpose; its first
    // column is therefore the sum over k of after(row, k) * before(0, k). If before is the
    // identity, this is just the first column of after.
    std::array<double, 3> x{};
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k)
            x[row] += after[k * 4 + row] * before[k * 4 + 0];
    return x;
}

// Works like TurnedXAxis, but takes row 1 of `before`, which gives the second column of the turn.
std::array<double, 3> TurnedYAxis(const CMolecule::Matrix& before, const CMolecule::Matrix& after)
{
    std::array<double, 3> y{};
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k)
            y[row] += after[k * 4 + row] * before[k * 4 + 1];
    return y;
}

TEST_F(CGLWorkspaceMouseTest, LeftDragRotatesOneRadianPerHundredPixels)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pMolecule = AddMolecule(*pDocument, kCarbonXyz, true);
    ShowView(400, 300);
    // A copy, because the drag changes m_rotation in place.
    const CMolecule::Matrix start = pMolecule->m_rotation;
    // 100 px to the right turns the front to the right by one radian: x goes
    // to (cos 1, 0, -sin 1).
    Drag({100, 150}, {{200, 150}}, Qt::LeftButton);
    const auto x = TurnedXAxis(start, pMolecule->m_rotation);
    EXPECT_NEAR(x[0], 0.5403023, 1e-6);
    EXPECT_NEAR(x[1], 0.0, 1e-9);
    EXPECT_NEAR(x[2], -0.8414710, 1e-6);
    // 100 px up turns the front upwards: y goes to (0, cos 1, -sin 1).
    const CMolecule::Matrix middle = pMolecule->m_rotation;
    // Measured against `middle`, the result holds the second turn alone, although the molecule was
    // already rotated. The zero x component fits a turn about the screen's horizontal axis, not
    // about an axis carried along by the first drag.
    Drag({200, 200}, {{200, 100}}, Qt::LeftButton);
    const auto y = TurnedYAxis(middle, pMolecule->m_rotation);
    EXPECT_NEAR(y[0], 0.0, 1e-9);
    EXPECT_NEAR(y[1], 0.5403023, 1e-6);
    EXPECT_NEAR(y[2], -0.8414710, 1e-6);
}

TEST_F(CGLWorkspaceMouseTest, RightDragMovesFourteenUnitsAcrossTheShorterSide)
{
    struct Case
    {
        int width, height;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    };
    // The first two cases swap width and height: the shorter side is 300 in both, so the same drag
    // must give the same shift. The third expects Ctrl with the left button to act like the right
    // button.
    const Case cases[] = {{400, 300, Qt::RightButton, Qt::NoModifier},
                          {300, 400, Qt::RightButton, Qt::NoModifier},
                          {400, 300, Qt::LeftButton, Qt::ControlModifier}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " button " << c.button);
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        CMolecule* pMolecule = AddMolecule(*pDocument, kCarbonXyz, true);
        CGLWorkspace& view = ShowView(c.width, c.height);
        // The scale belongs to the view, so it is set after ShowView has made a new one.
        view.m_viewScale = 2.0;
        Drag({100, 100}, {{130, 100}, {130, 80}}, c.button, c.modifiers);
        // The steps add up to 30 px right and 20 px up. 14 units span 300 px, and the view scale
        // of 2 halves the shift: 30 * 14 / 300 / 2 = 0.7 in x and 20 * 14 / 300 / 2 = 0.467 in y.
        // Widget y grows downwards, so a drag upwards is a positive shift.
        EXPECT_NEAR(pMolecule->m_translation[0], 30 * 14.0 / 300 / 2.0, 1e-9);
        EXPECT_NEAR(pMolecule->m_translation[1], 20 * 14.0 / 300 / 2.0, 1e-9);
        // Each case starts with a fresh view and document. The view goes first because it draws
        // the document being closed.
        m_pView.reset();
        ASSERT_TRUE(CloseAllDiscarding(m_session));
    }
}

TEST_F(CGLWorkspaceMouseTest, AltLeftDragTwistsTheSelectedBondByDyDegrees)
{
    // Butane, flat and anti: the middle bond selected for twisting.
    const char* const kButaneXyz = "4\nbutane\nC -1.9 0.8 0\nC -0.75 0 0\nC 0.75 0 0\n"
                                   "C 1.9 -0.8 0\n";
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pMolecule = AddMolecule(*pDocument, kButaneXyz, true);
    CGeometry& geometry = pMolecule->m_geometry;
    CLink* pMiddle = nullptr;
    // A link may hold its two atoms in either order, so both are compared.
    for (const auto& pLink : geometry.m_links)
        if ((pLink->AtomA() == pMolecule->GetAtom(1) && pLink->AtomB() == pMolecule->GetAtom(2)) ||
            (pLink->AtomA() == pMolecule->GetAtom(2) && pLink->AtomB() == pMolecule->GetAtom(1)))
            pMiddle = pLink.get();
    ASSERT_NE(pMiddle, nullptr);
    geometry.SetSelectedLink(pMiddle);
    ShowView(400, 300);
    auto dihedral = [&]() {
        double degrees = 0.0;
        pMolecule->DihedralBetween(pMolecule->GetAtom(0), pMolecule->GetAtom(1),
                                   pMolecule->GetAtom(2), pMolecule->GetAtom(3), &degrees);
        // The sign is dropped because a flat anti chain may come out as 180 or -180, and a twist
        // of 30 degrees from there gives 150 or -150 depending on its direction.
        return std::fabs(degrees);
    };
    EXPECT_NEAR(dihedral(), 180.0, 1e-6);
    const CMolecule::Matrix rotation = pMolecule->m_rotation;
    // The drag goes 30 px up and 10 px to the right. The dihedral must change by 30 degrees, so
    // the sideways part has no effect.
    Drag({200, 200}, {{210, 170}}, Qt::LeftButton, Qt::AltModifier);
    EXPECT_NEAR(dihedral(), 150.0, 1e-6);
    EXPECT_EQ(pMolecule->m_rotation, rotation) << "the view does not turn";
}

TEST_F(CGLWorkspaceMouseTest, WheelAndShiftRightDragZoom)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    AddMolecule(*pDocument, kCarbonXyz, true);
    CGLWorkspace& view = ShowView(400, 300);
    // One notch forward multiplies the scale by 1.12 and one back by 0.88. The pair does not
    // cancel: 1.12 * 0.88 = 0.9856.
    Wheel(120);
    EXPECT_NEAR(view.m_viewScale, 1.12, 1e-12);
    Wheel(-120);
    EXPECT_NEAR(view.m_viewScale, 1.12 * 0.88, 1e-12);
    // Back to 1 so that the drag is measured alone: 50 px up takes the scale to 1.05, which is
    // 0.001 a pixel.
    view.m_viewScale = 1.0;
    Drag({100, 200}, {{100, 150}}, Qt::RightButton, Qt::ShiftModifier);
    EXPECT_NEAR(view.m_viewScale, 1.05, 1e-12);
}

TEST_F(CGLWorkspaceMouseTest, WheelWithoutDocumentDoesNothing)
{
    // No document has been created here, so the wheel event meets an empty session. The exact
    // comparison shows that the initial scale was not touched.
    CGLWorkspace& view = ShowView(400, 300);
    Wheel(120);
    EXPECT_EQ(view.m_viewScale, 1.0);
}

TEST_F(CGLWorkspaceMouseTest, AltMiddleDragChangesEyeOffsetOnlyInStereo)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    AddMolecule(*pDocument, kCarbonXyz, true);
    ShowView(400, 300);
    CPreferences& preferences = GetPreferences();
    preferences.m_eyeOffset = 0.3;
    // The same drag is sent twice. With stereo 0 it must leave the offset alone; with stereo 1 its
    // 100 px up add 0.001 each, from 0.3 to 0.4.
    preferences.m_stereo = 0;
    Drag({100, 200}, {{100, 100}}, Qt::MiddleButton, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(preferences.m_eyeOffset, 0.3);
    preferences.m_stereo = 1;
    Drag({100, 200}, {{100, 100}}, Qt::MiddleButton, Qt::AltModifier);
    EXPECT_NEAR(preferences.m_eyeOffset, 0.4, 1e-12);
    // 600 px down would go to -0.2: it stops at 0.
    Drag({100, 0}, {{100, 250}, {100, 600}}, Qt::MiddleButton, Qt::AltModifier);
    EXPECT_EQ(preferences.m_eyeOffset, 0.0);
}

TEST_F(CGLWorkspaceMouseTest, ClickPicksAfterTwoPixelsButNotThree)
{
    struct Case
    {
        int moved;
        int picks;
    };
    for (const Case c : {Case{0, 1}, Case{2, 1}, Case{3, 0}}) {
        SCOPED_TRACE(c.moved);
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        CMolecule* pMolecule = AddMolecule(*pDocument, kCarbonXyz, true);
        ShowView(400, 300);
        const QPoint centre = Centre();
        // Back and forth by one pixel: the path adds up, the place stays.
        std::vector<QPoint> steps;
        // For three moves the pointer is released one pixel from the press, closer than a
        // threshold of two, and still no pick is expected. This tells the length of the path from
        // the distance between press and release.
        for (int i = 1; i <= c.moved; ++i)
            steps.push_back(i % 2 == 1 ? centre + QPoint(1, 0) : centre);
        Drag(centre, steps, Qt::LeftButton);
        EXPECT_EQ(pMolecule->NumberOfPicks(), c.picks);
        m_pView.reset();
        ASSERT_TRUE(CloseAllDiscarding(m_session));
    }
}

TEST_F(CGLWorkspaceMouseTest, DoubleClickGivesOnePickAndOneDoubleClickPick)
{
    // In View mode each pick of the atom toggles it: a second single pick on
    // the last release would pick it again.
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pMolecule = AddMolecule(*pDocument, kCarbonXyz, true);
    ShowView(400, 300);
    const QPoint centre = Centre();
    Mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(pMolecule->NumberOfPicks(), 1);
    // Qt sends a double click in place of the second press, so the sequence is press, release,
    // double click, release. The count goes 1, then 0 as the double click toggles the atom off,
    // and must stay 0 after the last release.
    Mouse(QEvent::MouseButtonDblClick, centre, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(pMolecule->NumberOfPicks(), 0);
    Mouse(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(pMolecule->NumberOfPicks(), 0);
}

TEST_F(CGLWorkspaceMouseTest, ClickOnAnotherMoleculeOnlyMakesItTheFocus)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pFirst = AddMolecule(*pDocument, kCarbonXyz, true);
    CMolecule* pSecond = AddMolecule(*pDocument, kCarbonXyz, false);
    // The second molecule shown in View mode, moved to the right.
    pSecond->AddModelBits(0x4000, 0);
    pSecond->Translate(3.0, 0.0);
    CGLWorkspace& view = ShowView(400, 300);
    // The shift of 3 units in pixels: 3 * 300 / 14 = 64.3, cut to 64, so the click lands at x =
    // 264 in a view 400 wide at scale 1.
    const QPoint right(view.width() / 2 + static_cast<int>(3.0 * 300 / 14.0), view.height() / 2);
    // The first click changes the focus and picks nothing. The same click repeated, now on the
    // focus molecule, picks the atom.
    Drag(right, {}, Qt::LeftButton);
    EXPECT_EQ(pDocument->GetFocus(), pSecond);
    EXPECT_EQ(pSecond->NumberOfPicks(), 0);
    EXPECT_EQ(pFirst->NumberOfPicks(), 0);
    Drag(right, {}, Qt::LeftButton);
    EXPECT_EQ(pSecond->NumberOfPicks(), 1);
}

TEST_F(CGLWorkspaceMouseTest, GlobalModelPicksTheSameLabelInEveryMolecule)
{
    // The loop value is both the setting and the number of picks expected in the second molecule:
    // 1 when picks are shared, 0 when they are not.
    for (int global : {1, 0}) {
        SCOPED_TRACE(global);
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        pDocument->m_globalModel = global;
        CMolecule* pFocus = AddMolecule(*pDocument, kCarbonXyz, true);
        CMolecule* pSame = AddMolecule(*pDocument, kCarbonXyz, false);
        // A molecule without atoms has nothing with a matching label. It must be passed over with
        // no pick, whichever way the setting stands.
        CMolecule* pEmpty = pDocument->NewMolecule(-1, "", false);
        ShowView(400, 300);
        Drag(Centre(), {}, Qt::LeftButton);
        EXPECT_EQ(pFocus->NumberOfPicks(), 1);
        EXPECT_EQ(pSame->NumberOfPicks(), global);
        EXPECT_EQ(pEmpty->NumberOfPicks(), 0);
        m_pView.reset();
        ASSERT_TRUE(CloseAllDiscarding(m_session));
    }
}

TEST_F(CGLWorkspaceMouseTest, RectangleSelectsOnlyTheFocusMoleculesEntities)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pFocus = AddMolecule(*pDocument, kRowXyz, true);
    // Same coordinates as the focus molecule, so every atom of it lies inside the rectangle too,
    // and position cannot be what keeps it unpicked.
    CMolecule* pOther = AddMolecule(*pDocument, kRowXyz, false);
    pOther->AddModelBits(0x4000, 0);
    ShowView(400, 300);
    Drag({5, 5}, {{200, 100}, {395, 295}}, Qt::MiddleButton);
    // Three atoms and two bonds of the focus molecule, nothing of the other.
    EXPECT_EQ(pFocus->NumberOfPicks(), 5);
    EXPECT_EQ(pOther->NumberOfPicks(), 0);
    // The band outlives the release. A QRect built from two points includes both corners, so
    // right() is 395 and not 396.
    const QRect band = m_pView->m_rubberBand;
    EXPECT_EQ(band, QRect(QPoint(5, 5), QPoint(395, 295)));
}

TEST_F(CGLWorkspaceMouseTest, RectangleOverMoreHitsThanTheSelectionBufferHoldsSelectsThemAll)
{
    // 4096 unbonded carbons on a 64 x 64 grid: their selection records need
    // far more than the buffer's 32763 words.
    std::string xyz = "4096\ngrid\n";
    // The coordinates run from -80 to 77.5. The spacing of 2.5 is too wide for bonds, so the atoms
    // are the only entities to pick.
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j)
            xyz += "C " + std::to_string(2.5 * (i - 32)) + " " + std::to_string(2.5 * (j - 32)) +
                   " 0\n";
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pGrid = AddMolecule(*pDocument, xyz.c_str(), true);
    CGLWorkspace& view = ShowView(400, 300);
    // At this scale the grid spans -4 to 3.875 units, about 86 px either side of the middle, so
    // the whole of it fits inside the rectangle dragged below.
    view.m_viewScale = 0.05;
    Drag({1, 1}, {{200, 150}, {398, 298}}, Qt::MiddleButton);
    EXPECT_EQ(pGrid->NumberOfPicks(), 4096);
}

TEST_F(CGLWorkspaceMouseTest, RubberBandIsClampedToTheWidget)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    AddMolecule(*pDocument, kCarbonXyz, true);
    ShowView(400, 300);
    Mouse(QEvent::MouseButtonPress, {50, 50}, Qt::MiddleButton, Qt::MiddleButton);
    Mouse(QEvent::MouseMove, {-40, 900}, Qt::NoButton, Qt::MiddleButton);
    // The moving corner is limited to 0 on the left and to height - 1 = 299 at the bottom. The
    // rectangle is not normalised: right() holds the pointer's side even though it is less than
    // the 50 where the drag began.
    EXPECT_EQ(m_pView->m_rubberBand.right(), 0);
    EXPECT_EQ(m_pView->m_rubberBand.bottom(), 299);
    Mouse(QEvent::MouseButtonRelease, {-40, 900}, Qt::MiddleButton, Qt::NoButton);
}

TEST_F(CGLWorkspaceMouseTest, RotateAllTurnsAboutTheSceneOrEachDocumentsCentre)
{
    // Two documents of one molecule each, at x = -2 and x = +4.
    double turn[16];
    const double axis[3] = {0.0, 0.0, 1.0};
    rotationMatrix4d(turn, 3.14159265358979323846, axis); // half a turn about z
    struct Case
    {
        int centering;
        double firstX, secondX;
    };
    // Scene centre x = 1: -2 -> 4 and 4 -> -2; own centres leave both in place.
    for (const Case c : {Case{0, 4.0, -2.0}, Case{1, -2.0, 4.0}, Case{7, 4.0, -2.0}}) {
        SCOPED_TRACE(c.centering);
        GetPreferences().m_centering = c.centering;
        CMolecule* pFirst = AddMolecule(*m_session.NewEmptyDocument(), kCarbonXyz, true);
        CMolecule* pSecond = AddMolecule(*m_session.NewEmptyDocument(), kCarbonXyz, true);
        pFirst->Translate(-2.0, 0.0);
        pSecond->Translate(4.0, 0.0);
        CGLWorkspace& view = ShowView(400, 300);
        // Called directly, without a mouse event. Each molecule is one atom at its own origin, so
        // its x translation is the atom's position, and half a turn about a centre c takes x to 2c
        // - x.
        view.RotateAll(turn);
        EXPECT_NEAR(pFirst->m_translation[0], c.firstX, 1e-9);
        EXPECT_NEAR(pSecond->m_translation[0], c.secondX, 1e-9);
        m_pView.reset();
        ASSERT_TRUE(CloseAllDiscarding(m_session));
    }
}

// Pixels of the middle row that only one eye coloured: red only (the right
// eye) and green and blue only (the left eye), as mean x positions.
struct CEyeColumns
{
    // The x fields collect sums while the row is scanned and become means at the end. They stay 0
    // when no pixel was counted.
    int m_redOnly = 0;
    int m_cyanOnly = 0;
    double m_redX = 0.0;
    double m_cyanX = 0.0;
};

CEyeColumns EyeColumns(const QImage& image)
{
    CEyeColumns columns;
    const int y = image.height() / 2;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // The gap between 10 and 60 leaves faint edge pixels out of both counts. A pixel seen by
        // both eyes, such as (200, 200, 200), matches neither test; (200, 0, 0) counts as red and
        // (0, 150, 150) as cyan.
        if (c.red() > 60 && c.green() < 10 && c.blue() < 10) {
            ++columns.m_redOnly;
            columns.m_redX += x;
        } else if (c.red() < 10 && c.green() > 60 && c.blue() > 60) {
            ++columns.m_cyanOnly;
            columns.m_cyanX += x;
        }
    }
    // Guards the division when no pixel of that kind was found.
    if (columns.m_redOnly > 0)
        columns.m_redX /= columns.m_redOnly;
    if (columns.m_cyanOnly > 0)
        columns.m_cyanX /= columns.m_cyanOnly;
    return columns;
}

TEST_F(CGLWorkspaceMouseTest, RedCyanStereoGivesEachEyeItsOwnChannels)
{
    // A black background adds nothing to any channel, so a single-channel pixel can come from one
    // eye's image alone. The colour table is global and not covered by the preferences guard, so
    // it is restored by hand at the end; an ASSERT placed in between would skip that.
    CColorEntry& background = g_colorTable.m_entries[CColorTable::kBackground];
    const uint32_t savedBackground = background.m_color;
    background.m_color = 0xFF000000; // opaque black
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pMolecule = AddMolecule(*pDocument, kCarbonXyz, true);
    // Ten units in front of the scene centre, where the eyes disagree.
    pMolecule->m_translation[2] = 10.0;
    CGLWorkspace& view = ShowView(400, 300);
    GetPreferences().m_stereo = 1;
    GetPreferences().m_eyeOffset = 1.0;
    const QImage image = view.grabFramebuffer();
    const CEyeColumns apart = EyeColumns(image);
    EXPECT_GT(apart.m_redOnly, 0);
    EXPECT_GT(apart.m_cyanOnly, 0);
    EXPECT_GT(apart.m_redX, apart.m_cyanX); // the right eye looks from the right
    // With no offset the two eyes' images coincide, so no pixel may belong to one eye alone.
    GetPreferences().m_eyeOffset = 0.0;
    const CEyeColumns together = EyeColumns(view.grabFramebuffer());
    EXPECT_EQ(together.m_redOnly, 0);
    EXPECT_EQ(together.m_cyanOnly, 0);
    background.m_color = savedBackground;
}

TEST_F(CGLWorkspaceMouseTest, InterlacedStereoSplitsTheChannelsOfAlternateColumns)
{
    CColorEntry& background = g_colorTable.m_entries[CColorTable::kBackground];
    const uint32_t savedBackground = background.m_color;
    background.m_color = 0xFF000000;
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pMolecule = AddMolecule(*pDocument, kCarbonXyz, true);
    pMolecule->m_translation[2] = 10.0;
    CGLWorkspace& view = ShowView(400, 300);
    // The stencil query needs a current GL context, and the answer must describe this view, since
    // it decides which result is expected below.
    view.makeCurrent();
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    GetPreferences().m_stereo = 2;
    GetPreferences().m_eyeOffset = 1.0;
    // Where one eye alone sees the sphere, a column shows green alone or red
    // and blue alone; a view without stencil bits draws mono, where none does.
    const QImage image = view.grabFramebuffer();
    int greenOnly = 0;
    int magentaOnly = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, image.height() / 2);
        // The && terms bind before the ?:, so 1 is added when all three conditions hold.
        greenOnly += c.green() > 60 && c.red() < 10 && c.blue() < 10 ? 1 : 0;
        magentaOnly += c.red() > 60 && c.blue() > 60 && c.green() < 10 ? 1 : 0;
    }
    if (stencilBits > 0) {
        EXPECT_GT(greenOnly, 0);
        EXPECT_GT(magentaOnly, 0);
    } else {
        EXPECT_EQ(greenOnly + magentaOnly, 0);
    }
    background.m_color = savedBackground;
}

TEST_F(CGLWorkspaceMouseTest, ResizeClearsTheRubberBand)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    AddMolecule(*pDocument, kCarbonXyz, true);
    CGLWorkspace& view = ShowView(400, 300);
    Drag({10, 10}, {{100, 100}}, Qt::MiddleButton);
    // The band is still there after the release, which makes the check for its removal below
    // meaningful.
    EXPECT_EQ(view.m_rubberBand, QRect(QPoint(10, 10), QPoint(100, 100)));
    view.resize(300, 200);
    QApplication::processEvents();
    // Forces a frame at the new size before the check, so the test does not depend on when the
    // window system repaints.
    view.grabFramebuffer();
    EXPECT_TRUE(view.m_rubberBand.isNull());
}

} // namespace
