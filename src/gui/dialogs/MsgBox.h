#pragma once

// The GUI's message list: a CMsgStack that shows its messages one modal box
// each, with buttons chosen by the message type, and returns the code of the
// button pressed.  Off the GUI thread it posts the messages to the main window
// (CMsgEvent) and answers 2 at once.
#include "core/storage/MsgStack.h"

#include <QEvent>

#include <cstdint>
#include <string>

class QMessageBox;
class QWidget;

// Result codes of CMsgBox::Display.
constexpr int kMsgBoxOk = 1;
constexpr int kMsgBoxCancel = 2;
constexpr int kMsgBoxSave = 3;
constexpr int kMsgBoxDiscard = 4;
constexpr int kMsgBoxYes = 6;
constexpr int kMsgBoxNo = 7;

// Question types asked by GUI code, beside the core's message types.
constexpr int32_t kMsgYesNo = 64;
constexpr int32_t kMsgOkCancel = 256;
constexpr int32_t kMsgSaveDiscard = 512;
constexpr int32_t kMsgOpenReadOnly = 1024;
constexpr int32_t kMsgOpenReadOnlyInUse = 2048;

// The custom event that carries a message box requested off the GUI thread.
constexpr int kMsgEventType = 1009;

class CMsgBox : public CMsgStack
{
public:
    CMsgBox() = default;
    virtual ~CMsgBox() = default;

    // Shows every queued message (GUI thread) and empties the list; the code
    // of the last box, 2 when nothing was shown or off the GUI thread.
    int Display();
    // Replaces the list by one message and displays it.
    int ShowMessage(int32_t type, const std::string& text, const std::string& sourcePath,
                    int32_t line);

    QWidget* m_pParent = nullptr; // null: the main window

private:
    int DisplayOne(const CMsgRecord& record) const;
};

// A copy of a box's messages on its way to the GUI thread; the event queue
// owns it.
class CMsgEvent : public QEvent
{
public:
    CMsgEvent(int type, const CMsgBox& box);
    ~CMsgEvent() override = default;

    CMsgBox m_box;
};

// Builds the box of one message (exposed for the box's own tests).
void BuildMessageBox(QMessageBox& box, const CMsgRecord& record);
// The result code of the pressed button of a box built by BuildMessageBox.
int MessageBoxResult(const QMessageBox& box);
