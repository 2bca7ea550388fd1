#include "core/storage/StandInCalls.h"

namespace {

// Only the latest calls are kept: a long session must not grow the list.
constexpr size_t kKeptCalls = 64;

std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

} // namespace

void RecordStandInCall(const char* handler)
{
    auto& calls = Calls();
    if (calls.size() >= kKeptCalls)
        calls.erase(calls.begin());
    calls.emplace_back(handler);
}

const std::vector<std::string>& StandInCalls()
{
    return Calls();
}

void ClearStandInCalls()
{
    Calls().clear();
}
