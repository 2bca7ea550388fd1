// The spectra panel with its one tab, and the NMR and UV-vis widgets it keeps
// without a tab: their refreshes, stick heights, lists and spectrum plots.
#include "gui/properties/SpectraPanel.h"

#include "SpectraTestSupport.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/properties/SpectraIRWidget.h"
#include "gui/properties/SpectraNMRWidget.h"
#include "gui/properties/SpectraUVvisWidget.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <array>
#include <utility>

namespace {

using Plots = std::vector<std::vector<std::string>>;

// Tests the spectra panel as a whole and the NMR and UV-vis widgets it refreshes, by writing rows
// of numbers into a molecule's properties and then reading lists, buttons and plots. SetRow is the
// way in and Row the way back, for values the widgets themselves store. Button states and lists
// follow the properties only after UpdateSpectra, so tests of those refresh first. The drawing
// slots are called directly, and a second call removes what the first one drew.
void SetRow(CMolecule& molecule, const std::string& key, const std::vector<double>& values)
{
    molecule.m_properties.SetValues(key, 1, static_cast<int32_t>(values.size()), values.data());
}

// Returns a copy without the row and column counts; a missing key gives an empty vector, so it
// cannot be told from a row that holds nothing.
std::vector<double> Row(const CMolecule& molecule, const std::string& key)
{
    int32_t rows = 0;
    int32_t columns = 0;
    const std::vector<double>* pValues = molecule.m_properties.GetValues(key, rows, columns);
    return pValues != nullptr ? *pValues : std::vector<double>{};
}

class CSpectraPanelTest : public CSpectraFixture
{
protected:
    CSpectraIRWidget& IR() { return *m_panel.IRWidget(); }
    CSpectraNMRWidget& NMR() { return *m_panel.NMRWidget(); }
    CSpectraUVvisWidget& UVvis() { return *m_panel.UVvisWidget(); }

    std::vector<std::pair<std::string, std::string>> UVvisRows()
    {
        // The rows are kept in the order of the list, because that order is part of what is
        // tested.
        std::vector<std::pair<std::string, std::string>> rows;
        const QTreeWidget& list = *UVvis().ExcitationList();
        for (int r = 0; r < list.topLevelItemCount(); ++r)
            rows.emplace_back(list.topLevelItem(r)->text(0).toStdString(),
                              list.topLevelItem(r)->text(1).toStdString());
        return rows;
    }
};

TEST_F(CSpectraPanelTest, OneTabAndAllThreeWidgetsRefreshedWhileHidden)
{
    EXPECT_EQ(m_panel.windowTitle(), "Spectra");
    ASSERT_EQ(m_panel.TabWidget()->count(), 1);
    EXPECT_EQ(m_panel.TabWidget()->tabText(0), "IR");
    EXPECT_EQ(m_panel.TabWidget()->widget(0), &IR());
    // These two are in no window, so Qt's deletion of children along with their parent does not
    // cover them.
    EXPECT_EQ(NMR().parentWidget(), nullptr);
    EXPECT_EQ(UVvis().parentWidget(), nullptr);
    // No refresh has run yet, so these are the texts the buttons are created with; the refresh
    // below turns the NMR one into "Draw Calculated".
    EXPECT_EQ(IR().ComputedButton()->text(), "Delete Computed");
    EXPECT_EQ(NMR().ComputedButton(1)->text(), "Delete Calculated");

    Document();
    AddModes(Focus(), {{"1000.00", "A", 1.0}}, true);
    SetRow(Focus(), "UVVIS_WAVELENGTH", {300});
    SetRow(Focus(), "UVVIS_INTENSITY", {0.5});
    // The panel is never shown in this test, which proves that a refresh does not skip a hidden
    // panel.
    ASSERT_FALSE(m_panel.isVisible());
    m_panel.UpdateSpectra();
    EXPECT_EQ(IR().FrequencyList()->topLevelItemCount(), 1);
    EXPECT_EQ(UVvis().ExcitationList()->topLevelItemCount(), 1);
    EXPECT_EQ(NMR().ComputedButton(1)->text(), "Draw Calculated");
    EXPECT_EQ(NMR().ExperimentalButton(6)->text(), "Draw Experimental");
}

TEST_F(CSpectraPanelTest, WithoutADocumentEverythingIsEmptyAndDisabled)
{
    Document();
    AddModes(Focus(), {{"1000.00", "A", 1.0}}, true);
    m_panel.UpdateSpectra();
    // Starts an animation so that the fields are enabled and filled; otherwise finding them
    // disabled and empty after the close would prove nothing.
    IR().listItemClicked(IR().FrequencyList()->topLevelItem(0), 0);
    m_panel.UpdateSpectra();
    ASSERT_TRUE(IR().AmplitudeField()->isEnabled());
    ASSERT_TRUE(CloseAllDiscarding(m_session));
    m_panel.UpdateSpectra();
    EXPECT_EQ(IR().FrequencyList()->topLevelItemCount(), 0);
    // The element type is spelled out because the buttons and fields are pointers to different
    // classes, from which a braced list could not deduce one.
    for (QWidget* pWidget : std::initializer_list<QWidget*>{
             IR().ComputedButton(), IR().ExperimentalButton(), IR().AmplitudeField(),
             IR().StepsField(), IR().MakeListButton(), NMR().ComputedButton(1),
             NMR().ExperimentalButton(6), UVvis().ComputedButton(), UVvis().ExperimentalButton()})
        EXPECT_FALSE(pWidget->isEnabled()) << pWidget->metaObject()->className();
    EXPECT_TRUE(IR().AmplitudeField()->text().isEmpty());
    // The slots do nothing either.
    IR().computedClicked();
    IR().experimentalClicked();
    IR().makeListClicked();
    NMR().hComputedClicked();
    UVvis().computedClicked();
    // None of the slots may create a document in order to have something to draw in.
    EXPECT_EQ(m_session.Count(), 0);
}

TEST_F(CSpectraPanelTest, MessagesOfTheIRTabBelongToThePanel)
{
    CMsgBox box;
    // The IR widget sits inside the panel, so its box gets the panel as parent; the NMR widget has
    // no parent and its box gets none.
    SetMessageBoxParent(&IR(), box);
    EXPECT_EQ(box.m_pParent, &m_panel);
    CMsgBox loose;
    SetMessageBoxParent(&NMR(), loose);
    EXPECT_EQ(loose.m_pParent, nullptr);
}

TEST_F(CSpectraPanelTest, StickHeightsCountShiftsCloserThanTheMergeDistance)
{
    struct Case
    {
        std::vector<double> m_shifts;
        double m_height;
    };
    // The height is the size of the largest group of close shifts plus 0.2. In the first case 1.00
    // and 1.01 form a group of two, giving 2.2. In the third, 1.00, 1.019 and 1.005 group together
    // although they are not adjacent in the row, and outnumber the pair at 3.00, giving 3.2.
    // Without shifts only the 0.2 remains.
    const Case cases[] = {
        {{1.00, 1.01, 2.50}, 2.2},
        {{1.00, 1.015, 1.03}, 2.2}, // 1.03 is 0.03 from the first listed shift
        {{1.00, 3.00, 1.019, 3.01, 1.005}, 3.2},
        {{}, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.m_shifts));
        CMolecule molecule("M0001", "M0001");
        if (!c.m_shifts.empty())
            SetRow(molecule, "NMR_SHIFTS_1", c.m_shifts);
        EXPECT_NEAR(CSpectraNMRWidget::PrepareIntensities(1, molecule), c.m_height, 1e-12);
        // Each shift gets a stick of height 1.0, and a molecule without shifts still gets a single
        // one.
        const size_t count = std::max<size_t>(c.m_shifts.size(), 1);
        EXPECT_EQ(Row(molecule, "NMR_SHIFTS_1_INTENSITY"), std::vector<double>(count, 1.0));
    }
    // Intensities already held are left alone, even when their count differs from that of the
    // shifts. The height still comes from the two equal shifts, not from the 3.0.
    CMolecule held("M0001", "M0001");
    SetRow(held, "NMR_SHIFTS_6", {20.0, 20.0});
    SetRow(held, "NMR_SHIFTS_6_INTENSITY", {3.0});
    EXPECT_NEAR(CSpectraNMRWidget::PrepareIntensities(6, held), 2.2, 1e-12);
    EXPECT_EQ(Row(held, "NMR_SHIFTS_6_INTENSITY"), std::vector<double>{3.0});
}

TEST_F(CSpectraPanelTest, NMRPlotsOfBothNucleiAreReversedAndMovedApart)
{
    CQuorDoc& document = Document(2);
    // The two molecules differ on purpose: the largest group has two shifts in the focus molecule
    // and three in the other. The expected curve maximum of 3.2 is therefore the larger height of
    // the document, not that of the focus molecule.
    SetRow(Focus(), "NMR_SHIFTS_1", {1.00, 1.01, 2.50});
    SetRow(*document.GetMolecule(1), "NMR_SHIFTS_1", {1.0, 1.0, 1.0, 5.0});
    SetRow(Focus(), "NMR_SHIFTS_6", {20.0});
    m_panel.UpdateSpectra();
    EXPECT_TRUE(NMR().ComputedButton(1)->isEnabled());
    NMR().hComputedClicked();
    NMR().cComputedClicked();
    ASSERT_EQ(PlotCurves(), (Plots{{"NMR_SHIFTS_1_INTENSITY"}, {"NMR_SHIFTS_6_INTENSITY"}}));
    EXPECT_NE(document.m_modified & 0x1000u, 0u);

    struct Expected
    {
        const char* m_title;
        const char* m_xKey;
        double m_maximum;
        int m_tics;
        double m_shift;
        double m_curveMaximum;
    };
    // The titles hold superscript digits as single Latin-1 bytes. The C is written \x43 because a
    // hex escape takes in every hex digit that follows, and a plain C would become part of it.
    const Expected expected[] = {{"\xB9H Spectrum", "NMR_SHIFTS_1", 10, 11, -3, 3.2},
                                 {"\xB9\xB3\x43 Spectrum", "NMR_SHIFTS_6", 225, 10, 3, 1.2}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        const CPlot& plot = *document.m_charts.m_plots[static_cast<size_t>(i)];
        EXPECT_EQ(plot.m_xAxis.m_title, e.m_title);
        EXPECT_EQ(plot.m_xAxis.m_data.m_name, e.m_xKey);
        EXPECT_EQ(plot.m_xAxis.GetMinimum(), 0.0);
        EXPECT_EQ(plot.m_xAxis.GetMaximum(), e.m_maximum);
        EXPECT_EQ(plot.m_xAxis.GetTics(), e.m_tics);
        EXPECT_EQ(plot.m_xAxis.GetLabelSize(), 0.15);
        EXPECT_EQ(plot.m_axisSide, 1);
        // Half a turn about y: x and z reversed; then moved along y.
        const std::array<double, 16> placed{-2.5, 0, 0,    0, 0, 2.5,       0, 0,
                                            0,    0, -2.5, 0, 0, e.m_shift, 0, 1};
        EXPECT_EQ(plot.m_transform, placed);
        const auto& curve = *static_cast<const CPlotCurve*>(plot.Children()[0]);
        EXPECT_EQ(curve.m_fitType, 11);
        EXPECT_EQ(curve.m_fwhh, 0.0);
        EXPECT_EQ(curve.GetUserMinimum(), 0.0);
        EXPECT_NEAR(curve.GetUserMaximum(), e.m_curveMaximum, 1e-12);
        EXPECT_EQ(curve.m_title, "Calculated");
    }
    // Every molecule now has stick heights of its own.
    EXPECT_EQ(Row(*document.GetMolecule(1), "NMR_SHIFTS_6_INTENSITY"), std::vector<double>{1.0});
    EXPECT_EQ(Row(Focus(), "NMR_SHIFTS_1_INTENSITY"), std::vector<double>(3, 1.0));
    m_panel.UpdateSpectra();
    EXPECT_EQ(NMR().ComputedButton(6)->text(), "Delete Calculated");

    // The second click deletes the curve, and its plot goes with it as it held no other; the plot
    // of the other nucleus stays.
    NMR().hComputedClicked();
    EXPECT_EQ(PlotCurves(), (Plots{{"NMR_SHIFTS_6_INTENSITY"}}));
}

TEST_F(CSpectraPanelTest, NMRButtonsFollowTheShiftsHeld)
{
    Document();
    SetRow(Focus(), "NMR_SHIFTS_1", {1.0});
    m_panel.UpdateSpectra();
    EXPECT_TRUE(NMR().ComputedButton(1)->isEnabled());
    // Each nucleus is judged by its own shifts, while the experimental buttons need none.
    EXPECT_FALSE(NMR().ComputedButton(6)->isEnabled());
    EXPECT_TRUE(NMR().ExperimentalButton(1)->isEnabled());
    EXPECT_TRUE(NMR().ExperimentalButton(6)->isEnabled());
}

TEST_F(CSpectraPanelTest, UVvisListRunsFromTheLastExcitation)
{
    Document();
    struct Case
    {
        std::vector<double> m_wavelengths;
        std::vector<double> m_intensities;
        std::vector<std::pair<std::string, std::string>> m_rows;
    };
    // The values go in ascending and come out last first, wavelengths with two decimals and
    // intensities without padding. When the counts differ, as with two wavelengths and one
    // intensity, no row is shown at all, not even for the pair that would match.
    const Case cases[] = {
        {{250, 300, 410},
         {0.5, 0.01, 0.002},
         {{"410.00", "0.002"}, {"300.00", "0.01"}, {"250.00", "0.5"}}},
        {{250, 300}, {0.5}, {}},
        {{250}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.m_wavelengths));
        // Rows of the case before would otherwise survive where a case writes none, as with the
        // missing intensities of the last one.
        Focus().m_properties.Clear();
        if (!c.m_wavelengths.empty())
            SetRow(Focus(), "UVVIS_WAVELENGTH", c.m_wavelengths);
        if (!c.m_intensities.empty())
            SetRow(Focus(), "UVVIS_INTENSITY", c.m_intensities);
        m_panel.UpdateSpectra();
        EXPECT_EQ(UVvisRows(), c.m_rows);
        EXPECT_EQ(UVvis().ComputedButton()->isEnabled(), !c.m_rows.empty());
        EXPECT_EQ(UVvis().ExcitationList()->isEnabled(), !c.m_rows.empty());
        EXPECT_TRUE(UVvis().ExperimentalButton()->isEnabled());
    }
}

TEST_F(CSpectraPanelTest, UVvisComputedSpectrumIsGaussianOnALogarithmicAxis)
{
    CQuorDoc& document = Document();
    SetRow(Focus(), "UVVIS_WAVELENGTH", {250, 300});
    SetRow(Focus(), "UVVIS_INTENSITY", {0.5, 0.01});
    // The slot reads the molecule's properties itself, so no refresh is needed before it.
    UVvis().computedClicked();
    ASSERT_EQ(PlotCurves(), (Plots{{"UVVIS_INTENSITY"}}));
    const CPlot& plot = *document.m_charts.m_plots[0];
    EXPECT_EQ(plot.m_xAxis.m_data.m_name, "UVVIS_WAVELENGTH");
    EXPECT_EQ(plot.m_xAxis.m_title, "UV/Vis Spectrum");
    EXPECT_EQ(plot.m_xAxis.GetMinimum(), 200.0);
    EXPECT_EQ(plot.m_xAxis.GetMaximum(), 700.0);
    EXPECT_EQ(plot.m_xAxis.GetTics(), 6);
    EXPECT_EQ(plot.m_xAxis.GetPrecision(), 3);
    EXPECT_EQ(plot.m_axisSide, 0);
    // No sign is reversed here, unlike in the IR and NMR plots, so the x axis keeps its direction.
    const std::array<double, 16> placed{2.5, 0, 0, 0, 0, 2.5, 0, 0, 0, 0, 2.5, 0, 0, 0, 0, 1};
    EXPECT_EQ(plot.m_transform, placed);
    const auto& curve = *static_cast<const CPlotCurve*>(plot.Children()[0]);
    EXPECT_EQ(curve.m_fitType, 12);
    EXPECT_EQ(curve.m_fwhh, 40.0);
    // Zero has no logarithm, so the lower limit is a small positive number where the IR and NMR
    // curves use 0; up to 1.0 it spans six powers of ten.
    EXPECT_EQ(curve.GetUserMinimum(), 0.000001);
    EXPECT_EQ(curve.GetUserMaximum(), 1.0);
    EXPECT_EQ(curve.GetScale(), 1);
    EXPECT_EQ(UVvis().ComputedButton()->text(), "Delete Calculated");
    UVvis().computedClicked();
    // The plot is gone together with its only curve, and the button offers to draw again without a
    // refresh by the test.
    EXPECT_EQ(PlotCurves(), Plots{});
    EXPECT_EQ(UVvis().ComputedButton()->text(), "Draw Calculated");
}

} // namespace
