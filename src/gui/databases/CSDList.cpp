/*
 * Runs an external search program for the focus molecule and turns its output into hits that can
 * be loaded into a document. Search does the checks and writes the input files on the GUI thread,
 * then starts SearchThread, which goes through SpawnSearch into the poll loop of RunPipes. The
 * worker reports back by signals and one queued call; the two sides share atomic flags and an
 * output text under a lock. The results directory outlives the search, because marking and
 * retrieving hits read the structures file in it.
 */
#include "gui/databases/CSDList.h"

#include "core/model/ToolModes.h"
#include "core/model/Vibration.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "gui/common/DocumentWindow.h"
#include "gui/databases/CSDOptionsDialogs.h"
#include "gui/databases/HitItem.h"
#include "gui/databases/HitRows.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "platform/WorkerPriority.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int kRefcodeWidth = 100;
constexpr int kCompoundWidth = 120;
// The hidden column, which holds the path of the structures file for each hit.
constexpr int kFilenameColumn = 2;
// The longest wait of one round in RunPipes, so the progress file and the end of the program are
// noticed even while the pipes are silent.
constexpr int kPollMilliseconds = 100;
constexpr size_t kOutputPiece = 256;
// At most this much of csd.in is sent in one round, so that output is read between the pieces.
constexpr size_t kInputPiece = 128;
constexpr const char* kStructuresFile = "csd.mol2";
constexpr const char* kProgressFile = "csd.ss.ind";
constexpr const char* kRetrievableIcon = ":/images/csd_structure.png";
constexpr const char* kMissingIcon = ":/images/csd_structure_missing.png";

// Options word bits.
constexpr uint32_t kFilterBits = 0x3;
constexpr uint32_t kNewDocument = 0x10;
constexpr uint32_t kGrowHydrogens = 0x20;
constexpr uint32_t kIdentifyLigands = 0x40;
constexpr uint32_t kRepairBonds = 0x80;
constexpr uint32_t kFreezeHeavyAtoms = 0x100;
constexpr uint32_t kDeleteExtraneousFragments = 0x200;

const char* const kNoCsdHome =
    "Error, the environment variable CSDHOME is not defined.\n\nThe CSDHOME environment "
    "variable is used to locate the CSD program.\n\nPlease refer to Chapter 9 of \"Cambridge "
    "Structural Database\nSystem Release & Installation Notes\" for instructions on setting\n"
    "CSDHOME.";

// An unset variable and an empty one both come back as an empty string, so callers need only one
// test.
std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

bool IsDirectory(const std::string& path)
{
    struct stat info
    {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat info
    {};
    return stat(path.c_str(), &info) == 0;
}

QString Quoted(const std::string& path)
{
    return QStringLiteral("\n    \"%1\"").arg(QString::fromLocal8Bit(path));
}

// The SIGPIPE of a write to a program that has gone would end the whole
// application; the worker takes it as EPIPE instead.
void BlockBrokenPipeSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    (void)pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// A blocked SIGPIPE stays pending and would strike if the mask were lifted. The zero timeout makes
// sigtimedwait return at once, so the loop ends as soon as none is left.
void DiscardPendingBrokenPipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec now{0, 0};
    while (sigtimedwait(&set, nullptr, &now) == SIGPIPE) {
    }
}

// A write may take only part of the data: if 100 of 128 bytes go out, the next turn sends the
// remaining 28 from where it stopped. An interrupted write is tried again; any other error gives
// false.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

// A further file written to the results directory needs an entry here, because the rmdir in
// RemoveResults fails on a directory that is not empty.
const std::array<const char*, 7> CCSDList::kResultFiles = {
    "csd.in", "csd.jnl", "csd.mol2", "csd.ss.ind", "csd.ini", "csd.dbl", "csd.rco"};

CCSDList::CCSDList() : CDBInterface(nullptr)
{
    setColumnCount(3);
    setHorizontalHeaderLabels({tr("REFCODE"), tr("Compound"), tr("Filename")});
    setColumnWidth(0, kRefcodeWidth);
    setColumnWidth(1, kCompoundWidth);
    setColumnHidden(kFilenameColumn, true);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(true);
}

// StopSearch only asks for the end; the join waits for it. The worker uses the members of this
// object until it returns, and destroying a thread that is still joinable would terminate the
// application.
CCSDList::~CCSDList()
{
    StopSearch();
    if (m_worker.joinable())
        m_worker.join();
}

// ---- availability and options ----

bool CCSDList::CheckAvailable()
{
    m_csdHome = EnvironmentValue("CSDHOME");
    if (!m_csdHome.empty())
        return true;
    ShowWarning(QString::fromLatin1(kNoCsdHome));
    return false;
}

void CCSDList::ShowWarning(const QString& text)
{
    QApplication::beep();
    QMessageBox box(QMessageBox::Warning, tr("CSD Search"), text, QMessageBox::NoButton, this);
    QPushButton* pOk = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(pOk);
    box.setEscapeButton(pOk);
    RunModal(box);
}

// Without a current document window the options dialogs simply get no parent.
static QWidget* OptionsParent()
{
    CDocumentWindow* pWindow = CDocumentWindow::Current();
    return pWindow == nullptr ? nullptr : pWindow->ActiveDatabaseWindow();
}

void CCSDList::SearchOptions()
{
    CCSDSearchOptionsDialog dialog(OptionsParent());
    RunModal(dialog);
}

void CCSDList::RetrieveOptions()
{
    CCSDRetrieveOptionsDialog dialog(OptionsParent());
    RunModal(dialog);
}

bool CCSDList::RetrieveToNewDocument() const
{
    return (GetPreferences().m_csdOptions & kNewDocument) != 0;
}

// ---- starting a search (GUI thread) ----

int CCSDList::Search(CQuorDoc*)
{
    if (!CheckAvailable())
        return 1;
    // Codes 1 and 2 return before the search state is reset, so a running search keeps its count,
    // output and flags.
    if (m_searching)
        return 2;
    // The previous worker has emitted its complete; the panel may not have
    // joined it.
    if (m_worker.joinable())
        m_worker.join();
    // Raised before the checks and the thread start: from here on a second Search gets 2, and
    // StopSearch takes effect even though no program runs yet.
    m_searching = true;
    m_stopRequested = false;
    m_searchFailed = false;
    m_hitCount = 0;
    m_outputScanner.Reset();
    {
        const std::lock_guard<std::mutex> guard(m_outputLock);
        m_output.clear();
    }
    emit clearHits();
    emit outputRefresh();
    // A version once found is kept for later searches, while -1 makes the next search look again.
    if (m_version < 0)
        m_version = DetermineVersion();
    if (m_version <= 0)
        return FailSearch(3);
    if (!CheckDatabaseFiles())
        return FailSearch(4);
    if (!PrepareResultsDirectory())
        return FailSearch(5);
    // Removal must come before writing, since the input files are on the same list. A csd.ss.ind
    // left from the last search would also be read as the progress of this one.
    if (!RemoveResultFiles())
        return FailSearch(6);
    if (!WriteInputFiles())
        return FailSearch(7);
    // The worker's own copy: the panel may check CSDHOME again meanwhile.
    m_arguments = {m_csdHome + "/bin/Linux/thomas.x",
                   "-j",
                   "csd",
                   "-fn40",
                   DatabaseFile("be.inv"),
                   "-fn33",
                   "csd.ini",
                   "-db",
                   "csd.dbl"};
    try {
        m_worker = std::thread(&CCSDList::SearchThread, this);
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "CSD Search pthread_create failed %d\n", error.code().value());
        return FailSearch(8);
    }
    LowerToWorkerPriority(m_worker.native_handle());
    return 0;
}

// The searching flag falls before the signal goes out, so a directly connected slot already sees
// the search as over and may start another.
int CCSDList::FailSearch(int code)
{
    m_searchFailed = true;
    m_searching = false;
    emit complete(true);
    return code;
}

// Takes the number from the first entry of CSDHOME whose name starts with "version.", in upper or
// lower case. An entry "Version.42" gives 42, and DatabaseFile then builds names such as
// csd/as42be.ind. The result is -1 when the directory cannot be opened or no entry matches.
int CCSDList::DetermineVersion()
{
    const std::filesystem::path home(m_csdHome);
    std::error_code error;
    // This overload hands a failure to open the directory back in the error code instead of
    // throwing.
    std::filesystem::directory_iterator entries(home, error);
    if (error) {
        ShowWarning(QStringLiteral("Error, cannot open directory \"CSDHOME\".\n    CSDHOME=\"%1\"")
                        .arg(QString::fromLocal8Bit(m_csdHome)));
        return -1;
    }
    int version = -1;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= 8 && strncasecmp(name.c_str(), "version.", 8) == 0) {
            version = std::atoi(name.c_str() + 8);
            break;
        }
    }
    if (version <= 0)
        ShowWarning(tr("Error, cannot determine CSD version"));
    return version;
}

std::string CCSDList::DatabaseFile(const char* suffix) const
{
    return m_csdHome + "/csd/as" + std::to_string(m_version) + suffix;
}

bool CCSDList::CheckDatabaseFiles()
{
    if (m_version < 0)
        m_version = DetermineVersion();
    // The same three files that WriteInputFiles lists in csd.dbl, so a change to one list belongs
    // in the other. The first one missing ends the check, which keeps it to a single warning.
    for (const char* suffix : {"be.ind", "be.msk", "be.tcd"}) {
        const std::string path = DatabaseFile(suffix);
        if (!Exists(path)) {
            ShowWarning(QStringLiteral("Error, cannot find CSD database file...") + Quoted(path));
            return false;
        }
    }
    return true;
}

bool CCSDList::PrepareResultsDirectory()
{
    // One directory serves all searches of this object. If it has been removed in the meantime, a
    // new one is made.
    if (!m_resultsDirectory.empty() && IsDirectory(m_resultsDirectory))
        return true;
    const std::string home = EnvironmentValue("HOME");
    if (home.empty()) {
        ShowWarning(QStringLiteral("Error, \"HOME\" environment is variable not defined."));
        return false;
    }
    const std::string searchDirectory = home + "/.quorvatrc";
    if (!IsDirectory(searchDirectory) && mkdir(searchDirectory.c_str(), 0755) != 0) {
        ShowWarning(QStringLiteral("Error, unable to create directory...") +
                    Quoted(searchDirectory));
        return false;
    }
    if (access(searchDirectory.c_str(), W_OK) != 0) {
        ShowWarning(QStringLiteral("Error, unable to write to search directory...") +
                    Quoted(searchDirectory));
        return false;
    }
    // mkdtemp replaces the six X characters in place, so it needs a writable string of its own.
    // For process 1234 the name starts with csd1234_ and ends in six characters that make it
    // unique.
    std::string pattern = searchDirectory + "/csd" + std::to_string(getpid()) + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) { // made with mode 0700
        ShowWarning(QStringLiteral("Error, unable to create results directory...") +
                    Quoted(pattern));
        return false;
    }
    // Set only after success, so an empty member means that no directory was ever made; the other
    // methods test for that.
    m_resultsDirectory = pattern;
    return true;
}

std::string CCSDList::ResultPath(const char* name) const
{
    return m_resultsDirectory + "/" + name;
}

bool CCSDList::RemoveResultFiles() const
{
    // Without a directory, ResultPath would name files in the root of the file system, such as
    // "/csd.in".
    if (m_resultsDirectory.empty())
        return false;
    // A file that does not exist counts as removed, since a search need not have written all of
    // them. The first real failure ends the loop and leaves the later files in place.
    for (const char* name : kResultFiles)
        if (std::remove(ResultPath(name).c_str()) != 0 && errno != ENOENT)
            return false;
    return true;
}

bool CCSDList::RemoveResults()
{
    if (!RemoveResultFiles())
        return false;
    // The member keeps the old path; the next search finds no directory there and makes a new one.
    return rmdir(m_resultsDirectory.c_str()) == 0;
}

bool CCSDList::WriteInputFiles()
{
    if (m_resultsDirectory.empty() || m_csdHome.empty())
        return false;
    if (m_version < 0)
        m_version = DetermineVersion();
    if (m_version <= 0)
        return false;
    const std::string settings = ResultPath("csd.ini");
    // Opening the stream creates csd.ini empty, and the temporary closes it at once. The program
    // gets the file by name among its arguments.
    if (!std::ofstream(settings)) {
        ShowWarning(QStringLiteral("Search failed, unable to open the file...\n%1\nfor writing.")
                        .arg(QString::fromLocal8Bit(settings)));
        return false;
    }
    std::ofstream databases(ResultPath("csd.dbl"));
    for (const char* suffix : {"be.ind", "be.msk", "be.tcd"})
        databases << DatabaseFile(suffix) << '\n';
    // Closing flushes the buffer, so the test that follows also catches a write that fails only
    // then, as on a full disk.
    databases.close();
    if (!databases)
        return false;
    // The query comes from the current document, not from the argument of Search. Without a focus
    // molecule the search ends with code 7.
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pFocus = pDocument == nullptr ? nullptr : pDocument->GetFocus();
    return pFocus != nullptr && WriteQueryFile(*pFocus);
}

bool CCSDList::WriteQueryFile(CMolecule& focus)
{
    // Aromaticity is perceived on a copy, so the user's molecule is not changed by being searched
    // for.
    CMolecule query("", "");
    query.CopyGeometry(focus);
    query.PerceiveAromaticity();
    // These counts outlive the search: ApplyRetrieveOptions compares the fragments of a retrieved
    // structure with them.
    query.CountElements(m_queryCounts.data(), 0);
    CStream stream;
    if (!stream.OpenFile(ResultPath("csd.in"), "w"))
        return false;
    std::string head = "SAVE V6DA\nSAVE MOL2\n";
    // Only the two lowest bits count here: an options word of 0x32 gives 2 and so "SCREEN -57".
    // The values 0 and 3 add no SCREEN line.
    const uint32_t filter = GetPreferences().m_csdOptions & kFilterBits;
    if (filter == 1)
        head += "SCREEN 57\n";
    else if (filter == 2)
        head += "SCREEN -57\n";
    const bool written = stream.WriteText(head) && query.WriteConnectionTable(stream, false) &&
                         stream.WriteText("QUES T1\n\n");
    // The close stands first so that it happens even after a failed write.
    return stream.CloseChecked() && written;
}

// ---- the worker ----

void CCSDList::SearchThread()
{
    // A search that was stopped does not count as failed. The thread stays joinable after
    // complete, so someone still has to join it: JoinSearchThread, the next Search or the
    // destructor.
    m_searchFailed = !SpawnSearch() && !m_stopRequested;
    m_searching = false;
    emit complete(m_stopRequested);
}

bool CCSDList::SpawnSearch()
{
    const std::vector<std::string>& argv = m_arguments;
    const std::string& program = argv.front();
    m_progressScanner.Reset();
    m_progress = 0;
    emit progressChanged(0);
    BlockBrokenPipeSignal();
    // Opened before the program starts, so that an unreadable command file leaves no process
    // behind to clean up.
    std::FILE* pCommands = std::fopen(ResultPath("csd.in").c_str(), "rb");
    if (pCommands == nullptr) {
        ReportFailure(program, std::strerror(errno));
        return false;
    }
    if (const int error = m_process.Start(argv, m_resultsDirectory, m_stopRequested); error != 0) {
        std::fclose(pCommands);
        ReportFailure(program, std::strerror(error));
        return false;
    }
    RunPipes(pCommands);
    std::fclose(pCommands);
    m_process.CloseOutput();
    m_process.CloseError();
    m_process.CloseInput();
    DiscardPendingBrokenPipe();
    // Picks up progress written after the last scan in RunPipes, which looks at the file only at
    // the start of a round.
    ScanProgressFile();
    // An empty reason means a normal end. After a stop the reason is ignored, since the signal
    // itself may have ended the program.
    const std::string reason = m_process.EndReason();
    if (!m_stopRequested && !reason.empty()) {
        ReportFailure(program, reason);
        return false;
    }
    return true;
}

// Serves the three pipes in turn until the program has ended and its output is read to the end.
// Both are needed: the pipe can still hold output after the program is gone, and a program may
// close its output and run on. A poll that fails replaces only the second condition.
void CCSDList::RunPipes(std::FILE* pCommands)
{
    bool outputEnded = false;
    bool ended = false;
    for (;;) {
        ScanProgressFile();
        pollfd fds[3];
        nfds_t count = 0;
        // A descriptor of -1 is left out of the poll, so a finished output or the input of an
        // ended program is not served again.
        const int output = outputEnded ? -1 : m_process.OutputFd();
        const int input = ended ? -1 : m_process.InputFd();
        for (const auto& [fd, events] : {std::pair{output, POLLIN}, std::pair{input, POLLOUT},
                                         std::pair{m_process.ErrorFd(), POLLIN}})
            if (fd >= 0)
                fds[count++] = {fd, static_cast<short>(events), 0};
        // With no descriptor left, poll just sleeps for the timeout, which keeps the loop from
        // spinning until the program ends. An interrupted poll is no failure; the next round
        // repeats it.
        const int ready = poll(fds, count, kPollMilliseconds);
        const bool failed = ready < 0 && errno != EINTR;
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            // Any event counts, including a hang-up that was not asked for: the read or write then
            // finds out what happened. When WriteInput has nothing more to send, closing the input
            // gives the program its end of file.
            if (fds[i].fd == output)
                outputEnded = !ReadOutput();
            else if (fds[i].fd == input && !WriteInput(pCommands))
                m_process.CloseInput();
            else if (fds[i].fd == m_process.ErrorFd())
                DrainErrors();
        }
        if (!ended)
            ended = m_process.HasEnded();
        if (ended && (failed || outputEnded))
            return;
    }
}

// Returns whether more output may come. Nothing to read just now and an interrupted read both keep
// the output open; end of file and any other error end it.
bool CCSDList::ReadOutput()
{
    char piece[kOutputPiece];
    const ssize_t bytes = read(m_process.OutputFd(), piece, sizeof piece);
    if (bytes > 0) {
        ProcessOutput(std::string_view(piece, static_cast<size_t>(bytes)));
        return true;
    }
    if (bytes < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (bytes < 0)
        std::printf("quorvat: read error \"%s\"\n", std::strerror(errno));
    return false;
}

// False means either that csd.in is used up or that the program no longer takes input; RunPipes
// closes the input in both cases.
bool CCSDList::WriteInput(std::FILE* pCommands)
{
    char piece[kInputPiece];
    const size_t bytes = std::fread(piece, 1, sizeof piece, pCommands);
    return bytes > 0 && WriteAll(m_process.InputFd(), piece, bytes);
}

// The error text is thrown away, but it has to be read, because a program whose error pipe is full
// would block on its next write.
void CCSDList::DrainErrors()
{
    char discarded[4096];
    ssize_t bytes = 0;
    do
        bytes = read(m_process.ErrorFd(), discarded, sizeof discarded);
    while (bytes > 0);
    // errno is looked at only after a read that returned -1; a read of 0 bytes closes the
    // descriptor without it.
    if (bytes == 0 || (errno != EAGAIN && errno != EINTR))
        m_process.CloseError();
}

void CCSDList::ScanProgressFile()
{
    if (const std::optional<int> percent = m_progressScanner.ScanFile(ResultPath(kProgressFile))) {
        m_progress = *percent;
        emit progressChanged(*percent);
    }
}

void CCSDList::ProcessOutput(std::string_view piece)
{
    std::vector<CCSDHitText> hits;
    // A piece can stop in the middle of a line, so the scanner must see the pieces in order and is
    // reset only when a search starts.
    m_outputScanner.Feed(piece, hits);
    const QString structures = QString::fromLocal8Bit(ResultPath(kStructuresFile));
    for (const CCSDHitText& text : hits) {
        CSearchHit hit;
        hit.m_text1 = QString::fromLatin1(text.m_refcode);
        hit.m_text2 = QString::fromLatin1(text.m_compound);
        hit.m_text7 = structures;
        emit hitsChanged(++m_hitCount);
        emit hitAdded(hit);
    }
    {
        // Held only for the append, so a reader on the GUI thread never waits for the signals
        // around it.
        const std::lock_guard<std::mutex> guard(m_outputLock);
        m_output.append(piece);
    }
    // Latin-1 turns each byte into one character by itself, so the cut between two pieces cannot
    // split a character.
    emit outputAppend(QString::fromLatin1(piece.data(), static_cast<qsizetype>(piece.size())));
}

void CCSDList::ReportFailure(const std::string& program, const std::string& reason)
{
    // Built here and captured by value, because the strings passed in may be gone when the queued
    // call runs.
    const QString text = QStringLiteral("The CSD search program failed: %1 (%2)")
                             .arg(QString::fromLocal8Bit(program), QString::fromLocal8Bit(reason));
    // Shown on the GUI thread, before the complete that follows is handled.
    QMetaObject::invokeMethod(
        this, [this, text]() { ShowWarning(text); }, Qt::QueuedConnection);
}

void CCSDList::StopSearch()
{
    if (!m_searching)
        return;
    // The flag goes up before the signal, so that a worker finding the program ended by it sees a
    // stop and not a failure.
    m_stopRequested = true;
    // Before the program runs or after it ended there is nothing to signal;
    // a program that starts later is signalled as it starts.
    if (const int error = m_process.Signal(SIGALRM); error != 0 && error != ESRCH)
        std::fprintf(stderr, "DEBUG: kill search error,: %s\n", std::strerror(error));
}

// Blocks until the worker has returned. A second call gives -1, as a joined thread is no longer
// joinable.
int CCSDList::JoinSearchThread()
{
    if (!m_worker.joinable())
        return -1;
    try {
        m_worker.join();
    } catch (const std::system_error& error) {
        std::printf("pthread_join err=%d\n", error.code().value());
        return error.code().value();
    }
    return 0;
}

// ---- hits and retrieval (GUI thread) ----

void CCSDList::SetHitRow(int row, const CSearchHit& hit)
{
    auto* pRefcode = new CHitItem(QIcon(QString::fromLatin1(kMissingIcon)), hit.m_text1);
    setItem(row, 0, pRefcode);
    // With sorting on, setting a cell of the sorted column can move the row at once, and the next
    // setItem would then write into the row of another hit.
    setItem(row, 1, new QTableWidgetItem(hit.m_text2));
    setItem(row, kFilenameColumn, new QTableWidgetItem(hit.m_text7));
}

void CCSDList::AppendHitRow(const CSearchHit& hit)
{
    AppendTableRow(*this, [this, &hit](int row) { SetHitRow(row, hit); });
}

QString CCSDList::CurrentRefcode() const
{
    const QTableWidgetItem* pItem = currentRow() < 0 ? nullptr : item(currentRow(), 0);
    return pItem == nullptr ? QString() : pItem->text();
}

std::string CCSDList::OutputText() const
{
    // Returns a copy taken under the lock, since the worker may append to the text at the same
    // time.
    const std::lock_guard<std::mutex> guard(m_outputLock);
    return m_output;
}

std::string CCSDList::HitData(const std::string& refcode) const
{
    return CSDHitData(OutputText(), refcode);
}

void CCSDList::MarkRetrievableHits()
{
    if (m_resultsDirectory.empty())
        return;
    std::ifstream structures(ResultPath(kStructuresFile), std::ios::binary);
    if (!structures)
        return;
    const int rows = rowCount();
    const QIcon retrievable(QString::fromLatin1(kRetrievableIcon));
    // Each structure name marks the first row with the same REFCODE. Rows whose code does not
    // occur in the file keep the icon they have.
    while (const std::optional<std::string> name = NextMol2MoleculeName(structures)) {
        const QString refcode = QString::fromLatin1(*name);
        for (int row = 0; row < rows; ++row) {
            QTableWidgetItem* pItem = item(row, 0);
            if (pItem != nullptr && pItem->text() == refcode) {
                pItem->setIcon(retrievable);
                break;
            }
        }
    }
}

bool CCSDList::Retrieve(CQuorDoc* pDocument, int row)
{
    const QTableWidgetItem* pItem = row < 0 || row >= rowCount() ? nullptr : item(row, 0);
    if (m_resultsDirectory.empty() || pDocument == nullptr || pItem == nullptr)
        return false;
    const std::string refcode = pItem->text().toLatin1().toStdString();
    // The code names a molecule and picks one of the structures file.
    if (!IsCSDRefcode(refcode))
        return false;
    // The structure is read into a molecule of its own, made before the read; if the read fails,
    // the deletion below takes it back.
    pDocument->NewMolecule(-1, "", true);
    pDocument->SetMode(MODE_VIEW);
    CMolecule* pFocus = pDocument->GetFocus();
    CMsgStack messages;
    if (pFocus == nullptr ||
        !pFocus->ReadSybylMol2(ResultPath(kStructuresFile), refcode, messages)) {
        pDocument->DeleteMolecule(-1, false);
        return false;
    }
    std::string name = refcode;
    // The first free name is used: if "ABCDEF" is taken the molecule becomes "ABCDEF[2]", and if
    // that is taken too, "ABCDEF[3]".
    for (int n = 2; pDocument->UniqueMoleculeName(name) != name; ++n)
        name = refcode + "[" + std::to_string(n) + "]";
    (void)pDocument->RenameFocus(name);
    ApplyRetrieveOptions(*pFocus);
    // Looked up by the plain REFCODE and not by the numbered name, because the output knows only
    // the code.
    pFocus->SetCSDDataText(HitData(refcode));
    return true;
}

void CCSDList::ApplyRetrieveOptions(CMolecule& molecule) const
{
    // The order matters: fragments go first so that the later steps work on what remains, bond
    // orders come before the hydrogens that depend on them, and freezing follows once the atoms
    // are complete. Rings are perceived last, whatever the options.
    const uint32_t options = GetPreferences().m_csdOptions;
    if ((options & kDeleteExtraneousFragments) != 0)
        molecule.DeleteFragmentsBelowFormula(m_queryCounts);
    if ((options & kIdentifyLigands) != 0)
        molecule.FindLigands();
    if ((options & kRepairBonds) != 0)
        molecule.AssignBondOrders();
    if ((options & kGrowHydrogens) != 0)
        molecule.GrowHydrogens(false);
    if ((options & kFreezeHeavyAtoms) != 0)
        molecule.Freeze(kFreezeHeavy);
    molecule.PerceiveRings();
}
