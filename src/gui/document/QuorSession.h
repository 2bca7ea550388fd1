#pragma once

// The one list of open documents and the current one.  Built by the program's
// start-up and reached through g_pSession and the static accessors.
#include <array>
#include <memory>
#include <string>
#include <vector>

class CDocumentWindow;
class CQuorDoc;

class CQuorSession
{
public:
    using Matrix = std::array<double, 16>;
    static constexpr Matrix kDefaultOrientation{0, 0, 1, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1};

    CQuorSession();
    virtual ~CQuorSession();
    CQuorSession(const CQuorSession&) = delete;
    CQuorSession& operator=(const CQuorSession&) = delete;

    // ---- program-wide accessors (read g_pSession) ----
    static CDocumentWindow* MainWindow();
    static CQuorDoc* CurrentDocument();
    static CQuorDoc* GetDocumentAt(int index);
    static CQuorDoc* GetNextDocument(int& index);
    static int DocumentCount();
    static bool IsEmpty();
    // 0 when made current, 1 when the document is not open.
    static int MakeCurrent(CQuorDoc* pDocument);
    // Set by the main window's constructor, cleared by its destructor.
    static void SetMainWindow(CDocumentWindow* pWindow);

    CQuorDoc* GetDocument(int index) const;
    int Count() const { return static_cast<int>(m_documents.size()); }
    int CurrentIndex() const { return m_current; }
    // Takes the document and makes it current.
    CQuorDoc* Append(std::unique_ptr<CQuorDoc> pDocument);
    int SetCurrent(CQuorDoc* pDocument);
    bool IsOpen(const std::string& path) const;
    CQuorDoc* FindDocument(const std::string& path) const;
    void SelectPrevious();
    void SelectNext();
    void SelectFirst();
    void SelectLast();
    // False when the user cancelled a save question.
    bool CloseCurrent();
    bool CloseAll();

    // True when a document was opened, a session file read or a loose-file
    // copy started; false for an already open document (made current) or a
    // failure.  What was opened is shown whole: the view fits the scene.
    bool OpenFile(std::string path);
    // The main window's view, when there is one, fits the whole scene.
    static void FitViewToScene();
    bool ReadSessionFile(const std::string& path);
    std::string UntitledName(const std::string& base) const;
    CQuorDoc* NewEmptyDocument();
    CQuorDoc* NewDocument();
    bool ImportLooseFiles(const std::string& path);
    // On success sourcePath becomes the new document's path.
    bool ConvertLooseFiles(std::string& sourcePath, const std::string& targetPath);

    // The placement an exchange-file reader gives the molecules of a document
    // being opened from a session file; the default orientation otherwise.
    Matrix m_transform = kDefaultOrientation;

private:
    bool OpenPath(std::string path);
    void MakeIndexCurrent(int index);
    bool SaveQuestionCancelled(CQuorDoc& document);

    std::vector<std::unique_ptr<CQuorDoc>> m_documents;
    int m_current = -1;
    CDocumentWindow* m_pMainWindow = nullptr;
};

// The program's session, set by the start-up right after it is built.
extern CQuorSession* g_pSession;
