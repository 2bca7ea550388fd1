// The question before closing a changed document, with its Save going
// through the save panel: after an export of each kind, closing and quitting
// end only once the program's own document holds the molecule.
#include "gui/document/QuorDoc.h"

#include "DocumentFixtures.h"
#include "FileContents.h"
#include "GuiTestSupport.h"
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "gui/dialogs/QuorFileDialog.h"
#include "gui/document/NativeSavePanel.h"
#include "gui/document/QuorSession.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>

#include <deque>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

constexpr const char* kCaffeine = "CN1C=NC2=C1C(=O)N(C(=O)N2C)C";

using PanelAction = std::function<void(CQuorFileDialog&)>;

// Answers the save question from one queue and the save panel from another;
// every other box (the reports of the exports) is confirmed with its default
// button.  Unasked answers fail the test.
class CCloseAnswers : public CModalAnswerer
{
public:
    // Installs itself for its own lifetime and remembers the answerer it replaces, so objects of
    // this class must be nested or follow one another, as the blocks in the tests do.
    CCloseAnswers() : m_pPrevious(GetModalAnswerer()) { SetModalAnswerer(this); }
    ~CCloseAnswers() override
    {
        SetModalAnswerer(m_pPrevious);
        // Answers left over are only noticed here, so a test's expectations about how often it is
        // asked are complete when this object goes out of scope.
        EXPECT_TRUE(m_questionAnswers.empty()) << "save questions not asked";
        EXPECT_TRUE(m_panels.empty()) << "save panels not shown";
    }
    CCloseAnswers(const CCloseAnswers&) = delete;
    CCloseAnswers& operator=(const CCloseAnswers&) = delete;

    void Question(const std::string& answer) { m_questionAnswers.push_back(answer); }
    void Panel(PanelAction action) { m_panels.push_back(std::move(action)); }
    const std::vector<std::string>& Questions() const { return m_questions; }
    const std::vector<std::string>& Reports() const { return m_reports; }

    void Answer(QDialog& dialog) override
    {
        // The save panel is told apart by its type; whatever remains has to be a message box.
        if (auto* pPanel = qobject_cast<CQuorFileDialog*>(&dialog)) {
            if (m_panels.empty()) {
                ADD_FAILURE() << "unexpected save panel";
                dialog.reject();
                return;
            }
            // The action is taken off the queue before it runs. Accepting the panel may bring up
            // another dialog and so enter Answer again, which must then find the next action and
            // not this one.
            const PanelAction action = std::move(m_panels.front());
            m_panels.pop_front();
            action(*pPanel);
            return;
        }
        auto* pBox = qobject_cast<QMessageBox*>(&dialog);
        if (pBox == nullptr) {
            ADD_FAILURE() << "unexpected dialog \"" << dialog.windowTitle().toStdString() << "\"";
            dialog.reject();
            return;
        }
        const std::string text = pBox->text().toStdString();
        // A box with both a Save and a Discard button counts as the save question; a message box
        // lacking either one is a report.
        if (pBox->button(QMessageBox::Save) == nullptr ||
            pBox->button(QMessageBox::Discard) == nullptr) {
            m_reports.push_back(text);
            pBox->defaultButton() != nullptr ? pBox->defaultButton()->click() : pBox->reject();
            return;
        }
        // Recorded before the queue is checked, so Questions() also lists a question that had no
        // answer waiting.
        m_questions.push_back(text);
        if (m_questionAnswers.empty()) {
            ADD_FAILURE() << "unexpected question \"" << text << "\"";
            pBox->button(QMessageBox::Cancel)->click();
            return;
        }
        const std::string answer = m_questionAnswers.front();
        m_questionAnswers.pop_front();
        // Button texts carry an ampersand for the keyboard shortcut, so "&Save" has to lose it
        // before it can match the answer "Save".
        for (QAbstractButton* pButton : pBox->buttons())
            if (pButton->text().remove(QLatin1Char('&')).toStdString() == answer) {
                pButton->click();
                return;
            }
        ADD_FAILURE() << "no button \"" << answer << "\"";
        pBox->reject();
    }

    std::optional<QString> AnswerPath(const QString& caption) override
    {
        // The tests here expect file names to be asked for through the save panel only, so this
        // way of asking counts as a failure.
        ADD_FAILURE() << "unexpected file question \"" << caption.toStdString() << "\"";
        return std::nullopt;
    }

private:
    CModalAnswerer* m_pPrevious = nullptr;
    std::deque<std::string> m_questionAnswers;
    std::deque<PanelAction> m_panels;
    std::vector<std::string> m_questions;
    std::vector<std::string> m_reports;
};

QComboBox* Formats(QFileDialog& dialog)
{
    // Looks the box up by its object name and gives null when the panel has no such child; Offered
    // and ExportAs each deal with that.
    return dialog.findChild<QComboBox*>(QStringLiteral("m_pFormat"));
}

// The format item (1-based) and the name the panel shows.
std::pair<int, std::string> Offered(QFileDialog& dialog)
{
    QComboBox* pFormats = Formats(dialog);
    auto* pName = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // Turns the 0-based index into the item number used in the export table: index 3 is item 4. A
    // missing box, or one with nothing selected (index -1), gives 0, which matches no item.
    return {pFormats != nullptr ? pFormats->currentIndex() + 1 : 0,
            pName != nullptr ? pName->text().toStdString() : std::string()};
}

// Picks the format item as a user would and confirms the name it makes.
void ExportAs(CQuorFileDialog& dialog, int item)
{
    QComboBox* pFormats = Formats(dialog);
    ASSERT_NE(pFormats, nullptr);
    pFormats->setCurrentIndex(item - 1);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so it is sent by hand. Item 13 becomes index 12 in both calls.
    emit pFormats->activated(item - 1);
    dialog.accept();
}

// What a molecule is, atom by atom: element, position and bonds.
struct CAtomRecord
{
    int m_element = 0;
    double m_xyz[3] = {0, 0, 0};
    double m_bondOrders = 0;
    // 0-based indices of the bonded atoms, in ascending order because Atoms scans them that way;
    // two lists can therefore be compared directly.
    std::vector<int> m_bonded;
};

std::vector<CAtomRecord> Atoms(const CMolecule& molecule)
{
    std::vector<CAtomRecord> atoms(static_cast<size_t>(molecule.NumberOfAtoms()));
    for (int i = 0; i < molecule.NumberOfAtoms(); ++i) {
        CAtomRecord& atom = atoms[static_cast<size_t>(i)];
        atom.m_element = molecule.GetAtomicNumber(i);
        molecule.GetAtomPosition(i, atom.m_xyz);
        atom.m_bondOrders = molecule.GetAtom(i)->BondOrderSum();
        // Tries every other atom, so a bond between atoms 0 and 1 is entered in the lists of both.
        for (int j = 0; j < molecule.NumberOfAtoms(); ++j)
            if (j != i && molecule.GetAtom(i)->IsBondedTo(molecule.GetAtom(j)))
                atom.m_bonded.push_back(j);
    }
    return atoms;
}

void ExpectSameAtoms(const std::vector<CAtomRecord>& read, const std::vector<CAtomRecord>& built)
{
    // Ends the comparison when the counts differ, so the loop cannot index past the shorter list.
    // Atoms are matched by index, which means that a file must also keep their order.
    ASSERT_EQ(read.size(), built.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE("atom " + std::to_string(i + 1));
        EXPECT_EQ(read[i].m_element, built[i].m_element);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(read[i].m_xyz[k], built[i].m_xyz[k], 1e-6);
        EXPECT_DOUBLE_EQ(read[i].m_bondOrders, built[i].m_bondOrders);
        EXPECT_EQ(read[i].m_bonded, built[i].m_bonded);
    }
}

// One kind of export: the panel's format item, with Alt held for the XYZ list.
struct CExportKind
{
    // 1-based, as Offered reports it and ExportAs expects it.
    int m_item;
    const char* m_extension;
    bool m_alternative = false;
};

// Items 1 and 4 are absent because they are the two document forms (see DocumentItem). Item 20
// stands twice, once plain and once with the alternative. The test relies on the two pictures
// being the items from 22 up.
const CExportKind kExports[] = {
    {3, ".qlst"}, {5, ".qxf"},  {8, ".qventry"}, {9, ".qvinput"}, {11, ".csd"},
    {12, ".mac"}, {13, ".mol"}, {14, ".mol2"},   {15, ".pdb"},    {16, ".sdf"},
    {17, ".skc"}, {18, ".tgf"}, {19, ".smiles"}, {20, ".xyz"},    {20, ".jxyz", true},
    {22, ".jpg"}, {23, ".png"},
};

// Each test runs once per document form. The fixture owns the session and points the global at it,
// and m_built carries the expected atoms from the step that makes a document to ExpectReopens.
class CSaveQuestionTest : public ::testing::TestWithParam<DocumentForm>
{
protected:
    CSaveQuestionTest() : m_saved(GetPreferences())
    {
        g_pSession = &m_session;
        // Reset before and after each test, but not between the export kinds inside one, so a
        // format chosen for one kind may still be set when the next begins.
        g_exportFormat = -1;
        GetPreferences().m_fileStyle = Directory() ? 1 : 0;
    }
    ~CSaveQuestionTest() override
    {
        // Documents are closed while the global session and the test's preferences are still in
        // place; only then are both put back.
        CloseAllDiscarding(m_session);
        GetPreferences() = m_saved;
        g_exportFormat = -1;
        g_pSession = nullptr;
    }

    bool Directory() const { return GetParam() == DocumentForm::Directory; }
    int DocumentItem() const { return Directory() ? 1 : 4; }
    std::string DocumentName(const std::string& stem) const
    {
        return stem + FormExtension(GetParam());
    }

    // An untitled document of the session holding caffeine built from SMILES,
    // with its panels starting in the folder.
    CQuorDoc& Caffeine(const std::string& folder)
    {
        // Set before any panel opens, since the tests look for the saved files in this folder.
        GetPreferences().m_defaultDirectory = folder;
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        pDocument->m_name = "Quorvat";
        CMolecule* pMolecule = pDocument->NewMolecule(-1, "caffeine", true);
        EXPECT_EQ(pMolecule->ReadSmiles(kCaffeine, ""), "");
        // Closing asks only about a changed document, so without this the question would not come.
        pDocument->m_changed = true;
        m_built = Atoms(*pMolecule);
        return *pDocument;
    }

    // Save As in the export's format, through the panel.
    void Export(CQuorDoc& document, const CExportKind& kind)
    {
        // Local to this call: on return its destructor checks that the panel was shown and puts
        // the previous answerer back before the caller installs its own.
        CCloseAnswers answers;
        answers.Panel([&](CQuorFileDialog& dialog) { ExportAs(dialog, kind.m_item); });
        EXPECT_EQ(RunNativeSavePanel(&document, kSavePanelSaveAs, "", kind.m_alternative), 1);
        // An export must not count as saving: the document stays changed and without a path, which
        // is what makes the later close ask.
        EXPECT_TRUE(document.m_changed);
        EXPECT_TRUE(document.m_pathStem.empty());
    }

    // Closes the current document (close) or all of them (quit).
    bool Close(bool quit) { return quit ? m_session.CloseAll() : m_session.CloseCurrent(); }

    // The document saved at the path holds the molecule built.
    void ExpectReopens(const std::string& path)
    {
        // A separate document outside the session, so the atoms come from the file and not from
        // anything still open.
        CQuorDoc reopened;
        ASSERT_TRUE(reopened.Open(path)) << path;
        ASSERT_EQ(reopened.MoleculeCount(), 1);
        ExpectSameAtoms(Atoms(*reopened.GetMolecule(0)), m_built);
        reopened.CloseStorage();
    }

    // Declared first, so it is set up before the session and outlives it.
    CConfigHomeGuard m_config;
    CQuorSession m_session;
    CPreferences m_saved;
    std::vector<CAtomRecord> m_built;
};

} // namespace

TEST_P(CSaveQuestionTest, AfterAnExportOnlyADocumentSaveEndsTheQuestion)
{
    // With the compound form row 0 gives 0 % 2, a close; with the directory form it gives 1 % 2, a
    // quit. Over both forms each kind is thus both closed and quit.
    int row = 0;
    for (const CExportKind& kind : kExports) {
        // Close and quit take turns, the other way round in the other form.
        const bool quit = (row++ + (Directory() ? 1 : 0)) % 2 == 1;
        SCOPED_TRACE(std::string(kind.m_extension) + (quit ? " then quit" : " then close"));
        // A new folder for each kind, so a file left by an earlier one cannot satisfy the checks.
        CTempDir folder;
        // The reference is good only until Close below, which removes the document from the
        // session.
        CQuorDoc& document = Caffeine(folder.Path());
        Export(document, kind);
        // The pictures of the view need the main window, which this test has not.
        const std::string exported = folder / ("Quorvat" + std::string(kind.m_extension));
        if (kind.m_item < 22)
            EXPECT_TRUE(fs::exists(exported)) << exported;

        CCloseAnswers answers;
        std::vector<std::pair<int, std::string>> offered;
        // The first Save exports again; the question comes back and its
        // second Save keeps the document.
        answers.Question("Save");
        answers.Panel([&](CQuorFileDialog& dialog) {
            // Read before ExportAs changes the format, so it records what the panel opened with.
            offered.push_back(Offered(dialog));
            ExportAs(dialog, kind.m_item);
        });
        answers.Question("Save");
        answers.Panel([&](CQuorFileDialog& dialog) {
            offered.push_back(Offered(dialog));
            dialog.accept();
        });
        EXPECT_TRUE(Close(quit));
        EXPECT_EQ(m_session.Count(), 0);
        const std::string asked = "Do you want to save document \"Quorvat\"?\n";
        EXPECT_EQ(answers.Questions(), (std::vector<std::string>{asked, asked}));
        const std::pair<int, std::string> documentForm = {DocumentItem(), DocumentName("Quorvat")};
        // Both panels must open on the document form, item 1 or 4, although an export was chosen
        // just before each of them.
        EXPECT_EQ(offered, (std::vector<std::pair<int, std::string>>{documentForm, documentForm}));
        ExpectReopens(folder / DocumentName("Quorvat"));
    }
}

TEST_P(CSaveQuestionTest, AnExportOrACancelAtTheQuestionKeepsTheProgramOpen)
{
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "close");
        CTempDir folder;
        CQuorDoc& document = Caffeine(folder.Path());
        Export(document, {15, ".pdb"});
        {
            CCloseAnswers answers;
            answers.Question("Save");
            answers.Panel([](CQuorFileDialog& dialog) { ExportAs(dialog, 13); });
            // The .mol export leaves the document changed, so the question returns; Cancel then
            // makes Close report false.
            answers.Question("Cancel");
            EXPECT_FALSE(Close(quit));
            EXPECT_EQ(answers.Questions().size(), 2u);
        }
        {
            // A cancelled panel keeps everything as it was.
            CCloseAnswers answers;
            // Only one answer is queued: a cancelled panel has to end the closing, and a second
            // question would fail as unexpected.
            answers.Question("Save");
            answers.Panel([](CQuorFileDialog& dialog) { dialog.reject(); });
            EXPECT_FALSE(Close(quit));
        }
        // Stops here if the document is gone, because the next line uses the reference to it.
        ASSERT_EQ(m_session.Count(), 1);
        EXPECT_TRUE(document.m_changed);
        EXPECT_TRUE(fs::exists(folder / "Quorvat.mol"));
        EXPECT_FALSE(fs::exists(folder / DocumentName("Quorvat")));
        // Empties the session, so the quit round starts with its own document alone.
        CloseAllDiscarding(m_session);
    }
}

TEST_P(CSaveQuestionTest, ADocumentReadFromAForeignFileIsSavedAsADocument)
{
    for (const CExportKind& kind : {CExportKind{15, ".pdb"}, CExportKind{13, ".mol"},
                                    CExportKind{16, ".sdf"}, CExportKind{3, ".qlst"}}) {
        SCOPED_TRACE(kind.m_extension);
        CTempDir folder;
        Export(Caffeine(folder.Path()), kind);
        CloseAllDiscarding(m_session);
        const std::string foreign = folder / ("Quorvat" + std::string(kind.m_extension));
        // A path that is not a regular file gives an empty text, and the comparison after saving
        // is then skipped.
        const std::string before = fs::is_regular_file(foreign) ? ReadFileText(foreign) : "";
        ASSERT_TRUE(m_session.OpenFile(foreign));
        CQuorDoc* pDocument = CQuorSession::CurrentDocument();
        ASSERT_NE(pDocument, nullptr);
        // Expected atoms are now those read from the foreign file. Its format may round positions,
        // as PDB does to three decimals, and the built ones would then miss the 1e-6 tolerance.
        m_built = Atoms(*pDocument->GetMolecule(0));
        pDocument->m_changed = true;

        CCloseAnswers answers;
        std::pair<int, std::string> offered;
        answers.Question("Save");
        answers.Panel([&](CQuorFileDialog& dialog) {
            offered = Offered(dialog);
            dialog.accept();
        });
        EXPECT_TRUE(m_session.CloseCurrent());
        // The name keeps the foreign file's stem but takes the document extension, so the save
        // goes to a new path.
        EXPECT_EQ(offered, std::make_pair(DocumentItem(), DocumentName("Quorvat")));
        // The foreign file is left as it was.
        if (!before.empty())
            EXPECT_EQ(ReadFileText(foreign), before);
        ExpectReopens(folder / DocumentName("Quorvat"));
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, CSaveQuestionTest,
                         ::testing::Values(DocumentForm::Directory, DocumentForm::Compound),
                         FormName);
