/*
 * Builds the sheet that chooses directories and calculation methods for a reaction search. The
 * base class gets pointers to the two preference words involved and supplies the groups, the
 * button box and m_filters; the constructor adds one box per method bit and lays the groups out
 * side by side. Each box then reports to its own slot, which changes that bit of m_filters.
 */
#include "gui/databases/QRDSearchOptionsDialog.h"

#include "core/storage/Preferences.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Method bits of "RDBFilters".
constexpr uint32_t k321G = 0x1;
constexpr uint32_t k631GStar = 0x2;
constexpr uint32_t kOther = 0x10;
constexpr uint32_t kAM1 = 0x40;
// The five bits add up to 0xD3, the same value as CQRDList::kMethodMask, so a method added here
// must be added there too.
constexpr uint32_t kPM3 = 0x80;

} // namespace

// The null pointer stands where a spectra word could be named: this sheet has no such boxes.
CQRDSearchOptionsDialog::CQRDSearchOptionsDialog(QWidget* pParent, const CNameDatabase& index)
    : CSearchOptionsDialog(pParent, index, &CPreferences::m_rdbFilters, nullptr,
                           &CPreferences::m_rdbDirectoryMask)
{
    using Self = CQRDSearchOptionsDialog;
    setObjectName("QRDSearchOptionsDialog");
    setWindowTitle(tr("Reaction DB Search Options"));
    QGroupBox& group = *m_pMethodFiltersGroup;
    m_pAM1 = AddBox(group, "m_pAM1", "AM1", kAM1, m_filters, &Self::MethodAM1StateChanged);
    m_pPM3 = AddBox(group, "m_pPM3", "PM3", kPM3, m_filters, &Self::MethodPM3StateChanged);
    m_p321G = AddBox(group, "m_p321G", "3-21G", k321G, m_filters, &Self::Method321GStateChanged);
    m_p631GStar = AddBox(group, "m_p631GStar", "6-31G*", k631GStar, m_filters,
                         &Self::Method631GStarStateChanged);
    m_pOther =
        AddBox(group, "m_pOther", "Other", kOther, m_filters, &Self::MethodOtherStateChanged);
    auto* pColumns = new QHBoxLayout;
    pColumns->addWidget(m_pUsingDirectoriesGroup);
    pColumns->addWidget(m_pMethodFiltersGroup);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pColumns);
    pLayout->addWidget(m_pButtonBox);
    ConnectDirectories();
}

// Like the slots below, touches one bit and leaves the kind of search held in the same word alone.
void CQRDSearchOptionsDialog::MethodAM1StateChanged(int state)
{
    SetOptionBitsFromState(m_filters, kAM1, state);
}

void CQRDSearchOptionsDialog::MethodPM3StateChanged(int state)
{
    SetOptionBitsFromState(m_filters, kPM3, state);
}

void CQRDSearchOptionsDialog::Method321GStateChanged(int state)
{
    SetOptionBitsFromState(m_filters, k321G, state);
}

void CQRDSearchOptionsDialog::Method631GStarStateChanged(int state)
{
    SetOptionBitsFromState(m_filters, k631GStar, state);
}

void CQRDSearchOptionsDialog::MethodOtherStateChanged(int state)
{
    SetOptionBitsFromState(m_filters, kOther, state);
}
