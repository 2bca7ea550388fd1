// The similarities panel over documents whose molecules carry match lists
// into similarity libraries that the tests write.
#include "gui/databases/SimilaritiesPanel.h"

#include "../window/MainWindowFixture.h"
#include "LibraryDocument.h"
#include "TempDir.h"
#include "core/sheet/Rules.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {
// Conformer value of a match whose structure was generated, not stored. The panel shows it as
// "Generated" in the table and "(Gen)" in the caption, and a retrieved molecule gets it as -1, the
// same 32 bits read as signed.
constexpr uint32_t kGenerated = 0xFFFFFFFF;

// Builds a match record with an identity transform, so a test that doesn't set its own transform
// expects the library molecule unmoved. The defaults stand for conformer 0, not mirrored. The
// fixed 3.4 appears in the table's fourth column as "3".
CMatch Match(double score, const std::string& entry, const std::string& library,
             uint32_t conformer = 0, uint32_t mirrored = 0)
{
    CMatch match;
    match.m_score = score;
    match.m_entry = entry;
    match.m_source = library;
    match.m_conformer = conformer;
    match.m_mirrored = mirrored;
    match.m_thirdValue = 3.4;
    match.m_reserved = 1;
    // Steps of five reach elements 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix stored as 16
    // numbers.
    for (int i = 0; i < 4; ++i)
        match.m_transform[5 * i] = 1.0;
    return match;
}

// Gives each test a library of three molecules on disk and a panel that no signal has to refresh,
// because TemplateDocument calls UpdatePanel itself. Matches name their library by path, so
// m_library is both the file written here and the text expected in the table's last column.
class CSimilaritiesPanelTest : public CMainWindowFixture
{
protected:
    CSimilaritiesPanelTest()
    {
        Window();
        m_library = m_dir / "library.quorvat";
        // The library writer takes plain pointers, so this vector owns the molecules and must stay
        // alive until WriteLibraryDocument has returned.
        std::vector<std::unique_ptr<CMolecule>> owned;
        std::vector<CMolecule*> molecules;
        for (const auto& [name, smiles] : {std::pair<const char*, const char*>{"Ethanol", "CCO"},
                                           {"Methanol", "CO"},
                                           {"Propane", "CCC"}}) {
            owned.push_back(std::make_unique<CMolecule>(name, name));
            // ReadSmiles returns an error text; an empty one means that the SMILES was read.
            EXPECT_EQ(owned.back()->ReadSmiles(smiles, ""), "");
            molecules.push_back(owned.back().get());
        }
        EXPECT_TRUE(WriteLibraryDocument(m_library, molecules));
        m_pPanel = std::make_unique<CSimilaritiesPanel>(m_pWindow.get());
    }
    // Drops the panel while the window passed to its constructor still exists, since this body
    // runs before the base fixture is destroyed.
    ~CSimilaritiesPanelTest() override { m_pPanel.reset(); }

    // A current document of two templates; the first holds the matches.
    CQuorDoc* TemplateDocument(const std::vector<CMatch>& first,
                               const std::vector<CMatch>& second = {})
    {
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        CMolecule* pFirst = pDocument->NewMolecule(-1, "T1", true);
        EXPECT_EQ(pFirst->ReadSmiles("CCO", ""), "");
        CMolecule* pSecond = pDocument->NewMolecule(-1, "T2", false);
        EXPECT_EQ(pSecond->ReadSmiles("CCN", ""), "");
        for (const CMatch& match : first)
            pFirst->m_matches.Add(match);
        for (const CMatch& match : second)
            pSecond->m_matches.Add(match);
        // The matches went straight into the molecules' lists, so the table is refreshed by hand
        // before a test reads it.
        m_pPanel->UpdatePanel();
        return pDocument;
    }

    // The row must exist: QTableWidget::item returns null outside the table, and the result is
    // dereferenced unchecked. Columns run template, library molecule, score, third value,
    // conformer, inversion, library path.
    QString Cell(int row, int column) const { return m_pPanel->Table()->item(row, column)->text(); }
    int Rows() const { return m_pPanel->Table()->rowCount(); }
    // Finds a row by its library molecule, so tests needn't rely on the sort order. It returns -1
    // if the name isn't listed, which must not be passed on to Cell; of two rows with the same
    // name, the upper one wins.
    int RowOfLibraryMolecule(const QString& name) const
    {
        for (int row = 0; row < Rows(); ++row)
            if (Cell(row, 1) == name)
                return row;
        return -1;
    }
    // Selects whole rows without moving the current cell (which would preview).
    void SelectRows(const std::vector<int>& rows)
    {
        QTableWidget& table = *m_pPanel->Table();
        table.clearSelection();
        // Select without Clear adds each row to those already chosen, which is why the old
        // selection is cleared first. The Rows flag widens the index in column 0 to the whole row.
        for (int row : rows)
            table.selectionModel()->select(table.model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Declared first and so destroyed last: the directory with the library file outlives the panel
    // that reads from it.
    CTempDir m_dir;
    std::string m_library;
    std::unique_ptr<CSimilaritiesPanel> m_pPanel;
};
} // namespace

// With no match in either template the count label stays blank instead of reading "0 of 0
// matches."
TEST_F(CSimilaritiesPanelTest, ADocumentWithoutMatchesShowsNothing)
{
    TemplateDocument({});
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(m_pPanel->CountLabel()->text(), "");
}

TEST_F(CSimilaritiesPanelTest, ScoreChoicesFollowTheMinimumAndTheTestMode)
{
    struct Case
    {
        int testMode;
        int choices;
        int selected;
    };
    // The figures fit a list in steps of 0.05. From 0.50, eleven entries reach 1.00 and 0.90 has
    // index 8; from 0.00 it takes 21 entries and 0.90 has index 18. The same score thus has a
    // different index in each mode, so the text is checked as well.
    for (const Case& c : {Case{0, 11, 8}, Case{1, 21, 18}}) {
        SCOPED_TRACE(c.testMode);
        GetPreferences().m_testMode = c.testMode;
        m_pPanel->UpdatePanel();
        QComboBox& combo = *m_pPanel->ScoreChoices();
        EXPECT_EQ(combo.count(), c.choices);
        EXPECT_EQ(combo.currentIndex(), c.selected);
        EXPECT_EQ(combo.currentText(), "0.90");
        EXPECT_EQ(combo.itemText(c.choices - 1), "1.00");
    }
    // A minimum below one half shows the whole list even outside test mode.
    QComboBox& combo = *m_pPanel->ScoreChoices();
    // The combo still holds the long list from the last case, with test mode on; in the short list
    // findText would not find "0.30" and would return -1. Test mode is therefore switched off
    // after the choice, not before.
    m_pPanel->minScoreActivated(combo.findText("0.30"));
    GetPreferences().m_testMode = 0;
    m_pPanel->UpdatePanel();
    EXPECT_EQ(combo.count(), 21);
    EXPECT_EQ(combo.currentText(), "0.30");
}

// At the default minimum of 0.90 a score of 0.898 is listed and 0.897 is not, so the cut-off lies
// slightly below the nominal value.
TEST_F(CSimilaritiesPanelTest, TheMinimumAdmitsScoresThatDisplayAsIt)
{
    TemplateDocument({Match(0.898, "Ethanol", m_library), Match(0.897, "Methanol", m_library),
                      Match(0.5, "Propane", m_library)},
                     {Match(0.99, "Propane", m_library)});
    // Ethanol's 0.898 under T1 and Propane's 0.99 under T2 pass. The label counts the matches of
    // both templates, hence 2 of 4.
    ASSERT_EQ(Rows(), 2);
    EXPECT_NE(RowOfLibraryMolecule("Ethanol"), -1);
    EXPECT_EQ(RowOfLibraryMolecule("Methanol"), -1);
    EXPECT_EQ(m_pPanel->CountLabel()->text(), "2 of 4 matches.");
    // Sorted by template.
    EXPECT_EQ(Cell(0, 0), "T1");
    EXPECT_EQ(Cell(1, 0), "T2");

    QComboBox& combo = *m_pPanel->ScoreChoices();
    // Counts how often the table has been filled, which tells a skipped refresh from one that
    // gives the same rows.
    const int fills = m_pPanel->FillCount();
    // Activating the entry that is already chosen must not fill the table again.
    m_pPanel->minScoreActivated(combo.currentIndex());
    EXPECT_EQ(m_pPanel->FillCount(), fills);
    // A new minimum fills the table exactly once; of the four scores just 0.99 reaches 0.95.
    m_pPanel->minScoreActivated(combo.findText("0.95"));
    EXPECT_EQ(m_pPanel->FillCount(), fills + 1);
    EXPECT_EQ(Rows(), 1);
    m_pPanel->UpdatePanel();
    EXPECT_EQ(combo.currentText(), "0.95");
    // This is an exact comparison of doubles, so the panel must hold the same value as the literal
    // 0.95; a result that is off in its last bit fails here.
    EXPECT_EQ(m_pPanel->MinimumScore(), 0.95);
}

// The two records differ in conformer and inversion: the generated, mirrored one reads "Generated"
// and "Inverted", while conformer 2 without mirroring reads "2" and an empty cell.
TEST_F(CSimilaritiesPanelTest, CellsShowTheRecordAndThePreviewItsConformer)
{
    TemplateDocument({Match(0.93, "Ethanol", m_library, kGenerated, 1),
                      Match(0.91, "Propane", m_library, 2, 0)});
    const int generated = RowOfLibraryMolecule("Ethanol");
    const int stored = RowOfLibraryMolecule("Propane");
    const std::vector<std::pair<int, std::vector<QString>>> rows = {
        {generated,
         {"T1", "Ethanol", "0.93", "3", "Generated", "Inverted",
          QString::fromStdString(m_library)}},
        {stored, {"T1", "Propane", "0.91", "3", "2", "", QString::fromStdString(m_library)}},
    };
    for (const auto& [row, texts] : rows)
        for (int column = 0; column < 7; ++column) {
            EXPECT_EQ(Cell(row, column), texts[column]) << row << " " << column;
            EXPECT_FALSE(m_pPanel->Table()->item(row, column)->flags() & Qt::ItemIsEditable);
        }
    // Moving the current cell is what loads the preview and its caption; SelectRows would leave
    // both alone.
    m_pPanel->Table()->setCurrentCell(generated, 0);
    EXPECT_EQ(m_pPanel->Caption()->text(), "Ethanol(Gen) aligned to T1");
    // The library molecule with the template beside it.
    EXPECT_EQ(m_pPanel->Preview()->PreviewMolecule().NumberOfAtoms(), 9 + 9);
    m_pPanel->Table()->setCurrentCell(stored, 0);
    EXPECT_EQ(m_pPanel->Caption()->text(), "Propane(2) aligned to T1");
}

TEST_F(CSimilaritiesPanelTest, RetrievalIntoANewDocumentAlignsAndScoresEachMatch)
{
    // Bit 0x10 sends retrieved molecules to a new document; without it they join the current one.
    GetPreferences().m_similarityOptions = 5 | 0x10;
    // Propane's match turns by a quarter about z and moves along x.
    CMatch turned = Match(0.97, "Propane", m_library);
    // The shift of 2 sits in element 12, with the rotation in the upper left 3 x 3 block. The
    // point (1, 0, 0) therefore goes to (2, -1, 0). Unlike the identity, this matrix shows up a
    // wrong order of multiplication or a transposed layout.
    const double quarter[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};
    std::copy(std::begin(quarter), std::end(quarter), turned.m_transform);
    CQuorDoc* pTemplates = TemplateDocument({Match(0.93, "Ethanol", m_library, kGenerated),
                                             Match(0.95, "Methanol", m_library), turned});
    double templateView[16];
    // Read before the retrieval, so that the expected views rest on the template's orientation at
    // the time of the click.
    pTemplates->GetMolecule(0)->GetViewMatrix(templateView);
    SelectRows({0, 1, 2});
    // Stands in for the user at message boxes and records their texts. The answer has to be queued
    // before the click, because the box opens inside retrieveClicked.
    CQueuedAnswers answers;
    answers.Queue("OK");
    m_pPanel->retrieveClicked();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "3 molecules retrieved.\n");
    // The new document has become the current one, so the templates are reached through pTemplates
    // from here on.
    CQuorDoc* pTarget = CQuorSession::CurrentDocument();
    ASSERT_NE(pTarget, pTemplates);
    ASSERT_EQ(pTarget->MoleculeCount(), 3);
    EXPECT_EQ(pTarget->GetFocus(), pTarget->GetMolecule(0));
    for (int i = 0; i < 3; ++i) {
        const CMolecule& retrieved = *pTarget->GetMolecule(i);
        SCOPED_TRACE(retrieved.GetPath());
        // The order of the retrieved molecules is not assumed: the name leads back to the match,
        // whose index in T1's list is the order in which it was added above.
        const CMatch& match =
            *pTemplates->GetMolecule(0)->m_matches.GetAt(retrieved.GetPath() == "Ethanol"    ? 0
                                                         : retrieved.GetPath() == "Methanol" ? 1
                                                                                             : 2);
        char score[16];
        std::snprintf(score, sizeof score, "=%.2f", match.m_score);
        ASSERT_NE(retrieved.m_rules.FindRule("Sim. Score"), nullptr);
        EXPECT_STREQ(retrieved.m_rules.FindRule("Sim. Score"), score);
        // Ethanol's kGenerated is written as a signed number, -1; the other two matches carry the
        // default conformer 0.
        EXPECT_STREQ(retrieved.m_rules.FindRule("Sim. Conf."),
                     retrieved.GetPath() == "Ethanol" ? "=-1" : "=0");
        EXPECT_GT(retrieved.NumberOfAtoms(), 0);
        EXPECT_EQ(retrieved.GetMode(), MODE_VIEW);
        // Shown in the template's orientation after the match's own transform.
        double view[16];
        retrieved.GetViewMatrix(view);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                // Element (r, c) of transform times view, both stored by rows. For Propane,
                // element (3, 0) is 2 * templateView[0] + templateView[12], so the shift is turned
                // along with the template's view.
                double expected = 0;
                for (int k = 0; k < 4; ++k)
                    expected += match.m_transform[4 * r + k] * templateView[4 * k + c];
                EXPECT_NEAR(view[4 * r + c], expected, 1e-9) << r << " " << c;
            }
    }
    EXPECT_FALSE(m_pPanel->IsRetrieving());
    EXPECT_TRUE(m_pPanel->RetrieveButton()->isEnabled());
}

// Without bit 0x10 the molecules go into the template document. It ends with three molecules, T1,
// T2 and the one retrieved before the stop, so a stop keeps what has already been added.
TEST_F(CSimilaritiesPanelTest, StopEndsAfterTheCurrentMoleculeAndStillReports)
{
    GetPreferences().m_similarityOptions = 5;
    CQuorDoc* pDocument =
        TemplateDocument({Match(0.93, "Ethanol", m_library), Match(0.95, "Methanol", m_library),
                          Match(0.97, "Propane", m_library)});
    SelectRows({0, 1, 2});
    bool stopEnabled = false;
    // The zero timer is queued before retrieveClicked and can fire only when the retrieval lets
    // events through, which happens after the first molecule. The state of the button is stored
    // for a later check, since it is disabled again once the retrieval ends.
    QTimer::singleShot(0, m_pPanel.get(), [this, &stopEnabled] {
        stopEnabled = m_pPanel->StopButton()->isEnabled();
        m_pPanel->StopButton()->click();
    });
    CQueuedAnswers answers;
    answers.Queue("OK");
    m_pPanel->retrieveClicked();
    EXPECT_TRUE(stopEnabled);
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "1 molecules retrieved.\n");
    EXPECT_EQ(pDocument->MoleculeCount(), 3);
    EXPECT_FALSE(m_pPanel->StopButton()->isEnabled());
}

// Covers three failures: nothing selected, a library file that doesn't exist, and an entry that an
// existing library lacks. The first two open a message box, while the last is reported by the
// return value alone.
TEST_F(CSimilaritiesPanelTest, RetrievalWithoutSelectionOrLibraryExplainsItself)
{
    const std::string missing = m_dir / "missing.quorvat";
    CQuorDoc* pDocument =
        TemplateDocument({Match(0.97, "Ethanol", m_library), Match(0.95, "Butane", missing)});
    {
        CQueuedAnswers answers;
        answers.Queue("OK");
        m_pPanel->retrieveClicked();
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_text, "First, select matches from the list.\n");
    }
    // The library that cannot be opened ends the retrieval without a count.
    SelectRows({RowOfLibraryMolecule("Butane")});
    CQueuedAnswers answers;
    answers.Queue("OK");
    m_pPanel->retrieveClicked();
    ASSERT_EQ(answers.Asked().size(), 1u);
    // The box ends the message with a line of its own.
    EXPECT_EQ(answers.Asked()[0].m_text,
              "Cannot access molecule: Butane\nUnable to open library file: " + missing + "\n\n");
    // Still T1 and T2: the failed retrieval has left no empty molecule behind.
    EXPECT_EQ(pDocument->MoleculeCount(), 2);

    CMolecule molecule("", "");
    CMsgStack messages;
    // Entry names match without regard to case, as the library holds "Ethanol".
    EXPECT_TRUE(CSimilaritiesPanel::LoadLibraryMolecule("ETHANOL", m_library, molecule, messages));
    EXPECT_EQ(molecule.NumberOfAtoms(), 9);
    EXPECT_FALSE(CSimilaritiesPanel::LoadLibraryMolecule("Butane", m_library, molecule, messages));
    // Neither call adds a message, not even the one for the unknown entry; the caller has to look
    // at the returned bool.
    EXPECT_EQ(messages.Count(), 0u);
}

TEST_F(CSimilaritiesPanelTest, DeletingAsksAndRemovesTheSelectedRecords)
{
    CQuorDoc* pDocument =
        TemplateDocument({Match(0.93, "Ethanol", m_library), Match(0.95, "Methanol", m_library),
                          Match(0.97, "Propane", m_library)});
    CMolecule& first = *pDocument->GetMolecule(0);
    // Fills the caption and the preview, so that the checks after the cancelled deletion can tell
    // that they were emptied.
    m_pPanel->Table()->setCurrentCell(RowOfLibraryMolecule("Methanol"), 0);
    ASSERT_FALSE(m_pPanel->Caption()->text().isEmpty());
    SelectRows({RowOfLibraryMolecule("Methanol"), RowOfLibraryMolecule("Propane")});
    {
        CQueuedAnswers answers;
        answers.Queue("Cancel");
        m_pPanel->deleteClicked();
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_text, "Delete 2 similarities?\n");
    }
    EXPECT_EQ(first.m_matches.Count(), 3u);
    EXPECT_EQ(Rows(), 3);
    // Caption and preview are empty by now although the deletion was cancelled and the records are
    // still there.
    EXPECT_EQ(m_pPanel->Caption()->text(), "");
    EXPECT_EQ(m_pPanel->Preview()->PreviewMolecule().NumberOfAtoms(), 0);
    // This bit of the modified flags marks a change to the matches: clear after Cancel, set once
    // records are gone.
    EXPECT_EQ(pDocument->GetModified() & 0x400000, 0u);

    CQueuedAnswers answers;
    answers.Queue("OK");
    // The rows are not selected again, so the selection must have survived the Cancel.
    m_pPanel->deleteClicked();
    ASSERT_EQ(first.m_matches.Count(), 1u);
    EXPECT_EQ(first.m_matches.GetAt(0)->m_entry, "Ethanol");
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 1), "Ethanol");
    EXPECT_EQ(m_pPanel->CountLabel()->text(), "1 of 1 matches.");
    EXPECT_NE(pDocument->GetModified() & 0x400000, 0u);
}

// The setting is written by accept, and just when the choice differs from the stored one. The
// check for a missing key needs a settings store that starts without it.
TEST_F(CSimilaritiesPanelTest, RetrieveOptionsWriteTheSettingOnlyWhenChanged)
{
    GetPreferences().m_similarityOptions = 5;
    {
        CSimilaritiesRetrieveOptionsDialog dialog(nullptr);
        EXPECT_TRUE(dialog.CurrentDocumentButton()->isChecked());
        dialog.accept();
    }
    EXPECT_FALSE(QSettings("korvell", "Quorvat").contains("Similarity"));
    {
        CSimilaritiesRetrieveOptionsDialog dialog(nullptr);
        dialog.NewDocumentButton()->click();
        dialog.accept();
    }
    // The dialog changes bit 0x10 and keeps the others: 5 becomes 21.
    EXPECT_EQ(GetPreferences().m_similarityOptions, 5u | 0x10u);
    EXPECT_TRUE(QSettings("korvell", "Quorvat").contains("Similarity"));
    CSimilaritiesRetrieveOptionsDialog dialog(nullptr);
    EXPECT_TRUE(dialog.NewDocumentButton()->isChecked());
    dialog.CurrentDocumentButton()->click();
    // The click alone changes nothing; reject drops the choice and the stored options stay at 21.
    dialog.reject();
    EXPECT_EQ(GetPreferences().m_similarityOptions, 5u | 0x10u);
}

// Closes the new document in the middle of a retrieval. The loop has to notice that its target is
// gone, stop, and report the one molecule it had placed.
TEST_F(CSimilaritiesPanelTest, ATargetClosedDuringRetrievalEndsIt)
{
    GetPreferences().m_similarityOptions = 5 | 0x10;
    CQuorDoc* pTemplates =
        TemplateDocument({Match(0.93, "Ethanol", m_library), Match(0.95, "Methanol", m_library),
                          Match(0.97, "Propane", m_library)});
    SelectRows({0, 1, 2});
    CQueuedAnswers answers;
    answers.Queue("OK");
    CDiscardChanges discard;
    // The new document is current once the first molecule is in it.
    QTimer::singleShot(0, m_pPanel.get(), [this] { EXPECT_TRUE(m_session.CloseCurrent()); });
    m_pPanel->retrieveClicked();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "1 molecules retrieved.\n");
    ASSERT_EQ(m_session.Count(), 1);
    EXPECT_EQ(m_session.GetDocument(0), pTemplates);
    // The two matches left over must not fall back into the template document.
    EXPECT_EQ(pTemplates->MoleculeCount(), 2);
}

TEST_F(CSimilaritiesPanelTest, TheContextMenuOffersRetrieveAndDeleteForASelection)
{
    TemplateDocument({Match(0.93, "Ethanol", m_library), Match(0.95, "Methanol", m_library)});
    QMenu menu;
    // Nothing is selected yet, so Select All is the one enabled action.
    std::vector<QAction*> actions = m_pPanel->Table()->ContextActions(&menu);
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0]->text(), "Select All");
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[2]->isEnabled());
    actions[0]->trigger();
    // Two rows of seven cells each.
    EXPECT_EQ(m_pPanel->Table()->selectedItems().size(), 2 * 7);
    // The actions are fetched again because those from the first call were built for an empty
    // selection.
    actions = m_pPanel->Table()->ContextActions(&menu);
    EXPECT_EQ(actions[1]->text(), "Retrieve");
    EXPECT_TRUE(actions[1]->isEnabled());
    EXPECT_EQ(actions[2]->text(), "Delete");
    EXPECT_TRUE(actions[2]->isEnabled());
    CQueuedAnswers answers;
    answers.Queue("Cancel");
    // The menu leads to the same question as deleteClicked, with the count taken from the
    // selection.
    actions[2]->trigger();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "Delete 2 similarities?\n");
}
