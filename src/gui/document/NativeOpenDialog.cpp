/*
 * Runs the Open command: a modal file dialog lists what belongs to one file kind, and each chosen
 * path goes to the session. The kind is shared through g_openKind, which is loaded from the
 * settings before the dialog is built and stored again when the user picks another in the pop-up.
 * A proxy model passes each row to NativeOpenFilterProc, which has one test for folders and one
 * for files; both read the disk where a name is not enough.
 */
#include "gui/document/NativeOpenDialog.h"

#include "core/storage/PathFunctions.h"
#include "core/storage/Preferences.h"
#include "gui/common/TextConversion.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/QuorFileDialog.h"
#include "gui/document/QuorSession.h"

#include <QComboBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

uint32_t g_openKind = KindCode("QLST");

namespace {

constexpr uint32_t kKindList = KindCode("QLST");
constexpr uint32_t kKindOldList = KindCode("Qlst");
constexpr uint32_t kKindCompound = KindCode("PCqv");
constexpr uint32_t kKindMolecule = KindCode("Qmol");
constexpr uint32_t kKindExchange = KindCode("Qani");
constexpr uint32_t kKindCollection = KindCode("Qstp");
constexpr uint32_t kKindInput = KindCode("QINP");
constexpr uint32_t kKindText = KindCode("TEXT");
// Marks a divider row of kKinds. FileShown has no case for it, so as a kind it would list no
// files.
constexpr uint32_t kKindSeparator = KindCode("?  ?");

constexpr const char* kOpenTypeKey = "OpenTypePref";

struct CFileKind
{
    uint32_t m_code;
    const char* m_label;
};

// The row order is also the pop-up's: the handler in AddKindPopup indexes this table with the
// activated row, so the dividers count. Row 4, for example, is kKindMolecule.
constexpr CFileKind kKinds[] = {
    {kKindList, "Quorvat List"},
    {kKindSeparator, "-"},
    {kKindOldList, "Quorvat '04/Macintosh"},
    {kKindCompound, "Quorvat/Windows"},
    {kKindMolecule, "MacQuorvat Molecule"},
    {kKindExchange, "QUORVAT Exchange"},
    {kKindCollection, "QUORVAT Collection"},
    {kKindSeparator, "-"},
    {kKindInput, "QUORVAT Input"},
    {kKindText, "All TEXT files"},
};

// Follows symbolic links; a failing stat for whatever reason, such as a folder that may not be
// searched, counts as absent.
bool Exists(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0;
}

std::string FileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The part after the last "."; empty when no "." follows the first character.
std::string Extension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

constexpr int kHasInput = 1;
constexpr int kHasDocumentMarker = 2;
constexpr int kIsListFolder = 4;

// Combines the marker bits above; 0 means a plain folder, which FolderShown lists under every
// kind.
int FolderFlags(const std::string& path)
{
    int flags = 0;
    if (Exists(path + "/input"))
        flags |= kHasInput;
    if (Exists(path + "/_quorvatdir"))
        flags |= kHasDocumentMarker;
    const std::string name = FileName(path);
    const std::string extension = Extension(name);
    // A folder with an extension is judged by that extension alone. Without one, a file inside is
    // tested: for /data/water it is /data/water/water if that exists, otherwise /data/water/sheet.
    // An existing namesake that is not a list file does not lead on to "sheet".
    if (!extension.empty()) {
        if (strcasecmp(extension.c_str(), "qlst") == 0)
            flags |= kIsListFolder;
    } else {
        const std::string namesake = path + "/" + name;
        const std::string listFile = Exists(namesake) ? namesake : path + "/sheet";
        if (IsMultipleListFile(listFile))
            flags |= kIsListFolder;
    }
    return flags;
}

bool FolderShown(const std::string& path, uint32_t kind)
{
    const int flags = FolderFlags(path);
    if (flags == 0)
        return true;
    // From here the folder carries a marker. Kinds without a case hide it, so a document folder is
    // not listed even under "All TEXT files".
    switch (kind) {
    case kKindList:
        return (flags & kHasDocumentMarker) != 0;
    case kKindOldList:
        return (flags & kIsListFolder) != 0;
    case kKindInput:
        return (flags & (kHasInput | kHasDocumentMarker)) != 0;
    default:
        return false;
    }
}

bool FileShown(const std::string& path, uint32_t kind)
{
    const std::string name = FileName(path);
    const std::string extension = Extension(name);
    switch (kind) {
    // Matches the marker file itself, so a user who has browsed into a document folder can pick
    // the document there.
    case kKindList:
        return name == "_quorvatdir";
    case kKindOldList:
        // Decided by content, so listing a folder under this kind opens the files in it.
        return IsMultipleListFile(path);
    case kKindCompound:
        return extension == "quorvat";
    case kKindMolecule:
        return extension == "qmol";
    case kKindExchange:
        return extension == "qxf";
    case kKindCollection:
        return extension == "qcol";
    case kKindInput:
        return name == "input";
    case kKindText:
        return true;
    default:
        return false;
    }
}

// Lists only what the kind shows.
class CKindFilter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void SetKind(uint32_t kind)
    {
        m_kind = kind;
        // The proxy keeps its earlier verdicts until told otherwise; without this call the old
        // listing would stay.
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        // QFileDialog makes its own file system model the source of the proxy. Until that has
        // happened there is no path to judge, and the row is let through.
        auto* pModel = qobject_cast<QFileSystemModel*>(sourceModel());
        if (pModel == nullptr)
            return true;
        const QModelIndex index = pModel->index(row, 0, parent);
        return NativeOpenFilterProc(ToUtf8(pModel->filePath(index)), pModel->isDir(index), m_kind);
    }

private:
    uint32_t m_kind = kKindList;
};

void ReadStoredKind()
{
    QSettings settings;
    bool ok = false;
    const int stored = settings.value(kOpenTypeKey).toInt(&ok);
    // A missing or non-numeric setting leaves g_openKind as it was. The code is stored as a signed
    // number: "QLST" is 0x514C5354, kept as 1363956564, and the cast gives the same bits back.
    if (settings.contains(kOpenTypeKey) && ok)
        g_openKind = static_cast<uint32_t>(stored);
}

void StoreKind(uint32_t kind)
{
    // Picking the current kind again writes nothing to the settings.
    if (kind == g_openKind)
        return;
    QSettings settings;
    settings.setValue(kOpenTypeKey, static_cast<int32_t>(kind));
    settings.sync();
    g_openKind = kind;
}

QComboBox* AddKindPopup(QFileDialog& dialog, CKindFilter& filter)
{
    auto* pPopup = new QComboBox(&dialog);
    pPopup->setObjectName(QStringLiteral("m_pKind"));
    auto* pModel = new QStandardItemModel(pPopup);
    int current = -1;
    for (const CFileKind& kind : kKinds) {
        auto* pItem = new QStandardItem(QObject::tr(kind.m_label));
        if (kind.m_code == kKindSeparator) {
            pItem->setText(QString());
            pItem->setEnabled(false);
            pItem->setData(QStringLiteral("separator"), Qt::AccessibleDescriptionRole);
        } else if (current < 0 && kind.m_code == g_openKind) {
            // The row count before appending is the row this item is about to get.
            current = pModel->rowCount();
        }
        pModel->appendRow(pItem);
    }
    pPopup->setModel(pModel);
    if (current >= 0)
        pPopup->setCurrentIndex(current);
    // The activated signal comes from a user's choice, so setting the current row above does not
    // store anything. The filter may be captured by reference because it is a child of the same
    // dialog that serves as the connection's context.
    QObject::connect(pPopup, QOverload<int>::of(&QComboBox::activated), &dialog,
                     [&filter](int index) {
                         StoreKind(kKinds[index].m_code);
                         filter.SetKind(g_openKind);
                     });
    if (auto* pGrid = qobject_cast<QGridLayout*>(dialog.layout())) {
        // The row count is taken once, before adding, so that label and pop-up share the new row
        // below the existing ones.
        const int row = pGrid->rowCount();
        pGrid->addWidget(new QLabel(QObject::tr("Show:"), &dialog), row, 0);
        pGrid->addWidget(pPopup, row, 1);
    }
    return pPopup;
}

} // namespace

bool IsMultipleListFile(const std::string& path)
{
    // The first nine bytes decide: a shorter first line cannot match.  No
    // buffered stream, since a folder listing reads every file this way.
    constexpr size_t kMarkerLength = 9;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    char head[kMarkerLength] = {};
    size_t got = 0;
    // One read may deliver fewer bytes than asked, so it repeats. End of file and errors both stop
    // the loop with got below 9, which makes the result false.
    while (got < kMarkerLength) {
        const ssize_t count = ::read(descriptor, head + got, kMarkerLength - got);
        if (count <= 0)
            break;
        got += static_cast<size_t>(count);
    }
    ::close(descriptor);
    // head has no terminating zero, so the comparison must be bounded by the length.
    return got == kMarkerLength && strncasecmp(head, "MULTIPLE=", kMarkerLength) == 0;
}

bool NativeOpenFilterProc(const std::string& path, bool isFolder, uint32_t kind)
{
    return isFolder ? FolderShown(path, kind) : FileShown(path, kind);
}

int RunNativeOpenDialog(QWidget* pMainWindow)
{
    // Must come before the filter and the pop-up are set up, as both take their first kind from
    // g_openKind.
    ReadStoredKind();
    CQuorFileDialog dialog(pMainWindow);
    dialog.setWindowTitle(FromUtf8(GetPreferences().m_productTitle));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDirectory(FromUtf8(GetPreferences().m_defaultDirectory));
    // Owned by the dialog and destroyed with it.
    auto* pFilter = new CKindFilter(&dialog);
    pFilter->SetKind(g_openKind);
    dialog.setProxyModel(pFilter);
    AddKindPopup(dialog, *pFilter);
    if (RunModal(dialog) != QDialog::Accepted || g_pSession == nullptr)
        return 0;
    // The next open or save panel of a new document starts here too.
    if (!dialog.selectedFiles().isEmpty())
        GetPreferences().m_defaultDirectory =
            GetPathDirectory(ToUtf8(dialog.selectedFiles().first()));
    // Runs after the default directory has been updated, so that change stays even if a file fails
    // to open.
    for (const QString& path : dialog.selectedFiles())
        g_pSession->OpenFile(ToUtf8(path));
    return 0;
}
