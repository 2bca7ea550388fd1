/*
 * Lists the substituents of one CSuperCenter and edits them in place. Row number and substituent
 * index are the same, so paste, delete and drop change the centre first and then call Refill to
 * rebuild the rows. Copy and Paste carry fragments as molecule records under a clipboard format of
 * their own, while drops read fragment documents from disk.
 */
#include "gui/builderpanel/ContentList.h"

#include "core/builder/FragmentLibrary.h"
#include "core/model/Fragment.h"
#include "core/model/SuperCenter.h"
#include "core/molecule/Molecule.h"
#include "core/records/Card.h"
#include "core/storage/DocumentLayout.h"
#include "core/storage/Stream.h"
#include "gui/common/NameDatabase.h"
#include "gui/dialogs/MsgBox.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace {
constexpr const char* kMoleculeListFormat = "Quorvat Molecule List R3";
constexpr uint32_t kMoleculeStart = 0xBD0002B0;

// The clipboard keeps ownership of the result; null means that it holds no molecule list.
const QMimeData* ClipboardMolecules()
{
    const QMimeData* pData = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return pData != nullptr && pData->hasFormat(kMoleculeListFormat) ? pData : nullptr;
}

// The local paths of the dropped URLs that exist, in URL order.
QStringList ExistingPaths(const QMimeData& data)
{
    QStringList paths;
    for (const QUrl& url : data.urls()) {
        // Empty for a URL that is not a local file, so web links fall out here.
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && QFileInfo::exists(path))
            paths.push_back(path);
    }
    return paths;
}
} // namespace

CContentList::CContentList(QWidget* pParent) : QListWidget(pParent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Catches in-place edits but also text set from code, which is why Refill and
    // fragmentLabelChanged block the model's signals.
    connect(model(), &QAbstractItemModel::dataChanged, this, &CContentList::fragmentLabelChanged);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
}

// Tries the fragment's own name, then a name looked up by its SMILES key, then the row number,
// counted from 0: an unnamed, unknown third row reads "<Fragment 2>".
QString CContentList::RowLabel(int row, const CFragment& fragment) const
{
    if (!fragment.m_name.empty())
        return QString::fromStdString(fragment.m_name);
    CMolecule scratch("", "");
    scratch.SetFragment(fragment);
    std::string key;
    (void)scratch.GetSmiles(key);
    std::string name;
    uint32_t cas = 0;
    if (!key.empty() && MoleculeNameIndex().LookupName(key, name, cas) && !name.empty())
        return QString::fromStdString(name);
    return QStringLiteral("<Fragment %1>").arg(row);
}

void CContentList::Refill()
{
    const QSignalBlocker blocker(model()); // rows made here are no label edits
    clear();
    if (m_pSuperCenter == nullptr)
        return;
    const Qt::ItemFlags flags = m_readOnly
                                    ? Qt::ItemIsSelectable | Qt::ItemIsEnabled
                                    : Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
    for (int i = 0; i < m_pSuperCenter->Count(); ++i) {
        const CFragment* pFragment = m_pSuperCenter->GetSubstituent(i);
        // A null substituent still gets a row, with no text, so that later rows keep matching
        // their indexes.
        auto* pItem = new QListWidgetItem(pFragment ? RowLabel(i, *pFragment) : QString(), this);
        pItem->setFlags(flags);
    }
    if (count() > 0)
        setCurrentRow(0);
}

CFragment* CContentList::CurrentFragment() const
{
    if (m_pSuperCenter == nullptr || currentRow() < 0)
        return nullptr;
    return m_pSuperCenter->GetSubstituent(currentRow());
}

bool CContentList::CanDelete() const
{
    return !m_readOnly && currentRow() >= 0;
}

bool CContentList::CanPaste() const
{
    return !m_readOnly && ClipboardHasList();
}

bool CContentList::ClipboardHasList()
{
    return ClipboardMolecules() != nullptr;
}

// The order is that of selectedItems(), which need not be by row; DeleteSelected sorts for itself.
std::vector<int> CContentList::SelectedRows() const
{
    std::vector<int> rows;
    for (const QListWidgetItem* pItem : selectedItems())
        rows.push_back(row(pItem));
    return rows;
}

void CContentList::Copy()
{
    const std::vector<int> rows = SelectedRows();
    if (m_pSuperCenter == nullptr || rows.empty())
        return;
    CStream stream;
    if (!stream.OpenMemory())
        return;
    for (const int r : rows) {
        const CFragment* pFragment = m_pSuperCenter->GetSubstituent(r);
        if (pFragment == nullptr)
            continue;
        // The name travels as the molecule's path; ReadFragments takes it back.
        CMolecule scratch("", "");
        scratch.SetFragment(*pFragment);
        scratch.SetPath(pFragment->m_name);
        (void)scratch.WriteToStream(stream);
    }
    auto* pData = new QMimeData;
    // QByteArray copies the bytes, so the data outlives the stream; setMimeData then takes
    // ownership of pData.
    pData->setData(kMoleculeListFormat,
                   QByteArray(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize()));
    QApplication::clipboard()->setMimeData(pData, QClipboard::Clipboard);
}

void CContentList::Paste()
{
    const QMimeData* pData = ClipboardMolecules();
    if (pData == nullptr)
        return;
    // The stream is attached to this array's buffer, so the array must live until the stream is
    // closed.
    QByteArray bytes = pData->data(kMoleculeListFormat);
    CStream stream;
    if (stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size()))) {
        (void)ReadFragments(stream);
        stream.Close();
    }
    Refill();
    emit pastedItems();
}

// Reads up to the end record or until no record can be read, skipping records that do not start a
// molecule. Both exits answer 0, so the result is not a count.
int CContentList::ReadFragments(CStream& stream)
{
    if (m_pSuperCenter == nullptr)
        return 0;
    CCard card;
    uint32_t id = 0;
    while (card.ReadRecord(&stream, id)) {
        if (id == kRecordEnd)
            break;
        if (id != kMoleculeStart)
            continue;
        // A fresh molecule for each record keeps atoms and name of the one before out of the next.
        CMolecule scratch("", "");
        CMsgBox messages;
        messages.m_pParent = this;
        (void)scratch.ReadFromStream(stream, messages);
        (void)messages.Display();
        // Reverses Copy, which sent the name as the path.
        scratch.m_geometry.m_name = scratch.GetPath();
        (void)m_pSuperCenter->AddSubstituent(scratch.m_geometry);
    }
    return 0;
}

void CContentList::DeleteSelected()
{
    std::vector<int> rows = SelectedRows();
    if (m_pSuperCenter == nullptr || rows.empty())
        return;
    // From the last row up, so every row still names its own substituent.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    // A row listed twice would take its neighbour along. For rows 1 and 3 the loop removes 3, then
    // 1; the other way round, the old 3 would already have become 2.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int r : rows)
        m_pSuperCenter->RemoveSubstituent(r);
    Refill();
    emit deletedItems();
}

// An empty name steps to the next attachment, any other selects that link. The signal goes out
// only if the fragment reports a change, and a read-only list does nothing.
void CContentList::cycleAttachment(const std::string& name)
{
    CFragment* pFragment = m_readOnly ? nullptr : CurrentFragment();
    if (pFragment == nullptr)
        return;
    const bool moved =
        name.empty() ? pFragment->CycleAttachment() : pFragment->SetAttachmentLink(name);
    if (moved)
        emit cycledAttachment();
}

void CContentList::fragmentLabelChanged(const QModelIndex& first, const QModelIndex& last)
{
    // An in-place edit touches one row; a change that spans several is not taken as a rename.
    if (m_pSuperCenter == nullptr || m_readOnly || first.row() != last.row())
        return;
    const int r = first.row();
    if (r < 0 || r >= m_pSuperCenter->Count())
        return;
    QListWidgetItem* pItem = item(r);
    CFragment* pFragment = m_pSuperCenter->GetSubstituent(r);
    if (pItem == nullptr || pFragment == nullptr)
        return;
    const QString text = pItem->text();
    if (text.isEmpty()) {
        // Putting the stored name back changes the model too; the blocker keeps this slot from
        // being entered again.
        const QSignalBlocker blocker(model());
        pItem->setText(QString::fromStdString(pFragment->m_name));
        return;
    }
    pFragment->m_name = text.toStdString();
    emit editedItem();
}

void CContentList::contextMenuEvent(QContextMenuEvent* pEvent)
{
    QMenu menu(this);
    QAction* pCopy = menu.addAction(tr("Copy"));
    QAction* pPaste = menu.addAction(tr("Paste"));
    QAction* pDelete = menu.addAction(tr("Delete"));
    pCopy->setEnabled(currentRow() >= 0);
    pPaste->setEnabled(CanPaste());
    pDelete->setEnabled(CanDelete());
    // Blocks until the menu closes and gives null when it is dismissed, so none of the branches
    // below runs.
    QAction* pChosen = menu.exec(pEvent->globalPos());
    if (pChosen == pCopy)
        Copy();
    else if (pChosen == pPaste)
        Paste();
    else if (pChosen == pDelete)
        DeleteSelected();
}

// One existing path is enough to let the drag in; whether it is a fragment document is tested only
// in dropEvent.
void CContentList::dragEnterEvent(QDragEnterEvent* pEvent)
{
    const QMimeData* pData = pEvent->mimeData();
    if (pData != nullptr && pData->hasUrls() && !ExistingPaths(*pData).isEmpty())
        pEvent->acceptProposedAction();
}

void CContentList::dragMoveEvent(QDragMoveEvent* pEvent)
{
    // The enter event has already filtered the drag, so each position over the list is accepted.
    pEvent->acceptProposedAction();
}

void CContentList::dropEvent(QDropEvent* pEvent)
{
    const QMimeData* pData = pEvent->mimeData();
    if (pData == nullptr || !pData->hasUrls())
        return;
    for (const QString& path : ExistingPaths(*pData)) {
        const std::string file = path.toStdString();
        // Other files in a mixed drop are passed over, and the rest are still read.
        if (!IsCompoundDocument(file) && !IsDirectoryDocument(file))
            continue;
        CFragmentLibrary::FragmentList fragments;
        if (!CFragmentLibrary::ReadFragmentDocument(file, fragments))
            continue;
        if (m_pSuperCenter != nullptr) {
            for (const auto& pFragment : fragments) {
                if (pFragment)
                    (void)m_pSuperCenter->AddSubstituent(*pFragment);
            }
        }
        // The drop is accepted once at least one document could be read.
        pEvent->acceptProposedAction();
    }
    Refill();
}
