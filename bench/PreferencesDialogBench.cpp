// The preferences dialog, as ratios measured in one run (a plain main; runs
// offscreen on a private HOME and settings directory):
// - opening with 112 radii, 32 directories per list and 50 hosts beside the
//   hosts file read and plain widgets filled with the same data (goal: within 2x);
// - Apply with every page changed beside the same stores and saves called
//   directly (goal: within 1.2x).
#include "core/model/RadiusSet.h"
#include "core/render/ColorTable.h"
#include "core/storage/Preferences.h"
#include "gui/common/NameDatabase.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/preferences/HostsIO.h"
#include "gui/preferences/HostsPrefs.h"
#include "gui/preferences/PreferencesDialog.h"
#include "gui/preferences/ProgramSettings.h"
#include "gui/preferences/RadiiIO.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// The count is even, so in the apply loop each of the two variants is the target ten times.
constexpr int kRounds = 20;
constexpr int kDirectories = 32;
constexpr int kHosts = 50;

// The reload notices are closed at once.
class COkAnswers : public CModalAnswerer
{
public:
    // A message box is accepted and another dialog is rejected, so a modal call made while the
    // clock runs does not wait for a user.
    void Answer(QDialog& dialog) override
    {
        if (auto* pBox = qobject_cast<QMessageBox*>(&dialog))
            pBox->accept();
        else
            dialog.reject();
    }
    std::optional<QString> AnswerPath(const QString&) override { return std::nullopt; }
};

// Wall time of one call, on a clock that is not set back. Setup that must not count belongs
// outside the functor.
double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Entries are joined with "|" and without a leading one: root "/t/m" and variant 1 give
// "/t/m/v1/d0|/t/m/v1/d1|" and so on up to d31. The variant is part of every path, so the two
// lists share no entry. Only names are built; no directory is created here.
std::string DirectoryList(const std::string& root, int variant)
{
    std::string list;
    for (int i = 0; i < kDirectories; ++i)
        list +=
            (i == 0 ? "" : "|") + root + "/v" + std::to_string(variant) + "/d" + std::to_string(i);
    return list;
}

void SetHosts(CHostsPrefs& hosts, int variant)
{
    hosts.Clear();
    for (int i = 0; i < kHosts; ++i)
        hosts.Append(std::make_unique<CHostPrefs>(
            "node" + std::to_string(variant) + "-" + std::to_string(i), "ssh/scp"));
    // The default is chosen after the appends because it points at a host already in the list;
    // variant 1 picks "node1-1".
    hosts.SetDefault(hosts.GetHost(variant % kHosts));
}

// The stored state the dialog opens on, variant 0 or 1.
void SetStoredState(const std::string& root, int variant)
{
    CPreferences& p = GetPreferences();
    p.m_databasePaths = DirectoryList(root + "/m", variant);
    p.m_reactionPaths = DirectoryList(root + "/r", variant);
    // The two words differ in the bits 0x8 and 0x4. Bit 0x1 is clear in both, so the flip in
    // StoreDirectly always ends with it set.
    p.m_showSettings = variant == 0 ? 0x00000068500C8048ULL : 0x00000068500C8044ULL;
    p.m_view = variant;
    p.m_concListQuota = 1 + variant;
    for (int i = 0; i < kRadiusCount; ++i)
        g_radiusSet.SetRadius(i, DefaultElementRadii()[static_cast<size_t>(i)] + 0.01 * variant);
    // The live list is filled first and then written, so a later read of the hosts file finds this
    // variant's hosts.
    SetHosts(GetHostsPrefs(), variant);
    (void)CHostsIO::Write();
}

// Plain widgets filled with what the dialog shows, the hosts file read as it reads it.
void FillPlainWidgets(QTableWidget& radii, QListWidget& molecular, QListWidget& reaction,
                      QTableWidget& hosts)
{
    (void)CHostsIO::Read();
    // clear() deletes the items of the round before, and setItem hands the new ones to the table,
    // so repeated rounds do not pile up items.
    radii.clear();
    radii.setRowCount(kRadiusCount);
    radii.setColumnCount(2);
    for (int i = 0; i < kRadiusCount; ++i) {
        radii.setItem(i, 0,
                      new QTableWidgetItem(QString::fromStdString(g_colorTable.ElementSymbol(i))));
        radii.setItem(i, 1, new QTableWidgetItem(QString::number(g_radiusSet.Radius(i), 'f', 4)));
    }
    const CPreferences& p = GetPreferences();
    // Pairs each list widget with the text it shows. Splitting at "|" undoes DirectoryList and
    // gives 32 rows.
    for (auto [pList, pText] :
         {std::pair{&molecular, &p.m_databasePaths}, std::pair{&reaction, &p.m_reactionPaths}}) {
        pList->clear();
        pList->addItems(QString::fromStdString(*pText).split('|'));
    }
    const CHostsPrefs& list = GetHostsPrefs();
    // Dropping to zero rows deletes the old items; the rows are then inserted one by one, unlike
    // the radii table, which is sized once.
    hosts.setRowCount(0);
    hosts.setColumnCount(2);
    for (int i = 0; i < list.Count(); ++i) {
        hosts.insertRow(i);
        hosts.setItem(i, 0, new QTableWidgetItem(QString::fromStdString(list.GetHost(i)->m_name)));
        hosts.setItem(i, 1,
                      new QTableWidgetItem(QString::fromStdString(list.GetHost(i)->m_protocol)));
    }
}

// What Apply stores and saves, called directly: the record, the radii, the
// hosts file, the two index restarts with their notices, the preferences.
void StoreDirectly(const std::string& root, int variant)
{
    CPreferences& p = GetPreferences();
    p.m_view = variant;
    // Flips a bit so that the stored word really changes, as the toggled check box does on the
    // dialog's side.
    p.m_showSettings ^= 0x1;
    p.m_databasePaths = DirectoryList(root + "/m", variant);
    p.m_reactionPaths = DirectoryList(root + "/r", variant);
    p.m_concListQuota = 1 + variant;
    for (int i = 0; i < kRadiusCount; ++i)
        g_radiusSet.SetRadius(i, DefaultElementRadii()[static_cast<size_t>(i)] + 0.01 * variant);
    (void)CRadiiIO::Save();
    CHostsPrefs hosts;
    // The hosts are built in a local list and handed over in one call, which replaces the live
    // list and saves it.
    SetHosts(hosts, variant);
    (void)GetHostsPrefs().AssignAndSave(hosts);
    for (CNameDatabase* pIndex : {&MoleculeNameIndex(), &ReactionNameIndex()}) {
        pIndex->MarkNotLoaded();
        // The address of the index decides which path list it reloads from, so both paths must be
        // stored above before this loop runs.
        pIndex->Reload(pIndex == &MoleculeNameIndex() ? p.m_databasePaths : p.m_reactionPaths);
        QMessageBox box;
        // Answered by the installed COkAnswers, so the notice costs its setup and closing but no
        // waiting. Without an answerer this would need a user.
        RunModal(box);
    }
    (void)SaveProgramPreferences();
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The process id in the name keeps runs at the same time out of each other's directory.
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("quorvat-prefs-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "config");
    // HOME and the settings directory are redirected before QApplication and any store exist,
    // since the bench overwrites preferences, radii and hosts that would otherwise be the user's
    // own. The platform above is set without overwriting, so a value from the environment wins.
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    QApplication application(argc, argv);
    // QSettings objects that already exist keep their old path, so this comes before the first
    // store.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((root / "config").string()));
    COkAnswers answers;
    SetModalAnswerer(&answers);
    SetSettingsProblemReporter(
        [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
    // The dialog opens on stored values, so these must be in place before it is built and
    // initialized.
    SetStoredState(root.string(), 0);

    CPreferencesDialog dialog(nullptr);
    QTableWidget radii;
    QListWidget molecular;
    QListWidget reaction;
    QTableWidget hosts;
    // One untimed round of each first: fonts and caches load on first use.
    dialog.Initialize(false);
    // Also fills the plain widgets once, so every timed round includes clearing old contents, as a
    // reopened dialog does.
    FillPlainWidgets(radii, molecular, reaction, hosts);
    const double opening = Seconds([&] {
        for (int i = 0; i < kRounds; ++i)
            dialog.Initialize(false);
    });
    const double plain = Seconds([&] {
        for (int i = 0; i < kRounds; ++i)
            FillPlainWidgets(radii, molecular, reaction, hosts);
    });
    std::printf("opening: dialog %.2f ms, plain widgets %.2f ms, ratio %.2f (goal: within 2x)\n",
                1000.0 * opening / kRounds, 1000.0 * plain / kRounds, opening / plain);

    // Every page changed, then applied; the other variant next time.
    double applying = 0.0;
    double direct = 0.0;
    for (int i = 0; i < kRounds; ++i) {
        // Round 0 stores variant 0 and applies variant 1, round 1 the reverse, so each edit below
        // starts from the opposite state and is a real change.
        const int variant = 1 - i % 2;
        SetStoredState(root.string(), 1 - variant);
        dialog.Initialize(false);
        // Widgets are looked up by object name. findChild returns null for an unknown name, so
        // renaming a widget in the dialog means renaming it here.
        dialog.findChild<QComboBox*>("m_pStylesViewCombo")->setCurrentIndex(variant);
        dialog.findChild<QCheckBox*>("m_pShowConstraintsCheck")->toggle();
        dialog.findChild<QComboBox*>("m_pConcurrentJobsCombo")->setCurrentIndex(variant);
        QTableWidget* pRadii = dialog.findChild<QTableWidget*>("m_pVDWTable");
        // The element index comes from the item's user data, not from its row, so the table may be
        // in another order. The extra 0.001 keeps the text off both stored variants: for variant 1
        // the default plus 0.011 replaces the plain default.
        for (int row = 0; row < pRadii->rowCount(); ++row)
            pRadii->item(row, 1)->setText(
                QString::number(DefaultElementRadii()[static_cast<size_t>(
                                    pRadii->item(row, 1)->data(Qt::UserRole).toInt())] +
                                0.01 * variant + 0.001));
        dialog.findChild<QListWidget*>("m_pMDDList")->selectAll();
        // click() runs the connected slot before it returns, so the selection made above is
        // handled before the next edit.
        dialog.findChild<QPushButton*>("m_pMDDRemoveSelected")->click();
        dialog.findChild<QListWidget*>("m_pRDDList")->selectAll();
        dialog.findChild<QPushButton*>("m_pRDDRemoveSelected")->click();
        dialog.findChild<QTableWidget*>("m_pHostsTable")->selectRow(variant);
        // Only the apply itself is timed; storing the state, initializing and editing stay
        // outside.
        applying += Seconds([&] { (void)dialog.applyClicked(); });
        // Puts the starting state back, so the direct stores begin where the dialog began and not
        // on values it has just saved.
        SetStoredState(root.string(), 1 - variant);
        direct += Seconds([&] { StoreDirectly(root.string(), variant); });
    }
    std::printf("apply: dialog %.2f ms, direct stores and saves %.2f ms, ratio %.2f "
                "(goal: within 1.2x)\n",
                1000.0 * applying / kRounds, 1000.0 * direct / kRounds, applying / direct);
    // The indexes are shut down before the tree their paths point into is removed.
    MoleculeNameIndex().Shutdown();
    ReactionNameIndex().Shutdown();
    // The answerer is a local object, so the pointer to it is withdrawn before it goes out of
    // scope.
    SetModalAnswerer(nullptr);
    std::filesystem::remove_all(root);
    return 0;
}
