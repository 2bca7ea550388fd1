/*
 * Shows the base kind of the one picked nucleotide. Update gets it from GetResidue and uses its
 * m_base as an index into the global colour table, which also holds the names.
 */
#include "gui/properties/PropertyNucleotideLevel.h"

#include "core/model/Nucleotide.h"
#include "core/render/ColorTable.h"
#include "core/storage/EntityClass.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/PostButton.h"

#include <QLabel>

CPropertyNucleotideLevel::CPropertyNucleotideLevel()
{
    m_form.setupUi(this);
}

CNucleotide* CPropertyNucleotideLevel::GetResidue()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return nullptr;
    // The cast gives null for a null pointer or another type, and Update then leaves the label
    // alone.
    return dynamic_cast<CNucleotide*>(SinglePickOfClass(*pDocument, QV_NUCLEOTIDE));
}

void CPropertyNucleotideLevel::Update()
{
    const CNucleotide* pNucleotide = GetResidue();
    if (pNucleotide == nullptr)
        return;
    // A kind outside the table's bases is the generic nucleotide.
    const int kind = pNucleotide->m_base >= 0 && pNucleotide->m_base < CNucleotide::kBaseCount
                         ? pNucleotide->m_base
                         : 0;
    m_form.m_pTypeStatic->setText(
        QStringLiteral("Type: ") +
        QString::fromLatin1(g_colorTable.m_baseColors[kind].m_name.c_str()));
}
