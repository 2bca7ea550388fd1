/*
 * Keeps the list of open documents and the index of the current one, and opens, closes and creates
 * documents. A path to open is first matched against the open documents, then by its extension
 * treated as loose molecule files to import, as a session file listing several documents, or as a
 * single document. A new document joins the list only after it has opened successfully. The static
 * methods reach the session through g_pSession and also answer when there is none. While a session
 * file is read, m_transform carries the view of the entry being opened and afterwards returns to
 * its default.
 */
#include "gui/document/QuorSession.h"

#include "core/storage/DocumentLayout.h"
#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"
#include "core/storage/PathFunctions.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "gui/common/DocumentWindow.h"
#include "gui/common/TextConversion.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/NativeSavePanel.h"
#include "gui/document/QuorDoc.h"
#include "platform/DirectoryListing.h"

#include <QObject>

#include <cctype>
#include <cstdio>
#include <sys/stat.h>

// May be null: the static methods then behave as for an empty session, and MakeCurrent answers 1,
// its value for a document not found.
CQuorSession* g_pSession = nullptr;

namespace {

constexpr int kSessionLineSize = 1024;

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter because toupper is undefined for negative char values, which bytes above
    // 127 can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail)
{
    // The size test comes first, since for a shorter text the subtraction would wrap around and
    // substr would throw.
    return text.size() >= tail.size() && EqualNoCase(text.substr(text.size() - tail.size()), tail);
}

bool PathExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool ReadSessionLine(CStream& stream, std::string& line)
{
    char buffer[kSessionLineSize];
    if (!stream.GetLine(buffer, sizeof buffer))
        return false;
    line = buffer;
    // Both characters are stripped, because a '\r' left at the end of a path line would name a
    // different file.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return true;
}

// Reads up to count numbers of a line; those missing keep their values.
void ReadNumbers(const std::string& line, double* pValues, int count)
{
    const char* p = line.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        // strtod skips leading blanks and leaves end at p when it finds no number. For "1.5 2" and
        // a count of 3, the first two values are set and the third stays as it was.
        const double value = std::strtod(p, &end);
        if (end == p)
            return;
        pValues[i] = value;
        p = end;
    }
}

// T(t) . M, column-major.
CQuorSession::Matrix TranslatedMatrix(const double t[3], const double m[16])
{
    CQuorSession::Matrix out;
    for (int column = 0; column < 4; ++column) {
        // The translation is scaled by the bottom element of each column. In an ordinary view
        // matrix that is 0 for the first three columns and 1 for the last, so only the last one
        // moves: the identity with t = (1, 2, 3) gets 1, 2, 3 in elements 12 to 14.
        const double w = m[4 * column + 3];
        for (int row = 0; row < 3; ++row)
            out[4 * column + row] = m[4 * column + row] + t[row] * w;
        out[4 * column + 3] = w;
    }
    return out;
}

bool CopyTextFile(const std::string& sourcePath, const std::string& streamName, CFileHandle& entry)
{
    CStream source;
    if (!source.OpenFile(sourcePath, "r"))
        return true; // a missing sister file is skipped
    CStream target;
    if (!target.Open(streamName, "w", &entry))
        return false;
    std::string line;
    while (source.ReadLine(line))
        if (!target.WriteText(line))
            return false;
    return true;
}

bool CopyBinaryFile(const std::string& sourcePath, CStream& target)
{
    CStream source;
    if (!source.OpenFile(sourcePath, "rb"))
        return false;
    char block[1024];
    for (;;) {
        const uint32_t count = source.Read(block, sizeof block);
        // A read of zero bytes ends the copy, so an empty source file gives an empty stream and
        // counts as success.
        if (count == 0)
            return true;
        if (!target.Write(block, count))
            return false;
    }
}

} // namespace

CQuorSession::CQuorSession()
{
    // Libraries below the session ask for the main window through this.
    CDocumentWindow::SetCurrentSource(&CQuorSession::MainWindow);
}

// Defined where CQuorDoc is a complete type, which unique_ptr needs to delete the documents.
CQuorSession::~CQuorSession() = default;

CDocumentWindow* CQuorSession::MainWindow()
{
    return g_pSession != nullptr ? g_pSession->m_pMainWindow : nullptr;
}

void CQuorSession::SetMainWindow(CDocumentWindow* pWindow)
{
    if (g_pSession != nullptr)
        g_pSession->m_pMainWindow = pWindow;
}

CQuorDoc* CQuorSession::CurrentDocument()
{
    return g_pSession != nullptr ? g_pSession->GetDocument(g_pSession->m_current) : nullptr;
}

CQuorDoc* CQuorSession::GetDocumentAt(int index)
{
    return g_pSession != nullptr ? g_pSession->GetDocument(index) : nullptr;
}

// For loops over all documents: start with index 0 and call until the result is null. The index
// moves on with each call, including the one that returns null.
CQuorDoc* CQuorSession::GetNextDocument(int& index)
{
    return GetDocumentAt(index++);
}

int CQuorSession::DocumentCount()
{
    return g_pSession != nullptr ? g_pSession->Count() : 0;
}

bool CQuorSession::IsEmpty()
{
    return DocumentCount() == 0;
}

int CQuorSession::MakeCurrent(CQuorDoc* pDocument)
{
    return g_pSession != nullptr ? g_pSession->SetCurrent(pDocument) : 1;
}

CQuorDoc* CQuorSession::GetDocument(int index) const
{
    // Any index outside the list gives null, so the value -1 that m_current has without documents
    // needs no check by the callers.
    if (index < 0 || index >= Count())
        return nullptr;
    return m_documents[static_cast<size_t>(index)].get();
}

// Takes ownership and makes the document current. The returned pointer stays valid when the list
// grows, because the vector moves only the owning pointers.
CQuorDoc* CQuorSession::Append(std::unique_ptr<CQuorDoc> pDocument)
{
    m_documents.push_back(std::move(pDocument));
    m_current = Count() - 1;
    return m_documents.back().get();
}

// Returns 0 when the document was found and 1 when it is not in the list, in which case the
// current one stays. The window is not updated here; MakeIndexCurrent does that.
int CQuorSession::SetCurrent(CQuorDoc* pDocument)
{
    for (int i = 0; i < Count(); ++i) {
        if (GetDocument(i) == pDocument) {
            m_current = i;
            return 0;
        }
    }
    return 1;
}

CQuorDoc* CQuorSession::FindDocument(const std::string& path) const
{
    // The paths are compared as exact text, which is why OpenPath removes a trailing slash before
    // it asks.
    for (const auto& pDocument : m_documents)
        if (pDocument->StoredPath() == path)
            return pDocument.get();
    return nullptr;
}

bool CQuorSession::IsOpen(const std::string& path) const
{
    return FindDocument(path) != nullptr;
}

// The index must be valid, because the document is used without a null check. The Select methods
// test the range first, and ReadSessionFile passes the position of a document it has just added.
void CQuorSession::MakeIndexCurrent(int index)
{
    m_current = index;
    CQuorDoc* pDocument = GetDocument(index);
    pDocument->UpdateWindowTitle(false);
    pDocument->UpdateMainWindow();
}

void CQuorSession::SelectPrevious()
{
    if (!m_documents.empty() && m_current > 0)
        MakeIndexCurrent(m_current - 1);
}

void CQuorSession::SelectNext()
{
    if (!m_documents.empty() && m_current < Count() - 1)
        MakeIndexCurrent(m_current + 1);
}

void CQuorSession::SelectFirst()
{
    // Nothing is done when the first document is already current, which spares an update of the
    // window.
    if (!m_documents.empty() && m_current != 0)
        MakeIndexCurrent(0);
}

void CQuorSession::SelectLast()
{
    if (!m_documents.empty() && m_current != Count() - 1)
        MakeIndexCurrent(Count() - 1);
}

bool CQuorSession::SaveQuestionCancelled(CQuorDoc& document)
{
    return !document.SaveChangesPrompt();
}

bool CQuorSession::CloseCurrent()
{
    if (CQuorDoc* pDocument = GetDocument(m_current)) {
        // The question comes before anything is closed, so a cancelled close leaves the document
        // open and current.
        if (SaveQuestionCancelled(*pDocument))
            return false;
        pDocument->CloseStorage();
        m_documents.erase(m_documents.begin() + m_current);
    }
    // The first remaining document becomes current, not the neighbour of the closed one; -1 stands
    // for an empty list.
    m_current = m_documents.empty() ? -1 : 0;
    return true;
}

bool CQuorSession::CloseAll()
{
    // All questions are asked before the first document is closed. Closing within this loop would
    // leave the session half closed when a later question is cancelled.
    for (const auto& pDocument : m_documents)
        if (SaveQuestionCancelled(*pDocument))
            return false;
    for (const auto& pDocument : m_documents)
        pDocument->CloseStorage();
    m_documents.clear();
    m_current = -1;
    return true;
}

bool CQuorSession::OpenFile(std::string path)
{
    // OpenPath also returns false for a document that is already open, so switching to it leaves
    // the view as the user had it.
    if (!OpenPath(std::move(path)))
        return false;
    FitViewToScene();
    return true;
}

void CQuorSession::FitViewToScene()
{
    if (CDocumentWindow* pWindow = MainWindow())
        pWindow->FitViewToScene();
}

bool CQuorSession::OpenPath(std::string path)
{
    // "/a/b/" and "/a/b" must count as the same document, both in the search below and when the
    // path is stored.
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    if (CQuorDoc* pOpen = FindDocument(path)) {
        SetCurrent(pOpen);
        pOpen->UpdateWindowTitle(false);
        pOpen->UpdateMainWindow();
        return false;
    }
    const std::string extension = GetPathExtension(path);
    if (EqualNoCase(extension, ".qvinput") || EqualNoCase(extension, ".quorchive")) {
        ImportLooseFiles(path);
        return true;
    }
    // A file that is not a session file, or one from which no document could be opened, falls
    // through and is tried as a single document.
    if (extension.empty() || EqualNoCase(extension, ".col") || EqualNoCase(extension, ".qcol")) {
        if (ReadSessionFile(path))
            return true;
    }
    auto pDocument = std::make_unique<CQuorDoc>();
    if (!pDocument->Open(path))
        return false;
    CQuorDoc* pNew = Append(std::move(pDocument));
    pNew->UpdateWindowTitle(false);
    pNew->UpdateMainWindow();
    return true;
}

bool CQuorSession::ReadSessionFile(const std::string& path)
{
    CStream stream;
    std::string line;
    if (!stream.OpenFile(path, "r") || !ReadSessionLine(stream, line) || line.size() < 4 ||
        !EqualNoCase(line.substr(0, 4), "Qstp"))
        return false;

    const std::string directory = GetPathDirectory(path);
    std::vector<std::unique_ptr<CQuorDoc>> kept;
    while (ReadSessionLine(stream, line)) {
        // Colons separate the folders in an entry: ":sub:a" becomes "/sub/a", which is then added
        // to the directory without a further separator.
        std::string documentPath = line;
        for (char& c : documentPath)
            if (c == ':')
                c = '/';
        documentPath = directory + documentPath;
        // Each entry starts from no translation and the identity, so a short
        // line never takes numbers of the entry before.
        double translation[3] = {0, 0, 0};
        double orientation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // An entry consists of three lines: path, translation and orientation. All are read before
        // the test for an open document, so that skipping an entry leaves the stream at the start
        // of the next one.
        if (ReadSessionLine(stream, line))
            ReadNumbers(line, translation, 3);
        if (ReadSessionLine(stream, line))
            ReadNumbers(line, orientation, 16);
        // A document already open stays as it is: a second handle of this
        // process would defeat the document's lock.
        if (IsOpen(documentPath))
            continue;
        // This has to be set before the document opens, because PlaceFrames takes the view from
        // m_transform when an exchange file is read.
        m_transform = TranslatedMatrix(translation, orientation);
        auto pDocument = std::make_unique<CQuorDoc>();
        if (pDocument->Open(documentPath))
            kept.push_back(std::move(pDocument));
    }
    // Restored before the early return too, so the view of the last entry does not carry over to
    // documents opened later.
    m_transform = kDefaultOrientation;
    if (kept.empty())
        return false;

    // The new documents are moved together so that the mean of their centroids lies at zero in x
    // and y; z is left alone. Centroids at x = 0 and x = 4 have the mean 2 and end up at -2 and 2.
    // The list is not empty here, so the division is defined.
    double meanX = 0.0;
    double meanY = 0.0;
    for (const auto& pDocument : kept) {
        double centroid[3] = {0, 0, 0};
        pDocument->GetCentroid(centroid);
        meanX += centroid[0];
        meanY += centroid[1];
    }
    meanX /= static_cast<double>(kept.size());
    meanY /= static_cast<double>(kept.size());
    // Taken before the documents are added, so it is the index of the first new one.
    const int first = Count();
    for (auto& pDocument : kept) {
        pDocument->TranslateAll(-meanX, -meanY);
        m_documents.push_back(std::move(pDocument));
    }
    MakeIndexCurrent(first);
    return true;
}

// Finds a name used neither by a file in the default directory nor, ignoring case, by an open
// document. The plain stem is tried first and then numbers from 1: if "water" and "water1" are
// taken, the result is "water2".
std::string CQuorSession::UntitledName(const std::string& base) const
{
    const CPreferences& preferences = GetPreferences();
    const std::string stem = base.empty() ? preferences.m_productName : base;
    const std::string directory = preferences.m_defaultDirectory;
    const std::string extension = DefaultDocumentExtension();
    for (int n = 0;; ++n) {
        const std::string candidate = n == 0 ? stem : stem + std::to_string(n);
        bool used = PathExists(directory + "/" + candidate + extension);
        for (const auto& pDocument : m_documents)
            used = used || EqualNoCase(pDocument->m_name, candidate);
        if (!used)
            return candidate;
    }
}

CQuorDoc* CQuorSession::NewEmptyDocument()
{
    auto pDocument = std::make_unique<CQuorDoc>();
    pDocument->m_name = UntitledName("");
    return Append(std::move(pDocument));
}

CQuorDoc* CQuorSession::NewDocument()
{
    CQuorDoc* pDocument = NewEmptyDocument();
    pDocument->NewMolecule(-1, "", true);
    return pDocument;
}

bool CQuorSession::ImportLooseFiles(const std::string& path)
{
    CMsgBox box;
    const std::string text = path + " is a quorvat molecule.\nThis data will be copied into a " +
                             GetPreferences().m_productTitle +
                             " document.\nThe original molecule files will be unchanged.";
    if (box.ShowMessage(kMsgOkCancel, text, __FILE__, __LINE__) != kMsgBoxOk)
        return false;
    // The panel converts the files and opens the new document itself.
    CQuorDoc target;
    return RunNativeSavePanel(&target, kSavePanelConvert, path) == 1;
}

bool CQuorSession::ConvertLooseFiles(std::string& sourcePath, const std::string& targetPath)
{
    const std::string base = RemovePathExtension(sourcePath);
    CFileHandle document;
    if (document.Open(targetPath, "w+", GetPreferences().m_fileStyle == 1) != OPEN_OK)
        return false;
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = document.OpenOrCreateMoleculeList(listHandle, names);
    CFileHandle entry;
    // The handles nest as document, molecule list, entry and graphics. Each exit therefore
    // releases them from the innermost outwards and closes the document last.
    if (pList == nullptr || !entry.OpenOrCreateChild("M001", pList) || !entry.WriteMarkerFile()) {
        entry.Detach();
        listHandle.Detach();
        document.Close();
        return false;
    }
    const struct
    {
        const char* m_extension;
        const char* m_stream;
    } sisters[] = {{".qvinput", "Input"},
                   {".txt", "Output"},
                   {".quorchive", "Archive"},
                   {".qvproparc", "PropertyArchive"}};
    for (const auto& sister : sisters)
        (void)CopyTextFile(base + sister.m_extension, sister.m_stream, entry);

    CFileHandle graphics;
    std::vector<std::string> listing;
    const std::string directory = GetPathDirectory(sourcePath);
    if (!graphics.OpenOrCreateChild("Graphics", &entry) ||
        !ListDirectoryNames(directory.empty() ? "." : directory, listing)) {
        graphics.Detach();
        entry.Detach();
        listHandle.Detach();
        document.Close();
        return false;
    }
    const std::string prefix = GetPathBaseName(sourcePath) + "_";
    int number = 1;
    for (const std::string& name : listing) {
        // compare also handles names shorter than the prefix, which simply do not match. The
        // prefix must match in case, the extension need not.
        if (name.compare(0, prefix.size(), prefix) != 0 || !EndsWithNoCase(name, ".qvgraphic"))
            continue;
        const std::string file = directory + "/" + name;
        std::printf("DEBUG: converting graphics file %s\n", file.c_str());
        CStream probe;
        // A graphics file that cannot be opened is passed over before the number is used, so it
        // leaves no gap in the "Graphic" names.
        if (!probe.OpenFile(file, "rb"))
            continue;
        probe.Close();
        CStream target;
        if (target.Open("Graphic" + std::to_string(number), "w", &graphics))
            (void)CopyBinaryFile(file, target);
        ++number;
    }
    graphics.Detach();
    entry.Detach();
    listHandle.Detach();
    document.Close();
    // On success the caller's path is changed to name the new document; on failure it keeps the
    // old value.
    sourcePath = targetPath;
    return true;
}
