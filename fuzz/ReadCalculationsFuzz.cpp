// A calculation description read from a record stream, then its keyword
// line parsed, rebuilt and parsed again by the keyword parser, and the
// description written back.  (A free option ending in "=" joins the next
// token when read again, so arbitrary lines need not rebuild to themselves.)

#include "core/calcsettings/Calculations.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "gui/common/CalcParser.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    CFuzzInput input(pData, size);
    CStream in;
    if (!input.Attach(in))
        return 0;
    CMsgStack messages;
    CCalcParser parser;
    (void)parser.Read(in, messages);
    parser.ParseKeywords();
    const std::string built = parser.BuildKeywords();
    parser.SetKeywordLine(built);
    parser.ParseKeywords();
    (void)parser.BuildKeywords();
    CStream out;
    if (out.OpenMemory() && !parser.WriteRecords(out))
        std::abort();
    return 0;
}
