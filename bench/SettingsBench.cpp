// The settings store: a plain main printing times and their ratios, each
// against a bare QSettings baseline of this run, so the ratios hold on any
// machine.
//   start-up load and normalisation of a full store (every preference, 215
//   colour and 112 radius keys) plus one whole save with a changed preference:
//   within 1.5x of reading and writing as many keys with QSettings alone
//   255 colour saves in a row (a slider drag): within 2x of 255 QSettings syncs
#include "BenchTempDir.h"
#include "core/model/RadiusSet.h"
#include "core/render/ColorTable.h"
#include "core/storage/Preferences.h"
#include "core/storage/PreferencesStore.h"
#include "gui/preferences/ColorsIO.h"
#include "gui/preferences/QtSettingsStore.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 200;
constexpr int kColorSaves = 255;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every key of the store holds a value that differs from its default.
void FillStore()
{
    CQtSettingsStore store;
    CPreferences preferences;
    preferences.m_databasePaths = "/db/one|/db/two";
    preferences.m_reactionPaths = "/db/reactions";
    (void)SavePreferences(preferences, store);
    for (CColorEntry& entry : g_colorTable.m_entries)
        entry.m_color = entry.m_defaultColor ^ 0x00010203u;
    (void)SaveColorSettings(store, g_colorTable);
    RadiusSet radii;
    for (int z = 0; z < kRadiusCount; ++z)
        radii.SetRadius(z, radii.Radius(z) + 0.01);
    SaveRadiiSettings(store, radii);
    (void)store.Sync();
}

// The program's start-up reads and the first save, as the program runs them.
double ProgramStartAndSave()
{
    const Clock::time_point start = Clock::now();
    for (int round = 0; round < kRounds; ++round) {
        CPreferences preferences;
        RadiusSet radii;
        {
            const CQtSettingsStore store;
            (void)LoadPreferences(preferences, store);
            (void)LoadColorSettings(store, g_colorTable);
            LoadRadiiSettings(store, radii);
        }
        std::vector<std::string> problems;
        {
            CQtSettingsStore store;
            (void)NormalizePathsAndJobLimits(preferences, store, problems);
        }
        // A save follows a command that changed a preference, so the file is written.
        preferences.m_stereo = 1 + round % 2;
        CQtSettingsStore store;
        (void)SavePreferences(preferences, store);
    }
    return Seconds(start) / kRounds;
}

// The same number of reads and writes through QSettings alone.
double BareStartAndSave(const QStringList& keys, int writes)
{
    const Clock::time_point start = Clock::now();
    size_t length = 0;
    for (int round = 0; round < kRounds; ++round) {
        {
            const QSettings settings("korvell", "Quorvat");
            for (const QString& key : keys)
                length += settings.value(key).toString().toUtf8().size();
        }
        QSettings settings("korvell", "Quorvat");
        for (int i = 0; i < writes; ++i)
            settings.setValue(keys[i], settings.value(keys[i]).toString());
        settings.setValue("Stereo", 1 + round % 2);
        settings.sync();
    }
    if (length == 0)
        std::printf("(nothing read)\n");
    return Seconds(start) / kRounds;
}

double ProgramColorSaves()
{
    CColorEntry& entry = g_colorTable.m_entries[CColorTable::kPositiveMo];
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kColorSaves; ++i) {
        entry.m_color = 0xFF000000u | static_cast<uint32_t>(i);
        (void)CColorsIO::Save();
    }
    return Seconds(start);
}

double BareSyncs()
{
    QSettings settings("korvell", "Quorvat");
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kColorSaves; ++i) {
        settings.setValue("positive_mo",
                          QString::number(0xFF000000u | static_cast<uint32_t>(i), 16));
        settings.sync();
    }
    return Seconds(start);
}

// The better of a few runs, against the noise of a shared machine.
template <typename F> double Best(F measure)
{
    double best = measure();
    for (int i = 0; i < 4; ++i)
        best = std::min(best, measure());
    return best;
}

} // namespace

int main()
{
    CBenchTempDir dir;
    if (dir.Path().empty()) {
        std::printf("no temporary directory\n");
        return 1;
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir.Path()));
    FillStore();
    const QStringList keys = QSettings("korvell", "Quorvat").allKeys();
    const int preferenceWrites = 67;
    std::printf("store: %lld keys\n", static_cast<long long>(keys.size()));

    const double program = Best(ProgramStartAndSave);
    const double bare = Best([&] { return BareStartAndSave(keys, preferenceWrites); });
    std::printf("start-up and save: %.1f us, bare QSettings %.1f us, ratio %.2f (goal 1.5)\n",
                program * 1e6, bare * 1e6, program / bare);

    const double colors = Best(ProgramColorSaves);
    const double syncs = Best(BareSyncs);
    std::printf("255 colour saves: %.2f ms, 255 bare syncs %.2f ms, ratio %.2f (goal 2)\n",
                colors * 1e3, syncs * 1e3, colors / syncs);
    return 0;
}
