#include "core/sheet/Rules.h"

#include "core/model/ModelHelpers.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

namespace {

bool IsQuotedLine(const std::string& line)
{
    return line.size() >= 2 && line.front() == '"' && line.back() == '"';
}

} // namespace

int CRules::ReadText(CStream& stream)
{
    int added = 0;
    bool inside = false;
    std::string line;
    while (stream.ReadLine(line)) {
        Trim(line);
        if (!inside) {
            inside = EqualsNoCase(line, "BEGIN_CELL_DEFINITIONS");
            continue;
        }
        if (EqualsNoCase(line, "END_CELL_DEFINITIONS"))
            break;
        if (!IsQuotedLine(line))
            continue;
        std::string key;
        std::string rule;
        SplitKeyAndRule(line.substr(1, line.size() - 2), key, rule);
        if (!key.empty() && SetOrRemoveRule(key, rule))
            ++added;
    }
    return added;
}
