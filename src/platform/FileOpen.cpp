#include "platform/FileOpen.h"

#include <cassert>

FILE* KV_fsopen(const char* path, const char* mode, int shareFlag)
{
    assert((shareFlag == _SH_DENYNO || shareFlag == _SH_DENYWR) && "shflag == _SH_DENYNO");
    if (path == nullptr || mode == nullptr)
        return nullptr;
    return std::fopen(path, mode);
}
