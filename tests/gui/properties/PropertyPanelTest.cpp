// The property panel: the page and title for each class of picked object and
// for the molecule, the extended mode, the hidden panel and the label editor.
#include "gui/properties/PropertyPanel.h"

#include "PropertyTestSupport.h"
#include "core/model/Center.h"
#include "core/storage/EntityClass.h"
#include "gui/properties/PropertyEntityLevel.h"
#include "gui/properties/PropertyMoleculeExtendedLevel.h"
#include "gui/properties/PropertyMoleculeLevel.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

using P = PropertyPage;

// Drives the whole panel as a user would: picks objects, triggers the extend action and types
// labels, then reads the title, the current page and the editor.
class CPropertyPanelTest : public CPropertyPanelFixture
{
protected:
    CPropertyPanelTest()
    {
        // The panel must be visible before anything is picked, because a hidden one ignores
        // updates and the tests would read stale titles.
        m_panel.show();
        Document({kWaterXyz});
    }

    // Makes an object of any class word, for classes that a water molecule does not contain. The
    // fixture owns it; the pointer stays valid when the vector grows, since only the unique_ptr
    // moves.
    CEntity* Classed(uint64_t classWord, const std::string& name = "X1")
    {
        m_entities.push_back(std::make_unique<CClassedEntity>(classWord, name));
        return m_entities.back().get();
    }

    CEntity* Atom(int index) { return Focus().GetAtom(index); }
    // Needs a molecule with at least one bond, which the water document provides.
    CEntity* FirstBond() { return Focus().m_geometry.m_links.front().get(); }

    QWidget* Page(P page) const { return m_panel.Page(page); }

    // Triggers the action instead of calling the panel. Qt ignores trigger on a disabled action,
    // so the tests also depend on its being enabled.
    void Extend() { m_panel.ExtendAction()->trigger(); }

    // Types the text into the label editor as a user would and presses Return.
    void TypeLabel(const QString& text)
    {
        // Sends key events because QLineEdit tells typed text from text set by setText, and the
        // panel treats Return without an edit differently. The old label is selected and deleted
        // first, so the typed text replaces it. Return commits it.
        QLineEdit* pEditor = m_panel.LabelEditor();
        pEditor->setFocus();
        pEditor->selectAll();
        QTest::keyClick(pEditor, Qt::Key_Delete);
        QTest::keyClicks(pEditor, text);
        QTest::keyClick(pEditor, Qt::Key_Return);
    }
};

// The prefixes end in a blank because the panel appends Properties or Style to them. Several
// classes may share a row's title and page, as surfaces and slices do.
TEST(PropertyClassRow, EveryClassWordHasItsTitleAndPage)
{
    struct Case
    {
        uint64_t m_class;
        const char* m_prefix;
        PropertyPage m_page;
    };
    const Case cases[] = {
        {QV_BOND, "Bond ", P::Bond},
        {QV_ATOM, "Atom ", P::Atom},
        {QV_SURFACE, "Surface ", P::Surface},
        {QV_SLICE, "Surface ", P::Surface},
        {QV_POINT, "Point ", P::Blank},
        {QV_DISTANCE_CONSTRAINT, "Constraint ", P::Constraint},
        {QV_ANGLE_CONSTRAINT, "Constraint ", P::Constraint},
        {QV_DIHEDRAL_CONSTRAINT, "Constraint ", P::Constraint},
        {QV_CURVE, "Curve ", P::Curve},
        {QV_DYNAMIC_DISTANCE, "Constraint ", P::Constraint},
        {QV_DYNAMIC_ANGLE, "Constraint ", P::Constraint},
        {QV_DYNAMIC_DIHEDRAL, "Constraint ", P::Constraint},
        {QV_PLOT, "Plot ", P::Plot},
        {QV_PLANE, "Plane ", P::Blank},
        {QV_TRANSITION, "Reaction ", P::Blank},
        {QV_CFDGROUP, "CFD ", P::CFD},
        {QV_RING, "Ring ", P::Blank},
        {QV_PEPTIDE, "Peptide ", P::Peptide},
        {QV_NOE, "NOE Constraint ", P::Constraint},
        {QV_REGRESSION, "Regression ", P::Regression},
        {QV_CYCLE, "Cycle ", P::Blank},
        {QV_HBOND, "Hydrogen Bond ", P::Blank},
        {QV_NUCLEOTIDE, "Nucleotide ", P::Nucleotide},
        {QV_SUPERCENTER, "Substituent ", P::Super},
        {QV_CFD, "CFD ", P::CFD},
        {QV_HET, "Ligand ", P::Het},
        // no class, several classes and classes without a row
        {0, "<Unknown> ", P::Blank},
        {QV_ATOM | QV_BOND, "<Unknown> ", P::Blank},
        {QV_VOLUME, "<Unknown> ", P::Blank},
        {QV_RESIDUE, "<Unknown> ", P::Blank},
    };
    // The class word must match a single listed class: the word with both the atom and the bond
    // bit gets the unknown row, not the first that fits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_class);
        const CPropertyClassRow row = PropertyClassRow(c.m_class);
        EXPECT_STREQ(row.m_titlePrefix, c.m_prefix);
        EXPECT_EQ(row.m_page, c.m_page);
    }
}

TEST_F(CPropertyPanelTest, APickedObjectShowsItsTitleOverItsPage)
{
    struct Case
    {
        uint64_t m_class;
        const char* m_title;
        PropertyPage m_page;
    };
    const Case cases[] = {
        {QV_POINT, "Point Properties", P::Blank},
        {QV_PLANE, "Plane Properties", P::Blank},
        {QV_RING, "Ring Properties", P::Blank},
        {QV_CYCLE, "Cycle Properties", P::Blank},
        {QV_HBOND, "Hydrogen Bond Properties", P::Blank},
        {QV_TRANSITION, "Reaction Properties", P::Blank},
        {QV_REGRESSION, "Regression Properties", P::Regression},
        {QV_CFD, "CFD Properties", P::CFD},
        {QV_CFDGROUP, "CFD Properties", P::CFD},
        {QV_HET, "Ligand Properties", P::Het},
        {QV_SUPERCENTER, "Substituent Properties", P::Super},
        {QV_SLICE, "Surface Properties", P::Surface},
        {QV_DYNAMIC_ANGLE, "Constraint Properties", P::Constraint},
        {QV_META, "<Unknown> Properties", P::Blank},
    };
    // Every pick replaces the one before. The row with the unlisted class has to stay last, since
    // the extend step after the loop acts on whatever is still picked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_title);
        Pick({Classed(c.m_class, "Name1")});
        EXPECT_EQ(Title(), c.m_title);
        EXPECT_EQ(CurrentPage(), Page(c.m_page));
        EXPECT_EQ(m_panel.LabelEditor()->text(), "Name1");
        EXPECT_TRUE(m_panel.ExtendAction()->isEnabled());
    }
    // An unlisted class still has the style page behind the extend button.
    Extend();
    EXPECT_EQ(Title(), "<Unknown> Style");
    EXPECT_EQ(CurrentPage(), Page(P::Style));
}

TEST_F(CPropertyPanelTest, TheExtendButtonSwitchesAnAtomBetweenItsPageAndTheStylePage)
{
    Pick({Atom(0)});
    EXPECT_EQ(Title(), "Atom Properties");
    EXPECT_EQ(CurrentPage(), Page(P::Atom));
    EXPECT_EQ(m_panel.LabelEditor()->text().toStdString(), Atom(0)->m_name);
    // Compared as rendered images, since separate QIcon objects cannot be compared for equal
    // looks. The null checks matter for the last comparison, which two empty images would pass.
    const QImage down = m_panel.ExtendAction()->icon().pixmap(16, 16).toImage();
    EXPECT_FALSE(down.isNull());

    Extend();
    EXPECT_EQ(Title(), "Atom Style");
    EXPECT_EQ(CurrentPage(), Page(P::Style));
    EXPECT_TRUE(m_panel.IsExtended());
    const QImage up = m_panel.ExtendAction()->icon().pixmap(16, 16).toImage();
    EXPECT_FALSE(up.isNull());
    EXPECT_NE(up, down);
    // The mode survives refreshes while the pick stays.
    m_panel.UpdatePropertyPanel();
    EXPECT_EQ(Title(), "Atom Style");

    Extend();
    EXPECT_EQ(Title(), "Atom Properties");
    EXPECT_EQ(CurrentPage(), Page(P::Atom));
    // Back in the normal mode the first icon must return, so the icon follows the mode and does
    // not just change with each click.
    EXPECT_EQ(m_panel.ExtendAction()->icon().pixmap(16, 16).toImage(), down);
}

TEST_F(CPropertyPanelTest, AnotherPickOrNoPickLeavesTheExtendedMode)
{
    Pick({Atom(0)});
    Extend();
    // A different pick ends the extended mode, so the bond opens on its own page and not on the
    // style page.
    Pick({FirstBond()});
    EXPECT_EQ(Title(), "Bond Properties");
    EXPECT_EQ(CurrentPage(), Page(P::Bond));
    Extend();
    // Clearing the pick ends the mode as well. Had it survived, the title would be Molecule
    // Utilities. With nothing picked the editor holds the molecule's path.
    Pick({});
    EXPECT_EQ(Title(), "Molecule Properties");
    EXPECT_EQ(CurrentPage(), Page(P::Molecule));
    EXPECT_EQ(m_panel.LabelEditor()->text().toStdString(), Focus().GetPath());
}

TEST_F(CPropertyPanelTest, TwoPicksShowTheStylePageOfTheLastAndExtendCannotLeaveIt)
{
    // The order of the picks counts: the last one names the title, so the bond does here and the
    // atom in the reversed pair below.
    Pick({Atom(0), FirstBond()});
    EXPECT_EQ(Title(), "Bond Style");
    EXPECT_EQ(CurrentPage(), Page(P::Style));
    // Several objects share no property page, so the style page is the only one offered and the
    // extend action must change neither title nor page.
    Extend();
    EXPECT_EQ(Title(), "Bond Style");
    EXPECT_EQ(CurrentPage(), Page(P::Style));
    Pick({FirstBond(), Atom(1)});
    EXPECT_EQ(Title(), "Atom Style");
}

TEST_F(CPropertyPanelTest, WithNothingPickedExtendSwitchesToTheMoleculeUtilities)
{
    Pick({});
    EXPECT_EQ(Title(), "Molecule Properties");
    EXPECT_EQ(CurrentPage(), Page(P::Molecule));
    Extend();
    EXPECT_EQ(Title(), "Molecule Utilities");
    EXPECT_EQ(CurrentPage(), Page(P::MoleculeUtilities));
    // A plain refresh with the pick still empty must not be taken for a new pick, which would end
    // the extended mode.
    m_panel.UpdatePropertyPanel();
    EXPECT_EQ(Title(), "Molecule Utilities");
    Extend();
    EXPECT_EQ(Title(), "Molecule Properties");
}

TEST_F(CPropertyPanelTest, WithoutADocumentThePanelIsReset)
{
    Pick({Atom(0)});
    // Enters the extended mode first, so that the reset has a mode, a title and a label to clear.
    Extend();
    // Destroys the molecule the panel was showing; from here on the test must not use Focus or
    // Atom.
    CloseAllDiscarding(m_session);
    m_panel.UpdatePropertyPanel();
    EXPECT_EQ(Title(), "Object Properties");
    EXPECT_EQ(CurrentPage(), Page(P::Blank));
    EXPECT_TRUE(m_panel.LabelEditor()->text().isEmpty());
    EXPECT_FALSE(m_panel.LabelEditor()->isEnabled());
    EXPECT_FALSE(m_panel.LabelCaption()->isEnabled());
    EXPECT_FALSE(m_panel.ExtendAction()->isEnabled());
    EXPECT_FALSE(m_panel.IsExtended());
}

TEST_F(CPropertyPanelTest, AHiddenPanelChangesNothingUntilItIsShown)
{
    Pick({Atom(0)});
    m_panel.hide();
    // Changes the picks and refreshes by hand. While hidden, the panel must keep the atom's title
    // and page.
    Focus().SetPicks({FirstBond()});
    m_panel.UpdatePropertyPanel();
    EXPECT_EQ(Title(), "Atom Properties");
    EXPECT_EQ(CurrentPage(), Page(P::Atom));
    // Showing the panel must refresh it by itself: no update is called between this line and the
    // checks.
    m_panel.show();
    EXPECT_EQ(Title(), "Bond Properties");
    EXPECT_EQ(CurrentPage(), Page(P::Bond));
}

TEST_F(CPropertyPanelTest, AReadOnlyDocumentDisablesTheLabelEditor)
{
    // The null entry stands for an empty pick, so the molecule's label is covered too. The cast
    // gives both list entries the same type, without which the loop's list would not compile.
    for (CEntity* pPick : {Atom(0), static_cast<CEntity*>(nullptr)}) {
        SCOPED_TRACE(pPick != nullptr ? "atom" : "molecule");
        // Set before Pick, because the flag takes effect on the refresh that follows the pick.
        // When it is cleared again below, an explicit update is needed for the same reason.
        CQuorSession::CurrentDocument()->m_readOnly = 1;
        Pick(pPick != nullptr ? std::vector<CEntity*>{pPick} : std::vector<CEntity*>{});
        EXPECT_FALSE(m_panel.LabelEditor()->isEnabled());
        EXPECT_FALSE(m_panel.LabelCaption()->isEnabled());
        CQuorSession::CurrentDocument()->m_readOnly = 0;
        m_panel.UpdatePropertyPanel();
        EXPECT_TRUE(m_panel.LabelEditor()->isEnabled());
        EXPECT_TRUE(m_panel.LabelCaption()->isEnabled());
    }
}

// The user types four characters, a backslash and three octal digits. Octal 262 is 178, or 0xB2,
// the raised 2 in Latin-1; 263 is 0xB3, the raised 3. Blanks and tabs at both ends are dropped,
// and several escapes in one label are all replaced.
TEST_F(CPropertyPanelTest, TheLabelEditorTrimsAndReplacesTheSuperscriptEscapes)
{
    struct Case
    {
        QString m_typed;
        std::string m_name; // Latin-1
    };
    const Case cases[] = {
        {"  Area\\262  ", "Area\xB2"},
        {"cm\\263", "cm\xB3"},
        {"\tA\\262\\263\\262", "A\xB2\xB3\xB2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_typed.toStdString());
        Pick({Atom(0)});
        TypeLabel(c.m_typed);
        EXPECT_EQ(Atom(0)->m_name, c.m_name);
        EXPECT_EQ(m_panel.LabelEditor()->text().toLatin1().toStdString(), c.m_name);
    }
    // With nothing picked the same editor renames the molecule, by the same rules.
    Pick({});
    TypeLabel(" Water\\262 ");
    EXPECT_EQ(Focus().GetPath(), "Water\xB2");
}

TEST_F(CPropertyPanelTest, ABackslashLeftInTheLabelIsRefusedAndTheNameRestored)
{
    Pick({Atom(0)});
    const std::string name = Atom(0)->m_name;
    CQueuedAnswers answers;
    answers.Queue("OK");
    // 261 is not one of the two escapes that are replaced, so its backslash is still there when
    // the label is checked. The refusal must restore the editor as well as leave the atom's name
    // alone.
    TypeLabel("C\\261");
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_NE(answers.Asked()[0].m_text.find(" Backslash is not valid in labels."),
              std::string::npos);
    EXPECT_EQ(Atom(0)->m_name, name);
    EXPECT_EQ(m_panel.LabelEditor()->text().toStdString(), name);
}

TEST_F(CPropertyPanelTest, BlanksOnlyAndAnUnchangedReturnLeaveTheName)
{
    Pick({Atom(0)});
    const std::string name = Atom(0)->m_name;
    // Trimming leaves an empty text, which is no name: the old one stays and returns to the
    // editor. No answer is queued, as no message is expected.
    TypeLabel("  \t ");
    EXPECT_EQ(Atom(0)->m_name, name);
    EXPECT_EQ(m_panel.LabelEditor()->text().toStdString(), name);

    // Return without an edit: no rename, no refresh of the main window.
    const int updates = m_window.m_mainWindowUpdates;
    // Changes the name behind the editor, which still shows the old one. If Return committed
    // unedited text, it would write the old name back over this one.
    Atom(0)->m_name = "Changed";
    QTest::keyClick(m_panel.LabelEditor(), Qt::Key_Return);
    EXPECT_EQ(Atom(0)->m_name, "Changed");
    EXPECT_EQ(m_window.m_mainWindowUpdates, updates);
}

TEST_F(CPropertyPanelTest, ANameInUseShowsTheRenameRefusalAndComesBack)
{
    Pick({Atom(0)});
    const std::string name = Atom(0)->m_name;
    const std::string other = Atom(1)->m_name;
    CQueuedAnswers answers;
    answers.Queue("OK");
    // The label itself is valid, so this refusal comes from the rename, not from the check for
    // backslashes. The outcome must be the same: one message, and the old name in both the atom
    // and the editor.
    TypeLabel(QString::fromStdString(other));
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_NE(answers.Asked()[0].m_text.find("already used in this molecule."), std::string::npos);
    EXPECT_EQ(Atom(0)->m_name, name);
    EXPECT_EQ(m_panel.LabelEditor()->text().toStdString(), name);
}

} // namespace
