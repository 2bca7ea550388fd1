#pragma once

#include "core/sheet/CellList.h"

class CFileHandle;
class CMsgStack;
class CStream;

// A molecule's own cell definitions (key = column key), which override the
// document's column rules for that molecule.  Kept in the binary stream
// "Rules" and, in directory documents, also as the hand-editable text
// "TextRules", which is merged over the binary cells on loading.
class CRules : public CCellList
{
public:
    CRules() { SetStreamName("Rules"); }

    // The binary cells, then the text form merged over them when present.
    // False only when the binary cells cannot be read.
    bool Load(CFileHandle* pHandle, CMsgStack& messages) override;
    // The binary cells, then the text form in a directory store; a compound
    // file loses any "TextRules".  False when the binary cells were not
    // written; a text copy that cannot be written is skipped.
    bool Save(CFileHandle* pHandle, CMsgStack& messages) override;

    // Writes "TextRules" with LF line ends, or removes it when there are no
    // cells; nothing when it cannot be opened.
    void WriteText(CFileHandle* pHandle) const;
    // Merges text blocks from "BEGIN_CELL_DEFINITIONS" to
    // "END_CELL_DEFINITIONS" (any case): a quoted line `"key=rule"` sets the
    // key's rule, adds the key or, with a rule not beginning "=", removes it.
    // An unquoted line is skipped; a blank one ends the block.  A key or rule
    // holding a NUL byte is refused with a message naming the line.  Answers
    // the cells changed, added or removed.
    int ReadText(CStream& stream, CMsgStack* pMessages = nullptr);
};
