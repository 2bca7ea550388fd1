/*
 * Turns queued message records into modal boxes and button presses into result codes. Display
 * takes the records in order; for each one a box is built, run through RunModal and asked which
 * button was pressed. The code travels on the button itself as a dynamic property, so the box's
 * own standard-button values never reach the caller. Called off the GUI thread, Display shows
 * nothing and posts a copy of the whole list to the current document window.
 */
#include "gui/dialogs/MsgBox.h"

#include "core/storage/Preferences.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/common/DocumentWindow.h"
#include "gui/common/TextConversion.h"
#include "gui/dialogs/ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace {

constexpr const char* kResultProperty = "quorvatResult";

// The standard button settles role and placement, while result is what the caller gets: "Yes" is a
// standard Ok carrying 6, "No" a standard Cancel carrying 7. An empty label keeps the standard
// text.
QAbstractButton* AddButton(QMessageBox& box, QMessageBox::StandardButton standard, int result,
                           const QString& label = {})
{
    QAbstractButton* pButton = box.addButton(standard);
    if (!label.isEmpty())
        pButton->setText(label);
    pButton->setProperty(kResultProperty, result);
    return pButton;
}

void AddReadOnlyQuestion(QMessageBox& box, bool offerLockRemoval)
{
    box.setInformativeText(QObject::tr("Would you like to open it read only?"));
    QAbstractButton* pReadOnly =
        AddButton(box, QMessageBox::Ok, kMsgBoxYes, QObject::tr("Open Read-Only"));
    QAbstractButton* pCancel =
        AddButton(box, QMessageBox::Cancel, kMsgBoxCancel, QObject::tr("Cancel"));
    if (offerLockRemoval)
        AddButton(box, QMessageBox::Discard, kMsgBoxDiscard, QObject::tr("Remove \"inuse\" lock"));
    // AddButton returns the base class, but the default button must be a QPushButton, hence the
    // cast.
    box.setDefaultButton(qobject_cast<QPushButton*>(pReadOnly));
    box.setEscapeButton(pCancel);
}

} // namespace

void BuildMessageBox(QMessageBox& box, const CMsgRecord& record)
{
    const QString text = FromUtf8(record.m_text + "\n");
    box.setText(text);
    switch (record.m_type) {
    case kMsgFailure:
    case kMsgWarning: {
        box.setIcon(record.m_type == kMsgFailure ? QMessageBox::Critical : QMessageBox::Warning);
        QAbstractButton* pOk = AddButton(box, QMessageBox::Ok, kMsgBoxOk);
        box.setDefaultButton(qobject_cast<QPushButton*>(pOk));
        box.setEscapeButton(pOk);
        break;
    }
    case kMsgYesNo: {
        box.setIcon(QMessageBox::Question);
        QAbstractButton* pYes = AddButton(box, QMessageBox::Ok, kMsgBoxYes, QObject::tr("Yes"));
        QAbstractButton* pNo = AddButton(box, QMessageBox::Cancel, kMsgBoxNo, QObject::tr("No"));
        box.setDefaultButton(qobject_cast<QPushButton*>(pYes));
        box.setEscapeButton(pNo);
        break;
    }
    case kMsgOkCancel: {
        box.setIcon(QMessageBox::Question);
        QAbstractButton* pOk = AddButton(box, QMessageBox::Ok, kMsgBoxOk);
        QAbstractButton* pCancel = AddButton(box, QMessageBox::Cancel, kMsgBoxCancel);
        box.setDefaultButton(qobject_cast<QPushButton*>(pOk));
        box.setEscapeButton(pCancel);
        break;
    }
    case kMsgSaveDiscard: {
        box.setIcon(QMessageBox::Warning);
        QAbstractButton* pSave = AddButton(box, QMessageBox::Save, kMsgBoxSave);
        QAbstractButton* pDiscard = AddButton(box, QMessageBox::Discard, kMsgBoxDiscard);
        pDiscard->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
        QAbstractButton* pCancel = AddButton(box, QMessageBox::Cancel, kMsgBoxCancel);
        box.setDefaultButton(qobject_cast<QPushButton*>(pSave));
        box.setEscapeButton(pCancel);
        break;
    }
    case kMsgOpenReadOnly:
    case kMsgOpenReadOnlyInUse:
        box.setIcon(QMessageBox::Warning);
        // Removing the lock is offered only for the in-use type, and only if Alt is held while the
        // box is being built. It then answers kMsgBoxDiscard, the same code as Discard in a save
        // question.
        AddReadOnlyQuestion(box, record.m_type == kMsgOpenReadOnlyInUse &&
                                     (QGuiApplication::keyboardModifiers() & Qt::AltModifier));
        break;
    // Types without a case of their own are shown as information. The text set above is replaced
    // by the same text with the type's name in front.
    default: {
        box.setIcon(QMessageBox::Information);
        box.setText(FromUtf8(CMsgStack::TypeText(record.m_type)) + text);
        QAbstractButton* pOk = AddButton(box, QMessageBox::Ok, kMsgBoxOk);
        box.setDefaultButton(qobject_cast<QPushButton*>(pOk));
        box.setEscapeButton(pOk);
        break;
    }
    }
    // Comes after the switch, so that the styling finds the buttons already added.
    if (auto* pButtons = box.findChild<QDialogButtonBox*>())
        ApplyButtonBoxStyle(*pButtons);
    box.setWindowTitle(FromUtf8(GetPreferences().m_productTitle));
    box.setWindowFlags(box.windowFlags() | Qt::Sheet);
}

int MessageBoxResult(const QMessageBox& box)
{
    // Null when the box ended without a button. Escape counts as pressing the escape button, so a
    // yes/no question then gives 7, not 2.
    QAbstractButton* pClicked = box.clickedButton();
    if (pClicked == nullptr)
        return kMsgBoxCancel;
    bool ok = false;
    const int result = pClicked->property(kResultProperty).toInt(&ok);
    return ok ? result : kMsgBoxCancel;
}

int CMsgBox::Display()
{
    if (QCoreApplication::instance() != nullptr &&
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
        // The event carries a copy because the caller's box may be gone by the time the GUI thread
        // handles it. postEvent takes ownership of the event.
        if (CDocumentWindow* pWindow = CDocumentWindow::Current())
            QCoreApplication::postEvent(pWindow, new CMsgEvent(kMsgEventType, *this));
        return kMsgBoxCancel;
    }
    // The answer for an empty list. Each record overwrites the one before: boxes answered 6, 7 and
    // 1 return 1.
    int result = kMsgBoxCancel;
    for (const CMsgRecord& record : m_records)
        result = DisplayOne(record);
    Clear();
    return result;
}

int CMsgBox::ShowMessage(int32_t type, const std::string& text, const std::string& sourcePath,
                         int32_t line)
{
    Clear();
    Add(type, text, sourcePath, line);
    return Display();
}

int CMsgBox::DisplayOne(const CMsgRecord& record) const
{
    QWidget* pParent = m_pParent != nullptr ? m_pParent : CDocumentWindow::Current();
    QMessageBox box(pParent);
    BuildMessageBox(box, record);
    // RunModal's return value is ignored: the code is read from the clicked button, which must
    // happen while the box still exists.
    RunModal(box);
    return MessageBoxResult(box);
}

CMsgEvent::CMsgEvent(int type, const CMsgBox& box)
    : QEvent(static_cast<QEvent::Type>(type)), m_box(box)
{}
