/*
 * Ties an output browser's lifetime to its entry in the document's list.
 */
#include "gui/calc/OutputView.h"

#include "gui/document/QuorDoc.h"

COutputView::COutputView(CQuorDoc* pDoc) : COutputBrowser(pDoc) {}

COutputView::~COutputView()
{
    if (m_pDoc != nullptr)
        m_pDoc->RemoveOutputBrowser(this);
}
