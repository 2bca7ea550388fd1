/*
 * Drives the loading and saving of the program's settings against a real file in a temporary
 * directory, and checks the stored text, the values in memory and the messages meant for the user.
 * The fixture first redirects HOME and QSettings and then resets the global preferences, so
 * defaults and writes both refer to that directory. A typical test writes a file or changes a
 * global, calls LoadProgramSettings or SaveProgramPreferences, and reads the result back through
 * ProgramFileText or Stored. Preferences, colours and radii are process-wide, so each test has to
 * start from known values and leave the old ones behind.
 */
#include "gui/preferences/ProgramSettings.h"

#include "EnvironmentGuard.h"
#include "FileContents.h"
#include "PreferencesGuard.h"
#include "TempDir.h"
#include "core/model/RadiusSet.h"
#include "core/render/ColorTable.h"
#include "core/storage/Preferences.h"
#include "core/storage/PreferencesStore.h"
#include "gui/preferences/ColorsIO.h"
#include "gui/preferences/QtSettingsStore.h"
#include "gui/preferences/RadiiIO.h"
#include "gui/preferences/SettingsFileCheck.h"

#include <QSettings>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// A private HOME and XDG_CONFIG_HOME.  QSettings takes its user directory from
// the environment once per process, so it is pointed there as well and back
// to the previous directory afterwards.
class CSettingsHome
{
public:
    // The initialisers rely on the order in which the members are declared: m_dir must exist
    // before its path goes into HOME, and ConfigDir() is built from m_dir too.
    CSettingsHome()
        : m_home("HOME", m_dir.Path().c_str()), m_config("XDG_CONFIG_HOME", ConfigDir().c_str())
    {
        // The directory has to exist before a test body runs: recursive_directory_iterator in
        // ConfigFiles() throws on a missing one, and the failed-save test opens a file directly
        // inside it.
        std::filesystem::create_directories(ConfigDir());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(ConfigDir()));
    }
    // The body runs before the members are destroyed, so QSettings points away from the temporary
    // directory before the environment guards and then m_dir are taken down.
    ~CSettingsHome()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_previousConfig));
    }
    CSettingsHome(const CSettingsHome&) = delete;
    CSettingsHome& operator=(const CSettingsHome&) = delete;

    const std::string& Home() const { return m_dir.Path(); }
    std::string ConfigDir() const { return m_dir / "config"; }
    std::string ProgramFile() const { return ConfigDir() + "/korvell/Quorvat.conf"; }

    // Every file under the config directory, relative to it.
    std::vector<std::string> ConfigFiles() const
    {
        // Directory iteration has no specified order, so a comparison with more than one expected
        // file would need a sort first.
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(ConfigDir()))
            if (entry.is_regular_file())
                files.push_back(std::filesystem::relative(entry.path(), ConfigDir()).string());
        return files;
    }

private:
    // Mirrors the XDG rule for the user's configuration directory: XDG_CONFIG_HOME if it is set,
    // otherwise .config under HOME. With HOME unset as well the result is "/.config", since
    // building a string from a null pointer is undefined.
    static std::string PreviousConfig()
    {
        if (const char* config = std::getenv("XDG_CONFIG_HOME"))
            return config;
        const char* home = std::getenv("HOME");
        return std::string(home != nullptr ? home : "") + "/.config";
    }

    // Must stay the first member. Its initialiser reads the environment before m_home and m_config
    // replace the two variables; declared after them it would record the temporary directory, and
    // the destructor would leave QSettings pointing there.
    std::string m_previousConfig = PreviousConfig();
    CTempDir m_dir;
    CEnvironmentGuard m_home;
    CEnvironmentGuard m_config;
};

// Collects the reported problems for its lifetime.
class CReportedProblems
{
public:
    CReportedProblems()
    {
        // The callback holds a pointer to this object, which is why copying is deleted and why the
        // destructor must clear the reporter: a later report would otherwise write into a
        // destroyed vector.
        SetSettingsProblemReporter([this](const std::string& text) { m_texts.push_back(text); });
    }
    ~CReportedProblems() { SetSettingsProblemReporter(nullptr); }
    CReportedProblems(const CReportedProblems&) = delete;
    CReportedProblems& operator=(const CReportedProblems&) = delete;

    std::vector<std::string> m_texts;
};

// The program's preferences, colours and radii, put back afterwards.
class CProgramSettingsTest : public ::testing::Test
{
protected:
    CProgramSettingsTest()
    {
        // The colours are copied in the constructor body, while the radii are copied by the
        // initialiser of m_radii. Both copies are made before a test can change the globals.
        for (int i = 0; i < CColorTable::kEntryCount; ++i)
            m_colors[i] = g_colorTable.m_entries[i].m_color;
        GetPreferences() = CPreferences(); // after HOME is set: "Directory" is the test's
    }
    ~CProgramSettingsTest() override
    {
        for (int i = 0; i < CColorTable::kEntryCount; ++i)
            g_colorTable.m_entries[i].m_color = m_colors[i];
        g_radiusSet = m_radii;
    }

    void WriteProgramFile(const std::string& text) const
    {
        std::filesystem::create_directories(m_home.ConfigDir() + "/korvell");
        WriteFileText(m_home.ProgramFile(), text);
    }
    std::string ProgramFileText() const { return ReadFileText(m_home.ProgramFile()); }
    // Opens a store of its own for each call, so the answer does not come from an object the test
    // used earlier. An absent key gives nullopt, which is distinct from a key stored with empty
    // text.
    static std::optional<std::string> Stored(const std::string& key)
    {
        return CQtSettingsStore().Value(key);
    }

    // m_home comes first so that the redirection is in place before the other members are built
    // and outlasts them on the way down. m_problems comes last, so its reporter is the first thing
    // removed.
    CSettingsHome m_home;
    CPreferencesGuard m_preferences;
    RadiusSet m_radii = g_radiusSet;
    std::array<uint32_t, CColorTable::kEntryCount> m_colors{};
    CReportedProblems m_problems;
};

// The value expected for the default concListQuota. sysconf returns -1 on failure, so anything
// below 1 becomes 1.
int32_t OnlineProcessors()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count < 1 ? 1 : static_cast<int32_t>(count);
}

// Loading is not purely a read: it writes the two directory lists back, here as empty texts.
// Governor stays absent although its default of 30 is in memory, which shows that defaults alone
// are not stored.
TEST_F(CProgramSettingsTest, StartUpOnAnEmptyStoreWritesOnlyTheDirectoryLists)
{
    LoadProgramSettings();
    EXPECT_TRUE(m_problems.m_texts.empty());
    const CPreferences& preferences = GetPreferences();
    EXPECT_EQ(preferences.m_defaultDirectory, m_home.Home());
    EXPECT_EQ(preferences.m_animationRate, 30);
    EXPECT_EQ(preferences.m_concListQuota, OnlineProcessors());
    EXPECT_GE(preferences.m_jobMaxMemoryMB, 512u);
    EXPECT_EQ(preferences.m_jobMaxDiskGB, 5);
    EXPECT_EQ(m_home.ConfigFiles(), std::vector<std::string>{"korvell/Quorvat.conf"});
    EXPECT_EQ(Stored("QCDPaths2"), "");
    EXPECT_EQ(Stored("ReactionPaths2"), "");
    EXPECT_EQ(Stored("Governor"), std::nullopt);
    EXPECT_EQ(g_colorTable.m_entries[CColorTable::kPositiveMo].m_color,
              g_colorTable.m_entries[CColorTable::kPositiveMo].m_defaultColor);
}

TEST_F(CProgramSettingsTest, ASaveWritesEveryKeyButTheButtonOrderToTheProgramFileOnly)
{
    GetPreferences().m_dialogButtons = 4;
    ASSERT_TRUE(SaveProgramPreferences());
    EXPECT_EQ(m_home.ConfigFiles(), std::vector<std::string>{"korvell/Quorvat.conf"});
    const std::string text = ProgramFileText();
    // The line feeds on both sides make this match a whole line, so neither a longer key ending in
    // "Governor" nor a value such as 300 would pass.
    EXPECT_NE(text.find("\nGovernor=30\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nShowSettings3=448019595336\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nRDBFilters=16777217\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("dialog_buttons"), std::string::npos) << text;
    EXPECT_EQ(text.find("MainWindow"), std::string::npos) << text;
    EXPECT_TRUE(m_problems.m_texts.empty());
}

TEST_F(CProgramSettingsTest, ASaveOfUnchangedPreferencesLeavesTheFileAlone)
{
    ASSERT_TRUE(SaveProgramPreferences());
    struct stat before = {};
    ASSERT_EQ(::stat(m_home.ProgramFile().c_str(), &before), 0);
    ASSERT_TRUE(SaveProgramPreferences());
    struct stat unchanged = {};
    ASSERT_EQ(::stat(m_home.ProgramFile().c_str(), &unchanged), 0);
    EXPECT_EQ(unchanged.st_ino, before.st_ino); // a rewrite replaces the file
    // A real change must still get through; without this half, a save that never wrote anything
    // after the first time would pass too.
    GetPreferences().m_stereo = 2;
    ASSERT_TRUE(SaveProgramPreferences());
    EXPECT_EQ(Stored("Stereo"), "2");
}

// ---- a damaged settings file ----

TEST(CheckSettingsText, SortsEachLineAsTheReaderWouldFollowIt)
{
    struct Case
    {
        std::string line;
        bool sound;
    };
    // The damage is mostly what would carry the reader past the end of the line or garble its
    // text. An open quote or a final backslash would pull the next line into the value, a carriage
    // return is accepted only at the very end, and bytes above 0x7F must form valid UTF-8.
    const Case cases[] = {
        {"[General]", true},
        {"View=0", true},
        {"QCDPaths2=/d/caf\xC3\xA9|/e", true},
        {"PDBurl=\"https://x/%s.pdb?a=b;c\"", true},
        {"Directory=C:\\\\data", true},
        {"Stereo=2\r", true},
        {"", true},
        {"   \t", true},
        {"; a comment", true},
        {"Name=\"open quote", false},
        {"Name=ends with \\", false},
        {"Name=a\x01z", false},
        {"Name=a\rz", false},
        {"Name=caf\xE9", false},
        {"Name=\xC0\xAF", false},     // an overlong "/"
        {"Name=\xED\xA0\x80", false}, // a surrogate
        {"Name=\xE6\x95", false},     // cut short
        {"Name=\xF0\x9F\x98\x80", true},
        {"[General", false},
        {"no equals sign", false},
        {"=value", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = "A=1\n" + c.line + "\nB=2\n";
        const CSettingsTextCheck check = CheckSettingsText(text);
        EXPECT_EQ(check.m_damagedLines, c.sound ? std::vector<size_t>{} : std::vector<size_t>{2});
        EXPECT_EQ(check.m_soundText, c.sound ? text : "A=1\nB=2\n");
        EXPECT_FALSE(check.m_unreadable);
    }
    // A text the damage outweighs, or with no setting left, is no settings file.
    EXPECT_TRUE(CheckSettingsText("[General]\n\x01\n").m_unreadable);
    // Two damaged lines against one sound line make the text unreadable. The next check has one
    // against one, so a tie still counts as a settings file.
    EXPECT_TRUE(CheckSettingsText("A=1\n\"\n\x02\n").m_unreadable);
    EXPECT_FALSE(CheckSettingsText("A=1\n\"\n").m_unreadable);
    // A byte-order mark at the start is kept and belongs to no line.
    EXPECT_TRUE(CheckSettingsText("\xEF\xBB\xBF[General]\nA=1").m_damagedLines.empty());
}

// A line holding every byte value after the second line costs that line (it
// holds a line feed: two lines of the file), every other setting is kept and
// written back, and the user is told.
TEST_F(CProgramSettingsTest, ADamagedLineCostsThatLineAloneAndIsReported)
{
    GetPreferences().m_stereo = 2;
    GetPreferences().m_animationRate = 7;
    GetPreferences().m_databasePaths = "/d/caf\xC3\xA9";
    GetPreferences().m_keepVerbose = 1;
    ASSERT_TRUE(SaveProgramPreferences());
    const CPreferences saved = GetPreferences();
    std::string text = ProgramFileText();
    const size_t secondLineEnd = text.find('\n', text.find('\n') + 1);
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte += static_cast<char>(byte);
    text.insert(secondLineEnd + 1, everyByte + "\n");
    WriteProgramFile(text);

    // Back to the defaults, so that the values checked below can only have come from the file.
    GetPreferences() = CPreferences();
    LoadProgramSettings();
    ASSERT_EQ(m_problems.m_texts.size(), 1u);
    const std::string file = m_home.ProgramFile();
    EXPECT_EQ(m_problems.m_texts[0],
              "The settings file " + file + " had damaged lines 3, 4, which were left out; " +
                  "the other settings are kept. The file as it was is kept as " + file +
                  ".damaged.");
    const CPreferences& loaded = GetPreferences();
    EXPECT_EQ(loaded.m_stereo, 2);
    EXPECT_EQ(loaded.m_animationRate, 7);
    EXPECT_EQ(loaded.m_databasePaths, saved.m_databasePaths);
    EXPECT_EQ(loaded.m_keepVerbose, 1);
    EXPECT_EQ(loaded.m_jobMaxDiskGB, saved.m_jobMaxDiskGB);
    EXPECT_EQ(ReadFileText(file + ".damaged"), text);
    // Saved again, the file holds every setting and no trace of the damage.
    ASSERT_TRUE(SaveProgramPreferences());
    EXPECT_EQ(Stored("KeepVerbose"), "1");
    EXPECT_EQ(Stored("Governor"), "7");
    EXPECT_EQ(ProgramFileText().find('\x01'), std::string::npos);
    EXPECT_EQ(m_problems.m_texts.size(), 1u);
    // The next start finds nothing to say.
    LoadProgramSettings();
    EXPECT_EQ(m_problems.m_texts.size(), 1u);
}

TEST_F(CProgramSettingsTest, AnUnreadableFileIsReportedAndSetAsideNotWrittenOver)
{
    // The fixed seed gives the same 4096 bytes on every run, so the file is judged unreadable each
    // time rather than merely damaged.
    std::mt19937 random(120);
    std::string noise;
    for (int i = 0; i < 4096; ++i)
        noise += static_cast<char>(random() & 0xFF);
    WriteProgramFile(noise);
    LoadProgramSettings();
    ASSERT_EQ(m_problems.m_texts.size(), 1u);
    const std::string file = m_home.ProgramFile();
    EXPECT_EQ(m_problems.m_texts[0], "The settings file " + file +
                                         " could not be read; it is kept as " + file +
                                         ".unreadable and the settings start from their defaults.");
    EXPECT_EQ(ReadFileText(file + ".unreadable"), noise);
    EXPECT_EQ(GetPreferences().m_animationRate, 30);
    // The program's file starts again, from the defaults.
    ASSERT_TRUE(SaveProgramPreferences());
    EXPECT_EQ(Stored("Governor"), "30");
    EXPECT_EQ(ReadFileText(file + ".unreadable"), noise);
    EXPECT_EQ(m_problems.m_texts.size(), 1u);
}

// One start-up meets three kinds of bad value. Unparsable numbers keep their defaults and are
// named; numbers out of range are raised to their minimum and written back without a message (0 to
// 1, 100 to 256); a list is read up to its first invalid entry, so "/a|b|/c" yields "/a". All
// complaints arrive as a single text with one line per kind.
TEST_F(CProgramSettingsTest, StartUpReportsUnreadableValuesAndAnUnparsedListOnce)
{
    WriteProgramFile("[General]\nView=abc\nGovernor=fast\nQCDPaths2=/a|b|/c\n"
                     "concListQuota=0\nJobMaxMemoryMB=100\nStereo=2\n");
    LoadProgramSettings();
    ASSERT_EQ(m_problems.m_texts.size(), 1u);
    EXPECT_EQ(m_problems.m_texts[0],
              "Settings whose stored values could not be read keep their defaults: View, "
              "Governor\nDirectory list \"QCDPaths2\" has an invalid entry: b");
    const CPreferences& preferences = GetPreferences();
    EXPECT_EQ(preferences.m_view, 1); // not a silent 0
    EXPECT_EQ(preferences.m_animationRate, 30);
    EXPECT_EQ(preferences.m_stereo, 2);
    EXPECT_EQ(preferences.m_databasePaths, "/a");
    EXPECT_EQ(preferences.m_concListQuota, 1);
    EXPECT_EQ(preferences.m_jobMaxMemoryMB, 256u);
    EXPECT_EQ(Stored("concListQuota"), "1");
    EXPECT_EQ(Stored("JobMaxMemoryMB"), "256");
    EXPECT_EQ(Stored("QCDPaths2"), "/a|b|/c");

    // The list in memory is only "/a", yet saving must not shorten the stored text, or the user
    // would lose "/c" over one bad entry. The unreadable View, by contrast, is replaced by its
    // default.
    ASSERT_TRUE(SaveProgramPreferences());
    EXPECT_EQ(Stored("QCDPaths2"), "/a|b|/c");
    EXPECT_EQ(Stored("View"), "1");
}

TEST_F(CProgramSettingsTest, TextsKeepTheirCharactersThroughSavesAndLoads)
{
    // The "e" after \xA9 is written as \x65 because a hex escape takes in every hex digit that
    // follows; a plain "e" would become part of it.
    const std::string utf8Path = "/donn\xC3\xA9\x65s/\xE6\x97\xA5\xE6\x9C\xAC";
    GetPreferences().m_databasePaths = utf8Path;
    GetPreferences().m_cpuDirectory = "/caf\xE9"; // Latin-1
    // Repeating the round trip exposes an encoding slip that alters the text a little more on each
    // pass, such as UTF-8 being encoded a second time.
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(SaveProgramPreferences());
        CPreferences loaded;
        EXPECT_TRUE(LoadPreferences(loaded, CQtSettingsStore()).empty());
        EXPECT_EQ(loaded.m_databasePaths, utf8Path);
        EXPECT_EQ(loaded.m_cpuDirectory, "/caf\xE9");
        GetPreferences() = loaded;
    }
    EXPECT_EQ(Stored("CPUDirectory"), "/caf\xC3\xA9"); // one character, é
}

TEST_F(CProgramSettingsTest, ColoursAndRadiiGoToTheProgramFile)
{
    g_colorTable.m_entries[CColorTable::kPositiveMo].m_color = 0xFF102030u;
    ASSERT_TRUE(CColorsIO::Save());
    EXPECT_EQ(Stored("positive_mo"), "ff102030");

    g_radiusSet.SetRadius(6, 1.7);
    ASSERT_TRUE(CRadiiIO::Save());
    EXPECT_NE(ProgramFileText().find("\nCarbon_radii=1.7\n"), std::string::npos);
    // Resetting first means the 1.7 can only come from the file. After the second reset the save
    // has to remove the key, since a radius at its default is not stored.
    g_radiusSet.ResetRadii();
    ASSERT_TRUE(CRadiiIO::Load());
    EXPECT_EQ(g_radiusSet.Radius(6), 1.7);
    g_radiusSet.ResetRadii();
    ASSERT_TRUE(CRadiiIO::Save());
    EXPECT_EQ(Stored("Carbon_radii"), std::nullopt);
}

TEST_F(CProgramSettingsTest, AFailedSaveIsReportedWithTheFile)
{
    // A file where the store's directory belongs: no write can succeed, even as root.
    std::ofstream(m_home.ConfigDir() + "/korvell") << "not a directory";
    EXPECT_FALSE(SaveProgramPreferences());
    const std::string message = "Unable to save the preferences: " + m_home.ProgramFile();
    EXPECT_EQ(m_problems.m_texts, std::vector<std::string>{message});
    // Inverts the three lower bytes and keeps the top one, so the colour certainly differs from
    // its earlier value and the save has a change to write.
    g_colorTable.m_entries[CColorTable::kPositiveMo].m_color ^= 0x00FFFFFFu;
    EXPECT_FALSE(CColorsIO::Save());
    g_radiusSet.SetRadius(6, 1.7);
    EXPECT_FALSE(CRadiiIO::Save());

    // Drops whatever has been collected so far, so that the last check sees only what loading
    // reports.
    m_problems.m_texts.clear();
    LoadProgramSettings(); // the normalisation writes the directory lists
    EXPECT_EQ(m_problems.m_texts, std::vector<std::string>{message});
}

} // namespace
