/*
 * Checks the share flag, then hands over to plain fopen; a null path or mode never reaches it.
 */
#include "platform/FileOpen.h"

#include "platform/Assert.h"

FILE* KV_fsopen(const char* path, const char* mode, int shareFlag)
{
    if (shareFlag != _SH_DENYNO && shareFlag != _SH_DENYWR)
        FailAssertion("VUZovu/UnixOnly/KV_fsopen", __LINE__, "shflag == _SH_DENYNO");
    if (path == nullptr || mode == nullptr)
        return nullptr;
    return std::fopen(path, mode);
}
