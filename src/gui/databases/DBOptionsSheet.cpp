/*
 * Option sheets edit private copies of 32-bit words from the preferences, so that Cancel leaves
 * the stored values alone. A pointer to member tells each sheet which word it edits: the
 * constructor reads the word through it, the widgets' handlers change bits in the copy, and
 * accept() writes the copy back through StoreOptionWord. The preferences are saved only when a
 * word really changed. Directory lists map their entries to mask bits by index, with
 * FillDirectoryList and ApplyDirectoryItem as the two directions of that mapping.
 */
#include "gui/databases/DBOptionsSheet.h"

#include "core/storage/PathFunctions.h"
#include "core/storage/Preferences.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/common/DocumentWindow.h"
#include "gui/common/NameDatabase.h"
#include "gui/preferences/ProgramSettings.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Width of the uint32_t masks; shifting 1u by this much or more is undefined, so indexes are
// checked against it before each shift.
constexpr size_t kMaskBits = 32;

} // namespace

// Null when there is no current document window; a sheet made with it then has no parent.
QWidget* OptionsSheetParent()
{
    CDocumentWindow* pWindow = CDocumentWindow::Current();
    return pWindow == nullptr ? nullptr : pWindow->ActiveDatabaseWindow();
}

// Touches the given bits alone: clearing 2 in 6 leaves 4, setting 1 in 6 gives 7.
void SetOptionBits(uint32_t& word, uint32_t bits, bool on)
{
    if (on)
        word |= bits;
    else
        word &= ~bits;
}

// Takes a Qt::CheckState as int; a partially checked box counts as off.
void SetOptionBitsFromState(uint32_t& word, uint32_t bits, int state)
{
    SetOptionBits(word, bits, state == Qt::Checked);
}

void FillDirectoryList(QListWidget& list, const std::vector<std::string>& directories,
                       uint32_t mask)
{
    for (size_t i = 0; i < directories.size(); ++i) {
        std::string name = GetPathBaseName(directories[i]);
        // A path may have an empty base name; the whole path is shown then, so that the row is not
        // blank.
        if (name.empty())
            name = directories[i];
        // Passing the list as parent appends the item and gives the list ownership of it.
        auto* pItem = new QListWidgetItem(QString::fromLatin1(name.c_str()), &list);
        pItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // The range test must come first, as it guards the shift. A mask of 5 checks entries 0 and
        // 2.
        const bool on = i < kMaskBits && (mask & (1u << i)) != 0;
        pItem->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        // The item carries its own bit index, so ApplyDirectoryItem need not rely on the row it
        // stands in.
        pItem->setData(Qt::UserRole, static_cast<int>(i));
    }
}

void ApplyDirectoryItem(const QListWidgetItem& item, uint32_t& mask)
{
    bool ok = false;
    const int i = item.data(Qt::UserRole).toInt(&ok);
    // An item without a stored index fails the conversion and leaves the mask as it was.
    if (!ok || i < 0 || static_cast<size_t>(i) >= kMaskBits)
        return;
    SetOptionBits(mask, 1u << i, item.checkState() == Qt::Checked);
}

// Changes the preferences in memory only and returns whether the value differed; saving is left to
// the caller, which can then store several words and save once.
bool StoreOptionWord(uint32_t CPreferences::*word, uint32_t value)
{
    CPreferences& preferences = GetPreferences();
    if (preferences.*word == value)
        return false;
    preferences.*word = value;
    return true;
}

// ---- the search sheets ----

CSearchOptionsDialog::CSearchOptionsDialog(QWidget* pParent, const CNameDatabase& index,
                                           uint32_t CPreferences::*filters,
                                           uint32_t CPreferences::*dataMask,
                                           uint32_t CPreferences::*directories)
    : QDialog(pParent, Qt::Sheet), m_filtersWord(filters), m_dataWord(dataMask),
      m_directoriesWord(directories)
{
    const CPreferences& preferences = GetPreferences();
    m_filters = preferences.*filters;
    // Null dataMask means that the sheet has no such word; accept() makes the same test before
    // storing.
    m_dataMask = dataMask != nullptr ? preferences.*dataMask : 0;
    m_directories = preferences.*directories;
    m_pUsingDirectoriesGroup = new QGroupBox(tr("Using Directories:"), this);
    m_pUsingDirectoriesGroup->setObjectName("m_pUsingDirectoriesGroup");
    m_pUsingDirectoriesList = new QListWidget(m_pUsingDirectoriesGroup);
    m_pUsingDirectoriesList->setObjectName("m_pUsingDirectoriesList");
    (new QVBoxLayout(m_pUsingDirectoriesGroup))->addWidget(m_pUsingDirectoriesList);
    FillDirectoryList(*m_pUsingDirectoriesList, index.DirectoryList(), m_directories);
    m_pMethodFiltersGroup = new QGroupBox(tr("Method Filters:"), this);
    m_pMethodFiltersGroup->setObjectName("m_pMethodFiltersGroup");
    // NewBox adds to this layout, so it must exist before the first box is made.
    new QVBoxLayout(m_pMethodFiltersGroup);
    m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this);
    m_pButtonBox->setObjectName("m_pButtonBox");
    ApplyButtonBoxStyle(*m_pButtonBox);
    connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(m_pButtonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &CSearchOptionsDialog::accept);
}

// The group must already have a layout, which is used without a null check. The group owns the new
// box.
QCheckBox* CSearchOptionsDialog::NewBox(QGroupBox& group, const char* objectName, const char* text,
                                        bool checked)
{
    auto* pBox = new QCheckBox(tr(text), &group);
    pBox->setObjectName(objectName);
    pBox->setChecked(checked);
    group.layout()->addWidget(pBox);
    return pBox;
}

// Kept apart from the filling in the constructor because itemChanged also fires when code sets an
// item's flags, check state or data, not just on a user's click.
void CSearchOptionsDialog::ConnectDirectories()
{
    connect(m_pUsingDirectoriesList, &QListWidget::itemChanged, this,
            &CSearchOptionsDialog::usingDirectoriesItemChanged);
}

void CSearchOptionsDialog::usingDirectoriesItemChanged(QListWidgetItem* pItem)
{
    if (pItem != nullptr)
        ApplyDirectoryItem(*pItem, m_directories);
}

void CSearchOptionsDialog::accept()
{
    bool changed = StoreOptionWord(m_filtersWord, m_filters);
    if (m_dataWord != nullptr)
        changed = StoreOptionWord(m_dataWord, m_dataMask) || changed;
    // The store stands left of || so that it runs even when an earlier word has changed; the other
    // way round, short-circuiting would skip it.
    changed = StoreOptionWord(m_directoriesWord, m_directories) || changed;
    if (changed)
        (void)SaveProgramPreferences(); // reports a failure itself
    // The sheet closes even if saving failed; the new values then still hold in memory.
    QDialog::accept();
}

// ---- the retrieve sheets ----

CRetrieveOptionsDialog::CRetrieveOptionsDialog(QWidget* pParent, const char* formName,
                                               uint32_t CPreferences::*postFilters)
    : QDialog(pParent, Qt::Sheet), m_word(postFilters),
      m_pRetrieveToGroup(new QGroupBox(tr("Retrieve to:"), this)),
      m_pNewDocument(new QRadioButton(tr("New Document"), m_pRetrieveToGroup)),
      m_pCurrentDocument(new QRadioButton(tr("Current Document"), m_pRetrieveToGroup)),
      m_pButtonBox(new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this)),
      m_postFilters(GetPreferences().*postFilters)
{
    setObjectName(formName);
    setWindowTitle(tr("Retrieve Options"));
    m_pRetrieveToGroup->setObjectName("m_pRetrieveToGroup");
    m_pNewDocument->setObjectName("m_pNewDocument");
    m_pCurrentDocument->setObjectName("m_pCurrentDocument");
    m_pButtonBox->setObjectName("m_pButtonBox");
    auto* pGroupLayout = new QVBoxLayout(m_pRetrieveToGroup);
    pGroupLayout->addWidget(m_pNewDocument);
    pGroupLayout->addWidget(m_pCurrentDocument);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pRetrieveToGroup);
    pLayout->addWidget(m_pButtonBox);
    ApplyButtonBoxStyle(*m_pButtonBox);
    connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(m_pButtonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &CRetrieveOptionsDialog::accept);
    connect(m_pNewDocument, &QRadioButton::clicked, this,
            &CRetrieveOptionsDialog::NewDocumentClicked);
    connect(m_pCurrentDocument, &QRadioButton::clicked, this,
            &CRetrieveOptionsDialog::CurrentDocumentClicked);
    // Bit 0 set means a new document. setChecked does not emit clicked, so the handlers connected
    // above stay quiet here.
    if ((m_postFilters & 1u) != 0)
        m_pNewDocument->setChecked(true);
    else
        m_pCurrentDocument->setChecked(true);
}

void CRetrieveOptionsDialog::NewDocumentClicked(bool checked)
{
    if (checked)
        m_postFilters |= 1u;
}

// Clears bit 0 and keeps the others, so 7 becomes 6.
void CRetrieveOptionsDialog::CurrentDocumentClicked(bool checked)
{
    if (checked)
        m_postFilters &= ~1u;
}

void CRetrieveOptionsDialog::accept()
{
    if (StoreOptionWord(m_word, m_postFilters))
        (void)SaveProgramPreferences(); // reports a failure itself
    QDialog::accept();
}

// This sheet and the two below differ only in their object name and the word they edit, so each
// keeps its own retrieve choice.
CQMDRetrieveOptionsDialog::CQMDRetrieveOptionsDialog(QWidget* pParent)
    : CRetrieveOptionsDialog(pParent, "QMDRetrieveOptionsDialog", &CPreferences::m_qcdPostFilters)
{}

CQRDRetrieveOptionsDialog::CQRDRetrieveOptionsDialog(QWidget* pParent)
    : CRetrieveOptionsDialog(pParent, "QRDRetrieveOptionsDialog", &CPreferences::m_rdbPostFilters)
{}

CPDBRetrieveOptionsDialog::CPDBRetrieveOptionsDialog(QWidget* pParent)
    : CRetrieveOptionsDialog(pParent, "PDBRetrieveOptionsDialog", &CPreferences::m_pdbPostFilters)
{}
