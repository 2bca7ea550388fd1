#include "gui/shell/NativeSavePanel.h"

#include "DocumentFixtures.h"
#include "FileContents.h"
#include "GuiTestSupport.h"
#include "core/model/Center.h"
#include "core/model/Molecule.h"
#include "core/storage/Directory.h"
#include "core/storage/Preferences.h"
#include "gui/shell/QuorDoc.h"
#include "gui/shell/QuorFileDialog.h"
#include "gui/shell/QuorSession.h"
#include "gui/shell/SaveStandIns.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <filesystem>

namespace {

// What the save stand-in was asked to do.
struct CSaveCall
{
    std::string m_path;
    // Taken at the moment of the save. It is true where the panel has put a copy at the path
    // first, and false where it has moved an old item out of the way.
    bool m_targetExisted = false;
};

class CNativeSavePanelTest : public ::testing::Test
{
protected:
    // The preferences are copied in the initialiser list, before the body changes them, so that
    // the destructor can put them back.
    CNativeSavePanelTest() : m_saved(GetPreferences())
    {
        g_pSession = &m_session;
        // With -1 no format has been chosen yet, and the file style in the preferences decides
        // what is offered.
        g_exportFormat = -1;
        GetPreferences().m_defaultDirectory = m_dir.Path();
        GetPreferences().m_fileStyle = 1;
        m_document.m_name = "Water";
        SetSaveDocumentStandIn([this](CQuorDoc&, const std::string& path, bool) {
            m_calls.push_back({path, std::filesystem::exists(path)});
            if (m_saveResult == 1)
                WriteFileText(path + (std::filesystem::is_directory(path) ? "/saved" : ""), "new");
            return m_saveResult;
        });
    }
    ~CNativeSavePanelTest() override
    {
        SetSaveDocumentStandIn({});
        GetPreferences() = m_saved;
        g_exportFormat = -1;
        g_pSession = nullptr;
    }

    // One run of the dialog: the action looks at it and finishes it.
    int Run(std::function<void(CQuorFileDialog&)> action, CQuorDoc* pDocument = nullptr,
            bool optionKey = false)
    {
        // The action must end the dialog with accept or reject, or the panel would not return.
        m_answers.QueueAction(
            [action](QDialog& dialog) { action(static_cast<CQuorFileDialog&>(dialog)); });
        return RunNativeSavePanel(pDocument ? pDocument : &m_document, kSavePanelSaveAs, "",
                                  optionKey);
    }

    // Adds a water molecule as the document's focus.
    CMolecule& AddWater(CQuorDoc& document)
    {
        CMolecule* pMolecule = document.NewMolecule(-1, "water", true);
        CStream text;
        EXPECT_TRUE(text.OpenMemory());
        EXPECT_TRUE(text.WriteText(kWaterXyz));
        text.Rewind();
        CMsgStack messages;
        EXPECT_TRUE(pMolecule->ReadXYZ(text, messages));
        return *pMolecule;
    }

    CConfigHomeGuard m_config;
    CTempDir m_dir;
    CQueuedAnswers m_answers;
    CQuorSession m_session;
    CQuorDoc m_document;
    CPreferences m_saved;
    std::vector<CSaveCall> m_calls;
    int m_saveResult = 1;
};

// fileNameEdit is the name Qt itself gives the field in its own file dialog.
QLineEdit* NameField(QFileDialog& dialog)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Gives null for a dialog without a format box, which the test of converted files uses as its
// check.
QComboBox* Formats(QFileDialog& dialog)
{
    return dialog.findChild<QComboBox*>(QStringLiteral("m_pFormat"));
}

// Picks the format item (1-based) as a user would.
void ChooseFormat(QFileDialog& dialog, int item)
{
    // Items count from 1 and the box from 0, so item 16 is index 15. Setting the index from code
    // does not send activated, which Qt keeps for a choice by the user, so the signal is sent by
    // hand.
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
    const struct
    {
        int fileStyle;
        int item;
        const char* name;
    } cases[] = {{1, 1, "Water.quordir"}, {0, 4, "Water.quorvat"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A format left from the previous case would take the place of the one that the file style
        // selects.
        g_exportFormat = -1;
        GetPreferences().m_fileStyle = c.fileStyle;
        int item = 0;
        QString name;
        EXPECT_EQ(Run([&](CQuorFileDialog& dialog) {
                      item = Formats(dialog)->currentIndex() + 1;
                      name = NameField(dialog)->text();
                      dialog.reject();
                  }),
                  kUserCanceledErr);
        EXPECT_EQ(item, c.item);
        EXPECT_EQ(name.toStdString(), c.name);
    }
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(CNativeSavePanelTest, TheNextSaveAsOffersTheFormatChosenLast)
{
    EXPECT_EQ(Run([](CQuorFileDialog& dialog) {
                  ChooseFormat(dialog, 16);
                  EXPECT_EQ(NameField(dialog)->text(), "Water.sdf");
                  dialog.accept();
              }),
              1);
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].m_path, m_dir / "Water.sdf");
    EXPECT_EQ(g_exportFormat, 16);
    std::filesystem::remove(m_dir / "Water.sdf");
    QString name;
    // No format is chosen in this run. The name still ends in .sdf, though file style 1 alone
    // would offer Water.quordir.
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
    // Only these two kinds of charge are set, and on one atom, which is enough for both to be
    // offered.
    water.GetAtom(0)->m_mullikenCharge = -0.6;
    water.GetAtom(0)->m_naturalCharge = -0.8;
    QStringList offered;
    EXPECT_EQ(Run([&](CQuorFileDialog& dialog) {
                  auto* pCharges = dialog.findChild<QComboBox*>(QStringLiteral("m_pCharges"));
                  EXPECT_TRUE(pCharges->isHidden());
                  ChooseFormat(dialog, 14);
                  EXPECT_FALSE(pCharges->isHidden());
                  EXPECT_EQ(NameField(dialog)->text(), "Water.mol2");
                  for (int i = 0; i < pCharges->count(); ++i)
                      offered << pCharges->itemText(i);
                  // Index 1 is Natural in the shortened list, but the preference becomes 3. The
                  // stored number therefore stands for the kind of charge and not for its place in
                  // the list.
                  pCharges->setCurrentIndex(1);
                  dialog.accept();
              }),
              1);
    EXPECT_EQ(offered, QStringList({"Mulliken", "Natural"}));
    EXPECT_EQ(GetPreferences().m_mol2Charges, 3);
    EXPECT_EQ(GetPreferences().m_fileStyle, 1);
}

TEST_F(CNativeSavePanelTest, JpegShowsTheQualityAndStoresIt)
{
    EXPECT_EQ(Run([](CQuorFileDialog& dialog) {
                  auto* pQuality = dialog.findChild<QSpinBox*>(QStringLiteral("m_pQuality"));
                  auto* pLabel = dialog.findChild<QLabel*>(QStringLiteral("m_pQualityLabel"));
                  EXPECT_TRUE(pQuality->isHidden());
                  // The quality field and its label stay hidden until the JPEG item is chosen. The
                  // value reaches the preferences when the dialog is accepted.
                  ChooseFormat(dialog, 22);
                  EXPECT_FALSE(pQuality->isHidden());
                  EXPECT_FALSE(pLabel->isHidden());
                  pQuality->setValue(55);
                  dialog.accept();
              }),
              1);
    EXPECT_EQ(GetPreferences().m_jpegQuality, 55);
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].m_path, m_dir / "Water.jpg");
}

TEST_F(CNativeSavePanelTest, AltOffersTheXyzList)
{
    QString label;
    EXPECT_EQ(Run(
                  [&](CQuorFileDialog& dialog) {
                      // Index 19 is item 20. The last argument of Run stands for the option key
                      // held down when the panel opens.
                      label = Formats(dialog)->itemText(19);
                      ChooseFormat(dialog, 20);
                      EXPECT_EQ(NameField(dialog)->text(), "Water.jxyz");
                      dialog.accept();
                  },
                  nullptr, true),
              1);
    EXPECT_EQ(label, "JMol XYZ List");
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].m_path, m_dir / "Water.jxyz");
}

TEST_F(CNativeSavePanelTest, FormatsWithoutAWriterAreShownDisabled)
{
    Run([](CQuorFileDialog& dialog) {
        QComboBox* pFormats = Formats(dialog);
        EXPECT_EQ(pFormats->count(), 23);
        for (int item : {6, 7, 2, 10, 21}) {
            SCOPED_TRACE(item);
            // Qt's standard item model keeps an item's flags under the role Qt::UserRole - 1, so a
            // cleared ItemIsEnabled bit means that the entry is shown but cannot be chosen.
            EXPECT_FALSE(pFormats->itemData(item - 1, Qt::UserRole - 1).toInt() &
                         Qt::ItemIsEnabled);
        }
        // Index 15 is item 16, the SDF format, which can be written. It shows that the flag is
        // really set for an enabled entry.
        EXPECT_TRUE(pFormats->itemData(15, Qt::UserRole - 1).toInt() & Qt::ItemIsEnabled);
        dialog.reject();
    });
}

TEST_F(CNativeSavePanelTest, RefusedTargetsSayWhyAndBringTheDialogBack)
{
    // Sets up one target for each reason to refuse: a plain folder, a document open in the
    // session, and a document with a calculation running, the last in both the directory and the
    // compound form.
    std::filesystem::create_directory(m_dir / "Pictures");
    const std::string open = m_dir / "Open.quordir";
    WriteDocument(open, DocumentForm::Directory, {{"M0001"}});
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
        // A new queue for each case, so that the count of asked dialogs starts at 0.
        CQueuedAnswers answers;
        answers.QueueAction([&](QDialog& dialog) {
            Type(static_cast<QFileDialog&>(dialog), c.name);
            dialog.accept();
        });
        answers.Queue("OK");
        // A refusal must bring the save dialog back, so three dialogs appear: the first choice,
        // the message and the dialog again, which is now given up.
        answers.QueueAction([](QDialog& dialog) { dialog.reject(); });
        EXPECT_EQ(RunNativeSavePanel(&m_document, kSavePanelSaveAs, "", false), kUserCanceledErr);
        ASSERT_EQ(answers.Asked().size(), 3u);
        EXPECT_EQ(answers.Asked()[1].m_text, c.message);
        EXPECT_EQ(answers.Asked()[1].m_buttons, std::vector<std::string>{"OK"});
    }
    // No refused target may get as far as the save.
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(CNativeSavePanelTest, ADocumentSavesOverItselfWithoutAQuestion)
{
    for (DocumentForm form : {DocumentForm::Directory, DocumentForm::Compound}) {
        const std::string path = m_dir / (std::string("Own") + FormExtension(form));
        SCOPED_TRACE(path);
        WriteDocument(path, form, {{"M0001"}});
        ASSERT_TRUE(m_session.OpenFile(path));
        // The open document is itself the one being saved. That is why its path is accepted here,
        // while another document's save to an open path is refused.
        CQuorDoc* pOwn = CQuorSession::CurrentDocument();
        m_calls.clear();
        EXPECT_EQ(Run(
                      [&](CQuorFileDialog& dialog) {
                          // Leaves out the folder and the slash after it, so that only the file
                          // name, such as Own.quordir, is entered.
                          Type(dialog, path.substr(m_dir.Path().size() + 1));
                          dialog.accept();
                      },
                      pOwn),
                  1);
        ASSERT_EQ(m_calls.size(), 1u);
        EXPECT_EQ(m_calls[0].m_path, path);
    }
}

TEST_F(CNativeSavePanelTest, AStoredDocumentIsCopiedBeforeItIsSavedUnderANewName)
{
    const std::string path = m_dir / "First.quordir";
    WriteDocument(path, DocumentForm::Directory, {{"M0001"}});
    ASSERT_TRUE(m_session.OpenFile(path));
    const std::string copy = m_dir / "Second.quordir";
    CMolecule* pMolecule = CQuorSession::CurrentDocument()->GetMolecule(0);
    ASSERT_NE(pMolecule, nullptr);
    // Clears the bit first, so that finding it set at the end can only be the work of the save.
    pMolecule->m_graphics.ClearModified(2, 0);
    EXPECT_EQ(Run(
                  [&](CQuorFileDialog& dialog) {
                      Type(dialog, "Second.quordir");
                      dialog.accept();
                  },
                  CQuorSession::CurrentDocument()),
              1);
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].m_path, copy);
    EXPECT_TRUE(m_calls[0].m_targetExisted);
    EXPECT_TRUE(IsDirectoryDocument(copy));
    EXPECT_TRUE(IsDataDirectory(copy + "/M0001"));
    EXPECT_TRUE(IsDirectoryDocument(path));
    // The save after the copy writes the graphics again.
    EXPECT_TRUE(pMolecule->m_graphics.GetModified() & 2);
}

TEST_F(CNativeSavePanelTest, AReplacedItemGoesOnlyWhenTheSaveSucceeded)
{
    const struct
    {
        int saveResult;
        const char* content;
    } cases[] = {{1, "new"}, {0, "old"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string target = m_dir / "Water.sdf";
        WriteFileText(target, "old");
        m_saveResult = c.saveResult;
        m_calls.clear();
        CQueuedAnswers answers;
        answers.QueueAction([](QDialog& dialog) {
            Type(static_cast<QFileDialog&>(dialog), "Water.sdf");
            dialog.accept();
        });
        answers.Queue("OK");
        EXPECT_EQ(RunNativeSavePanel(&m_document, kSavePanelSaveAs, "", false), c.saveResult);
        ASSERT_EQ(answers.Asked().size(), 2u);
        EXPECT_EQ(answers.Asked()[1].m_text,
                  "An item named \"Water.sdf\" already exists in this location. Do you want to "
                  "replace it with the one you are saving?");
        ASSERT_EQ(m_calls.size(), 1u);
        // The old file was already out of the way when the save ran, though it had not been given
        // up: the failing case still gets it back.
        EXPECT_FALSE(m_calls[0].m_targetExisted);
        EXPECT_EQ(ReadFileText(target), c.content);
        // Nothing is left aside.
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
            ++entries;
        EXPECT_EQ(entries, 1);
    }
}

TEST_F(CNativeSavePanelTest, DecliningToReplaceBringsTheDialogBack)
{
    WriteFileText(m_dir / "Water.sdf", "old");
    m_answers.QueueAction([](QDialog& dialog) {
        Type(static_cast<QFileDialog&>(dialog), "Water.sdf");
        dialog.accept();
    });
    // Cancel declines only the replacement and not the whole save, so the dialog returns and needs
    // the third answer to end.
    m_answers.Queue("Cancel");
    m_answers.QueueAction([](QDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(RunNativeSavePanel(&m_document, kSavePanelSaveAs, "", false), kUserCanceledErr);
    EXPECT_EQ(ReadFileText(m_dir / "Water.sdf"), "old");
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(CNativeSavePanelTest, LooseFilesConvertedThroughTheDialogOpenAsANewDocument)
{
    const std::string source = m_dir / "water.qvinput";
    WriteFileText(source, "input\n");
    // Answers the question that comes before the file dialog. Both answers must be queued now, as
    // OpenFile runs through both dialogs before it returns.
    m_answers.Queue("OK");
    QString offered;
    m_answers.QueueAction([&](QDialog& dialog) {
        auto& fileDialog = static_cast<QFileDialog&>(dialog);
        offered = NameField(fileDialog)->text();
        // This dialog has no choice of format: the name offered is that of the source with the
        // extension .quordir.
        EXPECT_EQ(Formats(fileDialog), nullptr);
        dialog.accept();
    });
    EXPECT_TRUE(m_session.OpenFile(source));
    EXPECT_EQ(offered, "water.quordir");
    ASSERT_EQ(m_session.Count(), 1);
    EXPECT_EQ(CQuorSession::CurrentDocument()->StoredPath(), m_dir / "water.quordir");
    // The loose file ends up in the new document's first molecule folder under the plain name
    // input, with its content unchanged.
    EXPECT_EQ(ReadFileText(m_dir / "water.quordir/M001/input"), "input\n");
    EXPECT_TRUE(m_calls.empty());
}
