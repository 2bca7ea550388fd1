#pragma once

// A document's molecules as the rows of the formula language, with its sheet
// and charts.  Cheap to make; the spreadsheet model, the plot data and the
// sort each make one for the evaluations they run.  A caller that evaluates
// many cells in one pass may lend it a column cache, which it clears when
// the document changes.
#include "core/formula/SheetDocument.h"
#include "core/sheet/ColumnCache.h"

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

// The rows with a column cache of their own, for one pass that evaluates a
// whole column while the document holds still (plot data, a sort, a
// regression's refresh): each column-wide result (Boltzmann populations, a
// label's column and its statistics) is worked out once for the pass, not
// again for every row.
class CDocumentPass
{
public:
    explicit CDocumentPass(CQuorDoc& document) : m_rows(document, &m_cache) {}
    CDocumentPass(const CDocumentPass&) = delete;
    CDocumentPass& operator=(const CDocumentPass&) = delete;

    const CDocumentRows& Rows() const { return m_rows; }

private:
    CColumnCache m_cache;
    CDocumentRows m_rows;
};
