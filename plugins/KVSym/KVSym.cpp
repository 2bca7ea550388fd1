/*
 * Offers C entry points for three jobs: finding a molecule's point group, fitting paired
 * coordinates onto each other, and matching a pharmacophore against another molecule's features.
 * The matching works through handles: getPharm stores the selected features, getCfdMatches
 * searches and keeps the ranked matches with them, getAlignRotx3 reads one match by index, and
 * releasePharm drops everything. That handle table is shared by all threads under one mutex; the
 * output callback has its own. Input records are raw bytes read at fixed offsets, and their
 * coordinates are checked to be finite before any fit.
 */
#include "KVSym.h"

#include "PointGroup.h"
#include "Superposition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#define KVSYM_EXPORT __attribute__((visibility("default")))

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the records are read as little-endian host values"
#endif

namespace {

constexpr int kMaxAtoms = 700;
// Size of the caller's group name field. A name that fills all 8 bytes has no terminating NUL,
// which is why a length is returned beside it.
constexpr int kNameSize = 8;
// Used for every point group search; the tolerance argument of symaxs_ is not read.
constexpr double kSymmetryTolerance = 0.01;
constexpr int kAlignRecordSize = 80;
constexpr int kPharmRecordSize = 52;
constexpr int kMaxRecords = 1 << 20;
// Every message buffer handed to this library must have this many bytes, as no size is passed with
// it.
constexpr int kMessageSize = 1024;
// Record kinds from this value up are treated as segments in alignCoords4.
constexpr int kSegmentKind = 200;
constexpr double kMatchedDistance = 1.5;
// Largest difference allowed between two corresponding feature distances while matches are being
// searched.
constexpr double kDistanceSlack = 1.5;
constexpr size_t kKeptMatches = 64;
// Limits the backtracking, whose number of assignments can grow exponentially with the number of
// features.
constexpr long kSearchNodes = 2000000;
// Set in feature masks. Kinds without it are plain values compared for equality.
constexpr uint32_t kKindBit = 0x80000000u;
// Contains kKindBit as well, so the feature test alone would let it through; getPharm excludes it
// by name.
constexpr uint32_t kExcludedVolume = 0xC0000000u;
constexpr uint32_t kDirEmpty = 0x80000080u;

SymOutputCallback g_output = nullptr;
// Guards g_output and is held while the callback runs. The callback must therefore not call
// SetAlignOutputCB or anything that logs, as the mutex is not recursive.
std::mutex g_outputMutex;

void Log(int printLevel, const std::string& text)
{
    if (printLevel < 2)
        return;
    std::lock_guard<std::mutex> lock(g_outputMutex);
    if (g_output != nullptr)
        g_output(text.c_str());
}

void SetMessage(char* pMessage, const std::string& text)
{
    if (pMessage != nullptr)
        std::snprintf(pMessage, kMessageSize, "%s", text.c_str());
}

bool Finite(const double* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

// Copies bytes instead of casting the pointer, because the fields need not be aligned: with
// 52-byte records the first coordinate of the second record lies at byte 60, which is no multiple
// of 8. T must be trivially copyable.
template <typename T> T ReadAt(const unsigned char* pRecord, size_t offset)
{
    T value;
    std::memcpy(&value, pRecord + offset, sizeof value);
    return value;
}

// ---- pharmacophores ----

struct CFeature
{
    uint32_t m_kind;
    int32_t m_attribute;
    double m_position[3];
    double m_radius;
    double m_second;
    // getPharm keeps only features marked 1 or 4; the matcher does not look at it.
    int32_t m_mark;
};

struct CPharmMatch
{
    // Mean overlap of the fitted pairs, from just above 0 up to 1 for an exact fit.
    double m_score;
    double m_rmsd;
    // Equals the number of pharmacophore features, since only complete assignments are scored.
    int m_count;
    // Result of the fit that moves the other molecule onto the pharmacophore.
    double m_transform[16];
};

struct CPharmacophore
{
    std::vector<CFeature> m_features;
    // Result of the latest search, best score first; getAlignRotx3 indexes into it.
    std::vector<CPharmMatch> m_matches;
};

// Protects the table, the features and matches inside it, and g_nextHandle.
std::mutex g_pharmMutex;
std::map<int, CPharmacophore> g_pharmacophores;
// Starts at 1 because getPharm returns 0 for failure. It only counts up, so a released handle is
// not handed out again.
int g_nextHandle = 1;

// Appends to out and stops at the first position that is not finite, leaving the earlier records
// in it; callers discard the vector on false. A count of 0 succeeds without touching the pointer.
bool ReadFeatures(int count, const void* pRecords, std::vector<CFeature>& out)
{
    const auto* pBytes = static_cast<const unsigned char*>(pRecords);
    for (int i = 0; i < count; ++i) {
        const unsigned char* pRecord = pBytes + static_cast<size_t>(i) * kPharmRecordSize;
        CFeature feature{};
        feature.m_kind = ReadAt<uint32_t>(pRecord, 0);
        feature.m_attribute = ReadAt<int32_t>(pRecord, 4);
        for (int k = 0; k < 3; ++k)
            feature.m_position[k] = ReadAt<double>(pRecord, 8 + 8 * k);
        feature.m_radius = ReadAt<double>(pRecord, 32);
        feature.m_second = ReadAt<double>(pRecord, 40);
        feature.m_mark = ReadAt<int32_t>(pRecord, 48);
        if (!Finite(feature.m_position, 3))
            return false;
        out.push_back(feature);
    }
    return true;
}

// Feature masks match when they share a bit besides kKindBit: HB_CENTER (0x80000011) fits
// HBA_CENTER (0x80000001), but HBA_CENTER does not fit HBD_CENTER (0x80000010). Masking the kind
// bit out matters, because otherwise any two features would match.
bool Compatible(uint32_t pharmKind, uint32_t otherKind)
{
    const bool pharmIsFeature = (pharmKind & kKindBit) != 0;
    const bool otherIsFeature = (otherKind & kKindBit) != 0;
    if (pharmIsFeature != otherIsFeature)
        return false;
    if (!pharmIsFeature)
        return pharmKind == otherKind;
    return (pharmKind & otherKind & ~kKindBit) != 0;
}

double Distance(const double* a, const double* b)
{
    const double dx = a[0] - b[0];
    const double dy = a[1] - b[1];
    const double dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Backtracking over assignments of the pharmacophore's features to the
// other molecule's records.
class CFeatureMatcher
{
public:
    // Keeps references to both vectors, so they must outlive the matcher and stay unchanged during
    // the search.
    CFeatureMatcher(const std::vector<CFeature>& pharm, const std::vector<CFeature>& other)
        : m_pharm(pharm), m_other(other), m_used(other.size(), false)
    {
    }

    // Meant for one call per object, as the node count and the matches are not reset. The stable
    // sort keeps matches of equal score in the order they were found, so repeated searches number
    // them alike.
    std::vector<CPharmMatch> Run()
    {
        Extend(0);
        std::stable_sort(m_matches.begin(), m_matches.end(),
                         [](const CPharmMatch& a, const CPharmMatch& b) { return a.m_score > b.m_score; });
        if (m_matches.size() > kKeptMatches)
            m_matches.resize(kKeptMatches);
        return m_matches;
    }

private:
    // Features 0 to i - 1 are already placed, feature k on record m_assigned[k]. Tries each free
    // record for feature i and goes one level deeper for each that fits.
    void Extend(size_t i)
    {
        // Once the budget is spent, each further call returns at once and the search unwinds.
        // Matches found up to then are kept, so a very large search returns the best of those, not
        // necessarily the best possible.
        if (++m_nodes > kSearchNodes)
            return;
        // Every feature needs a record of its own, so a molecule with fewer records than the
        // pharmacophore has features gives no match.
        if (i == m_pharm.size()) {
            Score();
            return;
        }
        for (size_t j = 0; j < m_other.size(); ++j) {
            if (m_used[j] || !Compatible(m_pharm[i].m_kind, m_other[j].m_kind) || !Consistent(i, j))
                continue;
            m_used[j] = true;
            m_assigned.push_back(j);
            Extend(i + 1);
            // Both marks are undone in reverse order, so the next candidate starts from the state
            // this level was entered with.
            m_assigned.pop_back();
            m_used[j] = false;
        }
    }

    // Compares distances within each molecule, which need no fit and so prune cheaply. Where two
    // features are 5.0 apart, records 6.4 apart pass (1.4) and records 6.6 apart fail (1.6). The
    // first feature has nothing to compare with and passes.
    bool Consistent(size_t i, size_t j) const
    {
        for (size_t k = 0; k < m_assigned.size(); ++k) {
            const double dp = Distance(m_pharm[i].m_position, m_pharm[k].m_position);
            const double dq = Distance(m_other[j].m_position, m_other[m_assigned[k]].m_position);
            if (std::fabs(dp - dq) > kDistanceSlack)
                return false;
        }
        return true;
    }

    void Score()
    {
        std::vector<CPointPair> pairs;
        for (size_t k = 0; k < m_assigned.size(); ++k) {
            CPointPair pair{};
            // The other molecule moves and the pharmacophore stays fixed; swapping the two would
            // invert the meaning of the stored transform.
            std::memcpy(pair.m_moving, m_other[m_assigned[k]].m_position, sizeof pair.m_moving);
            std::memcpy(pair.m_target, m_pharm[k].m_position, sizeof pair.m_target);
            pair.m_weight = 1.0;
            pairs.push_back(pair);
        }
        CSuperposition fit;
        // An assignment that cannot be superposed is dropped without ending the search.
        if (!Superpose(pairs, fit))
            return;
        // Each pair adds 1 at distance 0 and about 0.61 at distance 1. Deviations of 0, 1 and 1
        // give a score of about (1 + 0.61 + 0.61) / 3 = 0.74. The division relies on getPharm
        // refusing a pharmacophore without features.
        double overlap = 0.0;
        for (double d : fit.m_deviations)
            overlap += std::exp(-d * d / 2.0);
        CPharmMatch match{};
        match.m_score = overlap / static_cast<double>(pairs.size());
        match.m_rmsd = fit.m_rmsd;
        match.m_count = static_cast<int>(pairs.size());
        std::memcpy(match.m_transform, fit.m_transform, sizeof match.m_transform);
        m_matches.push_back(match);
    }

    const std::vector<CFeature>& m_pharm;
    const std::vector<CFeature>& m_other;
    std::vector<bool> m_used;
    std::vector<size_t> m_assigned;
    std::vector<CPharmMatch> m_matches;
    long m_nodes = 0;
};

// ---- feature type names ----

struct CTypeName
{
    const char* m_name;
    uint32_t m_mask;
};

// Some masks combine others: HB_CENTER has the bits of HBA_CENTER and HBD_CENTER, and HPHOBE
// covers the four HPHOBE_ entries. The masks are all different, so a lookup by exact mask finds
// one name.
constexpr CTypeName kTypeNames[] = {
    {"HPHOBE", 0x8000FF00},       {"HB_CENTER", 0x80000011},   {"HBA_CENTER", 0x80000001},
    {"HBA_LP", 0x80000002},       {"HBD_CENTER", 0x80000010},  {"HBD", 0x80000020},
    {"HBD_EMPTY", 0x80000040},    {"DIR_EMPTY", 0x80000080},   {"HPHOBE_GENERAL", 0x80000100},
    {"HPHOBE_HALOGEN", 0x80000200}, {"HPHOBE_ARYL", 0x80000400}, {"HPHOBE_RING", 0x80000800},
    {"RING_AROM", 0x80010000},    {"RING_EMPTY", 0x80020000},  {"POS", 0x80040000},
    {"NEG", 0x80080000},          {"EXCL_VOL", 0xC0000000},
};

} // namespace

extern "C" {

// Arguments come by pointer, in the Fortran manner. A refused call shows only as length 0. The
// centred coordinates, 3 per atom, and the axes are optional outputs.
KVSYM_EXPORT void symaxs_(int* pCount, int* pElements, double* pCoordinates, double* pCentred,
                          double* pAxes, char* pName, int* pLength, double* /*pTolerance*/,
                          int* /*pFirst*/, int* /*pSecond*/, int /*unused*/)
{
    if (pName == nullptr || pLength == nullptr)
        return;
    std::memset(pName, 0, kNameSize);
    *pLength = 0;
    if (pCount == nullptr || pElements == nullptr || pCoordinates == nullptr)
        return;
    const int count = *pCount;
    // The count is limited before it is multiplied, so 3 * count cannot overflow and the scan
    // stays within the stated atoms.
    if (count < 1 || count > kMaxAtoms || !Finite(pCoordinates, 3 * count))
        return;
    CPointGroupInput input;
    input.m_count = count;
    input.m_pElements = pElements;
    input.m_pCoordinates = pCoordinates;
    input.m_tolerance = kSymmetryTolerance;
    const CPointGroupResult result = FindPointGroup(input);
    const size_t length = std::min<size_t>(result.m_name.size(), kNameSize);
    std::memcpy(pName, result.m_name.data(), length);
    *pLength = static_cast<int>(length);
    if (pCentred != nullptr)
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k)
                pCentred[3 * i + k] = pCoordinates[3 * i + k] - result.m_centre[k];
    if (pAxes != nullptr)
        std::memcpy(pAxes, result.m_axes, sizeof result.m_axes);
}

KVSYM_EXPORT void prettygroup_(char* pName, int length)
{
    if (pName == nullptr || length <= 0)
        return;
    // The name may fill its field without a NUL, so the scan stops at the given length and at 8
    // bytes at the latest.
    const size_t size = std::min(static_cast<size_t>(length), static_cast<size_t>(kNameSize));
    const std::string pretty = PrettyGroupName(std::string(pName, strnlen(pName, size)));
    std::memcpy(pName, pretty.data(), pretty.size());
}

// Returns 0 on success, 1 for bad arguments or numbers and 2 when nothing is left to fit or the
// fit fails; outputs are written only on success. Mode 1 leaves segments out, mode 3 weights all
// records equally and mode 4 weights segments by their radius.
KVSYM_EXPORT int alignCoords4(int count, const void* pRecords, int recordSize, int mode,
                              double* pFirst, double* pSecond, double* pTransform, int* pMatched,
                              int printLevel)
{
    if (recordSize != kAlignRecordSize || count < 1 || count > kMaxRecords || pRecords == nullptr ||
        pFirst == nullptr || pSecond == nullptr || pTransform == nullptr || pMatched == nullptr ||
        (mode != 1 && mode != 3 && mode != 4))
        return 1;
    // Kept between calls: an alignment run makes many small fits.
    thread_local std::vector<CPointPair> pairs;
    // Runs parallel to pairs: entry i is the matching limit of pair i, so both must be filled
    // together.
    thread_local std::vector<double> reach;
    thread_local CSuperposition fit;
    pairs.clear();
    reach.clear();
    const auto* pBytes = static_cast<const unsigned char*>(pRecords);
    for (int i = 0; i < count; ++i) {
        const unsigned char* pRecord = pBytes + static_cast<size_t>(i) * kAlignRecordSize;
        const bool segment = ReadAt<int32_t>(pRecord, 0) >= kSegmentKind;
        const double radius = ReadAt<double>(pRecord, 56);
        CPointPair pair;
        std::memcpy(pair.m_target, pRecord + 8, sizeof pair.m_target);
        std::memcpy(pair.m_moving, pRecord + 32, sizeof pair.m_moving);
        // Checked before the mode 1 skip, so a bad number in a segment fails the call even where
        // that segment would not be used.
        if (!Finite(pair.m_target, 3) || !Finite(pair.m_moving, 3) || !std::isfinite(radius))
            return 1;
        if (mode == 1 && segment)
            continue;
        pair.m_weight = mode == 4 && segment ? radius : 1.0;
        pairs.push_back(pair);
        // A segment may be off by its radius, but the limit does not drop below 1.5: radius 2.0
        // gives 2.0 and radius 1.0 gives 1.5.
        reach.push_back(segment ? std::max(kMatchedDistance, radius) : kMatchedDistance);
    }
    if (pairs.empty() || !Superpose(pairs, fit))
        return 2;
    std::memcpy(pTransform, fit.m_transform, sizeof fit.m_transform);
    // Deviations are read in the order of the pairs. The first result then maps the rmsd into 0 to
    // 1, with 0 for an exact fit and 0.5 for an rmsd of 1; the second is the squared sum in mode 1
    // and the rmsd otherwise.
    int matched = 0;
    for (size_t i = 0; i < pairs.size(); ++i)
        if (fit.m_deviations[i] <= reach[i])
            ++matched;
    *pMatched = matched;
    *pFirst = fit.m_rmsd / (1.0 + fit.m_rmsd);
    *pSecond = mode == 1 ? fit.m_squaredSum : fit.m_rmsd;
    if (printLevel >= 2) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "alignCoords4: %zu records, mode %d, rmsd %.6f, matched %d\n", pairs.size(),
                      mode, fit.m_rmsd, matched);
        Log(printLevel, line);
    }
    return 0;
}

// Null turns the output off. Because Log calls under the same lock, the former callback is no
// longer running once this returns.
KVSYM_EXPORT void SetAlignOutputCB(SymOutputCallback callback)
{
    std::lock_guard<std::mutex> lock(g_outputMutex);
    g_output = callback;
}

// Returns a handle above 0 that the caller gives back through releasePharm, or 0 with a message.
KVSYM_EXPORT int getPharm(int count, const void* pRecords, int printLevel, char* pMessage)
{
    SetMessage(pMessage, "");
    if (count < 1 || count > kMaxRecords || pRecords == nullptr) {
        SetMessage(pMessage, "No pharmacophore records.");
        return 0;
    }
    std::vector<CFeature> records;
    if (!ReadFeatures(count, pRecords, records)) {
        SetMessage(pMessage, "Pharmacophore record with a coordinate that is not a number.");
        return 0;
    }
    CPharmacophore pharmacophore;
    // Keeps marked features only. Plain kinds and excluded volumes are dropped, though a bad
    // position in one of them has already failed the call.
    for (const CFeature& feature : records)
        if ((feature.m_mark == 1 || feature.m_mark == 4) && feature.m_kind != kExcludedVolume &&
            (feature.m_kind & kKindBit) != 0)
            pharmacophore.m_features.push_back(feature);
    if (pharmacophore.m_features.empty()) {
        SetMessage(pMessage, "No selected features in the pharmacophore.");
        return 0;
    }
    char line[96];
    std::snprintf(line, sizeof line, "getPharm: %zu features\n", pharmacophore.m_features.size());
    // Logged before g_pharmMutex is taken, so the callback does not run with the table locked.
    Log(printLevel, line);
    std::lock_guard<std::mutex> lock(g_pharmMutex);
    const int handle = g_nextHandle++;
    g_pharmacophores[handle] = std::move(pharmacophore);
    return handle;
}

// Returns 0 with matches, 1 for bad arguments, 2 for an unknown handle and 8 when nothing matches.
// Results stay with the handle, so threads sharing one overwrite each other's matches.
KVSYM_EXPORT int getCfdMatches(int pharmacophore, int count, const void* pRecords, int /*reserved*/,
                               int direction, int /*reserved2*/, int* pMatchCount, char* pMessage)
{
    SetMessage(pMessage, "");
    if (pMatchCount == nullptr || count < 0 || count > kMaxRecords ||
        (count > 0 && pRecords == nullptr)) {
        SetMessage(pMessage, "Bad match arguments.");
        return 1;
    }
    *pMatchCount = 0;
    std::vector<CFeature> other;
    if (!ReadFeatures(count, pRecords, other)) {
        SetMessage(pMessage, "Match record with a coordinate that is not a number.");
        return 1;
    }
    // Drops only records whose kind is exactly DIR_EMPTY; a mask that combines this bit with
    // others stays.
    if (direction != 0)
        other.erase(std::remove_if(other.begin(), other.end(),
                                   [](const CFeature& f) { return f.m_kind == kDirEmpty; }),
                    other.end());
    // Held through the whole search, since the matcher refers to the stored features and
    // releasePharm could otherwise delete them meanwhile. Other handle calls wait that long.
    std::lock_guard<std::mutex> lock(g_pharmMutex);
    const auto found = g_pharmacophores.find(pharmacophore);
    if (found == g_pharmacophores.end()) {
        SetMessage(pMessage, "Unknown pharmacophore.");
        return 2;
    }
    CFeatureMatcher matcher(found->second.m_features, other);
    // Replaces the former matches even when none are found, so indexes from an earlier search no
    // longer apply.
    found->second.m_matches = matcher.Run();
    *pMatchCount = static_cast<int>(found->second.m_matches.size());
    if (found->second.m_matches.empty()) {
        SetMessage(pMessage, "No match.");
        return 8;
    }
    return 0;
}

// Index 0 is the best match, and valid indexes end below the count from getCfdMatches. Each output
// may be null. Returns 1 for an unknown handle or index and then writes nothing.
KVSYM_EXPORT int getAlignRotx3(int pharmacophore, int index, double* pScore, double* pSecond,
                               int* pCount, double* pTransform, double* /*pCoordinates*/,
                               double* pFurther, int* pFlag)
{
    std::lock_guard<std::mutex> lock(g_pharmMutex);
    const auto found = g_pharmacophores.find(pharmacophore);
    if (found == g_pharmacophores.end() || index < 0 ||
        static_cast<size_t>(index) >= found->second.m_matches.size())
        return 1;
    // The reference is good only under the lock, so the values are copied out before returning.
    const CPharmMatch& match = found->second.m_matches[static_cast<size_t>(index)];
    if (pScore != nullptr)
        *pScore = match.m_score;
    if (pSecond != nullptr)
        *pSecond = match.m_rmsd;
    if (pCount != nullptr)
        *pCount = match.m_count;
    if (pTransform != nullptr)
        std::memcpy(pTransform, match.m_transform, sizeof match.m_transform);
    if (pFurther != nullptr)
        *pFurther = static_cast<double>(found->second.m_features.size());
    if (pFlag != nullptr)
        *pFlag = 0;
    return 0;
}

// Removes the matches along with the features; an unknown or already released handle has no
// effect.
KVSYM_EXPORT void releasePharm(int pharmacophore)
{
    std::lock_guard<std::mutex> lock(g_pharmMutex);
    g_pharmacophores.erase(pharmacophore);
}

// Case matters in the comparison. No entry has mask 0, so 0 clearly means a null or unknown name.
KVSYM_EXPORT unsigned int getCFDcode(const char* pText)
{
    if (pText == nullptr)
        return 0;
    for (const CTypeName& entry : kTypeNames)
        if (std::strcmp(entry.m_name, pText) == 0)
            return entry.m_mask;
    return 0;
}

KVSYM_EXPORT int getCFDstring(unsigned int mask, char* pBuffer, int size)
{
    if (pBuffer == nullptr || size <= 0)
        return 1;
    for (const CTypeName& entry : kTypeNames)
        if (entry.m_mask == mask) {
            std::snprintf(pBuffer, static_cast<size_t>(size), "%s", entry.m_name);
            return 0;
        }
    // A mask without a name of its own is written in hexadecimal, such as 0x80000003. getCFDcode
    // does not read that form back and returns 0 for it.
    std::snprintf(pBuffer, static_cast<size_t>(size), "0x%08x", mask);
    return 0;
}
}
