#include "core/surfaces/Volume.h"

#include "core/storage/Stream.h"
#include "util/ByteOrder.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

struct CAxisCell
{
    int32_t index;
    float fraction;
};

// The cell along one axis and the position within it.  A point on the last
// grid plane uses the last cell with fraction 1; a box corner a little beyond
// the last plane (rounding in the file that gave it) is treated the same, so
// nothing is read past the grid.
CAxisCell Locate(float coordinate, float origin, float spacing, int32_t points)
{
    const float t = (coordinate - origin) / spacing;
    // Compared as a float first: a box far larger than the grid (a tiny
    // spacing from a file) would give a cell index no integer can hold.
    if (!(t + 1.0f < static_cast<float>(points)))
        return {points - 2, 1.0f};
    const auto index = static_cast<int32_t>(t);
    if (index + 1 >= points)
        return {points - 2, 1.0f};
    return {index, t - static_cast<float>(index)};
}

} // namespace

float CVolume::Interpolate(float x, float y, float z) const
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    if (m_nx < 2 || m_ny < 2 || m_nz < 2 || !(m_h > 0.0f))
        return nan;
    const auto nx = static_cast<size_t>(m_nx);
    const auto ny = static_cast<size_t>(m_ny);
    const auto nz = static_cast<size_t>(m_nz);
    if (m_values.size() / nx / ny < nz)
        return nan;
    // Written so that a NaN coordinate also lands outside.
    if (!(x >= m_x0 && x <= m_x1 && y >= m_y0 && y <= m_y1 && z >= m_z0 && z <= m_z1))
        return nan;

    const CAxisCell cx = Locate(x, m_x0, m_h, m_nx);
    const CAxisCell cy = Locate(y, m_y0, m_h, m_ny);
    const CAxisCell cz = Locate(z, m_z0, m_h, m_nz);
    auto at = [&](int32_t di, int32_t dj, int32_t dk) {
        const size_t i = static_cast<size_t>(cx.index + di);
        const size_t j = static_cast<size_t>(cy.index + dj);
        const size_t k = static_cast<size_t>(cz.index + dk);
        return m_values[i + nx * (j + ny * k)];
    };
    auto blend = [](float a, float b, float t) { return a + t * (b - a); };

    const float c00 = blend(at(0, 0, 0), at(1, 0, 0), cx.fraction);
    const float c10 = blend(at(0, 1, 0), at(1, 1, 0), cx.fraction);
    const float c01 = blend(at(0, 0, 1), at(1, 0, 1), cx.fraction);
    const float c11 = blend(at(0, 1, 1), at(1, 1, 1), cx.fraction);
    const float c0 = blend(c00, c10, cy.fraction);
    const float c1 = blend(c01, c11, cy.fraction);
    return blend(c0, c1, cz.fraction);
}

CVolume::CVolume(std::string request, std::string fileName, const CQmolData* pData)
    : m_request(std::move(request)), m_fileName(std::move(fileName))
{
    if (pData) {
        m_data = *pData;
        m_dataSource = 4;
    } else {
        m_status = 2;
    }
}

bool CVolume::WriteGridFile(CStream& out) const
{
    std::vector<uint8_t> bytes;
    auto put32 = [&bytes](uint32_t v) {
        unsigned char word[4];
        writeBigEndian32(v, word);
        bytes.insert(bytes.end(), word, word + 4);
    };
    auto putFloat = [&put32](float f) {
        uint32_t v = 0;
        std::memcpy(&v, &f, sizeof v);
        put32(v);
    };
    for (const int32_t n : {m_nx, m_ny, m_nz})
        put32(static_cast<uint32_t>(n));
    for (const float f : {m_x0, m_y0, m_z0, m_x1, m_y1, m_z1, m_h})
        putFloat(f);
    for (const float f : m_values)
        putFloat(f);
    return out.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void CVolume::ReleaseData()
{
    std::vector<float>().swap(m_values);
}
