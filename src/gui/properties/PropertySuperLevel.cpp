/*
 * Joins a list of substituents with a 3-D preview for the picked attachment point. Update hands
 * the picked centre to the list, which keeps the pointer, and the preview is then drawn from the
 * list's current row. Row changes in the list only redraw the preview, while pastes, deletions and
 * edits also mark the focus molecule. A click in the preview comes back as a signal and is applied
 * to both the preview's molecule and the list.
 */
#include "gui/properties/PropertySuperLevel.h"

#include "core/model/SuperCenter.h"
#include "core/model/ToolModes.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "gui/builderpanel/ContentList.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/PostButton.h"
#include "gui/properties/PropertySuperLevelFragment3D.h"

#include <QHBoxLayout>

namespace {

constexpr uint32_t kModelBitsLow = 0x0f40003f;
// This bit is also among kModelBitsLow, so the preview must clear that mask first and add the
// style afterwards; the other order would remove the style again.
constexpr uint32_t kPreviewStyleLow = 0x400000;
// The change flag of a group entity's contents (as a substituent double
// click sets it): the molecule must be saved, its results stay.
constexpr uint32_t kGroupEntityChange = 0x2000000;
// Both widgets get the same stretch, so they share the width evenly.
constexpr int kStretch = 10;

// Null when there is no document, when SinglePickOfClass finds nothing, or when what it finds is
// not a CSuperCenter.
CSuperCenter* PickedSuperCenter()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return nullptr;
    return dynamic_cast<CSuperCenter*>(SinglePickOfClass(*pDocument, QV_SUPERCENTER));
}

} // namespace

CPropertySuperLevel::CPropertySuperLevel()
{
    // Neither widget is given a parent here; adding them to the page's layout makes the page their
    // owner.
    m_pList = new CContentList();
    m_pPreview = new CPropertySuperLevelFragment3D();
    auto* pLayout = new QHBoxLayout(this);
    pLayout->addWidget(m_pPreview, kStretch);
    pLayout->addWidget(m_pList, kStretch);
    connect(m_pList, &CContentList::currentRowChanged, this,
            &CPropertySuperLevel::contentListCurrentRowChanged);
    connect(m_pList, &CContentList::pastedItems, this,
            &CPropertySuperLevel::contentListContentChanged);
    connect(m_pList, &CContentList::deletedItems, this,
            &CPropertySuperLevel::contentListContentChanged);
    connect(m_pList, &CContentList::editedItem, this,
            &CPropertySuperLevel::contentListContentChanged);
    connect(m_pPreview, &CPropertySuperLevelFragment3D::cycleAttachment, this,
            &CPropertySuperLevel::cycle3DAttachment);
}

void CPropertySuperLevel::Update()
{
    CSuperCenter* pCenter = PickedSuperCenter();
    if (pCenter == nullptr)
        return;
    // The centre is set before Refill, which takes no argument.
    m_pList->m_pSuperCenter = pCenter;
    m_pList->Refill();
    ShowCurrentSubstituent();
}

void CPropertySuperLevel::ShowCurrentSubstituent()
{
    CMolecule& molecule = m_pPreview->PreviewMolecule();
    const int row = m_pList->currentRow();
    CSuperCenter* pCenter = m_pList->m_pSuperCenter;
    // Count bounds the row as well as zero, since the current row can be -1 or lie past the
    // substituents. With three of them, rows 0 to 2 give a fragment and everything else gives
    // null, which empties the preview.
    const CFragment* pSubstituent = pCenter != nullptr && row >= 0 && row < pCenter->Count()
                                        ? pCenter->GetSubstituent(row)
                                        : nullptr;
    if (pSubstituent == nullptr) {
        molecule.Reset();
        m_pPreview->update();
        return;
    }
    molecule.SetFragment(*pSubstituent);
    molecule.ResetView();
    // Scaling follows SetFragment and ResetView so that it fits the new fragment and not the
    // previous one.
    m_pPreview->ScaleToFit();
    molecule.SetMode(static_cast<uint32_t>(MODE_VIEW), 0);
    (void)molecule.ClearModelBits(kModelBitsLow, 0);
    (void)molecule.AddModelBits(kPreviewStyleLow, 0);
    m_pPreview->update();
}

void CPropertySuperLevel::MarkEdited()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument != nullptr && pDocument->GetFocus() != nullptr)
        (void)pDocument->GetFocus()->AddFlags(kGroupEntityChange);
}

void CPropertySuperLevel::cycle3DAttachment(const std::string& name)
{
    if (m_pList->m_readOnly)
        return;
    // The preview's molecule and the list are changed separately, by name or by stepping to the
    // next, so both calls are needed to keep them in agreement.
    CMolecule& molecule = m_pPreview->PreviewMolecule();
    if (!name.empty())
        (void)molecule.SetAttachment(name);
    else
        (void)molecule.CycleAttachment();
    m_pPreview->update();
    m_pList->cycleAttachment(name);
    // With no current fragment in the list there is nothing to save.
    if (m_pList->CurrentFragment() != nullptr)
        MarkEdited();
}

void CPropertySuperLevel::contentListCurrentRowChanged(int /*row*/)
{
    // The row argument is unused because the current row is read from the list itself.
    ShowCurrentSubstituent();
}

void CPropertySuperLevel::contentListContentChanged()
{
    // A paste, deletion or edit can change the current substituent without a row change, so the
    // preview is redrawn here too.
    ShowCurrentSubstituent();
    MarkEdited();
}
