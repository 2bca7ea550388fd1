/*
 * Builds the configuration dialog from tables that tie each radio button or check box to one bit
 * of a 64-bit display word, and moves that word between the focus molecule and the controls. The
 * constructor creates the pages and fills the control lists; Initialize then loads the molecule's
 * word into them. A click only changes controls and re-evaluates the Apply button through
 * HasChanges, which compares CollectBits with the molecule. The document is written in
 * ApplyClicked alone, which OkClicked also runs. Hidden controls take part like visible ones, so a
 * bit the user cannot see is still read and written back.
 */
#include "gui/preferences/ConfigureDialog.h"

#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Passed as both the low and the high mask, to ask TestModelBits for the whole word at once.
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
// The labels-shown bit that the main window's Labels command toggles.
constexpr uint32_t kLabelsShown = 0x80;
// Index of the CFD's page. It must match that page's place in the constructor's addTab calls
// (Labels 0, Objects 1, Ribbons 2, CFD's 3), so a page added before it changes this number.
constexpr int kRemovedTab = 3;

// The shift is done in 64 bits because the tables go up to bit 57, past the width of an int; n
// must stay within 0 to 63. Bit(9) is 0x200.
constexpr uint64_t Bit(int n)
{
    return uint64_t{1} << n;
}

// The document takes option bits as two 32-bit halves; the cast keeps bits 0 to 31 and drops the
// rest.
uint32_t Low(uint64_t word)
{
    return static_cast<uint32_t>(word);
}

// Bit n of the word, for n from 32 up, comes out as bit n - 32: Bit(43) gives 0x800 here and 0
// from Low.
uint32_t High(uint64_t word)
{
    return static_cast<uint32_t>(word >> 32);
}

// A row's bit must lie inside kLabelConfigurationMask. With a bit outside it, a checked control
// would always differ from the masked word in HasChanges, and Apply would never clear the bit
// again.
struct CControlDef
{
    const char* m_objectName;
    const char* m_text;
    uint64_t m_bit;
};

// In the order of the atom-label slots.
const CControlDef kAtomKinds[] = {
    {"AtomLabelRadio", "Label", Bit(15)},
    {"AtomElementRadio", "Element", Bit(9)},
    {"AtomMassNumberRadio", "Mass Number", Bit(13)},
    {"AtomRSRadio", "R/S", Bit(21)},
    {"AtomXTypeRadio", "X Type", Bit(23)},
    {"AtomMullikenChargeRadio", "Mulliken Charge", Bit(10)},
    {"AtomElectrostaticChargeRadio", "Electrostatic Charge", Bit(11)},
    {"AtomNaturalChargeRadio", "Natural Charge", Bit(12)},
    {"AtomStrandResLabelRadio", "Strand: Residue\\Label", Bit(43)},
    {"AtomHydrophobicityRadio", "Hydrophobicity", Bit(53)},
    {"AtomExposedAreaRadio", "Exposed Area", Bit(52)},
    {"AtomChemShiftRadio", "Chem Shift", Bit(50)},
    {"AtomHashRadio", "Hash", Bit(46)},
    {"AtomFormalChargeRadio", "Formal Charge", Bit(45)},
};
// The values index kAtomKinds, m_atomKinds and the constructor's slot table alike, so a new kind
// goes in at the same position in all three. For example kRSKind is 3, and row 3 of kAtomKinds is
// R/S with bit 21.
enum AtomKind
{
    kLabelKind,
    kElementKind,
    kMassNumberKind,
    kRSKind,
    kXTypeKind,
    kMullikenKind,
    kElectrostaticKind,
    kNaturalKind,
    kStrandResLabelKind,
    kHydrophobicityKind,
    kExposedAreaKind,
    kChemShiftKind,
    kHashKind,
    kFormalChargeKind,
};
// The order the kinds stand in the Atom group.
const AtomKind kAtomKindsShown[] = {
    kLabelKind,         kElementKind,        kMassNumberKind,     kRSKind,          kMullikenKind,
    kElectrostaticKind, kNaturalKind,        kStrandResLabelKind, kExposedAreaKind, kChemShiftKind,
    kXTypeKind,         kHydrophobicityKind, kFormalChargeKind,   kHashKind};
// Shown only in test mode.
const AtomKind kTestOnlyKinds[] = {kXTypeKind, kHydrophobicityKind, kHashKind, kFormalChargeKind};

// Independent of one another: unlike the atom kinds, several of these may be on at once.
const CControlDef kLabelChecks[] = {
    {"BondLabelsCheck", "Bond Labels", Bit(16)},
    {"ConstraintLabelsCheck", "Constraint Labels", Bit(17)},
    {"PointLabelsCheck", "Point Labels", Bit(18)},
    {"PlaneLabelsCheck", "Plane Labels", Bit(19)},
    {"ReactionLabelsCheck", "Reaction Labels", Bit(20)},
    {"ResidueLabelsCheck", "Residue Labels", Bit(42)},
    {"CFDLabelsCheck", "CFD Labels", Bit(57)},
};
const CControlDef kShowChecks[] = {
    {"ShowConstraintsCheck", "Constraints", Bit(35)},
    {"ShowFrozensCheck", "Frozens", Bit(36)},
    {"ShowPointsCheck", "Points", Bit(37)},
    {"ShowPlanesCheck", "Planes", Bit(38)},
    {"ShowReactionsCheck", "Reactions", Bit(39)},
    {"ShowCyclesCheck", "Cycles", Bit(40)},
    {"ShowCFDsCheck", "CFDs", Bit(54)},
};
// Row order is also priority, since CheckFirstSet takes the first row whose bit is set: a word
// with bits 28 and 41 shows Ribbons, not Lines.
const CControlDef kStyleRadios[] = {
    {"StyleRibbonsRadio", "Ribbons", Bit(28)},
    {"StyleBeadsRadio", "Beads", Bit(29)},
    {"StyleLinesRadio", "Lines", Bit(41)},
};
// In the order Initialize tests them; shown in the form's order below.
const CControlDef kColoringRadios[] = {
    {"ColoringMonochromeRadio", "Monochrome", Bit(30)},
    {"ColoringBySecondaryStructureRadio", "By Secondary Structure", Bit(32)},
    {"ColoringByStrandRadio", "By Strand", Bit(33)},
    {"ColoringByResidueRadio", "By Residue", Bit(31)},
};
// Both boxes stand on the page that the constructor takes out of the tabs, so the user cannot
// click them and their state comes from Initialize.
const CControlDef kDisplayChecks[] = {
    {"DisplayDescriptorsCheck", "Descriptors", Bit(55)},
    {"DisplayExcludedVolumesCheck", "Excluded Volumes", Bit(56)},
};
// Never shown; their bits still pass through the dialog.
const char* const kAlwaysHidden[] = {"CFDLabelsCheck", "ShowCFDsCheck", "AtomChemShiftRadio"};

// The layout installs itself on the group box through its parent argument; NewButton relies on it
// being there when it calls pGroup->layout().
QGroupBox* NewGroup(const char* objectName, const char* title, QWidget* pParent)
{
    auto* pGroup = new QGroupBox(QObject::tr(title), pParent);
    pGroup->setObjectName(objectName);
    new QVBoxLayout(pGroup);
    return pGroup;
}

// Button is QRadioButton or QCheckBox. The group box becomes the parent, which owns the button
// and, for radio buttons, sets the range within which Qt keeps them exclusive.
template <class Button> Button* NewButton(const CControlDef& def, QGroupBox* pGroup)
{
    auto* pButton = new Button(QObject::tr(def.m_text), pGroup);
    pButton->setObjectName(def.m_objectName);
    pGroup->layout()->addWidget(pButton);
    return pButton;
}

// Null both without a current document and when the document has no focus molecule, so callers
// need one test only.
CMolecule* FocusMolecule()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    return pDocument != nullptr ? pDocument->GetFocus() : nullptr;
}

} // namespace

CConfigureDialog::CConfigureDialog(QWidget* pMainWindow) : QDialog(pMainWindow)
{
    setObjectName("ConfigureDialog");
    setWindowTitle(tr("Configure"));
    // Sized before the pages are built, because BuildLabelsTab assigns the atom kinds by index and
    // not in ascending order.
    m_atomKinds.resize(std::size(kAtomKinds));
    m_pTabs = new QTabWidget(this);
    m_pTabs->setObjectName("Tabs");
    m_pTabs->addTab(BuildLabelsTab(), tr("Labels"));
    m_pTabs->addTab(BuildObjectsTab(), tr("Objects"));
    m_pTabs->addTab(BuildRibbonsTab(), tr("Ribbons"));
    m_pTabs->addTab(BuildCFDsTab(), tr("CFD's"));
    // The features' page is not offered; its controls stay, hidden, so that
    // their bits survive every Apply.
    QWidget* pRemoved = m_pTabs->widget(kRemovedTab);
    // removeTab only detaches the page and does not delete it, so the pointers to its check boxes
    // held in m_checks stay valid.
    m_pTabs->removeTab(kRemovedTab);
    // The dialog becomes the parent, so that it deletes the page with itself.
    pRemoved->setParent(this);
    // An explicit hide is needed: a child that was merely never shown would appear together with
    // the dialog.
    pRemoved->hide();

    m_pButtonBox = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    m_pButtonBox->setObjectName("m_pButtonBox");
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pTabs);
    pLayout->addWidget(m_pButtonBox);
    connect(m_pButtonBox->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &CConfigureDialog::ApplyClicked);
    connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &CConfigureDialog::CancelClicked);
    connect(m_pButtonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &CConfigureDialog::OkClicked);

    using Slot = void (CConfigureDialog::*)();
    // Indexed like m_atomKinds; a slot out of order would make a click on one kind switch off that
    // very kind and leave others on.
    const Slot atomSlots[] = {&CConfigureDialog::atomLabelClicked,
                              &CConfigureDialog::atomElementClicked,
                              &CConfigureDialog::atomMassNumberClicked,
                              &CConfigureDialog::atomRSClicked,
                              &CConfigureDialog::atomXTypeClicked,
                              &CConfigureDialog::atomMullikenChargeClicked,
                              &CConfigureDialog::atomElectrostaticChargeClicked,
                              &CConfigureDialog::atomNaturalChargeClicked,
                              &CConfigureDialog::atomStrandResLabelClicked,
                              &CConfigureDialog::atomHydrophobicityClicked,
                              &CConfigureDialog::atomExposedAreaClicked,
                              &CConfigureDialog::atomChemShiftClicked,
                              &CConfigureDialog::atomHashClicked,
                              &CConfigureDialog::atomFormalChargeClicked};
    for (size_t k = 0; k < m_atomKinds.size(); ++k) {
        // The dialog alone decides which kind is on: a click on the kind that
        // is on turns it off.
        m_atomKinds[k].m_pButton->setAutoExclusive(false);
        connect(m_atomKinds[k].m_pButton, &QAbstractButton::clicked, this, atomSlots[k]);
    }
    // The atom kinds are left out because their own slots end in EnableApplyButton.
    for (const std::vector<CBitButton>* pGroup : {&m_checks, &m_styles, &m_colorings})
        for (const CBitButton& control : *pGroup)
            connect(control.m_pButton, &QAbstractButton::clicked, this,
                    &CConfigureDialog::EnableApplyButton);
    // Runs once all pages exist, since findChild searches the dialog's children and its result is
    // used without a test; each name must therefore match an object name in the tables.
    for (const char* pName : kAlwaysHidden)
        findChild<QWidget*>(pName)->hide();
}

QWidget* CConfigureDialog::BuildLabelsTab()
{
    // Made without a parent; addTab in the constructor hands the page to the tab widget.
    auto* pPage = new QWidget;
    pPage->setObjectName("LabelsTab");
    QGroupBox* pAtomGroup = NewGroup("AtomGroup", "Atom", pPage);
    // The loop follows the display order but stores by kind, so kMullikenKind is added fifth and
    // lands in slot 5. The list has to name every kind once: one left out would keep a null
    // button, which the constructor dereferences.
    for (AtomKind kind : kAtomKindsShown)
        m_atomKinds[kind] = {NewButton<QRadioButton>(kAtomKinds[kind], pAtomGroup),
                             kAtomKinds[kind].m_bit};
    // Only remembered here; Initialize shows or hides them each time, as the test mode may have
    // changed since.
    for (AtomKind kind : kTestOnlyKinds)
        m_testOnly.push_back(m_atomKinds[kind].m_pButton);
    auto* pLabelColumn = new QWidget(pPage);
    auto* pLabelLayout = new QVBoxLayout(pLabelColumn);
    for (const CControlDef& def : kLabelChecks) {
        auto* pCheck = new QCheckBox(tr(def.m_text), pLabelColumn);
        pCheck->setObjectName(def.m_objectName);
        pLabelLayout->addWidget(pCheck);
        m_checks.push_back({pCheck, def.m_bit});
    }
    // Takes up the spare height, so that the check boxes stay together at the top.
    pLabelLayout->addStretch(1);
    auto* pLayout = new QHBoxLayout(pPage);
    pLayout->addWidget(pAtomGroup);
    pLayout->addWidget(pLabelColumn);
    return pPage;
}

QWidget* CConfigureDialog::BuildObjectsTab()
{
    auto* pPage = new QWidget;
    pPage->setObjectName("ObjectsTab");
    QGroupBox* pShowGroup = NewGroup("groupBox", "Show:", pPage);
    for (const CControlDef& def : kShowChecks) {
        QCheckBox* pCheck = NewButton<QCheckBox>(def, pShowGroup);
        m_checks.push_back({pCheck, def.m_bit});
        // Picks out the Cycles row by its bit; that box is shown in test mode only.
        if (def.m_bit == Bit(40))
            m_testOnly.push_back(pCheck);
    }
    (new QVBoxLayout(pPage))->addWidget(pShowGroup);
    return pPage;
}

QWidget* CConfigureDialog::BuildRibbonsTab()
{
    auto* pPage = new QWidget;
    pPage->setObjectName("RibbonsTab");
    QGroupBox* pStyleGroup = NewGroup("StyleGroup", "Style:", pPage);
    // Style and colouring buttons sit in separate group boxes, so Qt's automatic exclusion works
    // within each set and a style choice never switches off a colouring.
    for (const CControlDef& def : kStyleRadios)
        m_styles.push_back({NewButton<QRadioButton>(def, pStyleGroup), def.m_bit});
    QGroupBox* pColoringGroup = NewGroup("ColoringGroup", "Coloring:", pPage);
    // Shown Monochrome, By Secondary Structure, By Strand, By Residue.
    for (const CControlDef& def : kColoringRadios)
        m_colorings.push_back({NewButton<QRadioButton>(def, pColoringGroup), def.m_bit});
    auto* pLayout = new QHBoxLayout(pPage);
    pLayout->addWidget(pStyleGroup);
    pLayout->addWidget(pColoringGroup);
    return pPage;
}

QWidget* CConfigureDialog::BuildCFDsTab()
{
    auto* pPage = new QWidget;
    pPage->setObjectName("CFDsTab");
    QGroupBox* pDisplayGroup = NewGroup("DisplayGroup", "Display:", pPage);
    for (const CControlDef& def : kDisplayChecks)
        m_checks.push_back({NewButton<QCheckBox>(def, pDisplayGroup), def.m_bit});
    (new QVBoxLayout(pPage))->addWidget(pDisplayGroup);
    return pPage;
}

QPushButton* CConfigureDialog::ApplyButton() const
{
    return m_pButtonBox->button(QDialogButtonBox::Apply);
}

void CConfigureDialog::CheckFirstSet(const std::vector<CBitButton>& group, uint64_t word,
                                     bool clearWhenNone)
{
    // Several bits of one group may be set in the word although the radio buttons can show only
    // one; the earliest row wins.
    const CBitButton* pFirst = nullptr;
    for (const CBitButton& control : group)
        if (pFirst == nullptr && (word & control.m_bit) != 0)
            pFirst = &control;
    if (pFirst != nullptr) {
        // The buttons are exclusive here, so checking this one unchecks the rest of its group.
        pFirst->m_pButton->setChecked(true);
        return;
    }
    if (!clearWhenNone)
        return;
    // Exclusive radio buttons cannot all be turned off while they are exclusive.
    for (const CBitButton& control : group) {
        // Exclusion is lifted for each button just long enough to uncheck it, then restored so
        // that later clicks behave as a radio group again.
        control.m_pButton->setAutoExclusive(false);
        control.m_pButton->setChecked(false);
        control.m_pButton->setAutoExclusive(true);
    }
}

void CConfigureDialog::Initialize()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    // Nothing above this point touches the dialog, so without a document even the button style and
    // the test-only controls stay as they are.
    ApplyButtonBoxStyle(*m_pButtonBox);
    // Visibility is settled before the focus molecule is looked up, so it follows the test mode
    // even when there is no molecule to show.
    const bool testMode = GetPreferences().m_testMode != 0;
    for (QAbstractButton* pButton : m_testOnly)
        pButton->setVisible(testMode);
    CMolecule* pMolecule = pDocument->GetFocus();
    if (pMolecule == nullptr)
        return;
    // One snapshot serves all four groups. The atom kinds are set one by one like check boxes, so
    // a word holding two kinds shows both until the user clicks one.
    const uint64_t word = pMolecule->TestModelBits(kAllBits, kAllBits);
    for (const std::vector<CBitButton>* pGroup : {&m_atomKinds, &m_checks})
        for (const CBitButton& control : *pGroup)
            control.m_pButton->setChecked((word & control.m_bit) != 0);
    // A molecule without a colouring bit shows none, so that a choice left
    // from another molecule is not taken for a change and written to it.
    CheckFirstSet(m_colorings, word, true);
    CheckFirstSet(m_styles, word, false);
    // setChecked emits no clicked signal, so the Apply button has to be brought up to date by
    // hand.
    EnableApplyButton();
}

uint64_t CConfigureDialog::CollectBits() const
{
    uint64_t bits = 0;
    // isChecked does not depend on visibility, which is what keeps hidden controls in the result.
    // With Element and Bond Labels as the only controls on, the result is 0x200 | 0x10000 =
    // 0x10200.
    for (const std::vector<CBitButton>* pGroup : {&m_atomKinds, &m_checks, &m_styles, &m_colorings})
        for (const CBitButton& control : *pGroup)
            if (control.m_pButton->isChecked())
                bits |= control.m_bit;
    return bits;
}

bool CConfigureDialog::HasChanges() const
{
    const CMolecule* pMolecule = FocusMolecule();
    if (pMolecule == nullptr)
        return false;
    const uint64_t word = pMolecule->TestModelBits(kAllBits, kAllBits);
    // The word is masked first because CollectBits never holds foreign bits; without the mask any
    // such bit in the molecule would count as a change.
    return (word & kLabelConfigurationMask) != CollectBits();
}

void CConfigureDialog::EnableApplyButton()
{
    ApplyButton()->setEnabled(HasChanges());
}

void CConfigureDialog::ApplyClicked()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument != nullptr && pDocument->GetFocus() != nullptr) {
        // Read before the document is modified, since the comparison below needs the state from
        // before this Apply.
        const uint64_t oldBits =
            pDocument->GetFocus()->TestModelBits(kAllBits, kAllBits) & kLabelConfigurationMask;
        const uint64_t newBits = CollectBits();
        // Clearing the whole mask first drops the bits of controls that are now off; the next call
        // only adds those that are on. Bits outside the mask are not named in either call.
        pDocument->ClearModelOptions(Low(kLabelConfigurationMask), High(kLabelConfigurationMask));
        pDocument->SetModelOptions(Low(newBits), High(newBits));
        if (oldBits != newBits) {
            // A changed configuration also switches the labels on, so that its effect can be seen.
            // This bit, 0x80, lies outside the mask, so it never shows up as a difference in
            // HasChanges.
            pDocument->SetModelOptions(kLabelsShown, 0);
            pDocument->UpdateMainWindow();
        }
    }
    // Compares again with the word just written, so that Apply reflects what is still unapplied.
    EnableApplyButton();
}

// Applies whether or not the Apply button is enabled; without a document or focus molecule it just
// closes the dialog.
void CConfigureDialog::OkClicked()
{
    ApplyClicked();
    accept();
}

// Drops only what has not been applied: changes from an earlier Apply stay in the document.
void CConfigureDialog::CancelClicked()
{
    reject();
}

// Qt toggles a button before it emits clicked, so the clicked kind already has its new state and
// is skipped. With Label on, a click on Element unchecks slot 0 and the collected bit goes from
// 0x8000 to 0x200.
void CConfigureDialog::AtomKindClicked(int kind)
{
    for (int k = 0; k < static_cast<int>(m_atomKinds.size()); ++k)
        if (k != kind)
            m_atomKinds[static_cast<size_t>(k)].m_pButton->setChecked(false);
    EnableApplyButton();
}

// Each of these slots passes its fixed kind, which must be the one at its position in the
// constructor's slot table.
void CConfigureDialog::atomLabelClicked()
{
    AtomKindClicked(kLabelKind);
}
void CConfigureDialog::atomElementClicked()
{
    AtomKindClicked(kElementKind);
}
void CConfigureDialog::atomMassNumberClicked()
{
    AtomKindClicked(kMassNumberKind);
}
void CConfigureDialog::atomRSClicked()
{
    AtomKindClicked(kRSKind);
}
void CConfigureDialog::atomXTypeClicked()
{
    AtomKindClicked(kXTypeKind);
}
void CConfigureDialog::atomMullikenChargeClicked()
{
    AtomKindClicked(kMullikenKind);
}
void CConfigureDialog::atomElectrostaticChargeClicked()
{
    AtomKindClicked(kElectrostaticKind);
}
void CConfigureDialog::atomNaturalChargeClicked()
{
    AtomKindClicked(kNaturalKind);
}
void CConfigureDialog::atomStrandResLabelClicked()
{
    AtomKindClicked(kStrandResLabelKind);
}
void CConfigureDialog::atomHydrophobicityClicked()
{
    AtomKindClicked(kHydrophobicityKind);
}
void CConfigureDialog::atomExposedAreaClicked()
{
    AtomKindClicked(kExposedAreaKind);
}
// The constructor hides this radio button, so the kind is turned on by the molecule's word; a
// click on any other kind turns it off.
void CConfigureDialog::atomChemShiftClicked()
{
    AtomKindClicked(kChemShiftKind);
}
void CConfigureDialog::atomHashClicked()
{
    AtomKindClicked(kHashKind);
}
void CConfigureDialog::atomFormalChargeClicked()
{
    AtomKindClicked(kFormalChargeKind);
}
