/*
 * Checks how the build panel and the shared CFragmentLibrary follow each other. Tabs, typed text
 * and icon presses write into the library, while UpdateDisplayStack reads the builder kind and
 * selectors back and picks the icon, 3-D or text preview. Many tests therefore set library fields
 * directly and then ask for an update. Building the panel writes start values of its own, so tests
 * that need another state set it afterwards.
 */
#include "gui/builderpanel/BuildPanel.h"

#include "BuilderState.h"
#include "core/model/Link.h"
#include "gui/builderpanel/BuildPanelFragment3D.h"
#include "gui/builderpanel/BuildPanelFragmentIcon.h"
#include "gui/builderpanel/BuildPanelFragmentText.h"
#include "gui/builderpanel/EntryBuild.h"
#include "gui/builderpanel/ExpertBuild.h"
#include "gui/builderpanel/NucleotideBuild.h"
#include "gui/builderpanel/PeptideBuild.h"
#include "gui/builderpanel/SuperBuild.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <memory>

namespace {

// Positions of the three previews in the display stack, as ShownPreview returns them.
constexpr int kIcon = 0;
constexpr int k3D = 1;
constexpr int kText = 2;

class CBuildPanelTest : public ::testing::Test
{
protected:
    CBuildPanelTest() : m_pPanel(std::make_unique<CBuildPanel>(nullptr)) {}

    static CFragmentLibrary& Library() { return CFragmentLibrary::Instance(); }
    int ShownPreview() const { return m_pPanel->DisplayStack()->currentIndex(); }
    CMolecule& PreviewMolecule() const { return m_pPanel->Fragment3D()->PreviewMolecule(); }
    // The entry page's selectors at once: atom type, group, ring, custom, SMILES.
    static void Choose(int atomType, int group, int ring, int custom, int smiles)
    {
        // Only the library is written; the preview changes when UpdateDisplayStack is called next.
        Library().m_atomType = atomType;
        Library().m_entryGroup = group;
        Library().m_entryRing = ring;
        Library().m_customIndex = custom;
        Library().m_useSmiles = smiles;
    }

    // The guard comes first, so that the panel is built on reset state and is gone before the
    // state is reset again.
    CBuilderStateGuard m_state;
    std::unique_ptr<CBuildPanel> m_pPanel;
};

} // namespace

TEST_F(CBuildPanelTest, StartsAsTheModelKitOnTheOrganicTabWithTheCsp3Icon)
{
    EXPECT_EQ(m_pPanel->windowTitle(), "Model Kit");
    EXPECT_EQ(m_pPanel->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    QTabBar* pTabs = m_pPanel->TabBar();
    EXPECT_EQ(pTabs->shape(), QTabBar::RoundedWest);
    QStringList texts;
    for (int i = 0; i < pTabs->count(); ++i)
        texts << pTabs->tabText(i);
    EXPECT_EQ(texts, (QStringList{"Organic", "Inorganic", "Peptide", "Nucleotide", "Substituent"}));
    EXPECT_EQ(pTabs->currentIndex(), 0);
    EXPECT_EQ(m_pPanel->BuildStack()->currentWidget(), m_pPanel->EntryPage());
    EXPECT_EQ(Library().m_builderKind, BUILD_ENTRY);
    // The guard left the atom type at 0, so this 1 was written while the panel was built.
    EXPECT_EQ(Library().m_atomType, 1);
    EXPECT_EQ(ShownPreview(), kIcon);
    ASSERT_NE(m_pPanel->EntryPage()->m_pIcon, nullptr);
    // The preview borrows the icon of the entry page, hence the comparison of pointers.
    EXPECT_EQ(m_pPanel->FragmentIcon()->m_pIcon, m_pPanel->EntryPage()->m_pIcon);
    EXPECT_TRUE(m_pPanel->FragmentIcon()->m_text.isEmpty());
}

TEST_F(CBuildPanelTest, EachTabWritesItsBuilderKindAndShowsItsPage)
{
    // The entry tab comes last because the panel starts on it: a tab bar reports only a real
    // change, so selecting tab 0 first would emit nothing.
    const struct
    {
        int m_tab;
        int32_t m_kind;
        QWidget* m_pPage;
    } cases[] = {{1, BUILD_EXPERT, m_pPanel->ExpertPage()},
                 {2, BUILD_PEPTIDE, m_pPanel->PeptidePage()},
                 {3, BUILD_NUCLEOTIDE, m_pPanel->NucleotidePage()},
                 {4, BUILD_SUBSTITUENT, m_pPanel->SuperPage()},
                 {0, BUILD_ENTRY, m_pPanel->EntryPage()}};
    for (const auto& c : cases) {
        // A new spy for each case, so the expected count is 1 every time.
        QSignalSpy clicked(m_pPanel.get(), &CBuildPanel::clicked);
        m_pPanel->TabBar()->setCurrentIndex(c.m_tab);
        EXPECT_EQ(Library().m_builderKind, c.m_kind) << c.m_tab;
        EXPECT_EQ(m_pPanel->BuildStack()->currentWidget(), c.m_pPage) << c.m_tab;
        EXPECT_EQ(clicked.count(), 1) << c.m_tab;
    }
    // Another index reaches no page and changes nothing.
    m_pPanel->tabCurrentChanged(7);
    EXPECT_EQ(Library().m_builderKind, BUILD_ENTRY);
    EXPECT_EQ(m_pPanel->BuildStack()->currentWidget(), m_pPanel->EntryPage());
}

TEST_F(CBuildPanelTest, TheEntryPreviewFollowsTheChoiceAndKeepsThePreviousOneForNone)
{
    Library().m_customFragments.clear(); // the entry page loaded its own
    Library().m_customFragments.push_back(std::make_unique<CFragment>());
    Library().m_customFragments.push_back(MethylFragment(1, "Clipboard"));
    Library().m_customFragments.push_back(MethylFragment(2, "custom"));
    // The methyl fragment has five atoms and the added oxygen makes six, so the atom count tells
    // the SMILES fragment from the custom ones.
    BuildMethyl(*Library().m_pSmilesFragment, 1, true);
    Library().m_pSmilesFragment->AddAtom(8, 3, 0, 2, 2, 2);
    const struct
    {
        const char* m_what;
        // In the order of Choose: atom type, group, ring, custom, SMILES.
        int m_selectors[5];
        int m_preview;
        size_t m_atoms; // in the 3-D preview
    } cases[] = {
        {"atom type", {1, 0, 0, 0, 0}, kIcon, 0},
        {"custom entry", {0, 0, 0, 2, 0}, k3D, 5},
        {"group", {0, 3, 0, 0, 0}, kIcon, 0},
        {"SMILES", {0, 0, 0, 0, 1}, k3D, 6},
        {"ring", {0, 0, 7, 0, 0}, kIcon, 0},
        {"clipboard", {0, 0, 0, 1, 0}, k3D, 5},
        {"atom type over custom entry", {1, 0, 0, 2, 0}, kIcon, 0},
    };
    for (const auto& c : cases) {
        const int* s = c.m_selectors;
        Choose(s[0], s[1], s[2], s[3], s[4]);
        m_pPanel->UpdateDisplayStack();
        EXPECT_EQ(ShownPreview(), c.m_preview) << c.m_what;
        // The atom count means something only when the 3-D preview is the one shown.
        if (c.m_preview == k3D)
            EXPECT_EQ(static_cast<size_t>(PreviewMolecule().NumberOfAtoms()), c.m_atoms)
                << c.m_what;
    }
    // With no selector set the update must leave the display stack alone, so each preview is tried
    // as the starting one.
    for (int previous : {kIcon, k3D, kText}) {
        m_pPanel->DisplayStack()->setCurrentIndex(previous);
        Choose(0, 0, 0, 0, 0);
        m_pPanel->UpdateDisplayStack();
        EXPECT_EQ(ShownPreview(), previous);
    }
}

TEST_F(CBuildPanelTest, TheThreeDPreviewShowsADeepCopyInThePreviewStyle)
{
    Library().m_customFragments.clear();
    Library().m_customFragments.push_back(std::make_unique<CFragment>());
    Library().m_customFragments.push_back(std::make_unique<CFragment>());
    Library().m_customFragments.push_back(MethylFragment(2, "custom"));
    Choose(0, 0, 0, 2, 0);
    m_pPanel->UpdateDisplayStack();
    CMolecule& molecule = PreviewMolecule();
    EXPECT_NE(molecule.TestModelBits(0x400000, 0), 0u);
    EXPECT_EQ(molecule.TestModelBits(0x3f, 0), 0u);
    EXPECT_EQ(molecule.GetMode(), MODE_VIEW);
    // The same atom at another address shows that the preview holds its own copy.
    EXPECT_NE(molecule.GetAtom(0), Library().m_customFragments[2]->m_atoms[0].get());
    // Emptying the preview must not reach into the library: its fragment keeps the carbon and four
    // hydrogens.
    molecule.Reset();
    EXPECT_EQ(Library().m_customFragments[2]->m_atoms.size(), 5u);
}

TEST_F(CBuildPanelTest, SequenceModeShowsTheSequenceTextAndOtherPagesTheirPreview)
{
    Library().m_peptideSequence = "ala-gly-";
    Library().m_nucleotideSequence = "ACGT";
    const struct
    {
        const char* m_what;
        int32_t m_kind;
        int m_peptideMode;
        int m_nucleotideMode;
        int m_preview;
        const char* m_text;
    } cases[] = {
        {"peptide sequence", BUILD_PEPTIDE, 1, 0, kText, "ala-gly-"},
        {"peptide residue", BUILD_PEPTIDE, 0, 1, kIcon, nullptr},
        {"nucleotide sequence", BUILD_NUCLEOTIDE, 0, 1, kText, "ACGT"},
        {"nucleotide base", BUILD_NUCLEOTIDE, 1, 0, kIcon, nullptr},
        {"expert", BUILD_EXPERT, 1, 1, kIcon, nullptr},
        {"substituent without a row", BUILD_SUBSTITUENT, 0, 0, k3D, nullptr},
    };
    for (const auto& c : cases) {
        // Starts from a preview other than the expected one, so a case cannot pass merely because
        // nothing was switched.
        m_pPanel->DisplayStack()->setCurrentIndex(c.m_preview == kIcon ? kText : kIcon);
        Library().m_builderKind = c.m_kind;
        Library().m_peptideSequenceMode = c.m_peptideMode;
        Library().m_nucleotideSequenceMode = c.m_nucleotideMode;
        m_pPanel->UpdateDisplayStack();
        EXPECT_EQ(ShownPreview(), c.m_preview) << c.m_what;
        if (c.m_text != nullptr)
            EXPECT_EQ(m_pPanel->FragmentText()->toPlainText(), c.m_text) << c.m_what;
    }
    // The last case was the substituent page without a row, which shows the 3-D preview with no
    // molecule in it.
    EXPECT_EQ(PreviewMolecule().NumberOfAtoms(), 0);
    // Another kind changes nothing.
    Library().m_builderKind = 9;
    // The 3-D preview of the last case stays, since an unknown kind selects none.
    m_pPanel->UpdateDisplayStack();
    EXPECT_EQ(ShownPreview(), k3D);
}

TEST_F(CBuildPanelTest, TypingIntoTheTextPreviewWritesTheSequenceOfThePage)
{
    const struct
    {
        int32_t m_kind;
        const char* m_peptide;
        const char* m_nucleotide;
    } cases[] = {{BUILD_PEPTIDE, "typed", "old"},
                 {BUILD_NUCLEOTIDE, "old", "typed"},
                 {BUILD_ENTRY, "old", "old"},
                 {BUILD_EXPERT, "old", "old"}};
    for (const auto& c : cases) {
        // Both sequences are refilled for each case, so a write to the wrong one shows up as a
        // lost "old".
        Library().m_peptideSequence = "old";
        Library().m_nucleotideSequence = "old";
        Library().m_builderKind = c.m_kind;
        // The clearing comes after the kind is set, because a change of the text may itself write
        // to the sequence of the page. On the entry and expert pages neither the clearing nor the
        // typing may reach a sequence.
        m_pPanel->FragmentText()->clear();
        QTest::keyClicks(m_pPanel->FragmentText(), "typed");
        EXPECT_EQ(Library().m_peptideSequence, c.m_peptide) << c.m_kind;
        EXPECT_EQ(Library().m_nucleotideSequence, c.m_nucleotide) << c.m_kind;
    }
}

TEST_F(CBuildPanelTest, ShowingAndClosingAreReportedEveryTime)
{
    QSignalSpy shown(m_pPanel.get(), &CBuildPanel::shown);
    QSignalSpy closed(m_pPanel.get(), &CBuildPanel::closed);
    // The second round makes sure that a panel which was closed once still reports both events.
    for (int round = 1; round <= 2; ++round) {
        m_pPanel->show();
        EXPECT_EQ(shown.count(), round);
        m_pPanel->close();
        EXPECT_EQ(closed.count(), round);
    }
}

TEST_F(CBuildPanelTest, PreviewsAskForTheSameSizeAndAnEmptyUpdateClearsTheIcon)
{
    for (QWidget* pPreview : std::initializer_list<QWidget*>{
             m_pPanel->FragmentIcon(), m_pPanel->Fragment3D(), m_pPanel->FragmentText()})
        EXPECT_EQ(pPreview->sizeHint(), QSize(224, 120));
    CBuildPanelFragmentIcon* pIcon = m_pPanel->FragmentIcon();
    QIcon icon;
    pIcon->updateIcon(&icon, "caption");
    // The address is kept and not a copy of the icon, so an icon must outlive its display. The
    // empty update below also lets go of this local one before it is destroyed.
    EXPECT_EQ(pIcon->m_pIcon, &icon);
    EXPECT_EQ(pIcon->m_text, "caption");
    pIcon->updateIcon();
    EXPECT_EQ(pIcon->m_pIcon, nullptr);
    EXPECT_TRUE(pIcon->m_text.isEmpty());
}

TEST_F(CBuildPanelTest, PressingTheIconCyclesTheAttachmentOnlyOnTheEntryAndExpertPages)
{
    CEntryBuild* pEntry = m_pPanel->EntryPage();
    pEntry->GroupsBox()->setCurrentIndex(pEntry->GroupsBox()->findText("Amide"));
    // Selecting the entry in the box is followed by triggering its action, as a user's choice
    // would be; together they must put the group at 3.
    pEntry->EntryTriggered(pEntry->GroupsAction());
    ASSERT_EQ(Library().m_entryGroup, 3);
    const struct
    {
        int32_t m_kind;
        // The group expected after the press. Four cases leave it at 3, and the entry page comes
        // last because it moves it on to 4.
        int m_group;
    } cases[] = {{BUILD_PEPTIDE, 3}, {BUILD_NUCLEOTIDE, 3}, {BUILD_SUBSTITUENT, 3},
                 {BUILD_EXPERT, 3},  {BUILD_ENTRY, 4}};
    for (const auto& c : cases) {
        // Only the kind is written and no page is switched, so the press has to look up the kind
        // in the library.
        Library().m_builderKind = c.m_kind;
        QTest::mousePress(m_pPanel->FragmentIcon(), Qt::LeftButton);
        EXPECT_EQ(Library().m_entryGroup, c.m_group) << c.m_kind;
    }
    // The preview follows the cycling and shows the icon of the new group at once.
    EXPECT_EQ(m_pPanel->FragmentIcon()->m_pIcon, pEntry->GroupIcon(4));
}

TEST_F(CBuildPanelTest, TheFixedPagesWriteTheirStartValues)
{
    // All these values come from building the panel. The guard had cleared the peptide sequence,
    // for instance, so "gly-" can only have been written since.
    EXPECT_EQ(Library().m_aminoAcid, 1);
    EXPECT_EQ(Library().m_psi, -57.0);
    EXPECT_EQ(Library().m_phi, -48.0);
    EXPECT_EQ(Library().m_omega, 180.0);
    EXPECT_EQ(Library().m_peptideStrand, 1);
    EXPECT_EQ(Library().m_stereo, 1);
    EXPECT_EQ(Library().m_peptideSequence, "gly-");
    // No substituent set has a row yet, so the page has no fragment to offer.
    EXPECT_EQ(m_pPanel->SuperPage()->CurrentFragment(), nullptr);
}
