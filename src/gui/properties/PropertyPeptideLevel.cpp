/*
 * Shows the amino acid, alpha carbon and secondary structure of the current document's single
 * picked residue, and writes the user's choice of structure back into it. No residue is remembered
 * between calls: the fill and the slot both look it up again through GetResidue and leave quietly
 * when there is none. The combo row doubles as the stored code, so the item order in the form and
 * the values in the model must agree.
 */
#include "gui/properties/PropertyPeptideLevel.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Peptide.h"
#include "core/molecule/Molecule.h"
#include "core/render/ColorTable.h"
#include "core/storage/EntityClass.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/PostButton.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

CPropertyPeptideLevel::CPropertyPeptideLevel()
{
    m_form.setupUi(this);
    // The signal activated reports a choice by the user, not setCurrentIndex, and its argument is
    // the chosen row.
    connect(m_form.m_pSecondaryCombo, &QComboBox::activated, this,
            &CPropertyPeptideLevel::secondaryActivated);
}

CPeptide* CPropertyPeptideLevel::GetResidue()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return nullptr;
    // The cast passes a null pick through as null, so callers need a single test for both no pick
    // and a pick of another type.
    return dynamic_cast<CPeptide*>(SinglePickOfClass(*pDocument, QV_PEPTIDE));
}

void CPropertyPeptideLevel::Update()
{
    const CPeptide* pPeptide = GetResidue();
    if (pPeptide == nullptr)
        return;
    // A kind outside the table's amino acids is the generic peptide.
    const int kind = pPeptide->m_aminoAcid >= 0 && pPeptide->m_aminoAcid < CPeptide::kAminoAcidCount
                         ? pPeptide->m_aminoAcid
                         : 0;
    m_form.m_pTypeStatic->setText(
        QStringLiteral("Type: ") +
        QString::fromLatin1(g_colorTable.m_residueColors[kind].m_name.c_str()));
    const std::string alphaCarbon =
        pPeptide->m_alphaCarbon != nullptr ? pPeptide->m_alphaCarbon->m_name : std::string();
    m_form.m_pAlphaCarbonStatic->setText(QStringLiteral("Alpha Carbon: ") +
                                         QString::fromLatin1(alphaCarbon.c_str()));
    // Showing the structure is no choice: the combo tells nobody.  A code
    // outside the list leaves no item current.
    const QSignalBlocker blocker(m_form.m_pSecondaryCombo);
    const int code = pPeptide->m_secondaryStructure;
    // With the form's four items, code 2 selects "beta sheet", while 4 or a negative code gives
    // -1.
    m_form.m_pSecondaryCombo->setCurrentIndex(
        code >= 0 && code < m_form.m_pSecondaryCombo->count() ? code : -1);
}

void CPropertyPeptideLevel::secondaryActivated(int index)
{
    CPeptide* pPeptide = GetResidue();
    if (pPeptide == nullptr)
        return;
    // This needs no null test: GetResidue has just found a residue, which it can do only with a
    // current document.
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    pPeptide->m_secondaryStructure = index;
    // The change is flagged on the focus molecule before the refresh, so that the flag is already
    // set when the main window updates.
    pDocument->GetFocus()->AddFlags(static_cast<uint32_t>(CHANGE_SECONDARY_STRUCTURE));
    pDocument->UpdateMainWindow();
}
