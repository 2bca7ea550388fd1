#include "core/tools/TautomerEnumerator.h"

#include "core/model/Geometry.h"
#include "core/storage/StandInCalls.h"

CTautomerEnumerator g_tautomerEnumerator;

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
}

uint64_t CTautomerEnumerator::Position() const
{
    return (static_cast<uint64_t>(m_first) << 32) | m_second;
}
