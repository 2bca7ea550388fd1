/*
 * Saves a geometry as one record with its display-model word, followed by the geometry's own
 * records, and reads that layout back.
 */
#include "core/formats/GeometryStream.h"

#include "core/model/Geometry.h"
#include "core/records/Card.h"
#include "core/storage/Stream.h"

namespace {

constexpr uint32_t kDisplayModelRecord = 0xBD000090;

} // namespace

bool WriteGeometryStream(CGeometry& geometry, CStream& stream)
{
    CCard card;
    card.BeginRecord(kDisplayModelRecord);
    card.PutInt64(geometry.m_displayModel);
    return card.WriteRecord(&stream) && geometry.WriteStream(stream);
}

bool ReadGeometryStream(CGeometry& geometry, CStream& stream, CMsgStack& messages)
{
    // Starts from the current word, so the member keeps its value unless ReadStream changes this
    // copy.
    uint64_t model = geometry.m_displayModel;
    const bool read = geometry.ReadStream(stream, model, messages);
    geometry.m_displayModel = model;
    geometry.RenumberSegments();
    return read;
}
