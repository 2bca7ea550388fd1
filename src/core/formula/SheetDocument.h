#pragma once

#include <string>

class CCharts;
class CColumnCache;
class CMolecule;
class CSheet;

// What the formula language needs of a document: its molecules as the rows
// of the spreadsheet, in document order, its sheet and its charts.  The
// document of the application implements it.
class CSheetDocument
{
public:
    virtual ~CSheetDocument() = default;
    virtual int SheetRowCount() const = 0;
    // Null when the index (0-based) is out of range.
    virtual CMolecule* SheetRowMolecule(int index) const = 0;
    // The 1-based row of the first molecule whose entry name equals the name
    // ignoring case; 0 when none.  This one walks the rows; a document that
    // keeps an index of its entry names may answer faster.
    virtual int FindSheetRow(const std::string& entryName) const;
    virtual const CSheet& GetSheet() const = 0;
    // The plots, curves and regressions; null when the document has none.
    virtual CCharts* GetSheetCharts() const = 0;
    // Where the evaluations of one pass keep their column-wide results (see
    // CColumnCache); null, the default, has each cell work them out afresh.
    // With a cache, entry names find their rows through it, not FindSheetRow.
    virtual CColumnCache* SheetCache() const { return nullptr; }
};
