#include "gui/document/ErrorLog.h"

#include "core/storage/Stream.h"

namespace {

constexpr int kLineFeed = 1;

CStream MakeLog()
{
    CStream log;
    if (!log.OpenMemory())
        return log;
    log.SetLineEnd(kLineFeed);
    return log;
}

} // namespace

CStream& ErrorLogStream()
{
    static CStream s_log = MakeLog();
    return s_log;
}

std::string ErrorLogText()
{
    CStream& log = ErrorLogStream();
    const int32_t size = log.GetSize();
    if (log.GetData() == nullptr || size <= 0)
        return {};
    return std::string(reinterpret_cast<const char*>(log.GetData()), static_cast<size_t>(size));
}
