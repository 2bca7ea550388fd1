/*
 * Builds the entry page and turns a trigger of its toggles, boxes and buttons into a choice held
 * by the shared CFragmentLibrary. EntryTriggered is the hub: it may divert to a browse step,
 * otherwise RecordChoice writes the selectors through Choose, Synchronise derives check marks and
 * icon from them, and iconChanged and clicked follow. In the library's custom list entry 1 is the
 * clipboard and entries from 2 on fill the Custom box, so the list has to be loaded before either
 * is refreshed.
 */
#include "gui/builderpanel/EntryBuild.h"

#include "core/builder/FragmentLibrary.h"
#include "core/model/Fragment.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "gui/builderpanel/SmilesDialog.h"
#include "gui/builderpanel/SybylToggle.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace {

// The clipboard is searched for exactly this format name; data stored under another name counts as
// no molecule at all.
constexpr const char* kMoleculeListFormat = "Quorvat Molecule List R3";

// The type code is what Choose stores as the atom type, where 0 means that no atom is chosen, so
// an entry needs a nonzero code. The icon is a bare file name that CreateToggles completes to a
// resource path.
struct CToggleEntry
{
    const char* m_label;
    int m_typeCode;
    const char* m_icon;
};

// In list order; toggle i sits at row i mod 5, column i div 5.
constexpr std::array<CToggleEntry, 20> kToggles{{
    {"Csp3", 1, "csp3"}, {"Csp2", 2, "csp2"}, {"Csp", 4, "csp"},     {"Car", 3, "car"},
    {"Si", 27, "si"},    {"Nsp3", 5, "nsp3"}, {"Nsp2", 6, "nsp2"},   {"Nsp", 7, "nsp"},
    {"Nar", 11, "nar"},  {"Npl", 19, "npl"},  {"Psp3", 12, "psp3"},  {"Osp3", 8, "osp3"},
    {"Osp2", 9, "osp2"}, {"Ssp3", 10, "ssp3"}, {"Ssp2", 18, "ssp2"}, {"H", 13, "h"},
    {"F", 16, "f"},      {"Cl", 15, "cl"},    {"Br", 14, "br"},      {"I", 17, "i"},
}};

// The code becomes the box item's UserRole data. cycleAttachment later overwrites it in the item,
// so the item, not this table, tells the current variant.
struct CBoxEntry
{
    const char* m_text;
    int m_code;
};

// Each code is also a position in kGroupIconNames: Alkene, 15, shows "vinyl". Codes 4, 5 and 9 are
// not listed because cycleAttachment reaches them from Amide and Carboxylic Acid.
constexpr std::array<CBoxEntry, 12> kGroups{{{"Alkene", 15},
                                             {"Alkyne", 1},
                                             {"Allene", 2},
                                             {"Amide", 3},
                                             {"Carbonyl", 6},
                                             {"Cyano", 7},
                                             {"Carboxylic Acid", 8},
                                             {"Nitro", 10},
                                             {"Nitroso", 11},
                                             {"Phosphine Oxide", 12},
                                             {"Sulfone", 13},
                                             {"Sulfoxide", 14}}};

// As with the groups, a code is a position in the icon names and the start of a possible cycle:
// Naphthalene, 8, can step to 9, while Benzene, 7, has no variants.
constexpr std::array<CBoxEntry, 8> kRings{{{"Cyclopropane", 1},
                                          {"Cyclobutane", 2},
                                          {"Cyclopentane", 3},
                                          {"Cyclohexane", 4},
                                          {"Benzene", 7},
                                          {"Naphthalene", 8},
                                          {"Anthracene", 10},
                                          {"Phenanthrene", 13}}};

// Icon names by code; an empty name is an empty icon.
constexpr std::array<const char*, 16> kGroupIconNames{
    "",      "alkynyl", "allene", "amide",          "amide1", "amide2",  "carbonyl",  "cyano",
    "ester", "ester1",  "nitro",  "nitroso", "phosphineoxide", "sulfone", "sulfoxide", "vinyl"};
// The empty names at 0 and 6 hold their places; dropping one would shift the icons of the codes
// after it.
constexpr std::array<const char*, 18> kRingIconNames{
    "",          "cyclopropyl",  "cyclobutyl",   "cyclopentyl",  "cyclohexyl",   "cyclohexyl1",
    "",          "phenyl",       "naphthyl",     "naphthyl1",    "anthryl",      "anthryl1",
    "anthryl2",  "phenanthryl",  "phenanthryl1", "phenanthryl2", "phenanthryl3", "phenanthryl4"};

// The attachment variants a group or ring steps through, each back to its first.
const std::vector<std::vector<int>> kGroupCycles{{3, 4, 5}, {8, 9}};
const std::vector<std::vector<int>> kRingCycles{{4, 5}, {8, 9}, {10, 11, 12}, {13, 14, 15, 16, 17}};

// The next variant of the code in its cycle, or 0 for a code in none.
int NextInCycle(const std::vector<std::vector<int>>& cycles, int code)
{
    // The modulo wraps the last variant to the first: in {3, 4, 5} code 4 gives 5, and code 5 at
    // index 2 gives cycle[3 % 3], which is 3. No cycle contains 0, so 0 can stand for "no next".
    for (const std::vector<int>& cycle : cycles)
        for (size_t i = 0; i < cycle.size(); ++i)
            if (cycle[i] == code)
                return cycle[(i + 1) % cycle.size()];
    return 0;
}

// The code of the box's entry (the current one for -1): its UserRole data,
// 0 without an entry or without a number.
int BoxCode(const QComboBox& box, int index = -1)
{
    if (index < 0)
        index = box.currentIndex();
    if (index < 0 || index >= box.count())
        return 0;
    // Item data that is no number makes toInt clear ok, and the entry then counts as having no
    // code.
    bool ok = false;
    const int code = box.itemData(index, Qt::UserRole).toInt(&ok);
    return ok ? code : 0;
}

template <size_t N>
std::vector<std::unique_ptr<QIcon>> LoadIcons(const std::array<const char*, N>& names,
                                              const QString& folder)
{
    // An empty name still adds an icon, so that the position in the vector stays equal to the
    // code. The icons are held by pointer because GroupIcon and RingIcon hand out their addresses,
    // which must stay put.
    std::vector<std::unique_ptr<QIcon>> icons;
    for (const char* pName : names) {
        const QString name = QString::fromLatin1(pName);
        icons.push_back(name.isEmpty() ? std::make_unique<QIcon>()
                                       : std::make_unique<QIcon>(folder + name + ".png"));
    }
    return icons;
}

template <size_t N>
void FillBox(QComboBox& box, const std::array<CBoxEntry, N>& entries)
{
    for (const CBoxEntry& entry : entries)
        box.addItem(QString::fromLatin1(entry.m_text), entry.m_code);
}

// One saver serves all pages. It is empty until SetPreferencesSaver is called, so it has to be
// tested before it is invoked.
CEntryBuild::PreferencesSaver& Saver()
{
    static CEntryBuild::PreferencesSaver saver;
    return saver;
}

// Case does not matter, so "A.QUORDIR" passes too, although the dialog's filter lists only
// *.quorvat.
bool EndsAsDocument(const QString& path)
{
    return path.endsWith(".quorvat", Qt::CaseInsensitive) ||
           path.endsWith(".quordir", Qt::CaseInsensitive);
}

// The path of an open-file dialog, or empty when it was cancelled.
QString AskLibraryPath(QWidget* pParent)
{
    const QString caption = QObject::tr("Select Custom Library");
    // An installed answerer replies in place of the file dialog; when it has no path, the result
    // is empty, just as for a cancelled dialog.
    if (CModalAnswerer* pAnswerer = GetModalAnswerer())
        return pAnswerer->AnswerPath(caption).value_or(QString());
    return QFileDialog::getOpenFileName(
        pParent, caption, QString::fromStdString(GetPreferences().m_customLibrary),
        QObject::tr("Quorvat Doc's (*.quorvat)"));
}

} // namespace

void CEntryBuild::SetPreferencesSaver(PreferencesSaver saver)
{
    Saver() = std::move(saver);
}

CEntryBuild::CEntryBuild(QWidget* pParent) : QWidget(pParent)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    auto* pToggleGrid = new QGridLayout;
    CreateToggles(*pToggleGrid);
    auto* pToggleRow = new QHBoxLayout;
    pToggleRow->setSpacing(0);
    pToggleRow->setContentsMargins(0, 0, 0, 0);
    pToggleRow->addStretch(10);
    pToggleRow->addLayout(pToggleGrid);
    pToggleRow->addStretch(10);

    auto* pLibraryGrid = new QGridLayout;
    CreateLibraryRows(*pLibraryGrid);
    m_pClipboardButton =
        CreateEntryButton(m_pClipboardAction, tr("Clipboard"), QSizePolicy::Minimum);
    m_pSmilesButton = CreateEntryButton(m_pSmilesAction, tr("Smiles"), QSizePolicy::Minimum);
    m_pSmilesBrowse = CreateBrowseButton();
    connect(m_pSmilesBrowse, &QPushButton::clicked, this, &CEntryBuild::SmilesBrowseClicked);
    auto* pEntryRow = new QHBoxLayout;
    pEntryRow->addWidget(m_pClipboardButton);
    pEntryRow->addStretch(10);
    pEntryRow->addWidget(m_pSmilesButton);
    pEntryRow->addWidget(m_pSmilesBrowse);

    auto* pColumn = new QVBoxLayout(this);
    pColumn->addLayout(pToggleRow);
    pColumn->addSpacing(8);
    pColumn->addLayout(pLibraryGrid);
    pColumn->addLayout(pEntryRow);
    pColumn->addStretch(10);

    // The library and the Custom box are filled before the first entry is triggered, and this also
    // takes over whatever the clipboard holds now; the connection below covers later changes.
    ReloadCustomLibrary();
    if (QClipboard* pClipboard = QApplication::clipboard())
        connect(pClipboard, &QClipboard::dataChanged, this, &CEntryBuild::clipboardChanged);
    // EntryTriggered returns at once while m_blocked is set, so it has to be cleared before the
    // first toggle, Csp3, is made the starting choice. The signals of that call are emitted before
    // an owner can connect to the page.
    m_blocked = false;
    EntryTriggered(m_toggles.front()->Action());
}

CEntryBuild::~CEntryBuild() = default;

void CEntryBuild::CreateToggles(QGridLayout& grid)
{
    grid.setSpacing(4);
    for (size_t i = 0; i < kToggles.size(); ++i) {
        const CToggleEntry& entry = kToggles[i];
        auto* pToggle = new CSybylToggle(
            QString(":/images/sybyl/%1.png").arg(QString::fromLatin1(entry.m_icon)),
            QString::fromLatin1(entry.m_label), entry.m_typeCode, this);
        // The order of kToggles is kept, which makes front() the Csp3 toggle. Toggle 7, Nsp, goes
        // to row 2, column 1.
        m_toggles.push_back(pToggle);
        grid.addWidget(pToggle, static_cast<int>(i % 5), static_cast<int>(i / 5));
    }
    for (int column = 0; column < 4; ++column)
        grid.setColumnStretch(column, 10);
}

void CEntryBuild::CreateLibraryRows(QGridLayout& grid)
{
    m_groupIcons = LoadIcons(kGroupIconNames, ":/images/groups/");
    // The Groups button has to be the first one created, because CreateEntryButton takes the font
    // of later buttons from it.
    m_pGroupsButton = CreateEntryButton(m_pGroupsAction, tr("Groups"), QSizePolicy::Minimum);
    m_pGroupsBox = new QComboBox;
    m_pGroupsBox->setMaxVisibleItems(12);
    FillBox(*m_pGroupsBox, kGroups);
    m_pGroupsBox->setCurrentIndex(0);
    // QComboBox::activated reports choices by the user, even of the entry already current, and
    // stays silent for setCurrentIndex. Filling a box therefore never changes the chosen fragment.
    connect(m_pGroupsBox, &QComboBox::activated, this, &CEntryBuild::GroupsComboIndexChanged);

    m_ringIcons = LoadIcons(kRingIconNames, ":/images/rings/");
    m_pRingsButton = CreateEntryButton(m_pRingsAction, tr("Rings"), QSizePolicy::Minimum);
    m_pRingsBox = new QComboBox;
    m_pRingsBox->setMaxVisibleItems(8);
    FillBox(*m_pRingsBox, kRings);
    // Row 4 is Benzene, so a first click on Rings chooses code 7.
    m_pRingsBox->setCurrentIndex(4);
    connect(m_pRingsBox, &QComboBox::activated, this, &CEntryBuild::RingsComboIndexChanged);

    m_pCustomButton = CreateEntryButton(m_pCustomAction, tr("Custom"), QSizePolicy::Fixed);
    m_pCustomBox = new QComboBox;
    m_pCustomBox->setMaxVisibleItems(10);
    m_pCustomBox->setMaximumWidth(180);
    connect(m_pCustomBox, &QComboBox::activated, this, &CEntryBuild::CustomComboIndexChanged);
    m_pCustomBrowse = CreateBrowseButton();
    connect(m_pCustomBrowse, &QPushButton::clicked, this, &CEntryBuild::CustomBrowseClicked);

    grid.addWidget(m_pGroupsButton, 0, 0);
    grid.addWidget(m_pGroupsBox, 0, 1, 1, 2);
    grid.addWidget(m_pRingsButton, 1, 0);
    grid.addWidget(m_pRingsBox, 1, 1, 1, 2);
    grid.addWidget(m_pCustomButton, 2, 0);
    grid.addWidget(m_pCustomBox, 2, 1);
    grid.addWidget(m_pCustomBrowse, 2, 2);
}

QToolButton* CEntryBuild::CreateEntryButton(QAction*& pAction, const QString& text,
                                            QSizePolicy::Policy policy)
{
    // The action is returned through the reference, and RecordChoice later recognises the entry by
    // comparing this pointer. The page owns the action; the button gets its parent when its layout
    // is installed.
    pAction = new QAction(text, this);
    pAction->setCheckable(true);
    auto* pButton = new QToolButton;
    pButton->setDefaultAction(pAction);
    pButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    pButton->setSizePolicy(policy, policy);
    // While m_pGroupsButton is null, the new button's own font serves as the base.
    QFont font = m_pGroupsButton != nullptr ? m_pGroupsButton->font() : pButton->font();
    font.setPointSize(10);
    pButton->setFont(font);
    connect(pButton, &QToolButton::triggered, this,
            [this](QAction* pTriggered) { EntryTriggered(pTriggered); });
    return pButton;
}

QPushButton* CEntryBuild::CreateBrowseButton()
{
    auto* pButton = new QPushButton(QIcon(":/images/down_32.png"), QString());
    pButton->setIconSize(QSize(24, 24));
    pButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pButton->setFixedSize(24, 24);
    return pButton;
}

// Code 0 yields an empty icon, while a code outside the table yields null. The pointer stays owned
// by the page.
QIcon* CEntryBuild::GroupIcon(int code) const
{
    return code >= 0 && static_cast<size_t>(code) < m_groupIcons.size()
               ? m_groupIcons[static_cast<size_t>(code)].get()
               : nullptr;
}

QIcon* CEntryBuild::RingIcon(int code) const
{
    return code >= 0 && static_cast<size_t>(code) < m_ringIcons.size()
               ? m_ringIcons[static_cast<size_t>(code)].get()
               : nullptr;
}

// All five selectors are written together, so a new choice clears the previous one.
// fragmentChanged comes last, when receivers can read a consistent set from the library.
void CEntryBuild::Choose(int atomType, int group, int ring, int customIndex, int useSmiles)
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    library.m_atomType = atomType;
    library.m_entryGroup = group;
    library.m_entryRing = ring;
    library.m_customIndex = customIndex;
    library.m_useSmiles = useSmiles;
    emit fragmentChanged();
}

void CEntryBuild::EntryTriggered(QAction* pAction)
{
    if (m_blocked)
        return;
    // An empty Custom box offers nothing to record, so the user is asked for a library instead.
    // The browse handler calls EntryTriggered again itself, hence the return; the Smiles entry
    // below works the same way.
    if (pAction == m_pCustomAction && m_pCustomBox->currentIndex() < 0) {
        CustomBrowseClicked();
        return;
    }
    const CFragment* pSmiles = CFragmentLibrary::Instance().m_pSmilesFragment.get();
    if (pAction == m_pSmilesAction && (pSmiles == nullptr || pSmiles->m_atoms.empty())) {
        SmilesBrowseClicked();
        return;
    }
    RecordChoice(pAction);
    // A click has already flipped the checkable action. Setting the marks again from the library
    // keeps a chosen entry checked when it is clicked a second time.
    Synchronise();
    emit iconChanged(m_pIcon);
    emit clicked();
}

void CEntryBuild::RecordChoice(QAction* pAction)
{
    // Without an action the recorded choice stands, and the caller goes on to refresh marks and
    // icon from it.
    if (pAction == nullptr)
        return;
    // Groups and rings take the code stored in the current item, which may be a cycled variant.
    // For Custom, row 0 becomes index 2, since 0 means none and 1 is the clipboard.
    if (pAction == m_pGroupsAction)
        Choose(0, BoxCode(*m_pGroupsBox), 0, 0, 0);
    else if (pAction == m_pRingsAction)
        Choose(0, 0, BoxCode(*m_pRingsBox), 0, 0);
    else if (pAction == m_pCustomAction)
        Choose(0, 0, 0, m_pCustomBox->currentIndex() + 2, 0);
    else if (pAction == m_pClipboardAction)
        Choose(0, 0, 0, 1, 0);
    else if (pAction == m_pSmilesAction)
        Choose(0, 0, 0, 0, 1);
    else
        for (CSybylToggle* pToggle : m_toggles)
            if (pToggle->Action() == pAction) {
                Choose(pToggle->TypeCode(), 0, 0, 0, 0);
                break;
            }
}

void CEntryBuild::Synchronise()
{
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    // Custom, clipboard and Smiles choices set no icon, so for them iconChanged carries null. An
    // atom type of 0 matches no toggle, because the toggle codes start at 1.
    m_pIcon = nullptr;
    for (CSybylToggle* pToggle : m_toggles) {
        const bool chosen = pToggle->TypeCode() == library.m_atomType;
        pToggle->Action()->setChecked(chosen);
        if (chosen)
            m_pIcon = pToggle->Icon();
    }
    if (library.m_entryGroup != 0)
        m_pIcon = GroupIcon(library.m_entryGroup);
    m_pGroupsAction->setChecked(library.m_entryGroup != 0);
    if (library.m_entryRing != 0)
        m_pIcon = RingIcon(library.m_entryRing);
    m_pRingsAction->setChecked(library.m_entryRing != 0);
    m_pCustomAction->setChecked(library.m_customIndex >= 2);
    m_pClipboardAction->setChecked(library.m_customIndex == 1);
    m_pSmilesAction->setChecked(library.m_useSmiles != 0);
}

// Steps the chosen group or ring to its next attachment variant. Atom, custom, clipboard and
// Smiles choices are left alone, and so is a code without a cycle. The selector is changed in
// place and iconChanged is the one signal sent; Choose and its fragmentChanged are not involved.
void CEntryBuild::cycleAttachment()
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    if (library.m_atomType != 0)
        return;
    QComboBox* pBox = nullptr;
    int* pSelector = nullptr;
    const std::vector<std::vector<int>>* pCycles = nullptr;
    if (library.m_entryGroup != 0) {
        pBox = m_pGroupsBox;
        pSelector = &library.m_entryGroup;
        pCycles = &kGroupCycles;
    } else if (library.m_entryRing != 0) {
        pBox = m_pRingsBox;
        pSelector = &library.m_entryRing;
        pCycles = &kRingCycles;
    } else {
        return;
    }
    const int next = NextInCycle(*pCycles, BoxCode(*pBox));
    if (next == 0)
        return;
    *pSelector = next;
    // Storing the variant in the item makes it last: after Amide went from 3 to 4, choosing it
    // again records 4, and the next step gives 5.
    pBox->setItemData(pBox->currentIndex(), next, Qt::UserRole);
    m_pIcon = pBox == m_pGroupsBox ? GroupIcon(next) : RingIcon(next);
    emit iconChanged(m_pIcon);
}

void CEntryBuild::GroupsComboIndexChanged(int)
{
    EntryTriggered(m_pGroupsAction);
}

void CEntryBuild::RingsComboIndexChanged(int)
{
    EntryTriggered(m_pRingsAction);
}

void CEntryBuild::CustomComboIndexChanged(int index)
{
    if (index >= 0)
        EntryTriggered(m_pCustomAction);
}

void CEntryBuild::CustomBrowseClicked()
{
    const QString path = AskLibraryPath(parentWidget());
    // A cancelled dialog or another file type keeps the current preference and library.
    if (!path.isEmpty() && EndsAsDocument(path)) {
        GetPreferences().m_customLibrary = path.toStdString();
        // The new path is already in the preferences in memory, so the reload below uses it
        // whatever the saver returns.
        if (Saver())
            (void)Saver()();
        ReloadCustomLibrary();
    }
    // Runs after a cancelled dialog too, because the click that led here has flipped a check mark
    // that must be set back.
    EntryTriggered();
}

void CEntryBuild::SmilesBrowseClicked()
{
    CSmilesDialog dialog(parentWidget());
    const bool accepted = RunModal(dialog) == QDialog::Accepted;
    // Fetched after the dialog has closed, so that it is the fragment as the dialog left it. An
    // accepted dialog without atoms keeps the earlier choice.
    const CFragment* pSmiles = CFragmentLibrary::Instance().m_pSmilesFragment.get();
    if (accepted && pSmiles != nullptr && !pSmiles->m_atoms.empty())
        Choose(0, 0, 0, 0, 1);
    EntryTriggered();
}

// The order matters: loading comes first, then the index is checked against the new size, then the
// clipboard entry and the box are filled from the new list. With five fragments index 4 is kept
// and index 5 becomes 0.
void CEntryBuild::ReloadCustomLibrary()
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    library.LoadCustomFragments();
    // A choice past the end of the rebuilt list would be read at the next
    // preview or add click.
    if (library.m_customIndex < 0 ||
        static_cast<size_t>(library.m_customIndex) >= library.m_customFragments.size())
        library.m_customIndex = 0;
    clipboardChanged();
    RefillCustomBox();
}

void CEntryBuild::RefillCustomBox()
{
    const CFragmentLibrary::FragmentList& fragments = CFragmentLibrary::Instance().m_customFragments;
    m_pCustomBox->clear();
    // Row r shows fragment r + 2, the reverse of the sum in RecordChoice: five fragments give
    // three rows. With two or fewer the box stays empty, and its current index of -1 sends a
    // Custom click to the browse step.
    for (size_t i = 2; i < fragments.size(); ++i)
        m_pCustomBox->addItem(QString::fromStdString(fragments[i]->m_name));
    if (m_pCustomBox->count() > 0)
        m_pCustomBox->setCurrentIndex(0);
}

void CEntryBuild::clipboardChanged()
{
    QClipboard* pClipboard = QApplication::clipboard();
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    // Entry 1 is overwritten below, so the list needs at least two entries.
    if (pClipboard == nullptr || library.m_customFragments.size() < 2)
        return;
    CMolecule molecule("", "");
    const QMimeData* pData = pClipboard->mimeData(QClipboard::Clipboard);
    QByteArray bytes;
    if (pData != nullptr && pData->hasFormat(kMoleculeListFormat))
        bytes = pData->data(kMoleculeListFormat);
    // An empty payload holds no molecule: it is not a molecule cut short.
    if (!bytes.isEmpty()) {
        CStream stream;
        CMsgBox messages;
        if (stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size())))
            (void)molecule.ReadFromStream(stream, messages);
        (void)messages.Display();
        std::string attachment;
        // The result is ignored: the entry is filled whether or not an attachment could be set.
        if (!molecule.GetAttachmentName(attachment))
            (void)molecule.SetAttachment(std::string());
    } else {
        // Other clipboard content also goes on to the copy below, so that a molecule copied
        // earlier does not stay behind as the Clipboard entry.
        molecule.Reset();
    }
    CFragment& entry = *library.m_customFragments[1];
    molecule.CopyFragment(entry);
    // Set after the copy, so the entry bears this name whatever the copy brought along.
    entry.m_name = "Clipboard";
    // Triggering the entry again announces the new molecule through fragmentChanged. A hidden
    // page, another builder kind or another choice gets the updated entry without any signal,
    // which also holds during construction, when the page is not yet visible.
    if (isVisible() && library.m_builderKind == BUILD_ENTRY && library.m_customIndex == 1)
        EntryTriggered(m_pClipboardAction);
}
