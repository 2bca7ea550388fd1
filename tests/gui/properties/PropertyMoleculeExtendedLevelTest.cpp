// The molecule utilities page: notes, the document operations behind its
// buttons, the global model switch and what a locked document allows.
#include "gui/properties/PropertyMoleculeExtendedLevel.h"

#include "PropertyTestSupport.h"
#include "core/model/ChangeBits.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>

namespace {

// A carbon atom with two of its four hydrogens.
const char* const kMethyleneXyz = "3\nmethylene\nC 0 0 0\nH 1.09 0 0\nH -0.36 1.03 0\n";

// A bit of the high model word, passed below as the second argument of the model bit calls; the
// first is the low word.
constexpr uint32_t kCFDDisplayHigh = 0x400000;

// The page is a member of its own here and not the one inside the panel, so tests call Update
// themselves when they need it filled. Its buttons act on the document and focus molecule that are
// current at the time of the click.
class CPropertyMoleculeExtendedLevelTest : public CPropertyPanelFixture
{
protected:
    void TypeNotes(const QString& text)
    {
        QLineEdit* pNotes = m_page.NotesEdit();
        // Real keystrokes are used because they set the line edit's modified flag, which setText
        // clears, and the page stores a note on Return only when that flag is set.
        pNotes->selectAll();
        QTest::keyClick(pNotes, Qt::Key_Delete);
        QTest::keyClicks(pNotes, text);
        QTest::keyClick(pNotes, Qt::Key_Return);
    }

    // The x coordinates of the molecule's atoms.
    static std::vector<double> Xs(CMolecule& molecule)
    {
        std::vector<double> xs;
        for (int i = 0; i < molecule.NumberOfAtoms(); ++i) {
            double p[3];
            // Positions are copied out, so a list taken before an operation can be compared with
            // one taken after it.
            molecule.GetAtomPosition(i, p);
            xs.push_back(p[0]);
        }
        return xs;
    }

    CPropertyMoleculeExtendedLevel m_page;
};

TEST_F(CPropertyMoleculeExtendedLevelTest, ANoteTypedIsStoredAndMarksTheMoleculeModified)
{
    Document({kWaterXyz});
    m_page.Update();
    // Cleared after the fill, so that any mark found later comes from the note.
    Focus().m_modified = 0;
    TypeNotes("from the ");
    // The trailing blank is kept: the note is stored as typed, without trimming.
    EXPECT_EQ(Focus().m_geometry.m_notes, "from the ");
    // Notes are Latin-1, as the molecule stores them.
    m_page.NotesEdit()->setText(QString::fromLatin1("from the \xE9tude"));
    // setText has just cleared the flag, and without it Return would count as no edit.
    m_page.NotesEdit()->setModified(true);
    QTest::keyClick(m_page.NotesEdit(), Qt::Key_Return);
    EXPECT_EQ(Focus().m_geometry.m_notes, "from the \xE9tude");
    EXPECT_NE(Focus().m_modified & CHANGE_LABEL, 0u);
    // Notes drop no results.
    EXPECT_EQ(Focus().m_modified & CHANGE_STRUCTURE, 0u);

    // Return on an unchanged note stores nothing.
    m_page.Update();
    Focus().m_modified = 0;
    // The molecule now holds a newer note than the line edit. If Return stored the unedited text,
    // it would overwrite that note with the old one.
    Focus().m_geometry.m_notes = "changed elsewhere";
    QTest::keyClick(m_page.NotesEdit(), Qt::Key_Return);
    EXPECT_EQ(Focus().m_geometry.m_notes, "changed elsewhere");
    EXPECT_EQ(Focus().m_modified, 0u);
}

TEST_F(CPropertyMoleculeExtendedLevelTest, GrowHydrogensReportsForAllOrForTheFocusMolecule)
{
    struct Case
    {
        int m_global;
        std::vector<std::string> m_molecules;
        const char* m_message;
    };
    // With the global model on, the report counts the molecules; with it off, only the focus
    // molecule is treated and no count is given. Water needs no hydrogens, while the carbon with
    // two of its four gets the other two.
    const Case cases[] = {
        {1, {kWaterXyz, kWaterXyz, kWaterXyz}, "Added 0 hydrogen(s) to 3 molecules.\n"},
        {0, {kMethyleneXyz, kWaterXyz}, "Added 2 hydrogen(s).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_message);
        CQuorDoc& document = Document(c.m_molecules);
        document.m_globalModel = c.m_global;
        CQueuedAnswers answers;
        // The answer is queued before the click, because the message box is answered while the
        // click is still being handled.
        answers.Queue("OK");
        m_page.GrowHydrogensButton()->click();
        // An assertion and not an expectation, since the next line reads the first entry.
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_text, c.m_message);
    }
}

// A hetero group of a PDB file without bond orders whose geometry gives none
// (a flat carbon among three saturated ones) is left without hydrogens, and
// the report says so; the acetone beside it gets its orders and its six.
TEST_F(CPropertyMoleculeExtendedLevelTest, GrowHydrogensNamesTheGroupsItLeftAlone)
{
    const char* const kPdb =
        "HETATM    1  C1  XXX A   7       0.000   0.000   0.000  1.00  0.00           C\n"
        "HETATM    2  C2  XXX A   7       1.500   0.000   0.000  1.00  0.00           C\n"
        "HETATM    3  C3  XXX A   7      -0.750   1.299   0.000  1.00  0.00           C\n"
        "HETATM    4  C4  XXX A   7      -0.750  -1.299   0.000  1.00  0.00           C\n"
        "HETATM    5  C1  KTN A   8      10.000   0.000   0.000  1.00  0.00           C\n"
        "HETATM    6  O   KTN A   8      10.000   1.220   0.000  1.00  0.00           O\n"
        "HETATM    7  C2  KTN A   8      11.300  -0.750   0.000  1.00  0.00           C\n"
        "HETATM    8  C3  KTN A   8       8.700  -0.750   0.000  1.00  0.00           C\n"
        "END\n";
    CQuorDoc& document = Document({});
    document.m_globalModel = 0;
    CMolecule* pMolecule = document.NewMolecule(-1, "", true);
    // The stream wants a writable buffer, so the text is copied into a string, which has to stay
    // alive until reading is done.
    std::string text = kPdb;
    CStream stream;
    ASSERT_TRUE(stream.AttachBuffer(text.data(), "rb", static_cast<uint32_t>(text.size())));
    CMsgStack messages;
    pMolecule->ReadPDB(stream, 1, messages);
    // Makes sure that both groups were read in full and without hydrogens, so the count at the end
    // is explained by the click alone.
    ASSERT_EQ(pMolecule->NumberOfAtoms(), 8);
    CQueuedAnswers answers;
    answers.Queue("OK");
    m_page.GrowHydrogensButton()->click();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text,
              "Added 6 hydrogen(s).\nNo hydrogens were added to XXX 7 (chain A): its bonds have "
              "no orders and its geometry gives none.\n");
    // The 8 atoms read plus 6: three on each of the two methyl carbons of the acetone, none on its
    // C=O carbon and none on the other group.
    EXPECT_EQ(pMolecule->NumberOfAtoms(), 14);
}

TEST_F(CPropertyMoleculeExtendedLevelTest, EnantiomerMirrorsTheFocusMoleculeOnly)
{
    CQuorDoc& document = Document({kMethyleneXyz, kMethyleneXyz});
    // The global model is on to show that this button, unlike the hydrogens button, keeps to the
    // focus molecule even then.
    document.m_globalModel = 1;
    const std::vector<double> before = Xs(*document.GetMolecule(0));
    const std::vector<double> other = Xs(*document.GetMolecule(1));
    m_page.EnantiomerButton()->click();
    const std::vector<double> after = Xs(*document.GetMolecule(0));
    // The mirror plane lies across x at the molecule's centre, so x becomes twice the centre minus
    // x. With a centre at 0.5, for example, an atom at 1.09 would go to -0.09.
    const double centre = document.GetMolecule(0)->m_center[0];
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_NEAR(after[i], 2.0 * centre - before[i], 1e-9) << i;
    // Rules out a case in which the formula holds because nothing had to move.
    EXPECT_NE(after, before);
    EXPECT_EQ(Xs(*document.GetMolecule(1)), other);
}

TEST_F(CPropertyMoleculeExtendedLevelTest, RegisterCFDsShowsTheFeaturesEvenWhenNoneWasFound)
{
    // Single argon atoms offer no features to find, so a display bit that gets set cannot depend
    // on a find.
    CQuorDoc& document = Document({"1\nargon\nAr 0 0 0\n", "1\nargon\nAr 0 0 0\n"});
    document.m_globalModel = 0;
    m_page.RegisterCFDsButton()->click();
    EXPECT_NE(document.GetMolecule(0)->TestModelBits(0, kCFDDisplayHigh), 0u);
    // With the global model off, the second molecule stays untouched; it gets the bit only after
    // the switch is turned on below.
    EXPECT_EQ(document.GetMolecule(1)->TestModelBits(0, kCFDDisplayHigh), 0u);
    document.m_globalModel = 1;
    m_page.RegisterCFDsButton()->click();
    EXPECT_NE(document.GetMolecule(1)->TestModelBits(0, kCFDDisplayHigh), 0u);
    // Without a focus molecule the display step is skipped.
    document.SetFocusMolecule(nullptr, false);
    // The first click had set this bit, so it has to be cleared before its absence can mean
    // anything.
    document.GetMolecule(0)->ClearModelBits(0, kCFDDisplayHigh);
    m_page.RegisterCFDsButton()->click();
    EXPECT_EQ(document.GetMolecule(0)->TestModelBits(0, kCFDDisplayHigh), 0u);
}

TEST_F(CPropertyMoleculeExtendedLevelTest, AFailingDefaultFoldsShowsItsMessagesAndNoReport)
{
    // The test's support directory has no builder library.
    CQuorDoc& document = Document({kWaterXyz, kWaterXyz});
    document.m_globalModel = 1;
    CQueuedAnswers answers;
    // The box is closed by rejecting it, as it shows messages and the test depends on no button
    // text.
    answers.QueueAction([](QDialog& box) { box.reject(); });
    m_page.DefaultFoldsButton()->click();
    // One box in all: the messages appear, and no success report follows them.
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_NE(answers.Asked()[0].m_text.find("File: KVBr.dll is missing."), std::string::npos)
        << answers.Asked()[0].m_text;
}

TEST_F(CPropertyMoleculeExtendedLevelTest, TheGlobalModelBoxSetsTheDocumentSwitch)
{
    CQuorDoc& document = Document({kWaterXyz});
    document.m_globalModel = 1;
    m_page.Update();
    EXPECT_TRUE(m_page.GlobalModelBox()->isChecked());
    // A click both flips the box and sends its signal, so this covers the slot, which writes
    // exactly 0 or 1.
    m_page.GlobalModelBox()->click();
    EXPECT_EQ(document.m_globalModel, 0);
    m_page.GlobalModelBox()->click();
    EXPECT_EQ(document.m_globalModel, 1);
}

TEST_F(CPropertyMoleculeExtendedLevelTest, ARefillWritesNothing)
{
    CQuorDoc& document = Document({kWaterXyz});
    document.m_globalModel = 7; // on, though not written as the box would write it
    // The count is needed because 0, the value stored before the second refill, is also what a
    // cleared box would write. A refill whose signal reached the slot would therefore not show in
    // the value alone, but a refresh would.
    const int updates = m_window.m_mainWindowUpdates;
    m_page.Update();
    // Any value other than zero counts as on.
    EXPECT_TRUE(m_page.GlobalModelBox()->isChecked());
    document.m_globalModel = 0;
    m_page.Update();
    EXPECT_FALSE(m_page.GlobalModelBox()->isChecked());
    EXPECT_EQ(document.m_globalModel, 0);
    EXPECT_EQ(m_window.m_mainWindowUpdates, updates);
}

TEST_F(CPropertyMoleculeExtendedLevelTest, ALockedDocumentDisablesTheNotesAndStructureButtons)
{
    CQuorDoc& document = Document({kWaterXyz});
    const std::vector<QWidget*> structure = {m_page.NotesEdit(),
                                             m_page.GrowHydrogensButton(),
                                             m_page.GrowBondsButton(),
                                             m_page.RegisterPeptidesButton(),
                                             m_page.ReplaceCoordinatesButton(),
                                             m_page.RegisterCFDsButton(),
                                             m_page.EnantiomerButton(),
                                             m_page.DefaultFoldsButton()};
    // Colours, model styles and the global switch stay available on a locked document, as the lock
    // covers the notes and the structure.
    const std::vector<QWidget*> always = {m_page.ResetColorsButton(), m_page.ResetModelButton(),
                                          m_page.GlobalModelBox()};
    // Locked comes first and unlocked second, so the same widgets have to be enabled again by
    // Update and not merely disabled.
    for (int readOnly : {1, 0}) {
        SCOPED_TRACE(readOnly);
        document.m_readOnly = readOnly;
        m_page.Update();
        for (QWidget* pWidget : structure)
            EXPECT_EQ(pWidget->isEnabled(), readOnly == 0) << pWidget->metaObject()->className();
        for (QWidget* pWidget : always)
            EXPECT_TRUE(pWidget->isEnabled());
    }
    // Without a document the notes are empty and nothing changes structures.
    CloseAllDiscarding(m_session);
    // The document is closed by now, so the reference taken at the top must not be used from here
    // on. Update has to cope with no document at all, and leaves the global box cleared.
    m_page.Update();
    EXPECT_TRUE(m_page.NotesEdit()->text().isEmpty());
    for (QWidget* pWidget : structure)
        EXPECT_FALSE(pWidget->isEnabled());
    EXPECT_FALSE(m_page.GlobalModelBox()->isChecked());
}

} // namespace
