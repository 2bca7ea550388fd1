#include "core/sheet/ScatterInterpolator.h"

#include "util/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

void WriteTangents(double* pTangent, double dzdx, double dzdy)
{
    double alongY[3] = {0.0, 1.0, dzdy};
    double alongX[3] = {1.0, 0.0, dzdx};
    normalizeVector3d(alongY);
    normalizeVector3d(alongX);
    std::copy(alongY, alongY + 3, pTangent);
    std::copy(alongX, alongX + 3, pTangent + 3);
}

} // namespace

bool CScatterInterpolator::SetData(const double* pX, const double* pY, const double* pZ,
                                   int count)
{
    if (count <= 0)
        return false;
    // Evenly spaced indices keep the set's spread when it is too large.
    const int kept = std::min(count, kMaxPoints);
    std::vector<double> xy(2 * static_cast<size_t>(kept));
    std::vector<double> heights(static_cast<size_t>(kept));
    for (int k = 0; k < kept; ++k) {
        const size_t i = static_cast<size_t>(static_cast<long long>(k) * count / kept);
        xy[2 * k] = pX[i];
        xy[2 * k + 1] = pY[i];
        heights[k] = pZ[i];
    }
    double xmin = xy[0], xmax = xy[0], ymin = xy[1], ymax = xy[1];
    for (int k = 1; k < kept; ++k) {
        xmin = std::min(xmin, xy[2 * k]);
        xmax = std::max(xmax, xy[2 * k]);
        ymin = std::min(ymin, xy[2 * k + 1]);
        ymax = std::max(ymax, xy[2 * k + 1]);
    }
    if (xmin == xmax || ymin == ymax)
        return false;
    const double dx = 0.05 * (xmax - xmin);
    const double dy = 0.05 * (ymax - ymin);
    m_bounds = {xmin - dx, xmax + dx, ymin - dy, ymax + dy};
    m_boundary = {{-1.0, 0.0, m_bounds[0]},
                  {1.0, 0.0, -m_bounds[1]},
                  {0.0, -1.0, m_bounds[2]},
                  {0.0, 1.0, -m_bounds[3]}};
    m_startHint = 0;
    m_gradients.assign(2 * static_cast<size_t>(kept), 0.0);
    m_status = nnTriangulate(m_boundary, xy.data(), kept, m_triangulation);
    if (m_status == NN_OK)
        m_status = nnEstimateGradients(m_triangulation, heights.data(), m_gradients.data());
    return m_status == NN_OK;
}

void CScatterInterpolator::EvaluatePoints(double* pPoints, double* pTangents, int nu, int nv)
{
    m_status = NN_OK;
    int columnHint = m_startHint;
    for (int i = 0; i < nu; ++i) {
        const double x = pPoints[3 * i];
        int hint = columnHint;
        bool columnFound = false;
        for (int j = 0; j < nv; ++j) {
            const size_t k = static_cast<size_t>(j) * static_cast<size_t>(nu) + i;
            CNNValue result;
            const int status =
                nnInterpolatePoint(m_triangulation, x, pPoints[3 * k + 1], hint, result);
            if (status == NN_OUTSIDE)
                continue;
            if (status != NN_OK && status != NN_AT_DATA_POINT) {
                m_status = status;
                return;
            }
            pPoints[3 * k + 2] = result.m_value;
            WriteTangents(pTangents + 6 * k, result.m_dzdx, result.m_dzdy);
            hint = result.m_hint;
            if (!columnFound) {
                columnFound = true;
                columnHint = result.m_hint;
            }
        }
        if (!columnFound)
            columnHint = m_startHint;
    }
}

void CScatterInterpolator::EvaluateGrid(double* pPoints, double* pTangents, int nx, int ny)
{
    if (nx <= 0 || ny <= 0)
        return;
    const size_t size = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values(size, nan);
    std::vector<double> dzdx(size, nan);
    std::vector<double> dzdy(size, nan);
    double minimum = 0.0;
    double maximum = 0.0;
    m_status = nnInterpolateGrid(m_triangulation, values.data(), dzdx.data(), dzdy.data(), nx, nx,
                                 ny, m_bounds[0], m_bounds[1], m_bounds[2], m_bounds[3], minimum,
                                 maximum);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const size_t k = static_cast<size_t>(j) * static_cast<size_t>(nx) + i;
            pPoints[3 * k] = m_bounds[0] + (i + 0.5) * (m_bounds[1] - m_bounds[0]) / nx;
            pPoints[3 * k + 1] = m_bounds[2] + (j + 0.5) * (m_bounds[3] - m_bounds[2]) / ny;
            pPoints[3 * k + 2] = values[k];
            WriteTangents(pTangents + 6 * k, dzdx[k], dzdy[k]);
        }
}
