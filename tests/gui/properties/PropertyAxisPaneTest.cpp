// The axis pane: the texts it shows of an axis, how typed bounds, tics,
// label size, precision, scale and title are stored, and which axis each
// role edits.
#include "gui/properties/PropertyAxisPane.h"

#include "PlotTestSupport.h"
#include "gui/properties/PropertyCurveLevel.h"
#include "gui/properties/PropertyPlotLevel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <cmath>

namespace {

class CPropertyAxisPaneTest : public CPlotPagesFixture
{
protected:
    CPropertyAxisPaneTest()
    {
        // Two molecules with an Energy column, and a plot of style 1 that uses the column for both
        // its X axis and its curve.
        m_pDocument = &SheetDocument({"Energy"}, 2);
        m_pPlot = &AddPlot(*m_pDocument, 1, {"Energy"}, "Energy");
        // Data spanning 5 to 500: automatic bounds 0 and 500 (linear).
        double* pValues = m_pPlot->m_xAxis.m_data.SetSize(3);
        // The middle value does not affect the range; 5 and 500 are chosen so that linear and
        // logarithmic bounds come out different.
        pValues[0] = 5.0;
        pValues[1] = 50.0;
        pValues[2] = 500.0;
        m_pPlot->m_xAxis.ComputeRange(0, nullptr, nullptr);
        Pick({m_pPlot});
        // Cleared last, after the setup and the first pick, so that PlotsChanged() reports only
        // what a test does itself.
        m_pDocument->m_modified = 0;
    }

    CPropertyAxisPane& XPane() const
    {
        // Fetches the pane at each call. The unchecked casts rely on the panel holding the plot
        // page under PropertyPage::Plot.
        return *static_cast<CPropertyPlotLevel*>(m_panel.Page(PropertyPage::Plot))->XAxisPane();
    }
    CPlotAxis& XAxis() const { return m_pPlot->m_xAxis; }

    // Types into the edit as the user would, then leaves it with Return.
    static void Type(QLineEdit& edit, const QString& text)
    {
        // The Delete matters for an empty text: with nothing to type, the selected old text would
        // otherwise remain. Return then makes the edit report that editing has finished, which is
        // when the pane reads it.
        edit.setFocus();
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Delete);
        QTest::keyClicks(&edit, text);
        QTest::keyClick(&edit, Qt::Key_Return);
    }

    static std::string Text(const QLineEdit& edit) { return edit.text().toStdString(); }

    CQuorDoc* m_pDocument = nullptr;
    CPlot* m_pPlot = nullptr;
};

TEST_F(CPropertyAxisPaneTest, ShowsTheAxisInItsOwnEncodings)
{
    XAxis().m_title = "Energy (kJ/mol)";
    XAxis().SetTics(4);
    XAxis().SetPrecision(4);
    XAxis().SetLabelSize(0.25);
    // The setters act on the axis alone, so picking the plot again makes the pane reload it.
    Pick({m_pPlot});
    CPropertyAxisPane& pane = XPane();
    EXPECT_EQ(pane.TitleEdit()->text().toStdString(), "Energy (kJ/mol)");
    EXPECT_EQ(pane.AxisStatic()->text().toStdString(), "Energy");
    EXPECT_EQ(pane.TicsCombo()->currentText().toStdString(), "4");
    // The tics list starts at 3, so 4 tics are item 1. The precision list starts at 1, so
    // precision 4 is item 3. The spin shows ten times the stored label size: 0.25 appears as 2.5.
    EXPECT_EQ(pane.TicsCombo()->currentIndex(), 1);
    EXPECT_EQ(pane.PrecisionCombo()->currentIndex(), 3);
    EXPECT_DOUBLE_EQ(pane.LabelSizeSpin()->value(), 2.5);
    EXPECT_EQ(pane.ScaleCombo()->currentText().toStdString(), "Linear");
    // Bounds are shown with six significant digits, padded on the left to 12 characters. The
    // spaces are part of the expected text.
    EXPECT_EQ(Text(*pane.RangeFromEdit()), "     0.00000");
    EXPECT_EQ(Text(*pane.RangeToEdit()), "     500.000");
}

TEST_F(CPropertyAxisPaneTest, TypedBoundsAreStoredOrReplacedByTheBoundInUse)
{
    struct Case
    {
        bool m_minimum;
        const char* m_typed;
        bool m_stored;
        double m_value; // the bound stored
        const char* m_shown;
    };
    // The rows build on each other, as a bound stored by one is still there for the next. Text
    // that is no number, such as 1,5 or nothing, stores nothing and brings back the bound in use:
    // -2500 and 10 from earlier rows, or the automatic 0 in the first. Blanks around a number are
    // accepted.
    const Case cases[] = {
        {true, "abc", false, 0.0, "     0.00000"},
        {true, "10", true, 10.0, "     10.0000"}, // above the maximum of 5 below: kept
        {false, "5", true, 5.0, "     5.00000"},
        {false, "  -2.5e3 ", true, -2500.0, "    -2500.00"},
        {false, "1,5", false, -2500.0, "    -2500.00"},
        {true, "", false, 10.0, "     10.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_typed);
        m_pDocument->m_modified = 0;
        QLineEdit& edit = c.m_minimum ? *XPane().RangeFromEdit() : *XPane().RangeToEdit();
        Type(edit, c.m_typed);
        const double stored = c.m_minimum ? XAxis().GetUserMinimum() : XAxis().GetUserMaximum();
        // An unset bound is NaN, which equals nothing. The comparison is skipped only where the
        // row expects no storing and the bound is still unset; a row that expects storing fails on
        // NaN.
        if (c.m_stored || !std::isnan(stored))
            EXPECT_DOUBLE_EQ(stored, c.m_value);
        EXPECT_EQ(PlotsChanged(*m_pDocument), c.m_stored);
        EXPECT_EQ(Text(edit), c.m_shown);
    }
}

TEST_F(CPropertyAxisPaneTest, LeavingTheRangeEditsUntouchedKeepsAutomaticBounds)
{
    for (QLineEdit* pEdit : {XPane().RangeFromEdit(), XPane().RangeToEdit()}) {
        pEdit->setFocus();
        QTest::keyClick(pEdit, Qt::Key_Return);
    }
    // Also calls the slot directly, without any typing. Storing the displayed 0 would turn the
    // automatic bound into a fixed one, which would no longer follow the data.
    XPane().rangeFromEditingFinished();
    EXPECT_TRUE(std::isnan(XAxis().GetUserMinimum()));
    EXPECT_TRUE(std::isnan(XAxis().GetUserMaximum()));
    EXPECT_FALSE(PlotsChanged(*m_pDocument));
}

TEST_F(CPropertyAxisPaneTest, ResetAndLog10ShowTheAutomaticRangeAtOnce)
{
    XAxis().SetMinimum(10.0);
    XAxis().SetMaximum(20.0);
    Pick({m_pPlot});
    EXPECT_EQ(Text(*XPane().RangeToEdit()), "     20.0000");
    // Reset returns both bounds to NaN, and the edits must show the computed 0 and 500 at once,
    // without another pick.
    XPane().resetClicked();
    EXPECT_TRUE(std::isnan(XAxis().GetUserMinimum()));
    EXPECT_TRUE(std::isnan(XAxis().GetUserMaximum()));
    EXPECT_EQ(Text(*XPane().RangeFromEdit()), "     0.00000");
    EXPECT_EQ(Text(*XPane().RangeToEdit()), "     500.000");
    EXPECT_TRUE(PlotsChanged(*m_pDocument));

    // On the logarithmic scale the automatic bounds go out to whole powers of ten: 5 lies above 1
    // and 500 below 1000, so the range is 1 to 1000.
    XPane().scaleActivated(1);
    EXPECT_EQ(XAxis().GetScale(), 1);
    EXPECT_EQ(Text(*XPane().RangeFromEdit()), "     1.00000");
    EXPECT_EQ(Text(*XPane().RangeToEdit()), "     1000.00");
    EXPECT_EQ(XPane().ScaleCombo()->currentText().toStdString(), "Log10");
}

TEST_F(CPropertyAxisPaneTest, ComboAndSpinChoicesStoreTheirValues)
{
    struct Case
    {
        const char* m_name;
        std::function<void(CPropertyAxisPane&)> m_edit;
        std::function<double(const CPlotAxis&)> m_read;
        double m_expected;
        bool m_changed;
    };
    // The rows run in order on one axis. The unchanged rows repeat the value the row before them
    // stored, after trimming in the case of the title, and must not mark the plots. Index -1 means
    // no item and leaves the 3 tics alone. Item 8 is 11 tics but precision 9, as the lists start
    // at 3 and 1.
    const Case cases[] = {
        {"tics 11", [](CPropertyAxisPane& p) { p.ticsActivated(8); },
         [](const CPlotAxis& a) { return a.GetTics(); }, 11, true},
        {"tics 3", [](CPropertyAxisPane& p) { p.ticsActivated(0); },
         [](const CPlotAxis& a) { return a.GetTics(); }, 3, true},
        {"tics unchanged", [](CPropertyAxisPane& p) { p.ticsActivated(0); },
         [](const CPlotAxis& a) { return a.GetTics(); }, 3, false},
        {"tics none", [](CPropertyAxisPane& p) { p.ticsActivated(-1); },
         [](const CPlotAxis& a) { return a.GetTics(); }, 3, false},
        {"precision 9", [](CPropertyAxisPane& p) { p.precisionActivated(8); },
         [](const CPlotAxis& a) { return a.GetPrecision(); }, 9, true},
        {"precision 1", [](CPropertyAxisPane& p) { p.precisionActivated(0); },
         [](const CPlotAxis& a) { return a.GetPrecision(); }, 1, true},
        {"label 2.50", [](CPropertyAxisPane& p) { p.LabelSizeSpin()->setValue(2.5); },
         [](const CPlotAxis& a) { return a.GetLabelSize(); }, 0.25, true},
        {"label 3.00", [](CPropertyAxisPane& p) { p.LabelSizeSpin()->setValue(3.0); },
         [](const CPlotAxis& a) { return a.GetLabelSize(); }, 0.3, true},
        {"title", [](CPropertyAxisPane& p) { Type(*p.TitleEdit(), "  Dipole\t"); },
         [](const CPlotAxis& a) { return a.m_title == "Dipole" ? 1.0 : 0.0; }, 1.0, true},
        {"title unchanged", [](CPropertyAxisPane& p) { Type(*p.TitleEdit(), "Dipole "); },
         [](const CPlotAxis& a) { return a.m_title == "Dipole" ? 1.0 : 0.0; }, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        m_pDocument->m_modified = 0;
        c.m_edit(XPane());
        EXPECT_DOUBLE_EQ(c.m_read(XAxis()), c.m_expected);
        EXPECT_EQ(PlotsChanged(*m_pDocument), c.m_changed);
    }
    // The slots were called without touching the combos, so the pane itself must have brought them
    // to the stored values.
    EXPECT_EQ(XPane().TicsCombo()->currentText().toStdString(), "3");
    EXPECT_EQ(XPane().PrecisionCombo()->currentText().toStdString(), "1");
}

TEST_F(CPropertyAxisPaneTest, AnOutOfRangeLabelSizeShowsBoundedAndIsStoredOnlyWhenEdited)
{
    // 0.05 would be 0.5 in the spin, below its minimum of 1.0. Showing the bounded value must not
    // write 0.1 back to the axis, or merely looking at a plot would change it.
    XAxis().SetLabelSize(0.05);
    Pick({m_pPlot});
    EXPECT_DOUBLE_EQ(XPane().LabelSizeSpin()->value(), 1.0);
    EXPECT_DOUBLE_EQ(XAxis().GetLabelSize(), 0.05);
    EXPECT_FALSE(PlotsChanged(*m_pDocument));
    // A value below the spin's range is bounded to the 1.00 the spin shows
    // already: nothing changes.
    XPane().labelSizeValueChanged(0.5);
    EXPECT_DOUBLE_EQ(XAxis().GetLabelSize(), 0.05);
    EXPECT_FALSE(PlotsChanged(*m_pDocument));
    // A real edit is stored at a tenth of the spin's value: 1.2 becomes 0.12.
    XPane().LabelSizeSpin()->setValue(1.2);
    EXPECT_DOUBLE_EQ(XAxis().GetLabelSize(), 0.12);
    EXPECT_TRUE(PlotsChanged(*m_pDocument));
}

TEST_F(CPropertyAxisPaneTest, EachRoleEditsItsOwnAxis)
{
    CPropertyPlotLevel& plotLevel =
        *static_cast<CPropertyPlotLevel*>(m_panel.Page(PropertyPage::Plot));
    // Item 4 is 7 tics. The X axis keeps its 4, which shows that the two panes of the page do not
    // share a target.
    plotLevel.YAxisPane()->ticsActivated(4);
    EXPECT_EQ(m_pPlot->m_yAxis.GetTics(), 7);
    EXPECT_EQ(m_pPlot->m_xAxis.GetTics(), 4);

    // A curve sharing the plot's axis edits the X axis's range and style but
    // keeps its own title.
    CPlotCurve& curve = CurveOf(*m_pPlot, 0);
    // A curve has axis settings of its own; this flag makes its pane use the plot's X axis for
    // range and style instead.
    curve.m_useXAxis = 1;
    curve.m_title = "own";
    Pick({&curve});
    CPropertyAxisPane& curvePane =
        *static_cast<CPropertyCurveLevel*>(m_panel.Page(PropertyPage::Curve))->AxisPane();
    EXPECT_EQ(curvePane.TitleEdit()->text().toStdString(), "own");
    EXPECT_EQ(Text(*curvePane.RangeToEdit()), "     500.000");
    // Item 5 is precision 6. It must reach the X axis, while the curve's own precision stays at 4,
    // as checked below.
    curvePane.precisionActivated(5);
    Type(*curvePane.RangeFromEdit(), "7");
    Type(*curvePane.TitleEdit(), "shared");
    EXPECT_EQ(m_pPlot->m_xAxis.GetPrecision(), 6);
    EXPECT_DOUBLE_EQ(m_pPlot->m_xAxis.GetUserMinimum(), 7.0);
    EXPECT_EQ(curve.m_title, "shared");
    EXPECT_EQ(m_pPlot->m_xAxis.m_title, "");
    EXPECT_EQ(curve.m_precision, 4);

    // Its own axis when it does not share.
    curve.m_useXAxis = 0;
    // The curve is not picked again after the flag changed, so the pane has to find its axis at
    // the time of each edit and not remember the one it showed.
    curvePane.precisionActivated(1);
    EXPECT_EQ(curve.GetPrecision(), 2);
    EXPECT_EQ(m_pPlot->m_xAxis.GetPrecision(), 6);
}

TEST_F(CPropertyAxisPaneTest, WithoutItsTargetThePaneDoesNothing)
{
    // This pane stands alone and was never given an axis. Edits and refreshes must tolerate that,
    // and its title stays empty.
    CPropertyAxisPane stray("Z-Axis");
    stray.ticsActivated(2);
    stray.Update();
    EXPECT_EQ(stray.TitleEdit()->text().toStdString(), "");
    CPlot& other = AddPlot(*m_pDocument, 0, {"Energy"});
    // Two picked plots leave the pane without a single target. Item 6 would be 9 tics, so the 4 on
    // both plots shows that neither was edited.
    Focus().SetPicks({m_pPlot, &other});
    XPane().ticsActivated(6);
    XPane().resetClicked();
    EXPECT_EQ(XAxis().GetTics(), 4);
    EXPECT_EQ(other.m_xAxis.GetTics(), 4);
    EXPECT_FALSE(PlotsChanged(*m_pDocument));
}

} // namespace
