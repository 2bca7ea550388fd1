/*
 * Checks that iso-surfaces survive the trip through exchange records: a surface is written to an
 * in-memory stream, its bytes are opened again, and the surface read back is compared with the one
 * written. Reading takes two passes. The first reads the request and settings of record 11, notes
 * where the mesh starts and runs on to the next header; the second returns to that offset and
 * loads mesh records 12 and 13 and the values of record 14. Hand-built big-endian bytes give the
 * reader input that departs from the format, and the last test sends whole graphics lists through
 * the same steps.
 */
#include "core/surfaces/IsoSurface.h"

#include "core/records/Exchange.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/surfaces/Graphics.h"

#include "MeshFiles.h"
#include "SurfaceMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Opens each record header built here. The constant is above the largest int32_t, so the cast
// turns it into the negative number with the same bits.
constexpr int32_t kMarker = static_cast<int32_t>(0xFEEDFACE);

// A shown, completed surface of the request with a unit sphere (normals
// inward when asked) and, for an orbital, a second smaller one.
std::unique_ptr<CIsoSurface> ShownSurface(const std::string& request, bool values,
                                          bool inward = false)
{
    auto pSurface = std::make_unique<CIsoSurface>("s", request, "Graphic1", nullptr, nullptr,
                                                  nullptr, nullptr);
    SetFirstMesh(*pSurface, SphereMesh(1.0, 4, 6, false, inward));
    if (pSurface->IsOrbital()) {
        // The second sphere differs from the first in radius and in vertex count, so mixing up the
        // two phases would show in the mesh comparisons.
        const CStripMesh second = SphereMesh(0.5, 3, 5);
        pSurface->m_meshType = CIsoSurface::kOrbitalMesh;
        pSurface->m_negIndex = second.m_strips;
        pSurface->m_negMesh = second.m_vertices;
    }
    // The values 0, 1, 2 and so on differ for each vertex, so a lost or shifted one shows when the
    // lists are compared.
    if (values)
        for (int i = 0; i < pSurface->VertexCount(); ++i)
            pSurface->m_potential.push_back(static_cast<float>(i));
    pSurface->m_display = true;
    pSurface->m_style = 4;
    pSurface->m_rebuild = 0;
    return pSurface;
}

std::string ExchangeBytes(CIsoSurface& surface)
{
    CExchange out;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that must return one.
    EXPECT_TRUE(out.OpenMemory());
    EXPECT_TRUE(surface.WriteExchange(out));
    return MemoryBytes(out);
}

// Reads record 11's request and settings the way the graphics list does;
// the surface is left with the id after its records in `id`.
std::unique_ptr<CIsoSurface> ReadSurfaceRecord(CExchange& in, int32_t& id)
{
    int32_t reserved = -1;
    std::string request;
    // The caller has already taken the header of record 11, so the stream stands at its reserved
    // integer. The && keeps the two reads in order and skips the string if the integer cannot be
    // read.
    EXPECT_TRUE(in.ReadInts(&reserved, 1) && in.ReadString(request));
    auto pSurface = std::make_unique<CIsoSurface>("r", request, "Graphic1", nullptr, nullptr,
                                                  nullptr, nullptr);
    // Goes on past the settings through the surface's mesh records to the next header and puts
    // that header's id in `id`, so a following call can start right behind it.
    pSurface->ReadStaticRecords(in, id);
    return pSurface;
}

// Appends the 12 bytes that open a record, four each for marker, id and length. The mesh lists
// below leave the length at 0 and are still read, so the reader cannot depend on it there.
CBigEndianBytes& Header(CBigEndianBytes& bytes, int32_t id, int32_t length = 0)
{
    return bytes.Int(kMarker).Int(id).Int(length);
}

} // namespace

// One string covers several rewrites at once: letters become upper case, |potential| becomes ELPOT
// without its bars, and dependent becomes COMPLETED. The {-1} suffix passes through unchanged.
TEST(CanonicalRequestText, UpperCaseElpotCompletedNoBars)
{
    EXPECT_EQ(CanonicalRequestText("surface=density property=|potential| dependent"),
              "SURFACE=DENSITY PROPERTY=ELPOT COMPLETED");
    EXPECT_EQ(CanonicalRequestText("SURFACE=HOMO{-1} Completed"), "SURFACE=HOMO{-1} COMPLETED");
}

TEST(IsoSurfaceExchange, SizeIsWhatIsWritten)
{
    struct Case
    {
        const char* request;
        bool values;
    };
    const Case cases[] = {
        {"SURFACE=DENSITY completed", false},
        {"surface=density property=|potential| dependent", true},
        {"SURFACE=HOMO completed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // Declared before the surface that will point at it, so it is destroyed after that
        // surface.
        CVolume completed;
        auto pSurface = ShownSurface(c.request, c.values);
        pSurface->m_pSurfaceVolume = &completed;
        pSurface->m_pPropertyVolume = &completed;
        const std::string bytes = ExchangeBytes(*pSurface);
        EXPECT_EQ(static_cast<int32_t>(bytes.size()), pSurface->ExchangeSize());
        pSurface->m_pSurfaceVolume = pSurface->m_pPropertyVolume = nullptr;
    }
    auto pPlain = ShownSurface("SURFACE=DENSITY completed", false);
    const auto strips = static_cast<int32_t>(pPlain->m_posIndex.size());
    // 25 is the length of SURFACE=DENSITY COMPLETED. The other 65 fixed bytes are, for record 11,
    // a header of 12, the reserved 4, 1 beyond the request's characters and 28 of settings, and
    // for record 12 a header of 12 and two counts of 4. Each strip length adds 4 bytes and each
    // vertex six floats.
    EXPECT_EQ(pPlain->ExchangeSize(),
              25 + 65 + 4 * (strips + 6 * pPlain->VertexCount()));
}

TEST(IsoSurfaceExchange, WrittenRecordsReadBack)
{
    auto pOrbital = ShownSurface("SURFACE=HOMO completed", false);
    auto pSingle = ShownSurface("SURFACE=DENSITY PROPERTY=ELPOT completed", true, true);
    const float low = -3.0f;
    const float high = 7.0f;
    pSingle->SetPropertyRange(&low, &high);
    // The surfaces lie end to end with nothing between them, so the header that ends the first is
    // also the one that opens the second.
    std::string bytes = ExchangeBytes(*pOrbital) + ExchangeBytes(*pSingle);

    CExchange in;
    ASSERT_TRUE(OpenBytes(in, bytes));
    int32_t id = 0;
    ASSERT_TRUE(in.ReadRecordHeader(id));
    ASSERT_EQ(id, 11);
    auto pOrbitalRead = ReadSurfaceRecord(in, id);
    EXPECT_EQ(id, 11); // the next surface is the caller's
    EXPECT_EQ(pOrbitalRead->m_meshType, CIsoSurface::kOrbitalMesh);
    // The mesh starts behind the header, the reserved integer, the 22 request characters with one
    // byte more, and the settings: at byte 67.
    EXPECT_EQ(pOrbitalRead->m_exchangeOffset, 12 + 4 + 23 + 28);
    EXPECT_EQ(pOrbitalRead->m_style, 4);
    EXPECT_FALSE(pOrbitalRead->m_display);
    EXPECT_EQ(pOrbitalRead->m_dataSource, kDataInExchange);
    auto pSingleRead = ReadSurfaceRecord(in, id);
    EXPECT_EQ(id, CExchange::kEndOfData);
    EXPECT_EQ(pSingleRead->m_meshType, CIsoSurface::kSingleMesh);
    EXPECT_EQ(pSingleRead->m_request, "SURFACE=DENSITY PROPERTY=ELPOT COMPLETED");
    EXPECT_TRUE(pSingleRead->m_userRangeSet);
    EXPECT_EQ(pSingleRead->m_rangeMax, 7.0f);

    CMsgStack messages;
    // The stream has already been read to its end, so loading the mesh works only by going back to
    // m_exchangeOffset.
    ASSERT_TRUE(pOrbitalRead->ReadExchange(in, messages));
    EXPECT_EQ(pOrbitalRead->m_posMesh, pOrbital->m_posMesh);
    EXPECT_EQ(pOrbitalRead->m_negIndex, pOrbital->m_negIndex);
    EXPECT_EQ(pOrbitalRead->m_negMesh, pOrbital->m_negMesh);
    EXPECT_TRUE(pOrbitalRead->m_potential.empty());
    ASSERT_TRUE(pSingleRead->ReadExchange(in, messages));
    EXPECT_EQ(pSingleRead->m_potential, pSingle->m_potential);
    EXPECT_EQ(pSingleRead->m_meshColor.size(), pSingle->m_potential.size());
    // The inward normals of a sphere are written pointing out.
    ASSERT_EQ(pSingleRead->m_posMesh.size(), pSingle->m_posMesh.size());
    // Indexes 0 to 2 of each six floats are the position, which stays; 3 to 5 are the normal,
    // whose sign turns. For i = 10, 10 % 6 is 4, so the normal's y of the second vertex is
    // compared negated.
    for (size_t i = 0; i < pSingle->m_posMesh.size(); ++i)
        EXPECT_EQ(pSingleRead->m_posMesh[i], i % 6 < 3 ? pSingle->m_posMesh[i]
                                                       : -pSingle->m_posMesh[i]);
    EXPECT_EQ(messages.Count(), 0u);
}

// The records after a surface's settings up to the next surface: values
// after the second phase leave it an orbital.
TEST(IsoSurfaceExchange, MeshTypeFollowsTheRecordsUpToTheNextSurface)
{
    struct Case
    {
        const char* request;
        bool values;
        int meshType;
    };
    const Case cases[] = {
        {"SURFACE=HOMO completed", true, CIsoSurface::kOrbitalMesh},     // 11 12 13 14 11
        {"SURFACE=DENSITY PROPERTY=ELPOT completed", true, CIsoSurface::kSingleMesh}, // 11 12 14 11
        {"SURFACE=DENSITY completed", false, CIsoSurface::kSingleMesh},  // 11 12 11
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        auto pWritten = ShownSurface(c.request, c.values);
        // Another surface follows each one under test, so the scan has to stop at its header and
        // not take its mesh records for those of the first.
        std::string bytes =
            ExchangeBytes(*pWritten) + ExchangeBytes(*ShownSurface("SURFACE=LUMO completed", false));
        CExchange in;
        ASSERT_TRUE(OpenBytes(in, bytes));
        int32_t id = 0;
        ASSERT_TRUE(in.ReadRecordHeader(id));
        auto pRead = ReadSurfaceRecord(in, id);
        EXPECT_EQ(id, 11);
        EXPECT_EQ(pRead->m_meshType, c.meshType);
        CMsgStack messages;
        ASSERT_TRUE(pRead->ReadExchange(in, messages));
        EXPECT_EQ(pRead->m_negMesh, pWritten->m_negMesh);
        // An orbital keeps no values; a single mesh one per vertex.
        const bool orbital = c.meshType == CIsoSurface::kOrbitalMesh;
        EXPECT_EQ(pRead->m_potential.size(),
                  orbital ? 0u : static_cast<size_t>(pWritten->VertexCount()));
    }
}

TEST(IsoSurfaceExchange, DamagedMeshRecords)
{
    // A triangle list of one strip of 3 vertices, then what follows it.
    const auto list = [](int32_t id, int32_t strips, int32_t length, int32_t vertices) {
        // The header and three counts take 24 bytes and the 18 floats 72, so a whole list is 96
        // bytes. The floats stay at 18 whatever counts are passed, so a false count disagrees with
        // the data.
        CBigEndianBytes bytes;
        Header(bytes, id).Int(strips).Int(length).Int(vertices);
        for (int i = 0; i < 18; ++i)
            bytes.Float(static_cast<float>(i));
        return bytes.Bytes();
    };
    // Header() takes a non-const reference, which a temporary cannot bind to, so the same three
    // integers are spelled out here.
    const std::string end = CBigEndianBytes().Int(kMarker).Int(11).Int(0).Bytes();
    // Record 14 carries one integer ahead of its floats. The 99 must not turn up among the values.
    const std::string values = CBigEndianBytes().Int(kMarker).Int(14).Int(0).Int(99).Floats({7, 8, 9}).Bytes();
    struct Case
    {
        std::string name;
        std::string bytes;
        const char* message; // null: read
    };
    // The huge count passes the comparison of strip lengths with vertices, since both are
    // 0x10000000, but at 24 bytes per vertex it asks for over 6 GB, more than 32 bits can count.
    // The cut at 40 bytes leaves the counts and 4 of the 18 floats. The twelve letters are as long
    // as a header, so it is the marker that fails there and not a lack of bytes.
    const Case cases[] = {
        {"whole", list(12, 1, 3, 3) + values + end, nullptr},
        {"without values", list(12, 1, 3, 3) + end, nullptr},
        {"ends with the data", list(12, 1, 3, 3), nullptr},
        {"wrong first marker", "\x01" + list(12, 1, 3, 3), "Exchange file is damaged."},
        {"first record not 12", list(13, 1, 3, 3) + end, "Exchange file is damaged."},
        {"wrong marker after 12", list(12, 1, 3, 3) + "abcdefghijkl", "Exchange file: bad header record."},
        {"negative strips", list(12, -1, 3, 3) + end, "Exchange file is damaged."},
        {"huge vertex count", list(12, 1, 0x10000000, 0x10000000) + end, "Exchange file is damaged."},
        {"lengths not summing", list(12, 1, 4, 3) + end, "Exchange file is damaged."},
        {"cut", list(12, 1, 3, 3).substr(0, 40), "Exchange file is damaged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.bytes;
        CExchange in;
        ASSERT_TRUE(OpenBytes(in, bytes));
        CIsoSurface surface("s", "SURFACE=DENSITY PROPERTY=ELPOT completed", "Graphic1", nullptr,
                            nullptr, nullptr, nullptr);
        FillSingle(surface, {4}); // kept when the read fails
        // These bytes begin with the mesh record itself, with no record 11 ahead of it.
        surface.m_exchangeOffset = 0;
        CMsgStack messages;
        const bool read = surface.ReadExchange(in, messages);
        EXPECT_EQ(read, c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(messages.Count(), 1u);
            EXPECT_EQ(messages.Records()[0].m_text, c.message);
            EXPECT_EQ(surface.VertexCount(), 4);
            continue;
        }
        ASSERT_EQ(surface.VertexCount(), 3);
        ASSERT_EQ(surface.m_potential.size(), 3u);
        // Of the readable cases only the whole one contains the values record. The others still
        // get one value per vertex, NaN for missing, so the list stays as long as the vertices.
        if (c.bytes.find(values) != std::string::npos)
            EXPECT_EQ(surface.m_potential, (std::vector<float>{7, 8, 9}));
        else
            EXPECT_TRUE(std::isnan(surface.m_potential[0]) && std::isnan(surface.m_potential[2]));
    }
}

TEST(GraphicsExchange, ShownCompletedSurfacesTravel)
{
    CGraphics graphics;
    auto* pOrbital = static_cast<CIsoSurface*>(
        graphics.Add(ShownSurface("SURFACE=HOMO{-1} completed", false)));
    graphics.Add(ShownSurface("SURFACE=DENSITY PROPERTY=|HOMO| completed", true));
    graphics.Add(ShownSurface("SURFACE=LUMO completed", false))->m_display = false;
    graphics.Add(ShownSurface("SURFACE=LUMO pending", false));
    // Of the four surfaces, the hidden one and the pending one do not count.
    EXPECT_EQ(graphics.CountShownIsoSurfaces(), 2);
    CExchange out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(graphics.WriteExchange(out));
    // A header with id 3 stands for whatever follows the graphics. The reader has to stop there
    // and hand the id back; its 12 bytes are taken off again for the size comparison.
    std::string bytes = MemoryBytes(out) + CBigEndianBytes().Int(kMarker).Int(3).Int(0).Bytes();
    EXPECT_EQ(static_cast<int32_t>(bytes.size()) - 12, graphics.GetExchangeSize());

    CExchange in;
    ASSERT_TRUE(OpenBytes(in, bytes));
    int32_t id = 0;
    int32_t length = 0;
    ASSERT_TRUE(in.ReadRecordHeader(id, &length));
    CGraphics read;
    ASSERT_TRUE(read.ReadExchange(in, id, length));
    EXPECT_EQ(id, 3);
    ASSERT_EQ(read.Count(), 2u);
    const auto& orbital = static_cast<const CIsoSurface&>(*read.SurfaceAt(0));
    EXPECT_EQ(orbital.GetStatus(), kGraphicCompleted);
    EXPECT_EQ(orbital.m_request, "SURFACE=HOMO{-1} COMPLETED");
    EXPECT_EQ(orbital.m_negMesh, pOrbital->m_negMesh);
    EXPECT_EQ(orbital.m_dataSource, kDataInMemory);
    const auto& density = static_cast<const CIsoSurface&>(*read.SurfaceAt(1));
    EXPECT_EQ(density.GetPropertyKind(), "|HOMO|");
    EXPECT_EQ(density.m_potential.size(), static_cast<size_t>(density.VertexCount()));

    // Hidden graphics add nothing at all.
    CGraphics hidden;
    hidden.Add(ShownSurface("SURFACE=LUMO completed", false))->m_display = false;
    CExchange none;
    ASSERT_TRUE(none.OpenMemory());
    ASSERT_TRUE(hidden.WriteExchange(none));
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_EQ(hidden.GetExchangeSize(), 0);

    // A damaged surface record ends the reading with false.
    std::string damaged = MemoryBytes(out).substr(0, 80);
    CExchange cut;
    ASSERT_TRUE(OpenBytes(cut, damaged));
    // The first request is SURFACE=HOMO{-1} COMPLETED, so its record 11 takes 12 + 4 + 27 + 28 =
    // 71 bytes. The 80 bytes kept therefore end 9 bytes into the header of its mesh record.
    ASSERT_TRUE(cut.ReadRecordHeader(id, &length));
    CGraphics partial;
    EXPECT_FALSE(partial.ReadExchange(cut, id, length));
}
