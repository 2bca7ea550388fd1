#include "core/tools/TautomerEnumerator.h"

#include "core/model/Geometry.h"
#include "core/storage/StandInCalls.h"

#include <bitset>

CTautomerEnumerator g_tautomerEnumerator;

namespace {

bool EqualPopcount(uint32_t a, uint32_t b)
{
    return std::bitset<32>(a).count() == std::bitset<32>(b).count();
}

} // namespace

CTautomerEnumerator::CTautomerEnumerator() = default;

CTautomerEnumerator::~CTautomerEnumerator() = default;

bool CTautomerEnumerator::Run(CGeometry& /*geometry*/)
{
    RecordStandInCall("CTautomerEnumerator::Run");
    return false;
}

void CTautomerEnumerator::Start(const CGeometry& geometry)
{
    auto pStart = std::make_unique<CFragment>();
    geometry.CopyFragmentTo(*pStart);
    m_pStart = std::move(pStart);
    m_first = 0;
    m_second = 0;
    m_limit = 1;
}

uint64_t CTautomerEnumerator::Position() const
{
    return (static_cast<uint64_t>(m_first) << 32) | m_second;
}

uint64_t CTautomerEnumerator::Next(CGeometry& geometry)
{
    do {
        if (++m_second >= m_limit) {
            m_second = 0;
            if (++m_first >= m_limit)
                m_first = 0;
        }
    } while (!EqualPopcount(m_first, m_second));
    Build(geometry);
    return Position();
}

uint64_t CTautomerEnumerator::Previous(CGeometry& geometry)
{
    do {
        if (m_second == 0) {
            m_second = m_limit - 1;
            m_first = m_first == 0 ? m_limit - 1 : m_first - 1;
        } else {
            --m_second;
        }
    } while (!EqualPopcount(m_first, m_second));
    Build(geometry);
    return Position();
}

void CTautomerEnumerator::Build(CGeometry& geometry) const
{
    if (m_pStart)
        geometry.SetFragment(*m_pStart);
}

CTautomerEnumerator& TautomerEnumerator()
{
    return g_tautomerEnumerator;
}
