/*
 * Saves and loads a molecule as named streams of a storage handle, or writes it between two marker
 * records into a stream that is already open. The records and the input text come from callbacks
 * held by GeometryServices(), and a callback that is not set counts as a failure. The calculation
 * settings are handled apart by m_calculations, after the structure in both directions.
 */
#include "core/model/Geometry.h"

#include "core/model/GeometryServices.h"
#include "core/records/Card.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

namespace {

// Records without content that bracket the geometry records; the calculation records follow the
// end marker.
constexpr uint32_t kEmbeddedBeginRecord = 0xBD0001D0;
constexpr uint32_t kEmbeddedEndRecord = 0xBD0002A0;

bool WriteEmptyRecord(CStream& stream, uint32_t id)
{
    CCard card;
    card.BeginRecord(id);
    return card.WriteRecord(&stream);
}

bool WriteRecords(CGeometry& geometry, CStream& stream)
{
    const auto write = GeometryServices().writeRecords;
    return write && write(geometry, stream);
}

} // namespace

// Returns 1 only if both the structure and the archive load. A missing settings stream is no
// failure, but a failed structure read stops before the settings are touched.
int CGeometry::Read(CFileHandle* pHandle, CRules* pRules, CMsgStack* pMessages)
{
    CMsgStack scratch;
    CMsgStack& messages = pMessages ? *pMessages : scratch;
    const CGeometryServices& services = GeometryServices();
    if (!services.readStructure || services.readStructure(*this, pHandle, pRules, messages) != 1)
        return 0;
    CStream stream;
    if (stream.Open("Calculations", "r", pHandle)) {
        // A damaged settings stream keeps what was read; the message says so.
        (void)m_calculations.Read(stream, messages);
        stream.Close();
    }
    return services.reloadArchive && services.reloadArchive(*this, pHandle, messages) ? 1 : 0;
}

bool CGeometry::Write(CFileHandle* pHandle, const std::string& title)
{
    if (!pHandle || pHandle->IsNull())
        return false;
    // Each stream is built in memory and written whole: a writer that fails
    // leaves the stored stream as it was.
    CStream input;
    bool written = input.OpenMemory() && WriteInputText(input, title) &&
                   WriteStreamFromMemory("Input", *pHandle, input);
    (void)pHandle->RemoveStream("propin");
    CStream records;
    // `written` stands last so that an earlier failure does not skip this stream; the settings
    // below follow the same order.
    written = records.OpenMemory() && WriteRecords(*this, records) &&
              WriteStreamFromMemory("Geometry", *pHandle, records) && written;
    written = m_calculations.Write(pHandle) && written;
    if (!written)
        return false;
    // Reached only when every stream was stored, so a failed save leaves the geometry marked as
    // modified.
    m_modified = 0;
    m_saveHydrogenBonds = false;
    m_cpkValid = false;
    m_logPValid = false;
    m_smiles.clear();
    return true;
}

bool CGeometry::WriteInputText(CStream& stream, const std::string& title)
{
    const auto write = GeometryServices().writeInputText;
    return write && write(*this, stream, title);
}

bool CGeometry::WriteToStream(CStream& stream)
{
    return WriteEmptyRecord(stream, kEmbeddedBeginRecord) && WriteRecords(*this, stream) &&
           WriteEmptyRecord(stream, kEmbeddedEndRecord) && m_calculations.WriteRecords(stream);
}

// Differs from WriteToStream only in the last step, WriteCoreRecords. A failing step ends the
// chain, with the earlier records already in the stream.
bool CGeometry::WriteDatabaseForm(CStream& stream)
{
    return WriteEmptyRecord(stream, kEmbeddedBeginRecord) && WriteRecords(*this, stream) &&
           WriteEmptyRecord(stream, kEmbeddedEndRecord) &&
           m_calculations.WriteCoreRecords(stream);
}
