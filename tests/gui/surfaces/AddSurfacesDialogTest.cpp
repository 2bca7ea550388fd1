/*
 * Checks the request strings that the surface dialog composes and how they reach the molecules.
 * The fixture makes a document with one focus molecule; a test sets preferences and shell type,
 * builds a dialog, changes its widgets as a user would and reads either the composed text or the
 * requests stored in the molecule. Choices in one row change what the other rows offer, so the
 * order of the widget calls matters. Preferences are shared by the whole process and are put in a
 * known state before each test.
 */
#include "gui/surfaces/AddSurfacesDialog.h"

#include "GuiTestSupport.h"
#include "PreferencesGuard.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

QStringList Items(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

class CAddSurfacesDialogTest : public ::testing::Test
{
protected:
    CAddSurfacesDialogTest()
    {
        // Set before the dialogs are built, which get no document or molecule passed to them.
        g_pSession = &m_session;
        m_pDocument = m_session.NewEmptyDocument();
        m_pFocus = m_pDocument->NewMolecule(-1, "", true);
        // 0.5 is the value shown as "medium" and written as "med" in the requests.
        GetPreferences().m_graphicResolution = 0.5;
        GetPreferences().m_testMode = 0;
    }
    ~CAddSurfacesDialogTest() override { g_pSession = nullptr; }

    // A dialog initialised for the focus molecule, open shell when asked.
    std::unique_ptr<CAddSurfacesDialog> Dialog(bool openShell = false)
    {
        // Set on every call, before Initialize. A dialog made earlier keeps the shell type it
        // started with, so closed and open shell dialogs can be used side by side.
        m_pFocus->m_geometry.m_calculations.m_multiplicity = openShell ? 2 : 1;
        auto pDialog = std::make_unique<CAddSurfacesDialog>(nullptr);
        pDialog->Initialize();
        return pDialog;
    }
    // Goes through the combo's own index change, so the dialog reacts as to a user's choice;
    // choosing the current entry again signals nothing. A failed assertion leaves only this
    // helper, and the test goes on with the old choice.
    static void Choose(QComboBox* pCombo, const char* text)
    {
        const int index = pCombo->findText(text);
        ASSERT_GE(index, 0) << text;
        pCombo->setCurrentIndex(index);
    }
    // "(none)" stands for a dialog that has no valid request, so that a comparison fails with
    // readable text.
    static std::string Request(const CAddSurfacesDialog& dialog)
    {
        return dialog.ComposeRequest().value_or("(none)");
    }
    static QPushButton* Button(const CAddSurfacesDialog& dialog, QDialogButtonBox::StandardButton b)
    {
        return dialog.ButtonBox()->button(b);
    }
    std::vector<std::string> Requests(const CMolecule* pMolecule) const
    {
        std::vector<std::string> requests;
        for (size_t i = 0; i < pMolecule->m_graphics.Count(); ++i)
            requests.push_back(pMolecule->m_graphics.GetRequestAt(i));
        return requests;
    }

    // The guards come before the session, so they are destroyed after it.
    CConfigHomeGuard m_config;
    CPreferencesGuard m_preferences;
    CQuorSession m_session;
    CQuorDoc* m_pDocument = nullptr;
    CMolecule* m_pFocus = nullptr;
};

TEST_F(CAddSurfacesDialogTest, ComposesTheExampleRequests)
{
    auto pClosed = Dialog();
    EXPECT_EQ(Request(*pClosed), "Surface=density Resolution=med Dependent");

    auto pOpen = Dialog(true);
    Choose(pOpen->SurfaceCombo(), "HOMO{-}");
    // SurfaceSpin and PropertySpin are number boxes for the offset in the braces, not the electron
    // spin. The latter is the "a" or "b" put before the orbital: here 2 and alpha give aHOMO{-2}.
    pOpen->SurfaceSpin()->setValue(2);
    EXPECT_EQ(Request(*pOpen), "Surface=aHOMO{-2} Resolution=med Dependent");

    Choose(pOpen->SurfaceCombo(), "density");
    Choose(pOpen->PropertyCombo(), "|LUMO|");
    // Switches from alpha to beta. The surface is now a density, so the letter goes to the
    // property orbital, inside the bars.
    pOpen->alphaBetaClicked();
    Choose(pOpen->ResolutionCombo(), "high (8x Slower)");
    // Fixed adds the iso value to the request and turns its last word from Dependent to Pending.
    pOpen->FixedCheck()->setChecked(true);
    EXPECT_EQ(pOpen->IsoValueEdit()->text(), "0.002");
    EXPECT_EQ(Request(*pOpen),
              "Surface=density Property=|bLUMO| Value=0.002 Resolution=high Pending");

    // The multiplicity is 2 by now, but this dialog still writes HOMO without a spin letter. A
    // slice also lists its properties without bars.
    Choose(pClosed->SurfaceCombo(), "Slice");
    Choose(pClosed->ResolutionCombo(), "low (8x Faster)");
    EXPECT_EQ(Request(*pClosed), "Slice=Slice Property=HOMO Resolution=low Dependent");

    Choose(pClosed->SurfaceCombo(), "density(bond)");
    Choose(pClosed->ResolutionCombo(), "intermediate (4x Slower)");
    // The "(bond)" entry is a plain density with its own iso value, which is written even without
    // Fixed. The intermediate resolution has no word in the request and goes out as a number.
    EXPECT_EQ(Request(*pClosed), "Surface=density Value=0.08 Resolution=0.3750 Dependent");
}

TEST_F(CAddSurfacesDialogTest, ClosedShellOffersNoSpinChoices)
{
    auto pDialog = Dialog();
    // 0 means that there is no spin to choose; an open shell dialog starts at 1, alpha.
    EXPECT_EQ(pDialog->AlphaBeta(), 0);
    const QStringList surfaces = Items(*pDialog->SurfaceCombo());
    EXPECT_EQ(surfaces, (QStringList{"density", "density(VDW)", "density(bond)", "HOMO{-}", "HOMO",
                                     "LUMO", "LUMO{+}", "potential", "ionization", "Slice"}));
    EXPECT_FALSE(Items(*pDialog->PropertyCombo()).contains("|SOMO|"));
    Choose(pDialog->SurfaceCombo(), "HOMO");
    // The dialog is not shown in these tests, so isVisible would be false for every widget.
    // isHidden tells whether the dialog itself hid the button.
    EXPECT_TRUE(pDialog->AlphaBetaButton()->isHidden());
    EXPECT_EQ(Request(*pDialog), "Surface=HOMO Resolution=med Dependent");

    // With TestMode the SASA entries come in.
    GetPreferences().m_testMode = 1;
    auto pTest = Dialog(true);
    EXPECT_EQ(Items(*pTest->SurfaceCombo()).back(), "SASA");
    const QStringList properties = Items(*pTest->PropertyCombo());
    EXPECT_EQ(properties.mid(properties.size() - 5),
              (QStringList{"SASA", "ELPOT_MULLIKEN", "ELPOT_NBO", "ELPOT_Q", "ACCESSIBLE"}));
}

TEST_F(CAddSurfacesDialogTest, OpenShellSwitchesBetweenAlphaAndBeta)
{
    // The multiplicity stays 1, so the keyword line alone has to make the difference.
    m_pFocus->m_geometry.m_calculations.SetKeywordLine("OPT UHF 6-31G*");
    auto pDialog = Dialog(false); // "UHF" in the line makes it open shell
    EXPECT_EQ(pDialog->AlphaBeta(), 1);
    const QStringList surfaces = Items(*pDialog->SurfaceCombo());
    EXPECT_TRUE(surfaces.contains("SOMO"));
    EXPECT_TRUE(surfaces.contains("spin"));
    Choose(pDialog->SurfaceCombo(), "HOMO");
    QPushButton* pButton = pDialog->AlphaBetaButton();
    EXPECT_FALSE(pButton->isHidden());
    EXPECT_EQ(pButton->text(), "Alpha");
    pButton->click();
    EXPECT_EQ(pButton->text(), "Beta");
    // The button's state goes into the request as the letter before the orbital.
    EXPECT_EQ(Request(*pDialog), "Surface=bHOMO Resolution=med Dependent");
    pButton->click();
    EXPECT_EQ(pButton->text(), "Alpha");

    // SOMO with no property: no orbital to choose a spin for.
    Choose(pDialog->SurfaceCombo(), "SOMO");
    EXPECT_TRUE(pButton->isHidden());
    // A property orbital brings it back.
    Choose(pDialog->SurfaceCombo(), "density");
    Choose(pDialog->PropertyCombo(), "|HOMO{-}|");
    EXPECT_FALSE(pButton->isHidden());
    EXPECT_TRUE(pDialog->IsPropertySpinShown());
    pDialog->PropertySpin()->setValue(3);
    // The second click above went back to alpha, hence "a"; 3 comes from the property's number
    // box.
    EXPECT_EQ(Request(*pDialog), "Surface=density Property=|aHOMO{-3}| Resolution=med Dependent");
}

TEST_F(CAddSurfacesDialogTest, SlicesAndOrbitalSurfacesShapeTheOtherRows)
{
    auto pDialog = Dialog();
    // Checked first, so that the slice has something to undo: it both clears and disables the box.
    pDialog->FixedCheck()->setChecked(true);
    Choose(pDialog->SurfaceCombo(), "Slice");
    EXPECT_FALSE(pDialog->FixedCheck()->isChecked());
    EXPECT_FALSE(pDialog->FixedCheck()->isEnabled());
    EXPECT_FALSE(pDialog->IsIsoValueShown());
    // A slice always needs a property. HOMO is preselected although it is not the first entry of
    // the list.
    EXPECT_EQ(pDialog->PropertyCombo()->currentText(), "HOMO");
    EXPECT_EQ(Items(*pDialog->PropertyCombo()).front(), "HOMO{-}");
    EXPECT_EQ(Request(*pDialog), "Slice=Slice Property=HOMO Resolution=med Dependent");

    for (const char* orbital : {"HOMO{-}", "HOMO", "LUMO", "LUMO{+}"}) {
        SCOPED_TRACE(orbital);
        Choose(pDialog->SurfaceCombo(), orbital);
        EXPECT_FALSE(pDialog->PropertyCombo()->isEnabled());
        // A surface that is itself an orbital takes no property, so the row is disabled and the
        // word is left out.
        EXPECT_EQ(Request(*pDialog).find("Property="), std::string::npos);
        // Only the entries with braces have an offset to enter.
        const bool offset = std::string(orbital).find('{') != std::string::npos;
        EXPECT_EQ(pDialog->IsSurfaceSpinShown(), offset);
    }
    // Comes after the orbitals to show that the property row is enabled again.
    Choose(pDialog->SurfaceCombo(), "potential");
    EXPECT_TRUE(pDialog->PropertyCombo()->isEnabled());
}

TEST_F(CAddSurfacesDialogTest, FixedShowsTheDefaultIsoValueOfTheSurface)
{
    auto pDialog = Dialog(true);
    pDialog->FixedCheck()->setChecked(true);
    struct Case
    {
        const char* surface;
        const char* value;
    };
    // Fixed stays checked throughout, so each choice of a surface has to replace the value left by
    // the one before.
    for (const Case& c : {Case{"density(bond)", "0.080"}, Case{"density(VDW)", "0.002"},
                          Case{"spin", "0.002"}, Case{"LUMO{+}", "0.032"},
                          Case{"SOMO", "0.032"}, Case{"potential", "-20.000"},
                          Case{"ionization", "20.000"}}) {
        SCOPED_TRACE(c.surface);
        Choose(pDialog->SurfaceCombo(), c.surface);
        EXPECT_TRUE(pDialog->IsIsoValueShown());
        EXPECT_EQ(pDialog->IsoValueEdit()->text(), c.value);
    }
    Choose(pDialog->SurfaceCombo(), "density(bond)");
    // With Fixed the value is written with three decimals, 0.080, where the same entry without
    // Fixed gives 0.08.
    EXPECT_EQ(Request(*pDialog), "Surface=density Value=0.080 Resolution=med Pending");
    pDialog->FixedCheck()->setChecked(false);
    EXPECT_FALSE(pDialog->IsIsoValueShown());
}

TEST_F(CAddSurfacesDialogTest, TheIsoValueMustBeANumber)
{
    auto pDialog = Dialog();
    pDialog->FixedCheck()->setChecked(true);
    QLineEdit* pEdit = pDialog->IsoValueEdit();
    int position = 0;
    // A decimal comma is refused while typing. The validator takes its arguments by reference, so
    // both need to be variables.
    QString typed = "0,5";
    EXPECT_EQ(pEdit->validator()->validate(typed, position), QValidator::Invalid);
    // A sign and a point could still become a number while typing, and setText does not refuse
    // them. The check therefore has to be made again when the request is composed.
    pEdit->setText("-.");
    EXPECT_EQ(pDialog->ComposeRequest(), std::nullopt);
    Button(*pDialog, QDialogButtonBox::Apply)->click();
    Button(*pDialog, QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(Requests(m_pFocus).empty());
    // The number is parsed and written anew, so the exponent form does not appear in the request.
    pEdit->setText("1e-3");
    EXPECT_EQ(Request(*pDialog), "Surface=density Value=0.001 Resolution=med Pending");
}

TEST_F(CAddSurfacesDialogTest, ResolutionFollowsAndSetsThePreference)
{
    struct Case
    {
        double preference;
        const char* entry;
        double after;
    };
    // The low entry belongs to 0.7 as a float, which is 0.699999988079071 as a double. The double
    // 0.7 is a different value and matches no entry. Such a value falls back to medium, and 0.5 is
    // written into the preference just by opening the dialog.
    for (const Case& c : {Case{0.375, "intermediate (4x Slower)", 0.375},
                          Case{0.25, "high (8x Slower)", 0.25},
                          Case{static_cast<double>(0.7f), "low (8x Faster)", 0.699999988079071},
                          Case{0.7, "medium", 0.5}, Case{0.3, "medium", 0.5}}) {
        SCOPED_TRACE(c.preference);
        GetPreferences().m_graphicResolution = c.preference;
        auto pDialog = Dialog();
        EXPECT_EQ(pDialog->ResolutionCombo()->currentText(), c.entry);
        EXPECT_EQ(GetPreferences().m_graphicResolution, c.after);
    }
    // Starts at medium, because the last case left 0.5 behind; the choice itself then changes the
    // preference, without Apply or Ok.
    auto pDialog = Dialog();
    Choose(pDialog->ResolutionCombo(), "low (8x Faster)");
    EXPECT_EQ(GetPreferences().m_graphicResolution, 0.699999988079071);
    EXPECT_EQ(Request(*pDialog), "Surface=density Resolution=low Dependent");
}

TEST_F(CAddSurfacesDialogTest, ApplyAndOkAddOneRequestPerChoice)
{
    // With this off, requests go to the focus molecule alone.
    m_pDocument->m_globalSurf = 0;
    {
        auto pDialog = Dialog();
        Button(*pDialog, QDialogButtonBox::Apply)->click();
        EXPECT_FALSE(Button(*pDialog, QDialogButtonBox::Apply)->isEnabled());
        // The choice has already been applied and not changed since, so Ok closes the dialog
        // without adding it a second time.
        Button(*pDialog, QDialogButtonBox::Ok)->click();
        EXPECT_EQ(pDialog->result(), QDialog::Accepted);
    }
    EXPECT_EQ(Requests(m_pFocus),
              std::vector<std::string>{"Surface=density Resolution=med Dependent"});
    {
        auto pDialog = Dialog();
        // A new dialog knows nothing of the earlier one, so the same density is added again. With
        // the potential from Ok this makes 1 + 2 = 3 requests.
        Button(*pDialog, QDialogButtonBox::Apply)->click();
        Choose(pDialog->SurfaceCombo(), "potential");
        Button(*pDialog, QDialogButtonBox::Ok)->click();
    }
    EXPECT_EQ(Requests(m_pFocus).size(), 3u);
    EXPECT_EQ(m_pFocus->m_graphics.GetNameAt(2), "Surface3");
    {
        auto pDialog = Dialog();
        Choose(pDialog->SurfaceCombo(), "ionization");
        Button(*pDialog, QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(pDialog->result(), QDialog::Rejected);
    }
    EXPECT_EQ(Requests(m_pFocus).size(), 3u);
}

TEST_F(CAddSurfacesDialogTest, GlobalSurfacesGiveEveryMoleculeOneCommonName)
{
    CMolecule* pSecond = m_pDocument->NewMolecule(-1, "", false);
    m_pDocument->m_globalSurf = 1;
    auto pDialog = Dialog();
    Button(*pDialog, QDialogButtonBox::Apply)->click();
    Choose(pDialog->SurfaceCombo(), "potential");
    // A click on a disabled button does nothing, so the second request also proves that the new
    // choice enabled Apply again.
    Button(*pDialog, QDialogButtonBox::Apply)->click();
    // The second molecule never had the focus, yet it gets the same requests under the same names.
    for (const CMolecule* pMolecule : {m_pFocus, pSecond}) {
        ASSERT_EQ(pMolecule->m_graphics.Count(), 2u);
        EXPECT_EQ(pMolecule->m_graphics.GetNameAt(0), "Surface1");
        EXPECT_EQ(pMolecule->m_graphics.GetNameAt(1), "Surface2");
        EXPECT_EQ(pMolecule->m_graphics.GetRequestAt(1),
                  "Surface=potential Resolution=med Dependent");
    }
}

TEST_F(CAddSurfacesDialogTest, WithoutAFocusMoleculeTheListsStayEmpty)
{
    // The molecule still exists; it only loses the focus. Initialize must cope with that and still
    // set the title.
    m_pDocument->SetFocusMolecule(nullptr, false);
    auto pDialog = std::make_unique<CAddSurfacesDialog>(nullptr);
    pDialog->Initialize();
    EXPECT_EQ(pDialog->SurfaceCombo()->count(), 0);
    EXPECT_EQ(pDialog->PropertyCombo()->count(), 0);
    EXPECT_EQ(pDialog->windowTitle(), "Add Surfaces");
}

} // namespace
