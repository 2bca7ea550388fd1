/*
 * Shows and edits the one picked bond of the current document. No bond pointer is kept between
 * calls: Update and the three slots each ask PickedBond again, so a changed or emptied pick turns
 * the call into a no-op. An edit writes the bond first, then flags the molecule, and refreshes the
 * main window last, because the bond may not survive that refresh. The combo indices are the
 * stored bond values themselves, with no mapping between them.
 */
#include "gui/properties/PropertyBondLevel.h"

#include "core/model/ChangeBits.h"
#include "core/model/Link.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "core/storage/StringHelpers.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/PostButton.h"
#include "util/VectorMath.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <string>

namespace {

constexpr int kSingleBond = 1;
constexpr int kStereoUp = 1;
constexpr int kStereoDown = 2;

// The position in each list is the number stored in the bond, so the order must not change and new
// entries go at the end. "Single" at index 1 has to agree with kSingleBond, and "Up" and "Down" at
// 1 and 2 with kStereoUp and kStereoDown.
const char* const kBondTypes[] = {"Generic", "Single", "Double", "Triple", "Quad", "Aromatic"};
const char* const kStereoMarkers[] = {"Unspecified", "Up", "Down", "Bar"};

// Only a wedge has a direction to reverse.
bool IsWedge(int marker)
{
    return marker == kStereoUp || marker == kStereoDown;
}

// The current document and its one picked bond, or nulls.
struct CBondPick
{
    CQuorDoc* m_pDocument = nullptr;
    CMolecule* m_pMolecule = nullptr;
    CLink* m_pBond = nullptr;
};

// Callers test only m_pBond. A bond lacking either end atom counts as no pick, since BondLength
// reads the position of both parents without a check.
CBondPick PickedBond()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return {};
    auto* pBond = dynamic_cast<CLink*>(SinglePickOfClass(*pDocument, QV_BOND));
    if (pBond == nullptr || pBond->FirstParent() == nullptr || pBond->SecondParent() == nullptr)
        return {};
    return {pDocument, pDocument->GetFocus(), pBond};
}

double BondLength(const CLink& bond)
{
    double a[3];
    double b[3];
    bond.FirstParent()->GetPosition(a);
    bond.SecondParent()->GetPosition(b);
    return distance3d(a, b);
}

} // namespace

CPropertyBondLevel::CPropertyBondLevel()
{
    m_pLength = new QLabel(tr("Length:"), this);
    m_pTypeCaption = new QLabel(tr("Type:"), this);
    m_pType = new QComboBox(this);
    for (const char* type : kBondTypes)
        m_pType->addItem(tr(type));
    m_pStereoCaption = new QLabel(tr("Stereo Marker:"), this);
    m_pStereoBox = new QGroupBox(this);
    m_pStereo = new QComboBox(m_pStereoBox);
    for (const char* marker : kStereoMarkers)
        m_pStereo->addItem(tr(marker));
    m_pReverse = new QPushButton(tr("Reverse"), m_pStereoBox);
    auto* pStereoRow = new QHBoxLayout(m_pStereoBox);
    pStereoRow->setContentsMargins(4, 4, 4, 4);
    pStereoRow->setSpacing(6);
    pStereoRow->addWidget(m_pStereo);
    pStereoRow->addWidget(m_pReverse);

    auto* pGrid = new QGridLayout();
    pGrid->addWidget(m_pTypeCaption, 0, 0, Qt::AlignRight);
    pGrid->addWidget(m_pStereoCaption, 1, 0, Qt::AlignRight);
    pGrid->addWidget(m_pType, 0, 1, Qt::AlignLeft);
    pGrid->addWidget(m_pStereoBox, 1, 1, Qt::AlignLeft);
    auto* pRow = new QHBoxLayout();
    pRow->addLayout(pGrid);
    pRow->addStretch(10);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pLength);
    pLayout->addSpacing(20);
    pLayout->addLayout(pRow);
    pLayout->addStretch(10);

    // activated reports a user's choice, not a setCurrentIndex call, and also fires when the
    // current entry is chosen again. The slots therefore compare the index with the stored value
    // before writing.
    connect(m_pType, &QComboBox::activated, this, &CPropertyBondLevel::typeActivated);
    connect(m_pStereo, &QComboBox::activated, this, &CPropertyBondLevel::stereoActivated);
    connect(m_pReverse, &QPushButton::clicked, this, &CPropertyBondLevel::reverseClicked);
}

void CPropertyBondLevel::Update()
{
    const CBondPick pick = PickedBond();
    if (pick.m_pBond == nullptr)
        return;
    const CLink& bond = *pick.m_pBond;
    std::string text;
    // The byte C5 is the angstrom sign in Latin-1, so the text must go through fromLatin1; read as
    // UTF-8 it would be malformed. A length of 1.5 gives "1.500" before the sign.
    FormatString(text, "Length: %.3lf \xC5", BondLength(bond));
    m_pLength->setText(QString::fromLatin1(text.c_str()));
    const QSignalBlocker typeBlocker(m_pType);
    const QSignalBlocker stereoBlocker(m_pStereo);
    m_pType->setCurrentIndex(bond.m_bondType);
    m_pType->setEnabled(!pick.m_pDocument->IsLocked());
    m_pStereo->setCurrentIndex(bond.m_stereo);
    // A marker applies to single bonds only, and reversing needs a wedge as well: a single bond
    // marked "Bar" (3) can change its marker but not its direction.
    const bool single = bond.m_bondType == kSingleBond;
    m_pStereoCaption->setEnabled(single);
    m_pStereo->setEnabled(single);
    m_pReverse->setEnabled(single && IsWedge(bond.m_stereo));
}

// Leaving the single type also clears the marker, so no double or aromatic bond keeps a wedge. A
// single bond marked Up (1) that becomes Double (2) ends with marker 0, and going back to Single
// does not restore it.
void CPropertyBondLevel::typeActivated(int index)
{
    const CBondPick pick = PickedBond();
    if (pick.m_pBond == nullptr || index < 0 || index == pick.m_pBond->m_bondType)
        return;
    pick.m_pBond->m_bondType = index;
    if (index != kSingleBond)
        pick.m_pBond->m_stereo = 0;
    pick.m_pMolecule->AddFlags(static_cast<uint32_t>(CHANGE_STRUCTURE));
    pick.m_pMolecule->Changed(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    pick.m_pDocument->UpdateMainWindow();
}

// Does not test the bond type; it relies on Update enabling the marker combo for single bonds
// only. For the same reason the wedge test alone can set the Reverse button at the end.
void CPropertyBondLevel::stereoActivated(int index)
{
    const CBondPick pick = PickedBond();
    if (pick.m_pBond == nullptr || index < 0 || index == pick.m_pBond->m_stereo)
        return;
    pick.m_pBond->m_stereo = index;
    pick.m_pMolecule->AddFlags(static_cast<uint32_t>(CHANGE_STEREO));
    pick.m_pDocument->UpdateMainWindow();
    // The bond may be gone after the refresh: the choice alone decides.
    m_pReverse->setEnabled(IsWedge(index));
}

// Leaves the marker value to the bond's own Reverse and relies on the button being enabled just
// for a single bond with a wedge.
void CPropertyBondLevel::reverseClicked()
{
    const CBondPick pick = PickedBond();
    if (pick.m_pBond == nullptr)
        return;
    pick.m_pBond->Reverse();
    pick.m_pMolecule->AddFlags(static_cast<uint32_t>(CHANGE_STEREO));
    pick.m_pDocument->UpdateMainWindow();
}
