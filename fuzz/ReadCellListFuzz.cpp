// A cell list's embedded records and a single cell's records, fed the same
// bytes from a memory stream; whatever they accept is written back.

#include "FuzzInput.h"
#include "core/sheet/CellList.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    CFuzzInput input(pData, size);
    CStream out;
    if (!out.OpenMemory())
        return 0;
    {
        CStream in;
        CCellList list;
        list.SetStreamName("Rules");
        CMsgStack messages;
        if (input.Attach(in))
            (void)list.ReadRecords(in, messages);
        for (int i = 0; i < list.Count(); ++i)
            (void)list.FindRule(list.GetKey(i));
        list.Merge(list);
        (void)list.WriteRecords(out);
    }
    {
        CStream in;
        CCell cell;
        if (input.Attach(in) && cell.Read(in))
            (void)cell.Write(out);
    }
    return 0;
}
