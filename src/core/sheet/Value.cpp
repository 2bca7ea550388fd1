#include "core/sheet/Value.h"

void CValue::Clear()
{
    m_type = kEmpty;
    m_number = 0.0;
    m_string.clear();
    m_binary.clear();
}

int CValue::SetNumber(double number)
{
    m_type = kNumber;
    m_number = number;
    m_string.clear();
    m_binary.clear();
    return 0;
}
