/*
 * Passes structures and feature lists to the functions of a loaded symmetry library and brings
 * back point groups, matches and transforms. PointGroup and AlignCoordinates keep nothing between
 * calls. The pharmacophore calls share a handle, a match count and a message buffer, and run in
 * the order Begin, Build, Match, GetAlignRotation, End. Begin takes a lock for the calling thread
 * and End gives it back, so both belong on the same thread.
 */
#include "core/tools/SymLibrary.h"

#include "core/model/CFDList.h"
#include "core/model/CFDTypes.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/storage/MsgStack.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr const char* kSourceFile = "VUZovu/SymLibrary";
constexpr int kMaxSymmetryAtoms = 700;
constexpr int kGroupNameSize = 8;
constexpr double kSymmetryTolerance = 1e-05;
constexpr int kPharmRecordSize = 52;
constexpr int kNoFeatures = 64;
constexpr uint32_t kDirEmptyKind = 0x80000080u;

// One 52-byte little-endian pharmacophore record.
void PutRecord(unsigned char* pRecord, uint32_t kind, int32_t attribute, const double* pPosition,
               double radius, double secondValue, int32_t mark)
{
    // The fields take 4 + 4 + 24 + 8 + 8 + 4 = 52 bytes without padding. As 52 is no multiple of
    // 8, the doubles of the second record start at byte 60, which is not aligned for them; memcpy
    // copies them without needing alignment.
    std::memcpy(pRecord, &kind, 4);
    std::memcpy(pRecord + 4, &attribute, 4);
    std::memcpy(pRecord + 8, pPosition, 24);
    std::memcpy(pRecord + 32, &radius, 8);
    std::memcpy(pRecord + 40, &secondValue, 8);
    std::memcpy(pRecord + 48, &mark, 4);
}

// The feature records of the list; radius and second value only when asked.
bool FeatureRecords(const CCFDList& features, int selector, bool withSizes,
                    std::vector<unsigned char>& records, int extraRecords)
{
    // The extra records stay zeroed at the end of the buffer for the caller to fill, here with the
    // heavy atoms of MatchCFDs.
    const size_t count = static_cast<size_t>(features.Count()) + static_cast<size_t>(extraRecords);
    try {
        records.assign(count * kPharmRecordSize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < features.Count(); ++i) {
        double position[3] = {0, 0, 0};
        features.GetPosition(i, position);
        PutRecord(records.data() + static_cast<size_t>(i) * kPharmRecordSize, features.GetKind(i),
                  features.GetAttribute(i), position, withSizes ? features.GetRadius(i) : 0.0,
                  withSizes ? features.GetSecondReal(i) : 0.0, features.GetMark(i, selector));
    }
    return true;
}

} // namespace

CSymLibrary::CSymLibrary(const std::string& libraryName)
    : m_library(libraryName, "File: KVSym.dll is missing.", "File: KVSym.dll is out of date.",
                kSourceFile)
{
    m_library.Resolve("symaxs_", m_pSymaxs);
    m_library.Resolve("prettygroup_", m_pPrettyGroup);
    m_library.Resolve("alignCoords4", m_pAlignCoords);
    m_library.Resolve("getPharm", m_pGetPharm);
    m_library.Resolve("getCfdMatches", m_pGetCfdMatches);
    m_library.Resolve("getAlignRotx3", m_pGetAlignRotx3);
    m_library.Resolve("releasePharm", m_pReleasePharm);
    m_library.Resolve("SetAlignOutputCB", m_pSetAlignOutputCB);
    m_library.Resolve("getCFDstring", m_pGetCFDString);
    m_library.Resolve("getCFDcode", m_pGetCFDCode);
}

CSymLibrary::~CSymLibrary()
{
    // A std::mutex may be unlocked only by the thread that locked it, hence the comparison with
    // the owner.
    std::lock_guard<std::mutex> guard(m_ownerMutex);
    if (m_owner == std::this_thread::get_id()) {
        m_owner = std::thread::id();
        m_pharmacophoreLock.unlock();
    }
}

CSymLibrary& CSymLibrary::Instance()
{
    // C++ initialises a local static once even when several threads arrive together, so the
    // library is loaded a single time.
    static CSymLibrary s_library;
    return s_library;
}

bool CSymLibrary::IsAvailable(CMsgStack& messages) const
{
    return m_library.IsAvailable(messages);
}

std::string CSymLibrary::PointGroup(const CFragment& structure, CMsgStack& messages) const
{
    // Cleared first, so that whatever is on the list afterwards comes from this call.
    messages.Clear();
    if (!IsAvailable(messages))
        return {};
    const size_t atomCount = structure.m_atoms.size();
    if (atomCount == 0) {
        messages.Add(kMsgLimit, "Molecule Constains No Atoms.", kSourceFile, __LINE__);
        return {};
    }
    // 700 atoms still pass, 701 are refused.
    if (atomCount > static_cast<size_t>(kMaxSymmetryAtoms)) {
        messages.Add(kMsgLimit, "Maximum atom limit exceeded.", kSourceFile, __LINE__);
        return {};
    }
    std::vector<double> coordinates;
    std::vector<double> centred;
    std::vector<int> elements;
    try {
        coordinates.resize(3 * atomCount);
        centred.resize(3 * atomCount);
        elements.resize(atomCount);
    } catch (const std::bad_alloc&) {
        messages.Add(kMsgLimit, "Out of memory, Cannot find symmetry.", kSourceFile, __LINE__);
        return {};
    }
    // The coordinates lie flat as x, y, z per atom: atom 2 fills places 6 to 8.
    for (size_t i = 0; i < atomCount; ++i) {
        elements[i] = structure.m_atoms[i]->m_element;
        structure.m_atoms[i]->GetPosition(&coordinates[3 * i]);
    }
    // The library takes all arguments but the last by address, so even the constants need
    // variables of their own here.
    int count = static_cast<int>(atomCount);
    double axes[9] = {};
    // One byte longer than the longest name read and zeroed; together with the strnlen below, a
    // name that fills all 8 characters still ends.
    char name[kGroupNameSize + 1] = {};
    int length = 0;
    double tolerance = kSymmetryTolerance;
    int first = 1;
    int second = 0;
    m_pSymaxs(&count, elements.data(), coordinates.data(), centred.data(), axes, name, &length,
              &tolerance, &first, &second, 3);
    m_pPrettyGroup(name, length);
    return std::string(name, strnlen(name, kGroupNameSize));
}

// Returns at once when this thread already holds the lock, since locking a std::mutex twice from
// one thread is undefined. Holds are not counted: after two Begins a single End frees it.
// m_ownerMutex is let go before the wait, because the holder needs it in EndPharmacophore and both
// threads would otherwise block for good.
void CSymLibrary::TakeForThisThread()
{
    {
        std::lock_guard<std::mutex> guard(m_ownerMutex);
        if (m_owner == std::this_thread::get_id())
            return;
    }
    m_pharmacophoreLock.lock();
    std::lock_guard<std::mutex> guard(m_ownerMutex);
    m_owner = std::this_thread::get_id();
}

void CSymLibrary::ReleaseCurrent()
{
    // Handle 0 stands for no pharmacophore; setting it back to 0 keeps a later call from releasing
    // the same handle twice.
    if (m_pharmacophore != 0)
        m_pReleasePharm(m_pharmacophore);
    m_pharmacophore = 0;
}

bool CSymLibrary::BeginPharmacophore(int printLevel)
{
    if (m_library.GetState() != CLibraryBridge::State::Available)
        return false;
    // The lock comes before the release, or this could free a pharmacophore that another thread is
    // still matching against.
    TakeForThisThread();
    ReleaseCurrent();
    m_printLevel = printLevel;
    return true;
}

bool CSymLibrary::BuildPharmacophore(const CCFDList& features, int selector)
{
    // Without a call the answer is whether a pharmacophore exists already; straight after
    // BeginPharmacophore there is none, so an empty list gives false.
    if (m_library.GetState() != CLibraryBridge::State::Available || features.Count() == 0)
        return m_pharmacophore != 0;
    std::vector<unsigned char> records;
    if (!FeatureRecords(features, selector, true, records, 0))
        return m_pharmacophore != 0;
    m_pharmacophore = m_pGetPharm(features.Count(), records.data(), m_printLevel, m_message);
    return m_pharmacophore != 0;
}

int CSymLibrary::MatchCFDs(const CFragment& structure, const CCFDList& features, int& count,
                           int selector, int dirEmptyCount)
{
    // Message and count are reset before the early returns, so a refusal never shows the text or
    // count of an earlier match.
    m_message[0] = '\0';
    count = 0;
    const int featureCount = features.Count();
    if (featureCount == 0) {
        std::snprintf(m_message, sizeof m_message, "%s", "No CFDs found.");
        return kNoFeatures;
    }
    if (m_pGetCfdMatches == nullptr)
        return 1;
    std::vector<const CCenter*> heavy;
    for (const auto& pAtom : structure.m_atoms)
        if (pAtom->m_element >= 2)
            heavy.push_back(pAtom.get());
    std::vector<unsigned char> records;
    if (!FeatureRecords(features, selector, false, records, static_cast<int>(heavy.size())))
        return 0;
    // Atom records follow the feature records and carry the element number in the kind field. With
    // 5 features and 3 such atoms, the atoms take records 5 to 7, the first at byte 260, and the
    // total passed is 8.
    for (size_t k = 0; k < heavy.size(); ++k) {
        double position[3];
        heavy[k]->GetPosition(position);
        const size_t at = static_cast<size_t>(featureCount) + k;
        PutRecord(records.data() + at * kPharmRecordSize, static_cast<uint32_t>(heavy[k]->m_element),
                  0, position, 0.0, 0.0, 0);
    }
    bool hasDirEmpty = false;
    for (int i = 0; i < featureCount; ++i)
        hasDirEmpty = hasDirEmpty || features.GetKind(i) == kDirEmptyKind;
    // The flag is 1 only when this list has a DIR_EMPTY feature while the caller counted none in
    // the pharmacophore's own list.
    const int direction = dirEmptyCount == 0 && hasDirEmpty ? 1 : 0;
    const int total = featureCount + static_cast<int>(heavy.size());
    const int rc = m_pGetCfdMatches(m_pharmacophore, total, records.data(), 0, direction, 0,
                                    &m_matchCount, m_message);
    if (rc == 0)
        count = m_matchCount;
    return rc;
}

bool CSymLibrary::GetAlignRotation(int index, double& score, double& secondValue,
                                   int& matchedCount, double transform[16], double& furtherValue)
{
    // m_matchCount comes from the last matching call: with 3 matches, indexes 0 to 2 reach the
    // library.
    if (index < 0 || index >= m_matchCount || m_pGetAlignRotx3 == nullptr)
        return false;
    return m_pGetAlignRotx3(m_pharmacophore, index, &score, &secondValue, &matchedCount, transform,
                            nullptr, &furtherValue, nullptr) == 0;
}

bool CSymLibrary::EndPharmacophore()
{
    if (m_library.GetState() != CLibraryBridge::State::Available)
        return false;
    // A thread that never called BeginPharmacophore first waits here for the current holder, so
    // the unlock below is always made by the thread that owns the lock.
    TakeForThisThread();
    ReleaseCurrent();
    m_printLevel = 0;
    // The owner is cleared before the unlock and under m_ownerMutex, so the id written by the next
    // thread to take the lock cannot be wiped by this one.
    std::lock_guard<std::mutex> guard(m_ownerMutex);
    m_owner = std::thread::id();
    m_pharmacophoreLock.unlock();
    return true;
}

std::string CSymLibrary::LastMessage() const
{
    // strnlen bounds the read to the buffer, even if the library filled it without a closing zero.
    std::string text(m_message, strnlen(m_message, sizeof m_message));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r'))
        text.pop_back();
    return text;
}

int CSymLibrary::AlignCoordinates(int count, const void* pRecords, int recordSize, int mode,
                                  double* pFirst, double* pSecond, double* pTransform,
                                  int* pMatched, int printLevel) const
{
    if (m_pAlignCoords == nullptr)
        return 1;
    return m_pAlignCoords(count, pRecords, recordSize, mode, pFirst, pSecond, pTransform, pMatched,
                          printLevel);
}

void CSymLibrary::SetAlignOutput(OutputCallback callback) const
{
    if (m_pSetAlignOutputCB != nullptr)
        m_pSetAlignOutputCB(callback);
}

uint32_t CSymLibrary::TypeMaskFromText(const std::string& text)
{
    return FeatureTypeMask(text);
}

std::string CSymLibrary::TypeMaskText(uint32_t mask)
{
    return FeatureTypeText(mask);
}

uint32_t CFDTypeMaskFromText(const std::string& text)
{
    return CSymLibrary::TypeMaskFromText(text);
}
