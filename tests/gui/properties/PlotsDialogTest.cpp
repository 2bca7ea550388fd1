// The plots dialog: the sources it offers with and without the "Properties"
// switch, the plots and curves OK makes, and the switch's way into the
// preferences.
#include "gui/properties/PlotsDialog.h"

#include "PlotTestSupport.h"
#include "util/MatrixMath.h"

#include <QCheckBox>
#include <QTabWidget>

namespace {

using Strings = std::vector<std::string>;

// The member initializer builds the dialog before the constructor body creates the document, so
// the lists show this data only after Reset(). A test calls Reset() before it reads or selects
// anything.
class CPlotsDialogTest : public CPlotPagesFixture
{
protected:
    CPlotsDialogTest()
    {
        // No values are passed, so the rule of each molecule for each column is "=0.000000". The
        // tests look at names and sources, not at numbers.
        CQuorDoc& document = SheetDocument({"Energy", "Dipole", "IR"}, 3);
        m_pDocument = &document;
        // The archive keeps its keys upper-case.
        AddPropertyArray("IR", 4);     // also a column: listed once
        AddPropertyArray("RAMAN", 5);  // a property only
        AddPropertyArray("DIPOLE", 3); // a column in other letter case: its own item
        (void)Focus().m_properties.SetValues("SINGLE", 1, 1, nullptr); // one value: never offered
    }

    // Selects the rows of a list as clicks would.
    static void Select(QListWidget& list, const std::vector<int>& rows)
    {
        // setSelected adds to the selection and clears nothing, so a test starts from a fresh
        // Reset(). A row must exist in the list: item() returns null past the end and is
        // dereferenced here.
        for (int row : rows)
            list.item(row)->setSelected(true);
    }

    CQuorDoc* m_pDocument = nullptr;
    CPlotsDialog m_dialog{nullptr};
};

TEST_F(CPlotsDialogTest, TheSwitchDecidesWhichSourcesEachListOffers)
{
    struct Case
    {
        // The switch state under test. The four lists below are what the dialog must then offer,
        // in order; m_xyzXY serves both the X and the Y combo of the XYZ page.
        bool m_properties;
        Strings m_xyX;
        Strings m_xyY;
        Strings m_xyzXY;
        Strings m_xyzZ;
    };
    // With the switch off there is Molecule plus the three columns, 4 items. Switched on, the X
    // combo gains Atom, Ordinal, DIPOLE and RAMAN, 8 in all. The other lists go without Ordinal
    // and hold 7, so the same source sits one row lower in the X combo from Energy on.
    const Case cases[] = {
        {false,
         {"Molecule", "Energy", "Dipole", "IR"},
         {"Molecule", "Energy", "Dipole", "IR"},
         {"Molecule", "Energy", "Dipole", "IR"},
         {"Molecule", "Energy", "Dipole", "IR"}},
        {true,
         {"Molecule", "Atom", "Ordinal", "Energy", "Dipole", "IR", "DIPOLE", "RAMAN"},
         {"Molecule", "Atom", "Energy", "Dipole", "IR", "DIPOLE", "RAMAN"},
         {"Molecule", "Atom", "Energy", "Dipole", "IR", "DIPOLE", "RAMAN"},
         {"Molecule", "Atom", "Energy", "Dipole", "IR", "DIPOLE", "RAMAN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_properties);
        // The preference has to be set before Reset(), which takes the state of the check box from
        // it and fills the lists to match.
        GetPreferences().m_loadProperties = c.m_properties ? 1 : 0;
        m_dialog.Reset();
        EXPECT_EQ(m_dialog.PropertiesCheck()->isChecked(), c.m_properties);
        EXPECT_EQ(Items(*m_dialog.XYXCombo()), c.m_xyX);
        EXPECT_EQ(Items(*m_dialog.XYYList()), c.m_xyY);
        EXPECT_EQ(Items(*m_dialog.XYZXCombo()), c.m_xyzXY);
        EXPECT_EQ(Items(*m_dialog.XYZYCombo()), c.m_xyzXY);
        EXPECT_EQ(Items(*m_dialog.XYZZList()), c.m_xyzZ);
        // A refill leaves the first item, Molecule, current, so a combo has a valid choice even
        // when the user touches nothing.
        EXPECT_EQ(m_dialog.XYXCombo()->currentIndex(), 0);
        EXPECT_EQ(m_dialog.XYZYCombo()->currentIndex(), 0);
    }
}

TEST_F(CPlotsDialogTest, FlippingTheSwitchRefillsAtOnceButLeavesThePreference)
{
    m_dialog.Reset();
    // setChecked emits the toggle signal, so the refill has to come from that signal and not from
    // another Reset(). Row 2 of the X combo would be Dipole if the lists had stayed as they were.
    m_dialog.PropertiesCheck()->setChecked(true);
    EXPECT_EQ(m_dialog.XYXCombo()->itemText(2).toStdString(), "Ordinal");
    // Flipping the box is provisional: the preference is still 0 here and is written by OK, as the
    // test of OK without a Y choice shows.
    EXPECT_EQ(GetPreferences().m_loadProperties, 0);
    m_dialog.PropertiesCheck()->setChecked(false);
    EXPECT_EQ(Items(*m_dialog.XYYList()), (Strings{"Molecule", "Energy", "Dipole", "IR"}));
}

TEST_F(CPlotsDialogTest, ThreeYChoicesMakeOnePlotWithThreeCurvesInSetsZeroToTwo)
{
    m_dialog.Reset();
    m_dialog.XYXCombo()->setCurrentIndex(1); // Energy
    // With the switch off, rows 0, 2 and 3 are Molecule, Dipole and IR. Energy is skipped, so the
    // curves must follow the selected rows and not simply the first three.
    Select(*m_dialog.XYYList(), {0, 2, 3});
    // Page 0 is the XY page, page 1 the XYZ page. The current tab decides which page's choices OK
    // turns into a plot.
    m_dialog.Tabs()->setCurrentIndex(0);
    m_dialog.okClicked();
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    ASSERT_EQ(m_pDocument->m_charts.m_plots.size(), 1u);
    CPlot& plot = *m_pDocument->m_charts.m_plots.front();
    EXPECT_EQ(plot.m_name, "Plot1");
    EXPECT_EQ(plot.m_plotStyle, 0);
    EXPECT_EQ(plot.m_xAxis.m_data.m_name, "Energy");
    ASSERT_EQ(plot.NumberOfChildren(), 3u);
    const Strings names{"Curve1", "Curve2", "Curve3"};
    const Strings sources{"Molecule", "Dipole", "IR"};
    for (size_t i = 0; i < 3; ++i) {
        const CPlotCurve& curve = CurveOf(plot, i);
        EXPECT_EQ(curve.m_name, names[i]);
        EXPECT_EQ(curve.m_data.m_name, sources[i]);
        // The set index of a curve is its position among the plot's children, so the three curves
        // count 0, 1, 2 in list order.
        EXPECT_EQ(curve.GetIndex(), static_cast<int>(i));
    }
    EXPECT_TRUE(PlotsChanged(*m_pDocument));

    // The next plot takes the next free names.
    m_dialog.Reset();
    Select(*m_dialog.XYYList(), {1});
    m_dialog.okClicked();
    ASSERT_EQ(m_pDocument->m_charts.m_plots.size(), 2u);
    EXPECT_EQ(m_pDocument->m_charts.m_plots.back()->m_name, "Plot2");
    EXPECT_EQ(m_pDocument->m_charts.m_plots.back()->m_xAxis.m_data.m_name, "");
    // Curve names are unique across the document and not per plot: Curve1 to Curve3 belong to
    // Plot1, so the first curve of Plot2 is Curve4.
    EXPECT_EQ(CurveOf(*m_pDocument->m_charts.m_plots.back(), 0).m_name, "Curve4");
}

TEST_F(CPlotsDialogTest, OkWithoutAYChoiceMakesNoPlotButKeepsTheSwitchAndCloses)
{
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        // The OK of the previous pass stored 1, so the preference goes back to 0. Otherwise
        // checking the box in the second pass would be no change.
        GetPreferences().m_loadProperties = 0;
        m_dialog.Reset();
        m_dialog.Tabs()->setCurrentIndex(page);
        m_dialog.PropertiesCheck()->setChecked(true);
        m_dialog.okClicked();
        EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(m_pDocument->m_charts.m_plots.empty());
        // The switch belongs to the preferences, so storing it must not mark the document's plots
        // as changed.
        EXPECT_FALSE(PlotsChanged(*m_pDocument));
        EXPECT_EQ(GetPreferences().m_loadProperties, 1);
        EXPECT_TRUE(m_dialog.PropertiesPreferenceChanged());
    }
    // OK with the switch as stored changes nothing to save.
    m_dialog.Reset();
    // The preference is 1 by now and Reset() checked the box accordingly, so OK finds no
    // difference. The flag must describe this latest OK and not keep the true of the loop.
    m_dialog.okClicked();
    EXPECT_FALSE(m_dialog.PropertiesPreferenceChanged());
    m_dialog.cancelClicked();
    EXPECT_EQ(m_dialog.result(), QDialog::Rejected);
}

TEST_F(CPlotsDialogTest, AnXYZPlotTakesBothAxesAndTheObliqueView)
{
    // Atom and RAMAN exist in the lists only with properties loaded; with the preference at 0, row
    // 1 would be Energy and row 6 would not exist.
    GetPreferences().m_loadProperties = 1;
    m_dialog.Reset();
    m_dialog.Tabs()->setCurrentIndex(1);
    m_dialog.XYZXCombo()->setCurrentIndex(1); // Atom
    m_dialog.XYZYCombo()->setCurrentIndex(0); // Molecule
    Select(*m_dialog.XYZZList(), {6});        // RAMAN
    m_dialog.okClicked();
    ASSERT_EQ(m_pDocument->m_charts.m_plots.size(), 1u);
    const CPlot& plot = *m_pDocument->m_charts.m_plots.front();
    EXPECT_EQ(plot.m_plotStyle, 1);
    EXPECT_EQ(plot.m_xAxis.m_data.m_name, "Atom");
    EXPECT_EQ(plot.m_yAxis.m_data.m_name, "");
    ASSERT_EQ(plot.NumberOfChildren(), 1u);
    EXPECT_EQ(static_cast<const CPlotCurve*>(plot.Children()[0])->m_data.m_name, "RAMAN");

    // 65 degrees about (1,1,1), then twice the size.
    const double axis[3] = {0.5773502691896258, 0.5773502691896258, 0.5773502691896258};
    double expected[16];
    // 65 degrees is 65 * pi / 180 = 1.13446 radians. The axis components are 1 / sqrt(3) =
    // 0.57735, which makes it a unit vector.
    rotationMatrix4d(expected, 1.1344640137963142, axis);
    // The matrix is stored by columns: row r of column c is element 4 * c + r. Only the 3x3 part
    // carries the factor 2; elements 12 and 15 below stay 0 and 1, so there is no shift in x and
    // no overall scale in the last element.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(plot.m_transform[4 * column + row], 2.0 * expected[4 * column + row],
                        1e-12);
    EXPECT_DOUBLE_EQ(plot.m_transform[12], 0.0);
    EXPECT_DOUBLE_EQ(plot.m_transform[15], 1.0);
    // A rotation about (1,1,1) leaves that direction where it is.
    for (int row = 0; row < 3; ++row)
        EXPECT_NEAR(plot.m_transform[row] + plot.m_transform[4 + row] + plot.m_transform[8 + row],
                    2.0, 1e-12);
}

TEST_F(CPlotsDialogTest, WithoutADocumentTheListsStayEmpty)
{
    // Reset() now runs with no document to take sources from. It must leave the lists empty, and
    // creating a plot from them must report false.
    CloseAllDiscarding(m_session);
    m_dialog.Reset();
    EXPECT_EQ(m_dialog.XYXCombo()->count(), 0);
    EXPECT_EQ(m_dialog.XYZZList()->count(), 0);
    EXPECT_FALSE(m_dialog.CreateXYPlot(*m_dialog.XYXCombo(), *m_dialog.XYYList()));
}

} // namespace
