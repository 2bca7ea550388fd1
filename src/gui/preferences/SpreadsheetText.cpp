/*
 * Converts typed text to Latin-1, or refuses it whole and warns the user.
 */
#include "gui/preferences/SpreadsheetText.h"

#include "gui/dialogs/MsgBox.h"

#include <QString>

bool ToSpreadsheetText(const QString& text, std::string& latin1)
{
    // Checked before converting, as toLatin1 cannot represent codes above 0xFF: 0xE9 passes,
    // 0x20AC is refused.
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    latin1 = text.toLatin1().toStdString();
    return true;
}

void ReportTextOutsideLatin1(QWidget* pParent)
{
    CMsgBox box;
    box.m_pParent = pParent;
    box.ShowMessage(kMsgWarning,
                    "The text holds characters the spreadsheet cannot keep (only Latin-1 "
                    "letters and signs); nothing was entered.",
                    __FILE__, __LINE__);
}
