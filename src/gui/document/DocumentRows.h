#pragma once

// A document's molecules as the rows of the formula language, with its sheet
// and charts.  Cheap to make; the spreadsheet model, the plot data and the
// sort each make one for the evaluations they run.  A caller that evaluates
// many cells in one pass may lend it a column cache, which it clears when
// the document changes.
#include "core/formula/SheetDocument.h"

class CQuorDoc;

class CDocumentRows : public CSheetDocument
{
public:
    explicit CDocumentRows(CQuorDoc& document, CColumnCache* pCache = nullptr)
        : m_document(document), m_pCache(pCache)
    {}
    int SheetRowCount() const override;
    CMolecule* SheetRowMolecule(int index) const override;
    const CSheet& GetSheet() const override;
    CCharts* GetSheetCharts() const override;
    CColumnCache* SheetCache() const override { return m_pCache; }

private:
    CQuorDoc& m_document;
    CColumnCache* m_pCache; // not owned; may be null
};
