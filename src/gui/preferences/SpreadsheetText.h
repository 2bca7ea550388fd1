#pragma once

#include <string>

class QString;
class QWidget;

// The spreadsheet keeps its texts (rules, names, headers) in Latin-1, as its
// documents always have.  Text with a character outside Latin-1 cannot be
// kept, so it is refused with a word to the user rather than stored with "?".

// The text in Latin-1; false, with `latin1` untouched, when a character is
// outside it.
bool ToSpreadsheetText(const QString& text, std::string& latin1);
// Tells the user that the text was not entered (parent null: the main window).
void ReportTextOutsideLatin1(QWidget* pParent);
