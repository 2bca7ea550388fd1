/*
 * Stores a CMolecule as a database entry and as an index record, and checks the derived values
 * that go with them: method text, topology hash and trimmed archive text. The storage tests write
 * to an in-memory stream, rewind it and read the records back through CCard, so fields must be
 * read in the order they were written. An entry is nested: its 0xBD0002D0 record carries a
 * zlib-packed body that is itself a stream of records. ReadEntry unpacks that body and BodyIds
 * walks the records inside it.
 */
#include "core/molecule/Molecule.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/records/Card.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Ethanol's heavy atoms: C0-C1-O2.
void BuildEthanolSkeleton(CGeometry& geometry)
{
    geometry.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    geometry.AddAtom(6, 4, 0, 1.5, 0.0, 0.0);
    geometry.AddAtom(8, 4, 0, 2.0, 1.3, 0.0);
    // Links name atoms by zero-based index, so the atoms at both ends must have been added
    // already.
    geometry.AddLinkByIndex(0, 1, CLink::kSingle);
    geometry.AddLinkByIndex(1, 2, CLink::kSingle);
}

// The text is not a plain join of the two inputs. Spin prefixes and the "(FC)" suffix go, as in
// UMP2(FC) to MP2, and polarization is rewritten, as in (D,P) to **. RHF with 3-21G(*) leaves the
// basis alone, G3(MP2) leaves the method alone, and an unmatched pair such as mp4/sto-3g passes
// through in its own case.
TEST(CMoleculeDatabase, MethodTextJoinsMethodAndBasis)
{
    struct Case
    {
        const char* method;
        const char* basis;
        const char* text;
    };
    const Case cases[] = {
        {"rb3lyp", "6-31g(d)", "B3LYP/6-31G*"},
        {"RHF", "3-21G(*)", "3-21G"},
        {"G3(MP2)", "6-31G(D)", "G3(MP2)"},
        {"", "", "NULL"},
        {"MMFF", "", "MMFF/"},
        {"UMP2(FC)", "6-311+G(D,P)", "MP2/6-311+G**"},
        {"ROEDF1", "6-311++G(2DF,2P)", "EDF1/6-311++G(2df,2p)"},
        {"RB3LYP", "6-311++G(3DF,3PD)", "B3LYP/6-311++G(3df,3p)"},
        {"AM1", "", "AM1/"},
        {"", "PM3D", "PM3"},
        {"mp4", "sto-3g", "mp4/sto-3g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.basis);
        CMolecule molecule("M0001", "M0001");
        // Slots 4 and 5 are filled directly, so the result depends on no keyword parsing.
        molecule.m_geometry.m_calculations.m_options[4] = c.method;
        molecule.m_geometry.m_calculations.m_options[5] = c.basis;
        EXPECT_EQ(molecule.GetMethodText(), c.text);
    }
}

TEST(CMoleculeDatabase, TopologyHashSeesOnlyElementsAndBonds)
{
    CMolecule first("M0001", "M0001");
    BuildEthanolSkeleton(first.m_geometry);
    const uint32_t hash = first.GetTopologyHash();
    // The low four bits are required to be clear, and the next check makes sure the remaining bits
    // are not all zero as well.
    EXPECT_EQ(hash & 0xFU, 0u);
    EXPECT_NE(hash, 0u);

    CMolecule moved("M0002", "M0002");
    BuildEthanolSkeleton(moved.m_geometry);
    // Position and atom name are changed together; neither may feed the hash.
    moved.m_geometry.m_atoms[2]->SetX(7.0);
    moved.m_geometry.m_atoms[0]->m_name = "Other";
    EXPECT_EQ(moved.GetTopologyHash(), hash);

    // Raising the C-O bond from single to double changes the topology, so the hash has to follow.
    moved.m_geometry.m_links[1]->m_bondType = CLink::kDouble;
    EXPECT_NE(moved.GetTopologyHash(), hash);
}

TEST(CMoleculeDatabase, TrimmedArchiveKeepsHeadLinesAndEnergySections)
{
    // A null text gives no value at all, which a caller can tell apart from an empty string.
    EXPECT_FALSE(CMolecule::TrimArchiveText(nullptr).has_value());
    // The first two lines pass unchanged. In the third, the four characters after column 28, "RHF
    // ", are overwritten with " -88", so the line keeps its length and ends in -8812345. After
    // that, text is kept only from an energy heading up to the next other heading, and is
    // upper-cased: "-2.5d0" becomes "-2.5D0", while the GEOMETRY and HESSIAN blocks vanish with
    // their headings.
    const std::string archive = "first line\n"
                                "second line\n"
                                "0123456789012345678901234567RHF 12345\n"
                                "before any heading\n"
                                "Energy section\n"
                                " -1.5D0 -2.5d0\n"
                                "GEOMETRY\n"
                                "6 0.0 0.0 0.0\n"
                                "ENERGY\n"
                                "kept again\n"
                                "HESSIAN\n"
                                "dropped\n";
    EXPECT_EQ(*CMolecule::TrimArchiveText(archive.c_str()),
              "first line\n"
              "second line\n"
              "0123456789012345678901234567 -8812345\n"
              "ENERGY SECTION\n"
              " -1.5D0 -2.5D0\n"
              "ENERGY\n"
              "KEPT AGAIN\n");
    // A third line too short for the method column stays as it is.
    EXPECT_EQ(*CMolecule::TrimArchiveText("a\nb\nshort line 3\ngeometry\n"),
              "a\nb\nshort line 3\n");
    // The overwrite covers columns 29 to 32, so a line of 31 characters is one short and must come
    // back untouched.
    const std::string thirtyOne = "a\nb\n" + std::string(31, '7') + "\n";
    EXPECT_EQ(*CMolecule::TrimArchiveText(thirtyOne.c_str()), thirtyOne);
}

// Holds the outer record ids in stream order, without the end marker, and the unpacked bytes of
// the packed record.
struct CEntry
{
    std::vector<uint32_t> ids;
    std::string body;
};

// Rewinds the stream itself, so a stream that has just been written can be passed in. It uses
// EXPECT checks throughout because gtest's ASSERT macros need a function that returns void.
CEntry ReadEntry(CStream& stream)
{
    CEntry entry;
    stream.Rewind();
    CCard card;
    uint32_t id = 0;
    while (card.ReadRecord(&stream, id) && id != kRecordEnd) {
        entry.ids.push_back(id);
        if (id != 0xBD0002D0)
            continue;
        // The unpacked size comes first, then the packed size, then that many packed bytes.
        int32_t size = 0;
        int32_t packed = 0;
        EXPECT_TRUE(card.GetInt(size));
        EXPECT_TRUE(card.GetInt(packed));
        std::vector<uint8_t> bytes(static_cast<size_t>(packed));
        EXPECT_TRUE(card.GetBytes(bytes.data(), packed));
        entry.body.resize(static_cast<size_t>(size));
        // uncompress takes the buffer capacity in this variable and returns the bytes written, so
        // the check after it proves that the stored size is exact.
        uLongf length = static_cast<uLongf>(size);
        EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(entry.body.data()), &length, bytes.data(),
                             static_cast<uLong>(packed)),
                  Z_OK);
        EXPECT_EQ(length, static_cast<uLongf>(size));
    }
    return entry;
}

// Record ids of a body, in order.
std::vector<uint32_t> BodyIds(const std::string& body)
{
    // The stream is attached to this copy, which is declared first and therefore outlives it.
    std::string copy = body;
    CStream stream;
    std::vector<uint32_t> ids;
    // A failed attach gives an empty list, which the callers' checks then report as missing ids.
    if (!stream.AttachBuffer(copy.data(), "r", static_cast<uint32_t>(copy.size())))
        return ids;
    CCard card;
    uint32_t id = 0;
    while (card.ReadRecord(&stream, id) && id != kRecordEnd)
        ids.push_back(id);
    return ids;
}

bool Contains(const std::vector<uint32_t>& ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST(CMoleculeDatabase, EntryWithoutPropertiesStillHoldsMoleculeGeometryAndArchive)
{
    CMolecule molecule("Ethanol", "M0001");
    BuildEthanolSkeleton(molecule.m_geometry);
    // No keywords either: a new description's default line would be stored as its own key.
    molecule.m_geometry.m_calculations.SetKeywordLine("");
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    // Starting with all bits set shows that the call really assigns zero instead of leaving the
    // argument alone.
    uint16_t flags = 0xFFFF;
    ASSERT_TRUE(molecule.WriteDatabaseEntry(out, flags));
    EXPECT_EQ(flags, 0);
    const CEntry entry = ReadEntry(out);
    // The packed body sits between two other records. The end marker is not in the list because
    // ReadEntry stops before storing it.
    EXPECT_EQ(entry.ids, (std::vector<uint32_t>{0xBD0002B0, 0xBD0002D0, 0xBD0002C0}));
    const std::vector<uint32_t> ids = BodyIds(entry.body);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), 0xBD0001B0u);
    EXPECT_TRUE(Contains(ids, 0xBD0001D0)); // the geometry
    EXPECT_TRUE(Contains(ids, 0xBD000200)); // the "Archive" text block
    EXPECT_FALSE(Contains(ids, 0xBD000430));
}

TEST(CMoleculeDatabase, SpectraFlagsFollowTheKeysHeld)
{
    struct Case
    {
        std::vector<const char*> keys;
        uint16_t flags;
    };
    // The bits add up over the keys: an NMR shift key gives 0x800, IR_INTENS 0x100 and
    // UVVIS_INTENSITY 0x200, so IR with UV intensity makes 0x300. UVVIS_WAVELENGTH alone sets
    // none.
    const Case cases[] = {
        {{"NMR_SHIFTS_6"}, 0x800},
        {{"UVVIS_WAVELENGTH"}, 0},
        {{"UVVIS_INTENSITY", "IR_INTENS"}, 0x300},
        {{"NMR_SHIFTS_1", "IR_INTENS"}, 0x900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        CMolecule molecule("M", "M");
        BuildEthanolSkeleton(molecule.m_geometry);
        const double values[2] = {1.0, 2.0};
        for (const char* pKey : c.keys)
            molecule.m_properties.SetValues(pKey, 1, 2, values);
        CStream out;
        ASSERT_TRUE(out.OpenMemory());
        uint16_t flags = 0;
        ASSERT_TRUE(molecule.WriteDatabaseEntry(out, flags));
        EXPECT_EQ(flags, c.flags);
        // The property record is present even in the wavelength case, whose flags are 0.
        EXPECT_TRUE(Contains(BodyIds(ReadEntry(out).body), 0xBD000430));
    }
}

TEST(CMoleculeDatabase, IndexRecordFieldsInOrder)
{
    CMolecule molecule("Ethanol", "M0001");
    BuildEthanolSkeleton(molecule.m_geometry);
    molecule.m_geometry.m_energies = {-10.5, 0.0};
    molecule.m_geometry.m_calculations.m_options[4] = "RHF";
    molecule.m_geometry.m_calculations.m_options[5] = "3-21G(*)";
    const uint32_t hash = molecule.GetTopologyHash();
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(molecule.WriteIndexRecord(out, "library", 1234, "", 0, 0x800, 0));
    out.Rewind();

    CCard card;
    uint32_t id = 0;
    ASSERT_TRUE(card.ReadRecord(&out, id));
    EXPECT_EQ(id, 0xBD000311u);
    std::string path, smiles, entry, method, reserved, arrows;
    int32_t offset = 0, value2 = -1;
    double weight = 0.0, energy = 0.0;
    uint64_t groups[3] = {};
    // value starts at 1 so that the 0 expected later must have come from the record.
    uint32_t value = 1, storedHash = 0;
    uint16_t flags = 0;
    // The card is read sequentially, so one getter of the wrong type or place would shift the
    // fields after it.
    ASSERT_TRUE(card.GetString(path) && card.GetString(smiles) && card.GetString(entry) &&
                card.GetString(method) && card.GetInt(offset) && card.GetDouble(weight) &&
                card.GetDouble(energy) && card.GetInt64(groups[0]) && card.GetInt64(groups[1]) &&
                card.GetInt64(groups[2]) && card.GetUInt(value) && card.GetUShort(flags) &&
                card.GetString(reserved) && card.GetLong(value2) && card.GetString(arrows) &&
                card.GetUInt(storedHash));
    // No bytes left over means that the list of fields above is complete.
    EXPECT_EQ(card.RemainingBytes(), 0);
    EXPECT_EQ(path, "Ethanol");
    EXPECT_FALSE(smiles.empty()); // the SMILES writer's text
    EXPECT_EQ(smiles.find('<'), std::string::npos);
    EXPECT_EQ(entry, "library");
    EXPECT_EQ(method, "3-21G");
    EXPECT_EQ(offset, 1234);
    // Only the three atoms present count, 40.021 in all; no implied hydrogens are added.
    EXPECT_NEAR(weight, 2 * 12.011 + 15.999, 0.01);
    EXPECT_EQ(energy, -10.5); // the second value is 0
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(flags, 0x800);
    EXPECT_EQ(arrows, "");
    EXPECT_EQ(storedHash, hash);
}

} // namespace
