/*
 * Lets the user edit one shared word of bit flags through two dialogs. Each constructor copies the
 * stored word into m_options, builds its widgets with the helpers below and sets them from the
 * bits; a click then changes only the bits it stands for. OK runs accept(), which hands the copy
 * to SaveOptions, while Cancel leaves the preference alone. Both dialogs store the whole word, so
 * bits a dialog does not show must pass through it untouched.
 */
#include "gui/databases/CSDOptionsDialogs.h"

#include "core/storage/Preferences.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/preferences/ProgramSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Each flag is a separate bit, so one can be changed without the others. The search dialog edits
// the first two and the retrieve dialog the rest; an overlapping value would let one dialog alter
// the other's choices, and a changed value would give stored preferences a new meaning.
constexpr uint32_t kOrganics = 0x1;
constexpr uint32_t kInorganics = 0x2;
constexpr uint32_t kNewDocument = 0x10;
constexpr uint32_t kGrowHydrogens = 0x20;
constexpr uint32_t kIdentifyLigands = 0x40;
constexpr uint32_t kRepairBonds = 0x80;
constexpr uint32_t kFreezeHeavyAtoms = 0x100;
constexpr uint32_t kDeleteExtraneousFragments = 0x200;

QDialogButtonBox* NewButtonBox(QDialog& dialog)
{
    auto* pBox = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, &dialog);
    pBox->setObjectName("m_pButtonBox");
    ApplyButtonBoxStyle(*pBox);
    QObject::connect(pBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, &dialog,
                     &QDialog::reject);
    // accept() is virtual, so this connection reaches the dialog's own override, which saves
    // before it closes.
    QObject::connect(pBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, &dialog,
                     &QDialog::accept);
    return pBox;
}

// The group must already have its layout, as one made by NewGroup does.
QRadioButton* NewRadioButton(QGroupBox* pGroup, const char* objectName, const QString& text)
{
    auto* pButton = new QRadioButton(text, pGroup);
    pButton->setObjectName(objectName);
    pGroup->layout()->addWidget(pButton);
    return pButton;
}

QGroupBox* NewGroup(QDialog& dialog, const char* objectName, const QString& title)
{
    auto* pGroup = new QGroupBox(title, &dialog);
    pGroup->setObjectName(objectName);
    // The layout installs itself on the group, which then owns it; NewRadioButton and AddCheckBox
    // fetch it through layout().
    new QVBoxLayout(pGroup);
    // Needs the dialog's own layout, so the constructors create that before their first group.
    dialog.layout()->addWidget(pGroup);
    return pGroup;
}

// Stores the working copy when it differs from the preference.
void SaveOptions(uint32_t options)
{
    CPreferences& preferences = GetPreferences();
    if (options == preferences.m_csdOptions)
        return;
    // Replaces the whole word, including the bits of the other dialog, which the working copy has
    // carried along since construction.
    preferences.m_csdOptions = options;
    (void)SaveProgramPreferences(); // reports a failure itself
}

} // namespace

// ---- search options ----

CCSDSearchOptionsDialog::CCSDSearchOptionsDialog(QWidget* pParent)
    : QDialog(pParent, Qt::Sheet), m_options(GetPreferences().m_csdOptions)
{
    setWindowTitle(tr("Search Options"));
    new QVBoxLayout(this);
    m_pGroupBox = NewGroup(*this, "groupBox", tr("Filters:"));
    m_pOrganicsInorganics =
        NewRadioButton(m_pGroupBox, "m_pOrganicsInorganics", tr("Organics and Inorganics"));
    m_pOrganics = NewRadioButton(m_pGroupBox, "m_pOrganics", tr("Organics"));
    m_pInorganics = NewRadioButton(m_pGroupBox, "m_pInorganics", tr("Inorganics"));
    m_pButtonBox = NewButtonBox(*this);
    layout()->addWidget(m_pButtonBox);
    connect(m_pOrganicsInorganics, &QRadioButton::clicked, this,
            &CCSDSearchOptionsDialog::OrganicsInorganicsClicked);
    connect(m_pOrganics, &QRadioButton::clicked, this, &CCSDSearchOptionsDialog::OrganicsClicked);
    connect(m_pInorganics, &QRadioButton::clicked, this,
            &CCSDSearchOptionsDialog::InorganicsClicked);
    // Looks at the two filter bits alone: a word of 0x32 masks to 0x2 and checks Inorganics.
    // setChecked() does not emit clicked, so m_options stays as loaded even though the slots are
    // connected by now.
    switch (m_options & (kOrganics | kInorganics)) {
    case kOrganics | kInorganics:
        m_pOrganicsInorganics->setChecked(true);
        break;
    case kOrganics:
        m_pOrganics->setChecked(true);
        break;
    case kInorganics:
        m_pInorganics->setChecked(true);
        break;
    default: // a stored 0 searches like both and checks nothing
        break;
    }
}

void CCSDSearchOptionsDialog::OrganicsInorganicsClicked(bool)
{
    m_options |= kOrganics | kInorganics;
}

void CCSDSearchOptionsDialog::OrganicsClicked(bool)
{
    // Sets one bit and clears the other, leaving the rest: 0x13 becomes 0x11.
    m_options = (m_options | kOrganics) & ~kInorganics;
}

void CCSDSearchOptionsDialog::InorganicsClicked(bool)
{
    m_options = (m_options | kInorganics) & ~kOrganics;
}

void CCSDSearchOptionsDialog::accept()
{
    SaveOptions(m_options);
    QDialog::accept();
}

// ---- retrieve options ----

CCSDRetrieveOptionsDialog::CCSDRetrieveOptionsDialog(QWidget* pParent)
    : QDialog(pParent, Qt::Sheet), m_options(GetPreferences().m_csdOptions)
{
    setWindowTitle(tr("Retrieve Options"));
    new QVBoxLayout(this);
    m_pRetrieveToGroup = NewGroup(*this, "m_pRetrieveToGroup", tr("Retrieve to:"));
    m_pNewDocument = NewRadioButton(m_pRetrieveToGroup, "m_pNewDocument", tr("New Document"));
    m_pCurrentDocument =
        NewRadioButton(m_pRetrieveToGroup, "m_pCurrentDocument", tr("Current Document"));
    // Has to exist before the AddCheckBox calls, which parent their boxes to it and add them to
    // its layout.
    m_pGroupBox = NewGroup(*this, "groupBox", tr("Post-Retrieval Filters:"));
    m_pDeleteExtraneousFragments =
        AddCheckBox("m_pDeleteExtraneousFragments", tr("Delete Extraneous Fragments"),
                    kDeleteExtraneousFragments);
    m_pIdentifyLigands =
        AddCheckBox("m_pIdentifyLigands", tr("Identify Ligands"), kIdentifyLigands);
    m_pRepairBonds = AddCheckBox("m_pRepairBonds", tr("Repair Bonds"), kRepairBonds);
    m_pGrowHydrogens = AddCheckBox("m_pGrowHydrogens", tr("Grow Hydrogens"), kGrowHydrogens);
    m_pFreezeHeavyAtoms =
        AddCheckBox("m_pFreezeHeavyAtoms", tr("Freeze Heavy Atoms"), kFreezeHeavyAtoms);
    m_pButtonBox = NewButtonBox(*this);
    layout()->addWidget(m_pButtonBox);
    (((m_options & kNewDocument) != 0) ? m_pNewDocument : m_pCurrentDocument)->setChecked(true);
    connect(m_pNewDocument, &QRadioButton::clicked, this,
            &CCSDRetrieveOptionsDialog::NewDocumentClicked);
    connect(m_pCurrentDocument, &QRadioButton::clicked, this,
            &CCSDRetrieveOptionsDialog::CurrentDocumentClicked);
    // The check boxes are connected after they got their initial state. stateChanged, unlike
    // clicked, also fires for setChecked(), so connecting earlier would run the slots while the
    // dialog is still being set up.
    connect(m_pDeleteExtraneousFragments, &QCheckBox::stateChanged, this,
            &CCSDRetrieveOptionsDialog::DeleteExtraneousFragmentsStateChanged);
    connect(m_pIdentifyLigands, &QCheckBox::stateChanged, this,
            &CCSDRetrieveOptionsDialog::IdentifyLigandsStateChanged);
    connect(m_pRepairBonds, &QCheckBox::stateChanged, this,
            &CCSDRetrieveOptionsDialog::RepairBondsStateChanged);
    connect(m_pGrowHydrogens, &QCheckBox::stateChanged, this,
            &CCSDRetrieveOptionsDialog::GrowHydrogensStateChanged);
    connect(m_pFreezeHeavyAtoms, &QCheckBox::stateChanged, this,
            &CCSDRetrieveOptionsDialog::FreezeHeavyAtomsStateChanged);
}

QCheckBox* CCSDRetrieveOptionsDialog::AddCheckBox(const char* objectName, const QString& text,
                                                  uint32_t bit)
{
    auto* pBox = new QCheckBox(text, m_pGroupBox);
    pBox->setObjectName(objectName);
    pBox->setChecked((m_options & bit) != 0);
    m_pGroupBox->layout()->addWidget(pBox);
    return pBox;
}

void CCSDRetrieveOptionsDialog::SetBit(uint32_t bit, int state)
{
    // Checked sets the bit and any other state clears it. With m_options at 0x50, checking
    // kRepairBonds gives 0xD0 and unchecking it returns to 0x50.
    if (state == Qt::Checked)
        m_options |= bit;
    else
        m_options &= ~bit;
}

void CCSDRetrieveOptionsDialog::NewDocumentClicked(bool checked)
{
    if (checked)
        m_options |= kNewDocument;
}

void CCSDRetrieveOptionsDialog::CurrentDocumentClicked(bool checked)
{
    // Current Document has no bit of its own; it is the absence of kNewDocument.
    if (checked)
        m_options &= ~kNewDocument;
}

void CCSDRetrieveOptionsDialog::DeleteExtraneousFragmentsStateChanged(int state)
{
    SetBit(kDeleteExtraneousFragments, state);
}

void CCSDRetrieveOptionsDialog::IdentifyLigandsStateChanged(int state)
{
    SetBit(kIdentifyLigands, state);
}

void CCSDRetrieveOptionsDialog::RepairBondsStateChanged(int state)
{
    SetBit(kRepairBonds, state);
}

void CCSDRetrieveOptionsDialog::GrowHydrogensStateChanged(int state)
{
    SetBit(kGrowHydrogens, state);
}

void CCSDRetrieveOptionsDialog::FreezeHeavyAtomsStateChanged(int state)
{
    SetBit(kFreezeHeavyAtoms, state);
}

void CCSDRetrieveOptionsDialog::accept()
{
    // Saves first, then lets the base class close the dialog with the Accepted result. A failed
    // save does not keep the dialog open.
    SaveOptions(m_options);
    QDialog::accept();
}
