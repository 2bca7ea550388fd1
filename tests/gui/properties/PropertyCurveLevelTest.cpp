// The curve page: what the curve pane shows of a picked curve under XY and
// XYZ plots, and how its choices, switches and spin are stored.
#include "gui/properties/PropertyCurveLevel.h"

#include "PlotTestSupport.h"
#include "gui/properties/PropertyAxisPane.h"
#include "gui/properties/PropertyCurvePane.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

#include <functional>

namespace {

using Strings = std::vector<std::string>;

// Each test runs on one sheet document whose columns are Energy and Sigma. A test picks a curve,
// calls the pane's slots or works its widgets, and then reads the curve's fields and the
// document's modified word. The slots take item indexes or texts just as the combos would send
// them, so index and stored value have to be kept apart when cases are added.
class CPropertyCurveLevelTest : public CPlotPagesFixture
{
protected:
    CPropertyCurveLevelTest() { m_pDocument = &SheetDocument({"Energy", "Sigma"}, 3); }

    CPropertyCurveLevel& Level() const
    {
        // The cast is unchecked, so it relies on the panel registering this very class for the
        // curve page.
        return *static_cast<CPropertyCurveLevel*>(m_panel.Page(PropertyPage::Curve));
    }
    CPropertyCurvePane& Pane() const { return *Level().CurvePane(); }

    // The first curve of a new plot of the style, picked, nothing changed yet.
    CPlotCurve& PickCurve(int style, const std::string& column = "Energy")
    {
        CPlot& plot = AddPlot(*m_pDocument, style, {column});
        CPlotCurve& curve = CurveOf(plot, 0);
        Pick({&curve});
        // Cleared last, so that marks left by adding the plot or by picking are gone and a later
        // PlotsChanged speaks of the test's own edit.
        m_pDocument->m_modified = 0;
        return curve;
    }

    // The item texts of the fit combo with the kinds they stand for.
    Strings FitItems() const
    {
        // Text and kind are joined into one string, such as "Gaussian=12", so a single comparison
        // covers the order, the wording and the stored kind of the items.
        Strings items;
        for (int i = 0; i < Pane().FitCombo()->count(); ++i)
            items.push_back(Pane().FitCombo()->itemText(i).toStdString() + "=" +
                            Pane().FitCombo()->itemData(i).toString().toStdString());
        return items;
    }

    CQuorDoc* m_pDocument = nullptr;
};

TEST_F(CPropertyCurveLevelTest, ThePlotStyleChoosesTheFitsAndMarkersOffered)
{
    struct Case
    {
        int m_style;
        Strings m_fits;
        Strings m_markers;
    };
    // The kinds have gaps, so an item's index is not its kind: under style 0 the item at index 8
    // is kind 11, and under style 1 the item at index 5 is kind 9.
    const Case cases[] = {
        {0,
         {"<none>=0", "Cubic Spline=1", "Skyline=2", "Point to Point=3", "Linear LSQ=4",
          "Quadratic LSQ=5", "Cubic LSQ=6", "Fourier LSQ=7", "Lorentzian=11", "Gaussian=12"},
         {"<none>", "Square", "Circle", "Diamond", "Triangle", "Cross", "Bar"}},
        {1,
         {"<none>=0", "Cubic Spline=1", "Skyline=2", "Point to Point=3", "Linear LSQ=4",
          "Natural=9", "Natural Grid=10"},
         {"<none>", "Cube", "Sphere", "Diamond", "Tetrahedron", "Cross", "Bar"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_style);
        // The second round adds a plot of the other style to the same document, so the combos have
        // to be refilled when the pick changes, not just once.
        PickCurve(c.m_style);
        EXPECT_EQ(m_panel.PageStack()->currentWidget(), &Level());
        EXPECT_EQ(FitItems(), c.m_fits);
        EXPECT_EQ(Items(*Pane().MarkersCombo()), c.m_markers);
        // Picking a curve has to bring its pane to the front of the tabs as well as the page to
        // the front of the stack.
        EXPECT_EQ(Level().Tabs()->currentWidget(), &Pane());
    }
}

TEST_F(CPropertyCurveLevelTest, TheFitShownAndWhetherFWHHIsOffered)
{
    struct Case
    {
        int m_style;
        int m_fit;
        const char* m_shown;
        bool m_fwhh;
    };
    const Case cases[] = {
        {0, 0, "<none>", false},  {0, 1, "Cubic Spline", false},  {0, 7, "Fourier LSQ", false},
        {0, 8, "<none>", false},  {0, 11, "Lorentzian", true},    {0, 12, "Gaussian", true},
        {1, 9, "Natural", false}, {1, 10, "Natural Grid", false}, {1, 5, "<none>", false},
        {1, 11, "<none>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_style) + "/" + std::to_string(c.m_fit));
        CPlot& plot = AddPlot(*m_pDocument, c.m_style, {"Energy"});
        // The kind is set before the pick because picking is what fills the pane from the curve.
        CurveOf(plot, 0).m_fitType = c.m_fit;
        Pick({&CurveOf(plot, 0)});
        EXPECT_EQ(Pane().FitCombo()->currentText().toStdString(), c.m_shown);
        EXPECT_EQ(Pane().FWHHStack()->currentIndex(), c.m_fwhh ? 1 : 0);
        EXPECT_EQ(CurveOf(plot, 0).m_fitType, c.m_fit); // showing is no edit
    }
}

TEST_F(CPropertyCurveLevelTest, ChoosingAFitStoresItsKindAndShowsFWHHForBroadening)
{
    CPlotCurve& curve = PickCurve(0);
    curve.m_fitType = 8;
    // Picked a second time so that the pane sees the kind written behind its back.
    Pick({&curve});
    Pane().fitActivated(0); // "<none>" over the unlisted kind 8
    EXPECT_EQ(curve.m_fitType, 0);
    EXPECT_TRUE(PlotsChanged(*m_pDocument));
    // Index 8 is Lorentzian, whose kind is 11; a slot that stored the index would leave 8 here.
    Pane().fitActivated(8);
    EXPECT_EQ(curve.m_fitType, 11);
    EXPECT_EQ(Pane().FWHHStack()->currentIndex(), 1);
    Pane().fitActivated(4);
    EXPECT_EQ(curve.m_fitType, 4);
    EXPECT_EQ(Pane().FWHHStack()->currentIndex(), 0);
    m_pDocument->m_modified = 0;
    // Choosing the stored kind again and passing -1, the index Qt uses for no item, must both
    // leave the document unmarked.
    Pane().fitActivated(4);
    Pane().fitActivated(-1);
    EXPECT_FALSE(PlotsChanged(*m_pDocument));
}

TEST_F(CPropertyCurveLevelTest, ColumnsShowVanishedNamesAndDropAVanishedErrorColumn)
{
    // The two property arrays added below are offered after the sheet's own columns, and in sorted
    // order: SIGMA is added first but ENERGY is listed first.
    GetPreferences().m_loadProperties = 1;
    AddPropertyArray("SIGMA", 3);
    AddPropertyArray("Energy", 3); // upper-cased by the archive
    CPlotCurve& curve = PickCurve(0, "Gone");
    curve.m_errorData.m_name = "Deleted";
    Pick({&curve});
    // The vanished name is appended at the end so that the combo can still show what the curve
    // stores. Upper-cased arrays and sheet columns count as different names, so Energy and ENERGY
    // both appear.
    EXPECT_EQ(Items(*Pane().AxisCombo()),
              (Strings{"Molecule", "Atom", "Energy", "Sigma", "ENERGY", "SIGMA", "Gone"}));
    EXPECT_EQ(Pane().AxisCombo()->currentText().toStdString(), "Gone");
    // The error list has no Molecule or Atom item, and unlike the axis list it does not take in a
    // vanished name.
    EXPECT_EQ(Items(*Pane().ErrorCombo()),
              (Strings{"<none>", "Energy", "Sigma", "ENERGY", "SIGMA"}));
    EXPECT_EQ(Pane().ErrorCombo()->currentText().toStdString(), "<none>");
    // The refresh itself drops the vanished error name from the curve, yet the check that follows
    // wants no change mark for it.
    EXPECT_EQ(curve.m_errorData.m_name, "");
    EXPECT_FALSE(PlotsChanged(*m_pDocument));

    // The counterpart: an error column that still exists survives the same refresh.
    curve.m_errorData.m_name = "Sigma";
    Pick({&curve});
    EXPECT_EQ(Pane().ErrorCombo()->currentText().toStdString(), "Sigma");
}

TEST_F(CPropertyCurveLevelTest, ColumnChoicesSetTheNamesOnlyWhenTheyChange)
{
    struct Case
    {
        bool m_error;
        const char* m_text;
        const char* m_stored;
        bool m_changed;
    };
    // The rows run in order on one curve, so a row's expected change depends on the rows before
    // it. Molecule marks a change the first time and none the second, because by then it is
    // already stored. Inserting or moving a row means working out the later ones again.
    const Case cases[] = {
        {false, "Energy", "Energy", false}, {false, "Molecule", "", true},
        {false, "Molecule", "", false},     {false, "Sigma", "Sigma", true},
        {false, "", "Sigma", false},        {true, "<none>", "", false},
        {true, "Sigma", "Sigma", true},     {true, "<none>", "", true},
    };
    CPlotCurve& curve = PickCurve(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.m_error ? "error " : "axis ") + c.m_text);
        // Cleared for each row, since the mark left by one row would hide a missing mark in the
        // next.
        m_pDocument->m_modified = 0;
        if (c.m_error)
            Pane().errorActivated(c.m_text);
        else
            Pane().axisActivated(c.m_text);
        EXPECT_EQ(c.m_error ? curve.m_errorData.m_name : curve.m_data.m_name, c.m_stored);
        EXPECT_EQ(PlotsChanged(*m_pDocument), c.m_changed);
    }
}

TEST_F(CPropertyCurveLevelTest, SetWidthMarkersAndSwitchesAreStored)
{
    struct Case
    {
        const char* m_name;
        std::function<void(CPropertyCurvePane&)> m_edit;
        std::function<int(const CPlotCurve&)> m_read;
        int m_expected;
    };
    // The offsets between item and value differ by combo: width item 3 stores 4, while set item 2
    // and marker item 6 store their index. The axis switch is inverted, as a cleared box stores
    // m_hidden as 1. The rows share one curve, so "axis shown" and "markers none" need the row
    // before them to have something to change.
    const Case cases[] = {
        {"set 3", [](CPropertyCurvePane& p) { p.setActivated(2); },
         [](const CPlotCurve& c) { return c.GetIndex(); }, 2},
        {"width 4", [](CPropertyCurvePane& p) { p.widthActivated(3); },
         [](const CPlotCurve& c) { return c.m_lineWidth; }, 4},
        {"markers bar", [](CPropertyCurvePane& p) { p.markersActivated(6); },
         [](const CPlotCurve& c) { return c.m_markerStyle; }, 6},
        {"markers none", [](CPropertyCurvePane& p) { p.markersActivated(0); },
         [](const CPlotCurve& c) { return c.m_markerStyle; }, 0},
        {"no sphere", [](CPropertyCurvePane& p) { p.SphereCheck()->setChecked(false); },
         [](const CPlotCurve& c) { return c.m_showSphere; }, 0},
        {"axis hidden", [](CPropertyCurvePane& p) { p.AxisCheck()->setChecked(false); },
         [](const CPlotCurve& c) { return c.m_hidden; }, 1},
        {"axis shown", [](CPropertyCurvePane& p) { p.axisStateChanged(Qt::Checked); },
         [](const CPlotCurve& c) { return c.m_hidden; }, 0},
        {"no clip", [](CPropertyCurvePane& p) { p.ClipCheck()->setChecked(false); },
         [](const CPlotCurve& c) { return c.m_clip; }, 0},
        {"labels", [](CPropertyCurvePane& p) { p.MarkersLabelCheck()->setChecked(true); },
         [](const CPlotCurve& c) { return c.m_showLabels; }, 1},
    };
    CPlotCurve& curve = PickCurve(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        m_pDocument->m_modified = 0;
        c.m_edit(Pane());
        EXPECT_EQ(c.m_read(curve), c.m_expected);
        EXPECT_TRUE(PlotsChanged(*m_pDocument));
    }
    // Set items read one higher than the stored index, so the 2 stored above is shown as "3".
    EXPECT_EQ(Pane().SetCombo()->currentText().toStdString(), "3");
    EXPECT_EQ(Pane().WidthCombo()->currentText().toStdString(), "4");
    EXPECT_FALSE(Pane().SphereCheck()->isChecked());
    // The "axis shown" row called the slot without touching the box, which was still cleared, so a
    // checked box here proves that the pane refilled itself after the edit.
    EXPECT_TRUE(Pane().AxisCheck()->isChecked());
    EXPECT_TRUE(Pane().MarkersLabelCheck()->isChecked());

    // Unchanged values mark nothing.
    m_pDocument->m_modified = 0;
    // These calls repeat the values left by the table, and the -1 names no item.
    Pane().setActivated(2);
    Pane().widthActivated(3);
    Pane().clipStateChanged(Qt::Unchecked);
    Pane().setActivated(-1);
    EXPECT_FALSE(PlotsChanged(*m_pDocument));
}

TEST_F(CPropertyCurveLevelTest, SetSixShowsAnEmptySetCombo)
{
    CPlotCurve& curve = PickCurve(0);
    // Index 6 would read as set 7, for which the combo has no item. It must show nothing rather
    // than a wrong set, and choosing an item must still work from that state.
    curve.SetIndex(6);
    Pick({&curve});
    EXPECT_EQ(Pane().SetCombo()->currentIndex(), -1);
    EXPECT_EQ(Pane().SetCombo()->currentText().toStdString(), "");
    Pane().setActivated(5);
    EXPECT_EQ(curve.GetIndex(), 5);
}

TEST_F(CPropertyCurveLevelTest, FWHHShowsBoundedAndIsStoredWhenEdited)
{
    CPlotCurve& curve = PickCurve(0);
    curve.m_fitType = 12;
    // The spin box holds at most 300, so 400 is shown as 300 while the curve keeps 400.
    // QDoubleSpinBox signals the value it has clamped, and a fill that let this signal reach the
    // slot would write 300 back and mark the document.
    curve.m_fwhh = 400.0;
    Pick({&curve});
    EXPECT_DOUBLE_EQ(Pane().FWHHSpin()->value(), 300.0);
    EXPECT_DOUBLE_EQ(curve.m_fwhh, 400.0);
    EXPECT_FALSE(PlotsChanged(*m_pDocument));
    Pane().FWHHSpin()->setValue(12.5);
    EXPECT_DOUBLE_EQ(curve.m_fwhh, 12.5);
    EXPECT_TRUE(PlotsChanged(*m_pDocument));
}

TEST_F(CPropertyCurveLevelTest, ResetOffsetRedrawsWithoutAChangeMark)
{
    CPlotCurve& curve = PickCurve(0);
    curve.m_xScale = 2.5;
    curve.m_xOffset = -3.0;
    // Read after the setup, so that only refreshes caused by the click are counted.
    const int updates = m_window.m_mainWindowUpdates;
    Pane().ResetOffsetButton()->click();
    EXPECT_DOUBLE_EQ(curve.m_xScale, 1.0);
    EXPECT_DOUBLE_EQ(curve.m_xOffset, 0.0);
    EXPECT_GT(m_window.m_mainWindowUpdates, updates);
    // The whole modified word is compared here, not just the plots' part, because the reset must
    // leave no mark of any kind.
    EXPECT_EQ(m_pDocument->m_modified, 0u);
}

TEST_F(CPropertyCurveLevelTest, WithTwoPicksTheSlotsChangeNothing)
{
    CPlotCurve& curve = PickCurve(0);
    CPlot& other = AddPlot(*m_pDocument, 0, {"Sigma"});
    // The picks are a curve and a plot, so one curve is among them, and the slots must still
    // refuse because the pick is not single. Nothing clears the modified word after this, so
    // adding the plot and picking both must leave it at zero too.
    Focus().SetPicks({&curve, &other});
    Pane().widthActivated(0);
    Pane().axisActivated("Sigma");
    Pane().fitActivated(2);
    Pane().resetOffsetClicked();
    Level().Update();
    // The values expected are those of a new curve, and the calls above were chosen to differ from
    // them: width item 0 would store 1 and fit item 2 would store kind 2.
    EXPECT_EQ(curve.m_lineWidth, 2);
    EXPECT_EQ(curve.m_data.m_name, "Energy");
    EXPECT_EQ(curve.m_fitType, 1);
    EXPECT_EQ(m_pDocument->m_modified, 0u);
}

} // namespace
