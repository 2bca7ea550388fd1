// A symmetry library for the bridge and alignment tests: it records every
// call (SymTestLog, SymTestLastRecords) and answers with fixed values; the
// alignment answers a shift by +1 in x.
// Built with SYMTEST_WITHOUT_CODE it lacks getCFDcode.
#include <cstring>
#include <string>
#include <vector>

// C linkage keeps the names unmangled, so that dlsym finds them by the plain text, and default
// visibility exports them even in a build that hides symbols.
#define SYMTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Shared by all entry points: the log grows with each call, while the records hold only the last
// block that was sent.
std::string g_log;
std::vector<unsigned char> g_records;
void (*g_pOnAlign)() = nullptr;

void Record(const std::string& line)
{
    g_log += line + "\n";
}

} // namespace

SYMTEST_EXPORT const char* SymTestLog()
{
    // Valid until the next recorded call or reset, so a caller has to copy it.
    return g_log.c_str();
}

SYMTEST_EXPORT const unsigned char* SymTestLastRecords(int* pSize)
{
    *pSize = static_cast<int>(g_records.size());
    return g_records.data();
}

SYMTEST_EXPORT void SymTestReset()
{
    g_log.clear();
    g_records.clear();
    // The hook goes too, so a test has to reset first and set its hook afterwards.
    g_pOnAlign = nullptr;
}

// Called at every alignCoords4 (a test stops its alignment from there).
SYMTEST_EXPORT void SymTestOnAlign(void (*pHook)())
{
    g_pOnAlign = pHook;
}

// Follows the common Fortran convention: a trailing underscore, arguments by pointer and the
// length of the text by value at the end.
SYMTEST_EXPORT void symaxs_(int* pCount, int*, double*, double*, double*, char* pName, int* pLength,
                            double* pTolerance, int* pFirst, int* pSecond, int last)
{
    Record("symaxs_ " + std::to_string(*pCount) + " " + std::to_string(*pTolerance) + " " +
           std::to_string(*pFirst) + " " + std::to_string(*pSecond) + " " + std::to_string(last) +
           " name0=" + std::to_string(static_cast<int>(pName[0])));
    // No terminating zero is written; the caller has to go by the length.
    std::memcpy(pName, "D3H", 3);
    *pLength = 3;
}

SYMTEST_EXPORT void prettygroup_(char* pName, int length)
{
    Record("prettygroup_ " + std::to_string(length));
    // Starts at 1 to keep the first letter a capital: "D3H" becomes "D3h".
    for (int i = 1; i < length; ++i)
        if (pName[i] >= 'A' && pName[i] <= 'Z')
            pName[i] = static_cast<char>(pName[i] - 'A' + 'a');
}

SYMTEST_EXPORT int alignCoords4(int count, const void* pRecords, int size, int mode, double* pFirst,
                                double* pSecond, double* pTransform, int* pMatched, int printLevel)
{
    Record("alignCoords4 " + std::to_string(count) + " " + std::to_string(size) + " " +
           std::to_string(mode) + " " + std::to_string(printLevel));
    const auto* pBytes = static_cast<const unsigned char*>(pRecords);
    // The record size comes from the caller here, whereas getPharm and getCfdMatches get no size
    // and count on 52 bytes. The copy outlives the caller's buffer.
    g_records.assign(pBytes, pBytes + static_cast<size_t>(count) * static_cast<size_t>(size));
    *pFirst = 0.25;
    *pSecond = 0.5;
    // Entries 0, 5, 10 and 15 are the diagonal, which makes an identity matrix.
    for (int i = 0; i < 16; ++i)
        pTransform[i] = i % 5 == 0 ? 1.0 : 0.0;
    pTransform[12] = 1.0; // a shift by x + 1
    *pMatched = count;
    // Runs after the results are written, so an alignment stopped from the hook still gets
    // complete output from this call.
    if (g_pOnAlign != nullptr)
        g_pOnAlign();
    return 0;
}

SYMTEST_EXPORT void SetAlignOutputCB(void (*callback)(const char*))
{
    Record("SetAlignOutputCB");
    // Calls back at once, so a test sees the output path work without running an alignment. A null
    // callback is only logged.
    if (callback != nullptr)
        callback("library says hello\n");
}

SYMTEST_EXPORT int getPharm(int count, const void* pRecords, int printLevel, char* pMessage)
{
    Record("getPharm " + std::to_string(count) + " " + std::to_string(printLevel));
    const auto* pBytes = static_cast<const unsigned char*>(pRecords);
    g_records.assign(pBytes, pBytes + static_cast<size_t>(count) * 52);
    // The blanks at the end are there for the bridge to strip.
    std::strcpy(pMessage, "pharmacophore made \t\n");
    return 7;
}

SYMTEST_EXPORT int getCfdMatches(int pharmacophore, int count, const void* pRecords, int reserved,
                                 int direction, int reserved2, int* pMatchCount, char* pMessage)
{
    Record("getCfdMatches " + std::to_string(pharmacophore) + " " + std::to_string(count) + " " +
           std::to_string(reserved) + " " + std::to_string(direction) + " " +
           std::to_string(reserved2));
    const auto* pBytes = static_cast<const unsigned char*>(pRecords);
    g_records.assign(pBytes, pBytes + static_cast<size_t>(count) * 52);
    std::strcpy(pMessage, "two matches");
    *pMatchCount = 2;
    return 0;
}

SYMTEST_EXPORT int getAlignRotx3(int pharmacophore, int index, double* pScore, double* pSecond,
                                 int* pCount, double* pTransform, double* pCoordinates,
                                 double* pFurther, int* pFlag)
{
    // Logs whether both optional pointers were null, since neither is written here.
    Record("getAlignRotx3 " + std::to_string(pharmacophore) + " " + std::to_string(index) +
           (pCoordinates == nullptr && pFlag == nullptr ? " nulls" : " pointers"));
    *pScore = 0.9 - 0.1 * index;
    *pSecond = 0.2;
    *pCount = 3;
    for (int i = 0; i < 16; ++i)
        pTransform[i] = i % 5 == 0 ? 1.0 : 0.0;
    *pFurther = 4.0;
    return 0;
}

SYMTEST_EXPORT void releasePharm(int pharmacophore)
{
    Record("releasePharm " + std::to_string(pharmacophore));
}

#ifndef SYMTEST_WITHOUT_CODE
// Left out in the variant build, whose missing entry point makes the bridge report the library as
// out of date.
SYMTEST_EXPORT unsigned int getCFDcode(const char*)
{
    Record("getCFDcode");
    return 0;
}
#endif

SYMTEST_EXPORT int getCFDstring(unsigned int, char*, int)
{
    Record("getCFDstring");
    return 0;
}
