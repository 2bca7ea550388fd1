#pragma once

#include <string>
#include <vector>

// A named rows x columns block of doubles, row-major, that plots, their axes
// and curves show.  The owner fills it; the matrix knows nothing of where its
// values come from.  A NaN inside marks a missing entry.
class CDataMatrix
{
public:
    CDataMatrix() = default;
    // The same state as a new matrix assigned from the other.
    CDataMatrix(const CDataMatrix& other);
    // Copies the name, m_missing and the values; a matrix without rows
    // clears this one instead, m_missing back to 1.0 whatever the other held.
    CDataMatrix& operator=(const CDataMatrix& other);

    // Frees the values; 0 x 0 and m_missing back to 1.0.  The name stays.
    void Clear();
    // count values as one row; the values are not set.  Answers the array.
    double* SetSize(int count);
    double* SetSize(int rows, int columns);
    int Size() const { return m_rows * m_columns; }
    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    // The index must lie inside the matrix.
    double* Data(int index) { return &m_values[static_cast<size_t>(index)]; }
    const double* Data(int index) const { return &m_values[static_cast<size_t>(index)]; }
    // m_missing outside the matrix.
    double GetValue(int index) const;
    // Smallest and largest non-NaN value of the row; 0 and 1 when it has none.
    void GetRowRange(int row, double& minimum, double& maximum) const;

    std::string m_name;     // the column, property or word the values come from
    double m_missing = 1.0; // what reads outside the matrix give

private:
    std::vector<double> m_values;
    int m_columns = 0;
    int m_rows = 0;
};
