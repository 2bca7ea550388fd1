/*
 * Shows one chosen text of a document and keeps the view current in two ways. ShowText fetches the
 * text from the document and hands it to SetTheText; the timer compares the size of the followed
 * file with the length recorded in its block and then appends the tail or reloads the whole. Both
 * share m_shownLength, the length in bytes of the text in the view, where -1 makes the next text
 * replace everything. Each update notes the scroll position before the text changes and restores
 * it in proportion afterwards.
 */
#include "gui/calc/OutputBrowser.h"

#include "core/molecule/Molecule.h"
#include "core/records/TextBlock.h"
#include "core/storage/DebugLog.h"
#include "core/storage/FreeDeleter.h"
#include "core/storage/Preferences.h"
#include "gui/calc/OutputTextEdit.h"
#include "gui/common/DocumentWindow.h"
#include "gui/document/ErrorLog.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kCheckIntervalMs = 7000;
constexpr const char* kNoOutput = "No output available. (Use Monitor to track running jobs.)";

bool IsEntry(const QString& entry, const char* name)
{
    return entry.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Reads `count` bytes at the offset of the regular file; null when they
// cannot all be read.
CMallocPtr<char> ReadFileRange(const std::string& path, int64_t offset, int64_t count)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    // One byte more than asked for, to hold the terminating zero.
    CMallocPtr<char> pText(static_cast<char*>(std::malloc(static_cast<size_t>(count) + 1)));
    int64_t got = 0;
    // A read may deliver less than requested, so it is repeated from where it stopped. End of file
    // or an error ends the loop early, and the count check below then discards the partial text.
    while (pText && got < count) {
        const ssize_t read = ::pread(descriptor, pText.get() + got, static_cast<size_t>(count - got),
                                     static_cast<off_t>(offset + got));
        if (read <= 0)
            break;
        got += read;
    }
    ::close(descriptor);
    if (!pText || got != count)
        return nullptr;
    pText.get()[count] = '\0';
    return pText;
}

} // namespace

COutputBrowser::COutputBrowser(CQuorDoc* pDoc) : QWidget(nullptr), m_pDoc(pDoc)
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_pCombo = new QComboBox(this);
    m_pCombo->setEditable(false);
    if (GetPreferences().m_testMode != 0)
        m_pCombo->addItems({"Output", "Verbose Output", "Archive", "Property Archive", "CSD Data",
                            "Job Log", "Error Log"});
    else
        m_pCombo->addItems({"Output", "Verbose Output", "CSD Data", "Job Log"});
    m_pCombo->setCurrentIndex(0);
    m_pTextEdit = new COutputTextEdit(this);

    auto* pRow = new QHBoxLayout;
    pRow->setContentsMargins(0, 0, 0, 0);
    pRow->addWidget(m_pCombo);
    pRow->addStretch(10);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(11, 0, 11, 11);
    pLayout->addLayout(pRow);
    pLayout->addWidget(m_pTextEdit);

    if (CDocumentWindow* pMain = CQuorSession::MainWindow())
        connect(m_pTextEdit, SIGNAL(selectionChanged()), pMain, SLOT(EditAboutToShow()));
    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, this, &COutputBrowser::CheckForNewOutput);
    for (QScrollBar* pBar : {m_pTextEdit->verticalScrollBar(), m_pTextEdit->horizontalScrollBar()}) {
        connect(pBar, &QScrollBar::sliderPressed, this, &COutputBrowser::OutputBrowserSliderStart);
        connect(pBar, &QScrollBar::sliderReleased, this, &COutputBrowser::OutputBrowserSliderStop);
    }
    connect(m_pTextEdit->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &COutputBrowser::OutputBrowserRangeChanged);
    // Connected only after the combo is filled, so that filling it does not call comboIndexChanged
    // during construction.
    connect(m_pCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &COutputBrowser::comboIndexChanged);
    m_sliderDown = false;
    // Makes the first ShowText a full replacement.
    m_shownLength = -1;
    ShowText(false);
    m_pTimer->start(kCheckIntervalMs);
}

COutputBrowser::~COutputBrowser()
{
    m_pTimer->stop();
}

void COutputBrowser::DocumentClosed()
{
    // Cleared before the window closes, so that a timer tick or a ShowText in between no longer
    // reaches the document.
    m_pDoc = nullptr;
    if (QWidget* pWindow = window())
        pWindow->close();
}

void COutputBrowser::ShowText(bool force)
{
    if (m_pDoc == nullptr) {
        window()->setWindowTitle(" ");
        SetTheText(nullptr, force ? -1 : 0);
        return;
    }
    const QString entry = m_pCombo->currentText();
    const char* text = nullptr;
    // Declared out here because text may point into it until SetTheText has run.
    std::string errorLog;
    // A missing output or verbose output stays null and brings up the no-output message; the other
    // entries show an empty view instead.
    bool emptyWhenMissing = true;
    if (IsEntry(entry, "Verbose Output")) {
        text = m_pDoc->GetText("OUTPUT2");
        emptyWhenMissing = false;
    } else if (IsEntry(entry, "Archive")) {
        text = m_pDoc->GetText("ARCHIVE");
    } else if (IsEntry(entry, "Property Archive")) {
        text = m_pDoc->GetText("PROPERTYARCHIVE");
    } else if (IsEntry(entry, "CSD Data")) {
        text = m_pDoc->GetFocus() != nullptr ? m_pDoc->GetFocus()->GetCSDDataText() : nullptr;
    } else if (IsEntry(entry, "Job Log")) {
        text = m_pDoc->GetText("JOBLOG");
    } else if (IsEntry(entry, "Error Log")) {
        errorLog = ErrorLogText();
        text = errorLog.c_str();
    } else {
        text = m_pDoc->GetText("OUTPUT");
        emptyWhenMissing = false;
    }
    if (text == nullptr && emptyWhenMissing)
        text = "";
    std::string title = "Output- " + m_pDoc->m_name;
    if (m_pDoc->GetFocus() != nullptr && !m_pDoc->GetFocus()->GetPath().empty())
        title += ":" + m_pDoc->GetFocus()->GetPath();
    window()->setWindowTitle(QString::fromStdString(title));
    int64_t length = text != nullptr ? static_cast<int64_t>(std::strlen(text)) : 0;
    // With -1 SetTheText replaces the view whatever it showed before, and since -1 is also stored
    // as the shown length, the following update replaces it too.
    if (force)
        length = -1;
    SetTheText(text, length);
}

// Besides answering the scroll position, this sets the font of the view, so it is called before
// new text goes in.
int COutputBrowser::RememberScroll()
{
    const QScrollBar* pBar = m_pTextEdit->verticalScrollBar();
    DebugLog("SetTheText: (top) curVal:%d curMin: %d curMax:%d\n", pBar->value(), pBar->minimum(),
             pBar->maximum());
    m_pTextEdit->setFontFamily("Courier");
    m_pTextEdit->setFontPointSize(11);
    return pBar->value();
}

// Keeps the relative position: value 50 of 200 becomes 100 when the maximum grows to 400, and a
// view at the very end stays at the end. If either maximum is 0 there is no ratio to keep and the
// view goes to the top.
void COutputBrowser::RestoreScroll(int oldValue, int oldMaximum)
{
    QScrollBar* pBar = m_pTextEdit->verticalScrollBar();
    const int newMaximum = pBar->maximum();
    int newValue = 0;
    if (newMaximum != 0 && oldMaximum != 0)
        newValue = static_cast<int>(std::lround(static_cast<float>(oldValue) /
                                                static_cast<float>(oldMaximum) *
                                                static_cast<float>(newMaximum)));
    DebugLog("SetTheText: (bot) newVal: %d newMin:%d newMax: %d\n", newValue, pBar->minimum(),
             newMaximum);
    pBar->setValue(newValue);
}

void COutputBrowser::SetTheText(const char* text, int64_t length)
{
    // Both values are taken before the text changes, because the change alters the scroll bar's
    // range.
    const int oldMaximum = m_pTextEdit->verticalScrollBar()->maximum();
    const int oldValue = RememberScroll();
    if (text == nullptr) {
        m_pTextEdit->setPlainText(kNoOutput);
        // The message is not part of any text, so the next real text must replace it rather than
        // be appended.
        m_shownLength = -1;
    } else if (length < m_shownLength || m_shownLength == -1) {
        m_pTextEdit->setPlainText(QString::fromUtf8(text));
        DebugLog("SetTheText: did full text replace\n");
        m_shownLength = length;
    } else {
        const auto available = static_cast<int64_t>(std::strlen(text));
        // The given length can exceed the terminated text, for instance when a file contains a
        // zero byte, so the offset is checked against the real length before it is used. Equal
        // lengths append nothing.
        if (m_shownLength < available) {
            InsertAtEnd(QString::fromUtf8(text + m_shownLength));
        }
        DebugLog("SetTheText: appended from pStr[%d]\n", static_cast<int>(m_shownLength));
        m_shownLength = length;
    }
    RestoreScroll(oldValue, oldMaximum);
}

// One edit block: the document then reports one change for all the new
// lines instead of one per line, each of which would lay out again.
void COutputBrowser::InsertAtEnd(const QString& tail)
{
    // A cursor separate from the view's own, so the insertion does not overwrite what the user has
    // selected.
    QTextCursor cursor(m_pTextEdit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    cursor.insertText(tail);
    cursor.endEditBlock();
}

bool COutputBrowser::HasSelection() const
{
    return m_pTextEdit != nullptr && m_pTextEdit->textCursor().hasSelection();
}

void COutputBrowser::Copy()
{
    m_pTextEdit->copy();
}

void COutputBrowser::comboIndexChanged(int)
{
    // At value 0 the ratio in RestoreScroll is 0 too, so the new entry opens at its top.
    m_pTextEdit->verticalScrollBar()->setValue(0);
    // The shown length belongs to the previous entry and says nothing about the new one, so a full
    // replacement is forced.
    m_shownLength = -1;
    ShowText(false);
}

// Uses the document and its focus molecule without a check; CheckForNewOutput makes sure of both
// before it calls.
CTextBlock* COutputBrowser::FollowedBlock() const
{
    CMolecule* pFocus = m_pDoc->GetFocus();
    const QString entry = m_pCombo->currentText();
    if (IsEntry(entry, "Output"))
        return &pFocus->m_output;
    if (IsEntry(entry, "Verbose Output"))
        return &pFocus->m_output2;
    if (IsEntry(entry, "Archive"))
        return &pFocus->m_archive;
    return nullptr;
}

void COutputBrowser::CheckForNewOutput()
{
    // Nothing is checked while the browser has no visible parent, and none of the text moves while
    // the user drags a scroll bar; the next tick after the release catches up.
    if (parentWidget() == nullptr || !parentWidget()->isVisible() || m_pDoc == nullptr ||
        m_pDoc->GetFocus() == nullptr || m_sliderDown)
        return;
    CTextBlock* pBlock = FollowedBlock();
    // Only a block that starts at the beginning of its file is followed, since its length is
    // compared with the size of the whole file.
    if (pBlock == nullptr || pBlock->GetLocationPath().empty() || pBlock->GetLocationOffset() != 0)
        return;
    // Only a regular file is followed: a pipe or device would block or never end.
    struct stat info = {};
    if (::stat(pBlock->GetLocationPath().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const auto size = static_cast<int64_t>(info.st_size);
    // The block's location takes the length as a 32-bit number, so a larger file is no longer
    // followed.
    if (size > INT32_MAX)
        return;
    const int64_t recorded = pBlock->GetLocationLength();
    if (size == recorded)
        return;
    // Appending needs a view that ends exactly at the recorded length. With 1000 bytes recorded
    // and shown and a size of 1500, only the last 500 are read; a file shrunk to 800, or a view
    // showing 900, leads to the full reload.
    if (recorded >= 0 && size > recorded && m_shownLength == recorded)
        AppendTail(*pBlock, size);
    else
        ReloadWhole(*pBlock, size);
}

// The view holds the file up to the recorded length: only the new bytes are
// read.  The block forgets its text and reads the whole file again only when
// someone asks for it.
void COutputBrowser::AppendTail(CTextBlock& block, int64_t size)
{
    const std::string path = block.GetLocationPath();
    const int64_t recorded = block.GetLocationLength();
    CMallocPtr<char> pTail = ReadFileRange(path, recorded, size - recorded);
    // The recorded length is still the old one, so the next tick tries again.
    if (!pTail)
        return;
    block.SetLocation(path, 0, static_cast<int32_t>(size));
    DebugLog("CheckForNewOutput: got new text\n");
    const int oldMaximum = m_pTextEdit->verticalScrollBar()->maximum();
    const int oldValue = RememberScroll();
    InsertAtEnd(QString::fromUtf8(pTail.get()));
    DebugLog("SetTheText: appended from pStr[%d]\n", static_cast<int>(m_shownLength));
    m_shownLength = size;
    RestoreScroll(oldValue, oldMaximum);
}

void COutputBrowser::ReloadWhole(CTextBlock& block, int64_t size)
{
    const std::string path = block.GetLocationPath();
    CMallocPtr<char> pText = ReadFileRange(path, 0, size);
    if (!pText)
        return;
    block.SetLocation(path, 0, static_cast<int32_t>(size));
    // Given after the new location, because setting the location makes the block forget its text.
    block.SetData(std::move(pText));
    DebugLog("CheckForNewOutput: got new text\n");
    // Even after a full read, SetTheText appends only the missing part when the view already shows
    // a shorter text.
    SetTheText(block.GetText(nullptr), size);
}

void COutputBrowser::OutputBrowserSliderStart()
{
    // Set by either scroll bar, and it holds back CheckForNewOutput until the release, so that
    // restoring the position does not pull the slider away from the user.
    m_sliderDown = true;
    const QScrollBar* pBar = m_pTextEdit->verticalScrollBar();
    DebugLog("OutputBrowserSliderStart: curVal:%d curMin: %d curMax:%d\n", pBar->value(),
             pBar->minimum(), pBar->maximum());
}

void COutputBrowser::OutputBrowserSliderStop()
{
    m_sliderDown = false;
    const QScrollBar* pBar = m_pTextEdit->verticalScrollBar();
    DebugLog("OutputBrowserSliderStop: curVal:%d curMin: %d curMax:%d\n", pBar->value(),
             pBar->minimum(), pBar->maximum());
}

// Only logs the new range; the position itself is handled by RestoreScroll.
void COutputBrowser::OutputBrowserRangeChanged(int minimum, int maximum)
{
    DebugLog("OutputBrowserRangeChanged: min:%d max: %d\n", minimum, maximum);
}
