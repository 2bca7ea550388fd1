// The molecule page: its texts from the focus molecule, the name index and the
// CPK library, its post buttons and the dipole switch; and the post road that
// every page shares.
#include "gui/properties/PropertyMoleculeLevel.h"

#include "PropertyTestSupport.h"
#include "core/formula/FormulaEvaluator.h"
#include "core/model/Center.h"
#include "core/molecule/NameLookup.h"
#include "core/storage/EntityClass.h"
#include "gui/preferences/SpreadsheetWidget.h"
#include "gui/properties/PostButton.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QToolButton>

#include <cstdlib>

namespace {

// The name index as the page sees it: one compound for every SMILES, and a
// count of the look-ups.
class CCountingLookup : public CNameLookup
{
public:
    // Gives the same answer whatever the SMILES, so a test steers the page through the flags and
    // values below. The counter goes up before the test of m_known, so a look-up that finds
    // nothing is counted too. On false, both outputs are left as they were.
    bool LookupName(const std::string&, std::string& name, uint32_t& cas) const override
    {
        ++m_nameLookups;
        if (!m_known)
            return false;
        name = "compound";
        cas = m_cas;
        return true;
    }
    // Needs both flags, which lets a test have a known compound with a CAS number but no heat.
    // Heat look-ups are not counted.
    bool LookupHeat(const std::string&, double& heat) const override
    {
        if (!m_known || !m_hasHeat)
            return false;
        heat = m_heat;
        return true;
    }

    bool m_known = true;
    bool m_hasHeat = true;
    // The number without its dashes: 7732185 stands for 7732-18-5.
    uint32_t m_cas = 7732185;
    double m_heat = -241.826;
    // Mutable because LookupName is const and still has to count.
    mutable int m_nameLookups = 0;
};

// Carbon atoms on a grid 4 A apart, each moved a little off it, so that the
// molecule has no symmetry to search for.
std::string ScatteredXyz(int atoms)
{
    // An XYZ text starts with the atom count on one line and a title on the next; the atoms
    // follow.
    std::string text = std::to_string(atoms) + "\nscattered\n";
    // The digits of i give the grid place: units for x, tens for y, hundreds for z. The offsets
    // repeat after 7, 11 and 13 atoms, out of step with the rows of ten. Atom 57 gets x = 28 +
    // 0.013, y = 20 + 0.034 and z = 0 + 0.055.
    for (int i = 0; i < atoms; ++i)
        AppendFormat(text, "C %.3f %.3f %.3f\n", 4.0 * (i % 10) + 0.013 * (i % 7),
                     4.0 * (i / 10 % 10) + 0.017 * (i % 11), 4.0 * (i / 100) + 0.011 * (i % 13));
    return text;
}

// Holds the page under test and the name index it asks. The page is a plain member that no panel
// refreshes here, so a test must call Update, directly or through Text, before it reads a label.
class CPropertyMoleculeLevelTest : public CPropertyPanelFixture
{
protected:
    CPropertyMoleculeLevelTest()
    {
        // Registers the address of a member, so the registration must not outlast the fixture.
        // Water is the starting document of every test; some replace it.
        RegisterNameLookup(&m_lookup);
        Document({kWaterXyz});
    }
    // The body of a destructor runs before the members are destroyed, so the index is unregistered
    // while m_lookup still exists. Without this the next user of the index would follow a dangling
    // pointer.
    ~CPropertyMoleculeLevelTest() override { RegisterNameLookup(nullptr); }

    // Refreshes the whole page before it reads the label, so a test can change the molecule and
    // compare at once. The result is in Latin-1 bytes, which is why expected texts write the
    // angstrom sign as \xC5 and the raised 2 and 3 as \xB2 and \xB3.
    std::string Text(QLabel* pLabel)
    {
        m_page.Update();
        return pLabel->text().toLatin1().toStdString();
    }

    // Presses the page's post button of that name.
    void Post(const QString& name)
    {
        // Finds the button by the text of its default action and clicks it, so the wiring from
        // button to slot is tested as well. A missing button is a non-fatal failure: the test goes
        // on, and a check of the last column would then look at an older one.
        for (QToolButton* pButton : m_page.findChildren<QToolButton*>()) {
            if (pButton->defaultAction()->text() == name) {
                pButton->click();
                return;
            }
        }
        ADD_FAILURE() << "no post button " << name.toStdString();
    }

    // Fetches the list from the current document on each call, so it follows a test that opens
    // another document.
    const CCellList& Titles() { return CQuorSession::CurrentDocument()->m_sheet.m_titles; }

    CCountingLookup m_lookup;
    CPropertyMoleculeLevel m_page;
};

TEST_F(CPropertyMoleculeLevelTest, TheEnergyIsShownInTheUnitOfTheMethodFamily)
{
    struct Case
    {
        const char* m_method;
        std::vector<double> m_energies;
        const char* m_energy;
    };
    // The last row has a kJ/mol method but no energy: an empty list must read Pending, not zero.
    // The row with the empty method shows that au is the fallback.
    const Case cases[] = {
        {"MECH", {-1.0}, "Energy: -2625.50184 kJ/mol"},
        {"SEMI", {-1.0}, "Energy: -2625.50184 kJ/mol"},
        // The method a job stores names the family as well as its theory.
        {"MMFF", {-0.00167644008}, "Energy: -4.40149651 kJ/mol"},
        {"AM1", {-0.0502164956}, "Energy: -131.843502 kJ/mol"},
        {"PM3", {-1.0}, "Energy: -2625.50184 kJ/mol"},
        {"6-31G*", {-1.0}, "Energy: -1.00000000 au"},
        {"BLYP", {-1.0}, "Energy: -1.00000000 au"},
        {"", {-1.0}, "Energy: -1.00000000 au"},
        {"MECH", {}, "Energy: Pending"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_energy);
        Focus().m_geometry.m_calculations.m_basis = c.m_method;
        Focus().m_geometry.m_energies = c.m_energies;
        EXPECT_EQ(Text(m_page.EnergyLabel()), c.m_energy);
        // No solvation correction is stored in this test, so the energy in water stays pending
        // even where the plain energy is known.
        EXPECT_EQ(Text(m_page.EnergyAqLabel()), "Energy(aq): Pending");
    }
}

TEST_F(CPropertyMoleculeLevelTest, TheEnergyInWaterAddsTheSolvationEnergy)
{
    Focus().m_geometry.m_energies = {-1.0};
    // The correction is stored in kcal/mol and read back in hartree: -62.751 / 627.51 is about
    // -0.1. The assertions below pin that conversion first, because the expected texts are built
    // from the converted value.
    const double kcal = -62.751;
    Focus().m_properties.SetValues("SOLV_CORRECTION", 1, 1, &kcal);
    double solvation = 0.0;
    ASSERT_TRUE(Focus().GetSolvationEnergy(&solvation));
    ASSERT_NEAR(solvation, -0.1, 1e-4);
    std::string text;
    // With the gas energy of -1 the sum is about -1.1 hartree, which is near -2888.05 kJ/mol. This
    // unit is printed with two decimals, unlike the plain energy; the au text keeps nine
    // significant digits.
    Focus().m_geometry.m_calculations.m_basis = "MECH";
    EXPECT_EQ(Text(m_page.EnergyAqLabel()),
              FormatString(text, "Energy(aq): %.2f kJ/mol", (-1.0 + solvation) * 2625.50184));
    Focus().m_geometry.m_calculations.m_basis = "BLYP";
    EXPECT_EQ(Text(m_page.EnergyAqLabel()),
              FormatString(text, "Energy(aq): %#.9g au", -1.0 + solvation));
    // The correction is still stored, but without an energy to add it to the label must fall back
    // to Pending.
    Focus().m_geometry.m_energies.clear();
    EXPECT_EQ(Text(m_page.EnergyAqLabel()), "Energy(aq): Pending");
}

// The last digit is the check digit and the two before it form the middle group, zeros included:
// 50000 splits into 50, 00 and 0. Zero means that no number is known and leaves the bare caption.
// 4294967295 is the largest 32-bit value and would turn negative if the page handled it as a
// signed number.
TEST_F(CPropertyMoleculeLevelTest, CasNumbersKeepTheirCheckDigitAndTwoMiddleDigits)
{
    struct Case
    {
        uint32_t m_cas;
        const char* m_text;
    };
    const Case cases[] = {{7732185, "CAS: 7732-18-5"},
                          {50000, "CAS: 50-00-0"},
                          {64175, "CAS: 64-17-5"},
                          {0, "CAS:"},
                          {4294967295u, "CAS: 4294967-29-5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_text);
        m_lookup.m_cas = c.m_cas;
        EXPECT_EQ(Text(m_page.CasLabel()), c.m_text);
        // The heat does not depend on the CAS number, so it must be shown even in the row where
        // that number is zero.
        EXPECT_EQ(Text(m_page.HeatLabel()), "Heat: -241.83 kJ/mol");
    }
    // An unknown compound empties both labels; a known one without a heat, set up next, empties
    // the heat label alone.
    m_lookup.m_known = false;
    EXPECT_EQ(Text(m_page.CasLabel()), "CAS:");
    EXPECT_EQ(Text(m_page.HeatLabel()), "Heat:");
    m_lookup.m_known = true;
    m_lookup.m_hasHeat = false;
    EXPECT_EQ(Text(m_page.HeatLabel()), "Heat:");
}

TEST_F(CPropertyMoleculeLevelTest, MoleculesOfEightyAtomsOrMoreAreNotLookedUp)
{
    // The two sizes sit on either side of the limit: 79 atoms are looked up, 80 are not.
    for (int atoms : {79, 80}) {
        SCOPED_TRACE(atoms);
        Document({GridXyz(atoms)});
        // Zeroed after the document is opened, so that only the refresh inside the next Text call
        // is counted. The count has to be checked before Text is called again, since each call
        // refreshes the page and may look up once more.
        m_lookup.m_nameLookups = 0;
        const std::string cas = Text(m_page.CasLabel());
        EXPECT_EQ(m_lookup.m_nameLookups, atoms == 79 ? 1 : 0);
        EXPECT_EQ(cas, atoms == 79 ? "CAS: 7732-18-5" : "CAS:");
        EXPECT_EQ(Text(m_page.HeatLabel()), atoms == 79 ? "Heat: -241.83 kJ/mol" : "Heat:");
    }
}

// The label shows the length of the vector: (1, 2, 2) gives the root of 9, or 3.00, and (2, 3, 6)
// the root of 49, or 7.00. Six values are refused although the first three alone would give 3.00.
// The valid row after them shows that the label recovers from Pending.
TEST_F(CPropertyMoleculeLevelTest, TheDipoleMomentNeedsExactlyThreeValues)
{
    struct Case
    {
        std::vector<double> m_values;
        const char* m_text;
    };
    EXPECT_EQ(Text(m_page.DipoleLabel()), "Dipole Moment: Pending");
    const Case cases[] = {{{1.0, 2.0, 2.0}, "Dipole Moment: 3.00 debye"},
                          {{1.0, 2.0, 2.0, 0.0, 0.0, 0.0}, "Dipole Moment: Pending"},
                          {{2.0, 3.0, 6.0}, "Dipole Moment: 7.00 debye"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_text);
        Focus().m_properties.SetValues("DIPOLE_VEC", 1, static_cast<int32_t>(c.m_values.size()),
                                       c.m_values.data());
        EXPECT_EQ(Text(m_page.DipoleLabel()), c.m_text);
    }
}

TEST_F(CPropertyMoleculeLevelTest, WeightAreasVolumeAndPointGroup)
{
    EXPECT_EQ(Text(m_page.WeightLabel()), "Weight: 18.015 amu");
    // The CPK library of the support directory, as the formulas use it.
    double volume = 0.0;
    double area = 0.0;
    // The expected texts are computed from the model and not written as constants, so they follow
    // the library's radii. A return of 0 means success.
    ASSERT_EQ(Focus().m_geometry.ComputeCPKVolumeArea(&volume, &area), 0);
    std::string text;
    EXPECT_EQ(Text(m_page.AreaLabel()), FormatString(text, "Area: %.2f \xC5\xB2", area));
    EXPECT_EQ(Text(m_page.VolumeLabel()), FormatString(text, "Volume: %.2f \xC5\xB3", volume));
    // Water's only polar atom is its oxygen, so the polar area must equal the area of element 8
    // alone. The PSA text has two blanks after the colon and three decimals, unlike the other
    // areas.
    double oxygen = 0.0;
    ASSERT_EQ(Focus().GetElementArea(8, &oxygen, true), 0);
    EXPECT_GT(oxygen, 0.0);
    EXPECT_EQ(Text(m_page.PsaLabel()), FormatString(text, "PSA:  %.3f \xC5\xB2", oxygen));
    // Checks the start of the text only: rfind with position 0 can match nowhere but at the
    // beginning. The group itself is not compared.
    EXPECT_EQ(Text(m_page.PointGroupLabel()).rfind("Pt. Group", 0), 0u);
}

// The hidden conformer label counts the conformer library a conformer job
// stores: a row of positions for each conformer.
TEST_F(CPropertyMoleculeLevelTest, TheConformerLabelCountsTheConformerLibrary)
{
    // Without a stored library the label counts 0; it does not read Pending as the energies do.
    EXPECT_EQ(Text(m_page.ConformersLabel()), "Conformer Library Entries: 0");
    const std::vector<double> rows(3 * 3, 0.5); // water's one heavy atom in three conformers
    Focus().m_properties.SetValues("CONF_COORDS", 3, 3, rows.data());
    const double energies[3] = {-1.5, -1.2, 0.3};
    Focus().m_properties.SetValues("CONF_ENERGIES", 1, 3, energies, "KCAL/MOL");
    EXPECT_EQ(Text(m_page.ConformersLabel()), "Conformer Library Entries: 3");
}

TEST_F(CPropertyMoleculeLevelTest, AFailedCpkComputationShowsTheBareCaptions)
{
    // With 501 atoms the CPK computation is expected to fail, and the labels must then show no
    // number, not even a zero. The atoms are scattered because the same refresh also fills the
    // point group label.
    Document({ScatteredXyz(501)});
    EXPECT_EQ(Text(m_page.AreaLabel()), "Area:");
    EXPECT_EQ(Text(m_page.VolumeLabel()), "Volume:");
    EXPECT_EQ(Text(m_page.PsaLabel()), "PSA:");
}

// Titles and formulas are compared to the letter, as they are stored in the sheet and the formula
// is evaluated later. The energy formulas multiply by the hartree factor themselves, so these
// columns are in kJ/mol whatever the method of the molecule.
TEST_F(CPropertyMoleculeLevelTest, EachPostButtonAddsItsColumn)
{
    struct Case
    {
        const char* m_button;
        const char* m_title; // Latin-1
        const char* m_formula;
        int m_width; // -1: not set
    };
    const Case cases[] = {
        {"CAS", "CAS", "=@cas", -1},
        {"Energy", "E (kJ/mol)", "=@energy*@hart2kj", 120},
        {"Energy(aq)", "Eaq (kJ/mol)", "=(@energyaq+@energy)*@hart2kj", 120},
        {"Heat", "Heat(kJ/mol)", "=@heat*@hart2KJ", 120},
        {"Dipole Moment", "Dipole (debye)", "=@dipole", 120},
        {"Weight", "Molecular Wt.(amu)", "=@weight", 120},
        {"Area", "CPK Area (\xC5\xB2)", "=@cpkarea", 120},
        {"PSA", "PSA (\xC5\xB2)", "=@parea(N:,O:)", 120},
        {"Volume", "CPK Volume (\xC5\xB3)", "=@cpkvolume", 120},
        {"Pt. Group", "Pt.Group", "=@sym", 120},
    };
    CQuorDoc& document = *CQuorSession::CurrentDocument();
    // A view opened before the posts.
    CSpreadsheetWidget view(&document);
    // The view must be attached before the posts, since the test checks that a new column's width
    // reaches a view that is already open.
    document.AddSpreadsheetView(&view);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_button);
        // Cleared for each button, so that every post has to mark the document as changed by
        // itself.
        document.m_changed = false;
        Post(c.m_button);
        // A new column goes to the end, so the last index is the one just posted. The assertion
        // stops the test before an empty list is read at -1.
        const int last = Titles().Count() - 1;
        ASSERT_GE(last, 0);
        EXPECT_EQ(std::string(Titles().GetKey(last)), c.m_title);
        EXPECT_EQ(std::string(Titles().GetRule(last)), c.m_formula);
        // Widget column 0 holds the names; sheet column c is widget column c + 1.
        EXPECT_EQ(view.ColumnWidth(last + 1), c.m_width);
        EXPECT_TRUE(document.m_changed);
    }
}

// A post does not look for an equal column: the second one adds another with the same title.
TEST_F(CPropertyMoleculeLevelTest, PostingTwiceGivesTwoColumnsAndAnUnknownButtonWarns)
{
    Post("Energy");
    Post("Energy");
    ASSERT_EQ(Titles().Count(), 2);
    EXPECT_EQ(std::string(Titles().GetKey(0)), "E (kJ/mol)");
    EXPECT_EQ(std::string(Titles().GetKey(1)), "E (kJ/mol)");

    CQueuedAnswers answers;
    // The answer is queued before the slot is called, because the message box opens inside that
    // call.
    answers.Queue("OK");
    // This action belongs to no button of the page. The slot goes by the action's text, and no
    // rule exists for this one, so it must warn and add no column, as the last check confirms.
    QAction unknown("Charge");
    m_page.triggeredPostButton(&unknown);
    ASSERT_EQ(answers.Asked().size(), 1u);
    // The box ends the text with a line break of its own.
    EXPECT_EQ(answers.Asked()[0].m_text,
              "Unable to post property \"Charge\".\n\nRule not defined\n");
    EXPECT_EQ(Titles().Count(), 2);
}

TEST_F(CPropertyMoleculeLevelTest, APostedFormulaComputesWhatThePageShows)
{
    Focus().m_geometry.m_energies = {-76.0107};
    // The posted energy formula yields kJ/mol in any case, so the method must be one whose label
    // is in kJ/mol too; otherwise the two numbers could not be compared.
    Focus().m_geometry.m_calculations.m_basis = "MECH";
    const double dipole[3] = {0.3, -1.2, 1.6};
    Focus().m_properties.SetValues("DIPOLE_VEC", 1, 3, dipole);
    struct Case
    {
        const char* m_button;
        QLabel* m_pLabel;
    };
    const Case cases[] = {{"Energy", m_page.EnergyLabel()},
                          {"Dipole Moment", m_page.DipoleLabel()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_button);
        Post(c.m_button);
        const int last = Titles().Count() - 1;
        CFormulaEvaluator evaluator;
        std::string text;
        ASSERT_EQ(evaluator.EvaluateForMolecule(Focus(), last, Titles().GetKey(last),
                                                Titles().GetRule(last), text),
                  0);
        const std::string shown = Text(c.m_pLabel);
        // Takes the number after the colon; strtod skips the blank before it and stops at the
        // unit. The tolerance of 0.005 covers a label rounded to two decimals: the dipole is the
        // root of 4.09, about 2.0224, and is shown as 2.02.
        const double value = std::strtod(shown.substr(shown.find(':') + 1).c_str(), nullptr);
        EXPECT_NEAR(std::strtod(text.c_str(), nullptr), value, 0.005) << shown;
    }
}

// Bit 0x100 is the dipole switch. With the global model on, a click sets or clears it on every
// molecule; with it off, the last click reaches the focus molecule alone.
TEST_F(CPropertyMoleculeLevelTest, TheDipoleBoxSetsTheBitOnEveryMoleculeUnderTheGlobalModel)
{
    CQuorDoc& document = Document({kWaterXyz, kWaterXyz, kWaterXyz});
    document.m_globalModel = 1;
    m_page.Update();
    // A click toggles the box, so the steps below hold only if it starts unchecked.
    ASSERT_FALSE(m_page.DipoleBox()->isChecked());
    m_page.DipoleBox()->click();
    for (int i = 0; i < document.MoleculeCount(); ++i)
        EXPECT_NE(document.GetMolecule(i)->TestModelBits(0x100, 0), 0u) << i;
    m_page.DipoleBox()->click();
    for (int i = 0; i < document.MoleculeCount(); ++i)
        EXPECT_EQ(document.GetMolecule(i)->TestModelBits(0x100, 0), 0u) << i;
    document.m_globalModel = 0;
    m_page.DipoleBox()->click();
    EXPECT_NE(document.GetMolecule(0)->TestModelBits(0x100, 0), 0u);
    EXPECT_EQ(document.GetMolecule(1)->TestModelBits(0x100, 0), 0u);
}

TEST_F(CPropertyMoleculeLevelTest, ARefillShowsTheFocusMoleculeWithoutWritingIt)
{
    CQuorDoc& document = Document({kWaterXyz, kWaterXyz});
    // The global model makes a wrong write visible: if unchecking the box during a refill ran the
    // click code, it would clear the bit on molecule 0 as well.
    document.m_globalModel = 1;
    document.GetMolecule(0)->AddModelBits(0x100, 0);
    m_page.Update();
    EXPECT_TRUE(m_page.DipoleBox()->isChecked());
    // The other molecule keeps its bit when the focus moves to this one, and
    // the refill asks nothing of the main window.
    document.SetFocusIndex(1);
    // Read after the focus has moved, so that only updates asked for by the refill itself would
    // show.
    const int updates = m_window.m_mainWindowUpdates;
    m_page.Update();
    EXPECT_FALSE(m_page.DipoleBox()->isChecked());
    EXPECT_NE(document.GetMolecule(0)->TestModelBits(0x100, 0), 0u);
    EXPECT_EQ(m_window.m_mainWindowUpdates, updates);
}

TEST_F(CPropertyMoleculeLevelTest, WithoutAFocusMoleculeThePageKeepsItsTextsAndTheBoxWritesNothing)
{
    m_page.Update();
    // Kept from a refresh with a focus molecule, to compare with the text after one without.
    const QString energy = m_page.EnergyLabel()->text();
    CQuorDoc& document = *CQuorSession::CurrentDocument();
    document.SetFocusMolecule(nullptr, false);
    m_page.Update();
    EXPECT_EQ(m_page.EnergyLabel()->text(), energy);
    // The box still toggles, but there is no molecule to write to, so no bit may appear in the
    // document.
    m_page.DipoleBox()->click();
    for (int i = 0; i < document.MoleculeCount(); ++i)
        EXPECT_EQ(document.GetMolecule(i)->TestModelBits(0x100, 0), 0u);
}

// A refresh leaves unchanged texts alone; one that differs only in what the
// texts are made from must still reach them.
TEST_F(CPropertyMoleculeLevelTest, ARefreshShowsEveryChangeSinceTheLastOne)
{
    Focus().m_geometry.m_calculations.m_basis = "BLYP";
    Focus().m_geometry.m_energies = {0.0};
    EXPECT_EQ(Text(m_page.EnergyLabel()), "Energy: 0.00000000 au");
    // Equal as numbers, yet printed apart.
    Focus().m_geometry.m_energies = {-0.0};
    EXPECT_EQ(Text(m_page.EnergyLabel()), "Energy: -0.00000000 au");
    EXPECT_EQ(Text(m_page.EnergyLabel()), "Energy: -0.00000000 au");
    Focus().m_geometry.m_energies.clear();
    EXPECT_EQ(Text(m_page.EnergyLabel()), "Energy: Pending");
    // Another molecule, of the same texts but its weight.
    const std::string water = Text(m_page.WeightLabel());
    // Sulfur replaces oxygen while the atom count stays at three, and the look-up stub returns the
    // same compound, so the weight has to reach its label through the change of molecule.
    Document({"3\nsulfane\nS 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n"});
    std::string weight;
    FormatString(weight, "Weight: %.3f amu", Focus().GetMolecularWeight());
    EXPECT_NE(weight, water);
    EXPECT_EQ(Text(m_page.WeightLabel()), weight);
}

TEST_F(CPropertyMoleculeLevelTest, ARefreshPutsBackTheBoxAClickWithoutAFocusMoleculeChecked)
{
    m_page.Update();
    CQuorDoc& document = *CQuorSession::CurrentDocument();
    CMolecule* pFocus = document.GetFocus();
    document.SetFocusMolecule(nullptr, false);
    // The click checks the box although nothing is written. The molecule is thus unchanged when it
    // gets the focus back, and the refresh must set the box from the model bit even though that
    // bit is what it was last time.
    m_page.DipoleBox()->click();
    ASSERT_TRUE(m_page.DipoleBox()->isChecked());
    document.SetFocusMolecule(pFocus, false);
    m_page.Update();
    EXPECT_FALSE(m_page.DipoleBox()->isChecked());
    EXPECT_EQ(pFocus->TestModelBits(0x100, 0), 0u);
}

// ---- the post road of the pages about one object ----

TEST_F(CPropertyMoleculeLevelTest, AnObjectsValueIsPostedUnderItsNameQuotedWhereNeeded)
{
    CQuorDoc& document = *CQuorSession::CurrentDocument();
    CEntity* pAtom = Focus().GetAtom(0);
    struct Case
    {
        const char* m_name;
        const char* m_title;
        const char* m_formula;
    };
    const Case cases[] = {{"C3", "Mulliken(C3)", "=@mulliken(C3)"},
                          {"C 3", "Mulliken(C 3)", "=@mulliken(\"C 3\")"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        // Sets the name directly, without the checks of a rename. The blank in the second name
        // forces quotes in the formula, where the name is an argument; the title shows it without
        // them.
        pAtom->m_name = c.m_name;
        Focus().SetPicks({pAtom});
        // Returns the picked object only if exactly one is picked and it has the class asked for.
        // The caller has to test for null before it uses the name in a post.
        CEntity* pPicked = SinglePickOfClass(document, QV_ATOM);
        ASSERT_EQ(pPicked, pAtom);
        PostObjectColumn(document, "Mulliken", "mulliken", pPicked->m_name);
        const int last = Titles().Count() - 1;
        EXPECT_EQ(std::string(Titles().GetKey(last)), c.m_title);
        EXPECT_EQ(std::string(Titles().GetRule(last)), c.m_formula);
    }
    // Two picks, or a pick of another class, post nothing.
    Focus().SetPicks({Focus().GetAtom(1), pAtom});
    EXPECT_EQ(SinglePickOfClass(document, QV_ATOM), nullptr);
    // A single pick, but a bond: the count is right and the class is wrong.
    Focus().SetPicks({Focus().m_geometry.m_links.front().get()});
    EXPECT_EQ(SinglePickOfClass(document, QV_ATOM), nullptr);
    Focus().SetPicks({});
    EXPECT_EQ(SinglePickOfClass(document, QV_ATOM), nullptr);
}

} // namespace
