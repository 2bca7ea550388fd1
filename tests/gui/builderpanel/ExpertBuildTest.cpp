/*
 * Drives the expert page of the builder panel with simulated clicks, list activations and direct
 * slot calls, and checks what comes out in three places: the selectors in the shared fragment
 * library, the preview icon and label, and the emitted signals. Choosing an element or shape
 * clears the group, ring and ligand codes, and choosing one of those clears element and shape,
 * while the bond type stands apart from both. The library outlives each test, so the fixture takes
 * a copy of its selectors before it builds a page and puts them back once the page is gone.
 */
#include "gui/builderpanel/ExpertBuild.h"

#include "core/builder/FragmentLibrary.h"
#include "gui/builderpanel/ElementChooser.h"
#include "gui/builderpanel/ElementToggle.h"
#include "gui/builderpanel/ExpertToggle.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

CFragmentLibrary& State()
{
    return CFragmentLibrary::Instance();
}

// The expert selectors of the builder state, in one comparable value:
// element, shape, bond type, group, ring, ligand, complex.
std::array<int, 7> Selectors()
{
    const CFragmentLibrary& s = State();
    // The order is part of the contract: the fixture's destructor restores by these positions, and
    // the cycling test masks positions 1, 3 and 4 as shape, group and ring.
    return {s.m_element,    s.m_expertShape,  s.m_bondType,     s.m_expertGroup,
            s.m_expertRing, s.m_expertLigand, s.m_expertComplex};
}

// Each test gets its own page in its start state, so changes to list items or remembered variants
// do not reach the next test.
class CExpertBuildTest : public ::testing::Test
{
protected:
    CExpertBuildTest()
    {
        CFragmentLibrary& s = State();
        // Must come before the page is built, because building a page already writes its defaults
        // into the library.
        m_saved = Selectors();
        // Starting from a value other than 0 makes the last 0 expected of a fresh page prove that
        // the page wrote it.
        s.m_expertComplex = 1; // the page clears it
        m_pPage = std::make_unique<CExpertBuild>();
    }
    ~CExpertBuildTest() override
    {
        // The page goes first, so that nothing it does while being destroyed can follow the
        // restored values.
        m_pPage.reset();
        CFragmentLibrary& s = State();
        s.m_element = m_saved[0];
        s.m_expertShape = m_saved[1];
        s.m_bondType = m_saved[2];
        s.m_expertGroup = m_saved[3];
        s.m_expertRing = m_saved[4];
        s.m_expertLigand = m_saved[5];
        s.m_expertComplex = m_saved[6];
    }

    // Finds a shape button by the text of its action. A text that matches none is recorded as a
    // failure and gives null.
    CHybridToggle* Hybrid(const QString& text) const
    {
        for (CHybridToggle* pToggle : m_pPage->HybridToggles()) {
            if (pToggle->Action()->text() == text)
                return pToggle;
        }
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }
    CBondToggle* Bond(const QString& text) const
    {
        for (CBondToggle* pToggle : m_pPage->BondToggles()) {
            if (pToggle->Action()->text() == text)
                return pToggle;
        }
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }
    // Chooses the list item by its text, as an activation by the user does.
    static void Activate(QComboBox& combo, const QString& text)
    {
        const int index = combo.findText(text);
        // The assertion leaves only this helper, not the calling test, but it keeps an index of -1
        // from being selected and signalled.
        ASSERT_GE(index, 0) << text.toStdString();
        combo.setCurrentIndex(index);
        // Qt emits activated only for a choice made by the user, so setCurrentIndex alone would
        // move the list without telling the page.
        emit combo.activated(index);
    }
    // Collects the texts in the page's button order. Comparing the result with a one-item list
    // therefore proves both that this button is checked and that no other is.
    std::vector<QString> CheckedHybrids() const
    {
        std::vector<QString> checked;
        for (CHybridToggle* pToggle : m_pPage->HybridToggles()) {
            if (pToggle->isChecked())
                checked.push_back(pToggle->Action()->text());
        }
        return checked;
    }

    std::array<int, 7> m_saved{};
    std::unique_ptr<CExpertBuild> m_pPage;
};

TEST_F(CExpertBuildTest, AFreshPageChoosesTetrahedralCarbonWithSingleBonds)
{
    EXPECT_EQ(m_pPage->ElementButton()->text(), "C (6) Carbon");
    // Element 6 and shape 6 are separate codes that happen to be equal: carbon by atomic number
    // and the XTetrahedral shape. The 1 is the single bond, and the zeros mean that no fragment is
    // chosen.
    EXPECT_EQ(Selectors(), (std::array<int, 7>{6, 6, 1, 0, 0, 0, 0}));
    EXPECT_EQ(m_pPage->LastElement(), 6);
    EXPECT_EQ(m_pPage->LastShape(), 6);
    EXPECT_EQ(CheckedHybrids(), std::vector<QString>{"XTetrahedral"});
    for (CBondToggle* pToggle : m_pPage->BondToggles())
        EXPECT_EQ(pToggle->isChecked(), pToggle->Action()->text() == "Single");
    EXPECT_FALSE(m_pPage->GroupsAction()->isChecked());
    EXPECT_FALSE(m_pPage->RingsAction()->isChecked());
    EXPECT_FALSE(m_pPage->LigandsAction()->isChecked());
    EXPECT_EQ(m_pPage->GroupsCombo()->currentText(), "Alkene");
    EXPECT_EQ(m_pPage->RingsCombo()->currentText(), "Benzene");
    EXPECT_EQ(m_pPage->LigandsCombo()->currentText(), "Cyclopentadienyl");
    // Compares addresses, not pictures: the preview has to be the very object that the page's icon
    // table hands out.
    EXPECT_EQ(m_pPage->m_pIcon, m_pPage->HybridIcon(6));
    EXPECT_EQ(m_pPage->m_label, "C");
}

TEST_F(CExpertBuildTest, EveryPreviewIconIsDrawnAndUnusedCodesHaveTheEmptyOne)
{
    // One icon table of the page: the member function that reads it, its highest code, and the
    // codes whose entry exists but holds no picture.
    struct CTable
    {
        const char* what;
        QIcon* (CExpertBuild::*icon)(int) const;
        int last;
        std::vector<int> empty;
    };
    const std::vector<CTable> tables = {
        {"shapes", &CExpertBuild::HybridIcon, 12, {0}},
        {"groups", &CExpertBuild::GroupIcon, 15, {0}},
        {"rings", &CExpertBuild::RingIcon, 17, {0, 6}},
        {"ligands", &CExpertBuild::LigandIcon, 12, {0, 7}},
    };
    for (const CTable& t : tables) {
        for (int code = 0; code <= t.last; ++code) {
            // unique_ptr has no operator for pointers to members, hence the raw pointer on the
            // left.
            QIcon* pIcon = (m_pPage.get()->*t.icon)(code);
            ASSERT_NE(pIcon, nullptr) << t.what << " " << code;
            const bool empty = std::find(t.empty.begin(), t.empty.end(), code) != t.empty.end();
            // Two kinds of nothing are kept apart here. Ring code 6 gives a valid pointer to a
            // null QIcon, whereas ring code 18, one past the last, gives a null pointer.
            EXPECT_EQ(pIcon->isNull(), empty) << t.what << " " << code;
        }
        EXPECT_EQ((m_pPage.get()->*t.icon)(t.last + 1), nullptr) << t.what;
    }
    for (CExpertToggle* pToggle : m_pPage->HybridToggles())
        EXPECT_FALSE(pToggle->icon().isNull());
    for (CExpertToggle* pToggle : m_pPage->BondToggles())
        EXPECT_FALSE(pToggle->icon().isNull());
}

TEST_F(CExpertBuildTest, ARingThenAShapeWritesTheStateAndThePreview)
{
    QSignalSpy fragment(m_pPage.get(), &CExpertBuild::fragmentChanged);
    QSignalSpy icon(m_pPage.get(), &CExpertBuild::iconChanged);
    QSignalSpy clicked(m_pPage.get(), &CExpertBuild::clicked);
    QTest::mouseClick(m_pPage->RingsButton(), Qt::LeftButton);
    // The list stands at Benzene, whose code is 7. Element and shape drop to 0, and the bond type
    // keeps its 1.
    EXPECT_EQ(Selectors(), (std::array<int, 7>{0, 0, 1, 0, 7, 0, 0}));
    EXPECT_EQ(m_pPage->m_pIcon, m_pPage->RingIcon(7));
    EXPECT_TRUE(m_pPage->m_label.isEmpty());
    EXPECT_TRUE(m_pPage->RingsAction()->isChecked());
    EXPECT_TRUE(CheckedHybrids().empty());
    EXPECT_EQ(fragment.count(), 1);
    ASSERT_EQ(icon.count(), 1);
    // The signal carries the icon as a pointer first and the label second. A fragment has no
    // element symbol, so its label is empty.
    EXPECT_EQ(icon.at(0).at(0).value<QIcon*>(), m_pPage->RingIcon(7));
    EXPECT_EQ(icon.at(0).at(1).toString(), "");
    EXPECT_EQ(clicked.count(), 1);

    QTest::mouseClick(Hybrid("XBent"), Qt::LeftButton);
    // Only a shape was clicked, yet the element is 6 again: the page remembers the last element
    // while a ring is chosen.
    EXPECT_EQ(Selectors(), (std::array<int, 7>{6, 2, 1, 0, 0, 0, 0}));
    EXPECT_EQ(m_pPage->LastShape(), 2);
    EXPECT_EQ(CheckedHybrids(), std::vector<QString>{"XBent"});
    EXPECT_FALSE(m_pPage->RingsAction()->isChecked());
    EXPECT_EQ(m_pPage->m_pIcon, m_pPage->HybridIcon(2));
    EXPECT_EQ(m_pPage->m_label, "C");
    EXPECT_EQ(fragment.count(), 2);
    EXPECT_EQ(icon.last().at(1).toString(), "C");

    // Each fragment row writes only its own code; a list activation too.
    Activate(*m_pPage->LigandsCombo(), "Water");
    // Shape 2 and element 6 have both gone to 0 again, which prepares the check further down that
    // an element restores the shape.
    EXPECT_EQ(Selectors(), (std::array<int, 7>{0, 0, 1, 0, 0, 11, 0}));
    EXPECT_EQ(m_pPage->m_pIcon, m_pPage->LigandIcon(11));
    Activate(*m_pPage->GroupsCombo(), "Nitro");
    EXPECT_EQ(Selectors(), (std::array<int, 7>{0, 0, 1, 10, 0, 0, 0}));
    EXPECT_EQ(m_pPage->m_pIcon, m_pPage->GroupIcon(10));
    EXPECT_TRUE(m_pPage->GroupsAction()->isChecked());
    EXPECT_FALSE(m_pPage->LigandsAction()->isChecked());
    // An element brings back the last shape.
    m_pPage->elementChooserChanged(26);
    // Shape 2 comes from the click on XBent and has outlasted the ligand and the group chosen in
    // between.
    EXPECT_EQ(Selectors(), (std::array<int, 7>{26, 2, 1, 0, 0, 0, 0}));
    EXPECT_EQ(m_pPage->ElementButton()->text(), "Fe (26) Iron");
    EXPECT_EQ(m_pPage->m_label, "Fe");
    // By index, leaving the button's text.
    m_pPage->elementActivated(7);
    // The index counts from 0 and atomic numbers from 1, so index 7 is element 8.
    EXPECT_EQ(State().m_element, 8);
    EXPECT_EQ(m_pPage->LastElement(), 8);
    EXPECT_EQ(m_pPage->ElementButton()->text(), "Fe (26) Iron");
}

TEST_F(CExpertBuildTest, ABondButtonChangesTheBondTypeOnly)
{
    QSignalSpy fragment(m_pPage.get(), &CExpertBuild::fragmentChanged);
    QSignalSpy icon(m_pPage.get(), &CExpertBuild::iconChanged);
    QIcon* pBefore = m_pPage->m_pIcon;
    // The order starts away from the initial single bond and never repeats a type, so each click
    // has to make a real change.
    const std::vector<std::pair<QString, int>> bonds = {
        {"Double", 2}, {"Generic", 0}, {"Quadruple", 4}, {"Aromatic", 5}, {"Triple", 3}};
    for (const auto& [text, type] : bonds) {
        QTest::mouseClick(Bond(text), Qt::LeftButton);
        EXPECT_EQ(Selectors(), (std::array<int, 7>{6, 6, type, 0, 0, 0, 0})) << text.toStdString();
        // Checks the whole row after each click, so a former button that stayed checked would be
        // noticed.
        for (CBondToggle* pToggle : m_pPage->BondToggles())
            EXPECT_EQ(pToggle->isChecked(), pToggle == Bond(text));
        // The preview shows the atom and not the bond, so the same icon object stays in place.
        EXPECT_EQ(m_pPage->m_pIcon, pBefore);
    }
    EXPECT_EQ(fragment.count(), 0);
    // The icon is announced once per click although it is unchanged, while fragmentChanged stays
    // silent because element, shape and fragment are the same.
    EXPECT_EQ(icon.count(), static_cast<int>(bonds.size()));
}

// The page recognises its actions by identity and not by text. A foreign action still brings one
// iconChanged and one clicked, but leaves the selectors and fragmentChanged alone.
TEST_F(CExpertBuildTest, AnActionOfTheSameTextButNotThePagesOwnOnlyRefreshes)
{
    // With a ring chosen, a match by text would be visible: XBent would turn {0, 0, 1, 0, 7, 0, 0}
    // into a shape choice, and Double would raise the bond type to 2.
    QTest::mouseClick(m_pPage->RingsButton(), Qt::LeftButton);
    const std::array<int, 7> before = Selectors();
    for (const char* text : {"XBent", "Double", "Groups", "Ligands", "Something else"}) {
        QAction stranger(text);
        // New spies in each round start at zero, so the counts belong to this one call.
        QSignalSpy fragment(m_pPage.get(), &CExpertBuild::fragmentChanged);
        QSignalSpy icon(m_pPage.get(), &CExpertBuild::iconChanged);
        QSignalSpy clicked(m_pPage.get(), &CExpertBuild::clicked);
        m_pPage->ExpertTriggered(&stranger);
        EXPECT_EQ(Selectors(), before) << text;
        EXPECT_EQ(fragment.count(), 0) << text;
        EXPECT_EQ(icon.count(), 1) << text;
        EXPECT_EQ(clicked.count(), 1) << text;
        EXPECT_EQ(m_pPage->m_pIcon, m_pPage->RingIcon(7));
    }
}

TEST_F(CExpertBuildTest, CyclingTheAttachmentStepsThroughTheVariants)
{
    // One choice and the codes it runs through. The field and icon members tell the loop which
    // selector to read and which table the preview has to come from.
    struct CCase
    {
        const char* what;
        // Run later in the loop, not while the table is built, because each choice replaces the
        // one before it on the shared page.
        std::function<void()> choose;
        int32_t CFragmentLibrary::*field;
        std::vector<int> codes; // after choosing, then after each cycle
        QIcon* (CExpertBuild::*icon)(int) const;
    };
    // Each list of codes ends with the one it began with, which proves that the cycle closes:
    // Amide goes 3, 4, 5 and back to 3. XTetrahedral has a single code, so a cycle leaves it at 6
    // but still announces the icon.
    const std::vector<CCase> cases = {
        {"XPyramidal", [this] { QTest::mouseClick(Hybrid("XPyramidal"), Qt::LeftButton); },
         &CFragmentLibrary::m_expertShape, {8, 9, 8}, &CExpertBuild::HybridIcon},
        {"XBiBentTrigonal", [this] { QTest::mouseClick(Hybrid("XBiBentTrigonal"), Qt::LeftButton); },
         &CFragmentLibrary::m_expertShape, {10, 11, 10}, &CExpertBuild::HybridIcon},
        {"XTetrahedral", [this] { QTest::mouseClick(Hybrid("XTetrahedral"), Qt::LeftButton); },
         &CFragmentLibrary::m_expertShape, {6, 6}, &CExpertBuild::HybridIcon},
        {"Amide", [this] { Activate(*m_pPage->GroupsCombo(), "Amide"); },
         &CFragmentLibrary::m_expertGroup, {3, 4, 5, 3}, &CExpertBuild::GroupIcon},
        {"Carboxylic Acid", [this] { Activate(*m_pPage->GroupsCombo(), "Carboxylic Acid"); },
         &CFragmentLibrary::m_expertGroup, {8, 9, 8}, &CExpertBuild::GroupIcon},
        {"Cyclohexane", [this] { Activate(*m_pPage->RingsCombo(), "Cyclohexane"); },
         &CFragmentLibrary::m_expertRing, {4, 5, 4}, &CExpertBuild::RingIcon},
        {"Naphthalene", [this] { Activate(*m_pPage->RingsCombo(), "Naphthalene"); },
         &CFragmentLibrary::m_expertRing, {8, 9, 8}, &CExpertBuild::RingIcon},
        {"Anthracene", [this] { Activate(*m_pPage->RingsCombo(), "Anthracene"); },
         &CFragmentLibrary::m_expertRing, {10, 11, 12, 10}, &CExpertBuild::RingIcon},
        {"Phenanthrene", [this] { Activate(*m_pPage->RingsCombo(), "Phenanthrene"); },
         &CFragmentLibrary::m_expertRing, {13, 14, 15, 16, 17, 13}, &CExpertBuild::RingIcon},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.choose();
        // Stops here if the choice itself failed, since the later codes would then mean nothing.
        ASSERT_EQ(State().*c.field, c.codes.front());
        const std::array<int, 7> chosen = Selectors();
        for (size_t i = 1; i < c.codes.size(); ++i) {
            QSignalSpy icon(m_pPage.get(), &CExpertBuild::iconChanged);
            QSignalSpy fragment(m_pPage.get(), &CExpertBuild::fragmentChanged);
            QSignalSpy clicked(m_pPage.get(), &CExpertBuild::clicked);
            m_pPage->cycleAttachment();
            EXPECT_EQ(State().*c.field, c.codes[i]);
            ASSERT_EQ(icon.count(), 1);
            EXPECT_EQ(icon.at(0).at(0).value<QIcon*>(), (m_pPage.get()->*c.icon)(c.codes[i]));
            // Cycling changes only the variant of a standing choice, so it reports a new icon but
            // neither a new fragment nor a click.
            EXPECT_EQ(fragment.count(), 0);
            EXPECT_EQ(clicked.count(), 0);
        }
        // Nothing else of the choice moved; a shape button stays checked.
        std::array<int, 7> after = Selectors();
        // The three selectors that can hold variants are set back before the comparison, which
        // leaves element, bond type, ligand and complex to be checked.
        after[1] = chosen[1];
        after[3] = chosen[3];
        after[4] = chosen[4];
        EXPECT_EQ(after, chosen);
        if (c.field == &CFragmentLibrary::m_expertShape) {
            // The case's name doubles as the button's action text here, so shape cases must be
            // named exactly like their button.
            EXPECT_EQ(CheckedHybrids(), std::vector<QString>{c.what});
        }
    }
}

// A chosen variant is kept when the user moves to something else and returns. Choices without
// variants ignore the cycle completely, unlike XTetrahedral, which still emits its icon.
TEST_F(CExpertBuildTest, AVariantIsRememberedAndTheChoicesWithoutOneStayQuiet)
{
    Activate(*m_pPage->GroupsCombo(), "Amide");
    m_pPage->cycleAttachment();
    EXPECT_EQ(State().m_expertGroup, 4);
    Activate(*m_pPage->GroupsCombo(), "Cyano");
    EXPECT_EQ(State().m_expertGroup, 7);
    Activate(*m_pPage->GroupsCombo(), "Amide");
    EXPECT_EQ(State().m_expertGroup, 4);
    // The list itself now answers with 4 where it gave 3 before the cycle, so the variant is held
    // per item.
    EXPECT_EQ(m_pPage->GroupCode(m_pPage->GroupsCombo()->findText("Amide")), 4);
    // The shape button keeps its variant too.
    QTest::mouseClick(Hybrid("XPyramidal"), Qt::LeftButton);
    m_pPage->cycleAttachment();
    // Choosing a ring sets the shape to 0, so the 9 found afterwards can only come from what the
    // page kept for XPyramidal.
    Activate(*m_pPage->RingsCombo(), "Benzene");
    QTest::mouseClick(Hybrid("XPyramidal"), Qt::LeftButton);
    EXPECT_EQ(State().m_expertShape, 9);

    // Choices without variants: nothing changes, nothing is emitted.
    const std::vector<std::pair<QComboBox*, QString>> quiet = {
        {m_pPage->RingsCombo(), "Cyclopropane"},
        {m_pPage->GroupsCombo(), "Cyano"},
        {m_pPage->LigandsCombo(), "Water"},
        {m_pPage->LigandsCombo(), "Benzene"}};
    for (const auto& [pCombo, text] : quiet) {
        Activate(*pCombo, text);
        const std::array<int, 7> before = Selectors();
        // Created after the activation, whose own iconChanged would otherwise be counted.
        QSignalSpy icon(m_pPage.get(), &CExpertBuild::iconChanged);
        m_pPage->cycleAttachment();
        EXPECT_EQ(icon.count(), 0) << text.toStdString();
        EXPECT_EQ(Selectors(), before) << text.toStdString();
    }
}

TEST_F(CExpertBuildTest, ListCodesReadTheItemDataOrGiveZero)
{
    QComboBox& rings = *m_pPage->RingsCombo();
    // Index -1 stands for the current item, here Benzene with code 7.
    EXPECT_EQ(m_pPage->RingCode(-1), 7);
    // Index and code drift apart because an item with variants takes up several codes: Naphthalene
    // alone covers 8 and 9.
    EXPECT_EQ(m_pPage->RingCode(7), 13);
    EXPECT_EQ(m_pPage->LigandCode(6), 8);
    EXPECT_EQ(m_pPage->GroupCode(0), 15);
    // The count is one past the last index, so there is no item to read and the code is 0.
    EXPECT_EQ(m_pPage->RingCode(rings.count()), 0);
    rings.setItemData(2, QVariant());
    EXPECT_EQ(m_pPage->RingCode(2), 0);
    // Text that is no number converts to 0, just like the missing data before it.
    rings.setItemData(2, "three");
    EXPECT_EQ(m_pPage->RingCode(2), 0);
    // Now there is no current item for -1 to fall back on.
    rings.setCurrentIndex(-1);
    EXPECT_EQ(m_pPage->RingCode(-1), 0);
    // No current item: the Rings button chooses no ring.
    QTest::mouseClick(m_pPage->RingsButton(), Qt::LeftButton);
    EXPECT_EQ(Selectors(), (std::array<int, 7>{0, 0, 1, 0, 0, 0, 0}));
    // This is a null pointer and not RingIcon(0), which would point to an empty icon.
    EXPECT_EQ(m_pPage->m_pIcon, nullptr);
}

TEST_F(CExpertBuildTest, TheElementButtonOpensTheChooserAndAChoiceClosesIt)
{
    QWidget window;
    // Done before the window is shown, so the page becomes visible with it. The window now counts
    // as the page's parent and would delete it, although the fixture owns it too.
    m_pPage->setParent(&window);
    window.resize(400, 400);
    window.show();
    // Positions on the screen are compared below, and they are settled only once the window is
    // really there.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CElementChooser& chooser = *m_pPage->ElementChooser();
    QPushButton& button = *m_pPage->ElementButton();

    QTest::mousePress(&button, Qt::LeftButton);
    ASSERT_TRUE(chooser.isVisible());
    EXPECT_TRUE(chooser.isModal());
    const QPoint buttonTop = button.mapToGlobal(QPoint(0, 0));
    // The chooser opens directly under the button: its top is the button's top plus the height of
    // the button's size hint.
    EXPECT_EQ(chooser.pos().y(), buttonTop.y() + button.sizeHint().height());
    EXPECT_GE(chooser.pos().x(), 0);
    for (CElementToggle* pToggle : chooser.Toggles())
        EXPECT_EQ(pToggle->isChecked(), pToggle->AtomicNumber() == 6);
    // The release of the opening press lands over the button: still open.
    QTest::mouseRelease(&chooser, Qt::LeftButton, {}, chooser.mapFromGlobal(button.mapToGlobal(
                                                          QPoint(button.width() / 2, 5))));
    // A press opens the chooser, so the matching release arrives at the chooser and must not count
    // as a click outside it.
    EXPECT_TRUE(chooser.isVisible());

    CElementToggle* pSulfur = nullptr;
    for (CElementToggle* pToggle : chooser.Toggles())
        pSulfur = pToggle->AtomicNumber() == 16 ? pToggle : pSulfur;
    QSignalSpy fragment(m_pPage.get(), &CExpertBuild::fragmentChanged);
    QTest::mouseClick(pSulfur, Qt::LeftButton);
    EXPECT_FALSE(chooser.isVisible());
    // The button never got the release of its press, so the page has to raise it itself.
    EXPECT_FALSE(button.isDown());
    // Only the element moves to 16; the shape stays at 6 and the bond at 1.
    EXPECT_EQ(Selectors(), (std::array<int, 7>{16, 6, 1, 0, 0, 0, 0}));
    EXPECT_EQ(button.text(), "S (16) Sulfur");
    EXPECT_EQ(fragment.count(), 1);

    // A press on the button while the chooser is open closes it for good.
    QTest::mousePress(&button, Qt::LeftButton);
    ASSERT_TRUE(chooser.isVisible());
    // The open chooser is modal, so it receives the press even though the point lies on the
    // button. Seen from the chooser, the y is negative, because the chooser starts below the
    // button.
    QTest::mousePress(&chooser, Qt::LeftButton, {},
                      chooser.mapFromGlobal(button.mapToGlobal(QPoint(button.width() / 2, 5))));
    EXPECT_FALSE(chooser.isVisible());
    QTest::mousePress(&button, Qt::LeftButton); // the press as the button sees it
    EXPECT_FALSE(chooser.isVisible());
    // Takes the page away from the window before the window is destroyed, otherwise both the
    // window and the fixture would delete it.
    m_pPage->setParent(nullptr);
}

} // namespace
