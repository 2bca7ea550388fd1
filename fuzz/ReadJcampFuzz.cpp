// The JCAMP-DX spectrum reader fed arbitrary bytes from a memory stream:
// rejecting input is fine, a crash, leak or hang is not.  The file-type
// detection runs on the same bytes first, since it decides which reader an
// imported file reaches.

#include "core/fileio/ImportFile.h"
#include "core/formats/JcampReader.h"
#include "core/records/PropertyArchive.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    CFuzzInput input(pData, size);
    CStream stream;
    if (!input.Attach(stream))
        return 0;
    (void)DetectFileType(stream);
    CPropertyArchive archive;
    CMsgStack messages;
    CJcampReader reader;
    (void)reader.Read(stream, archive, messages);
    return 0;
}
