#include "core/surfaces/Slice.h"

#include "core/storage/EntityClass.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "util/MatrixMath.h"

#include <algorithm>

CSlice::CSlice(std::string name) : CSurface(std::move(name))
{
    m_class = QV_SLICE;
}

CSlice::CSlice(std::string name, std::string request, std::string fileName, CFileHandle* pStorage)
    : CSurface(std::move(name), std::move(request), std::move(fileName), nullptr)
{
    m_class = QV_SLICE;
    m_pStorage = pStorage;
}

std::string CSlice::GetSurfaceType() const
{
    return CGraphicsRequestParser::GetSlice(m_request);
}

void CSlice::Translate(double x, double y, double z)
{
    m_placement[12] += x;
    m_placement[13] += y;
    m_placement[14] += z;
}

void CSlice::Offset(double value)
{
    m_offset += value;
}

void CSlice::Rotate(const double m[16])
{
    // m applied after the current placement: m . P
    double turned[16];
    multiplyMatrices4d(m_placement.data(), m, turned);
    std::copy(turned, turned + 16, m_placement.begin());
}

void CSlice::Scale(double factor)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m_placement[column * 4 + row] *= factor;
}
