// The MDL molfile and SD record reader fed arbitrary bytes from a memory
// stream: rejecting input is fine, a crash, leak or hang is not.  Whatever
// was read is written back, since a read molecule reaches the writer next.

#include "core/formats/Molfile.h"
#include "core/model/Fragment.h"
#include "core/sheet/CellList.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    CFuzzInput input(pData, size);
    CStream stream;
    if (!input.Attach(stream))
        return 0;
    CFragment fragment;
    CCellList rules;
    CMsgStack messages;
    std::string name;
    CMolfile reader;
    const bool ok = reader.ReadSdRecord(stream, fragment, rules, name, messages);
    if (ok && reader.m_dimension == 2)
        CMolfile::ScaleToBondLength(fragment);
    CStream out;
    if (out.OpenMemory()) {
        CMolfile writer;
        (void)writer.WriteSdRecord(out, fragment, name);
    }
    return 0;
}
