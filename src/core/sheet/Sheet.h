#pragma once

#include "core/sheet/CellList.h"

class CFileHandle;
class CMsgStack;
class CStream;

// A document's spreadsheet definition: its columns ("Titles": key = column
// name, rule = the column's formula), its calculator rows ("Labels": key =
// row label) and the calculator cells ("Calculator": key = column name,
// second key = row label), with the origin cell named "Label" unless read
// otherwise.
//
// Stored in the document's storage "Sheet" (streams "Titles", "Labels",
// "Calculator" and "SheetData", the origin cell) and, in directory documents,
// also as the hand-editable text "TextSheet"; the binary storage wins when
// both are present.
class CSheet
{
public:
    CSheet();

    // The binary storage when present, else the text form, else nothing
    // (true).  False, with a message naming the stream, when a stream of
    // "Sheet" cannot be read; what was read before the failure stays.
    bool Read(CFileHandle* pDocument, CMsgStack& messages);
    // The text form (directory documents; removed from compound files), then
    // the binary storage.  False when the binary storage was not written
    // whole; a text copy that cannot be written is skipped.
    [[nodiscard]] bool Write(CFileHandle* pDocument);
    // "TextSheet" with LF line ends; nothing when it cannot be opened.
    void WriteTextStream(CFileHandle* pDocument) const;

    // The text form (SheetText.cpp): blocks of quoted cells from
    // "BEGIN_COLUMN_TITLES" to "END_SHEET_ORIGIN".  WriteText is false when a
    // write failed; ReadText merges what it reads, skips malformed lines and
    // refuses, with a message naming the line, a definition holding a NUL
    // byte.
    [[nodiscard]] bool WriteText(CStream& stream) const;
    void ReadText(CStream& stream, CMsgStack* pMessages = nullptr);

    CCellList m_titles;
    CCellList m_labels;
    CCellList m_calculator;
    CCell m_origin;
};
