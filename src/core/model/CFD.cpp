#include "core/model/CFD.h"

#include "core/storage/Card.h"

#include <cmath>

namespace {

constexpr uint32_t kFeatureRecord = 0xBD000410;

} // namespace

CCFD::CCFD(std::string name, uint32_t kind, const double* pPosition, int32_t attribute,
           double radius, double secondReal, int32_t alignState, int32_t similarityState)
    : CMeta(std::move(name), 0), m_kind(kind), m_attribute(attribute), m_radius(radius),
      m_secondReal(secondReal), m_similarityState(similarityState), m_alignState(alignState)
{
    m_class = QV_CFD;
    if (pPosition)
        SetPosition(pPosition);
}

void CCFD::Draw(uint32_t /*drawOptions*/, uint64_t /*displayWord*/)
{
    // TODO: draw the feature sphere through the rendering context once the
    // rendering area exists.
}

std::unique_ptr<CMeta> CCFD::Clone() const
{
    return std::make_unique<CCFD>(*this);
}

bool CCFD::Write(CStream& stream) const
{
    double position[3];
    GetPosition(position);
    CCard card;
    card.BeginRecord(kFeatureRecord);
    card.PutString(m_name);
    card.PutUInt(m_kind);
    card.PutInt(m_attribute);
    card.PutDouble(m_radius);
    card.PutDouble(m_secondReal);
    card.PutDoubleArray(position, 3);
    card.PutUInt(m_color);
    card.PutInt64(m_model);
    card.PutInt(m_similarityState);
    card.PutInt(m_alignState);
    return card.WriteRecord(&stream);
}

bool CCFD::Read(CCard& card)
{
    double position[3] = {0.0, 0.0, 0.0};
    card.GetString(m_name);
    card.GetUInt(m_kind);
    card.GetInt(m_attribute);
    card.GetDouble(m_radius);
    card.GetDouble(m_secondReal);
    card.GetDoubleArray(position, 3);
    card.GetUInt(m_color);
    card.GetInt64(m_model);
    card.GetInt(m_similarityState);
    card.GetInt(m_alignState);
    for (double value : position) {
        if (!std::isfinite(value))
            return false;
    }
    SetPosition(position);
    return true;
}
