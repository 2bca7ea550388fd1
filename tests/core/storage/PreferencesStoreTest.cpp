#include "core/storage/PreferencesStore.h"

#include "EnvironmentGuard.h"
#include "TempDir.h"
#include "core/storage/Preferences.h"
#include "core/storage/SettingsStore.h"
#include "platform/BundlePath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct CKeyCase
{
    std::string key;
    std::string defaultText; // as SavePreferences writes the default
    std::string otherText;   // a valid value different from the default
};

// Every settings key the save writes, with the initial value of its field,
// written out independently of the code ("dialog_buttons" is read only).
std::vector<CKeyCase> AllKeys(const std::string& home)
{
    return {
        {"Directory", home, "/data/molecules"},
        {"CSDdirectory", "", "/opt/csd"},
        {"CSDinv", "C:\\Program Files\\CSD\\csd\\as526be.inv", "/csd/a.inv"},
        {"CSDtcd", "C:\\Program Files\\CSD\\csd\\as526be.tcd", "/csd/a.tcd"},
        {"CSDind", "C:\\Program Files\\CSD\\csd\\as526be.ind", "/csd/a.ind"},
        {"CSDmsk", "C:\\Program Files\\CSD\\csd\\as526be.msk", "/csd/a.msk"},
        {"QCDPaths2", "", "/db1;/db2"},
        {"ReactionPaths2", "", "/reactions"},
        {"CustomLibrary", "", "/lib/custom.qv"},
        {"CustomSubstituent1", "", "/lib/s1"},
        {"CustomSubstituent2", "", "/lib/s2"},
        {"CustomSubstituent3", "", "/lib/s3"},
        {"CPUDirectory", "", "/scratch"},
        {"ClipboardResolution", "2", "4"},
        {"ToolbarStyle2", "2", "1"},
        {"ElementOverlay", "0", "1"},
        {"Stereo", "0", "2"},
        {"ConfSelectRule2", "2", "3"},
        {"EyeOffset", "0.3", "0.45"},
        {"AutoGraphics", "1", "0"},
        {"View", "1", "0"},
        {"Centering", "0", "1"},
        {"JPEGQuality2", "80", "95"},
        {"PrintVersion2", "0", "1"},
        {"DynamicQuality", "1", "0"},
        {"Governor", "30", "15"},
        {"GraphicResolution", "0.5", "0.25"},
        {"ClassicBuilder", "0", "1"},
        {"ClassicConstraints", "0", "1"},
        {"SplitTubes", "1", "0"},
        {"AutoRevert", "1", "0"},
        {"PolarLimit2", "100", "55.5"},
        {"ExposedRadius", "1", "1.4"},
        {"MaxLigandDist", "3.6", "4.2"},
        {"TestMode", "0", "1"},
        {"UseSSFile", "0", "1"},
        {"FileStyle", "1", "2"},
        {"EndOfLine", "1", "3"},
        {"BinaryPropArc", "0", "1"},
        {"LoadProperties", "0", "1"},
        {"ShowSettings3", "448019595336", "18446744073709551615"},
        {"CSDOptions", "87", "88"},
        {"QCDFilters2", "1", "3"},
        {"QCDPostFilters", "1", "2"},
        {"QCDMask", "0", "7"},
        {"QCDDirectoryMask", "4294967295", "3"},
        {"RDBFilters", "16777217", "1"},
        {"RDBPostFilters", "1", "5"},
        {"RDBMask", "0", "9"},
        {"RDBDirectoryMask", "4294967295", "1"},
        {"PDBPostFilters", "1", "6"},
        {"PharmaOptions", "0", "12"},
        {"MDLOptions", "1", "0"},
        {"Align", "5", "6"},
        {"Similarity", "5", "7"},
        {"Substituent", "5", "8"},
        {"PDBWaterFilter", "0", "1"},
        {"PDBurl", "https://files.rcsb.org/download/%s.pdb", "https://pdb.example.org/%s?id=%s"},
        {"NMRurl",
         "https://nmrshiftdb.nmr.uni-koeln.de/NmrshiftdbServlet?nmrshiftdbaction="
         "exportcmlbyinchi&inchi=%inchi&spectrumtype=%type",
         "https://nmr.example.org/?inchi=%inchi&t=%type"},
        {"UVurl", "https://webbook.nist.gov/cgi/cbook.cgi/nist.jdx?JCAMP=C%cas&Index=0&Type=%type",
         "https://uv.example.org/%cas/%type"},
        {"IRurl", "https://webbook.nist.gov/cgi/cbook.cgi/nist.jdx?JCAMP=C%cas&Index=0&Type=%type",
         "https://ir.example.org/%cas/%type"},
        {"SectorShift", "9", "12"},
        {"RemotePolling", "4", "10"},
        {"KeepVerbose", "0", "1"},
        {"concListQuota", "1", "4"},
        {"JobMaxMemoryMB", "0", "4096"},
        {"JobMaxDiskGB", "0", "-1"},
    };
}

std::map<std::string, std::string> Saved(const CPreferences& preferences)
{
    CMemorySettingsStore store;
    EXPECT_TRUE(SavePreferences(preferences, store));
    return store.Values();
}

class CFailingStore : public CMemorySettingsStore
{
public:
    [[nodiscard]] bool Sync() override { return false; }
};

int32_t OnlineProcessors()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count < 1 ? 1 : static_cast<int32_t>(count);
}

// The record as an empty store leaves it: the three job limits take the
// values of this machine.
CPreferences LoadedFromEmptyStore()
{
    CPreferences preferences;
    const CMemorySettingsStore empty;
    EXPECT_TRUE(LoadPreferences(preferences, empty).empty());
    return preferences;
}

} // namespace

TEST(SavePreferences, WritesEveryKeyWithItsDefault)
{
    const CPreferences defaults;
    std::map<std::string, std::string> expected;
    for (const CKeyCase& c : AllKeys(defaults.m_defaultDirectory))
        expected[c.key] = c.defaultText;
    EXPECT_EQ(Saved(defaults), expected);
}

TEST(LoadPreferences, AbsentKeysKeepDefaults)
{
    CPreferences preferences;
    preferences.m_endOfLine = 2;    // a value set before loading stays too
    preferences.m_jobMaxDiskGB = 9; // but the job limits are computed afresh
    const CMemorySettingsStore empty;
    EXPECT_TRUE(LoadPreferences(preferences, empty).empty());
    CPreferences expected;
    expected.m_endOfLine = 2;
    expected.m_concListQuota = OnlineProcessors();
    expected.m_jobMaxMemoryMB = preferences.m_jobMaxMemoryMB; // checked below
    expected.m_jobMaxDiskGB = 5;
    EXPECT_EQ(Saved(preferences), Saved(expected));
    EXPECT_GE(preferences.m_jobMaxMemoryMB, 512u);
}

TEST(LoadPreferences, RoundTripRestoresEveryField)
{
    const CPreferences defaults;
    CMemorySettingsStore input;
    for (const CKeyCase& c : AllKeys(defaults.m_defaultDirectory))
        input.SetValue(c.key, c.otherText);
    CPreferences preferences;
    EXPECT_TRUE(LoadPreferences(preferences, input).empty());
    EXPECT_EQ(Saved(preferences), input.Values());
}

TEST(LoadPreferences, EachKeyReachesItsOwnField)
{
    const CPreferences defaults;
    const std::map<std::string, std::string> defaultValues = Saved(LoadedFromEmptyStore());
    for (const CKeyCase& c : AllKeys(defaults.m_defaultDirectory)) {
        SCOPED_TRACE(c.key);
        CMemorySettingsStore input;
        // The memory limit's default follows concListQuota: pin it.
        input.SetValue("JobMaxMemoryMB", defaultValues.at("JobMaxMemoryMB"));
        input.SetValue(c.key, c.otherText);
        CPreferences preferences;
        EXPECT_TRUE(LoadPreferences(preferences, input).empty());
        std::map<std::string, std::string> expected = defaultValues;
        expected[c.key] = c.otherText;
        EXPECT_EQ(Saved(preferences), expected);
    }
}

TEST(LoadPreferences, FieldsReadByTheCoreFollowTheirKeys)
{
    CMemorySettingsStore input;
    input.SetValue("EndOfLine", "2");
    input.SetValue("SectorShift", "12");
    input.SetValue("FileStyle", "0");
    input.SetValue("EyeOffset", "0.125");
    input.SetValue("ShowSettings3", "1099511627776");
    input.SetValue("dialog_buttons", "4");
    CPreferences preferences;
    EXPECT_TRUE(LoadPreferences(preferences, input).empty());
    EXPECT_EQ(preferences.m_dialogButtons, 4);
    EXPECT_EQ(preferences.m_endOfLine, 2);
    EXPECT_EQ(preferences.m_sectorShift, 12u);
    EXPECT_EQ(preferences.m_fileStyle, 0);
    EXPECT_EQ(preferences.m_eyeOffset, 0.125);
    EXPECT_EQ(preferences.m_showSettings, uint64_t{1} << 40);
}

TEST(LoadPreferences, InvalidValuesKeepDefaultsAndAreReported)
{
    struct Case
    {
        std::string key;
        std::string text;
    };
    const Case cases[] = {
        {"EndOfLine", "abc"},
        {"EndOfLine", "2x"},
        {"EndOfLine", " 2"},
        {"EndOfLine", ""},
        {"JobMaxDiskGB", "99999999999"},
        {"SectorShift", "-1"},
        {"QCDMask", "4294967296"},
        {"EyeOffset", "0,5"},
        {"EyeOffset", "nan"},
        {"EyeOffset", "1e999"},
        {"ShowSettings3", "0x68"},
        {"View", "perspective"},
        {"concListQuota", "many"},
    };
    const std::map<std::string, std::string> defaultValues = Saved(LoadedFromEmptyStore());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + "=" + c.text);
        CMemorySettingsStore input;
        input.SetValue(c.key, c.text);
        input.SetValue("Governor", "25"); // a good value beside it still loads
        CPreferences preferences;
        EXPECT_EQ(LoadPreferences(preferences, input), std::vector<std::string>{c.key});
        std::map<std::string, std::string> expected = defaultValues;
        expected["Governor"] = "25";
        EXPECT_EQ(Saved(preferences), expected);
    }
}

TEST(SavePreferences, ReportsAFailedSync)
{
    CFailingStore store;
    EXPECT_FALSE(SavePreferences(CPreferences(), store));
    EXPECT_EQ(store.Values().at("SectorShift"), "9"); // the values were still handed over
}

TEST(LoadPreferences, AnEmptyStoreGivesTheTableDefaults)
{
    CTempDir home;
    const CEnvironmentGuard homeGuard("HOME", home.Path().c_str());
    CPreferences preferences;
    const CMemorySettingsStore empty;
    EXPECT_TRUE(LoadPreferences(preferences, empty).empty());
    EXPECT_EQ(preferences.m_view, 1);
    EXPECT_EQ(preferences.m_animationRate, 30);
    EXPECT_EQ(preferences.m_csdOptions, 0x57u);
    EXPECT_EQ(preferences.m_qcdFilters, 1u);
    EXPECT_EQ(preferences.m_rdbFilters, 0x01000001u);
    EXPECT_EQ(preferences.m_qcdDirectoryMask, 0xFFFFFFFFu);
    EXPECT_EQ(preferences.m_showSettings, 0x00000068500C8048ull);
    EXPECT_EQ(preferences.m_sectorShift, 9u);
    EXPECT_EQ(preferences.m_concListQuota, OnlineProcessors());
    EXPECT_GE(preferences.m_jobMaxMemoryMB, 512u);
    EXPECT_EQ(preferences.m_jobMaxDiskGB, 5);
    EXPECT_EQ(preferences.m_defaultDirectory, home.Path());
    EXPECT_EQ(preferences.m_csdMskFile, "C:\\Program Files\\CSD\\csd\\as526be.msk");

    const CEnvironmentGuard noHome("HOME", nullptr);
    EXPECT_EQ(CPreferences().m_defaultDirectory, "/");
}

TEST(LoadPreferences, GovernorStaysWithinOneToThirty)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 1}, {"-7", 1}, {"1", 1}, {"15", 15}, {"30", 30}, {"31", 30}, {"2147483647", 30}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        CMemorySettingsStore input;
        input.SetValue("Governor", text);
        CPreferences preferences;
        EXPECT_TRUE(LoadPreferences(preferences, input).empty());
        EXPECT_EQ(preferences.m_animationRate, expected);
    }
}

TEST(LoadPreferences, ANegativeQuotaGivesTheSmallestLoadedMemoryLimit)
{
    CMemorySettingsStore input;
    input.SetValue("concListQuota", "-1");
    CPreferences preferences;
    EXPECT_TRUE(LoadPreferences(preferences, input).empty());
    EXPECT_EQ(preferences.m_jobMaxMemoryMB, 512u);
}

TEST(SavePreferences, NeverWritesTheDialogButtonOrder)
{
    CPreferences preferences;
    preferences.m_dialogButtons = 3;
    const std::map<std::string, std::string> values = Saved(preferences);
    EXPECT_EQ(values.count("dialog_buttons"), 0u);
    EXPECT_EQ(values.size(), 67u); // the 68 keys of the table but that one
}

// The archive retired the export address of the old default: a record holding
// it reads as the new default, any other stored address stays.
TEST(LoadPreferences, TheRetiredPdbAddressReadsAsTheNewDefault)
{
    const struct
    {
        std::string stored;
        std::string loaded;
    } cases[] = {
        {"https://www.rcsb.org/pdb/cgi/export.cgi/%s.pdb?format=PDB&pdbId=%s&compression=None",
         "https://files.rcsb.org/download/%s.pdb"},
        {"https://www.rcsb.org/pdb/cgi/export.cgi/%s.pdb?format=PDB&pdbId=%s",
         "https://www.rcsb.org/pdb/cgi/export.cgi/%s.pdb?format=PDB&pdbId=%s"},
        {"https://mirror.example.org/%s.pdb", "https://mirror.example.org/%s.pdb"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.stored);
        CMemorySettingsStore store;
        store.SetValue("PDBurl", test.stored);
        CPreferences preferences;
        EXPECT_TRUE(LoadPreferences(preferences, store).empty());
        EXPECT_EQ(preferences.m_pdbUrl, test.loaded);
    }
}

TEST(PreferencesText, Latin1FieldsHoldOneBytePerCharacterAndUtf8FieldsKeepTheirBytes)
{
    CMemorySettingsStore store;
    store.SetValue("CPUDirectory", "/tmp/caf\xC3\xA9");     // é
    store.SetValue("NMRurl", "/r/\xE2\x82\xAC|/s"); // the euro sign is not Latin-1
    store.SetValue("PDBurl", "\xC3\xBF\xC3");               // ÿ, then a cut-off sequence
    const std::string utf8Path = "/donn\xC3\xA9\x65s/\xE6\x97\xA5\xE6\x9C\xAC";
    store.SetValue("QCDPaths2", utf8Path);
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        CPreferences preferences;
        EXPECT_TRUE(LoadPreferences(preferences, store).empty());
        EXPECT_EQ(preferences.m_cpuDirectory, "/tmp/caf\xE9");
        EXPECT_EQ(preferences.m_nmrUrl, "/r/?|/s");
        EXPECT_EQ(preferences.m_pdbUrl, "\xFF?");
        EXPECT_EQ(preferences.m_databasePaths, utf8Path);
        ASSERT_TRUE(SavePreferences(preferences, store));
        EXPECT_EQ(store.Value("CPUDirectory"), "/tmp/caf\xC3\xA9");
        EXPECT_EQ(store.Value("QCDPaths2"), utf8Path);
    }
}

// The reaction list holds the UTF-8 of its paths; any number of starts (load,
// start-up correction) and saves give back the same bytes.
TEST(PreferencesText, TheReactionListKeepsItsBytesThroughEveryStartAndSave)
{
    const std::string paths = "/d/caf\xC3\xA9|/d/\xE6\x95\xB0\xE6\x8D\xAE\xE5\xBA\x93";
    CMemorySettingsStore store;
    CPreferences applied;
    applied.m_reactionPaths = paths;
    ASSERT_TRUE(SavePreferences(applied, store));
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        CPreferences preferences;
        EXPECT_TRUE(LoadPreferences(preferences, store).empty());
        std::vector<std::string> problems;
        ASSERT_TRUE(NormalizePathsAndJobLimits(preferences, store, problems));
        EXPECT_TRUE(problems.empty()) << problems.front();
        EXPECT_EQ(preferences.m_reactionPaths, paths);
        EXPECT_EQ(ReadDirectoryListText(store, "ReactionPaths2"), paths);
        ASSERT_TRUE(SavePreferences(preferences, store));
    }
}

// What earlier versions left in the store reads as they read it, but for a
// text only an earlier start-up correction wrote (the list's UTF-8 as
// text), which was lost before and now reads as its UTF-8.
TEST(PreferencesText, StoredReactionListsOfEarlierVersionsRead)
{
    struct Case
    {
        std::string stored;
        std::string loaded;
    };
    const Case cases[] = {
        {"/r|/s", "/r|/s"},
        // Latin-1 bytes, one character each
        {"/d/caf\xC3\xA9", "/d/caf\xE9"},
        // a UTF-8 path the Paths page gave, each byte one character
        {"/d/caf\xC3\x83\xC2\xA9", "/d/caf\xC3\xA9"},
        // UTF-8 written as text
        {"/d/\xE6\x95\xB0|/d/caf\xC3\xA9", "/d/\xE6\x95\xB0|/d/caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        CMemorySettingsStore store;
        store.SetValue("ReactionPaths2", c.stored);
        CPreferences preferences;
        EXPECT_TRUE(LoadPreferences(preferences, store).empty());
        EXPECT_EQ(preferences.m_reactionPaths, c.loaded);
        EXPECT_EQ(ReadDirectoryListText(store, "ReactionPaths2"), c.loaded);
    }
}

TEST(PreferencesText, DirectoryListTextsAreReadAndWrittenInTheirKeysForm)
{
    CMemorySettingsStore store;
    EXPECT_EQ(ReadDirectoryListText(store, "QCDPaths2"), std::nullopt);
    WriteDirectoryListText(store, "QCDPaths2", "/caf\xC3\xA9");
    WriteDirectoryListText(store, "ReactionPaths2", "/caf\xC3\xA9");
    EXPECT_EQ(store.Value("QCDPaths2"), "/caf\xC3\xA9");
    EXPECT_EQ(store.Value("ReactionPaths2"), "/caf\xC3\x83\xC2\xA9");
    EXPECT_EQ(ReadDirectoryListText(store, "ReactionPaths2"), "/caf\xC3\xA9");
    EXPECT_THROW(WriteDirectoryListText(store, "Directory", "/x"), std::invalid_argument);
    EXPECT_THROW((void)ReadDirectoryListText(store, "CPUDirectory"), std::invalid_argument);
}

TEST(CleanDirectoryList, CleansParsesAndDropsRepeats)
{
    const std::string bundle = GetBundlePath();
    struct Case
    {
        std::string text;
        std::string cleaned;
        std::optional<std::string> invalidEntry;
    };
    const Case cases[] = {
        {"/a|/b/|/a", "/a|/b", std::nullopt},
        {"./x", bundle + "/x", std::nullopt},
        {"/a|b|/c", "/a", "b"},
        {"./x|b", "./x", "b"},
        {"/a|/a|/b|/b", "/a|/b", std::nullopt},
        {"/a||/b", "/a", ""},
        {"/", "", std::nullopt},
        {"", "", std::nullopt},
        {"/b|/a|/b|/a|/c", "/b|/a|/c", std::nullopt},
        {" /a | /b ", "/a|/b", std::nullopt},
        {"/a|", "/a", std::nullopt},
        {"/a|/b:c|/d", "/a", "/b:c"},
        {"/a|  x y|/d", "/a", "x y"},
        {"./db|/db", bundle + "/db|/db", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CCleanedDirectoryList cleaned = CleanDirectoryListChecked(c.text);
        EXPECT_EQ(cleaned.m_list, c.cleaned);
        EXPECT_EQ(cleaned.m_invalidEntry, c.invalidEntry);
        EXPECT_EQ(CleanDirectoryList(c.text), c.cleaned);
    }
}

TEST(NormalizePathsAndJobLimits, RaisesLowJobLimitsAndStoresOnlyRaisedValues)
{
    CPreferences preferences;
    preferences.m_jobMaxMemoryMB = 100;
    preferences.m_concListQuota = 0;
    preferences.m_databasePaths = "/q|/q";
    CMemorySettingsStore store;
    std::vector<std::string> problems;
    ASSERT_TRUE(NormalizePathsAndJobLimits(preferences, store, problems));
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(preferences.m_jobMaxMemoryMB, 256u);
    EXPECT_EQ(preferences.m_concListQuota, 1);
    EXPECT_EQ(preferences.m_databasePaths, "/q");
    EXPECT_EQ(store.Value("JobMaxMemoryMB"), "256");
    EXPECT_EQ(store.Value("concListQuota"), "1");
    EXPECT_EQ(store.Value("QCDPaths2"), "/q");
    EXPECT_EQ(store.Value("ReactionPaths2"), "");

    preferences.m_jobMaxMemoryMB = 256; // the boundaries stay as they are
    preferences.m_concListQuota = 1;
    CMemorySettingsStore untouched;
    ASSERT_TRUE(NormalizePathsAndJobLimits(preferences, untouched, problems));
    EXPECT_EQ(untouched.Value("JobMaxMemoryMB"), std::nullopt);
    EXPECT_EQ(untouched.Value("concListQuota"), std::nullopt);
    EXPECT_EQ(preferences.m_jobMaxMemoryMB, 256u);
    EXPECT_EQ(preferences.m_concListQuota, 1);

    CFailingStore failing;
    EXPECT_FALSE(NormalizePathsAndJobLimits(preferences, failing, problems));
}

TEST(NormalizePathsAndJobLimits, AnUnparsedListIsUsedInPartButNeverShortenedInTheStore)
{
    CMemorySettingsStore store;
    store.SetValue("QCDPaths2", "/a|b|/c");
    store.SetValue("ReactionPaths2", "/r|/r|/s");
    CPreferences preferences;
    ASSERT_TRUE(LoadPreferences(preferences, store).empty());
    std::vector<std::string> problems;
    ASSERT_TRUE(NormalizePathsAndJobLimits(preferences, store, problems));
    EXPECT_EQ(problems,
              std::vector<std::string>{"Directory list \"QCDPaths2\" has an invalid entry: b"});
    EXPECT_EQ(preferences.m_databasePaths, "/a");
    EXPECT_EQ(store.Value("QCDPaths2"), "/a|b|/c");
    EXPECT_EQ(preferences.m_reactionPaths, "/r|/s");
    EXPECT_EQ(store.Value("ReactionPaths2"), "/r|/s");

    // Later saves keep the stored text until the user changes the list.
    ASSERT_TRUE(SavePreferences(preferences, store));
    EXPECT_EQ(store.Value("QCDPaths2"), "/a|b|/c");
    preferences.m_databasePaths = "/z";
    ASSERT_TRUE(SavePreferences(preferences, store));
    EXPECT_EQ(store.Value("QCDPaths2"), "/z");
}

TEST(NormalizePathsAndJobLimits, ALongInvalidEntryIsClippedInTheMessage)
{
    CPreferences preferences;
    preferences.m_reactionPaths = "/a|" + std::string(200, 'x');
    CMemorySettingsStore store;
    std::vector<std::string> problems;
    ASSERT_TRUE(NormalizePathsAndJobLimits(preferences, store, problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "Directory list \"ReactionPaths2\" has an invalid entry: " +
                               std::string(80, 'x') + "...");
    EXPECT_EQ(store.Value("ReactionPaths2"), std::nullopt);
}

TEST(DefaultJobMemoryMB, SharesMemoryLessTheReserveWithinThirtyTwoBits)
{
    struct Case
    {
        uint64_t bytes;
        int32_t quota;
        uint32_t megabytes;
    };
    const Case cases[] = {
        {2147483648ull, 2, 928},
        {2147483648ull, 0, 4294967295u},
        {2147483648ull, -1, 0},
        {100663296ull, 1, 0},           // all of it reserved
        {100663296ull + 1048575, 1, 0}, // truncated toward zero
        {8ull << 30, 1, 8096},          // above 4 GiB: no 32-bit wrap
        {UINT64_MAX, 1, 4294967295u},   // clamped
        {0, 0, 4294967295u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " / " + std::to_string(c.quota));
        EXPECT_EQ(DefaultJobMemoryMB(c.bytes, c.quota), c.megabytes);
    }
}

TEST(UrlForMessages, ShowsSchemeAndHostOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://user:secret@pdb.example.org:8443/get/%s?token=secret", "https://pdb.example.org"},
        {"http://secret@host/x", "http://host"},
        {"https://files.example.org", "https://files.example.org"},
        {"ftp://[::1]:21/secret", "ftp://[::1]"},
        {"https://a:b@c:d@host.example/", "https://host.example"},
        {"no address secret", "(address)"},
        {"://secret", "(address)"},
    };
    for (const auto& [url, shown] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(UrlForMessages(url), shown);
        EXPECT_EQ(UrlForMessages(url).find("secret"), std::string::npos);
    }
}
