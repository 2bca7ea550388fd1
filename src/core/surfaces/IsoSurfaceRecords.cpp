/*
 * Writes a surface's settings and mesh and finds them again in an exchange file. Settings go as a
 * card to the surface's own stream or its annex, while the exchange form nests mesh and value
 * records inside one surface record. Record lengths are announced before the contents, so
 * ExchangeSize has to agree with what WriteExchange puts out. ReadStaticRecords takes in the
 * display fields but skips the mesh, keeping only the offset from which ReadExchange can load it.
 */
#include "core/records/Card.h"
#include "core/records/Exchange.h"
#include "core/storage/FileHandle.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/DensityFile.h"
#include "core/surfaces/IsoSurface.h"
#include "platform/Assert.h"

#include <cmath>

namespace {

constexpr uint32_t kIsoSurfaceRecord = 0xBD0000E0;
constexpr int32_t kSurfaceRecord = 11;
// These three ids are repeated in IsoSurfaceLoading.cpp and must stay equal there, or ReadExchange
// would not recognise the records written here.
constexpr int32_t kPositiveMesh = 12;
constexpr int32_t kNegativeMesh = 13;
constexpr int32_t kPropertyValues = 14;

int32_t MeshBytes(const std::vector<int32_t>& strips, const std::vector<float>& mesh)
{
    // Strip lengths and floats take 4 bytes each: 2 strips with 7 vertices make 4 * (2 + 42) =
    // 176.
    return static_cast<int32_t>(4 * (strips.size() + mesh.size()));
}

bool WriteTriangleList(CExchange& exchange, int32_t id, const std::vector<int32_t>& strips,
                       const std::vector<float>& mesh, bool flipNormals)
{
    // The extra 8 bytes are the strip count and the vertex count.
    if (!exchange.BeginRecord(id, 8 + MeshBytes(strips, mesh)) ||
        !exchange.WriteInt(static_cast<int32_t>(strips.size())))
        return false;
    for (const int32_t length : strips)
        if (!exchange.WriteInt(length))
            return false;
    if (!exchange.WriteInt(static_cast<int32_t>(mesh.size() / 6)))
        return false;
    for (size_t i = 0; i < mesh.size(); ++i) {
        // Of every six floats the last three are the normal; flipping negates those and leaves
        // positions and strip order alone.
        const bool normal = i % 6 >= 3;
        if (!exchange.WriteFloat(normal && flipNormals ? -mesh[i] : mesh[i]))
            return false;
    }
    return exchange.EndRecord(id);
}

// Skips the strip lengths and vertices of a triangle-list record; the
// vertex count, or -1 on damage.
int32_t SkipTriangleList(CExchange& exchange)
{
    int32_t s = 0;
    int32_t v = 0;
    // Each count is held against the remaining bytes before its block is skipped. The strip
    // lengths are not summed here; ReadTriangleList does that when the mesh is loaded.
    if (!exchange.ReadInts(&s, 1) || s < 0 || int64_t{s} * 4 > exchange.Remaining() ||
        exchange.Seek(4 * s, SEEK_CUR) != 0 || !exchange.ReadInts(&v, 1) || v < 0 ||
        int64_t{v} * 24 > exchange.Remaining() || exchange.Seek(24 * v, SEEK_CUR) != 0)
        return -1;
    return v;
}

} // namespace

std::string CanonicalRequestText(const std::string& request)
{
    // Upper case comes first so that the replacements match any spelling: "Potential|Dependent"
    // ends as "ELPOTCOMPLETED". The length can change, which is why ExchangeSize measures this
    // text and not the request.
    std::string text = ToUpper(request);
    ReplaceAll(text, "POTENTIAL", "ELPOT");
    ReplaceAll(text, "DEPENDENT", "COMPLETED");
    RemoveChar(text, '|');
    return text;
}

// Save and WriteStaticAnnex share this writer, so a change to the fields or their order alters
// both outputs.
bool CIsoSurface::WriteSettings(CStream& out) const
{
    if (!WriteBaseRecord(out))
        return false;
    CCard card;
    card.BeginRecord(kIsoSurfaceRecord);
    card.PutBool(m_swapped);
    card.PutDouble(m_isovalue);
    card.PutUInt(m_color);
    card.PutUInt(m_positiveColor);
    card.PutUInt(m_negativeColor);
    card.PutInt64(0); // every model
    card.PutBool(m_showAccessible);
    return card.WriteRecord(&out);
}

bool CIsoSurface::Save(CFileHandle* pStorage)
{
    CStream out;
    if (m_fileName.empty() || !pStorage || !out.Open(m_fileName, "w", pStorage))
        return false;
    m_pStorage = pStorage;
    // Buffered output may fail only when flushed, so the close counts towards the result.
    return WriteSettings(out) && out.CloseChecked();
}

void CIsoSurface::SaveComputed(CFileHandle* pStorage)
{
    m_pStorage = pStorage;
    CStream out;
    if (pStorage && out.Open(m_fileName, "w", pStorage)) {
        WriteDensityFile(*this, out);
        // The surface switches to the stored copy only after a checked close; otherwise it keeps
        // its former source. An offset of -1 makes ReadExchange refuse.
        if (out.CloseChecked()) {
            m_exchangeOffset = -1;
            m_dataSource = kDataInStorage;
        }
    }
    WriteStaticAnnex(pStorage);
}

void CIsoSurface::WriteStaticAnnex(CFileHandle* pStorage)
{
    m_pStorage = pStorage;
    CStream out;
    if (!pStorage || !out.Open("Static" + m_fileName, "w", pStorage))
        return;
    if (out.Write(kAnnexBanner, kAnnexBannerSize))
        (void)WriteSettings(out);
    out.Close();
}

// On return `id` names the first record that is not part of this surface, its header already read,
// or kEndOfData after damage. Any id but the surface record's comes back untouched.
void CIsoSurface::ReadStaticRecords(CExchange& exchange, int32_t& id, int32_t* pLength)
{
    if (id != kSurfaceRecord)
        return;
    int32_t fields[5] = {};
    float range[2] = {};
    // style, reserved, property, two reserved; then the range
    if (!exchange.ReadInts(fields, 5) || !exchange.ReadFloats(range, 2)) {
        id = CExchange::kEndOfData;
        return;
    }
    // A style of 7 becomes 3. A property of 0 or 1 is taken, a larger one becomes -1, and a
    // negative one leaves the member as it was.
    m_style = fields[0] >= 1 && fields[0] <= 5 ? fields[0] : 3;
    if (fields[2] >= 0)
        m_property = fields[2] <= 1 ? fields[2] : -1;
    m_rangeMin = m_userRange[0] = range[0];
    m_rangeMax = m_userRange[1] = range[1];
    // Marking the range as the user's keeps BuildMesh from replacing it with the computed limits.
    m_userRangeSet = true;
    m_display = false;
    m_dataSource = kDataInExchange;
    int32_t vertices = 0;
    for (;;) {
        if (!exchange.ReadRecordHeader(id, pLength)) {
            id = CExchange::kEndOfData;
            return;
        }
        if (id == kPositiveMesh) {
            m_meshType = kSingleMesh;
            // The header has been read already; going back its 12 bytes lets ReadExchange start by
            // reading it again.
            m_exchangeOffset = exchange.GetOffset() - 12;
            vertices = SkipTriangleList(exchange);
        } else if (id == kNegativeMesh) {
            m_meshType = kOrbitalMesh;
            if (SkipTriangleList(exchange) < 0)
                vertices = -1;
        } else if (id == kPropertyValues) {
            int32_t unused = 0;
            // The values are skipped by the positive mesh's vertex count, not by the record's own;
            // the negative mesh has none.
            if (!exchange.ReadInts(&unused, 1) ||
                exchange.Seek(4 * vertices, SEEK_CUR) != 0)
                vertices = -1;
        } else {
            return;
        }
        if (vertices < 0) {
            // A damaged record ends the graphics.
            id = CExchange::kEndOfData;
            return;
        }
    }
}

int32_t CIsoSurface::ExchangeSize()
{
    if (m_rebuild)
        BuildMesh();
    const auto length = static_cast<int32_t>(CanonicalRequestText(m_request).size());
    // The 57 covers two 12-byte headers, eight 4-byte fields and one byte for the string beyond
    // its text; the 8 is the two mesh counts. A 10-character text with 2 strips and 7 vertices
    // gives 10 + 57 + 176 + 8 = 251.
    int32_t size = length + 57 + MeshBytes(m_posIndex, m_posMesh) + 8;
    // Both optional parts must be tested exactly as in WriteExchange, or the announced length
    // would be wrong.
    if (!m_negIndex.empty())
        size += MeshBytes(m_negIndex, m_negMesh) + 20;
    if (!m_potential.empty())
        size += 16 + 4 * static_cast<int32_t>(m_posMesh.size() / 6);
    return size;
}

bool CIsoSurface::WriteExchange(CExchange& exchange)
{
    if (!m_display)
        FailAssertion("VUZovu/IsoSurface", __LINE__, "m_display == 1");
    if (GetStatus() != kGraphicCompleted)
        FailAssertion("VUZovu/IsoSurface", __LINE__, "GetStatus() == SURF_COMPLETED");
    if (m_rebuild)
        BuildMesh();
    double area = 0.0;
    double volume = 0.0;
    // Each phase is judged by its own signed volume: a negative one has that phase's normals
    // written reversed.
    double areas[2] = {};
    double volumes[2] = {};
    (void)ComputeAreaVolume(&area, &volume, &areas[0], &areas[1], &volumes[0], &volumes[1]);
    const int32_t size = ExchangeSize();
    const size_t values = m_posMesh.size() / 6;
    // The announced length leaves out the record's own 12-byte header but includes the nested
    // records.
    bool ok = exchange.BeginRecord(kSurfaceRecord, size - 12) && exchange.WriteInt(0) &&
              exchange.WriteString(CanonicalRequestText(m_request)) && exchange.WriteInt(m_style) &&
              exchange.WriteInt(0) && exchange.WriteInt(m_property) && exchange.WriteInt(0) &&
              exchange.WriteInt(0) && exchange.WriteFloat(m_rangeMin) &&
              exchange.WriteFloat(m_rangeMax) &&
              WriteTriangleList(exchange, kPositiveMesh, m_posIndex, m_posMesh, volumes[0] < 0.0);
    if (ok && !m_negIndex.empty())
        ok = WriteTriangleList(exchange, kNegativeMesh, m_negIndex, m_negMesh, volumes[1] < 0.0);
    if (ok && !m_potential.empty()) {
        ok = exchange.BeginRecord(kPropertyValues, 4 + 4 * static_cast<int32_t>(values)) &&
             exchange.WriteInt(static_cast<int32_t>(values));
        // Missing values are padded with NaN to match the count just written: 7 vertices with 5
        // values get 2 NaNs.
        for (size_t i = 0; ok && i < values; ++i)
            ok = exchange.WriteFloat(i < m_potential.size()
                                         ? m_potential[i]
                                         : std::numeric_limits<float>::quiet_NaN());
        ok = ok && exchange.EndRecord(kPropertyValues);
    }
    return ok && exchange.EndRecord(kSurfaceRecord);
}
