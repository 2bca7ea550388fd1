#include "core/storage/PreferencesStore.h"

#include "core/storage/Preferences.h"
#include "core/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct CKeyCase
{
    std::string key;
    std::string defaultText; // as SavePreferences writes the default
    std::string otherText;   // a valid value different from the default
};

// Every settings key with its default, written out independently of the code.
std::vector<CKeyCase> AllKeys(const std::string& home)
{
    return {
        {"Directory", home, "/data/molecules"},
        {"CSDdirectory", "", "/opt/csd"},
        {"CSDinv", "C:\\Program Files\\CSD\\csd\\csd.inv", "/csd/a.inv"},
        {"CSDtcd", "C:\\Program Files\\CSD\\csd\\csd.tcd", "/csd/a.tcd"},
        {"CSDind", "C:\\Program Files\\CSD\\csd\\csd.ind", "/csd/a.ind"},
        {"CSDmsk", "C:\\Program Files\\CSD\\csd\\csd.msk", "/csd/a.msk"},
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
        {"Governor", "30", "60"},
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
        {"PDBurl",
         "https://www.rcsb.org/pdb/cgi/export.cgi/%s.pdb?format=PDB&pdbId=%s&compression=None",
         "https://pdb.example.org/%s?id=%s"},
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
        {"dialog_buttons", "0", "1"},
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
    preferences.m_endOfLine = 2; // a value set before loading stays too
    const CMemorySettingsStore empty;
    EXPECT_TRUE(LoadPreferences(preferences, empty).empty());
    CPreferences expected;
    expected.m_endOfLine = 2;
    EXPECT_EQ(Saved(preferences), Saved(expected));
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
    const std::map<std::string, std::string> defaultValues = Saved(defaults);
    for (const CKeyCase& c : AllKeys(defaults.m_defaultDirectory)) {
        SCOPED_TRACE(c.key);
        CMemorySettingsStore input;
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
    CPreferences preferences;
    EXPECT_TRUE(LoadPreferences(preferences, input).empty());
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
    };
    const CPreferences defaults;
    const std::map<std::string, std::string> defaultValues = Saved(defaults);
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
