/*
 * Fills the het page by finding the single picked het group and copying its name into the form's
 * label.
 */
#include "gui/properties/PropertyHetLevel.h"

#include "core/model/Het.h"
#include "core/storage/EntityClass.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/PostButton.h"

#include <QLabel>

CPropertyHetLevel::CPropertyHetLevel()
{
    m_form.setupUi(this);
}

CHet* CPropertyHetLevel::GetResidue()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return nullptr;
    // The cast turns a missing pick into null as well, so Update needs just one test.
    return dynamic_cast<CHet*>(SinglePickOfClass(*pDocument, QV_HET));
}

void CPropertyHetLevel::Update()
{
    if (const CHet* pHet = GetResidue())
        m_form.m_pNameStatic->setText(QString::fromLatin1(pHet->m_hetName.c_str()));
}
