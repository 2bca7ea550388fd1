/*
 * Runs the save dialog through its widgets and checks what it offers, what it asks afterwards and
 * what is left on disk. Answers are taken in the order queued: the dialog's action first, then the
 * buttons for the messages that follow, and Asked() lists the dialogs shown in the same order, the
 * save dialog at index 0. The tests share global state with the program, namely the session, the
 * preferences and g_exportFormat, which the fixture sets before a test and resets after it.
 * Documents are closed before they are opened a second time to inspect the result.
 */
#include "gui/document/NativeSavePanel.h"

#include "DocumentFixtures.h"
#include "FileContents.h"
#include "GuiTestSupport.h"
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Directory.h"
#include "core/storage/Preferences.h"
#include "core/storage/StagedStorage.h"
#include "gui/dialogs/QuorFileDialog.h"
#include "gui/document/NativeOpenDialog.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/document/SaveDocument.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <filesystem>

namespace {

class CNativeSavePanelTest : public ::testing::Test
{
protected:
    // The copy of the preferences is taken in the initializer list, before the body changes them;
    // the destructor writes the whole copy back, which also undoes what a dialog stored, such as
    // the JPEG quality.
    CNativeSavePanelTest() : m_saved(GetPreferences())
    {
        g_pSession = &m_session;
        // With -1 no format counts as chosen yet, so the dialog falls back on m_fileStyle; here 1,
        // the directory form.
        g_exportFormat = -1;
        GetPreferences().m_defaultDirectory = m_dir.Path();
        GetPreferences().m_fileStyle = 1;
        m_document.m_name = "Water";
    }
    ~CNativeSavePanelTest() override
    {
        GetPreferences() = m_saved;
        g_exportFormat = -1;
        g_pSession = nullptr;
    }

    // One run of the dialog: the action looks at it and finishes it.
    int Run(std::function<void(CQuorFileDialog&)> action, CQuorDoc* pDocument = nullptr,
            bool optionKey = false)
    {
        // This queues the action when Run is called, so an answer queued before Run would stand
        // ahead of the dialog. Tests therefore queue the "OK" for a later message inside the
        // action. The cast is unchecked: the first dialog to appear must be the save dialog.
        m_answers.QueueAction(
            [action](QDialog& dialog) { action(static_cast<CQuorFileDialog&>(dialog)); });
        return RunNativeSavePanel(pDocument ? pDocument : &m_document, kSavePanelSaveAs, "",
                                  optionKey);
    }

    // Adds a water molecule as the document's focus.
    CMolecule& AddWater(CQuorDoc& document)
    {
        CMolecule* pMolecule = document.NewMolecule(-1, "water", true);
        ReadXyz(*pMolecule, kWaterXyz);
        return *pMolecule;
    }

    // Destruction runs from the bottom up, so the document and the session are gone before the
    // temporary folder that holds their files.
    CConfigHomeGuard m_config;
    CTempDir m_dir;
    CQueuedAnswers m_answers;
    CQuorSession m_session;
    CQuorDoc m_document;
    CPreferences m_saved;
};

constexpr const char* kNoMolecules = "This document contains no molecules.\n";

QLineEdit* NameField(QFileDialog& dialog)
{
    // The name Qt gives the line edit inside its own widget-based file dialog; a platform dialog
    // would have no such child.
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QComboBox* Formats(QFileDialog& dialog)
{
    // Null when the dialog offers no choice of format, which the conversion of loose files relies
    // on below.
    return dialog.findChild<QComboBox*>(QStringLiteral("m_pFormat"));
}

// Picks the format item (1-based) as a user would.
void ChooseFormat(QFileDialog& dialog, int item)
{
    // Items count from 1 and combo box indexes from 0, so item 16 is index 15. The activated
    // signal is emitted separately because setCurrentIndex does not send it, and the name field's
    // extension is expected to follow the choice.
    QComboBox* pFormats = Formats(dialog);
    ASSERT_NE(pFormats, nullptr);
    pFormats->setCurrentIndex(item - 1);
    emit pFormats->activated(item - 1);
}

// Chooses the name as a user would: a name typed over a selection replaces it.
void Type(QFileDialog& dialog, const std::string& name)
{
    dialog.selectFile(QString::fromStdString(name));
}

} // namespace

TEST_F(CNativeSavePanelTest, FirstSaveAsOffersTheDocumentFormOfFileStyle)
{
    // Style 1 leads to item 1 and ".quordir", style 0 to item 4 and ".quorvat"; the name in front
    // comes from the document's m_name.
    const struct
    {
        int fileStyle;
        int item;
        const char* name;
    } cases[] = {{1, 1, "Water.quordir"}, {0, 4, "Water.quorvat"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for both cases, since a remembered format would take precedence over the file
        // style.
        g_exportFormat = -1;
        GetPreferences().m_fileStyle = c.fileStyle;
        int item = 0;
        QString name;
        // Item and name are copied out while the dialog exists and compared after it has returned.
        // Rejecting it gives kUserCanceledErr.
        EXPECT_EQ(Run([&](CQuorFileDialog& dialog) {
                      item = Formats(dialog)->currentIndex() + 1;
                      name = NameField(dialog)->text();
                      dialog.reject();
                  }),
                  kUserCanceledErr);
        EXPECT_EQ(item, c.item);
        EXPECT_EQ(name.toStdString(), c.name);
    }
}

TEST_F(CNativeSavePanelTest, TheNextSaveAsOffersTheFormatChosenLast)
{
    EXPECT_EQ(Run([this](CQuorFileDialog& dialog) {
                  ChooseFormat(dialog, 16);
                  // The extension changes as soon as the format is picked, before the dialog is
                  // accepted.
                  EXPECT_EQ(NameField(dialog)->text(), "Water.sdf");
                  dialog.accept();
                  m_answers.Queue("OK");
              }),
              1);
    // Two entries: the save dialog itself and the message that there was nothing to write. The run
    // still returns 1, and the format is remembered although no file came of it.
    ASSERT_EQ(m_answers.Asked().size(), 2u);
    EXPECT_EQ(m_answers.Asked()[1].m_text, kNoMolecules);
    EXPECT_EQ(g_exportFormat, 16);
    QString name;
    EXPECT_EQ(Run([&](CQuorFileDialog& dialog) {
                  name = NameField(dialog)->text();
                  dialog.reject();
              }),
              kUserCanceledErr);
    EXPECT_EQ(name, "Water.sdf");
}

TEST_F(CNativeSavePanelTest, Mol2OffersOnlyTheChargesTheMoleculeHas)
{
    CMolecule& water = AddWater(m_document);
    // Two kinds of charge are set on one atom, which is enough for both to be offered and for the
    // remaining kinds to be left out.
    water.GetAtom(0)->EditExtras().m_mullikenCharge = -0.6;
    water.GetAtom(0)->EditExtras().m_naturalCharge = -0.8;
    QStringList offered;
    EXPECT_EQ(Run([&](CQuorFileDialog& dialog) {
                  auto* pCharges = dialog.findChild<QComboBox*>(QStringLiteral("m_pCharges"));
                  // The box exists from the start and is merely hidden until item 14 is picked, so
                  // it can be looked up once and checked before and after.
                  EXPECT_TRUE(pCharges->isHidden());
                  ChooseFormat(dialog, 14);
                  EXPECT_FALSE(pCharges->isHidden());
                  EXPECT_EQ(NameField(dialog)->text(), "Water.mol2");
                  for (int i = 0; i < pCharges->count(); ++i)
                      offered << pCharges->itemText(i);
                  pCharges->setCurrentIndex(1);
                  dialog.accept();
                  m_answers.Queue("OK");
              }),
              1);
    EXPECT_EQ(offered, QStringList({"Mulliken", "Natural"}));
    // The stored number is that of the charge kind and not its place in the shortened list:
    // "Natural" stands at index 1 here but is stored as 3. Storing the index would pick another
    // kind for a molecule with other charges.
    EXPECT_EQ(GetPreferences().m_mol2Charges, 3);
    // Exporting must leave the preferred document form alone.
    EXPECT_EQ(GetPreferences().m_fileStyle, 1);
}

TEST_F(CNativeSavePanelTest, JpegShowsTheQualityAndStoresIt)
{
    EXPECT_EQ(Run([this](CQuorFileDialog& dialog) {
                  auto* pQuality = dialog.findChild<QSpinBox*>(QStringLiteral("m_pQuality"));
                  auto* pLabel = dialog.findChild<QLabel*>(QStringLiteral("m_pQualityLabel"));
                  EXPECT_TRUE(pQuality->isHidden());
                  ChooseFormat(dialog, 22);
                  EXPECT_FALSE(pQuality->isHidden());
                  EXPECT_FALSE(pLabel->isHidden());
                  // Set before the dialog is accepted; the preference is compared after the run
                  // has returned.
                  pQuality->setValue(55);
                  dialog.accept();
                  m_answers.Queue("OK");
              }),
              1);
    EXPECT_EQ(GetPreferences().m_jpegQuality, 55);
}

TEST_F(CNativeSavePanelTest, AltOffersTheXyzList)
{
    AddWater(m_document);
    QString label;
    EXPECT_EQ(Run(
                  [&](CQuorFileDialog& dialog) {
                      // Index 19 is item 20, the one picked on the next line. Its label is read
                      // while the dialog is open.
                      label = Formats(dialog)->itemText(19);
                      ChooseFormat(dialog, 20);
                      EXPECT_EQ(NameField(dialog)->text(), "Water.jxyz");
                      dialog.accept();
                      m_answers.Queue("OK");
                  },
                  &m_document, true),
              1);
    EXPECT_EQ(label, "JMol XYZ List");
    EXPECT_TRUE(std::filesystem::is_regular_file(m_dir / "Water.jxyz"));
}

TEST_F(CNativeSavePanelTest, ANameTypedWithoutItsExtensionTakesTheChosenFormats)
{
    AddWater(m_document);
    EXPECT_EQ(Run([this](CQuorFileDialog& dialog) {
                  ChooseFormat(dialog, 15);
                  Type(dialog, "typed");
                  dialog.accept();
                  m_answers.Queue("OK");
              }),
              1);
    EXPECT_TRUE(std::filesystem::is_regular_file(m_dir / "typed.pdb"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "typed"));
    // The extension has to be added before the file type is worked out from the name; a bare
    // "typed" would otherwise bring up this message.
    for (const auto& asked : m_answers.Asked())
        EXPECT_EQ(asked.m_text.find("Unknown file type"), std::string::npos) << asked.m_text;

    // These paths are not touched on disk; the function works on the text. In "/d/v1.2" the ".2"
    // is no known extension, so ".mol2" is appended, and the dot in "/d.x/water" belongs to the
    // folder and does not count. A known extension wins over the chosen item, whatever its case:
    // "/d/water.PDB" stays as it is with item 13. The third column asks for the alternative
    // format, which gives item 20 its ".jxyz".
    const struct
    {
        const char* typed;
        int item;
        bool alternative;
        const char* written;
    } cases[] = {
        {"/d/water", 13, false, "/d/water.mol"},
        {"/d/v1.2", 14, false, "/d/v1.2.mol2"},
        {"/d.x/water", 20, true, "/d.x/water.jxyz"},
        {"/d/water", 1, false, "/d/water.quordir"},
        // A name with an extension some save writes by keeps it.
        {"/d/water.PDB", 13, false, "/d/water.PDB"},
        {"/d/water.sdf", 15, false, "/d/water.sdf"},
        {"/d/water.txt", 15, false, "/d/water.txt"},
        {"/d/view.bmp", 22, false, "/d/view.bmp"},
        {"/d/list.jxyz", 20, false, "/d/list.jxyz"},
        // Either extension of a format keeps (SMILES: ".smi" and ".smiles").
        {"/d/list.smi", 19, false, "/d/list.smi"},
        {"/d/list.SMILES", 19, false, "/d/list.SMILES"},
        {"/d/list", 19, false, "/d/list.smiles"},
        {"/d/water.mo2", 14, false, "/d/water.mo2"},
        // No format to take an extension from.
        {"/d/water", 2, false, "/d/water"},
        {"/d/water", 0, false, "/d/water"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " item " + std::to_string(c.item));
        EXPECT_EQ(WithChosenExtension(c.typed, c.item, c.alternative), c.written);
    }
}

TEST_F(CNativeSavePanelTest, FormatsWithoutAWriterAreShownDisabled)
{
    Run([](CQuorFileDialog& dialog) {
        QComboBox* pFormats = Formats(dialog);
        EXPECT_EQ(pFormats->count(), 23);
        // The combo box keeps an item's flags under the role Qt::UserRole - 1, so the enabled bit
        // is read from there. The numbers are 1-based items and are reduced by one for the index.
        for (int item : {6, 7, 2, 10, 21}) {
            SCOPED_TRACE(item);
            EXPECT_FALSE(pFormats->itemData(item - 1, Qt::UserRole - 1).toInt() &
                         Qt::ItemIsEnabled);
        }
        // Index 15 is item 16, the SD format, as a counter-check that not everything is disabled.
        EXPECT_TRUE(pFormats->itemData(15, Qt::UserRole - 1).toInt() & Qt::ItemIsEnabled);
        dialog.reject();
    });
}

TEST_F(CNativeSavePanelTest, RefusedTargetsSayWhyAndBringTheDialogBack)
{
    std::filesystem::create_directory(m_dir / "Pictures");
    const std::string open = m_dir / "Open.quordir";
    WriteDocument(open, DocumentForm::Directory, {{"M0001"}});
    // Opened in the session, so that this path is refused for being open; the two Busy documents
    // are refused for a calculation in progress, which the last argument of WriteDocument sets up.
    ASSERT_TRUE(m_session.OpenFile(open));
    WriteDocument(m_dir / "Busy.quordir", DocumentForm::Directory, {{"M0001"}}, true);
    WriteDocument(m_dir / "Busy.quorvat", DocumentForm::Compound, {{"M0001"}}, true);
    const struct
    {
        const char* name;
        const char* message;
    } cases[] = {
        {"Pictures", "The name \"Pictures\" is already in use by a folder."},
        {"Open.quordir", "\"Open.quordir\" is a Quorvat document already open, and cannot be "
                         "overwritten."},
        {"Busy.quordir", "\"Busy.quordir\" is a Quorvat document with a calculation in progress, "
                         "and cannot be overwritten."},
        {"Busy.quorvat", "\"Busy.quorvat\" is a Quorvat document with a calculation in progress, "
                         "and cannot be overwritten."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A queue for each case, so that Asked() starts empty and the count of three below holds.
        // Run would use the fixture's queue, which is why the panel is called directly.
        CQueuedAnswers answers;
        answers.QueueAction([&](QDialog& dialog) {
            Type(static_cast<QFileDialog&>(dialog), c.name);
            dialog.accept();
        });
        answers.Queue("OK");
        answers.QueueAction([](QDialog& dialog) { dialog.reject(); });
        EXPECT_EQ(RunNativeSavePanel(&m_document, kSavePanelSaveAs, "", false), kUserCanceledErr);
        // The dialog, the message and the dialog once more. The second dialog is rejected, hence
        // the canceled result, and no question about replacing comes in between.
        ASSERT_EQ(answers.Asked().size(), 3u);
        EXPECT_EQ(answers.Asked()[1].m_text, c.message);
        EXPECT_EQ(answers.Asked()[1].m_buttons, std::vector<std::string>{"OK"});
    }
}

TEST_F(CNativeSavePanelTest, ADocumentSavesOverItselfWithoutAQuestion)
{
    for (DocumentForm form : {DocumentForm::Directory, DocumentForm::Compound}) {
        const std::string path = m_dir / (std::string("Own") + FormExtension(form));
        SCOPED_TRACE(path);
        WriteDocument(path, form, {{"M0001"}});
        ASSERT_TRUE(m_session.OpenFile(path));
        CQuorDoc* pOwn = CQuorSession::CurrentDocument();
        // A change made after opening, so that the value read back below proves the save wrote to
        // the file.
        pOwn->m_globalCalc = 0;
        EXPECT_EQ(Run(
                      [&](CQuorFileDialog& dialog) {
                          // Cuts off the folder and its slash, leaving the bare name such as
                          // "Own.quordir". Run has queued an answer for the dialog alone; a
                          // question about replacing would find none.
                          Type(dialog, path.substr(m_dir.Path().size() + 1));
                          dialog.accept();
                      },
                      pOwn),
                  1);
        EXPECT_EQ(pOwn->StoredPath(), path);
        CQuorDoc reopened;
        // The storage is released first, so that the second document reads what is on disk and
        // does not meet one still held open.
        pOwn->CloseStorage();
        ASSERT_TRUE(reopened.Open(path));
        EXPECT_EQ(reopened.m_globalCalc, 0);
        EXPECT_EQ(reopened.MoleculeCount(), 1);
    }
}

TEST_F(CNativeSavePanelTest, AStoredDocumentIsCopiedBeforeItIsSavedUnderANewName)
{
    const std::string path = m_dir / "First.quordir";
    WriteDocument(path, DocumentForm::Directory, {{"M0001"}});
    ASSERT_TRUE(m_session.OpenFile(path));
    const std::string copy = m_dir / "Second.quordir";
    EXPECT_EQ(Run(
                  [&](CQuorFileDialog& dialog) {
                      Type(dialog, "Second.quordir");
                      dialog.accept();
                  },
                  CQuorSession::CurrentDocument()),
              1);
    // The document moves on to the copy, while the checks below find the original complete, with
    // its M0001, under the old name.
    EXPECT_EQ(CQuorSession::CurrentDocument()->StoredPath(), copy);
    EXPECT_TRUE(IsDirectoryDocument(copy));
    EXPECT_TRUE(IsDataDirectory(copy + "/M0001"));
    EXPECT_TRUE(IsDirectoryDocument(path));
    EXPECT_TRUE(IsDataDirectory(path + "/M0001"));
}

TEST_F(CNativeSavePanelTest, AReplacedItemGoesOnlyWhenTheSaveSucceeded)
{
    // An export with nothing to write removes the old item; one that writes
    // puts the new file in its place.
    const std::string exported = "Water exported to " + (m_dir / "Water.sdf") + "\n";
    // Both cases return 1; what differs is the message and whether a file is left. An empty
    // document counts as a finished export, so the old file goes although nothing replaces it.
    const struct
    {
        bool withMolecule;
        int result;
        std::string message;
    } cases[] = {{false, 1, kNoMolecules}, {true, 1, exported}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        CQuorDoc document;
        document.m_name = "Water";
        if (c.withMolecule)
            AddWater(document);
        const std::string target = m_dir / "Water.sdf";
        WriteFileText(target, "old");
        CQueuedAnswers answers;
        answers.QueueAction([](QDialog& dialog) {
            Type(static_cast<QFileDialog&>(dialog), "Water.sdf");
            dialog.accept();
        });
        // The first "OK" agrees to replace the file, the second dismisses the closing message.
        answers.Queue("OK");
        answers.Queue("OK");
        EXPECT_EQ(RunNativeSavePanel(&document, kSavePanelSaveAs, "", false), c.result);
        ASSERT_EQ(answers.Asked().size(), 3u);
        EXPECT_EQ(answers.Asked()[1].m_text,
                  "An item named \"Water.sdf\" already exists in this location. Do you want to "
                  "replace it with the one you are saving?");
        EXPECT_EQ(answers.Asked()[2].m_text, c.message);
        EXPECT_EQ(std::filesystem::exists(target), c.withMolecule);
        if (c.withMolecule) {
            // The file exists in this case before and after, so its content has to show that it is
            // the new one.
            EXPECT_NE(ReadFileText(target), "old");
        }
        // Nothing is left aside.
        int entries = 0;
        // Counts what lies in the folder, so an old file moved aside or an unfinished new one
        // would raise the number above the expected 1 or 0.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
            ++entries;
        EXPECT_EQ(entries, c.withMolecule ? 1 : 0);
        // Empties the folder, since the next case's count assumes nothing else is there. With no
        // file present, remove does nothing and reports no error.
        std::filesystem::remove(target);
    }
}

TEST_F(CNativeSavePanelTest, ADocumentReplacesAnotherInOneStep)
{
    for (DocumentForm form : {DocumentForm::Directory, DocumentForm::Compound}) {
        const std::string target = m_dir / (std::string("Water") + FormExtension(form));
        SCOPED_TRACE(target);
        // Matches the preferred form to the target, so the dialog starts out in the format whose
        // extension the typed name has.
        GetPreferences().m_fileStyle = form == DocumentForm::Directory ? 1 : 0;
        // Two molecules in the old document against one in the new: the count of 1 after reopening
        // shows that the old one was replaced and not merged.
        WriteDocument(target, form, {{"M0001"}, {"M0002"}});
        CQuorDoc document;
        document.m_name = "Water";
        AddWater(document);
        CQueuedAnswers answers;
        answers.QueueAction([&](QDialog& dialog) {
            Type(static_cast<QFileDialog&>(dialog), target.substr(m_dir.Path().size() + 1));
            dialog.accept();
        });
        answers.Queue("OK");
        EXPECT_EQ(RunNativeSavePanel(&document, kSavePanelSaveAs, "", false), 1);
        document.CloseStorage();
        CQuorDoc reopened;
        ASSERT_TRUE(reopened.Open(target));
        EXPECT_EQ(reopened.MoleculeCount(), 1);
        reopened.CloseStorage();
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
            ++entries;
        EXPECT_EQ(entries, 1);
        // The target is a folder in the first round and a file in the second. It must be gone
        // before the next round, whose count of entries expects a single one.
        ASSERT_TRUE(RemovePathTree(target));
    }
}

TEST_F(CNativeSavePanelTest, ADocumentFolderIsOfferedAndChosenLikeAFile)
{
    const std::string path = m_dir / "First.quordir";
    WriteDocument(path, DocumentForm::Directory, {{"M0001"}});
    WriteDocument(m_dir / "Other.quordir", DocumentForm::Directory, {{"M0001"}});
    ASSERT_TRUE(m_session.OpenFile(path));
    const QString folder = QString::fromStdString(m_dir.Path());
    m_answers.QueueAction([&](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        // Lets pending events run before the name field is read.
        QApplication::processEvents();
        EXPECT_EQ(NameField(files)->text(), "First.quordir");
        auto* pButtons = files.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        // The name in the field is a folder on disk, yet the button must keep offering to save and
        // not to enter that folder.
        EXPECT_EQ(pButtons->button(QDialogButtonBox::Save)->text(), "&Save");
        // Another document folder activated in the list is the target.
        auto* pList = files.findChild<QListView*>(QStringLiteral("listView"));
        auto* pModel = qobject_cast<QFileSystemModel*>(pList->model());
        const QString other = folder + "/Other.quordir";
        // The file system model fills in the background, so the folder has no valid index until it
        // has been listed; the wait gives up after Qt's default time.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pModel->index(other).isValid(); }));
        // Activating a folder would normally enter it. Here it has to finish the dialog with the
        // folder as the target, which is why the action makes no accept call.
        emit pList->activated(pModel->index(other));
    });
    m_answers.Queue("Cancel");
    m_answers.QueueAction([&](QDialog& dialog) {
        // Still the parent folder: the dialog that comes back after "Cancel" has not moved into
        // Other.quordir.
        EXPECT_EQ(static_cast<QFileDialog&>(dialog).directory().absolutePath(), folder);
        dialog.reject();
    });
    EXPECT_EQ(RunNativeSavePanel(CQuorSession::CurrentDocument(), kSavePanelSaveAs, "", false),
              kUserCanceledErr);
    ASSERT_EQ(m_answers.Asked().size(), 3u);
    EXPECT_EQ(m_answers.Asked()[1].m_text,
              "An item named \"Other.quordir\" already exists in this location. Do you want to "
              "replace it with the one you are saving?");
    EXPECT_TRUE(IsDataDirectory(m_dir / "Other.quordir/M0001"));
}

TEST_F(CNativeSavePanelTest, DecliningToReplaceBringsTheDialogBack)
{
    WriteFileText(m_dir / "Water.sdf", "old");
    m_answers.QueueAction([](QDialog& dialog) {
        Type(static_cast<QFileDialog&>(dialog), "Water.sdf");
        dialog.accept();
    });
    m_answers.Queue("Cancel");
    // Answers the dialog that returns after "Cancel"; rejecting it ends the run with the file
    // unchanged.
    m_answers.QueueAction([](QDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(RunNativeSavePanel(&m_document, kSavePanelSaveAs, "", false), kUserCanceledErr);
    EXPECT_EQ(ReadFileText(m_dir / "Water.sdf"), "old");
}

TEST_F(CNativeSavePanelTest, LooseFilesConvertedThroughTheDialogOpenAsANewDocument)
{
    const std::string source = m_dir / "water.qvinput";
    WriteFileText(source, "input\n");
    // Answers the message that comes before the save dialog. OpenFile runs the whole sequence
    // itself, so every answer has to be queued before it is called.
    m_answers.Queue("OK");
    QString offered;
    m_answers.QueueAction([&](QDialog& dialog) {
        auto& fileDialog = static_cast<QFileDialog&>(dialog);
        offered = NameField(fileDialog)->text();
        // This dialog has no format box; the offered name already carries ".quordir".
        EXPECT_EQ(Formats(fileDialog), nullptr);
        dialog.accept();
    });
    EXPECT_TRUE(m_session.OpenFile(source));
    EXPECT_EQ(offered, "water.quordir");
    ASSERT_EQ(m_session.Count(), 1);
    EXPECT_EQ(CQuorSession::CurrentDocument()->StoredPath(), m_dir / "water.quordir");
    // The loose file's text arrives as "input" in the folder M001 of the new document.
    EXPECT_EQ(ReadFileText(m_dir / "water.quordir/M001/input"), "input\n");
}

TEST_F(CNativeSavePanelTest, PanelsOfANewDocumentStartInTheFolderLastUsed)
{
    const std::string opened = m_dir / "opened";
    const std::string saved = m_dir / "saved";
    std::filesystem::create_directories(opened);
    std::filesystem::create_directories(saved);
    WriteDocument(opened + "/Old.quordir", DocumentForm::Directory, {{"M0001"}});
    auto startsIn = [](QFileDialog& dialog) {
        return dialog.directory().absolutePath().toStdString();
    };
    // An untitled document's save panel starts where the last open went.
    m_answers.QueueAction([&](QDialog& dialog) {
        auto& panel = static_cast<QFileDialog&>(dialog);
        EXPECT_EQ(startsIn(panel), m_dir.Path());
        panel.setDirectory(QString::fromStdString(opened));
        panel.selectFile(QStringLiteral("Old.quordir"));
        dialog.accept();
    });
    EXPECT_EQ(RunNativeOpenDialog(nullptr), 0);
    ASSERT_EQ(m_session.Count(), 1);
    std::string shown;
    EXPECT_EQ(Run([&](CQuorFileDialog& dialog) {
                  shown = startsIn(dialog);
                  // A full path, so this save also changes the folder: the panel started in opened
                  // and the document goes to saved.
                  Type(dialog, saved + "/Water.quordir");
                  dialog.accept();
              }),
              1);
    EXPECT_EQ(shown, opened);
    // The next untitled document's panels start where that save went; a
    // document with a folder of its own keeps to it.
    CQuorDoc next;
    // A second new document is needed because m_document now has a stored path and so a folder of
    // its own.
    next.m_name = "Next";
    EXPECT_EQ(Run(
                  [&](CQuorFileDialog& dialog) {
                      shown = startsIn(dialog);
                      dialog.reject();
                  },
                  &next),
              kUserCanceledErr);
    EXPECT_EQ(shown, saved);
    // Document 0 is Old.quordir, so its panel starts in opened although the last save went to
    // saved.
    EXPECT_EQ(Run(
                  [&](CQuorFileDialog& dialog) {
                      shown = startsIn(dialog);
                      dialog.reject();
                  },
                  m_session.GetDocument(0)),
              kUserCanceledErr);
    EXPECT_EQ(shown, opened);
    m_answers.QueueAction([&](QDialog& dialog) {
        shown = startsIn(static_cast<QFileDialog&>(dialog));
        dialog.reject();
    });
    // Open and save panels share the remembered folder. The canceled panel of document 0 was
    // showing opened, and that must not have replaced saved.
    EXPECT_EQ(RunNativeOpenDialog(nullptr), 0);
    EXPECT_EQ(shown, saved);
}
