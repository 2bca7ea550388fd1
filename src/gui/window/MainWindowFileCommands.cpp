// The File menu's commands.
#include "gui/window/MainWindow.h"

#include "core/model/ToolModes.h"
#include "core/molecule/Molecule.h"
#include "core/storage/PathFunctions.h"
#include "core/storage/Preferences.h"
#include "core/storage/StringHelpers.h"
#include "gui/builderpanel/BuildPanel.h"
#include "gui/calc/OutputTextEdit.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/document/NativeOpenDialog.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/document/SaveDocument.h"
#include "gui/preferences/ProgramSettings.h"
#include "gui/preferences/QtSettingsStore.h"
#include "gui/view/GLWorkspace.h"

#include <QApplication>
#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace {

// Only the suffix is tested, in any case, so "A.QUORVAT" passes; whether the file exists is left
// to the code that opens it.
bool IsDocumentPath(const QString& path)
{
    return path.endsWith(".quorvat", Qt::CaseInsensitive) ||
           path.endsWith(".quordir", Qt::CaseInsensitive);
}

// The platform's multi-file open dialog; an installed answerer answers it with
// one path per line ("" or none: cancelled).
QStringList AskOpenFileNames(QWidget* pParent, const QString& caption, const QString& directory,
                             const QString& filter)
{
    if (CModalAnswerer* pAnswerer = GetModalAnswerer()) {
        // No answer gives an empty list, but an empty answer splits into one empty entry, so the
        // caller has to skip empty paths.
        const std::optional<QString> answer = pAnswerer->AnswerPath(caption);
        return answer ? answer->split('\n') : QStringList();
    }
    return QFileDialog::getOpenFileNames(pParent, caption, directory, filter);
}

void StorePreferences()
{
    (void)SaveProgramPreferences();
}

} // namespace

void CMainWindow::SetApplicationTitle()
{
    setWindowTitle(tr("Quorvat Verdant Graphical User Interface"));
}

void CMainWindow::NewTriggered()
{
    // SetToolMode acts on the current document: this call puts the document being left into view
    // mode, and the MODE_ADD call below reaches the new one. The new document has to exist before
    // MODE_ADD, because that mode shows the builder panel, and BuildPanelShown makes a document of
    // its own when there is none.
    SetToolMode(MODE_VIEW);
    if (g_pSession == nullptr)
        return;
    g_pSession->NewDocument();
    SetToolMode(MODE_ADD);
    // Asked of the session again rather than taken from NewDocument, since showing the builder can
    // change which document is current.
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument()) {
        pDocument->UpdateWindowTitle(false);
        pDocument->UpdateMainWindow();
    }
}

void CMainWindow::OpenTriggered()
{
    (void)RunNativeOpenDialog(this);
}

void CMainWindow::CloseTriggered()
{
    // When CloseCurrent returns false the document stays, and so do the title, the builder panel
    // and the menus.
    if (g_pSession == nullptr || !g_pSession->CloseCurrent())
        return;
    // Another document may have become current; the window then takes its title, and the program's
    // own title returns only when none is left.
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument())
        pDocument->UpdateWindowTitle(false);
    else
        SetApplicationTitle();
    HideBuildPanel();
    RefreshAllPanels();
    UpdateMenus();
}

void CMainWindow::SaveTriggered()
{
    // The last argument is false for a plain save; SubmitTriggered passes true when it saves in
    // order to run a job.
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument())
        (void)SaveDocument(*pDocument, "", false); // it tells the user of a failure
}

void CMainWindow::SaveAsTriggered()
{
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument())
        (void)pDocument->SaveAs(false);
}

void CMainWindow::NewMoleculeTriggered()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    pDocument->NewMolecule(-1, "", true);
    SetToolMode(MODE_ADD);
    pDocument->UpdateWindowTitle(false);
    pDocument->UpdateMainWindow();
    pDocument->UpdateViews(true);
}

void CMainWindow::DeleteMoleculeTriggered()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    // Whether a molecule went is judged by comparing the counts, so a deletion that removes
    // nothing leaves the current tool active.
    const int count = pDocument->MoleculeCount();
    pDocument->DeleteMolecule(-1, true);
    if (pDocument->MoleculeCount() < count)
        ViewTriggered();
    pDocument->UpdateMainWindow();
    pDocument->UpdateViews(true);
}

void CMainWindow::AppendMoleculesTriggered()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    // Kept to find out at the end whether any file added molecules; the results of the single
    // AppendMolecules calls are ignored, so one failing file does not stop the others.
    const int count = pDocument->MoleculeCount();
    const QStringList paths = AskOpenFileNames(
        this, tr("Append Molecules"), QString::fromStdString(GetPreferences().m_defaultDirectory),
        tr("Quorvat Doc's (*.quorvat)"));
    std::string lastTaken;
    for (const QString& path : paths) {
        if (path.isEmpty() || !IsDocumentPath(path))
            continue;
        // The path is converted to the local 8-bit encoding and trimmed, as AppendMolecules takes
        // a std::string. lastTaken ends as the last accepted path: with /a/x.quorvat followed by
        // /b/notes.txt it stays /a/x.quorvat.
        lastTaken = path.toLocal8Bit().toStdString();
        Trim(lastTaken, " \t\r\n");
        if (!lastTaken.empty())
            (void)pDocument->AppendMolecules(lastTaken);
    }
    // The directory is remembered even if the append itself added nothing. After a cancelled
    // dialog, or with no accepted path, lastTaken is empty and the preferences are not written.
    if (!lastTaken.empty()) {
        GetPreferences().m_defaultDirectory = GetPathDirectory(lastTaken);
        StorePreferences();
    }
    if (pDocument->MoleculeCount() > count)
        ViewTriggered();
    pDocument->UpdateMainWindow();
    pDocument->UpdateViews(true);
}

void CMainWindow::PrintTriggered()
{
    // Read before the dialog opens, because the dialog takes the keyboard focus and the widget the
    // user was working in could no longer be told.
    QWidget* pFocus = QApplication::focusWidget();
    QPrintDialog dialog(m_pPrinter.get(), this);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    // Text is printed only if an output text had the focus; with any other widget, or none, the
    // molecule view is printed.
    if (auto* pOutput = qobject_cast<COutputTextEdit*>(pFocus))
        pOutput->print(m_pPrinter.get());
    else if (m_pGLWorkspace != nullptr)
        m_pGLWorkspace->Print(*m_pPrinter);
}

void CMainWindow::PrintSetupTriggered()
{
    // The dialog edits the same printer object that PrintTriggered uses, so the page layout
    // accepted here applies to later prints and its result needs no handling.
    QPageSetupDialog dialog(m_pPrinter.get(), this);
    (void)RunModal(dialog);
}
