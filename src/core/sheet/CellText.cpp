#include "core/sheet/CellText.h"

#include "core/storage/MsgStack.h"
#include "core/storage/Quote.h"

std::string CellLine(const std::string& key, const std::string& rule)
{
    return "\"" + QuoteAlways(key) + rule + "\"\n";
}

std::string CellPairLine(const std::string& secondKey, const std::string& key,
                         const std::string& rule)
{
    return "\"" + QuoteAlways(secondKey) + "," + QuoteAlways(key) + rule + "\"\n";
}

bool IsQuotedLine(const std::string& line)
{
    return line.size() >= 2 && line.front() == '"' && line.back() == '"';
}

bool HasNulByte(const std::string& line)
{
    return line.find('\0') != std::string::npos;
}

void ReportNulByte(CMsgStack* pMessages, const char* pStreamName, int lineNumber)
{
    if (pMessages == nullptr)
        return;
    pMessages->Add(kMsgWarning,
                   std::string(pStreamName) + " line " + std::to_string(lineNumber) +
                       ": a definition holding a NUL byte is skipped.",
                   pStreamName, lineNumber);
}
