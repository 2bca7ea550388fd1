#include "gui/dialogs/QuorFileDialog.h"

#include "FileContents.h"
#include "GuiTestSupport.h"
#include "gui/dialogs/QuorFileIconProvider.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QStyle>
#include <QTest>

#include <filesystem>

namespace {

// A folder with every kind of entry the dialog tells apart.
class CQuorFileDialogTest : public ::testing::Test
{
protected:
    CQuorFileDialogTest()
    {
        std::filesystem::create_directories(m_dir / "docdir");
        WriteFileText(m_dir / "docdir/_quorvatdir", "");
        std::filesystem::create_directories(m_dir / "moldir");
        WriteFileText(m_dir / "moldir/_quorvat", "");
        std::filesystem::create_directories(m_dir / "plain/inner");
        WriteFileText(m_dir / "plain.txt", "text");
        WriteFileText(m_dir / "water.QUORVAT", "");
        WriteFileText(m_dir / "README", "");
        std::filesystem::create_directory_symlink(m_dir / "docdir", m_dir / "doclink");
    }

    QString Path(const std::string& name) const { return QString::fromStdString(m_dir / name); }

    // Types the name into the dialog's name field and presses its button.
    void Choose(CQuorFileDialog& dialog, const QString& name)
    {
        QLineEdit* pField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(pField, nullptr);
        pField->setText(name);
        dialog.setResult(QDialog::Rejected);
        dialog.accept();
    }

    CConfigHomeGuard m_config;
    CTempDir m_dir;
    CQueuedAnswers m_answers;
};

// The text of the button that finishes the dialog, once its updates are through.
QString AcceptText(QFileDialog& dialog)
{
    QApplication::processEvents();
    auto* pButtons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    for (QAbstractButton* pButton : pButtons->buttons())
        if (pButtons->buttonRole(pButton) == QDialogButtonBox::AcceptRole)
            return pButton->text();
    return QString();
}

// Activates the named entry of the dialog's list as a double click does,
// once the folder is listed.
void Activate(QFileDialog& dialog, const QString& path)
{
    auto* pList = dialog.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(pList, nullptr);
    auto* pModel = qobject_cast<QFileSystemModel*>(pList->model());
    ASSERT_NE(pModel, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pModel->index(path).isValid(); }));
    emit pList->activated(pModel->index(path));
}

QImage Picture(const QIcon& icon)
{
    return icon.pixmap(32, 32).toImage();
}

} // namespace

TEST_F(CQuorFileDialogTest, TypesNameDocumentsAndTheirFolders)
{
    const CQuorFileIconProvider provider;
    const struct
    {
        const char* name;
        const char* type;
    } cases[] = {
        {"water.QUORVAT", "Quorvat Document"}, {"plain.txt", "txt File"},      {"README", "File"},
        {"docdir", "Quorvat Folder"},          {"moldir", "Quorvat Molecule"}, {"plain", "Folder"},
        {"doclink", "Quorvat Folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(provider.type(QFileInfo(Path(c.name))).toStdString(), c.type);
    }
}

TEST_F(CQuorFileDialogTest, IconsOfDocumentsFoldersAndLinks)
{
    const CQuorFileIconProvider provider;
    const QStyle* pStyle = QApplication::style();
    const struct
    {
        const char* name;
        QIcon expected;
    } cases[] = {{"water.QUORVAT", QIcon(":/images/quorvat_doc_32.png")},
                 {"docdir", QIcon(":/images/quorvat_list_32.png")},
                 {"moldir", QIcon(":/images/quorvat_dir_32.png")},
                 {"doclink", pStyle->standardIcon(QStyle::SP_DirLinkIcon)},
                 {"plain", pStyle->standardIcon(QStyle::SP_DirIcon)},
                 {"README", pStyle->standardIcon(QStyle::SP_FileIcon)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.expected.isNull());
        EXPECT_EQ(Picture(provider.icon(QFileInfo(Path(c.name)))), Picture(c.expected));
    }
    EXPECT_EQ(Picture(provider.icon(QFileIconProvider::Drive)),
              Picture(pStyle->standardIcon(QStyle::SP_DriveHDIcon)));
}

TEST_F(CQuorFileDialogTest, DotDotGoesUpAndStaysSelected)
{
    CQuorFileDialog dialog(nullptr);
    dialog.setDirectory(Path("plain/inner"));
    Choose(dialog, QStringLiteral(".."));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(QFileInfo(dialog.directory().absolutePath()).canonicalFilePath(),
              QFileInfo(Path("plain")).canonicalFilePath());
    QLineEdit* pField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_EQ(pField->text(), "..");
    EXPECT_EQ(pField->selectedText(), "..");
}

TEST_F(CQuorFileDialogTest, OpeningTakesDocumentFoldersAndEntersOthers)
{
    for (const char* name : {"docdir", "moldir"}) {
        SCOPED_TRACE(name);
        CQuorFileDialog dialog(nullptr);
        dialog.setDirectory(Path(""));
        Choose(dialog, name);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.selectedFiles().value(0), Path(name));
    }
    CQuorFileDialog dialog(nullptr);
    dialog.setDirectory(Path(""));
    Choose(dialog, QStringLiteral("plain"));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.directory().absolutePath(), Path("plain"));
}

TEST_F(CQuorFileDialogTest, OpeningAMissingNameSaysSoAndStays)
{
    CQuorFileDialog dialog(nullptr);
    dialog.setDirectory(Path(""));
    m_answers.Queue("OK");
    Choose(dialog, QStringLiteral("missing.xyz"));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(m_answers.Asked().size(), 1u);
    EXPECT_EQ(m_answers.Asked()[0].m_title, "Open");
    EXPECT_EQ(m_answers.Asked()[0].m_text,
              "missing.xyz\nFile not found.\nPlease verify the correct file name was given");
}

TEST_F(CQuorFileDialogTest, SavingOverAnExistingItemAsksFirst)
{
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {
        {"docdir", "docdir\nQuorvat Folder already exists.\nDo you want to overwrite it."},
        {"moldir", "moldir\nQuorvat Molecule already exists.\nDo you want to overwrite it."},
        {"plain.txt", "plain.txt\nFile already exists.\nDo you want to overwrite it."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQueuedAnswers answers;
        CQuorFileDialog dialog(nullptr);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDirectory(Path(""));
        answers.Queue("No");
        Choose(dialog, c.name);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.selectedFiles().value(0), Path(c.name));
        answers.Queue("Yes");
        Choose(dialog, c.name);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(answers.Asked().size(), 2u);
        EXPECT_EQ(answers.Asked()[0].m_title, "Save");
        EXPECT_EQ(answers.Asked()[0].m_text, c.text);
    }
}

TEST_F(CQuorFileDialogTest, SavingTakesADocumentFolderForAFile)
{
    const struct
    {
        const char* name;
        const char* question;
    } cases[] = {
        {"docdir", "docdir\nQuorvat Folder already exists.\nDo you want to overwrite it."},
        {"moldir", "moldir\nQuorvat Molecule already exists.\nDo you want to overwrite it."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQueuedAnswers answers;
        CQuorFileDialog dialog(nullptr);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDirectory(Path(""));
        dialog.selectFile(c.name);
        dialog.show();
        EXPECT_EQ(AcceptText(dialog), "&Save");
        // Activated in the list it is chosen, after the question, not entered.
        answers.Queue("No");
        Activate(dialog, Path(c.name));
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.directory(), QDir(Path("")));
        EXPECT_EQ(AcceptText(dialog), "&Save");
        answers.Queue("Yes");
        Activate(dialog, Path(c.name));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.selectedFiles().value(0), Path(c.name));
        ASSERT_EQ(answers.Asked().size(), 2u);
        EXPECT_EQ(answers.Asked()[0].m_text, c.question);
    }
    // A plain folder is still a place to go into, and opening takes a document
    // folder's list entry as a folder too.
    for (QFileDialog::AcceptMode mode : {QFileDialog::AcceptSave, QFileDialog::AcceptOpen}) {
        CQuorFileDialog dialog(nullptr);
        dialog.setAcceptMode(mode);
        dialog.setDirectory(Path(""));
        const char* name = mode == QFileDialog::AcceptSave ? "plain" : "docdir";
        dialog.selectFile(name);
        dialog.show();
        EXPECT_EQ(AcceptText(dialog), "&Open");
        Activate(dialog, Path(name));
        EXPECT_EQ(dialog.directory().absolutePath(), Path(name));
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
}

TEST_F(CQuorFileDialogTest, SavingUnderANewNameClosesWithoutAQuestion)
{
    CQuorFileDialog dialog(nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(Path(""));
    Choose(dialog, QStringLiteral("new.quorvat"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    Choose(dialog, QStringLiteral("plain"));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.directory().absolutePath(), Path("plain"));
}
