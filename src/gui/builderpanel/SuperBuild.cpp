/*
 * Shows the substituents of one family at a time and writes a custom family to disk when its list
 * reports an edit. The current family lives in CFragmentLibrary as m_substituentFamily, and
 * CurrentFamilyCenter turns it into the object that the content list is given and SaveLibrary
 * writes. SuperTriggered is the hub: with an action it switches the family and refills the list,
 * without one it only brings buttons and heading into line with the library.
 */
#include "gui/builderpanel/SuperBuild.h"

#include "core/builder/FragmentLibrary.h"
#include "core/model/Fragment.h"
#include "core/model/SuperCenter.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Preferences.h"
#include "core/storage/StagedStorage.h"
#include "gui/builderpanel/ContentList.h"
#include "gui/builderpanel/SuperToggle.h"
#include "gui/dialogs/MsgBox.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// One button of the grid. The family number becomes the library's current family and so indexes
// its m_substituents; the text must be unique, because SuperTriggered finds the pressed button by
// it.
struct CFamilyEntry
{
    const char* name;
    const char* text;
    int family;
    int row;
    int column;
};

// In page order.  EDG and EWG sit in the opposite order of their indices.
const CFamilyEntry kFamilies[] = {{"R", "R", 1, 0, 0},
                                  {"Ar", "Ar", 2, 0, 1},
                                  {"OR", "OR", 3, 0, 2},
                                  {"EDG", "EDG", 5, 1, 0},
                                  {"EWG", "EWG", 4, 1, 1},
                                  {"LG", "LG", 6, 1, 2},
                                  {"CustomA", "Cust.A", 7, 2, 0},
                                  {"CustomB", "Cust.B", 8, 2, 1},
                                  {"CustomC", "Cust.C", 9, 2, 2},
                                  {"Sp\u00b2", "Sp\u00b2", 10, 4, 0},
                                  {"Sp\u00b3", "Sp\u00b3", 11, 4, 1},
                                  {"Arom", "Arom", 12, 4, 2}};

// CustomPath's switch and the file names in SetCustomPaths cover exactly this range, 7 to 9; all
// three must change together.
constexpr int kFirstCustomFamily = 7;
constexpr int kLastCustomFamily = 9;
// No family uses this grid row; its minimum height sets the last three buttons apart.
constexpr int kSeparatorRow = 3;
constexpr int kStretch = 10;

bool IsCustomFamily(int family)
{
    return family >= kFirstCustomFamily && family <= kLastCustomFamily;
}

// The preferences' path of a custom family.
std::string* CustomPath(int family)
{
    CPreferences& preferences = GetPreferences();
    switch (family) {
    case 7:
        return &preferences.m_customSubstituent1;
    case 8:
        return &preferences.m_customSubstituent2;
    case 9:
        return &preferences.m_customSubstituent3;
    default:
        return nullptr;
    }
}

int MakeDirectory(const std::string& path)
{
    return ::mkdir(path.c_str(), 0755) == 0 ? 0 : errno;
}

// Writes the substituents into the open document, entries M0001 upwards.
bool WriteSubstituents(CFileHandle& document, const CSuperCenter& center, CMsgStack& messages)
{
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = document.OpenOrCreateMoleculeList(listHandle, names);
    bool ok = pList != nullptr;
    for (int i = 0; ok && i < center.Count(); ++i) {
        const CFragment* pSubstituent = center.GetSubstituent(i);
        // An empty slot is skipped but keeps its number: with slot 1 empty, slots 0 and 2 become
        // M0001 and M0003.
        if (pSubstituent == nullptr)
            continue;
        CMolecule molecule("", "");
        molecule.SetFragment(*pSubstituent);
        molecule.SetPath(pSubstituent->m_name);
        molecule.m_entryIndex = i;
        char entryName[16];
        std::snprintf(entryName, sizeof entryName, "M%04d", i + 1);
        CFileHandle entry;
        // The first step that fails clears ok and ends the loop, yet the two calls below still run
        // for this entry.
        ok = entry.OpenOrCreateChild(entryName, pList) && entry.WriteMarkerFile() &&
             molecule.Save(entry, messages) == 1;
        molecule.ReleaseStorage();
        entry.Detach();
    }
    listHandle.Detach();
    return ok;
}

} // namespace

// Returns the first entry of class QV_SUPERCENTER in the family's slot; the class check is what
// makes the cast valid. The library keeps ownership, so the pointer must not be deleted or used
// after its entry is gone.
CSuperCenter* CurrentFamilyCenter()
{
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    const int family = library.m_substituentFamily;
    if (family < 0 || static_cast<size_t>(family) >= library.m_substituents.size() ||
        !library.m_substituents[static_cast<size_t>(family)])
        return nullptr;
    for (const auto& pMeta : library.m_substituents[static_cast<size_t>(family)]->m_metas)
        if (pMeta && pMeta->IsClass(QV_SUPERCENTER))
            return static_cast<CSuperCenter*>(pMeta.get());
    return nullptr;
}

// Tries the nearest directory first and climbs only on ENOENT. For /a/b/c.quorvat with neither
// directory present, mkdir of /a/b fails, the recursive call with path /a/b makes /a, and the
// retry makes /a/b.
int SuperBuild::CreateParentDirectories(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return -1;
    const std::string parent = path.substr(0, slash);
    if (parent.empty())
        return 0; // the root exists
    int error = MakeDirectory(parent);
    if (error == ENOENT) {
        (void)CreateParentDirectories(parent);
        error = MakeDirectory(parent);
    }
    // ENOENT left after the retry is not printed here: a failure to make a higher directory is
    // reported by the call for that level.
    if (error != 0 && error != EEXIST && error != ENOENT)
        std::printf("Quorvat Error, SuperBuild::CreateParentDirectories mkdir(\"%s\", 0755): %s\n",
                    parent.c_str(), std::strerror(error));
    return 0;
}

CSuperBuild::CSuperBuild(QWidget* pParent) : QWidget(pParent)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    m_pFamilyLabel = new QLabel(QStringLiteral("R"));
    auto* pHeading = new QHBoxLayout;
    pHeading->addStretch(kStretch);
    pHeading->addWidget(m_pFamilyLabel);
    pHeading->addStretch(kStretch);

    QWidget* pGrid = CreateToggleGrid();

    m_pContentList = new CContentList;
    connect(m_pContentList, &QListWidget::currentRowChanged, this,
            &CSuperBuild::contentListCurrentRowChanged);
    connect(m_pContentList, &CContentList::pastedItems, this,
            &CSuperBuild::contentListContentChanged);
    connect(m_pContentList, &CContentList::deletedItems, this,
            &CSuperBuild::contentListContentChanged);
    connect(m_pContentList, &CContentList::editedItem, this,
            &CSuperBuild::contentListContentChanged);
    connect(m_pContentList, &CContentList::cycledAttachment, this, [this] { SuperTriggered(); });

    m_pGenerateButton = new QPushButton(tr("Generate List"));
    connect(m_pGenerateButton, &QPushButton::clicked, this, &CSuperBuild::generateListClicked);
    auto* pButtonRow = new QHBoxLayout;
    pButtonRow->addStretch(kStretch);
    pButtonRow->addWidget(m_pGenerateButton);
    pButtonRow->addStretch(kStretch);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pHeading);
    pLayout->addSpacing(4);
    pLayout->addWidget(pGrid);
    pLayout->addSpacing(10);
    pLayout->addWidget(m_pContentList);
    pLayout->addLayout(pButtonRow);
    pLayout->addStretch(kStretch);

    // Until here SuperTriggered returns at once, so signals sent while the widgets are built
    // cannot change the family. The flag has to fall before the last line, which selects the first
    // family and fills the list.
    m_constructing = false;
    SetCustomPaths();
    CFragmentLibrary::Instance().LoadSubstituentLibrary();
    SuperTriggered(m_toggles.front()->m_pAction);
}

CSuperBuild::~CSuperBuild() = default;

QWidget* CSuperBuild::CreateToggleGrid()
{
    auto* pPage = new QWidget;
    auto* pGrid = new QGridLayout(pPage);
    pGrid->setContentsMargins(0, 0, 0, 0);
    pGrid->setSpacing(2);
    for (const CFamilyEntry& family : kFamilies) {
        auto* pToggle =
            new CSuperToggle(family.name, QString::fromUtf8(family.text), family.family, this);
        m_toggles.push_back(pToggle);
        pGrid->addWidget(pToggle, family.row, family.column);
    }
    pGrid->setRowMinimumHeight(kSeparatorRow, 10);
    return pPage;
}

void CSuperBuild::SetCustomPaths()
{
    // A path the user stored is kept; an empty one gets the default under
    // HOME, and stays empty without HOME.
    const char* pHome = std::getenv("HOME");
    const char* const kFiles[] = {"CustomA", "CustomB", "CustomC"};
    for (int family = kFirstCustomFamily; family <= kLastCustomFamily; ++family) {
        // Never null here, since the loop runs over just the families CustomPath knows. The
        // reference writes the default into the preferences themselves.
        std::string& path = *CustomPath(family);
        if (!path.empty() || pHome == nullptr)
            continue;
        // With HOME at /home/u, family 8 gets /home/u/.quorvatrc/Substituent/CustomB.quorvat.
        path = std::string(pHome) + "/.quorvatrc/Substituent/" +
               kFiles[family - kFirstCustomFamily] + ".quorvat";
    }
}

CFragment* CSuperBuild::CurrentFragment() const
{
    return m_pContentList->CurrentFragment();
}

void CSuperBuild::SuperTriggered(QAction* pAction)
{
    if (m_constructing)
        return;
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    if (pAction) {
        for (CSuperToggle* pToggle : m_toggles) {
            if (pToggle->m_pAction->text() != pAction->text())
                continue;
            // Order matters: CurrentFamilyCenter reads the family just stored, and the list has
            // its new centre and read-only flag before Refill. If refilling moves the current row,
            // the nested SuperTriggered has no action and so cannot refill again.
            library.m_substituentFamily = pToggle->m_family;
            m_pContentList->m_pSuperCenter = CurrentFamilyCenter();
            m_pContentList->m_readOnly = !IsCustomFamily(pToggle->m_family);
            m_pContentList->Refill();
            emit fragmentChanged();
            break;
        }
    }
    for (CSuperToggle* pToggle : m_toggles) {
        // Checks follow the library state, not the press, so the current family's button ends up
        // checked even when the press itself had switched it off.
        const bool current = pToggle->m_family == library.m_substituentFamily;
        pToggle->m_pAction->setChecked(current);
        if (current)
            m_pFamilyLabel->setText(QString::fromStdString(pToggle->m_name));
    }
    emit clicked();
}

void CSuperBuild::cycleAttachment(const std::string& label)
{
    if (m_pContentList->m_readOnly)
        return;
    m_pContentList->cycleAttachment(label);
    emit attachmentCycled(label);
}

void CSuperBuild::contentListCurrentRowChanged(int /*row*/)
{
    SuperTriggered();
    emit fragmentChanged();
}

void CSuperBuild::contentListContentChanged()
{
    // The save reads the library's centre, not the list rows, so a change must be in the centre
    // before the list signals it.
    SaveCustomLibrary();
    SuperTriggered();
}

void CSuperBuild::SaveCustomLibrary()
{
    // Only custom families have a path, and the list is marked read-only for the others, so a null
    // here means that rule was broken; without asserts the function just returns.
    const std::string* pPath = CustomPath(CFragmentLibrary::Instance().m_substituentFamily);
    assert(pPath != nullptr && "FALSE");
    if (pPath == nullptr)
        return;
    const std::string path = *pPath;
    (void)SuperBuild::CreateParentDirectories(path);
    // Without HOME a default path stays empty. CreateParentDirectories has returned -1 for it and
    // made nothing.
    if (path.empty())
        return;
    CMsgBox messages;
    (void)SaveLibrary(path, messages);
    messages.Display();
}

int CSuperBuild::SaveLibrary(const std::string& path, CMsgStack& messages)
{
    const CSuperCenter* pCenter = CurrentFamilyCenter();
    if (pCenter == nullptr)
        return 0;
    messages.Clear();
    CStagedStorage stage(path);
    if (!stage.Begin(std::string()))
        return 0;
    CFileHandle document;
    if (document.Open(stage.TempPath(), "w+", false) != OPEN_OK) {
        document.Close();
        return 0;
    }
    const bool written = WriteSubstituents(document, *pCenter, messages);
    document.Close();
    // Each step runs only if the one before succeeded, so a partly written document is never
    // committed.
    if (!written || !stage.Sync() || !stage.Commit())
        return 0;
    stage.RemoveOld();
    return 1;
}
