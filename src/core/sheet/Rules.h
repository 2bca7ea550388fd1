#pragma once

#include "core/sheet/CellList.h"

class CStream;

// A molecule's named cell definitions, kept in its stream "Rules".
class CRules : public CCellList
{
public:
    CRules() { SetStreamName("Rules"); }

    // Reads cell definitions from text: trimmed lines between a line
    // "BEGIN_CELL_DEFINITIONS" and one "END_CELL_DEFINITIONS" (any case); a
    // cell line starts and ends with a double quote, its inside is split into
    // key and rule and a cell with a key is added.  Answers the cells added.
    int ReadText(CStream& stream);
};
