#include "core/sheet/Value.h"

void CValue::Clear()
{
    m_type = kEmpty;
    m_number = 0.0;
}

int CValue::SetNumber(double number)
{
    m_type = kNumber;
    m_number = number;
    return 0;
}
