// The plot page: what the plot pane shows of a picked plot, its edits of
// style, axes, filter, curves, ratio and switches, and the tabs of the page.
#include "gui/properties/PropertyPlotLevel.h"

#include "PlotTestSupport.h"
#include "gui/properties/PropertyAxisPane.h"
#include "gui/properties/PropertyPlotPane.h"
#include "util/MatrixMath.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>

#include <cmath>

namespace {

using Strings = std::vector<std::string>;

// The fixture gives every test one sheet document with two columns and a picked plot. The tests
// then read the page's widgets or drive its slots, and compare the result with the plot's own
// fields. PlotsChanged tells whether the document was marked as edited, so m_modified is set back
// to 0 before the step under test. A test that writes a plot field directly has to pick the plot
// again before the widgets show it.
class CPropertyPlotLevelTest : public CPlotPagesFixture
{
protected:
    CPropertyPlotLevelTest()
    {
        // The two sheet columns are offered under either value of the properties preference. The
        // property arrays added next are offered only when m_loadProperties is 1.
        m_pDocument = &SheetDocument({"Energy", "Dipole"}, 3);
        AddPropertyArray("RAMAN", 4);
        AddPropertyArray("ENERGY", 4); // a column in other letter case: its own item
    }

    CPropertyPlotLevel& Level() const
    {
        // The cast is unchecked, so it relies on the panel registering a CPropertyPlotLevel under
        // PropertyPage::Plot.
        return *static_cast<CPropertyPlotLevel*>(m_panel.Page(PropertyPage::Plot));
    }
    CPropertyPlotPane& Pane() const { return *Level().PlotPane(); }

    // Picks the plot with nothing changed yet.
    CPlot& PickPlot(int style, const Strings& curves, const std::string& xColumn = "")
    {
        CPlot& plot = AddPlot(*m_pDocument, style, curves, xColumn);
        Pick({&plot});
        // Adding and picking the plot come first, so whatever they mark is wiped and a later
        // PlotsChanged speaks only for the test's own edits.
        m_pDocument->m_modified = 0;
        return plot;
    }

    // Clicks a list item as the user would: its selection toggles first.
    void ClickItem(int row)
    {
        QListWidgetItem* pItem = Pane().DependentAxesList()->item(row);
        // Calling the slot directly bypasses the mouse handling that would change the selection.
        // The slot receives just the item, so the new state must be on it beforehand: selected
        // asks for a curve, deselected asks for its removal.
        pItem->setSelected(!pItem->isSelected());
        Pane().dependentAxesItemClicked(pItem);
    }

    std::vector<std::string> TabTexts() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < Level().Tabs()->count(); ++i)
            texts.push_back(Level().Tabs()->tabText(i).toStdString());
        return texts;
    }

    // Points at the document that SheetDocument returned by reference; the fixture does not delete
    // it.
    CQuorDoc* m_pDocument = nullptr;
};

TEST_F(CPropertyPlotLevelTest, TheStyleDecidesTheYRowsTheCaptionAndTheTabs)
{
    struct Case
    {
        int m_style;
        int m_stackPage;
        const char* m_caption;
        Strings m_tabs;
    };
    // Style 0 comes both before and after style 1, so the run shows the Y-Scale tab being added
    // and also taken away again.
    const Case cases[] = {
        {0, 0, "Y Axes:", {"Plot", "X-Scale"}},
        {1, 1, "Z Axes:", {"Plot", "X-Scale", "Y-Scale"}},
        {0, 0, "Y Axes:", {"Plot", "X-Scale"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_style);
        PickPlot(c.m_style, {"Energy"});
        EXPECT_EQ(m_panel.PageStack()->currentWidget(), &Level());
        EXPECT_EQ(Pane().YAxisLabelStack()->currentIndex(), c.m_stackPage);
        EXPECT_EQ(Pane().YAxisComboStack()->currentIndex(), c.m_stackPage);
        EXPECT_EQ(Pane().YAxisCheckStack()->currentIndex(), c.m_stackPage);
        EXPECT_EQ(Pane().YorZAxesLabel()->text().toStdString(), c.m_caption);
        EXPECT_EQ(Pane().StyleCombo()->currentIndex(), c.m_style);
        EXPECT_EQ(TabTexts(), c.m_tabs);
        // Tab index 2 exists only with style 1; with style 0 there are just the indices 0 and 1.
        if (c.m_style == 1)
            EXPECT_EQ(Level().Tabs()->widget(2), Level().YAxisPane());
        EXPECT_EQ(Level().Tabs()->currentWidget(), &Pane());
    }
}

TEST_F(CPropertyPlotLevelTest, TheCombosAndTheListFollowThePropertiesPreference)
{
    struct Case
    {
        int m_properties;
        Strings m_axis;
        Strings m_filter;
        Strings m_list;
    };
    // With preference 0 just the sheet columns are offered. With 1 the property arrays follow
    // them, ENERGY before RAMAN although RAMAN was added first. Ordinal is an axis choice but no
    // list item, and the filter offers neither Molecule, Atom nor Ordinal.
    const Case cases[] = {
        {0,
         {"Molecule", "Energy", "Dipole"},
         {"<none>", "Energy", "Dipole"},
         {"Molecule", "Energy", "Dipole"}},
        {1,
         {"Molecule", "Atom", "Ordinal", "Energy", "Dipole", "ENERGY", "RAMAN"},
         {"<none>", "Energy", "Dipole", "ENERGY", "RAMAN"},
         {"Molecule", "Atom", "Energy", "Dipole", "ENERGY", "RAMAN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_properties);
        // The preference must be set before the pick, because the pick is what fills the combos
        // and the list.
        GetPreferences().m_loadProperties = c.m_properties;
        PickPlot(1, {});
        EXPECT_EQ(Items(*Pane().XAxisCombo()), c.m_axis);
        EXPECT_EQ(Items(*Pane().YAxisCombo()), c.m_axis);
        EXPECT_EQ(Items(*Pane().FilterCombo()), c.m_filter);
        EXPECT_EQ(Items(*Pane().DependentAxesList()), c.m_list);
        EXPECT_EQ(Pane().XAxisCombo()->currentText().toStdString(), "Molecule");
        EXPECT_EQ(Pane().FilterCombo()->currentText().toStdString(), "<none>");
    }
}

TEST_F(CPropertyPlotLevelTest, AVanishedColumnIsTheLastItemSelectedAndCurvesSelectTheirItems)
{
    // The four curves cover a normal column, the empty name that stands for Molecule, a column the
    // sheet lacks, and a repeat. The x column is missing from the sheet as well.
    CPlot& plot = PickPlot(0, {"Dipole", "", "Gone", "Dipole"}, "Removed");
    plot.m_filter.m_name = "Energy";
    // The filter name was written straight into the plot, so a second pick is needed to show it.
    Pick({&plot});
    EXPECT_EQ(Items(*Pane().XAxisCombo()), (Strings{"Molecule", "Energy", "Dipole", "Removed"}));
    // Molecule, Energy and Dipole take the indices 0 to 2, so the appended name lands on 3.
    EXPECT_EQ(Pane().XAxisCombo()->currentIndex(), 3);
    EXPECT_EQ(Pane().FilterCombo()->currentText().toStdString(), "Energy");
    QListWidget& list = *Pane().DependentAxesList();
    EXPECT_EQ(Items(list), (Strings{"Molecule", "Energy", "Dipole", "Gone"}));
    // Four curves give three selected rows, because both Dipole curves share one item.
    EXPECT_EQ(SelectedRows(list), (Strings{"Molecule", "Dipole", "Gone"}));
    // Two curves of one column: the item keeps the later one.
    EXPECT_EQ(CPropertyPlotPane::ItemCurve(plot, *list.item(2)), &CurveOf(plot, 3));
    EXPECT_EQ(CPropertyPlotPane::ItemCurve(plot, *list.item(1)), nullptr);
    // Listing names that the sheet no longer has is display only and must not count as an edit.
    EXPECT_FALSE(PlotsChanged(*m_pDocument));
}

TEST_F(CPropertyPlotLevelTest, SelectingAndDeselectingItemsMakesAndDeletesCurves)
{
    CPlot& plot = PickPlot(0, {});
    ClickItem(2); // Dipole
    ASSERT_EQ(plot.NumberOfChildren(), 1u);
    EXPECT_EQ(CurveOf(plot, 0).m_name, "Curve1");
    EXPECT_EQ(CurveOf(plot, 0).m_data.m_name, "Dipole");
    EXPECT_TRUE(PlotsChanged(*m_pDocument));
    EXPECT_EQ(SelectedRows(*Pane().DependentAxesList()), (Strings{"Dipole"}));

    ClickItem(0); // Molecule: the empty column, the next free set
    ASSERT_EQ(plot.NumberOfChildren(), 2u);
    EXPECT_EQ(CurveOf(plot, 1).m_name, "Curve2");
    EXPECT_EQ(CurveOf(plot, 1).m_data.m_name, "");
    // Curve1 already holds index 0, so the second curve gets index 1 and the name Curve2.
    EXPECT_EQ(CurveOf(plot, 1).GetIndex(), 1);

    m_pDocument->m_modified = 0;
    ClickItem(2); // deselect Dipole
    ASSERT_EQ(plot.NumberOfChildren(), 1u);
    // The remaining curve keeps its name; deleting Curve1 does not renumber it.
    EXPECT_EQ(CurveOf(plot, 0).m_name, "Curve2");
    // A curve is reachable both as a child of the plot and through the document's m_curves, so
    // deleting it has to remove it from both.
    EXPECT_EQ(m_pDocument->m_charts.m_curves.size(), 1u);
    EXPECT_TRUE(PlotsChanged(*m_pDocument));
    EXPECT_EQ(SelectedRows(*Pane().DependentAxesList()), (Strings{"Molecule"}));

    ClickItem(0); // the last curve
    EXPECT_EQ(plot.NumberOfChildren(), 0u);
    EXPECT_TRUE(m_pDocument->m_charts.m_curves.empty());
    EXPECT_TRUE(SelectedRows(*Pane().DependentAxesList()).empty());
}

TEST_F(CPropertyPlotLevelTest, StyleSwitchesResetXYZFitsAndReplaceOnlyTheRotation)
{
    CPlot& plot =
        PickPlot(1, {"Energy", "Energy", "Energy", "Energy", "Energy", "Energy", "Energy"});
    // Fit types 0 and 7 survive the switch to style 0, while 8 to 12 are reset to 1. One curve for
    // each value shows exactly where the line runs.
    const int fits[] = {0, 7, 8, 9, 10, 11, 12};
    for (size_t i = 0; i < 7; ++i)
        CurveOf(plot, i).m_fitType = fits[i];
    plot.Translate(1.5, -2.0);
    plot.Scale(0.8);
    // The matrix is stored by columns, with the translation in elements 12 to 14. A rotation keeps
    // lengths, so the length of the first column is the uniform scale whatever the rotation is.
    const double scale = std::sqrt(plot.m_transform[0] * plot.m_transform[0] +
                                   plot.m_transform[1] * plot.m_transform[1] +
                                   plot.m_transform[2] * plot.m_transform[2]);
    // A copy, not a reference, since the style switch rewrites the plot's transform.
    const std::array<double, 16> before = plot.m_transform;

    Pane().styleActivated(0);
    EXPECT_EQ(plot.m_plotStyle, 0);
    const int afterXY[] = {0, 7, 1, 1, 1, 1, 1};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(CurveOf(plot, i).m_fitType, afterXY[i]) << i;
    // The expected matrix has the scale on the diagonal and the old translation in the last
    // column: the rotation is gone and the rest is kept.
    const double unrotated[16] = {scale, 0, 0,     0, 0,          scale,      0,          0,
                                  0,     0, scale, 0, before[12], before[13], before[14], 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(plot.m_transform[static_cast<size_t>(k)], unrotated[k], 1e-12) << k;
    EXPECT_TRUE(PlotsChanged(*m_pDocument));
    EXPECT_EQ(Items(*Pane().StyleCombo()).size(), 2u);
    EXPECT_EQ(Pane().YorZAxesLabel()->text().toStdString(), "Y Axes:");

    // The first switch turned five of the types into 1, so they are put back to show that going to
    // style 1 leaves each of them alone.
    for (size_t i = 0; i < 7; ++i)
        CurveOf(plot, i).m_fitType = fits[i];
    Pane().styleActivated(1);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(CurveOf(plot, i).m_fitType, fits[i]) << i;
    // The three equal components have squares that sum to 1, so this is a unit vector along the
    // diagonal. The angle passed below, 1.1344640137963142 radians, is 65 degrees.
    const double axis[3] = {0.5773502691896258, 0.5773502691896258, 0.5773502691896258};
    double rotation[16];
    rotationMatrix4d(rotation, 1.1344640137963142, axis);
    // Only the upper 3 by 3 block holds rotation times scale, so the translation is compared
    // separately. Column 2, row 1, for example, is element 4 * 2 + 1 = 9.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(plot.m_transform[static_cast<size_t>(4 * column + row)],
                        scale * rotation[4 * column + row], 1e-12);
    EXPECT_DOUBLE_EQ(plot.m_transform[12], before[12]);
    EXPECT_DOUBLE_EQ(plot.m_transform[13], before[13]);

    m_pDocument->m_modified = 0;
    Pane().styleActivated(1); // unchanged
    EXPECT_FALSE(PlotsChanged(*m_pDocument));
}

TEST_F(CPropertyPlotLevelTest, AxisAndFilterChoicesSetTheNamesOnlyWhenTheyChange)
{
    struct Case
    {
        void (CPropertyPlotPane::*m_slot)(const QString&);
        const char* m_text;
        const char* m_stored;
        bool m_changed;
    };
    // The rows run in order on one plot, and each starts from what the row before it stored. The
    // second Dipole row is no change only because the first one already set it, so the rows cannot
    // be reordered freely.
    const Case cases[] = {
        {&CPropertyPlotPane::xAxisActivated, "Molecule", "", false},
        {&CPropertyPlotPane::xAxisActivated, "Dipole", "Dipole", true},
        {&CPropertyPlotPane::xAxisActivated, "Dipole", "Dipole", false},
        {&CPropertyPlotPane::xAxisActivated, "Molecule", "", true},
        {&CPropertyPlotPane::xAxisActivated, "", "", false},
        {&CPropertyPlotPane::yAxisActivated, "Energy", "Energy", true},
        {&CPropertyPlotPane::filterActivated, "<none>", "", false},
        {&CPropertyPlotPane::filterActivated, "Energy", "Energy", true},
        {&CPropertyPlotPane::filterActivated, "<none>", "", true},
    };
    CPlot& plot = PickPlot(1, {"Energy"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.m_text));
        // Cleared for each row, or an earlier change would make a later row that changes nothing
        // look like an edit.
        m_pDocument->m_modified = 0;
        (Pane().*c.m_slot)(QString(c.m_text));
        // The slot under test decides which stored name to look at; the remaining case is the x
        // axis.
        const std::string& stored =
            c.m_slot == &CPropertyPlotPane::filterActivated  ? plot.m_filter.m_name
            : c.m_slot == &CPropertyPlotPane::yAxisActivated ? plot.m_yAxis.m_data.m_name
                                                             : plot.m_xAxis.m_data.m_name;
        EXPECT_EQ(stored, c.m_stored);
        EXPECT_EQ(PlotsChanged(*m_pDocument), c.m_changed);
    }
}

TEST_F(CPropertyPlotLevelTest, TheRatioIsHalfTheXAxisLengthAndIsStoredOnlyWhenEdited)
{
    struct Case
    {
        double m_length;
        double m_shown;
    };
    // The spin box shows half the length, held between 1 and 8. A length of 20 would give 10 and
    // shows 8, and a length of 1 would give 0.5 and shows 1.
    const Case cases[] = {{2.0, 1.00}, {3.0, 1.50}, {20.0, 8.00}, {1.0, 1.00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_length);
        CPlot& plot = AddPlot(*m_pDocument, 0, {"Energy"});
        plot.m_xAxis.m_length = c.m_length;
        Pick({&plot});
        m_pDocument->m_modified = 0;
        EXPECT_DOUBLE_EQ(Pane().AspectSpin()->value(), c.m_shown);
        // Showing a bounded value is no edit.
        EXPECT_DOUBLE_EQ(plot.m_xAxis.m_length, c.m_length);
        EXPECT_FALSE(PlotsChanged(*m_pDocument));
    }
    CPlot& plot = PickPlot(0, {"Energy"});
    // A new plot has length 2.5, so the box stands at 1.25 and 1.50 is a real change. A
    // QDoubleSpinBox does not signal when it is set to the value it already has. The edit stores
    // twice the ratio, 3.0.
    Pane().AspectSpin()->setValue(1.50);
    EXPECT_DOUBLE_EQ(plot.m_xAxis.m_length, 3.0);
    EXPECT_TRUE(PlotsChanged(*m_pDocument));
    EXPECT_DOUBLE_EQ(Pane().AspectSpin()->value(), 1.50);
}

TEST_F(CPropertyPlotLevelTest, TheSwitchesShowAndSetTheHiddenFlagsAndTheGrid)
{
    CPlot& plot = PickPlot(1, {"Energy"});
    plot.m_yAxis.m_hidden = 1;
    plot.m_showGrid = 0;
    Pick({&plot});
    // The boxes are the inverse of the flags: m_hidden 0 is shown as checked and m_hidden 1 as
    // unchecked. The grid flag is not inverted.
    EXPECT_TRUE(Pane().XAxisCheck()->isChecked());
    EXPECT_FALSE(Pane().YAxisCheck()->isChecked());
    EXPECT_FALSE(Pane().GridCheck()->isChecked());
    // Filling the boxes from the plot must not run back through their slots as an edit.
    EXPECT_FALSE(PlotsChanged(*m_pDocument));

    Pane().XAxisCheck()->setChecked(false);
    EXPECT_EQ(plot.m_xAxis.m_hidden, 1);
    EXPECT_TRUE(PlotsChanged(*m_pDocument));
    Pane().YAxisCheck()->setChecked(true);
    EXPECT_EQ(plot.m_yAxis.m_hidden, 0);
    Pane().GridCheck()->setChecked(true);
    EXPECT_EQ(plot.m_showGrid, 1);
    // A partly checked box hides the axis.
    Pane().xAxisStateChanged(Qt::PartiallyChecked);
    EXPECT_EQ(plot.m_xAxis.m_hidden, 1);
}

TEST_F(CPropertyPlotLevelTest, TwoPicksChangeNothing)
{
    CPlot& plot = AddPlot(*m_pDocument, 0, {"Energy"});
    CPlot& other = AddPlot(*m_pDocument, 0, {"Dipole"});
    Pick({&other});
    // The page has already shown one plot, and the picks are then changed on the focus molecule
    // itself. The slots must therefore look at the current picks and not rely on the plot shown
    // last.
    Focus().SetPicks({&other, &plot});
    m_pDocument->m_modified = 0;
    Pane().styleActivated(1);
    Pane().xAxisActivated("Dipole");
    // With a single pick this ratio would store a length of 8.0; the 2.5 checked below is the
    // untouched length.
    Pane().aspectValueChanged(4.0);
    Pane().gridStateChanged(Qt::Unchecked);
    Level().Update();
    EXPECT_EQ(plot.m_plotStyle, 0);
    EXPECT_EQ(other.m_plotStyle, 0);
    EXPECT_EQ(other.m_xAxis.m_data.m_name, "");
    EXPECT_DOUBLE_EQ(other.m_xAxis.m_length, 2.5);
    EXPECT_EQ(other.m_showGrid, 1);
    EXPECT_FALSE(PlotsChanged(*m_pDocument));
}

TEST_F(CPropertyPlotLevelTest, AnAxisPaneEditKeepsItsTabInFront)
{
    CPlot& plot = PickPlot(1, {"Energy"});
    // Style 1 is needed here, as the Y-Scale tab is missing with style 0.
    for (CPropertyAxisPane* pPane : {Level().XAxisPane(), Level().YAxisPane()}) {
        SCOPED_TRACE(pPane->Role().toStdString());
        Level().Tabs()->setCurrentWidget(pPane);
        pPane->ticsActivated(5);
        EXPECT_EQ(Level().Tabs()->currentWidget(), pPane);
    }
    // The slot's argument is not the stored value: passing 5 makes both axes report 8.
    EXPECT_EQ(plot.m_xAxis.GetTics(), 8);
    EXPECT_EQ(plot.m_yAxis.GetTics(), 8);
    // Any other refresh brings the plot pane forward.
    Pick({&plot});
    EXPECT_EQ(Level().Tabs()->currentWidget(), &Pane());
}

} // namespace
