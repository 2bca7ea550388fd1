#include "core/model/Geometry.h"

#include "core/compute/Keywords.h"
#include "core/formats/CalculationArchive.h"
#include "core/formats/CalculationInput.h"
#include "core/formats/GeometryStream.h"
#include "core/storage/Card.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

namespace {

constexpr uint32_t kEmbeddedBeginRecord = 0xBD0001D0;
constexpr uint32_t kEmbeddedEndRecord = 0xBD0002A0;
constexpr int32_t kNoStructureLine = 1266;

bool WriteEmptyRecord(CStream& stream, uint32_t id)
{
    CCard card;
    card.BeginRecord(id);
    return card.WriteRecord(&stream);
}

// Reads the structure from "Geometry", "Input" or "Archive"; 0 when none
// exists or "Geometry" is damaged.
int ReadStructure(CGeometry& geometry, CFileHandle* pHandle, CRules* pRules, CMsgStack& messages)
{
    CStream stream;
    if (pHandle != nullptr && ReadStreamToMemory("Geometry", *pHandle, stream))
        return ReadGeometryStream(geometry, stream, messages) ? 1 : 0;
    if (stream.Open("Geometry", "r", pHandle)) {
        messages.Add(kMsgFailure, "Geometry stream cannot be read.", "Geometry", __LINE__);
        return 0;
    }
    if (stream.Open("Input", "r", pHandle)) {
        ReadInput(geometry, stream, pRules);
        stream.Close();
        if (stream.Open("propin", "r", pHandle))
            ReadPropInStream(geometry, stream);
        return 1;
    }
    if (stream.Open("Archive", "r", pHandle)) {
        ReadArchiveGeom(geometry, stream);
        return 1;
    }
    messages.Add(kMsgFailure, "Unable to find molecule structure.", "Geometry", kNoStructureLine);
    return 0;
}

} // namespace

int CGeometry::Read(CFileHandle* pHandle, CRules* pRules, CMsgStack* pMessages)
{
    CMsgStack scratch;
    CMsgStack& messages = pMessages ? *pMessages : scratch;
    if (ReadStructure(*this, pHandle, pRules, messages) != 1)
        return 0;
    CStream stream;
    if (stream.Open("Calculations", "r", pHandle)) {
        // A damaged settings stream keeps what was read; the message says so.
        (void)m_calculations.Read(stream, messages);
        stream.Close();
    }
    return ReloadArchive(*this, pHandle, messages) ? 1 : 0;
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
    written = records.OpenMemory() && WriteGeometryStream(*this, records) &&
              WriteStreamFromMemory("Geometry", *pHandle, records) && written;
    written = m_calculations.Write(pHandle) && written;
    if (!written)
        return false;
    m_modified = 0;
    m_saveHydrogenBonds = false;
    m_cpkValid = false;
    m_logPValid = false;
    m_smiles.clear();
    return true;
}

bool CGeometry::WriteInputText(CStream& stream, const std::string& title)
{
    bool written = WriteKeywordLines(*this, stream) && WriteInputTitle(title, stream) &&
                   WriteCartesianInput(*this, stream) && WritePropInSection(*this, stream) &&
                   WriteGraphInSection(*this, stream);
    const std::string padded = " " + TrimCopy(m_calculations.KeywordLine()) + " ";
    if (padded.find(" ALIGN ") != std::string::npos && !m_hasFeatures) {
        int found = 0;
        PerceiveFeatures(&found);
        m_hasFeatures = true;
    }
    return written && WriteCFDSection(*this, stream) && WriteAlignSection(*this, stream) &&
           WritePreferencesSection(*this, stream);
}

bool CGeometry::WriteToStream(CStream& stream)
{
    return WriteEmptyRecord(stream, kEmbeddedBeginRecord) && WriteGeometryStream(*this, stream) &&
           WriteEmptyRecord(stream, kEmbeddedEndRecord) && m_calculations.WriteRecords(stream);
}

bool CGeometry::WriteDatabaseForm(CStream& stream)
{
    return WriteEmptyRecord(stream, kEmbeddedBeginRecord) && WriteGeometryStream(*this, stream) &&
           WriteEmptyRecord(stream, kEmbeddedEndRecord) &&
           m_calculations.WriteDatabaseRecords(stream);
}
