/*
 * Builds the dialog that edits the molecular search's option words, and keeps them in step with
 * its buttons. The filters word holds the method bits and, in its high byte, the kind of search;
 * the data mask holds the spectra bits. The constructor trims the filters word and then creates
 * the buttons, whose check marks come from these words. From then on each click or state change
 * goes through a small slot that changes its own bits of one word. Accepting trims the data mask
 * before the base class takes over.
 */
#include "gui/databases/QMDSearchOptionsDialog.h"

#include "core/storage/Preferences.h"
#include "gui/databases/QMDList.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Covers the whole high byte, so clearing it removes whichever of the five kinds is set,
// 0x01000000 to 0x10000000, and leaves the method bits below untouched.
constexpr uint32_t kKindByte = 0xFF000000;

// Method bits of "QCDFilters2".
constexpr uint32_t k321G = 0x1;
// The ten method bits add up to 0xF3F, which is CQMDList::kMethodMask. A method added here needs
// its bit in that mask too, since the list counts record bits outside the mask as "Other".
constexpr uint32_t k631GStar = 0x2;
constexpr uint32_t kB3LYP631GStar = 0x4;
constexpr uint32_t kMP2631GStar = 0x8;
// Stands for a group rather than one method: record bits that the list does not know are counted
// under it.
constexpr uint32_t kOther = 0x10;
constexpr uint32_t kEDF1631GStar = 0x20;
constexpr uint32_t k6311PlusGStarStar = 0x100;
constexpr uint32_t kB3LYP6311PlusGStarStar = 0x200;
constexpr uint32_t kMP26311PlusGStarStar = 0x400;
constexpr uint32_t kG3MP2 = 0x800;

// Data bits of "QCDMask".
constexpr uint32_t kExperimentalIR = 0x1;
constexpr uint32_t kExperimentalUV = 0x2;
constexpr uint32_t kExperimentalNMR = 0x8;
// Each calculated bit is the experimental bit of the same spectrum shifted left by 8: IR 0x1 and
// 0x100, UV 0x2 and 0x200, NMR 0x8 and 0x800.
constexpr uint32_t kCalculatedIR = 0x100;
constexpr uint32_t kCalculatedUV = 0x200;
constexpr uint32_t kCalculatedNMR = 0x800;

} // namespace

// The base class receives the three preference words as member pointers, so this class names which
// preferences it edits and otherwise handles only the working words m_filters and m_dataMask.
CQMDSearchOptionsDialog::CQMDSearchOptionsDialog(QWidget* pParent, const CNameDatabase& index)
    : CSearchOptionsDialog(pParent, index, &CPreferences::m_qcdFilters, &CPreferences::m_qcdMask,
                           &CPreferences::m_qcdDirectoryMask)
{
    setObjectName("QMDSearchOptionsDialog");
    setWindowTitle(tr("Quorvat Molecular DB Search Options"));
    // Must come before the boxes and buttons are added, because they take their check marks from
    // m_filters. The data mask is not trimmed here but in accept().
    m_filters &= kShownFilters;
    AddMethodBoxes();
    AddKindButtons();
    AddSpectraBoxes();
    // Both inner layouts start without a parent. addLayout hands pRight to pColumns and pColumns
    // to the dialog's own layout, which then owns them.
    auto* pColumns = new QHBoxLayout;
    auto* pRight = new QVBoxLayout;
    pColumns->addWidget(m_pUsingDirectoriesGroup);
    pColumns->addWidget(m_pMethodFiltersGroup);
    pRight->addWidget(m_pSearchByGroup);
    pRight->addWidget(m_pLimitSearchGroup);
    pColumns->addLayout(pRight);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pColumns);
    pLayout->addWidget(m_pButtonBox);
    ConnectDirectories();
}

// Pairs each box with a bit for its first check mark and a slot for later changes. The slot names
// the bit a second time, so the two must agree, or a box would show one method and change another.
void CQMDSearchOptionsDialog::AddMethodBoxes()
{
    using Self = CQMDSearchOptionsDialog;
    QGroupBox& group = *m_pMethodFiltersGroup;
    m_p321G = AddBox(group, "m_p321G", "3-21G", k321G, m_filters, &Self::Method321GStateChanged);
    m_p631GStar = AddBox(group, "m_p631GStar", "6-31G*", k631GStar, m_filters,
                         &Self::Method631GStarStateChanged);
    m_p6311PlusGStarStar = AddBox(group, "m_p6311PlusGStarStar", "6-311+G**", k6311PlusGStarStar,
                                  m_filters, &Self::Method6311PlusGStarStarStateChanged);
    m_pEDF1_631GStar = AddBox(group, "m_pEDF1_631GStar", "EDF1/6-31G*", kEDF1631GStar, m_filters,
                              &Self::MethodEDF1_631GStarStateChanged);
    m_pB3LYP_631GStar = AddBox(group, "m_pB3LYP_631GStar", "B3LYP/6-31G*", kB3LYP631GStar,
                               m_filters, &Self::MethodB3LYP_631GStarStateChanged);
    m_pB3LYP_6311PlusGStarStar =
        AddBox(group, "m_pB3LYP_6311PlusGStarStar", "B3LYP/6-311+G**", kB3LYP6311PlusGStarStar,
               m_filters, &Self::MethodB3LYP_6311PlusGStarStarStateChanged);
    m_pMP2_631GStar = AddBox(group, "m_pMP2_631GStar", "MP2/6-31G*", kMP2631GStar, m_filters,
                             &Self::MethodMP2_631GStarStateChanged);
    m_pMP26311PlusGStarStar =
        AddBox(group, "m_pMP26311PlusGStarStar", "MP2/6-311+G**", kMP26311PlusGStarStar, m_filters,
               &Self::MethodMP2_6311PlusGStarStarStateChanged);
    m_pG3_MP2 =
        AddBox(group, "m_pG3_MP2", "G3(MP2)", kG3MP2, m_filters, &Self::MethodG3_MP2StateChanged);
    m_pOther =
        AddBox(group, "m_pOther", "Other", kOther, m_filters, &Self::MethodOtherStateChanged);
    // Leaves 3-21G, 6-31G*, 6-311+G** and "Other" in view. A widget hidden explicitly stays hidden
    // when its parent is shown, so this works before the dialog appears.
    for (QCheckBox* pHidden : {m_pEDF1_631GStar, m_pB3LYP_631GStar, m_pB3LYP_6311PlusGStarStar,
                               m_pMP2_631GStar, m_pMP26311PlusGStarStar, m_pG3_MP2})
        pHidden->hide();
}

// The buttons share the group box as parent, which makes Qt treat them as exclusive: checking one
// unchecks the others.
void CQMDSearchOptionsDialog::AddKindButtons()
{
    using Self = CQMDSearchOptionsDialog;
    m_pSearchByGroup = new QGroupBox(tr("Search By:"), this);
    m_pSearchByGroup->setObjectName("m_pSearchByGroup");
    // Installs itself as the group's layout. AddKind reaches it through layout(), so it has to
    // exist before the first button is added.
    new QVBoxLayout(m_pSearchByGroup);
    m_pStructure =
        AddKind("m_pStructure", "Structure", kSearchByStructure, &Self::StructureClicked);
    m_pName = AddKind("m_pName", "Name", kSearchByName, &Self::NameClicked);
    m_pFormula = AddKind("m_pFormula", "Formula", kSearchByFormula, &Self::FormulaClicked);
    m_pWeight = AddKind("m_pWeight", "Weight", kSearchByWeight, &Self::WeightClicked);
    m_pIsomer = AddKind("m_pIsomer", "Isomer", kSearchForIsomers, &Self::IsomerClicked);
}

// Creates one button of the "Search By" group and sets it from the current filters word. With
// 0x04000001, for instance, "Formula" starts checked and the other four do not.
QRadioButton* CQMDSearchOptionsDialog::AddKind(const char* objectName, const char* text,
                                               uint32_t kind,
                                               void (CQMDSearchOptionsDialog::*slot)(bool))
{
    auto* pButton = new QRadioButton(tr(text), m_pSearchByGroup);
    pButton->setObjectName(objectName);
    // Checked by its own bit: a word without a kind leaves every button off.
    pButton->setChecked((m_filters & kind) != 0);
    m_pSearchByGroup->layout()->addWidget(pButton);
    // Qt emits clicked for the user's action but not for setChecked, so neither the initial state
    // nor the exclusive unchecking of a neighbour runs a slot.
    connect(pButton, &QRadioButton::clicked, this, slot);
    return pButton;
}

// Works as the method boxes do, but on m_dataMask: a bit set here narrows the search to entries
// that have those data.
void CQMDSearchOptionsDialog::AddSpectraBoxes()
{
    using Self = CQMDSearchOptionsDialog;
    m_pLimitSearchGroup = new QGroupBox(tr("Limit Search to Entries with:"), this);
    m_pLimitSearchGroup->setObjectName("m_pLimitSearchGroup");
    new QVBoxLayout(m_pLimitSearchGroup);
    QGroupBox& group = *m_pLimitSearchGroup;
    m_pCalculatedIR = AddBox(group, "m_pCalculatedIR", "Calculated IR Spectra", kCalculatedIR,
                             m_dataMask, &Self::CalculatedIRStateChanged);
    m_pExperimentalIR = AddBox(group, "m_pExperimentalIR", "Experimental IR Spectra",
                               kExperimentalIR, m_dataMask, &Self::ExperimentalIRStateChanged);
    m_pCalculatedUV = AddBox(group, "m_pCalculatedUV", "Calculated UV Spectra", kCalculatedUV,
                             m_dataMask, &Self::CalculatedUVStateChanged);
    m_pExperimentalUV = AddBox(group, "m_pExperimentalUV", "Experimental UV Spectra",
                               kExperimentalUV, m_dataMask, &Self::ExperimentalUVStateChanged);
    m_pCalculatedNMR = AddBox(group, "m_pCalculatedNMR", "Calculated NMR Spectra", kCalculatedNMR,
                              m_dataMask, &Self::CalculatedNMRStateChanged);
    m_pExperimentalNMR = AddBox(group, "m_pExperimentalNMR", "Experimental NMR Spectra",
                                kExperimentalNMR, m_dataMask, &Self::ExperimentalNMRStateChanged);
    // Only the two IR boxes stay in view. The hidden ones are still set from the mask, whose bits
    // accept() trims.
    for (QCheckBox* pHidden :
         {m_pCalculatedUV, m_pExperimentalUV, m_pCalculatedNMR, m_pExperimentalNMR})
        pHidden->hide();
}

void CQMDSearchOptionsDialog::accept()
{
    // A hidden spectra box would keep a bit the user can neither see nor
    // clear, and every search would drop the entries without those data.
    m_dataMask &= kShownData;
    CSearchOptionsDialog::accept();
}

// Replaces the kind and keeps the rest of the word, so that one kind is set afterwards: choosing
// "Formula" turns 0x02000013 into 0x04000013.
void CQMDSearchOptionsDialog::ChooseKind(bool checked, uint32_t kind)
{
    // Clearing comes before setting, as a plain OR would leave the former kind's bit beside the
    // new one. An unchecked report changes nothing.
    if (checked)
        m_filters = (m_filters & ~kKindByte) | kind;
}

// This and the following method slots differ only in their bit. The state is Qt's check state as a
// number, 0 for unchecked and 2 for checked, not a bool.
void CQMDSearchOptionsDialog::Method321GStateChanged(int state)
{
    SetOptionBitsFromState(m_filters, k321G, state);
}

void CQMDSearchOptionsDialog::Method631GStarStateChanged(int state)
{
    SetOptionBitsFromState(m_filters, k631GStar, state);
}

void CQMDSearchOptionsDialog::Method6311PlusGStarStarStateChanged(int state)
{
    SetOptionBitsFromState(m_filters, k6311PlusGStarStar, state);
}

void CQMDSearchOptionsDialog::MethodEDF1_631GStarStateChanged(int state)
{
    SetOptionBitsFromState(m_filters, kEDF1631GStar, state);
}

void CQMDSearchOptionsDialog::MethodB3LYP_631GStarStateChanged(int state)
{
    SetOptionBitsFromState(m_filters, kB3LYP631GStar, state);
}

void CQMDSearchOptionsDialog::MethodB3LYP_6311PlusGStarStarStateChanged(int state)
{
    SetOptionBitsFromState(m_filters, kB3LYP6311PlusGStarStar, state);
}

void CQMDSearchOptionsDialog::MethodMP2_631GStarStateChanged(int state)
{
    SetOptionBitsFromState(m_filters, kMP2631GStar, state);
}

void CQMDSearchOptionsDialog::MethodMP2_6311PlusGStarStarStateChanged(int state)
{
    SetOptionBitsFromState(m_filters, kMP26311PlusGStarStar, state);
}

void CQMDSearchOptionsDialog::MethodG3_MP2StateChanged(int state)
{
    SetOptionBitsFromState(m_filters, kG3MP2, state);
}

void CQMDSearchOptionsDialog::MethodOtherStateChanged(int state)
{
    SetOptionBitsFromState(m_filters, kOther, state);
}

// The kind slots go through ChooseKind rather than setting a bit themselves, because kinds replace
// one another while methods combine.
void CQMDSearchOptionsDialog::StructureClicked(bool checked)
{
    ChooseKind(checked, kSearchByStructure);
}

void CQMDSearchOptionsDialog::NameClicked(bool checked)
{
    ChooseKind(checked, kSearchByName);
}

void CQMDSearchOptionsDialog::FormulaClicked(bool checked)
{
    ChooseKind(checked, kSearchByFormula);
}

void CQMDSearchOptionsDialog::WeightClicked(bool checked)
{
    ChooseKind(checked, kSearchByWeight);
}

void CQMDSearchOptionsDialog::IsomerClicked(bool checked)
{
    ChooseKind(checked, kSearchForIsomers);
}

// The spectra slots change m_dataMask, not m_filters. The two words reuse the same low values,
// 0x100 being calculated IR here but 6-311+G** there, so a bit must go to its own word.
void CQMDSearchOptionsDialog::CalculatedIRStateChanged(int state)
{
    SetOptionBitsFromState(m_dataMask, kCalculatedIR, state);
}

void CQMDSearchOptionsDialog::ExperimentalIRStateChanged(int state)
{
    SetOptionBitsFromState(m_dataMask, kExperimentalIR, state);
}

void CQMDSearchOptionsDialog::CalculatedUVStateChanged(int state)
{
    SetOptionBitsFromState(m_dataMask, kCalculatedUV, state);
}

void CQMDSearchOptionsDialog::ExperimentalUVStateChanged(int state)
{
    SetOptionBitsFromState(m_dataMask, kExperimentalUV, state);
}

void CQMDSearchOptionsDialog::CalculatedNMRStateChanged(int state)
{
    SetOptionBitsFromState(m_dataMask, kCalculatedNMR, state);
}

void CQMDSearchOptionsDialog::ExperimentalNMRStateChanged(int state)
{
    SetOptionBitsFromState(m_dataMask, kExperimentalNMR, state);
}
