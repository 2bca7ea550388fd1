#include "core/storage/PreferencesStore.h"

#include "core/storage/Preferences.h"
#include "core/storage/SettingsStore.h"

#include <cstdint>
#include <optional>
#include <variant>

namespace {

using Field =
    std::variant<std::string CPreferences::*, int32_t CPreferences::*, uint32_t CPreferences::*,
                 uint64_t CPreferences::*, double CPreferences::*>;

struct CKeyedField
{
    const char* key;
    Field field;
};

// Every preference with a settings key, in the record's order.
const CKeyedField kKeyedFields[] = {
    {"Directory", &CPreferences::m_defaultDirectory},
    {"CSDdirectory", &CPreferences::m_csdDirectory},
    {"CSDinv", &CPreferences::m_csdInvFile},
    {"CSDtcd", &CPreferences::m_csdTcdFile},
    {"CSDind", &CPreferences::m_csdIndFile},
    {"CSDmsk", &CPreferences::m_csdMskFile},
    {"QCDPaths2", &CPreferences::m_databasePaths},
    {"ReactionPaths2", &CPreferences::m_reactionPaths},
    {"CustomLibrary", &CPreferences::m_customLibrary},
    {"CustomSubstituent1", &CPreferences::m_customSubstituent1},
    {"CustomSubstituent2", &CPreferences::m_customSubstituent2},
    {"CustomSubstituent3", &CPreferences::m_customSubstituent3},
    {"CPUDirectory", &CPreferences::m_cpuDirectory},

    {"ClipboardResolution", &CPreferences::m_clipboardResolution},
    {"ToolbarStyle2", &CPreferences::m_toolbarStyle},
    {"ElementOverlay", &CPreferences::m_elementOverlay},
    {"Stereo", &CPreferences::m_stereo},
    {"ConfSelectRule2", &CPreferences::m_confSelectRule},
    {"EyeOffset", &CPreferences::m_eyeOffset},
    {"AutoGraphics", &CPreferences::m_autoGraphics},
    {"View", &CPreferences::m_view},
    {"Centering", &CPreferences::m_centering},

    {"JPEGQuality2", &CPreferences::m_jpegQuality},
    {"PrintVersion2", &CPreferences::m_printVersion},
    {"DynamicQuality", &CPreferences::m_dynamicQuality},
    {"Governor", &CPreferences::m_animationRate},
    {"GraphicResolution", &CPreferences::m_graphicResolution},
    {"ClassicBuilder", &CPreferences::m_classicBuilder},
    {"ClassicConstraints", &CPreferences::m_classicConstraints},
    {"SplitTubes", &CPreferences::m_splitTubes},
    {"AutoRevert", &CPreferences::m_autoRevert},
    {"PolarLimit2", &CPreferences::m_polarLimit},
    {"ExposedRadius", &CPreferences::m_exposedRadius},
    {"MaxLigandDist", &CPreferences::m_maxLigandDist},
    {"TestMode", &CPreferences::m_testMode},
    {"UseSSFile", &CPreferences::m_useSSFile},
    {"FileStyle", &CPreferences::m_fileStyle},
    {"EndOfLine", &CPreferences::m_endOfLine},
    {"BinaryPropArc", &CPreferences::m_binaryPropArc},
    {"LoadProperties", &CPreferences::m_loadProperties},
    {"ShowSettings3", &CPreferences::m_showSettings},
    {"CSDOptions", &CPreferences::m_csdOptions},
    {"QCDFilters2", &CPreferences::m_qcdFilters},
    {"QCDPostFilters", &CPreferences::m_qcdPostFilters},
    {"QCDMask", &CPreferences::m_qcdMask},
    {"QCDDirectoryMask", &CPreferences::m_qcdDirectoryMask},
    {"RDBFilters", &CPreferences::m_rdbFilters},
    {"RDBPostFilters", &CPreferences::m_rdbPostFilters},
    {"RDBMask", &CPreferences::m_rdbMask},
    {"RDBDirectoryMask", &CPreferences::m_rdbDirectoryMask},
    {"PDBPostFilters", &CPreferences::m_pdbPostFilters},
    {"PharmaOptions", &CPreferences::m_pharmaOptions},
    {"MDLOptions", &CPreferences::m_mdlOptions},
    {"Align", &CPreferences::m_alignOptions},
    {"Similarity", &CPreferences::m_similarityOptions},
    {"Substituent", &CPreferences::m_substituentOptions},
    {"PDBWaterFilter", &CPreferences::m_pdbWaterFilter},
    {"PDBurl", &CPreferences::m_pdbUrl},
    {"NMRurl", &CPreferences::m_nmrUrl},
    {"UVurl", &CPreferences::m_uvUrl},
    {"IRurl", &CPreferences::m_irUrl},
    {"SectorShift", &CPreferences::m_sectorShift},
    {"RemotePolling", &CPreferences::m_remotePolling},
    {"KeepVerbose", &CPreferences::m_keepVerbose},
    {"dialog_buttons", &CPreferences::m_dialogButtons},
    {"concListQuota", &CPreferences::m_concListQuota},
    {"JobMaxMemoryMB", &CPreferences::m_jobMaxMemoryMB},
    {"JobMaxDiskGB", &CPreferences::m_jobMaxDiskGB},
};

std::optional<std::string> ReadTyped(const CSettingsStore& store, const std::string& key,
                                     std::string*)
{
    return store.Value(key);
}
std::optional<int32_t> ReadTyped(const CSettingsStore& store, const std::string& key, int32_t*)
{
    return store.ReadInt(key);
}
std::optional<uint32_t> ReadTyped(const CSettingsStore& store, const std::string& key, uint32_t*)
{
    return store.ReadUInt(key);
}
std::optional<uint64_t> ReadTyped(const CSettingsStore& store, const std::string& key, uint64_t*)
{
    return store.ReadUInt64(key);
}
std::optional<double> ReadTyped(const CSettingsStore& store, const std::string& key, double*)
{
    return store.ReadDouble(key);
}

void WriteTyped(CSettingsStore& store, const std::string& key, const std::string& value)
{
    store.SetValue(key, value);
}
void WriteTyped(CSettingsStore& store, const std::string& key, int32_t value)
{
    store.WriteInt(key, value);
}
void WriteTyped(CSettingsStore& store, const std::string& key, uint32_t value)
{
    store.WriteUInt(key, value);
}
void WriteTyped(CSettingsStore& store, const std::string& key, uint64_t value)
{
    store.WriteUInt64(key, value);
}
void WriteTyped(CSettingsStore& store, const std::string& key, double value)
{
    store.WriteDouble(key, value);
}

} // namespace

std::vector<std::string> LoadPreferences(CPreferences& preferences, const CSettingsStore& store)
{
    std::vector<std::string> invalidKeys;
    for (const CKeyedField& entry : kKeyedFields) {
        const std::string key = entry.key;
        std::visit(
            [&](auto member) {
                auto& field = preferences.*member;
                if (auto value = ReadTyped(store, key, &field))
                    field = *value;
                else if (store.Value(key))
                    invalidKeys.push_back(key);
            },
            entry.field);
    }
    return invalidKeys;
}

bool SavePreferences(const CPreferences& preferences, CSettingsStore& store)
{
    for (const CKeyedField& entry : kKeyedFields) {
        std::visit([&](auto member) { WriteTyped(store, entry.key, preferences.*member); },
                   entry.field);
    }
    return store.Sync();
}
