/*
 * Moves the preferences record to and from the settings store through one table of keys and record
 * members. LoadPreferences and SavePreferences walk that table, and std::visit picks the
 * conversion that fits the member's type. NormalizePathsAndJobLimits works on a loaded record: it
 * corrects the job limits and directory lists, writes the corrections back and notes lists with an
 * invalid entry in m_unparsedDirectoryLists. SavePreferences reads those notes to decide which
 * stored lists to leave alone. The remaining functions serve single directory lists, the default
 * job memory and addresses shown in messages.
 */
#include "core/storage/PreferencesStore.h"

#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/SettingsStore.h"
#include "core/storage/StoragePath.h"
#include "platform/MachineResources.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace {

// A text field that holds Latin-1 bytes: each byte is one character in the store.
struct CLatin1Field
{
    // The wrapper gives the variant a type of its own, so that the visitors can tell this text
    // from a plain string member and convert it.
    std::string CPreferences::*member;
};

// A text field of any bytes (the reaction-database list, whose paths the
// Paths page gives in UTF-8) kept in the Latin-1 form, each byte one
// character, so that every byte comes back as it was and texts stored by
// earlier versions read as before.  A stored text with a character beyond
// Latin-1 cannot be in that form: an earlier start wrote the list's UTF-8 as
// text, and it is read as UTF-8.
struct CByteTextField
{
    std::string CPreferences::*member;
};

using Field = std::variant<std::string CPreferences::*, CLatin1Field, CByteTextField,
                           int32_t CPreferences::*, uint32_t CPreferences::*,
                           uint64_t CPreferences::*, double CPreferences::*>;

// One row of the table. The field is a pointer to member, not to an object, so the same row serves
// the program's record and the scratch records used for single lists.
struct CKeyedField
{
    const char* key;
    Field field;
};

// Named because SavePreferences treats this key apart from the others.
constexpr const char* kDialogButtonsKey = "dialog_buttons";
// The keys of the two directory lists; DirectoryListEntry accepts no others.
constexpr const char* kDatabasePathsKey = "QCDPaths2";
constexpr const char* kReactionPathsKey = "ReactionPaths2";
// Bounds of m_animationRate after a load: a stored 0 becomes 1 and a stored 60 becomes 30.
constexpr int32_t kMinGovernor = 1;
constexpr int32_t kMaxGovernor = 30;
// Floor of the computed default only. A stored limit is held to kMinJobMemoryMB by
// NormalizePathsAndJobLimits instead, so a stored 300 stays 300 while a computed 300 becomes 512.
constexpr uint32_t kMinLoadedJobMemoryMB = 512;
constexpr uint32_t kMinJobMemoryMB = 256;
constexpr int32_t kDefaultJobMaxDiskGB = 5;

// Every preference with a settings key, in the order the load and the save
// visit them ("JobMaxMemoryMB" after "concListQuota", whose value its default uses).
const CKeyedField kKeyedFields[] = {
    {"Stereo", &CPreferences::m_stereo},
    {"ConfSelectRule2", &CPreferences::m_confSelectRule},
    {"EyeOffset", &CPreferences::m_eyeOffset},
    {"View", &CPreferences::m_view},
    {"Centering", &CPreferences::m_centering},
    {"ElementOverlay", &CPreferences::m_elementOverlay},
    {"AutoGraphics", &CPreferences::m_autoGraphics},
    {"ToolbarStyle2", &CPreferences::m_toolbarStyle},
    {"ClipboardResolution", &CPreferences::m_clipboardResolution},
    {"JPEGQuality2", &CPreferences::m_jpegQuality},
    {"PrintVersion2", &CPreferences::m_printVersion},
    {"DynamicQuality", &CPreferences::m_dynamicQuality},
    {"GraphicResolution", &CPreferences::m_graphicResolution},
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
    {"ClassicBuilder", &CPreferences::m_classicBuilder},
    {"ClassicConstraints", &CPreferences::m_classicConstraints},
    {"SplitTubes", &CPreferences::m_splitTubes},
    {"AutoRevert", &CPreferences::m_autoRevert},
    {"SectorShift", &CPreferences::m_sectorShift},
    {"RemotePolling", &CPreferences::m_remotePolling},
    {"CSDOptions", &CPreferences::m_csdOptions},
    {"Governor", &CPreferences::m_animationRate},
    {"Substituent", &CPreferences::m_substituentOptions},
    {"PDBWaterFilter", &CPreferences::m_pdbWaterFilter},
    {"CSDdirectory", &CPreferences::m_csdDirectory},
    {"CSDmsk", &CPreferences::m_csdMskFile},
    {"CSDtcd", &CPreferences::m_csdTcdFile},
    {"CSDind", &CPreferences::m_csdIndFile},
    {"CSDinv", &CPreferences::m_csdInvFile},
    {kReactionPathsKey, CByteTextField{&CPreferences::m_reactionPaths}},
    {"CPUDirectory", CLatin1Field{&CPreferences::m_cpuDirectory}},
    {kDatabasePathsKey, &CPreferences::m_databasePaths},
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
    {"Align", &CPreferences::m_alignOptions},
    {"Similarity", &CPreferences::m_similarityOptions},
    {"MDLOptions", &CPreferences::m_mdlOptions},
    {"PDBurl", CLatin1Field{&CPreferences::m_pdbUrl}},
    {"NMRurl", CLatin1Field{&CPreferences::m_nmrUrl}},
    {"UVurl", CLatin1Field{&CPreferences::m_uvUrl}},
    {"IRurl", CLatin1Field{&CPreferences::m_irUrl}},
    {"Directory", &CPreferences::m_defaultDirectory},
    {"CustomLibrary", &CPreferences::m_customLibrary},
    {"CustomSubstituent1", &CPreferences::m_customSubstituent1},
    {"CustomSubstituent2", &CPreferences::m_customSubstituent2},
    {"CustomSubstituent3", &CPreferences::m_customSubstituent3},
    {"KeepVerbose", &CPreferences::m_keepVerbose},
    {kDialogButtonsKey, &CPreferences::m_dialogButtons},
    {"concListQuota", &CPreferences::m_concListQuota},
    {"JobMaxMemoryMB", &CPreferences::m_jobMaxMemoryMB},
    {"JobMaxDiskGB", &CPreferences::m_jobMaxDiskGB},
};

std::string Latin1ToUtf8(const std::string& latin1)
{
    std::string utf8;
    utf8.reserve(latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            // A byte from 0x80 up becomes two: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

// One byte per character; a character beyond Latin-1 or a byte that starts no
// valid sequence becomes "?".
std::string Utf8ToLatin1(const std::string& utf8)
{
    std::string latin1;
    latin1.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The length stays 1 for ASCII and for bytes that cannot lead a sequence: 0x80 to 0xC1 and
        // 0xF5 to 0xFF.
        size_t length = 1;
        if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        else if (lead >= 0xE0)
            length = lead <= 0xEF ? 3 : 1;
        else if (lead >= 0xC2)
            length = 2;
        // Counts the bytes that really belong to the sequence, so a broken one gives up only those
        // and the next character survives: 0xE2 0x82 0x41 yields one "?" and then "A". Starting at
        // 1 also makes the outer loop advance on malformed input.
        size_t continuation = 1;
        while (continuation < length && i + continuation < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + continuation]) & 0xC0) == 0x80)
            ++continuation;
        // The reverse of Latin1ToUtf8: 0xC3 0xA9 gives (3 << 6) | 0x29, which is 0xE9.
        if (lead < 0x80)
            latin1 += static_cast<char>(lead);
        else if (length == 2 && continuation == 2)
            latin1 += static_cast<char>(((lead & 0x1F) << 6) |
                                        (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
        else
            latin1 += '?';
        i += continuation;
    }
    return latin1;
}

// The bytes of a text stored in the Latin-1 form, or the text itself when it
// holds a character beyond Latin-1.
std::string BytesFromStoredText(const std::string& utf8)
{
    std::string latin1 = Utf8ToLatin1(utf8);
    // The round trip is the test: 0xC3 0xA9 becomes 0xE9 and back again, so the byte 0xE9 is
    // returned, while 0xE2 0x82 0xAC becomes "?", does not come back the same and is returned as
    // stored.
    return Latin1ToUtf8(latin1) == utf8 ? latin1 : utf8;
}

// The ReadTyped overloads are chosen by the type of the unnamed pointer, which LoadField passes as
// the address of the field; it is not read. A new number type in Field needs an overload here and
// one of WriteTyped.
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

// The WriteTyped overloads are chosen by the type of the value itself, so a member's declared type
// decides how its setting is stored.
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

constexpr const char* kRetiredPdbUrl =
    "https://www.rcsb.org/pdb/cgi/export.cgi/%s.pdb?format=PDB&pdbId=%s&compression=None";

// Reads one key into its field; false when the key holds a value the field
// cannot take (the field then stays as it was).
bool LoadField(CPreferences& preferences, const CSettingsStore& store, const CKeyedField& entry)
{
    // The readers return an optional, and the field is assigned only when there is a value, so an
    // absent key keeps the default already in the record.
    const std::string key = entry.key;
    bool valid = true;
    std::visit(
        [&](auto member) {
            if constexpr (std::is_same_v<decltype(member), CLatin1Field>) {
                if (std::optional<std::string> text = store.Value(key))
                    preferences.*(member.member) = Utf8ToLatin1(*text);
            } else if constexpr (std::is_same_v<decltype(member), CByteTextField>) {
                if (std::optional<std::string> text = store.Value(key))
                    preferences.*(member.member) = BytesFromStoredText(*text);
            } else {
                auto& field = preferences.*member;
                // No value can mean an absent key or a text that is not a number of this type. The
                // second lookup tells them apart, and only the latter is reported as invalid.
                if (auto value = ReadTyped(store, key, &field))
                    field = *value;
                else if (store.Value(key))
                    valid = false;
            }
        },
        entry.field);
    return valid;
}

void SaveField(const CPreferences& preferences, CSettingsStore& store, const CKeyedField& entry)
{
    std::visit(
        [&](auto member) {
            // Both byte forms are written alike, one character per byte; they differ only in how
            // LoadField reads them back.
            if constexpr (std::is_same_v<decltype(member), CLatin1Field> ||
                          std::is_same_v<decltype(member), CByteTextField>)
                store.SetValue(entry.key, Latin1ToUtf8(preferences.*(member.member)));
            else
                WriteTyped(store, entry.key, preferences.*member);
        },
        entry.field);
}

// The member of a directory-list field, plain or in bytes.
std::string CPreferences::*TextMember(const CKeyedField& entry)
{
    if (const auto* pBytes = std::get_if<CByteTextField>(&entry.field))
        return pBytes->member;
    // Throws std::bad_variant_access for a field of another kind, so callers must first know that
    // the entry is a directory list.
    return std::get<std::string CPreferences::*>(entry.field);
}

const std::string& TextField(const CPreferences& preferences, const CKeyedField& entry)
{
    return preferences.*TextMember(entry);
}

const CKeyedField& DirectoryListEntry(std::string_view key)
{
    const auto* pEntry = std::find_if(std::begin(kKeyedFields), std::end(kKeyedFields),
                                      [&](const CKeyedField& entry) { return entry.key == key; });
    // The key must be one of the two lists as well as in the table; otherwise TextMember could be
    // handed a number field.
    if (pEntry == std::end(kKeyedFields) || (key != kDatabasePathsKey && key != kReactionPathsKey))
        throw std::invalid_argument("not a directory list: " + std::string(key));
    return *pEntry;
}

// The three job limits default to values of this machine rather than to the
// record's initial value.
void SetComputedDefault(CPreferences& preferences, const std::string& key)
{
    // Keys other than these three fall through unchanged and keep the value the record already
    // has.
    if (key == "concListQuota") {
        // A count below 1 is taken as one processor, so the quota computed here is at least 1 and
        // gives DefaultJobMemoryMB a usable divisor.
        const long processors = ProcessorCount();
        preferences.m_concListQuota =
            processors < 1 ? 1
                           : static_cast<int32_t>(
                                 std::min<long>(processors, std::numeric_limits<int32_t>::max()));
    } else if (key == "JobMaxMemoryMB") {
        // Uses the quota already loaded into the record, so a stored "concListQuota" changes this
        // default too.
        preferences.m_jobMaxMemoryMB =
            std::max(DefaultJobMemoryMB(PhysicalMemoryBytes(), preferences.m_concListQuota),
                     kMinLoadedJobMemoryMB);
    } else if (key == "JobMaxDiskGB") {
        preferences.m_jobMaxDiskGB = kDefaultJobMaxDiskGB;
    }
}

// The first entry of a directory list that ParseDirectoryList refuses: one
// that does not begin with "/" or "." after blanks (an empty one between two
// "|" included) or that holds one of :*?"<>.
std::string FirstInvalidEntry(std::string_view text)
{
    const std::string_view blanks = " \t\r\n";
    // Trims the whole text first, so that blanks or line ends around the list are not taken for
    // part of an entry.
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    size_t start = 0;
    // "<=" lets the loop visit the empty piece after a trailing "|": in "/a|" that piece is the
    // last one and is accepted, while the empty middle piece of "/a||/b" is returned as invalid.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('|', start), text.size());
        const std::string_view entry = text.substr(start, end - start);
        const size_t begin = entry.find_first_not_of(" \t");
        const bool last = end == text.size();
        if (begin == std::string_view::npos) {
            if (!last)
                return std::string(entry);
        } else if ((entry[begin] != '/' && entry[begin] != '.') ||
                   entry.find_first_of(":*?\"<>") != std::string_view::npos) {
            return std::string(entry.substr(begin));
        }
        start = end + 1;
    }
    return {};
}

std::string JoinWithoutRepeats(const std::vector<std::string>& paths)
{
    // The set only answers whether a path was seen; the order comes from the input. "/a|/b|/a"
    // gives "/a|/b", and paths that differ in a single character both stay.
    std::set<std::string> seen;
    std::string list;
    for (const std::string& path : paths) {
        if (!seen.insert(path).second)
            continue;
        if (!list.empty())
            list += '|';
        list += path;
    }
    return list;
}

// Cleans one list of the record and writes it, or, when its stored text has an
// invalid entry, keeps the valid part in use and leaves the store alone.
void NormalizeDirectoryList(CPreferences& preferences, CSettingsStore& store, const char* key,
                            std::string& list, std::vector<std::string>& problems)
{
    const CCleanedDirectoryList cleaned = CleanDirectoryListChecked(list);
    // The record takes the cleaned list in both cases; only the store is treated differently
    // below.
    list = cleaned.m_list;
    if (cleaned.m_invalidEntry) {
        // Holds the list exactly as the record now has it, because SavePreferences compares the
        // two. Once the list is edited they differ, and the new text is saved.
        preferences.m_unparsedDirectoryLists[key] = list;
        constexpr size_t kShownLength = 80;
        // Cut so that a long faulty text does not flood the message; an entry of exactly 80 bytes
        // is shown whole and without the dots.
        std::string entry = cleaned.m_invalidEntry->substr(0, kShownLength);
        if (cleaned.m_invalidEntry->size() > kShownLength)
            entry += "...";
        problems.push_back(std::string("Directory list \"") + key +
                           "\" has an invalid entry: " + entry);
        return;
    }
    // A note from an earlier call would otherwise keep SavePreferences from writing a list that
    // now parses.
    preferences.m_unparsedDirectoryLists.erase(key);
    WriteDirectoryListText(store, key, list);
}

} // namespace

// Fills the record from the store and returns the keys whose stored values could not be read.
// Those fields keep their defaults, and the load goes on with the next key, so one bad value does
// not cost the others.
std::vector<std::string> LoadPreferences(CPreferences& preferences, const CSettingsStore& store)
{
    std::vector<std::string> invalidKeys;
    for (const CKeyedField& entry : kKeyedFields) {
        // Comes before the read, so that a stored value replaces the machine's default and an
        // absent key leaves it in place.
        SetComputedDefault(preferences, entry.key);
        if (!LoadField(preferences, store, entry)) {
            invalidKeys.push_back(entry.key);
            SetComputedDefault(preferences, entry.key);
        }
    }
    // The archive retired the export address that was once the default; a
    // record still holding it would fail every retrieval.
    if (preferences.m_pdbUrl == kRetiredPdbUrl)
        preferences.m_pdbUrl = CPreferences().m_pdbUrl;
    // The animation period divides by it.
    preferences.m_animationRate =
        std::clamp(preferences.m_animationRate, kMinGovernor, kMaxGovernor);
    return invalidKeys;
}

bool SavePreferences(const CPreferences& preferences, CSettingsStore& store)
{
    for (const CKeyedField& entry : kKeyedFields) {
        const std::string key = entry.key;
        // This key is loaded with the others but not written here, so a save leaves its stored
        // value as it is.
        if (key == kDialogButtonsKey)
            continue;
        // The note is looked up first because TextField throws for number fields; notes exist only
        // for directory lists, so the comparison is reached for those alone.
        const auto held = preferences.m_unparsedDirectoryLists.find(key);
        if (held != preferences.m_unparsedDirectoryLists.end() &&
            TextField(preferences, entry) == held->second)
            continue;
        SaveField(preferences, store, entry);
    }
    // The result is that of the final Sync; the single writes before it report nothing here.
    return store.Sync();
}

CCleanedDirectoryList CleanDirectoryListChecked(std::string_view text)
{
    std::vector<std::string> paths;
    // Needed by ParseDirectoryList but dropped on return; the caller learns of a fault through
    // m_invalidEntry instead.
    CMsgStack messages;
    CCleanedDirectoryList cleaned;
    // m_invalidEntry is set whenever the parse fails, even if the offending entry is empty, so
    // test whether it is present and not whether it has text.
    if (!ParseDirectoryList(text, paths, messages, true))
        cleaned.m_invalidEntry = FirstInvalidEntry(text);
    cleaned.m_list = JoinWithoutRepeats(paths);
    return cleaned;
}

std::string CleanDirectoryList(std::string_view text)
{
    // Gives up the report of an invalid entry; a caller that must know about one needs
    // CleanDirectoryListChecked.
    return CleanDirectoryListChecked(text).m_list;
}

// Run this after LoadPreferences, since it judges the values in the record. Each corrected limit
// goes into the record and the store together, so that both agree without a full save. Faulty
// lists are appended to problems, which is not emptied first.
bool NormalizePathsAndJobLimits(CPreferences& preferences, CSettingsStore& store,
                                std::vector<std::string>& problems)
{
    // DefaultJobMemoryMB divides by the quota, and at least one job list has to be able to run.
    if (preferences.m_concListQuota < 1) {
        preferences.m_concListQuota = 1;
        store.WriteInt("concListQuota", 1);
    }
    if (preferences.m_jobMaxMemoryMB < kMinJobMemoryMB) {
        preferences.m_jobMaxMemoryMB = kMinJobMemoryMB;
        store.WriteUInt("JobMaxMemoryMB", kMinJobMemoryMB);
    }
    // Both lists are handled independently: a fault in one does not stop the other from being
    // cleaned and written.
    NormalizeDirectoryList(preferences, store, kDatabasePathsKey, preferences.m_databasePaths,
                           problems);
    NormalizeDirectoryList(preferences, store, kReactionPathsKey, preferences.m_reactionPaths,
                           problems);
    return store.Sync();
}

// An equal share of the memory for each job list, less a fixed reserve. With 8 GiB and a quota of
// 2, the share is 4096 MB and the result 4000.
uint32_t DefaultJobMemoryMB(uint64_t physicalMemoryBytes, int32_t concListQuota)
{
    constexpr double kReservedBytes = 100663296.0; // 96 MiB
    constexpr double kBytesPerMB = 1048576.0;
    constexpr double kMax = std::numeric_limits<uint32_t>::max();
    if (concListQuota == 0) // an unbounded share
        return std::numeric_limits<uint32_t>::max();
    // Computed in double, so that a share smaller than the reserve turns negative and gives 0
    // below, where unsigned arithmetic would wrap to a huge limit.
    const double share = static_cast<double>(physicalMemoryBytes) / concListQuota;
    const double megabytes = (share - kReservedBytes) / kBytesPerMB;
    if (megabytes <= 0.0)
        return 0;
    // Capped before the cast, because converting a double beyond the range of uint32_t is
    // undefined.
    if (megabytes >= kMax)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(megabytes);
}

uint32_t DefaultJobMemoryMB()
{
    // Takes the quota from the program-wide record. The floor of 512 that a load applies is not
    // applied here, so the result can be 0.
    return DefaultJobMemoryMB(PhysicalMemoryBytes(), GetPreferences().m_concListQuota);
}

// Reduces an address to scheme and host, so that user names, passwords, paths and queries do not
// end up in a message.
std::string UrlForMessages(std::string_view url)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        return "(address)";
    const size_t authorityStart = schemeEnd + 3;
    std::string_view authority = url.substr(authorityStart);
    // Cut at the path, query or fragment before looking for "@", since one that occurs later in
    // the address does not end the user part.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // The last "@" counts, as a password may itself contain one: "user:p@w@host:8080" leaves
    // "host:8080", and the port goes below.
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority = authority.substr(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        // Colons inside the brackets belong to the host, so the cut is at "]". Without a closing
        // bracket npos + 1 wraps to 0 and the host is left empty.
        authority = authority.substr(0, authority.find(']') + 1);
    } else {
        authority = authority.substr(0, authority.find(':'));
    }
    return std::string(url.substr(0, schemeEnd)) + "://" + std::string(authority);
}

std::optional<std::string> ReadDirectoryListText(const CSettingsStore& store, std::string_view key)
{
    // A scratch record lets LoadField apply the conversion of this key without touching the
    // program's preferences.
    CPreferences record;
    const CKeyedField& entry = DirectoryListEntry(key);
    // Keeps an absent key apart from a stored empty list, which is returned as an empty string.
    if (!store.Value(entry.key))
        return std::nullopt;
    (void)LoadField(record, store, entry);
    return TextField(record, entry);
}

void WriteDirectoryListText(CSettingsStore& store, std::string_view key, const std::string& text)
{
    CPreferences record;
    const CKeyedField& entry = DirectoryListEntry(key);
    // Passing the text through a scratch record and SaveField stores it in the same form as a full
    // save, so ReadDirectoryListText and LoadPreferences can read it back. Nothing is synced here;
    // that is left to the caller.
    record.*TextMember(entry) = text;
    SaveField(record, store, entry);
}
