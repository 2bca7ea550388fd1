// The mode bar's measurement, constraint and fold pages and their posting to
// the spreadsheet.
#include "gui/window/AnimateBar.h"

#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "core/storage/StringHelpers.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/window/AnimateBarSeams.h"
#include "gui/window/MainWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>

namespace {

constexpr uint32_t kAllClasses = 0xFFFFFFFFu;
// Record types of the three pages. The posting, lock and list slots do nothing when the current
// record has another type.
constexpr int kPostType = 11;
constexpr int kConstraintType = 3;
constexpr int kFoldType = 8;

// Null without a document or a focus molecule; a non-null result implies that there is a current
// document.
CMolecule* FocusMolecule()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    return pDocument != nullptr ? pDocument->GetFocus() : nullptr;
}

} // namespace

// ---- page updates ----

void CAnimateBar::PostUpdate()
{
    ShowPage(kPostPage);
    const bool readOnly = m_status.m_readOnly != 0;
    m_post.m_pEdit->setReadOnly(readOnly);
    SetEditText(m_post.m_pEdit, FromRecord(m_status.m_value));
    // The label carries " = " after the name, so a record text "Angle" shows as "Angle = ". The
    // tool tip uses the bare name and is rebuilt only when the label changes.
    const QString label = FromRecord(m_status.m_info + " = ");
    if (m_post.m_pLabel->text() != label) {
        SetLabelText(m_post.m_pLabel, label);
        m_post.m_pPost->setToolTip(
            tr("Post %1 to Spreadsheet").arg(FromRecord(m_status.m_info)));
    }
    m_post.m_pEdit->setEnabled(!readOnly);
    m_post.m_pPost->setEnabled(!readOnly);
}

void CAnimateBar::ConstraintUpdate()
{
    ShowPage(kConstraintPage);
    const bool locked = m_status.m_locked != 0;
    m_constraint.m_pEdit->setReadOnly(m_status.m_readOnly != 0);
    // A value is shown only while the constraint is locked; otherwise the field is blank and,
    // further down, disabled.
    SetEditText(m_constraint.m_pEdit, locked ? FromRecord(m_status.m_value) : QString());
    const QString label = FromRecord(m_status.m_info);
    if (m_constraint.m_pLabel->text() != label) {
        SetLabelText(m_constraint.m_pLabel, label);
        m_constraint.m_pPost->setToolTip(tr("Post %1 to Spreadsheet").arg(label));
    }
    m_constraint.m_pLock->setIcon(locked ? m_lockOnIcon : m_lockOffIcon);
    // Three separate conditions: the field follows the lock, the lock button follows
    // m_lockDisabled, and posting follows m_readOnly.
    m_constraint.m_pEdit->setEnabled(locked);
    m_constraint.m_pLock->setEnabled(m_status.m_lockDisabled == 0);
    m_constraint.m_pPost->setEnabled(m_status.m_readOnly == 0);
}

void CAnimateBar::FoldUpdate()
{
    ShowPage(kFoldPage);
    CMolecule* pFocus = FocusMolecule();
    // The page is already showing at this point; without a focus molecule its widgets keep their
    // earlier content.
    if (pFocus == nullptr)
        return;
    m_fold.m_pEdit->setReadOnly(m_status.m_readOnly != 0);
    SetEditText(m_fold.m_pEdit, FromRecord(m_status.m_value));
    // The count comes from the molecule and the rest from the record: three folds give "Conformers
    // = 3, " followed by the record's text.
    SetLabelText(m_fold.m_pLabel, tr("Conformers = %1, ").arg(pFocus->NumberOfFolds()) +
                                      FromRecord(m_status.m_info));
}

// ---- entries ----

void CAnimateBar::PostEditFinished()
{
    if (m_status.m_readOnly != 0)
        return;
    const std::string entry = TrimmedEntry(*m_post.m_pEdit);
    // Leaving the field without a change applies nothing. Blanks at the ends do not count: " 1.5 "
    // equals a recorded "1.5".
    if (entry == m_status.m_value)
        return;
    // The record is what carries the entry to the document, so it must be updated before
    // BarApplyValue.
    m_status.m_value = entry;
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    if (entry.empty()) {
        // Nothing to apply: the refresh puts the shown value back.
        pDocument->UpdateMainWindow();
        pDocument->UpdateViews(false);
        return;
    }
    BarApplyValue(*pDocument, m_status);
}

void CAnimateBar::ConstraintEditFinished()
{
    if (m_status.m_readOnly != 0)
        return;
    const std::string entry = TrimmedEntry(*m_constraint.m_pEdit);
    m_status.m_value = entry;
    // Emptying the field releases the constraint. The field is enabled only while locked, so the
    // toggle goes from locked to unlocked.
    if (entry.empty()) {
        ConstraintLockClicked();
        return;
    }
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument())
        BarApplyValue(*pDocument, m_status);
}

void CAnimateBar::FoldEditFinished()
{
    if (m_status.m_readOnly != 0)
        return;
    // Unlike the Post page, this one passes on an empty or unchanged entry as well.
    m_status.m_value = TrimmedEntry(*m_fold.m_pEdit);
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument())
        BarApplyValue(*pDocument, m_status);
}

// ---- posting ----

void CAnimateBar::PostToSpreadsheet(int type)
{
    // Guards against a record that a refresh has meanwhile filled for another tool, whose name and
    // formula would be posted instead.
    if (m_status.m_type != type)
        return;
    std::string name = m_status.m_info;
    // Takes the trailing sign off the name, so that a prompt "Angle =" names the column "Angle".
    TrimRight(name, " =");
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument())
        BarPostColumn(*pDocument, name, m_status.m_formula);
}

void CAnimateBar::PostPostClicked()
{
    PostToSpreadsheet(kPostType);
}

void CAnimateBar::ConstraintPostClicked()
{
    PostToSpreadsheet(kConstraintType);
}

// ---- the lock ----

void CAnimateBar::ConstraintLockClicked()
{
    // Also reached from ConstraintEditFinished with an empty entry, so both tests hold for that
    // path too.
    if (m_status.m_type != kConstraintType || m_status.m_lockDisabled != 0)
        return;
    // Flips the record's own flag, and the icon follows at once without waiting for a refresh.
    m_status.m_locked = m_status.m_locked != 0 ? 0 : 1;
    const bool locked = m_status.m_locked != 0;
    m_constraint.m_pLock->setIcon(locked ? m_lockOnIcon : m_lockOffIcon);
    // atof reads the leading number, so "109.5" gives 109.5, while an empty text gives 0, as when
    // the field has been cleared.
    const double value = std::atof(m_status.m_value.c_str());
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument())
        BarToggleConstraint(*pDocument, value, m_status.m_constraintClass);
    // Only locking moves the focus to the field, with its text selected so that typing replaces
    // the value.
    if (locked) {
        m_constraint.m_pEdit->setFocus(Qt::OtherFocusReason);
        m_constraint.m_pEdit->selectAll();
    }
}

// ---- folds ----

void CAnimateBar::FoldDefaultsClicked()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pFocus = FocusMolecule();
    if (pFocus == nullptr)
        return;
    // The picks are dropped before the folds are reset, as they are in StepFold before a step.
    pFocus->Unpick(kAllClasses, kAllClasses);
    // The builder library's messages (a missing library) are worth showing.
    CMsgBox messages;
    (void)pFocus->SetDefaultFolds(nullptr, messages);
    messages.Display();
    pDocument->UpdateMainWindow();
}

void CAnimateBar::StepFold(bool forward)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pFocus = FocusMolecule();
    if (pFocus == nullptr)
        return;
    pFocus->Unpick(kAllClasses, kAllClasses);
    (void)(forward ? pFocus->StepFold() : pFocus->StepFoldBackward());
    // Runs whatever the step returned, so the page's conformer count and text are brought up to
    // date.
    pDocument->UpdateMainWindow();
}

void CAnimateBar::FoldStepBackwardClicked()
{
    StepFold(false);
}

void CAnimateBar::FoldStepForwardClicked()
{
    StepFold(true);
}

void CAnimateBar::FoldGenerateClicked()
{
    CMainWindow* pWindow = CMainWindow::Current();
    // The list is offered only while the record is the Fold tool's and a main window exists to
    // build it.
    if (m_status.m_type != kFoldType || pWindow == nullptr)
        return;
    if (BarConfirmGenerateList())
        BarGenerateConformerList(*pWindow);
}
