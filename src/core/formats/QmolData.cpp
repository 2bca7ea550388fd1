#include "core/formats/QmolData.h"

#include "core/storage/TextBlock.h"

CQmolData::CQmolData(const std::string& path, int32_t offset, int32_t length)
    : m_path(path), m_offset(offset), m_length(length)
{}

void CQmolData::Set(const std::string& path, int32_t offset, int32_t length)
{
    m_path = path;
    m_offset = offset;
    m_length = length;
}

bool CQmolData::ReadData(CMallocPtr<char>& text)
{
    text.reset();
    return ReadFileSection(m_path, m_offset, m_length, text);
}
