#pragma once

class CMolecule;
class CSheet;

// What the formula language needs of a document: its molecules as the rows
// of the spreadsheet, in document order, and its sheet.  The document of the
// application implements it.
class CSheetDocument
{
public:
    virtual ~CSheetDocument() = default;
    virtual int SheetRowCount() const = 0;
    // Null when the index (0-based) is out of range.
    virtual CMolecule* SheetRowMolecule(int index) const = 0;
    virtual const CSheet& GetSheet() const = 0;
};
