#pragma once

#include "core/sheet/CellList.h"

class CStream;

// A document's spreadsheet definition: its columns ("Titles": key = column
// name, rule = the column's formula), its calculator rows ("Labels": key =
// row label) and the calculator cells ("Calculator": key = column name,
// second key = row label), with the origin cell named "Label".
class CSheet
{
public:
    CSheet();

    // The text form of a molecule list directory's "sheet" file
    // (SheetText.cpp): blocks of quoted cells from "BEGIN_COLUMN_TITLES" to
    // "END_SHEET_ORIGIN".  WriteText is false when a write failed; ReadText
    // adds what it reads and skips malformed lines.
    [[nodiscard]] bool WriteText(CStream& stream) const;
    void ReadText(CStream& stream);

    CCellList m_titles;
    CCellList m_labels;
    CCellList m_calculator;
    CCell m_origin;
};
