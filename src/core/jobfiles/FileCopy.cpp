/*
 * Both public copies share one loop that seeks the source once, then passes bytes through a single
 * heap buffer until the length is used up. The destination is not positioned here, and a failure
 * midway leaves the chunks already written in place.
 */
#include "core/jobfiles/FileCopy.h"

#include "core/jobfiles/JobFileCodes.h"
#include "core/storage/FreeDeleter.h"

#include <algorithm>
#include <cstdlib>

#include <sys/types.h>

namespace {

constexpr int64_t kChunkSize = 1048575;

int CopyRange(FILE* source, FILE* destination, int64_t offset, int64_t length, bool convertCR)
{
    if (length <= 0)
        return kSectionBadLength;
    if (source == nullptr || destination == nullptr)
        return kJobNoFile;
    if (::fseeko(source, static_cast<off_t>(offset), SEEK_SET) != 0)
        return kSectionBeyondFile;
    const auto chunk = static_cast<size_t>(std::min(length, kChunkSize));
    CMallocPtr<char> pBuffer(static_cast<char*>(std::malloc(chunk)));
    if (!pBuffer)
        return kJobNoMemory;
    while (length > 0) {
        // A copy of 3000000 bytes asks for 1048575, 1048575 and then 902850.
        const auto want = static_cast<size_t>(std::min<int64_t>(length, kChunkSize));
        const size_t got = std::fread(pBuffer.get(), 1, want, source);
        // A short read is no failure: what arrived is written and the rest is asked for again.
        if (got == 0)
            return kJobEndOfFile;
        if (convertCR)
            std::replace(pBuffer.get(), pBuffer.get() + got, '\r', '\n');
        if (std::fwrite(pBuffer.get(), 1, got, destination) != got)
            return kJobWroteNothing;
        length -= static_cast<int64_t>(got);
    }
    return 0;
}

} // namespace

int CopyFileRange(FILE* source, FILE* destination, int64_t offset, int64_t length)
{
    return CopyRange(source, destination, offset, length, false);
}

int CopyFileRangeConvertingCR(FILE* source, FILE* destination, int64_t offset, int64_t length)
{
    return CopyRange(source, destination, offset, length, true);
}
