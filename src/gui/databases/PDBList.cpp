/*
 * Fetches one PDB entry over https and lists each model it reads as a hit row. Search checks the
 * identifier and address and starts the download; when that ends, httpDone has ReadEntry and
 * ReadModels fill m_models and send one hit per model. A row keeps the index of its model, which
 * Retrieve and LoadHit use to copy the geometry out, so rows belong to the m_models of the same
 * search. m_searching stays set from Search until just before complete is emitted.
 */
#include "gui/databases/PDBList.h"

#include "core/formats/PDBLines.h"
#include "core/formats/ReadPDB.h"
#include "core/model/ToolModes.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/PreferencesStore.h"
#include "core/storage/Stream.h"
#include "gui/common/DocumentWindow.h"
#include "gui/databases/DBOptionsSheet.h"
#include "gui/databases/HitItem.h"
#include "gui/databases/HitRows.h"
#include "gui/dialogs/HttpsDownload.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QUrl>

#include <algorithm>
#include <cctype>

namespace {

constexpr int kPdbIdWidth = 220;

bool AllLettersOrDigits(const std::string& text, size_t from)
{
    // The cast keeps bytes above 127 from reaching isalnum as negative values, for which its
    // behaviour is undefined.
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Adds the messages whose texts are not kept yet: every model's read passes
// the whole file, so file-wide warnings come again with every model.
void KeepNewMessages(CMsgStack& kept, const CMsgStack& messages)
{
    for (const CMsgRecord& record : messages.Records()) {
        const auto& known = kept.Records();
        if (std::none_of(known.begin(), known.end(),
                         [&record](const CMsgRecord& k) { return k.m_text == record.m_text; }))
            kept.Add(record.m_type, record.m_text, record.m_sourceFile, record.m_line);
    }
}

} // namespace

CPDBList::CPDBList(QWidget* pParent) : CDBInterface(pParent), m_pDownload(new CHttpsDownload(this))
{
    setColumnCount(1);
    setHorizontalHeaderLabels({tr("PDB ID")});
    setColumnWidth(0, kPdbIdWidth);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting moves rows about, so a row number does not tell the model; that is why each cell
    // carries its model index.
    setSortingEnabled(true);
    connect(m_pDownload, &CHttpsDownload::progress, this, &CPDBList::httpDataReadProgress);
    connect(m_pDownload, &CHttpsDownload::finished, this, &CPDBList::httpDone);
}

CPDBList::~CPDBList() = default;

bool CPDBList::IsPdbId(const std::string& text)
{
    if (text.size() == 4)
        return std::isdigit(static_cast<unsigned char>(text[0])) != 0 &&
               AllLettersOrDigits(text, 1);
    // Four characters of prefix and eight more make the 12. The prefix matches in lower case only,
    // so "PDB_00001abc" is refused.
    return text.size() == 12 && text.compare(0, 4, "pdb_") == 0 && AllLettersOrDigits(text, 4);
}

QString CPDBList::EntryUrl(const std::string& urlTemplate, const std::string& id, QString& refusal)
{
    const QString pattern = QString::fromLatin1(urlTemplate);
    const QUrl templateUrl(pattern);
    refusal = HttpsRefusal(templateUrl);
    if (!refusal.isEmpty())
        return {};
    if (!IsPdbId(id)) {
        refusal = tr("Not a PDB identifier: %1").arg(QString::fromLatin1(id));
        return {};
    }
    QString text = pattern;
    text.replace(QLatin1String("%s"),
                 QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(id))));
    // The finished text is parsed anew and compared with the template, so that filling in the
    // identifier cannot lead to another server. An unstated port counts as 443 on both sides, so
    // leaving it out equals writing it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != templateUrl.scheme() ||
        url.host() != templateUrl.host() || url.port(443) != templateUrl.port(443)) {
        refusal = tr("The PDB address cannot be used: %1")
                      .arg(QString::fromStdString(UrlForMessages(urlTemplate)));
        return {};
    }
    return text;
}

int CPDBList::Search(CQuorDoc*)
{
    // A call during a running search changes nothing and returns 2. Otherwise the result is 0 even
    // after a refusal, which the caller learns from m_searchFailed and the complete signal.
    if (m_searching)
        return 2;
    m_searching = true;
    m_stopRequested = false;
    m_searchFailed = false;
    m_progress = 0;
    emit clearHits();
    QString refusal;
    const QString url = EntryUrl(GetPreferences().m_pdbUrl, m_searchText, refusal);
    if (url.isEmpty()) {
        Refuse(refusal);
        return 0;
    }
    m_host = QUrl(url).host();
    if (!m_pDownload->Start(QUrl(url), refusal))
        Refuse(refusal);
    return 0;
}

void CPDBList::Refuse(const QString& message)
{
    // The message comes while m_searching is still set, so a Search made meanwhile is turned away.
    // Both flags are settled before the signal, so a slot run by it finds the search over and may
    // start the next.
    ShowFailure(message);
    m_searchFailed = true;
    m_searching = false;
    emit complete(false);
}

void CPDBList::StopSearch()
{
    if (!m_searching)
        return;
    // The flag goes first, so that httpDone sees it even if it runs within Abort. m_searching is
    // left for httpDone to clear.
    m_stopRequested = true;
    m_pDownload->Abort();
}

void CPDBList::httpDataReadProgress(qint64 done, qint64 total)
{
    // A total of zero or less means the size is not known; no percentage can be formed then, and
    // zero would be divided by.
    if (m_stopRequested || total <= 0)
        return;
    const int percent =
        static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    // Only a rise by a whole percent is signalled: 1500 of 200000 bytes is 0.75, cut to 0, and
    // sends nothing.
    if (percent > m_progress) {
        m_progress = percent;
        emit progressChanged(percent);
    }
}

void CPDBList::httpDone()
{
    // A stop wins even over a download that succeeded: its body stays unread, and no message is
    // shown in that case.
    if (m_stopRequested) {
        if (m_pDownload->Result() != CHttpsDownload::Outcome::Success) {
            QMessageBox box(QMessageBox::Information, tr("PBD http request"),
                            m_pDownload->ErrorText(), QMessageBox::Ok, this);
            RunModal(box);
        }
        m_searching = false;
        emit complete(true);
        return;
    }
    SetProgress(100);
    m_searchFailed = !ReadEntry();
    m_searching = false;
    emit complete(false);
}

// Every way but a listed model tells the user why: an entry read as no
// models is no result.
bool CPDBList::ReadEntry()
{
    if (m_pDownload->Result() != CHttpsDownload::Outcome::Success) {
        ShowFailure(tr("Download failed: %1.").arg(m_pDownload->ErrorText()));
        return false;
    }
    QByteArray body = m_pDownload->Body();
    if (const qsizetype end = body.indexOf('\0'); end >= 0)
        body.truncate(end);
    const QString id = QString::fromLatin1(m_searchText);
    // A transfer can succeed and still bring something other than an entry, such as an error page,
    // so the first six bytes must spell HEADER in upper or lower case.
    if (body.left(6).toUpper() != "HEADER") {
        ShowFailure(tr("Server: %1\nPDB id %2 not found.").arg(m_host, id));
        return false;
    }
    if (!ReadModels(body) && !m_stopRequested) {
        ShowFailure(tr("Server: %1\nPDB entry %2 holds no atoms.").arg(m_host, id));
        return false;
    }
    return true;
}

bool CPDBList::ReadModels(const QByteArray& body)
{
    // Search has already emitted clearHits; rows kept from the last entry would otherwise point at
    // the models of this one.
    m_models.clear();
    CStream stream;
    // The stream only reads: the body is read where it lies, not copied first
    // (a copy of a large entry costs as much as fetching it).
    if (!stream.AttachBuffer(const_cast<char*>(body.constData()), "r",
                             static_cast<uint32_t>(body.size())))
        return false;
    // The body is passed once: each model's read then sees only the lines
    // outside the models and its own.  A body too large to hold twice is read
    // again for each model instead.
    CPDBLines lines;
    const bool linesRead = lines.Read(stream);
    const auto readModel = [&](CMolecule& molecule, int model, CMsgStack& messages) {
        if (linesRead)
            return molecule.ReadPDB(lines, model, messages);
        // Reading the lines, and each model's read after it, moves the stream on, so every read
        // has to start again from the top.
        stream.Rewind();
        return molecule.ReadPDB(stream, model, messages);
    };
    const QString id = QString::fromLatin1(m_searchText);
    // The first model's read tells how many there are; it is listed first.
    CMsgStack kept;
    auto pFirst = std::make_unique<CMolecule>(id.toLatin1().toStdString(), "");
    // A count below 1 is raised to 1, so that the molecule just read is still considered for
    // listing.
    const int count = PDBModelsToRead(std::max(1, readModel(*pFirst, 1, kept)), kept, m_modelLimit);
    // The first model alone decides here: without atoms in it the entry counts as empty, and no
    // hit is sent.
    if (pFirst->NumberOfAtoms() == 0)
        return false;
    for (int i = 0; i < count && !m_stopRequested; ++i) {
        // Models are numbered from 1 when read but from 0 in names and handles: for 1abc the
        // second model is read as 2, named 1abc[1] and kept under index 1.
        const QString name = i == 0 ? id : QStringLiteral("%1[%2]").arg(id).arg(i);
        std::unique_ptr<CMolecule> pModel;
        if (i == 0) {
            pModel = std::move(pFirst);
        } else {
            pModel = std::make_unique<CMolecule>(name.toLatin1().toStdString(), "");
            CMsgStack messages;
            (void)readModel(*pModel, i + 1, messages);
            KeepNewMessages(kept, messages);
        }
        pModel->SetMode(MODE_VIEW, 0);
        // The model is stored before its hit is announced, so that a slot run by hitAdded can
        // already look it up by its handle.
        m_models.push_back(std::move(pModel));
        SetProgress(static_cast<int>(static_cast<double>(i + 1) / count * 100.0));
        emit hitsChanged(i + 1);
        CSearchHit hit;
        hit.m_text3 = name;
        hit.m_handle2 = static_cast<quintptr>(i);
        emit hitAdded(hit);
    }
    SetProgress(100);
    CMsgBox box;
    box.m_pParent = MessageParent();
    // The messages of all models were gathered in kept and are shown together, once every hit has
    // been sent.
    for (const CMsgRecord& record : kept.Records())
        box.Add(record.m_type, record.m_text, record.m_sourceFile, record.m_line);
    box.Display();
    return true;
}

void CPDBList::SetProgress(int percent)
{
    // Unlike httpDataReadProgress, this may lower the value: after 100 for the download, the first
    // of four models sets it to 25.
    m_progress = percent;
    emit progressChanged(percent);
}

void CPDBList::SetHitRow(int row, const CSearchHit& hit)
{
    auto* pItem = new CHitItem(hit.m_text3);
    // The index is stored under the same role, and as the same type, that Retrieve reads it back
    // with.
    pItem->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(hit.m_handle2));
    setItem(row, 0, pItem);
}

void CPDBList::AppendHitRow(const CSearchHit& hit)
{
    AppendTableRow(*this, [this, &hit](int row) { SetHitRow(row, hit); });
}

QString CPDBList::CurrentPdbId() const
{
    const QTableWidgetItem* pItem = currentRow() < 0 ? nullptr : item(currentRow(), 0);
    return pItem == nullptr ? QString() : pItem->text();
}

bool CPDBList::Retrieve(CQuorDoc* pDocument, int row)
{
    const QTableWidgetItem* pItem = row < 0 || row >= rowCount() ? nullptr : item(row, 0);
    if (pDocument == nullptr || pItem == nullptr)
        return false;
    bool ok = false;
    // A cell without a number under this role leaves ok false. The size check that follows covers
    // an index beyond the models now held.
    const qulonglong index = pItem->data(Qt::UserRole).toULongLong(&ok);
    if (!ok || index >= m_models.size())
        return false;
    // The listed model is only copied from and stays in m_models, so the same row can be retrieved
    // again.
    const CMolecule& model = *m_models[index];
    pDocument->NewMolecule(-1, model.GetPath(), true);
    pDocument->SetMode(MODE_VIEW);
    if (CMolecule* pFocus = pDocument->GetFocus()) {
        pFocus->Reset();
        pFocus->CopyGeometry(model);
        pFocus->SetMode(MODE_VIEW, 0);
    }
    return true;
}

void CPDBList::LoadHit(CMolecule* pMolecule, const QString& id)
{
    if (pMolecule == nullptr)
        return;
    pMolecule->Reset();
    bool ok = false;
    // The id here is a model index as text, not a PDB identifier: "2" loads the third model. Text
    // that is no number, or an index out of range, leaves the molecule as Reset made it.
    const int index = id.toInt(&ok);
    if (ok && index >= 0 && index < ModelCount())
        pMolecule->CopyGeometry(*m_models[static_cast<size_t>(index)]);
}

void CPDBList::RetrieveOptions()
{
    CPDBRetrieveOptionsDialog dialog(MessageParent());
    RunModal(dialog);
}

bool CPDBList::RetrieveToNewDocument() const
{
    // Only the lowest bit decides: a value of 3 gives true, 2 gives false.
    return (GetPreferences().m_pdbPostFilters & 1u) != 0;
}

void CPDBList::ShowFailure(const QString& text) const
{
    CMsgBox box;
    box.m_pParent = MessageParent();
    box.ShowMessage(kMsgFailure, text.toUtf8().toStdString(), "", 0);
}

QWidget* CPDBList::MessageParent() const
{
    CDocumentWindow* pWindow = CDocumentWindow::Current();
    // Without a current document window the parent is null, and dialogs are then opened without
    // one.
    return pWindow == nullptr ? nullptr : pWindow->ActiveDatabaseWindow();
}
