/*
 * Runs the save panel: asks for a target, settles whether it may be written, then saves the
 * document or converts loose files into a new one. RunNativeSavePanel loops over one dialog; each
 * confirmed path goes through CheckForReplacing, whose cancel result brings the dialog back, and
 * then to SaveToTarget. g_exportFormat carries the chosen format between calls: InitialName must
 * settle it before CSaveControls is built, and Read updates it at confirmation. An item moved
 * aside for replacement is committed only after a successful save.
 */
#include "gui/document/NativeSavePanel.h"

#include "core/fileio/FileKinds.h"
#include "core/fileio/ImportFile.h"
#include "core/molecule/Molecule.h"
#include "core/storage/DebugLog.h"
#include "core/storage/Directory.h"
#include "core/storage/DocumentLayout.h"
#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"
#include "core/storage/PathFunctions.h"
#include "core/storage/Preferences.h"
#include "gui/common/DocumentWindow.h"
#include "gui/common/TextConversion.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/QuorFileDialog.h"
#include "gui/document/PendingReplacement.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorDocImageExport.h"
#include "gui/document/QuorSession.h"
#include "gui/document/SaveDocument.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>

#include <cmath>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>

// An item number of kFormats, which is the combo box row plus 1 because item 0 has no row.
int g_exportFormat = -1;

namespace {

constexpr int kFormatCount = 24;
constexpr int kXyzItem = 20;
constexpr int kJpegItem = 22;

struct CExportFormat
{
    const char* m_extension;
    const char* m_label;
    // False greys the row out in FillFormats; ExportExtension returns the extension regardless.
    bool m_hasWriter;
};

// Item 0 and the separators are a single blank.  ".qcol" and ".qvdatabase"
// have no writer: they stay in the table so that the numbers hold.
constexpr CExportFormat kFormats[kFormatCount] = {
    {" ", "", false},
    {".quordir", "Quorvat Document Folder", true},
    {" ", "", false},
    {".qlst", "Quorvat List", true},
    {".quorvat", "Quorvat Document", true},
    {".qxf", "Quorvat Exchange", true},
    {".qcol", "Quorvat Collection", false},
    {".qvdatabase", "Quorvat Database", false},
    {".qventry", "Quorvat Database Entry", true},
    {".qvinput", "Calculation Input", true},
    {" ", "", false},
    {".csd", "CSD", true},
    {".mac", "MacroModel", true},
    {".mol", "MDL Molfile", true},
    {".mol2", "SYBYL MOL2", true},
    {".pdb", "PDB", true},
    {".sdf", "MDL SD File", true},
    {".skc", "Sketch", true},
    {".tgf", "Transportable Graphics", true},
    {".smiles", "SMILES", true},
    {".xyz", "XYZ", true},
    {" ", "", false},
    {".jpg", "JPEG Image", true},
    {".png", "PNG Image", true},
};

bool IsSeparator(int item)
{
    // These numbers must match the blank entries of kFormats after item 0; inserting a format
    // means changing both.
    return item == 2 || item == 10 || item == 21;
}

bool EqualNoCase(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

bool HasDocumentExtension(const std::string& path)
{
    // The extension from GetPathExtension includes its dot, as the comparisons here and in the
    // table expect.
    const std::string extension = GetPathExtension(path);
    return EqualNoCase(extension, ".quorvat") || EqualNoCase(extension, ".quordir");
}

// "%@" stands for the chosen name.
QString WithName(const char* text, const std::string& name)
{
    // The text is translated first and the name put in afterwards, so the lookup sees the fixed
    // text with its placeholder.
    return QObject::tr(text).replace(QLatin1String("%@"), FromUtf8(name));
}

// 1 OK, -128 Cancel.
int ShowSaveAlert(const QString& message, bool withCancel)
{
    QApplication::beep();
    QMessageBox box(QMessageBox::Information, FromUtf8(GetPreferences().m_productTitle), message,
                    QMessageBox::Ok, CQuorSession::MainWindow());
    if (withCancel)
        box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    RunModal(box);
    // Anything but a click on OK counts as cancel, including closing the box when Cancel is
    // offered.
    return box.clickedButton() == box.button(QMessageBox::Ok) ? 1 : kUserCanceledErr;
}

// The folder holds a molecule list file or a spreadsheet file.
bool HoldsListFiles(const std::string& path)
{
    std::vector<std::string> names;
    if (CDirectory::ListFiles(path, names) < 0)
        return false;
    for (const std::string& name : names) {
        // Names starting with "._" are the side files macOS leaves on foreign volumes; one beside
        // a list must not make the folder look like a list folder.
        const bool listFile =
            name == "listoutput" ||
            (name.compare(0, 2, "._") != 0 && EqualNoCase(GetPathExtension(name), ".qlst"));
        if (listFile || name == "sheet")
            return true;
    }
    return false;
}

bool IsProgramFolder(const std::string& path)
{
    // Folders that pass may be offered for replacement; JudgeFolder refuses all others outright,
    // so a user's ordinary folder is not replaced by a save.
    return IsDirectoryDocument(path) || IsDataDirectory(path) || HoldsListFiles(path);
}

enum class Verdict
{
    Go,         // write without a question
    Refuse,     // message with OK only; the dialog comes back
    AskReplace, // the replace question
};

// The message holds a "%@" for the name and is passed through WithName before it is shown.
struct CJudgement
{
    Verdict m_verdict = Verdict::Go;
    const char* m_message = nullptr;
};

constexpr const char* kAlreadyOpen =
    "\"%@\" is a Quorvat document already open, and cannot be overwritten.";
constexpr const char* kInUse =
    "\"%@\" is a Quorvat document with a calculation in progress, and cannot be overwritten.";
constexpr const char* kReplace = "An item named \"%@\" already exists in this location. Do you "
                                 "want to replace it with the one you are saving?";

// The order matters: an ordinary folder is refused before its locks are looked at, and the replace
// question comes only when the folder is neither open, locked nor in use.
CJudgement JudgeFolder(const std::string& targetPath)
{
    if (!IsProgramFolder(targetPath))
        return {Verdict::Refuse, "The name \"%@\" is already in use by a folder."};
    if (g_pSession->IsOpen(targetPath) || CDirectory::IsLocked(targetPath))
        return {Verdict::Refuse, kAlreadyOpen};
    if (CDirectory::IsInUse(targetPath))
        return {Verdict::Refuse, kInUse};
    return {Verdict::AskReplace, kReplace};
}

// A file that is not a compound document gets the plain replace question. For a compound document
// the session is asked first, then a trial opening shows whether something else holds it.
CJudgement JudgeFile(const std::string& targetPath)
{
    if (!IsCompoundDocument(targetPath))
        return {Verdict::AskReplace, kReplace};
    if (g_pSession->IsOpen(targetPath))
        return {Verdict::Refuse, kAlreadyOpen};
    CFileHandle probe;
    // Opened for reading and writing because the target is to be overwritten; a file that cannot
    // be opened that way ends in one of the refusals below.
    const int32_t opened = probe.Open(targetPath, "r+", false);
    // The probe is closed before the verdict, so that it does not itself hold the file during the
    // question and the save.
    if (!probe.IsNull())
        probe.Close();
    switch (opened) {
    case OPEN_IN_USE:
        return {Verdict::Refuse, kInUse};
    case OPEN_LOCKED:
        return {Verdict::Refuse, kAlreadyOpen};
    case OPEN_OK:
        return {Verdict::AskReplace, kReplace};
    // Other failures refuse too, since the state of the existing document could not be
    // established.
    default:
        return {Verdict::Refuse, "Quorvat document \"%@\" cannot be overwritten."};
    }
}

// The storage of a stored document goes to a new document target before the
// document is saved there.  A document read from a foreign file has no
// storage to copy: its save writes the whole document.
int CopyStoredDocument(CQuorDoc& document, const std::string& targetPath)
{
    // Returning 0 here means there is nothing to copy, not that a copy was made; exports such as
    // "water.mol" take this way out.
    if (!HasDocumentExtension(targetPath) || document.m_pathStem.empty())
        return 0;
    const std::string current = document.StoredPath();
    if (!IsCompoundDocument(current) && !IsDirectoryDocument(current))
        return 0;
    // The storage is closed before its files are copied, so the copy is not made from a document
    // still open for writing.
    document.CloseStorage();
    return document.CopyStorageTo(document.StoredPath(), targetPath) ? 0 : EIO;
}

// An extension a save can write by: a format of the panel, a picture of the
// view or one of the molecule exports.
bool IsSavedExtension(const std::string& extension)
{
    if (extension.empty())
        return false;
    for (const CExportFormat& format : kFormats)
        if (EqualNoCase(extension, format.m_extension))
            return true;
    // The table does not know ".jxyz", which replaces ".xyz" when the alternative is asked for, so
    // it is tested separately.
    return EqualNoCase(extension, ".jxyz") || IsScreenImageExtension(extension) ||
           FileTypeFromExtension(extension) != kFileTypeUnknown;
}

} // namespace

std::string WithChosenExtension(const std::string& path, int item, bool alternative)
{
    const std::string extension = ExportExtension(item, alternative);
    const std::string given = GetPathExtension(path);
    // A recognised typed extension wins over the chosen format: "water.mol" stays as it is even
    // with PDB chosen. An ending that none of the tests knows is kept as part of the name, so
    // "water.v2" would become "water.v2.pdb".
    if (extension == " " || IsSavedExtension(given) || ExtensionsOfOneKind(given, extension))
        return path;
    return path + extension;
}

const char* ExportExtension(int item, bool alternative)
{
    // Covers the unset value -1 and item 0 as well, so the table is not indexed out of range.
    if (item < 1 || item >= kFormatCount)
        return " ";
    if (item == kXyzItem && alternative)
        return ".jxyz";
    return kFormats[item].m_extension;
}

// Goes from cheap to final: a free name needs no question, a document's own path needs none
// either, a refusal only informs, and the replace question comes last. Nothing on disk is moved or
// copied before the user has agreed.
int CheckForReplacing(const std::string& /*folder*/, const std::string& name,
                      const std::string& targetPath, CQuorDoc& document,
                      CPendingReplacement& replacement)
{
    struct stat info = {};
    // lstat looks at a symbolic link itself, so a dangling link counts as an existing item and a
    // link to a folder is judged as a file.
    if (lstat(targetPath.c_str(), &info) != 0) {
        // A missing target is the normal case for a new name. Other errors, such as a denied
        // search of the folder, end the panel with that number.
        if (errno != ENOENT)
            return errno;
        return CopyStoredDocument(document, targetPath);
    }
    // Saving over itself needs no question, in either form.
    if (targetPath == document.StoredPath() && document.m_readOnly == 0 &&
        !document.m_pathStem.empty())
        return 0;
    const CJudgement judgement =
        S_ISDIR(info.st_mode) ? JudgeFolder(targetPath) : JudgeFile(targetPath);
    // Both a refusal and a declined question return the cancel code, which RunNativeSavePanel
    // takes as a request to show the dialog again.
    if (judgement.m_verdict == Verdict::Refuse) {
        ShowSaveAlert(WithName(judgement.m_message, name), false);
        return kUserCanceledErr;
    }
    if (ShowSaveAlert(WithName(judgement.m_message, name), true) != 1)
        return kUserCanceledErr;
    // A document replaces the item at the target by one rename once it is
    // complete; only the other writers need the old item out of the way.
    if (!HasDocumentExtension(targetPath)) {
        // If the old item cannot be moved, the save is not attempted and the error number is
        // returned.
        if (const int error = replacement.MoveAside(targetPath))
            return error;
    }
    return CopyStoredDocument(document, targetPath);
}

namespace {

// The accessory controls of the save-as dialog: format, MOL2 charge kind and
// JPEG quality.  Children of the dialog.
class CSaveControls
{
public:
    CSaveControls(CQuorFileDialog& dialog, const CQuorDoc* pDocument, bool optionKey)
        : m_dialog(dialog), m_optionKey(optionKey)
    {
        // The widgets belong to the dialog, not to this object, which only keeps pointers to them.
        // It must exist as long as the combo box can emit, since the handler below captures this.
        auto* pPanel = new QWidget(&dialog);
        pPanel->setObjectName(QStringLiteral("SaveControls"));
        auto* pLayout = new QHBoxLayout(pPanel);
        m_pFormat = new QComboBox(pPanel);
        m_pFormat->setObjectName(QStringLiteral("m_pFormat"));
        m_pCharges = new QComboBox(pPanel);
        m_pCharges->setObjectName(QStringLiteral("m_pCharges"));
        m_pQualityLabel = new QLabel(QObject::tr("Quality:"), pPanel);
        m_pQualityLabel->setObjectName(QStringLiteral("m_pQualityLabel"));
        m_pQuality = new QSpinBox(pPanel);
        m_pQuality->setObjectName(QStringLiteral("m_pQuality"));
        m_pQuality->setRange(0, 100);
        for (QWidget* pWidget :
             {static_cast<QWidget*>(m_pFormat), static_cast<QWidget*>(m_pCharges),
              static_cast<QWidget*>(m_pQualityLabel), static_cast<QWidget*>(m_pQuality)})
            pLayout->addWidget(pWidget);
        pLayout->addStretch();
        if (auto* pGrid = qobject_cast<QGridLayout*>(dialog.layout()))
            pGrid->addWidget(pPanel, pGrid->rowCount(), 0, 1, pGrid->columnCount());
        FillFormats();
        FillCharges(pDocument);
        m_pQuality->setValue(GetPreferences().m_jpegQuality);
        // Runs after the lists are filled and uses the format InitialName has settled, so the
        // extra controls match the row shown first.
        ShowFor(g_exportFormat);
        QObject::connect(m_pFormat, QOverload<int>::of(&QComboBox::activated), pPanel,
                         [this](int index) { FormatChosen(index + 1); });
    }

    // Stores the choices at confirmation.
    void Read() const
    {
        // Read runs at each confirmation, before the replace question. The choices therefore stay
        // even if the user then declines and goes back to the dialog.
        g_exportFormat = m_pFormat->currentIndex() + 1;
        CPreferences& preferences = GetPreferences();
        // The two document forms are remembered as the file style: item 1 (folder) as 1, item 4
        // (single file) as 0. InitialName turns the style back into the same item numbers.
        if (g_exportFormat == 1)
            preferences.m_fileStyle = 1;
        else if (g_exportFormat == 4)
            preferences.m_fileStyle = 0;
        else if ((g_exportFormat == 12 || g_exportFormat == 14) && m_pCharges->count() > 0)
            preferences.m_mol2Charges = m_pCharges->currentData().toInt();
        else if (g_exportFormat == kJpegItem)
            preferences.m_jpegQuality = m_pQuality->value();
    }

private:
    void FillFormats()
    {
        auto* pModel = new QStandardItemModel(m_pFormat);
        // Each item gets a row, separators included, so that row and item stay one apart: ".pdb"
        // is item 15 and row 14.
        for (int item = 1; item < kFormatCount; ++item) {
            auto* pItem = new QStandardItem;
            if (IsSeparator(item)) {
                pItem->setEnabled(false);
                pItem->setData(QStringLiteral("separator"), Qt::AccessibleDescriptionRole);
            } else {
                // Holding Alt changes the label of item 20 to match the ".jxyz" that
                // ExportExtension then returns.
                const bool jxyz = item == kXyzItem && m_optionKey;
                pItem->setText(jxyz ? QObject::tr("JMol XYZ List")
                                    : QObject::tr(kFormats[item].m_label));
                pItem->setEnabled(kFormats[item].m_hasWriter);
            }
            pModel->appendRow(pItem);
        }
        m_pFormat->setModel(pModel);
        if (g_exportFormat >= 1 && g_exportFormat < kFormatCount)
            m_pFormat->setCurrentIndex(g_exportFormat - 1);
    }

    // Only the charge kinds the molecule has are offered.
    void FillCharges(const CQuorDoc* pDocument)
    {
        const CMolecule* pFocus = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
        // Atom 0 is asked for its charges below, so a molecule without atoms must stop here; the
        // list stays empty.
        if (pFocus == nullptr || pFocus->NumberOfAtoms() == 0)
            return;
        const struct
        {
            double m_charge;
            const char* m_label;
            int m_command;
        } kinds[] = {{pFocus->GetElectrostaticCharge(0), "Electrostatic", 1},
                     {pFocus->GetMullikenCharge(0), "Mulliken", 2},
                     {pFocus->GetNaturalCharge(0), "Natural", 3}};
        for (const auto& kind : kinds)
            if (!(std::isinf(kind.m_charge) && kind.m_charge > 0))
                m_pCharges->addItem(QObject::tr(kind.m_label), kind.m_command);
        const int selected = m_pCharges->findData(GetPreferences().m_mol2Charges);
        // If the preferred kind is not on offer, the first available one is selected.
        m_pCharges->setCurrentIndex(selected >= 0 ? selected : 0);
    }

    void ShowFor(int item)
    {
        // The charge list serves MacroModel (12) and SYBYL MOL2 (14), the same two items for which
        // Read stores it.
        m_pCharges->setVisible(item == 12 || item == 14);
        m_pQualityLabel->setVisible(item == kJpegItem);
        m_pQuality->setVisible(item == kJpegItem);
    }

    // Changes the proposed name along with the format: "water.quorvat" becomes "water.pdb" when
    // PDB is picked. Whatever follows the last dot is dropped, whether or not it is a known
    // extension.
    void FormatChosen(int item)
    {
        ShowFor(item);
        const QStringList selected = m_dialog.selectedFiles();
        QString name = selected.isEmpty() ? QString() : QFileInfo(selected.first()).fileName();
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            name.truncate(dot);
        m_dialog.selectFile(name + QLatin1String(ExportExtension(item, m_optionKey)));
    }

    CQuorFileDialog& m_dialog;
    bool m_optionKey = false;
    QComboBox* m_pFormat = nullptr;
    QComboBox* m_pCharges = nullptr;
    QLabel* m_pQualityLabel = nullptr;
    QSpinBox* m_pQuality = nullptr;
};

// The name the dialog opens with; sets g_exportFormat in the document modes.
// The question before closing offers the document form too, whatever was
// exported last: only a document keeps the changes.
std::string InitialName(const CQuorDoc& document, int mode, const std::string& sourcePath,
                        bool optionKey)
{
    std::string name = document.SuggestedName();
    if (mode == kSavePanelConvert)
        name = GetPathBaseName(sourcePath);
    // Outside save-as, on the first save-as and in the question before closing, the format is
    // reset to the preferred document form. Otherwise the last export is proposed again: with item
    // 13 stored, "water" opens as "water.mol".
    if (mode != kSavePanelSaveAs || g_exportFormat == -1 || g_saveFromPrompt != 0) {
        g_exportFormat = GetPreferences().m_fileStyle != 0 ? 1 : 4;
        return name + DefaultDocumentExtension();
    }
    return name + ExportExtension(g_exportFormat, optionKey);
}

// The folder of the source path comes first, then the document's own folder, then the default
// directory from the preferences.
QString StartDirectory(const CQuorDoc& document, const std::string& sourcePath)
{
    std::string directory = GetPathDirectory(document.m_pathStem);
    if (!sourcePath.empty())
        directory = GetPathDirectory(sourcePath);
    if (directory.empty())
        directory = GetPreferences().m_defaultDirectory;
    return FromUtf8(directory);
}

// Saves or converts to the confirmed target; the panel's result.
int SaveToTarget(CQuorDoc& document, int mode, const std::string& sourcePath,
                 const std::string& targetPath)
{
    if (mode != kSavePanelConvert) {
        const int result = SaveDocument(document, targetPath, false);
        // 1 is the success value here, not 0; other values are passed on unchanged to the panel's
        // caller.
        if (result != 1) {
            DebugLog("doExportUsingFSRef: SaveDocument() err was not IO_SUCCESS (was %d), "
                     "we're leaving\n",
                     result);
            return result;
        }
        if (mode == kSavePanelSubmit) {
            DebugLog("doExportUsingFSRef: SaveDocument() == IO_SUCCESS, setting up "
                     "QV_USER_EVENT_SUBMITLAUNCH\n");
            if (CDocumentWindow* pWindow = CQuorSession::MainWindow())
                QCoreApplication::postEvent(
                    pWindow, new QEvent(static_cast<QEvent::Type>(QV_USER_EVENT_SUBMITLAUNCH)));
        }
        return 1;
    }
    DebugLog("doExportUsingFSRef:converting %s to %s\n", sourcePath.c_str(), targetPath.c_str());
    // A modifiable copy, since sourcePath is const. What it holds after the conversion is the path
    // opened below.
    std::string source = sourcePath;
    if (!g_pSession->ConvertLooseFiles(source, targetPath))
        return 0;
    DebugLog("doExportUsingFSRef:conversion succeeded\n");
    DebugLog("doExportUsingFSRef:opening converted file %s\n", source.c_str());
    auto pConverted = std::make_unique<CQuorDoc>();
    if (!pConverted->Open(source))
        return 0;
    // The session takes the document over here; the returned pointer is for the updates that
    // follow.
    CQuorDoc* pNew = g_pSession->Append(std::move(pConverted));
    pNew->UpdateWindowTitle(false);
    pNew->UpdateMainWindow();
    return 1;
}

// Sets the flag back on every path out of the panel.
struct CSaveFromPromptReset
{
    ~CSaveFromPromptReset() { g_saveFromPrompt = 0; }
};

} // namespace

int RunNativeSavePanel(CQuorDoc* pDocument, int mode, const std::string& sourcePath)
{
    // Alt is read once, before the dialog opens; pressing or releasing it later does not change
    // the formats offered.
    const bool optionKey = QGuiApplication::keyboardModifiers() & Qt::AltModifier;
    return RunNativeSavePanel(pDocument, mode, sourcePath, optionKey);
}

int RunNativeSavePanel(CQuorDoc* pDocument, int mode, const std::string& sourcePath, bool optionKey)
{
    // Declared first so that g_saveFromPrompt keeps its value for the whole panel: InitialName
    // still has to read it.
    const CSaveFromPromptReset reset;
    if (pDocument == nullptr || g_pSession == nullptr)
        return EINVAL;
    CQuorFileDialog dialog(CQuorSession::MainWindow());
    dialog.setWindowTitle(FromUtf8(GetPreferences().m_productTitle));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The panel asks about replacing, with the program's own rules.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDirectory(StartDirectory(*pDocument, sourcePath));
    // Must precede the controls, because InitialName may set g_exportFormat, from which they pick
    // their row.
    dialog.selectFile(FromUtf8(InitialName(*pDocument, mode, sourcePath, optionKey)));
    std::unique_ptr<CSaveControls> pControls;
    // The other modes have no format choice, so their target keeps the name exactly as confirmed.
    // Being declared after the dialog, the controls are destroyed before it.
    if (mode == kSavePanelSaveAs)
        pControls = std::make_unique<CSaveControls>(dialog, pDocument, optionKey);

    // The same dialog is run again after a refusal, so the typed name and the chosen folder are
    // still there.
    for (;;) {
        if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return kUserCanceledErr;
        std::string targetPath = ToUtf8(dialog.selectedFiles().first());
        if (pControls) {
            pControls->Read();
            // A folder of that very name is judged as it stands.
            struct stat info = {};
            // With an existing folder "water" and MDL Molfile chosen, the path stays "water" and
            // JudgeFolder decides; adding the extension first would turn it into "water.mol" and
            // bypass that folder.
            if (lstat(targetPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                targetPath = WithChosenExtension(targetPath, g_exportFormat, optionKey);
        }
        const std::string folder = GetPathDirectory(targetPath);
        // Skips the folder and the slash after it: for "/home/a/water.mol" the folder has 7
        // characters and the name starts at 8.
        const std::string name = targetPath.substr(folder.size() + 1);
        // Made anew in each round, so nothing carries over from a target the user turned down.
        CPendingReplacement replacement;
        const int checked = CheckForReplacing(folder, name, targetPath, *pDocument, replacement);
        if (checked == kUserCanceledErr)
            continue;
        // System errors end the panel instead of bringing the dialog back.
        if (checked != 0) {
            DebugLog("doExportUsingFSRef:non-zero err of %d\n", checked);
            return checked;
        }
        const int result = SaveToTarget(*pDocument, mode, sourcePath, targetPath);
        // On any other result the replacement goes out of scope uncommitted, and the default
        // directory keeps its old value.
        if (result == 1) {
            replacement.Commit();
            // The next panel of a document without a folder of its own
            // starts where this one went, as the open panel does.
            GetPreferences().m_defaultDirectory = folder;
        }
        return result;
    }
}
