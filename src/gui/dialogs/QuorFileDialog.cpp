/*
 * Adapts Qt's widget file dialog so that directories holding a document marker are picked like
 * files. Accepting first handles an empty selection and "..", then splits into an open and a save
 * path; each either closes through QDialog::accept, moves to another directory or leaves the
 * dialog open. QFileDialog's own accept is bypassed throughout. Queued slots keep the button's
 * text right while names and listings change, and entering a document during a save is turned back
 * into choosing it.
 */
#include "gui/dialogs/QuorFileDialog.h"

#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/QuorFileIconProvider.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

namespace {

// The last direct child of the dialog of the type that passes the test.
template <typename Widget, typename Test> Widget* LastOwnChild(QFileDialog& dialog, Test test)
{
    // findChildren searches the whole tree, so the parent test drops widgets nested deeper. Null
    // when none passes.
    Widget* pFound = nullptr;
    for (Widget* pWidget : dialog.findChildren<Widget*>())
        if (pWidget->parent() == &dialog && test(*pWidget))
            pFound = pWidget;
    return pFound;
}

} // namespace

CQuorFileDialog::CQuorFileDialog(QWidget* pParent)
    : QFileDialog(pParent, QString(), QString(), QString()),
      m_pIconProvider(std::make_unique<CQuorFileIconProvider>())
{
    // Our own widgets, so that documents behave alike on every desktop.
    setOption(QFileDialog::DontUseNativeDialog);
    // The dialog only borrows the provider; m_pIconProvider owns it.
    setIconProvider(m_pIconProvider.get());
    // Queued, so that it comes after the dialog's own updates of the button,
    // which take any folder for a place to open.
    if (auto* pField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        connect(pField, &QLineEdit::textChanged, this, &CQuorFileDialog::KeepSaveButton,
                Qt::QueuedConnection);
    connect(this, &QFileDialog::currentChanged, this, &CQuorFileDialog::KeepSaveButton,
            Qt::QueuedConnection);
    // The model fills directories in the background, so the button is checked again when a listing
    // arrives.
    if (auto* pModel = findChild<QFileSystemModel*>())
        connect(pModel, &QFileSystemModel::directoryLoaded, this, &CQuorFileDialog::KeepSaveButton,
                Qt::QueuedConnection);
    connect(this, &QFileDialog::directoryEntered, this, &CQuorFileDialog::ChooseEnteredDocument);
}

CQuorFileDialog::~CQuorFileDialog() = default;

// True only in save mode and for an existing directory with a document marker; plain folders and
// ordinary files give false.
bool CQuorFileDialog::IsSavingOverDocument(const QString& path) const
{
    return acceptMode() == QFileDialog::AcceptSave && QFileInfo(path).isDir() &&
           GetDocumentDirectoryKind(path) != DocumentDirectoryKind::None;
}

void CQuorFileDialog::KeepSaveButton()
{
    const QStringList selected = selectedFiles();
    if (selected.isEmpty() || !IsSavingOverDocument(selected.first()))
        return;
    // Only the text is changed, and only to Save; for other selections the dialog's own text
    // stands.
    auto* pButtons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (QPushButton* pSave = pButtons ? pButtons->button(QDialogButtonBox::Save) : nullptr)
        pSave->setText(QFileDialog::tr("&Save"));
}

void CQuorFileDialog::ChooseEnteredDocument(const QString& path)
{
    if (!IsSavingOverDocument(path))
        return;
    // Activated in the list like a file: back to where it lies, chosen.
    const QFileInfo document(path);
    // The order matters: the name is selected relative to the directory set just before. Entering
    // /a/b goes back to /a and selects b; accept then asks about overwriting as for a typed name.
    setDirectory(document.absolutePath());
    selectFile(document.fileName());
    accept();
}

void CQuorFileDialog::accept()
{
    const QStringList selected = selectedFiles();
    if (selected.isEmpty())
        return;
    // Comes before the split by mode, so ".." works alike when opening and saving.
    if (GoUpForDotDot())
        return;
    if (acceptMode() == QFileDialog::AcceptOpen)
        AcceptOpen(selected);
    else
        AcceptSave(selected.first());
}

bool CQuorFileDialog::GoUpForDotDot()
{
    auto* pField = LastOwnChild<QLineEdit>(*this, [](const QLineEdit&) { return true; });
    const QString parentTip = QFileDialog::tr("Parent Directory");
    // The button is recognised by its tool tip, compared with QFileDialog's own translation of it
    // so that the match follows the language in use.
    auto* pUp = LastOwnChild<QToolButton>(
        *this, [&](const QToolButton& button) { return button.toolTip() == parentTip; });
    if (pField == nullptr || pUp == nullptr || pField->text() != QLatin1String(".."))
        return false;
    pUp->click();
    // The click may change the field, so ".." is put back, selected for the next typing to replace
    // it. Signals are blocked meanwhile to keep textChanged listeners from reacting. Pressing
    // Enter again goes up one more level.
    const bool wasBlocked = pField->blockSignals(true);
    pField->setText(QStringLiteral(".."));
    pField->selectAll();
    pField->blockSignals(wasBlocked);
    return true;
}

void CQuorFileDialog::AcceptOpen(const QStringList& selected)
{
    const QFileInfo info(selected.first());
    if (!info.exists()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Open"),
                        info.fileName() +
                            tr("\nFile not found.\nPlease verify the correct file name was given"),
                        QMessageBox::Ok, this);
        RunModal(box);
        return;
    }
    // A plain folder is entered and the dialog stays open. A directory with a marker falls through
    // and is accepted like a file. Only the first selected name is checked.
    if (info.isDir() && GetDocumentDirectoryKind(info.filePath()) == DocumentDirectoryKind::None) {
        setDirectory(info.absoluteFilePath());
        return;
    }
    // Emitted here because QDialog::accept knows nothing of files.
    emit filesSelected(selected);
    QDialog::accept();
}

void CQuorFileDialog::AcceptSave(const QString& path)
{
    const QFileInfo info(path);
    // With DontConfirmOverwrite the caller judges existing items itself.
    if (!info.exists() || testOption(QFileDialog::DontConfirmOverwrite)) {
        QDialog::accept();
        return;
    }
    // The wording for an ordinary file; a document directory replaces it below.
    const char* what = "\nFile already exists.\nDo you want to overwrite it.";
    if (info.isDir()) {
        switch (GetDocumentDirectoryKind(path)) {
        case DocumentDirectoryKind::DocumentFolder:
            what = "\nQuorvat Folder already exists.\nDo you want to overwrite it.";
            break;
        case DocumentDirectoryKind::MoleculeDirectory:
            what = "\nQuorvat Molecule already exists.\nDo you want to overwrite it.";
            break;
        case DocumentDirectoryKind::None:
            // A plain folder is never offered for overwriting here: the dialog moves into it and
            // asks nothing.
            setDirectory(info.absoluteFilePath());
            return;
        }
    }
    if (ConfirmOverwrite(path, what))
        QDialog::accept();
}

bool CQuorFileDialog::ConfirmOverwrite(const QString& path, const char* what)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Save"),
                    QFileInfo(path).fileName() + tr(what), QMessageBox::Yes | QMessageBox::No,
                    this);
    box.setDefaultButton(QMessageBox::NoButton);
    RunModal(box);
    // Anything but Yes, including closing the box, counts as a refusal and leaves the file dialog
    // open.
    return box.clickedButton() == box.button(QMessageBox::Yes);
}
