/*
 * Collects typed messages in the order they were added and prints them as labelled lines, with the
 * source path cut to a file name on the way in.
 */
#include "core/storage/MsgStack.h"

#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <utility>

std::string CMsgRecord::SourceBaseName(const std::string& path)
{
    std::string name = path;
    Trim(name);
    // Done before the search, so that "src\a.cpp" and "src/a.cpp" both give "a.cpp".
    ReplaceAll(name, "\\", "/");
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

void CMsgStack::Add(int32_t type, std::string text, const std::string& sourcePath, int32_t line)
{
    m_records.push_back(
        CMsgRecord{type, std::move(text), CMsgRecord::SourceBaseName(sourcePath), line});
}

std::string CMsgStack::Text(std::size_t index) const
{
    return index < m_records.size() ? m_records[index].m_text : std::string();
}

std::string CMsgStack::TypeText(int32_t type)
{
    switch (type) {
    case kMsgFailure:
        return "*FAILURE*  ";
    case kMsgSuccess:
        return "*SUCCESS*  ";
    case kMsgWarning:
        return "*WARNING*  ";
    case kMsgWriteOpen:
        return "*WRTOPEN*  ";
    case kMsgCanceled:
        return "*CANCELED* ";
    case kMsgProduct:
        return "*PRODUCT*  ";
    // Codes such as kMsgLimit get no padding either, so their text starts the line in Write.
    default:
        return std::string();
    }
}

bool CMsgStack::Write(CStream& stream) const
{
    for (const CMsgRecord& record : m_records) {
        // Messages after a failed write are not tried, so the stream may hold only the first ones.
        if (!stream.WriteText(TypeText(record.m_type) + record.m_text + "\n"))
            return false;
    }
    return true;
}
