/*
 * Checks the popup periodic table from which an element is picked: where its toggles sit, which of
 * them look checked or pressed, how mouse gestures end, and where it opens on the screen. The
 * layout and state tests inspect the toggles of a chooser that is not shown. The mouse tests need
 * real windows, because their points are mapped between widgets through screen coordinates. Their
 * cases share one chooser and run in order, so each starts from the state the one before it left.
 */
#include "gui/builderpanel/ElementChooser.h"

#include "core/render/ColorTable.h"
#include "gui/builderpanel/ElementToggle.h"

#include <QAction>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace {

// The periodic table as rows of (first, last, first column) runs.
std::map<int, std::pair<int, int>> ExpectedCells()
{
    // Each run advances one column per atomic number: element 26 falls in the run 19 to 36, so it
    // is expected at row 3, column 26 - 19 = 7. The runs add up to 111 elements and skip row 7,
    // which separates 58 to 71 and 90 to 103 from the main table.
    const struct
    {
        int first, last, row, column;
    } runs[] = {{1, 1, 0, 0},     {2, 2, 0, 17},     {3, 4, 1, 0},    {5, 10, 1, 12},
                {11, 12, 2, 0},   {13, 18, 2, 12},   {19, 36, 3, 0},  {37, 54, 4, 0},
                {55, 57, 5, 0},   {72, 86, 5, 3},    {87, 89, 6, 0},  {104, 111, 6, 3},
                {58, 71, 8, 3},   {90, 103, 9, 3}};
    std::map<int, std::pair<int, int>> cells;
    for (const auto& r : runs) {
        for (int n = r.first; n <= r.last; ++n)
            cells[n] = {r.row, r.column + n - r.first};
    }
    return cells;
}

CElementToggle* ToggleOf(const CElementChooser& chooser, int element)
{
    for (CElementToggle* pToggle : chooser.Toggles()) {
        if (pToggle->AtomicNumber() == element)
            return pToggle;
    }
    return nullptr;
}

QPoint GlobalCentre(const QWidget& widget)
{
    return widget.mapToGlobal(QPoint(widget.width() / 2, widget.height() / 2));
}

TEST(CElementChooser, LaysOutEveryElementAtItsCellWithOneWidth)
{
    CElementChooser fresh;
    const std::map<int, std::pair<int, int>> expected = ExpectedCells();
    // With the duplicate check and the lookup in the expected map, this count proves that each of
    // the 111 cells is filled exactly once.
    ASSERT_EQ(fresh.Toggles().size(), 111u);
    std::set<int> seen;
    int width = -1;
    int widestHint = 0; // a size hint does not follow the minimum and maximum
    for (CElementToggle* pToggle : fresh.Toggles())
        widestHint = std::max(widestHint, pToggle->sizeHint().width());
    for (CElementToggle* pToggle : fresh.Toggles()) {
        const int n = pToggle->AtomicNumber();
        EXPECT_TRUE(seen.insert(n).second) << n;
        const int index = fresh.Grid()->indexOf(pToggle);
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        fresh.Grid()->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        ASSERT_EQ(expected.count(n), 1u) << n;
        EXPECT_EQ(std::make_pair(row, column), expected.at(n)) << n;
        EXPECT_NE(row, 7);
        EXPECT_EQ(pToggle->minimumWidth(), pToggle->maximumWidth()) << n;
        if (width < 0)
            width = pToggle->minimumWidth();
        EXPECT_EQ(pToggle->minimumWidth(), width) << n;
        const CColorEntry& entry = g_colorTable.m_elementColors[n];
        EXPECT_EQ(pToggle->text().toStdString(), entry.m_symbol);
        EXPECT_EQ(pToggle->toolTip().toStdString(), entry.m_name);
        EXPECT_TRUE(pToggle->Action()->isCheckable());
        EXPECT_TRUE(pToggle->icon().isNull());
    }
    EXPECT_EQ(seen.size(), 111u);
    // The common width is the largest size hint less 12 pixels, so the widest toggle decides it
    // for the whole table.
    EXPECT_EQ(width, widestHint - 12);
    EXPECT_EQ(ToggleOf(fresh, 6)->text(), "C");
    EXPECT_EQ(ToggleOf(fresh, 6)->toolTip(), "Carbon");
}

TEST(CElementChooser, SetElementLeavesOnlyThatElementCheckedAndNothingDown)
{
    CElementChooser chooser;
    // One checked and two pressed toggles make the test fail if SetElement checks 6 without
    // clearing the others.
    ToggleOf(chooser, 26)->setChecked(true);
    ToggleOf(chooser, 8)->setDown(true);
    ToggleOf(chooser, 1)->setDown(true);
    chooser.SetElement(6);
    for (CElementToggle* pToggle : chooser.Toggles()) {
        EXPECT_EQ(pToggle->isChecked(), pToggle->AtomicNumber() == 6) << pToggle->AtomicNumber();
        EXPECT_FALSE(pToggle->isDown()) << pToggle->AtomicNumber();
    }
}

TEST(CElementChooser, APassingPointerPressesOnlyButtonsThatAreNotChecked)
{
    CElementChooser chooser;
    chooser.SetElement(6);
    CElementToggle* pCarbon = ToggleOf(chooser, 6);
    CElementToggle* pIron = ToggleOf(chooser, 26);
    for (CElementToggle* pToggle : {pCarbon, pIron}) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(pToggle, &enter);
    }
    // Entering shows an unchecked toggle as down and leaving lifts it again; the checked one must
    // not go down at all.
    EXPECT_TRUE(pIron->isDown());
    EXPECT_FALSE(pCarbon->isDown());
    for (CElementToggle* pToggle : {pCarbon, pIron}) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(pToggle, &leave);
    }
    EXPECT_FALSE(pIron->isDown());
    EXPECT_TRUE(pCarbon->isChecked());
}

// The chooser shown below an opener button, as the expert page shows it.
class CElementChooserMouseTest : public ::testing::Test
{
protected:
    // The waits use EXPECT because the fatal ASSERT macros return from their function and cannot
    // be used in a constructor.
    CElementChooserMouseTest()
    {
        m_host.resize(300, 80);
        m_pOpener = new QPushButton("Element", &m_host);
        m_pOpener->setGeometry(10, 10, 200, 30);
        m_host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_host));
        m_chooser.move(m_host.mapToGlobal(QPoint(0, 60)));
        m_chooser.SetElement(6);
        m_chooser.ShowFor(m_pOpener);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_chooser));
    }

    CElementToggle* Toggle(int element) { return ToggleOf(m_chooser, element); }
    // A point of the chooser in the empty part of the first row.
    QPoint GapGlobal()
    {
        // Element 24 is in column 5 and element 1 in row 0, where only columns 0 and 17 hold a
        // toggle, so the crossing point lies inside the chooser but on no button.
        return QPoint(GlobalCentre(*Toggle(24)).x(), GlobalCentre(*Toggle(1)).y());
    }

    QWidget m_host;
    QPushButton* m_pOpener = nullptr;
    // Declared after the host, so it is destroyed before the opener, which the host deletes as its
    // child.
    CElementChooser m_chooser;
};

TEST_F(CElementChooserMouseTest, MouseActionsChooseCloseOrKeepTheChooserOpen)
{
    struct CCase
    {
        const char* what;
        std::function<void()> act;
        QList<int> chosen;
        bool visible;
    };
    const std::vector<CCase> cases = {
        {"click on an element",
         [&] { QTest::mouseClick(Toggle(26), Qt::LeftButton); },
         {26},
         false},
        {"press on one element, release over another",
         [&] {
             // Qt sends a release to the widget that took the press, so toggle 8 receives it with
             // a position over toggle 16. The choice must come from that position, not from the
             // receiving toggle.
             QTest::mousePress(Toggle(8), Qt::LeftButton);
             QTest::mouseRelease(Toggle(8), Qt::LeftButton, {},
                                 Toggle(8)->mapFromGlobal(GlobalCentre(*Toggle(16))));
         },
         {16},
         false},
        {"press on an element, release in a gap",
         [&] {
             QTest::mousePress(Toggle(8), Qt::LeftButton);
             QTest::mouseRelease(Toggle(8), Qt::LeftButton, {}, Toggle(8)->mapFromGlobal(GapGlobal()));
         },
         {},
         true},
        {"press on an element, release outside the chooser",
         [&] {
             QTest::mousePress(Toggle(8), Qt::LeftButton);
             const QPoint outside = m_chooser.mapToGlobal(QPoint(m_chooser.width() + 40, 5));
             QTest::mouseRelease(Toggle(8), Qt::LeftButton, {}, Toggle(8)->mapFromGlobal(outside));
         },
         {},
         false},
        {"release outside after a drag from the opener",
         [&] {
             QTest::mouseRelease(&m_chooser, Qt::LeftButton, {},
                                 QPoint(m_chooser.width() + 40, m_chooser.height() + 40));
         },
         {},
         false},
        {"release in a gap after a drag from the opener",
         [&] {
             QTest::mouseRelease(&m_chooser, Qt::LeftButton, {}, m_chooser.mapFromGlobal(GapGlobal()));
         },
         {},
         true},
        {"release over the opener",
         [&] {
             // The opener is an exception to the rule for outside points: an ordinary click on it,
             // press and release, has to leave the chooser open.
             QTest::mouseRelease(&m_chooser, Qt::LeftButton, {},
                                 m_chooser.mapFromGlobal(GlobalCentre(*m_pOpener)));
         },
         {},
         true},
        {"right-button release outside",
         [&] {
             // Neither the chooser nor a toggle may react to the right button, even at points
             // where a left release would close the window.
             QTest::mouseRelease(&m_chooser, Qt::RightButton, {},
                                 QPoint(m_chooser.width() + 40, m_chooser.height() + 40));
             QTest::mousePress(Toggle(8), Qt::RightButton);
             const QPoint outside = m_chooser.mapToGlobal(QPoint(-30, -30));
             QTest::mouseRelease(Toggle(8), Qt::RightButton, {}, Toggle(8)->mapFromGlobal(outside));
         },
         {},
         true},
        {"press on the opener while open",
         [&] {
             // The press closes the chooser, and the ShowFor that follows from the same press must
             // not open it again, or a second click on the opener could not close it.
             QTest::mousePress(&m_chooser, Qt::LeftButton, {},
                               m_chooser.mapFromGlobal(GlobalCentre(*m_pOpener)));
             m_chooser.ShowFor(m_pOpener); // the opener's own press handling
         },
         {},
         false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed after a case that closed the chooser. It runs before the spies exist, so signals
        // from selecting 6 and reopening are not counted.
        if (!m_chooser.isVisible()) {
            m_chooser.SetElement(6);
            m_chooser.ShowFor(m_pOpener);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_chooser));
        }
        QSignalSpy changed(&m_chooser, &CElementChooser::elementChanged);
        QSignalSpy hidden(&m_chooser, &CElementChooser::hidden);
        c.act();
        QList<int> chosen;
        for (const QList<QVariant>& arguments : changed)
            chosen.append(arguments.at(0).toInt());
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(m_chooser.isVisible(), c.visible);
        EXPECT_EQ(hidden.count(), c.visible ? 0 : 1);
        if (!c.chosen.isEmpty()) {
            EXPECT_TRUE(Toggle(c.chosen.front())->isChecked());
        }
    }
    // After the press on the opener closed it, the next showing works again.
    m_chooser.ShowFor(m_pOpener);
    EXPECT_TRUE(m_chooser.isVisible());
    m_chooser.hide();
}

TEST(CElementChooserPlacement, OpensBelowTheButtonWithinTheScreen)
{
    const QRect screen(0, 0, 1280, 1024);
    struct CCase
    {
        const char* what;
        QRect button;
        int hintHeight;
        int chooserWidth;
        QPoint expected;
    };
    // The chooser is centred on the button: 500 + (224 - 600) / 2 = 312. With a button width of
    // 225, half of -375 becomes -187 and gives 313, where rounding down would give 312. The top is
    // the button's top plus the hint height, 100 + 28 = 128, not plus its actual height of 30.
    const std::vector<CCase> cases = {
        {"centred under the button", QRect(500, 100, 224, 30), 28, 600, QPoint(312, 128)},
        {"odd difference truncates", QRect(500, 100, 225, 30), 28, 600, QPoint(313, 128)},
        {"left edge kept at 0", QRect(20, 100, 224, 30), 28, 600, QPoint(0, 128)},
        {"right edge kept on the screen", QRect(1100, 300, 224, 30), 32, 600, QPoint(680, 332)},
        {"wider than the screen", QRect(100, 0, 224, 30), 30, 1400, QPoint(-120, 30)},
    };
    // The right edge has the last word: 1100 - 188 = 912 is pulled back to 1280 - 600 = 680, and a
    // chooser 1400 wide ends at 1280 - 1400 = -120 rather than at 0.
    for (const CCase& c : cases)
        EXPECT_EQ(ChooserPosition(c.button, c.hintHeight, c.chooserWidth, screen), c.expected)
            << c.what;
    // A screen that does not start at 0.
    EXPECT_EQ(ChooserPosition(QRect(1300, 0, 224, 30), 30, 600, QRect(1280, 0, 1920, 1080)),
              QPoint(1280, 30));
}

} // namespace
