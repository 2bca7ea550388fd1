/*
 * Implements the storage of a row-major matrix of doubles: copying, resizing, bounded reads and
 * the value range of a row. SetSize and Clear replace the vector together with both dimensions, so
 * Size matches the stored count.
 */
#include "core/sheet/DataMatrix.h"

#include <algorithm>
#include <cmath>

CDataMatrix::CDataMatrix(const CDataMatrix& other)
{
    *this = other;
}

CDataMatrix& CDataMatrix::operator=(const CDataMatrix& other)
{
    // Without this test SetSize would wipe the values about to be copied.
    if (this == &other)
        return *this;
    m_name = other.m_name;
    m_missing = other.m_missing;
    if (other.m_rows > 0) {
        SetSize(other.m_rows, other.m_columns);
        std::copy(other.m_values.begin(), other.m_values.end(), m_values.begin());
    } else {
        Clear();
    }
    return *this;
}

void CDataMatrix::Clear()
{
    // Swapping with an empty temporary gives the memory back, which clear() need not do.
    std::vector<double>().swap(m_values);
    m_rows = 0;
    m_columns = 0;
    m_missing = 1.0;
}

double* CDataMatrix::SetSize(int count)
{
    return SetSize(1, count);
}

double* CDataMatrix::SetSize(int rows, int columns)
{
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    // Reallocated each time: a resize never keeps old values.
    std::vector<double>(static_cast<size_t>(rows) * static_cast<size_t>(columns)).swap(m_values);
    m_rows = rows;
    m_columns = columns;
    return m_values.data();
}

double CDataMatrix::GetValue(int index) const
{
    // An empty matrix has Size 0, so each index reads as m_missing.
    if (index < 0 || index >= Size())
        return m_missing;
    return m_values[static_cast<size_t>(index)];
}

void CDataMatrix::GetRowRange(int row, double& minimum, double& maximum) const
{
    // The first number sets both limits, whatever the caller passed in. The row itself is not
    // checked and must exist.
    bool found = false;
    for (int c = 0; c < m_columns; ++c) {
        const double value = m_values[static_cast<size_t>(row) * m_columns + c];
        if (std::isnan(value))
            continue;
        if (!found || value < minimum)
            minimum = value;
        if (!found || value > maximum)
            maximum = value;
        found = true;
    }
    if (!found) {
        minimum = 0.0;
        maximum = 1.0;
    }
}
