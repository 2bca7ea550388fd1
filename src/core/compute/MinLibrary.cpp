#include "core/compute/MinLibrary.h"

CMinLibrary& CMinLibrary::Instance()
{
    static CMinLibrary minimizer;
    return minimizer;
}

bool CMinLibrary::Start(CGeometry& /*geometry*/, const std::string& /*keywordLine*/)
{
    return false;
}

void CMinLibrary::Cancel()
{
    m_active = false;
    ++m_cancelCount;
}
