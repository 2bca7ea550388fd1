#pragma once

#include "core/sheet/CellList.h"

// A document's spreadsheet definition: its columns ("Titles": key = column
// name, rule = the column's formula), its calculator rows ("Labels": key =
// row label) and the calculator cells ("Calculator": key = column name,
// second key = row label), with the origin cell named "Label".
class CSheet
{
public:
    CSheet();

    CCellList m_titles;
    CCellList m_labels;
    CCellList m_calculator;
    CCell m_origin;
};
