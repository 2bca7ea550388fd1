// The label configuration dialog over documents made by the tests: the
// display-word bits each control stands for, the atom kinds' one-of choice,
// Apply and its change test, and the bits no shown control owns.
#include "gui/preferences/ConfigureDialog.h"

#include "GuiTestSupport.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Selects or clears all 32 bits of either half of a display word.
constexpr uint32_t kAll = 0xFFFFFFFFu;
// The part of the display word that the dialog answers for. The tests show that bits outside it,
// such as bit 0 and kLabelsShown, are never collected from the controls and do not count as a
// change.
constexpr uint64_t kMask = 0x0FFC6FFBF0BFBE00ULL;
constexpr uint64_t kLabelsShown = 0x80;

// The one is 64 bits wide because the controls go up to bit 57, and shifting a plain int that far
// is undefined.
constexpr uint64_t Bit(int n)
{
    return uint64_t{1} << n;
}

uint64_t Word(const CMolecule& molecule)
{
    return molecule.TestModelBits(kAll, kAll);
}

// Replaces the whole word: without the clear, bits from an earlier call would stay. The model
// takes two halves, low first, so Bit(33) is passed as 0 and 2.
void SetWord(CMolecule& molecule, uint64_t word)
{
    molecule.ClearModelBits(kAll, kAll);
    molecule.AddModelBits(static_cast<uint32_t>(word), static_cast<uint32_t>(word >> 32));
}

// Ties a control's Qt object name to the single bit it stands for.
struct CControlBit
{
    const char* name;
    uint64_t bit;
};

// Every control of the dialog, shown or not, with its bit.
const CControlBit kControls[] = {
    {"AtomLabelRadio", Bit(15)},
    {"AtomElementRadio", Bit(9)},
    {"AtomMassNumberRadio", Bit(13)},
    {"AtomRSRadio", Bit(21)},
    {"AtomMullikenChargeRadio", Bit(10)},
    {"AtomElectrostaticChargeRadio", Bit(11)},
    {"AtomNaturalChargeRadio", Bit(12)},
    {"AtomStrandResLabelRadio", Bit(43)},
    {"AtomExposedAreaRadio", Bit(52)},
    {"AtomChemShiftRadio", Bit(50)},
    {"AtomXTypeRadio", Bit(23)},
    {"AtomHydrophobicityRadio", Bit(53)},
    {"AtomFormalChargeRadio", Bit(45)},
    {"AtomHashRadio", Bit(46)},
    {"BondLabelsCheck", Bit(16)},
    {"ConstraintLabelsCheck", Bit(17)},
    {"PointLabelsCheck", Bit(18)},
    {"PlaneLabelsCheck", Bit(19)},
    {"ReactionLabelsCheck", Bit(20)},
    {"ResidueLabelsCheck", Bit(42)},
    {"CFDLabelsCheck", Bit(57)},
    {"ShowConstraintsCheck", Bit(35)},
    {"ShowFrozensCheck", Bit(36)},
    {"ShowPointsCheck", Bit(37)},
    {"ShowPlanesCheck", Bit(38)},
    {"ShowReactionsCheck", Bit(39)},
    {"ShowCyclesCheck", Bit(40)},
    {"ShowCFDsCheck", Bit(54)},
    {"StyleRibbonsRadio", Bit(28)},
    {"StyleBeadsRadio", Bit(29)},
    {"StyleLinesRadio", Bit(41)},
    {"ColoringMonochromeRadio", Bit(30)},
    {"ColoringBySecondaryStructureRadio", Bit(32)},
    {"ColoringByStrandRadio", Bit(33)},
    {"ColoringByResidueRadio", Bit(31)},
    {"DisplayDescriptorsCheck", Bit(55)},
    {"DisplayExcludedVolumesCheck", Bit(56)},
};

// The settings guard is declared first and the dialog last. Settings are therefore redirected
// before the session is built, and the dialog is destroyed before the session it works on.
class CConfigureDialogTest : public ::testing::Test
{
protected:
    CConfigureDialogTest() { g_pSession = &m_session; }
    ~CConfigureDialogTest() override
    {
        // The test mode lives in the process-wide preferences, so it is put back for the tests
        // that follow. The session pointer is cleared only after the documents are closed.
        GetPreferences().m_testMode = m_testMode;
        EXPECT_TRUE(CloseAllDiscarding(m_session));
        g_pSession = nullptr;
    }

    // A document of `count` molecules, the first in focus, each with the word.
    CQuorDoc& Document(uint64_t word, int count = 1)
    {
        // The dialog works on the current document, so a test that calls this in a loop has each
        // Initialize() read the newest one.
        CQuorDoc& document = *m_session.NewEmptyDocument();
        for (int i = 0; i < count; ++i)
            SetWord(*document.NewMolecule(-1, "", i == 0), word);
        return document;
    }

    QAbstractButton& Button(const char* name) { return Button(m_dialog, name); }
    static QAbstractButton& Button(CConfigureDialog& dialog, const char* name)
    {
        auto* pButton = dialog.findChild<QAbstractButton*>(name);
        EXPECT_NE(pButton, nullptr) << name;
        return *pButton;
    }

    // The names of the controls that are on.
    std::vector<std::string> Checked() { return Checked(m_dialog); }
    // The names come out in the order of kControls, so an expected list must follow that table and
    // not the order of the clicks.
    static std::vector<std::string> Checked(CConfigureDialog& dialog)
    {
        std::vector<std::string> names;
        for (const CControlBit& control : kControls)
            if (Button(dialog, control.name).isChecked())
                names.push_back(control.name);
        return names;
    }

    bool ApplyEnabled() const { return m_dialog.ApplyButton()->isEnabled(); }

    CConfigHomeGuard m_config;
    CQuorSession m_session;
    // Read while the fixture is built, before a test can change the mode.
    int32_t m_testMode = GetPreferences().m_testMode;
    CConfigureDialog m_dialog{nullptr};
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(CConfigureDialogTest, TheFormShowsThreeTabsAndHidesTheUnofferedControls)
{
    EXPECT_EQ(m_dialog.windowTitle().toStdString(), "Configure");
    ASSERT_EQ(m_dialog.Tabs()->count(), 3);
    EXPECT_EQ(m_dialog.Tabs()->tabText(2).toStdString(), "Ribbons");
    EXPECT_EQ(Button("AtomStrandResLabelRadio").text().toStdString(), "Strand: Residue\\Label");
    Document(0);
    // Both modes run on the same dialog, so Initialize() has to show a control again and not just
    // hide it.
    for (int testMode : {0, 1}) {
        SCOPED_TRACE(testMode);
        GetPreferences().m_testMode = testMode;
        m_dialog.Initialize();
        // These five appear only in test mode; the three below stay hidden in both. isHidden() is
        // used because the dialog itself is never shown, and isVisible() would then be false for
        // every control.
        for (const char* name : {"AtomXTypeRadio", "AtomHydrophobicityRadio", "AtomHashRadio",
                                 "AtomFormalChargeRadio", "ShowCyclesCheck"})
            EXPECT_EQ(Button(name).isHidden(), testMode == 0) << name;
        for (const char* name : {"AtomChemShiftRadio", "CFDLabelsCheck", "ShowCFDsCheck"})
            EXPECT_TRUE(Button(name).isHidden()) << name;
        EXPECT_FALSE(Button("AtomRSRadio").isHidden());
    }
}

TEST_F(CConfigureDialogTest, EachControlShowsItsBitAndGivesItBack)
{
    CQuorDoc& document = Document(0);
    CMolecule& molecule = *document.GetFocus();
    for (const CControlBit& control : kControls) {
        SCOPED_TRACE(control.name);
        // A control whose bit lay outside the mask would never be loaded from the molecule or
        // written to it.
        EXPECT_EQ(control.bit & kMask, control.bit);
        // Bits outside the mask never reach the controls.  A fresh dialog:
        // a ribbon style without a style bit stays as it was last shown.
        SetWord(molecule, control.bit | kLabelsShown | 0x1);
        CConfigureDialog dialog(nullptr);
        dialog.Initialize();
        EXPECT_EQ(Checked(dialog), Names{control.name});
        // The word also holds kLabelsShown and bit 0, but only the control's own bit may come
        // back.
        EXPECT_EQ(dialog.CollectBits(), control.bit);
        EXPECT_FALSE(dialog.HasChanges());
        EXPECT_FALSE(dialog.ApplyButton()->isEnabled());
    }
}

TEST_F(CConfigureDialogTest, AnAtomKindClickedIsTheOnlyOneAndASecondClickLeavesNone)
{
    Document(Bit(9));
    m_dialog.Initialize();
    EXPECT_EQ(Checked(), Names{"AtomElementRadio"});
    EXPECT_FALSE(ApplyEnabled());
    Button("AtomRSRadio").click();
    EXPECT_EQ(Checked(), Names{"AtomRSRadio"});
    EXPECT_TRUE(ApplyEnabled());
    // Clicking the kind that is already on turns it off, so "no atom label" is a choice the user
    // can reach; it counts as a change like any other.
    Button("AtomRSRadio").click();
    EXPECT_EQ(Checked(), Names{});
    EXPECT_TRUE(ApplyEnabled());
    // Every kind's slot clears all the others, hidden kinds included.
    for (const CControlBit& control : kControls) {
        // rfind with position 0 matches at the start only, so it picks out the controls whose
        // names begin with "Atom".
        if (std::string(control.name).rfind("Atom", 0) != 0)
            continue;
        SCOPED_TRACE(control.name);
        // setChecked() does not emit clicked, so all the kinds can be on at once. That gives the
        // click below something to clear.
        for (const CControlBit& other : kControls)
            if (std::string(other.name).rfind("Atom", 0) == 0)
                Button(other.name).setChecked(true);
        // A click toggles. If the kind under test were left on, the click would turn it off and no
        // kind would remain.
        Button(control.name).setChecked(false);
        Button(control.name).click();
        EXPECT_EQ(Checked(), Names{control.name});
    }
}

TEST_F(CConfigureDialogTest, ApplyWritesTheKindShowsTheLabelsOnceAndThenHasNothingToDo)
{
    CQuorDoc& document = Document(Bit(9) | Bit(16) | 0x1);
    CMolecule& molecule = *document.GetFocus();
    m_dialog.Initialize();
    Button("AtomMassNumberRadio").click();
    ASSERT_TRUE(ApplyEnabled());
    m_dialog.ApplyClicked();
    // Bit 13 replaces bit 9, since the kinds exclude each other. Bit 16 is kept from its control,
    // bit 0 lies outside the mask and is left alone, and Apply adds the bit that shows the labels.
    EXPECT_EQ(Word(molecule), Bit(13) | Bit(16) | kLabelsShown | 0x1);
    EXPECT_FALSE(ApplyEnabled());
    // Labels hidden again: a second Apply without a change leaves them hidden.
    molecule.ClearModelBits(static_cast<uint32_t>(kLabelsShown), 0);
    // The slot is called directly, so the disabled button does not stop it. It must find no change
    // by itself and leave the labels hidden.
    m_dialog.ApplyClicked();
    EXPECT_EQ(Word(molecule), Bit(13) | Bit(16) | 0x1);
    EXPECT_FALSE(ApplyEnabled());
}

TEST_F(CConfigureDialogTest, GlobalModelWritesEveryMoleculeWhileTheFocusDecidesWhatChanged)
{
    for (int global : {1, 0}) {
        SCOPED_TRACE(global);
        CQuorDoc& document = Document(Bit(9), 2);
        document.m_globalModel = global;
        CMolecule& other = *document.GetMolecule(1);
        // The second molecule starts with a word unlike the focus's, so both a copy and the lack
        // of one can be seen.
        SetWord(other, Bit(15) | Bit(30));
        m_dialog.Initialize();
        Button("BondLabelsCheck").click();
        m_dialog.ApplyClicked();
        EXPECT_EQ(Word(*document.GetFocus()), Bit(9) | Bit(16) | kLabelsShown);
        // With the global model on, the other molecule loses bits 15 and 30 and ends with the
        // focus's bits. With it off, it keeps its own word and does not even gain kLabelsShown.
        EXPECT_EQ(Word(other), global != 0 ? Bit(9) | Bit(16) | kLabelsShown : Bit(15) | Bit(30));
        EXPECT_FALSE(ApplyEnabled());
    }
}

TEST_F(CConfigureDialogTest, BitsOfHiddenAndRemovedControlsSurviveApply)
{
    const uint64_t hidden[] = {Bit(50), Bit(57), Bit(54), Bit(55), Bit(56),
                               Bit(23), Bit(53), Bit(45), Bit(46), Bit(40)};
    // Test mode off hides the largest set of controls; their bits still have to be loaded and
    // written back.
    GetPreferences().m_testMode = 0;
    for (uint64_t bit : hidden) {
        SCOPED_TRACE(bit);
        CQuorDoc& document = Document(bit);
        m_dialog.Initialize();
        // Apply writes only when something changed, so a control in plain view is clicked to force
        // a write. For bit 50 the result is bits 50, 18 and 7.
        Button("PointLabelsCheck").click();
        m_dialog.ApplyClicked();
        EXPECT_EQ(Word(*document.GetFocus()), bit | Bit(18) | kLabelsShown);
    }
}

TEST_F(CConfigureDialogTest, BitsNoControlOwnsCountAsAChangeAndApplyClearsThem)
{
    // These bits lie inside the mask, yet no control stands for them. The molecule's word has them
    // and the collected word does not, so the two differ as soon as the dialog is filled.
    for (uint64_t bit : {Bit(51), Bit(58), Bit(59)}) {
        SCOPED_TRACE(bit);
        CQuorDoc& document = Document(bit | Bit(21));
        m_dialog.Initialize();
        EXPECT_EQ(Checked(), Names{"AtomRSRadio"});
        EXPECT_TRUE(ApplyEnabled());
        m_dialog.ApplyClicked();
        // Apply clears the bits of the mask before writing what the controls say, so the unowned
        // bit goes and bit 21 stays.
        EXPECT_EQ(Word(*document.GetFocus()), Bit(21) | kLabelsShown);
        EXPECT_FALSE(ApplyEnabled());
    }
}

TEST_F(CConfigureDialogTest, AMoleculeWithoutAColouringBitShowsNoColouring)
{
    CQuorDoc& document = Document(Bit(33) | Bit(28), 2);
    m_dialog.Initialize();
    EXPECT_EQ(Checked(), (Names{"StyleRibbonsRadio", "ColoringByStrandRadio"}));
    // The same dialog is filled again from the second molecule, so what is left over from the
    // first can be seen.
    document.SetFocusIndex(1);
    SetWord(*document.GetFocus(), Bit(9));
    m_dialog.Initialize();
    // The style keeps the last molecule's choice; the colouring shows none.
    EXPECT_EQ(Checked(), (Names{"AtomElementRadio", "StyleRibbonsRadio"}));
    // The style that was kept adds bit 28, which the molecule's word lacks, so the dialog reports
    // a change before anything is clicked.
    EXPECT_TRUE(ApplyEnabled());
    // The first colouring bit in the order Monochrome, Secondary, Strand, Residue.
    SetWord(*document.GetFocus(), Bit(31) | Bit(33));
    m_dialog.Initialize();
    EXPECT_EQ(Checked(), (Names{"StyleRibbonsRadio", "ColoringByStrandRadio"}));
    // With strand and residue both set only strand is shown, so bit 31 is not collected. Bit 28
    // again comes from the style that was kept.
    EXPECT_EQ(m_dialog.CollectBits(), Bit(28) | Bit(33));
}

TEST_F(CConfigureDialogTest, WithoutADocumentTheDialogKeepsItsContentsAndApplyOnlyDisablesItself)
{
    CQuorDoc& document = Document(Bit(12));
    m_dialog.Initialize();
    // Leaves an unapplied change, so that the button is enabled when the document goes away.
    Button("ReactionLabelsCheck").click();
    ASSERT_TRUE(ApplyEnabled());
    ASSERT_TRUE(CloseAllDiscarding(m_session));
    (void)document;
    // With no document to read, Initialize() must leave the controls as they are, the unapplied
    // click included.
    m_dialog.Initialize();
    EXPECT_EQ(Checked(), (Names{"AtomNaturalChargeRadio", "ReactionLabelsCheck"}));
    m_dialog.ApplyClicked();
    // There is nowhere to write to, yet the button still goes off; the choices stay on the form.
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_EQ(Checked(), (Names{"AtomNaturalChargeRadio", "ReactionLabelsCheck"}));
}
