#include "gui/document/DocumentRows.h"

#include "gui/document/QuorDoc.h"

int CDocumentRows::SheetRowCount() const
{
    return m_document.MoleculeCount();
}

CMolecule* CDocumentRows::SheetRowMolecule(int index) const
{
    return m_document.GetMolecule(index);
}

const CSheet& CDocumentRows::GetSheet() const
{
    return m_document.m_sheet;
}

CCharts* CDocumentRows::GetSheetCharts() const
{
    return &m_document.m_charts;
}
