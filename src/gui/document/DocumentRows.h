#pragma once

// A document's molecules as the rows of the formula language, with its sheet
// and charts.  Cheap to make; the spreadsheet model, the plot data and the
// sort each make one for the evaluations they run.
#include "core/molecule/SheetDocument.h"

class CQuorDoc;

class CDocumentRows : public CSheetDocument
{
public:
    explicit CDocumentRows(CQuorDoc& document) : m_document(document) {}
    int SheetRowCount() const override;
    CMolecule* SheetRowMolecule(int index) const override;
    const CSheet& GetSheet() const override;
    CCharts* GetSheetCharts() const override;

private:
    CQuorDoc& m_document;
};
