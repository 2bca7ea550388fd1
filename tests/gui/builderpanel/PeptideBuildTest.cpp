// The peptide page and its terminus dialog, on the builder state they write.
#include "gui/builderpanel/PeptideBuild.h"

#include "BuilderState.h"
#include "GuiTestSupport.h"
#include "core/builder/AddPeptide.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Peptide.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "gui/builderpanel/PeptideToggle.h"
#include "gui/builderpanel/TerminateDialog.h"
#include "gui/document/QuorDoc.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Clicks and types into the peptide page's own widgets, then compares the fields of the shared
// CFragmentLibrary, what the widgets show and the signals sent. A test gets its own page, built
// while a state guard is already in place. The derived fixture adds a session with an open gly-ala
// chain; there the answer to the terminus dialog is queued before the button is clicked, and the
// outcome is read from the chain's atoms and hydrogens.
class CPeptideBuildTest : public ::testing::Test
{
protected:
    CPeptideBuildTest() : m_pPage(std::make_unique<CPeptideBuild>()) {}
    ~CPeptideBuildTest() override { m_pPage.reset(); }

    static CFragmentLibrary& Library() { return CFragmentLibrary::Instance(); }
    CPeptideBuild& Page() { return *m_pPage; }

    // Goes through a real button click, so the page's handlers run as they do for a user. With no
    // matching text the test is marked failed but carries on.
    void Press(const QString& code)
    {
        for (CPeptideToggle* pToggle : Page().m_toggles) {
            if (pToggle->m_pAction->text() == code) {
                pToggle->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << code.toStdString();
    }

    // Joins the texts of the checked buttons without a separator, so comparing with "gly" also
    // proves that no second button is down: gly and ala together would read "glyala".
    QString Pressed() const
    {
        QString codes;
        for (const CPeptideToggle* pToggle : m_pPage->m_toggles)
            if (pToggle->m_pAction->isChecked())
                codes += pToggle->m_pAction->text();
        return codes;
    }

    static void TypeInto(QLineEdit* pEdit, const QString& text)
    {
        // setText does not emit editingFinished, which QLineEdit sends when the user presses
        // Return or leaves the field, so the helper emits it.
        pEdit->setText(text);
        emit pEdit->editingFinished();
    }

    // Declared before m_pPage: members are built in order, so the guard exists before the page
    // first writes to the shared library, and it is destroyed after the page.
    CBuilderStateGuard m_state;
    std::unique_ptr<CPeptideBuild> m_pPage;
};

} // namespace

TEST_F(CPeptideBuildTest, AFreshPageWritesGlycineInAnAlphaHelixOnStrandA)
{
    const CFragmentLibrary& library = Library();
    EXPECT_EQ(library.m_aminoAcid, 1);
    EXPECT_EQ(Pressed(), "gly");
    EXPECT_EQ(Page().m_pResidueName->text(), "Glycine (gly, G)");
    EXPECT_EQ(Page().m_pNameStack->currentWidget(), Page().m_pResidueName);
    EXPECT_EQ(library.m_stereo, 1);
    EXPECT_TRUE(Page().m_pLButton->isChecked());
    EXPECT_FALSE(Page().m_pDButton->isChecked());
    EXPECT_TRUE(Page().m_pAlphaButton->isChecked());
    EXPECT_DOUBLE_EQ(library.m_psi, -57.0);
    EXPECT_DOUBLE_EQ(library.m_phi, -48.0);
    EXPECT_EQ(Page().m_pPsiValue->text(), "-57.00");
    EXPECT_EQ(Page().m_pPhiValue->text(), "-48.00");
    EXPECT_EQ(Page().m_pPsiEdit->text(), "-57.00");
    EXPECT_EQ(Page().m_pPsiStack->currentWidget(), Page().m_pPsiValue);
    EXPECT_EQ(Page().m_pPhiStack->currentWidget(), Page().m_pPhiValue);
    EXPECT_EQ(library.m_peptideStrand, 1);
    EXPECT_EQ(Page().m_pStrandCombo->currentText(), "A");
    EXPECT_EQ(Page().m_pStrandCombo->count(), 9);
    EXPECT_EQ(Page().m_pStrandCombo->itemText(0), "<none>");
    EXPECT_EQ(Page().m_pStrandCombo->itemText(8), "H");
    EXPECT_FALSE(Page().m_pSequenceCheck->isChecked());
    EXPECT_EQ(library.m_peptideSequenceMode, 0);
    EXPECT_EQ(library.m_peptideSequence, "gly-");
    EXPECT_DOUBLE_EQ(library.m_omega, 180.0);
    EXPECT_EQ(Page().m_pIcon, Page().m_icons[1].get());
    EXPECT_FALSE(Page().m_pIcon->isNull()) << "the residue pictures are compiled in";
    EXPECT_EQ(Page().m_pTerminateDialog, nullptr);
}

TEST_F(CPeptideBuildTest, TheTwentyResiduesFollowTheAddOperationsOrderInRowsOfFive)
{
    const char* const codes[] = {"gly", "ala", "val", "leu", "ile", "ser", "thr",
                                 "cys", "met", "phe", "tyr", "trp", "asp", "asn",
                                 "glu", "gln", "arg", "his", "lys", "pro"};
    ASSERT_EQ(Page().m_toggles.size(), std::size(codes));
    QGridLayout* pGrid = nullptr;
    for (QGridLayout* pLayout : Page().findChildren<QGridLayout*>())
        if (pLayout->indexOf(Page().m_toggles.front()) >= 0)
            pGrid = pLayout;
    ASSERT_NE(pGrid, nullptr);
    for (size_t i = 0; i < std::size(codes); ++i) {
        const CPeptideToggle& toggle = *Page().m_toggles[i];
        EXPECT_EQ(toggle.m_pAction->text(), codes[i]);
        EXPECT_EQ(toggle.m_index, static_cast<int>(i) + 1);
        // The page writes the button's number while the builder looks a residue up by its code, so
        // the two numberings must agree or a press would choose another residue than its label
        // says.
        EXPECT_EQ(PeptideTemplateIndex(codes[i]), toggle.m_index) << codes[i];
        int row = -1, column = -1, rows = 0, columns = 0;
        pGrid->getItemPosition(pGrid->indexOf(Page().m_toggles[i]), &row, &column, &rows, &columns);
        // For example cys has i = 7, which puts it in row 7 / 5 = 1 and column 7 % 5 = 2.
        EXPECT_EQ(row, static_cast<int>(i) / 5) << codes[i];
        EXPECT_EQ(column, static_cast<int>(i) % 5) << codes[i];
    }
    Press("asp");
    EXPECT_EQ(Page().m_pResidueName->text(), "Aspartic Acid (asp, D)");
    Press("pro");
    EXPECT_EQ(Library().m_aminoAcid, 20);
    EXPECT_EQ(Page().m_pResidueName->text(), "Proline (pro, P)");
    EXPECT_EQ(Page().m_pIcon, Page().m_icons[20].get());
}

TEST_F(CPeptideBuildTest, SingleResidueModeChoosesTheResidueWithoutTouchingTheSequence)
{
    QSignalSpy icons(&Page(), &CPeptideBuild::iconChanged);
    QSignalSpy clicks(&Page(), &CPeptideBuild::clicked);
    QSignalSpy fragments(&Page(), &CPeptideBuild::fragmentChanged);
    Press("ala");
    EXPECT_EQ(Library().m_aminoAcid, 2);
    EXPECT_EQ(Pressed(), "ala");
    EXPECT_EQ(Page().m_pResidueName->text(), "Alanine (ala, A)");
    EXPECT_EQ(Library().m_peptideSequence, "gly-");
    ASSERT_EQ(icons.count(), 1);
    EXPECT_EQ(icons.last().at(0).value<QIcon*>(), Page().m_icons[2].get());
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(fragments.count(), 1);
}

TEST_F(CPeptideBuildTest, SequenceModeAppendsCodesWithTheirStereoMarks)
{
    QSignalSpy fragments(&Page(), &CPeptideBuild::fragmentChanged);
    Page().m_pSequenceCheck->setChecked(true);
    EXPECT_EQ(Library().m_peptideSequenceMode, 1);
    EXPECT_EQ(Page().m_pNameStack->currentWidget(), Page().m_pClearPage);
    EXPECT_EQ(fragments.count(), 1);
    EXPECT_TRUE(Pressed().isEmpty()) << "no button stays pressed in sequence mode";

    Press("ala");
    EXPECT_EQ(Library().m_peptideSequence, "gly-ala-");
    // The stereo choice counts at the moment a residue is appended: with 0 the code gets ".d",
    // with 1 it gets no mark. Switching leaves the text already written as it is.
    Page().m_pDButton->click();
    EXPECT_EQ(Library().m_stereo, 0);
    Press("pro");
    EXPECT_EQ(Library().m_peptideSequence, "gly-ala-pro.d-");
    Page().m_pLButton->click();
    EXPECT_EQ(Library().m_stereo, 1);
    EXPECT_EQ(Library().m_peptideSequence, "gly-ala-pro.d-") << "written marks stay";
    Press("ser");
    EXPECT_EQ(Library().m_peptideSequence, "gly-ala-pro.d-ser-");
    EXPECT_TRUE(Pressed().isEmpty());

    // A text edited in the preview without its closing hyphen gets one first.
    Library().m_peptideSequence = "gly-ala";
    Press("ser");
    EXPECT_EQ(Library().m_peptideSequence, "gly-ala-ser-");

    QSignalSpy clicks(&Page(), &CPeptideBuild::clicked);
    QSignalSpy icons(&Page(), &CPeptideBuild::iconChanged);
    Page().m_pClearButton->click();
    EXPECT_TRUE(Library().m_peptideSequence.empty());
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(icons.count(), 1);
    // An empty text gets no hyphen in front: the first code gives "gly-", not "-gly-".
    Press("gly");
    EXPECT_EQ(Library().m_peptideSequence, "gly-");

    // Leaving sequence mode keeps the text and shows the residue again.
    Page().m_pSequenceCheck->setChecked(false);
    EXPECT_EQ(Library().m_peptideSequenceMode, 0);
    EXPECT_EQ(Library().m_peptideSequence, "gly-");
    EXPECT_EQ(Page().m_pNameStack->currentWidget(), Page().m_pResidueName);
    EXPECT_EQ(Pressed(), "gly");
}

TEST_F(CPeptideBuildTest, TypedAnglesAreKeptWhenReadableAndPresetsOverrideThem)
{
    Page().m_pOtherButton->click();
    EXPECT_EQ(Page().m_pPsiStack->currentWidget(), Page().m_pPsiEdit);
    EXPECT_EQ(Page().m_pPhiStack->currentWidget(), Page().m_pPhiEdit);
    EXPECT_DOUBLE_EQ(Library().m_psi, -57.0) << "other keeps the values";

    // The rows run in order on one field and build on each other. The spaces around 12.5 are
    // ignored; "abc", the empty text and "nan" are refused, so 12.5 stays and is shown again as
    // "12.50". -400 is kept without a limit or a wrap to 360 degrees, and "1e2" is read as 100.
    const struct
    {
        const char* m_typed;
        double m_psi;
        const char* m_shown;
    } cases[] = {{" 12.5 ", 12.5, "12.50"}, {"abc", 12.5, "12.50"},      {"", 12.5, "12.50"},
                 {"nan", 12.5, "12.50"},    {"-400", -400.0, "-400.00"}, {"1e2", 100.0, "100.00"}};
    for (const auto& c : cases) {
        TypeInto(Page().m_pPsiEdit, c.m_typed);
        EXPECT_DOUBLE_EQ(Library().m_psi, c.m_psi) << c.m_typed;
        EXPECT_EQ(Page().m_pPsiEdit->text(), c.m_shown) << c.m_typed;
        EXPECT_EQ(Page().m_pPsiValue->text(), c.m_shown) << c.m_typed;
    }
    // Psi is still the 100 from the last row above, so the phi field writes just its own angle.
    TypeInto(Page().m_pPhiEdit, "-140");
    EXPECT_DOUBLE_EQ(Library().m_phi, -140.0);
    EXPECT_DOUBLE_EQ(Library().m_psi, 100.0) << "phi leaves psi alone";

    Page().m_pBetaButton->click();
    EXPECT_DOUBLE_EQ(Library().m_psi, 135.0);
    EXPECT_DOUBLE_EQ(Library().m_phi, -140.0);
    EXPECT_EQ(Page().m_pPsiValue->text(), "135.00");
    EXPECT_EQ(Page().m_pPhiValue->text(), "-140.00");
    EXPECT_EQ(Page().m_pPsiStack->currentWidget(), Page().m_pPsiValue);
    Page().m_pAlphaButton->click();
    EXPECT_DOUBLE_EQ(Library().m_psi, -57.0);
    EXPECT_DOUBLE_EQ(Library().m_phi, -48.0);
    EXPECT_EQ(Page().m_pPhiEdit->text(), "-48.00");
}

TEST_F(CPeptideBuildTest, TypedHelixAnglesMarkNewResiduesAsHelix)
{
    Page().m_pOtherButton->click();
    // These are the values of the alpha preset, entered by hand with Other selected, so the helix
    // mark has to come from the angles and not from the button.
    TypeInto(Page().m_pPsiEdit, "-57");
    TypeInto(Page().m_pPhiEdit, "-48");
    CGeometry geometry;
    CMsgStack messages;
    // The call receives neither angles nor a strand; it takes them from the shared library state
    // that the page has written.
    ASSERT_EQ(AddPeptideSequence(geometry, nullptr, nullptr, nullptr, "ala-gly", messages), 1);
    int residues = 0;
    for (const auto& pMeta : geometry.m_metas) {
        if (!pMeta->IsClass(QV_PEPTIDE))
            continue;
        const auto& peptide = static_cast<const CPeptide&>(*pMeta);
        EXPECT_EQ(peptide.m_secondaryStructure, 1);
        EXPECT_EQ(peptide.m_chain, 1) << "strand A";
        ++residues;
    }
    // Without this count the checks in the loop would also pass on a geometry with no peptides at
    // all.
    EXPECT_EQ(residues, 2);
}

TEST_F(CPeptideBuildTest, TheStrandBoxWritesItsIndex)
{
    for (int index : {0, 8, 3}) {
        Page().m_pStrandCombo->setCurrentIndex(index);
        // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the test
        // has to send it.
        emit Page().m_pStrandCombo->activated(index);
        EXPECT_EQ(Library().m_peptideStrand, index);
    }
}

namespace {

// The terminus dialog on a session whose current document's focus molecule
// is an open gly-ala chain.
class CTerminateTest : public CPeptideBuildTest
{
protected:
    CTerminateTest() { g_pSession = &m_session; }
    ~CTerminateTest() override
    {
        // The documents are closed while g_pSession still points to the session. The pointer is
        // then cleared, because m_session is destroyed right after this body and would leave it
        // dangling.
        CloseAllDiscarding(m_session);
        g_pSession = nullptr;
    }

    CMolecule& ChainDocument()
    {
        // Each call opens another document, so a loop gets an uncapped chain per row; the returned
        // reference is good only while that document stays open.
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        CMolecule* pMolecule = pDocument->NewMolecule(-1, "chain", true);
        CMsgStack messages;
        EXPECT_EQ(AddPeptideSequence(pMolecule->m_geometry, nullptr, nullptr, nullptr, "gly-ala",
                                     messages),
                  1);
        return *pMolecule;
    }

    // Hydrogens bonded to atoms of the element (free valences left out).
    static int HydrogensOn(const CMolecule& molecule, int element)
    {
        int count = 0;
        for (const auto& pAtom : molecule.m_geometry.m_atoms) {
            if (pAtom->m_element != element)
                continue;
            std::vector<CCenter*> neighbours;
            pAtom->GetNeighbors(neighbours);
            // The element alone is not enough: a neighbour of element 1 that is a free valence
            // marks an open end and must not count as a hydrogen.
            for (const CCenter* pNeighbour : neighbours)
                count += pNeighbour->m_element == 1 && !pNeighbour->IsFreeValence() ? 1 : 0;
        }
        return count;
    }

    // Answers the terminus dialog: checks the buttons, then Ok or Cancel.
    static std::function<void(QDialog&)> Choose(int cTerminus, int nTerminus, bool ok)
    {
        // Captures by value, because the function runs later, during the button click, when the
        // arguments of Choose are gone. 0 picks CO2- or NH3+, another value picks CO2H or NH2.
        return [=](QDialog& dialog) {
            auto* pDialog = qobject_cast<CTerminateDialog*>(&dialog);
            ASSERT_NE(pDialog, nullptr);
            (cTerminus == 0 ? pDialog->m_pCO2MinusButton : pDialog->m_pCO2HButton)->click();
            (nTerminus == 0 ? pDialog->m_pNH3PlusButton : pDialog->m_pNH2Button)->click();
            pDialog->m_pButtonBox->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                ->click();
        };
    }

    CQuorSession m_session;
};

} // namespace

TEST_F(CTerminateTest, WithoutADocumentNothingIsAsked)
{
    // Nothing is queued; an empty Asked() together with the null pointer shows that the page gave
    // up before creating a dialog.
    CQueuedAnswers answers;
    Page().m_pTerminateButton->click();
    EXPECT_TRUE(answers.Asked().empty());
    EXPECT_EQ(Page().m_pTerminateDialog, nullptr);
}

TEST_F(CTerminateTest, OkCapsTheCTerminusThenTheNTerminusAsChosen)
{
    // Hydrogens on oxygen tell the acid, those on nitrogen the ammonium: the
    // amide nitrogen has one, the free amine two, the ammonium three.
    const struct
    {
        int m_c;
        int m_n;
        int m_oxygenH;
        int m_nitrogenH;
    } cases[] = {{0, 0, 0, 4}, {1, 0, 1, 4}, {0, 1, 0, 3}, {1, 1, 1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "C " << c.m_c << ", N " << c.m_n);
        // A new chain per row, since a capped one has no open ends left. The page stays the same,
        // so its dialog still holds the previous row's choices, and Choose clicks a button in both
        // groups to replace them.
        CMolecule& molecule = ChainDocument();
        CQueuedAnswers answers;
        answers.QueueAction(Choose(c.m_c, c.m_n, true));
        Page().m_pTerminateButton->click();
        ASSERT_NE(Page().m_pTerminateDialog, nullptr);
        EXPECT_EQ(Page().m_pTerminateDialog->CTerminus(), c.m_c);
        EXPECT_EQ(Page().m_pTerminateDialog->NTerminus(), c.m_n);
        EXPECT_EQ(HydrogensOn(molecule, 8), c.m_oxygenH);
        EXPECT_EQ(HydrogensOn(molecule, 7), c.m_nitrogenH);
    }
}

TEST_F(CTerminateTest, TheDialogStartsOnTheDefaultsAndKeepsTheLastChoices)
{
    CMolecule& molecule = ChainDocument();
    const size_t atoms = molecule.m_geometry.m_atoms.size();
    CTerminateDialog* pFirst = nullptr;
    {
        CQueuedAnswers answers;
        // Captured by reference, as pFirst is still null here and is filled when the dialog opens.
        // The second answer can copy it, because it is created after that.
        answers.QueueAction([&pFirst](QDialog& dialog) {
            pFirst = qobject_cast<CTerminateDialog*>(&dialog);
            ASSERT_NE(pFirst, nullptr);
            EXPECT_EQ(pFirst->CTerminus(), 0);
            EXPECT_EQ(pFirst->NTerminus(), 0);
            EXPECT_EQ(pFirst->m_pCGroup->title(), "C:");
            EXPECT_EQ(pFirst->m_pNGroup->title(), "N:");
            EXPECT_EQ(pFirst->m_pCO2HButton->iconSize(), QSize(40, 20));
            EXPECT_FALSE(pFirst->m_pNH2Button->icon().isNull());
            // Clicks both non-default buttons and then cancels; the choices must survive although
            // the dialog was not accepted.
            Choose(1, 1, false)(dialog);
        });
        Page().m_pTerminateButton->click();
    }
    EXPECT_EQ(molecule.m_geometry.m_atoms.size(), atoms) << "cancelled: nothing changes";
    {
        CQueuedAnswers answers;
        answers.QueueAction([pFirst](QDialog& dialog) {
            EXPECT_EQ(&dialog, pFirst) << "the same dialog again";
            auto& terminate = static_cast<CTerminateDialog&>(dialog);
            EXPECT_TRUE(terminate.m_pCO2HButton->isChecked());
            EXPECT_TRUE(terminate.m_pNH2Button->isChecked());
            dialog.reject();
        });
        Page().m_pTerminateButton->click();
    }
    EXPECT_EQ(molecule.m_geometry.m_atoms.size(), atoms);
}
