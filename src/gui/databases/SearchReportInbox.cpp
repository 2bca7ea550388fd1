#include "gui/databases/SearchReportInbox.h"

#include <memory>
#include <utility>

CSearchReportInbox::CSearchReportInbox(QObject& searcher) : QObject(&searcher)
{
    RegisterSearchHitType();
    connect(&searcher, SIGNAL(clearHits()), this, SLOT(clearHits()), Qt::DirectConnection);
    connect(&searcher, SIGNAL(hitsChanged(int)), this, SLOT(hitsChanged(int)),
            Qt::DirectConnection);
    connect(&searcher, SIGNAL(hitAdded(CSearchHit)), this, SLOT(hitAdded(CSearchHit)),
            Qt::DirectConnection);
    connect(&searcher, SIGNAL(progressChanged(int)), this, SLOT(progressChanged(int)),
            Qt::DirectConnection);
    connect(&searcher, SIGNAL(complete(bool)), this, SLOT(complete(bool)), Qt::DirectConnection);
}

CSearchReportInbox::~CSearchReportInbox()
{
    while (Oldest() != nullptr)
        DropOldest();
}

void CSearchReportInbox::Add(CSearchReport report)
{
    auto pNode = std::make_unique<CNode>();
    pNode->m_report = std::move(report);
    CNode* pBefore = m_pAdded.load(std::memory_order_relaxed);
    do
        pNode->m_pNext = pBefore;
    while (!m_pAdded.compare_exchange_weak(pBefore, pNode.get(), std::memory_order_release,
                                           std::memory_order_relaxed));
    (void)pNode.release(); // the inbox holds it now
    // Also from the GUI thread the reports wait for the event loop, so that
    // they are taken in the order they were made whoever made them.
    if (pBefore == nullptr)
        QMetaObject::invokeMethod(this, &CSearchReportInbox::reportsWaiting, Qt::QueuedConnection);
}

// A new search makes what was reported before it of no use: the reports
// before the newest Clear go.
void CSearchReportInbox::TakeAdded()
{
    CNode* pNode = m_pAdded.exchange(nullptr, std::memory_order_acquire);
    if (pNode == nullptr)
        return;
    // Reversed: the newest added becomes the last taken.
    CNode* pLast = pNode;
    CNode* pFirst = nullptr;
    CNode* pNewestClear = nullptr;
    while (pNode != nullptr) {
        if (pNewestClear == nullptr && pNode->m_report.m_kind == CSearchReport::Kind::Clear)
            pNewestClear = pNode;
        CNode* pBefore = pNode->m_pNext;
        pNode->m_pNext = pFirst;
        pFirst = pNode;
        pNode = pBefore;
    }
    if (pNewestClear != nullptr) {
        while (m_pOldest != nullptr)
            DropOldest();
        while (pFirst != pNewestClear) {
            const std::unique_ptr<CNode> pDropped(pFirst);
            pFirst = pDropped->m_pNext;
        }
    }
    if (m_pNewest != nullptr)
        m_pNewest->m_pNext = pFirst;
    else
        m_pOldest = pFirst;
    m_pNewest = pLast;
}

// Each look takes what was added since the last, a few reports while a
// worker streams: no look reverses a long list, and a Clear is seen at once.
CSearchReport* CSearchReportInbox::Oldest()
{
    TakeAdded();
    return m_pOldest == nullptr ? nullptr : &m_pOldest->m_report;
}

void CSearchReportInbox::DropOldest()
{
    const std::unique_ptr<CNode> pDropped(m_pOldest);
    m_pOldest = pDropped->m_pNext;
    if (m_pOldest == nullptr)
        m_pNewest = nullptr;
}

bool CSearchReportInbox::IsEmpty() const
{
    return m_pOldest == nullptr && m_pAdded.load(std::memory_order_acquire) == nullptr;
}

void CSearchReportInbox::DropHits()
{
    TakeAdded();
    CNode** ppLink = &m_pOldest;
    m_pNewest = nullptr;
    while (CNode* pNode = *ppLink) {
        if (pNode->m_report.m_kind == CSearchReport::Kind::Hit) {
            const std::unique_ptr<CNode> pDropped(pNode);
            *ppLink = pNode->m_pNext;
        } else {
            m_pNewest = pNode;
            ppLink = &pNode->m_pNext;
        }
    }
}
