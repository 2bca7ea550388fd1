// The Edit menu's commands: they follow the widget with the keyboard focus
// (an output text, a fragment list, a spreadsheet's table or else the 3-D
// view).
#include "gui/window/MainWindow.h"

#include "gui/builderpanel/ContentList.h"
#include "gui/calc/OutputTextEdit.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/SpreadsheetWidget.h"
#include "gui/view/GLWorkspace.h"

#include <QApplication>
#include <QTableView>

namespace {

// The widget with the keyboard focus as the Edit commands see it; at most
// one pointer is set.
struct CEditFocus
{
    // Set when an output text has the focus; Copy then takes its selected text.
    COutputTextEdit* m_pOutput = nullptr;
    CContentList* m_pList = nullptr;
    // Set when the focus is on the spreadsheet itself or on a table view directly inside one.
    CSpreadsheetWidget* m_pSheet = nullptr;
};

CEditFocus CurrentEditFocus()
{
    // All three pointers stay null when no widget, or one of another kind, has the focus; callers
    // take that to mean the 3-D view.
    CEditFocus focus;
    QWidget* pWidget = QApplication::focusWidget();
    if (pWidget == nullptr)
        return focus;
    focus.m_pOutput = qobject_cast<COutputTextEdit*>(pWidget);
    focus.m_pList = qobject_cast<CContentList*>(pWidget);
    // The spreadsheet's table, or a table view inside a spreadsheet widget.
    focus.m_pSheet = qobject_cast<CSpreadsheetWidget*>(pWidget);
    // The parent is looked at one level up. If it is missing or of another class the cast gives
    // null, and the table counts as any other widget.
    if (auto* pTable = qobject_cast<QTableView*>(pWidget); focus.m_pSheet == nullptr && pTable)
        focus.m_pSheet = qobject_cast<CSpreadsheetWidget*>(pTable->parentWidget());
    return focus;
}

} // namespace

void CMainWindow::UndoTriggered()
{
    // Undo works on the document whatever widget has the focus, and refreshes the window so that
    // the action's enabled state follows.
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument()) {
        pDocument->Undo();
        pDocument->UpdateMainWindow();
    }
}

void CMainWindow::CutTriggered()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    // Goes straight to the 3-D view without asking for the focus, because EditAboutToShow enables
    // Cut for that view and for none of the other widgets.
    if (m_pGLWorkspace != nullptr)
        m_pGLWorkspace->Cut();
    pDocument->UpdateMainWindow();
}

void CMainWindow::CopyTriggered()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    const CEditFocus focus = CurrentEditFocus();
    if (focus.m_pOutput != nullptr) {
        // An output text without a selection leaves the clipboard alone; the command does not fall
        // through to the 3-D view.
        if (focus.m_pOutput->textCursor().hasSelection())
            focus.m_pOutput->copy();
    } else if (focus.m_pSheet != nullptr) {
        focus.m_pSheet->Copy();
    } else if (m_pGLWorkspace != nullptr) {
        m_pGLWorkspace->Copy();
    }
    pDocument->UpdateMainWindow();
}

void CMainWindow::PasteTriggered()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    // A focus molecule is required even when the target is a list or a spreadsheet.
    if (pDocument == nullptr || pDocument->GetFocus() == nullptr)
        return;
    const CEditFocus focus = CurrentEditFocus();
    if (focus.m_pList != nullptr)
        focus.m_pList->Paste();
    else if (focus.m_pSheet != nullptr)
        focus.m_pSheet->Paste();
    else
        CGLWorkspace::Paste();
    pDocument->UpdateMainWindow();
}

void CMainWindow::ClearTriggered()
{
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument()) {
        pDocument->ClearFocus();
        pDocument->UpdateMainWindow();
    }
}

void CMainWindow::EditAboutToShow()
{
    // Everything starts out disabled and each branch turns on what its widget supports, so without
    // a document all four commands end up off.
    bool cut = false;
    bool copy = false;
    bool paste = false;
    bool clear = false;
    if (CQuorSession::CurrentDocument() != nullptr) {
        const CEditFocus focus = CurrentEditFocus();
        if (focus.m_pOutput != nullptr) {
            copy = focus.m_pOutput->textCursor().hasSelection();
        } else if (focus.m_pList != nullptr) {
            // A current row of -1 means that the list has none, which leaves nothing to copy.
            copy = focus.m_pList->currentRow() >= 0;
            paste = focus.m_pList->CanPaste();
            clear = focus.m_pList->CanDelete();
        } else if (focus.m_pSheet != nullptr) {
            copy = focus.m_pSheet->IsRectangularSelection();
            // Pasting into a spreadsheet needs a rectangular selection as well as suitable
            // contents, so a scattered selection disables both Copy and Paste.
            paste = copy && focus.m_pSheet->CanPaste();
        } else {
            cut = CGLWorkspace::CanCut();
            copy = CGLWorkspace::CanCopy();
            paste = CGLWorkspace::CanPaste();
            clear = CGLWorkspace::CanClear();
        }
    }
    SetEnabled(kCut, cut);
    SetEnabled(kCopy, copy);
    SetEnabled(kPaste, paste);
    SetEnabled(kClear, clear);
}

void CMainWindow::CenterTriggered()
{
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument()) {
        pDocument->Center();
        pDocument->UpdateMainWindow();
    }
}
