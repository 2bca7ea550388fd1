// The IR tab: the mode list, clicks on it, the animation fields, Make List
// and the computed and experimental IR curves of the spectrum plot.
#include "gui/properties/SpectraIRWidget.h"

#include "SpectraTestSupport.h"
#include "core/model/ChangeBits.h"
#include "core/storage/EntityClass.h"
#include "gui/properties/SpectrumPlots.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <array>

namespace {

class CSpectraIRWidgetTest : public CSpectraFixture
{
protected:
    CSpectraIRWidget& Widget() { return *m_panel.IRWidget(); }
    QTreeWidget& List() { return *Widget().FrequencyList(); }

    // Texts of the rows and their check marks ("x" checked, "" not).
    std::vector<std::array<std::string, 4>> Rows()
    {
        std::vector<std::array<std::string, 4>> rows;
        for (int r = 0; r < List().topLevelItemCount(); ++r) {
            const QTreeWidgetItem* pItem = List().topLevelItem(r);
            // The check mark belongs to column 0, whichever column was clicked; the fourth string
            // thus tells whether the row's mode is the animated one.
            rows.push_back({pItem->text(0).toStdString(), pItem->text(1).toStdString(),
                            pItem->text(2).toStdString(),
                            pItem->checkState(0) == Qt::Checked ? "x" : ""});
        }
        return rows;
    }

    // Clicks the cell of the list as the panel shows it.
    void Click(int row, int column)
    {
        // Without this refresh the list could still show rows from before the last change of the
        // molecule, and the item looked up next would be missing or out of date.
        m_panel.UpdateSpectra();
        QTreeWidgetItem* pItem = List().topLevelItem(row);
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on and reports
        // its own mismatches too.
        ASSERT_NE(pItem, nullptr);
        Widget().listItemClicked(pItem, column);
    }

    // QLineEdit::setText does not emit editingFinished, so the slot that belongs to the field has
    // to be passed in and called by hand.
    void Type(QLineEdit* pField, const QString& text, void (CSpectraIRWidget::*slot)())
    {
        pField->setText(text);
        (Widget().*slot)();
    }

    // The atom's position.
    static std::array<double, 3> At(const CMolecule& molecule, int atom)
    {
        std::array<double, 3> xyz{};
        molecule.GetAtomPosition(atom, xyz.data());
        return xyz;
    }

    // One mode for each way a row can read: a negative frequency, an intensity that is not a
    // number, and a plain pair. They are modes 1 to 3 and rows 0 to 2.
    const std::vector<CTestMode> m_threeModes{
        {"-123.45", "A1", 0.5}, {"1650.20", "B2", NaN()}, {"3657.00", "A1", 12.0}};
};

TEST_F(CSpectraIRWidgetTest, ListsTheModesWithImaginaryAndPendingValues)
{
    Document();
    AddModes(Focus(), m_threeModes, true);
    m_panel.UpdateSpectra();
    using Row = std::array<std::string, 4>;
    // The minus sign of the frequency turns into an "i", NaN reads "Pending", and the other
    // intensities get two decimals, so 0.5 becomes "0.50".
    EXPECT_EQ(Rows(), (std::vector<Row>{{"i123.45", "A1", "0.50", ""},
                                        {"1650.20", "B2", "Pending", ""},
                                        {"3657.00", "A1", "12.00", ""}}));
    // A molecule with fewer modes shortens the list.
    AddModes(Focus(), {{"800.00", "E", 1.0}}, true);
    m_panel.UpdateSpectra();
    EXPECT_EQ(Rows(), (std::vector<Row>{{"800.00", "E", "1.00", ""}}));
    EXPECT_EQ(List().headerItem()->text(0), "Frequency");
    EXPECT_EQ(List().headerItem()->text(2), "Intensity");
}

TEST_F(CSpectraIRWidgetTest, ClicksOnTheFrequencyStartMoveAndStopTheAnimation)
{
    Document();
    AddModes(Focus(), m_threeModes, true);
    m_panel.UpdateSpectra();
    struct Step
    {
        int m_row;
        int m_column;
        int m_animated; // the mode animated after the click
        int m_restarts;
    };
    // The steps build on each other, so their order matters. Row 1 starts mode 2 (first restart),
    // row 0 then switches to mode 1 (second restart), and the same click again stores 0 and leaves
    // the count at 2: stopping asks for no restart.
    const Step steps[] = {
        {1, 1, 0, 0},               // the type column does nothing
        {1, 0, 2, 1}, {2, 2, 2, 1}, // the intensity column neither
        {0, 0, 1, 2},               // another mode moves the mark
        {0, 0, 0, 2},               // the animated mode stops
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "row " << step.m_row << " column " << step.m_column);
        Click(step.m_row, step.m_column);
        EXPECT_EQ(Focus().m_geometry.m_vibrationMode, step.m_animated);
        EXPECT_EQ(m_window.m_restarts, step.m_restarts);
        // The marks are read without another refresh, so the click itself must have brought the
        // list up to date.
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(Rows()[r][3], r + 1 == step.m_animated ? "x" : "") << r;
    }
}

TEST_F(CSpectraIRWidgetTest, ModesWithoutVectorsAreListedButNotAnimated)
{
    Document();
    // With false, AddModes stores names, labels and intensities but no displacements, not even the
    // rest positions of entry 0.
    AddModes(Focus(), m_threeModes, false);
    m_panel.UpdateSpectra();
    EXPECT_EQ(List().topLevelItemCount(), 3);
    Click(1, 0);
    EXPECT_EQ(Focus().m_geometry.m_vibrationMode, 0);
    EXPECT_EQ(m_window.m_restarts, 0);
    EXPECT_EQ(Rows()[1][3], "");
}

TEST_F(CSpectraIRWidgetTest, AnimationFieldsStoreWhatReadsAndRestoreTheRest)
{
    Document();
    AddModes(Focus(), m_threeModes, true);
    m_panel.UpdateSpectra();
    // Nothing is animated before the first click, so there is no amplitude or frame count to show,
    // and the fields are empty as well as disabled.
    EXPECT_FALSE(Widget().AmplitudeField()->isEnabled());
    EXPECT_FALSE(Widget().StepsField()->isEnabled());
    EXPECT_FALSE(Widget().MakeListButton()->isEnabled());
    EXPECT_TRUE(Widget().AmplitudeField()->text().isEmpty());
    EXPECT_TRUE(Widget().StepsField()->text().isEmpty());

    Click(0, 0);
    EXPECT_TRUE(Widget().MakeListButton()->isEnabled());
    // These are the values a new molecule starts with: an amplitude of 0.5 and 11 frames.
    EXPECT_EQ(Widget().AmplitudeField()->text(), QString("0.500 \u00C5"));
    EXPECT_EQ(Widget().StepsField()->text(), "11");

    // A value other than 0 lets the first case show that finishing an edit resets the phase; for
    // the later cases it is 0 already.
    Focus().m_geometry.m_vibrationPhase = 1.0;
    struct Case
    {
        const char* m_steps;
        int m_frames;
        const char* m_shown;
    };
    // Numbers under four are raised to 4, as "2" and "-3" show, and blanks around a number do no
    // harm. The field is rewritten with the stored count, so "abc" does not stay in it.
    const Case steps[] = {{"2", 4, "4"}, {"abc", 4, "4"}, {" 7 ", 7, "7"}, {"-3", 4, "4"}};
    for (const Case& c : steps) {
        SCOPED_TRACE(c.m_steps);
        Type(Widget().StepsField(), c.m_steps, &CSpectraIRWidget::stepsEditingFinished);
        EXPECT_EQ(Focus().m_geometry.m_vibrationFrames, c.m_frames);
        EXPECT_EQ(Widget().StepsField()->text().toStdString(), c.m_shown);
        EXPECT_EQ(Focus().m_geometry.m_vibrationPhase, 0.0);
    }

    struct Amplitude
    {
        QString m_typed;
        double m_stored;
        QString m_shown;
    };
    // Each case starts from the amplitude the one before it left: "abc" keeps the 1.25 stored just
    // above it. The unit may follow the number, in either letter case, and is put back on display.
    // "-1" and "0" are raised to the smallest amplitude, 0.1.
    const Amplitude amplitudes[] = {
        {"0.8 \u00C5", 0.8, "0.800 \u00C5"},  {"-1", 0.1, "0.100 \u00C5"},
        {"1.25\u00E5", 1.25, "1.250 \u00C5"}, {"abc", 1.25, "1.250 \u00C5"},
        {"0", 0.1, "0.100 \u00C5"},           {"inf", 0.1, "0.100 \u00C5"}};
    for (const Amplitude& c : amplitudes) {
        SCOPED_TRACE(c.m_typed.toStdString());
        Type(Widget().AmplitudeField(), c.m_typed, &CSpectraIRWidget::amplitudeEditingFinished);
        EXPECT_EQ(Focus().m_geometry.m_vibrationAmplitude, c.m_stored);
        EXPECT_EQ(Widget().AmplitudeField()->text(), c.m_shown);
    }
}

TEST_F(CSpectraIRWidgetTest, AFieldBeingEditedSurvivesTheAnimationsRefresh)
{
    Document();
    AddModes(Focus(), m_threeModes, true);
    Click(0, 0);
    // setText clears the modified flag of a QLineEdit, so the flag has to be set after the text.
    Widget().StepsField()->setText("2");
    Widget().StepsField()->setModified(true); // as typing leaves it
    // The molecule still holds 11 frames here; a refresh that rewrote the field would replace the
    // "2" and lose what the user is typing.
    m_panel.UpdateSpectra();
    EXPECT_EQ(Widget().StepsField()->text(), "2");
    // Only now is the text taken over, and the 2 is raised to 4 as for any other entry.
    Widget().stepsEditingFinished();
    EXPECT_EQ(Widget().StepsField()->text(), "4");
}

TEST_F(CSpectraIRWidgetTest, MakeListWritesHalfAnOscillationIntoANewDocument)
{
    CQuorDoc& source = Document();
    AddModes(Focus(), m_threeModes, true);
    Click(1, 0); // mode 2 moves atom a by (2, a + 1, 0)
    CMolecule& vibrating = Focus();
    // Notes, a calculation option, a property and a pick are given to the source so that their
    // absence from the frames below means something.
    vibrating.m_geometry.m_notes = "a note";
    vibrating.m_geometry.m_calculations.m_options[0] = "OPT=TIGHT";
    vibrating.m_properties.SetValues("ENERGY", 1, 1, nullptr);
    vibrating.SetPicks({vibrating.GetAtom(0)});
    ASSERT_EQ(vibrating.NumberOfPicks(), 1);
    // Set to 0 so that the 1 expected in the new document cannot have been copied from the source.
    source.m_globalCalc = 0;
    // Taken before the list is made, as the reference for the offsets of every frame checked.
    const std::array<std::array<double, 3>, 3> rest{At(vibrating, 0), At(vibrating, 1),
                                                    At(vibrating, 2)};

    Widget().makeListClicked();
    // Making the list also makes the new document the current one, which is why Current() no
    // longer gives the source.
    CQuorDoc& list = Current();
    ASSERT_NE(&list, &source);
    // One molecule for each of the 11 frames a new molecule starts with; the last one ends up in
    // focus.
    ASSERT_EQ(list.MoleculeCount(), 11);
    EXPECT_EQ(list.GetFocus(), list.GetMolecule(10));
    EXPECT_EQ(list.m_globalCalc, 1);
    EXPECT_EQ(list.m_globalSurf, 1);
    EXPECT_EQ(list.m_globalModel, 1);
    EXPECT_EQ(list.m_coupled, 1);
    // The names count from one, so index 1 is "M0002" and index 10 is "M0011". The first
    // molecule's name is not checked.
    for (int i = 1; i < 11; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "M%04d", i + 1);
        EXPECT_EQ(list.GetMolecule(i)->GetPath(), name);
    }
    // The sine factor runs from 1 down to -1: +amplitude, rest (sixth), -amplitude.
    const double amplitude = vibrating.m_geometry.m_vibrationAmplitude;
    // Frame i of 11 has the factor cos(pi * i / 10), hence cos(0.2 * pi), about 0.809, for frame
    // 2. With amplitude 0.5 and mode 2, atom 0 of that frame is moved by 0.809 * 0.5 * 2 = 0.809
    // along x, and atom 2 of frame 0 by 1 * 0.5 * 3 = 1.5 along y.
    const std::pair<int, double> frames[] = {
        {0, 1.0}, {5, 0.0}, {10, -1.0}, {2, std::cos(0.2 * M_PI)}};
    for (const auto& [index, factor] : frames) {
        SCOPED_TRACE(index);
        const CMolecule& frame = *list.GetMolecule(index);
        for (int a = 0; a < 3; ++a) {
            const auto xyz = At(frame, a);
            EXPECT_NEAR(xyz[0], rest[a][0] + factor * amplitude * 2, 1e-9);
            EXPECT_NEAR(xyz[1], rest[a][1] + factor * amplitude * (a + 1), 1e-9);
            EXPECT_NEAR(xyz[2], rest[a][2], 1e-9);
        }
        // A frame is a still picture: it has neither modes nor an animated mode, and carries over
        // none of the source's data set above.
        EXPECT_EQ(frame.m_geometry.m_vibrationMode, 0);
        EXPECT_EQ(frame.m_geometry.m_modes.Count(), 0u);
        EXPECT_TRUE(frame.m_properties.IsEmpty());
        EXPECT_EQ(frame.NumberOfPicks(), 0);
        EXPECT_EQ(frame.m_geometry.m_notes, "");
        EXPECT_EQ(frame.m_geometry.m_calculations.m_options[0], "");
    }
    // The source keeps vibrating.
    EXPECT_EQ(vibrating.m_geometry.m_vibrationMode, 2);
}

TEST_F(CSpectraIRWidgetTest, MakeListWithAStoredFrameCountBelowTwoMakesTwoFrames)
{
    CQuorDoc& source = Document();
    AddModes(Focus(), m_threeModes, true);
    Click(0, 0); // mode 1 moves atom 0 by (1, 1, 0)
    CMolecule& vibrating = Focus();
    const auto rest = At(vibrating, 0);
    // The member is written directly because the steps field would raise such counts to four.
    for (int frames : {1, 0, -5}) {
        SCOPED_TRACE(frames);
        vibrating.m_geometry.m_vibrationFrames = frames; // as a document may hold it
        // Each pass leaves its new document current, so the source has to be made current again
        // before the next list is made from it.
        m_session.SetCurrent(&source);
        Widget().makeListClicked();
        ASSERT_EQ(Current().MoleculeCount(), 2);
        // Two frames are the two ends of the half oscillation: amplitude 0.5 times the x shift 1
        // of mode 1, once added and once subtracted.
        EXPECT_NEAR(At(*Current().GetMolecule(0), 0)[0], rest[0] + 0.5, 1e-9);
        EXPECT_NEAR(At(*Current().GetMolecule(1), 0)[0], rest[0] - 0.5, 1e-9);
    }
}

TEST_F(CSpectraIRWidgetTest, TheComputedSpectrumIsALorentzianCurveOfAPlacedPlot)
{
    CQuorDoc& document = Document();
    AddModes(Focus(), m_threeModes, true);
    m_panel.UpdateSpectra();
    EXPECT_EQ(Widget().ComputedButton()->text(), "Draw Calculated");
    Widget().computedClicked();
    ASSERT_EQ(document.m_charts.m_plots.size(), 1u);
    const CPlot& plot = *document.m_charts.m_plots[0];
    EXPECT_EQ(plot.m_name, "Plot1");
    const CPlotAxis& x = plot.m_xAxis;
    EXPECT_EQ(x.m_data.m_name, "FREQ_VAL");
    EXPECT_EQ(x.m_title, "IR Spectrum");
    // With a tic at both ends, eight tics from 500 to 4000 lie 500 apart.
    EXPECT_EQ(x.GetMinimum(), 500.0);
    EXPECT_EQ(x.GetMaximum(), 4000.0);
    EXPECT_EQ(x.GetTics(), 8);
    EXPECT_EQ(x.GetLabelSize(), 0.175);
    EXPECT_EQ(x.GetPrecision(), 4);
    EXPECT_EQ(x.m_length, 7.5);
    EXPECT_EQ(plot.m_axisSide, 1);
    EXPECT_EQ(plot.m_rotationAllowed, 0);
    // Half its size, turned half about z: x and y reversed.
    const std::array<double, 16> placed{-2.5, 0, 0, 0, 0, -2.5, 0, 0, 0, 0, 2.5, 0, 0, 0, 0, 1};
    EXPECT_EQ(plot.m_transform, placed);

    ASSERT_EQ(plot.Children().size(), 1u);
    // The cast is unchecked; it relies on the plot's children being curves.
    const auto& curve = *static_cast<const CPlotCurve*>(plot.Children()[0]);
    EXPECT_EQ(curve.m_name, "Curve1");
    EXPECT_EQ(curve.m_data.m_name, "IR_INTENS");
    EXPECT_EQ(curve.m_fitType, 11);
    EXPECT_EQ(curve.m_fwhh, 4.0);
    EXPECT_EQ(curve.m_markerStyle, 0);
    EXPECT_EQ(curve.m_labelPlacement, 3);
    EXPECT_EQ(curve.m_showSphere, 0);
    EXPECT_EQ(curve.m_hidden, 1);
    EXPECT_EQ(curve.GetLabelSize(), 0.15);
    // The lower limit is fixed at 0 while the upper one is NaN, which equals nothing, not even
    // itself, and so needs isnan.
    EXPECT_EQ(curve.GetUserMinimum(), 0.0);
    EXPECT_TRUE(std::isnan(curve.GetUserMaximum()));
    EXPECT_EQ(curve.GetPrecision(), 3);
    EXPECT_EQ(curve.m_title, "Calculated");
    // Only this one bit is tested; others may be set as well.
    EXPECT_NE(document.m_modified & 0x1000u, 0u);
    EXPECT_EQ(Widget().ComputedButton()->text(), "Delete Calculated");
}

// Each button is a toggle: the same slot draws the curve when no plot has it and deletes it when
// one does. Both curves share one plot, and its x axis follows the computed curve once that is
// drawn.
TEST_F(CSpectraIRWidgetTest, DeletingACurveKeepsThePlotUntilItsLastCurve)
{
    CQuorDoc& document = Document();
    AddModes(Focus(), m_threeModes, true);
    Focus().m_properties.SetValues("IR_EXPERIMENTAL", 2, 2, nullptr);
    using Plots = std::vector<std::vector<std::string>>;

    Widget().computedClicked();
    Widget().experimentalClicked(); // held already: nothing is fetched
    EXPECT_EQ(PlotCurves(), (Plots{{"IR_INTENS", "IR_EXPERIMENTAL"}}));
    const auto& experimental =
        *static_cast<const CPlotCurve*>(document.m_charts.m_plots[0]->Children()[1]);
    EXPECT_EQ(experimental.m_fitType, 3);
    EXPECT_EQ(experimental.m_title, "Experimental");
    EXPECT_EQ(Widget().ExperimentalButton()->text(), "Delete Experimental");

    // Cleared so that the bit tested below comes from the deletion and not from the drawing before
    // it.
    document.m_modified = 0;
    Widget().computedClicked();
    EXPECT_EQ(PlotCurves(), (Plots{{"IR_EXPERIMENTAL"}}));
    EXPECT_EQ(Widget().ComputedButton()->text(), "Draw Calculated");
    EXPECT_NE(document.m_modified & 0x1000u, 0u);
    Widget().experimentalClicked();
    // An empty outer list means that the plot itself is gone; a plot left without curves would
    // show up as one empty inner list.
    EXPECT_EQ(PlotCurves(), Plots{});
    EXPECT_EQ(Widget().ExperimentalButton()->text(), "Draw Experimental");

    // A plot first made for the experimental curve serves the computed one.
    Widget().experimentalClicked();
    EXPECT_EQ(document.m_charts.m_plots[0]->m_xAxis.m_data.m_name, "IR_EXPERIMENTAL");
    Widget().computedClicked();
    EXPECT_EQ(PlotCurves(), (Plots{{"IR_EXPERIMENTAL", "IR_INTENS"}}));
    // Drawing the computed curve points the x axis of the existing plot at the frequencies instead
    // of adding a second plot.
    EXPECT_EQ(document.m_charts.m_plots[0]->m_xAxis.m_data.m_name, "FREQ_VAL");
}

TEST_F(CSpectraIRWidgetTest, OfTwoIRPlotsTheFirstIsUsed)
{
    CQuorDoc& document = Document();
    AddModes(Focus(), m_threeModes, true);
    // This plot comes first in the document but has another x column, so the search has to pass
    // over it.
    CPlot* pOther = document.m_charts.AddPlot("Other");
    pOther->m_xAxis.m_data.m_name = "ENERGY";
    CPlot* pFirst = Widget().NewPlot("IR_EXPERIMENTAL", "IR Spectrum");
    CPlot* pSecond = Widget().NewPlot("FREQ_VAL", "IR Spectrum");
    // The number does not come from the count of plots: "Other" is there already, and the new plot
    // is still "Plot1".
    EXPECT_EQ(pFirst->m_name, "Plot1");
    EXPECT_EQ(pSecond->m_name, "Plot2");
    EXPECT_EQ(Widget().FindPlot(), pFirst);
    Widget().computedClicked();
    EXPECT_EQ(pFirst->NumberOfChildren(), 1u);
    EXPECT_EQ(pSecond->NumberOfChildren(), 0u);
}

TEST_F(CSpectraIRWidgetTest, ButtonsFollowTheFocusMolecule)
{
    Document();
    m_panel.UpdateSpectra();
    EXPECT_FALSE(Widget().ComputedButton()->isEnabled()); // no vibrations
    EXPECT_TRUE(Widget().ExperimentalButton()->isEnabled());
    // Modes without displacements are enough here, as the curve needs frequencies and intensities
    // but no motion.
    AddModes(Focus(), m_threeModes, false);
    m_panel.UpdateSpectra();
    EXPECT_TRUE(Widget().ComputedButton()->isEnabled());
}

} // namespace
