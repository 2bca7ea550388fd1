#pragma once

#include "core/storage/LibraryBridge.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class CCFDList;
class CFragment;
class CMsgStack;

// The bridge to the symmetry, alignment and pharmacophore library
// "KVSym.dll": the point group of a structure, the superposition of
// coordinate records for the alignment, and the one pharmacophore against
// which the features and atoms of other molecules are matched.
//
// The pharmacophore, its match count and the message buffer are the
// bridge's only state; a thread holds them from BeginPharmacophore to
// EndPharmacophore (a lock), so an alignment and a library search never
// interleave their calls.
class CSymLibrary
{
public:
    // The text callback the library hands its log lines to.
    using OutputCallback = void (*)(const char* pText);

    explicit CSymLibrary(const std::string& libraryName = "KVSym.dll");
    CSymLibrary(const CSymLibrary&) = delete;
    CSymLibrary& operator=(const CSymLibrary&) = delete;
    // A thread that still holds the pharmacophore gives it up.
    ~CSymLibrary();

    // The one bridge of the program, loaded on first use.
    static CSymLibrary& Instance();

    // False, with "File: KVSym.dll is missing." or "... is out of date." on
    // the list, while the library cannot be used.
    bool IsAvailable(CMsgStack& messages) const;
    // The point group of the structure ("C2v" ...); empty on any failure,
    // with the reason on the (cleared) list.
    std::string PointGroup(const CFragment& structure, CMsgStack& messages) const;

    // Takes the pharmacophore for this thread (waiting while another thread
    // holds it), releases the current one and keeps the print level; false,
    // without taking anything, when the library is not loaded.
    bool BeginPharmacophore(int printLevel);
    // The features of the list with their align (selector 0) or similarity
    // (1) marks become the pharmacophore; false when none results (the
    // library's reason in LastMessage).  An empty list makes no call.
    bool BuildPharmacophore(const CCFDList& features, int selector);
    // Matches the features of the list and the atoms heavier than helium of
    // the structure against the pharmacophore; the library's result (0
    // success, count set), 64 with "No CFDs found." for an empty list.
    // dirEmptyCount: the number of DIR_EMPTY features of the pharmacophore's
    // own list.
    int MatchCFDs(const CFragment& structure, const CCFDList& features, int& count, int selector,
                  int dirEmptyCount);
    // Match `index` of the last MatchCFDs; false for an index outside the
    // match count (no call) or when the library refuses.
    bool GetAlignRotation(int index, double& score, double& secondValue, int& matchedCount,
                          double transform[16], double& furtherValue);
    // Releases the pharmacophore and lets other threads have it; false when
    // the library is not loaded.
    bool EndPharmacophore();
    // The library's last message without trailing blanks and line ends.
    std::string LastMessage() const;

    // The superposition of coordinate records (alignCoords4); 1 without the
    // library.
    int AlignCoordinates(int count, const void* pRecords, int recordSize, int mode, double* pFirst,
                         double* pSecond, double* pTransform, int* pMatched, int printLevel) const;
    // Hands the library the log callback (SetAlignOutputCB).
    void SetAlignOutput(OutputCallback callback) const;

    int MatchCount() const { return m_matchCount; }
    int Pharmacophore() const { return m_pharmacophore; }

    // The OR of the masks of the "|"-separated feature type names of the
    // text (trimmed, any case; "0X" tokens add their hexadecimal value);
    // other tokens are ignored.
    static uint32_t TypeMaskFromText(const std::string& text);
    // The names of the table entries whose bits are all in the mask, joined
    // by "|" (composite names first), then any bits left as "0x%08x";
    // "NULL" for 0.
    static std::string TypeMaskText(uint32_t mask);

private:
    using SymaxsFn = void (*)(int*, int*, double*, double*, double*, char*, int*, double*, int*,
                              int*, int);
    using PrettyGroupFn = void (*)(char*, int);
    using AlignCoordsFn = int (*)(int, const void*, int, int, double*, double*, double*, int*, int);
    using GetPharmFn = int (*)(int, const void*, int, char*);
    using GetCfdMatchesFn = int (*)(int, int, const void*, int, int, int, int*, char*);
    using GetAlignRotx3Fn = int (*)(int, int, double*, double*, int*, double*, double*, double*,
                                    int*);
    using ReleasePharmFn = void (*)(int);
    using SetAlignOutputFn = void (*)(OutputCallback);
    using GetCFDCodeFn = unsigned int (*)(const char*);
    using GetCFDStringFn = int (*)(unsigned int, char*, int);

    static constexpr int kMessageSize = 1024;

    void ReleaseCurrent();
    void TakeForThisThread();

    SymaxsFn m_pSymaxs = nullptr;
    PrettyGroupFn m_pPrettyGroup = nullptr;
    AlignCoordsFn m_pAlignCoords = nullptr;
    GetPharmFn m_pGetPharm = nullptr;
    GetCfdMatchesFn m_pGetCfdMatches = nullptr;
    GetAlignRotx3Fn m_pGetAlignRotx3 = nullptr;
    ReleasePharmFn m_pReleasePharm = nullptr;
    SetAlignOutputFn m_pSetAlignOutputCB = nullptr;
    GetCFDCodeFn m_pGetCFDCode = nullptr;
    GetCFDStringFn m_pGetCFDString = nullptr;
    CLibraryBridge m_library;
    int m_pharmacophore = 0;
    int m_matchCount = 0;
    char m_message[kMessageSize] = {};
    int m_printLevel = 0;
    // Held by m_owner from BeginPharmacophore to EndPharmacophore.
    std::mutex m_pharmacophoreLock;
    std::thread::id m_owner;
    std::mutex m_ownerMutex;
};

// The pharmacophore feature-type mask of a text listing feature type names
// ("HBA_CENTER", "RING_AROM" ...); 0 when none is recognised.
uint32_t CFDTypeMaskFromText(const std::string& text);
