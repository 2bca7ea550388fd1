/*
 * Writes small molecules as big-endian exchange records into memory, reads the bytes back into a
 * second geometry and checks both directions. BuildWater supplies the usual molecule,
 * MoleculeRecord wraps its payload in an outer record 3, and ReadBack sends such bytes through
 * ReadGeometryFromExchange. Tests that inspect or damage raw bytes depend on one layout: a 12-byte
 * header of marker, id and length, 12 bytes of ints, 64 of floats, the path with its zero, then
 * the nested records. A change to MoleculeRecord therefore has to be repeated in their offsets.
 * The vibration record at the end has a layout of its own.
 */
#include "core/model/ExchangeMolecule.h"

#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/records/Exchange.h"
#include "util/ByteOrder.h"

#include "MemoryStreamBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Water with named atoms: O0 at the origin, H1 and H2.
void BuildWater(CGeometry& geometry)
{
    // The order of the calls matters: the oxygen gets position 0, which both links refer to, and
    // each two-letter name takes three bytes with its zero, which gives the 9 name bytes counted
    // in the length test.
    geometry.AddNamedAtom("O1", 8, 4, 0, 0.0, 0.0, 0.0);
    geometry.AddNamedAtom("H1", 1, 1, 0, 0.96, 0.0, 0.0);
    geometry.AddNamedAtom("H2", 1, 1, 0, -0.24, 0.93, 0.0);
    geometry.AddLinkByIndex(0, 1, CLink::kSingle);
    geometry.AddLinkByIndex(0, 2, CLink::kSingle);
}

// A molecule record (id 3) around the geometry's payload, as bytes.
std::string MoleculeRecord(CGeometry& geometry, const double* pDipole, const std::string& path)
{
    CExchange exchange;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_TRUE(exchange.OpenMemory());
    // The length is handed to BeginRecord, so it must be known before anything is written: 12 for
    // three ints, 64 for sixteen floats, the path and its zero, then the payload. With the path
    // "water" the part ahead of the payload is 82 bytes.
    const int32_t length =
        12 + 64 + static_cast<int32_t>(path.size()) + 1 + ExchangeMoleculeSize(geometry, pDipole);
    EXPECT_TRUE(exchange.BeginRecord(3, length));
    EXPECT_TRUE(exchange.WriteInt(1));
    EXPECT_TRUE(exchange.WriteInt(static_cast<int32_t>(geometry.m_atoms.size())));
    EXPECT_TRUE(exchange.WriteInt(0));
    // Indexes 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so this writes the identity; the
    // round trip checks element 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(exchange.WriteFloat(i % 5 == 0 ? 1.0F : 0.0F));
    EXPECT_TRUE(exchange.WriteString(path));
    EXPECT_TRUE(WriteExchangeMolecule(geometry, exchange, pDipole));
    EXPECT_TRUE(exchange.EndRecord(3));
    return MemoryBytes(exchange);
}

int32_t BigEndianAt(const std::string& bytes, size_t offset)
{
    return static_cast<int32_t>(
        ReadBigEndian32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset));
}

// The ids of the records nested in the payload of record 1000.
std::vector<int32_t> PayloadIds(const std::string& record, const std::string& path)
{
    std::vector<int32_t> ids;
    // The first 12 is the header of record 3, the second its three ints. For the path "water" the
    // nested records start at 12 + 12 + 64 + 5 + 1 = 94.
    size_t at = 12 + 12 + 64 + path.size() + 1;
    // A whole header must remain before it is read. The step is the 12 header bytes plus the
    // length stored 8 bytes into the header.
    while (at + 12 <= record.size()) {
        ids.push_back(BigEndianAt(record, at + 4));
        at += 12 + static_cast<size_t>(BigEndianAt(record, at + 8));
    }
    return ids;
}

// The outcome of one read. The start values matter: ok stays false on an early return, and the
// zeros in dipole show that a NaN found later came from the reader.
struct CReadBack
{
    bool ok = false;
    int32_t id = -1;
    std::string name;
    double view[16] = {};
    double dipole[3] = {};
};

CReadBack ReadBack(const std::string& bytes, CGeometry& geometry)
{
    // The exchange is attached through a non-const pointer, so it works on a private copy. The
    // copy is declared before the exchange and therefore outlives it.
    std::string copy = bytes;
    CExchange exchange;
    CReadBack result;
    if (!exchange.AttachBuffer(copy.data(), "r", static_cast<uint32_t>(copy.size())))
        return result;
    int32_t id = 0;
    // The geometry reader starts behind the outer header, so the header is consumed here, and an
    // id other than 3 ends the read.
    if (!exchange.ReadRecordHeader(id) || id != 3)
        return result;
    result.ok = ReadGeometryFromExchange(geometry, exchange, result.id, result.name, result.view,
                                         result.dipole);
    return result;
}

TEST(ExchangeMolecule, DeclaredLengthEqualsTheBytesWritten)
{
    CGeometry geometry;
    BuildWater(geometry);
    geometry.m_energies = {-76.1, -76.2, -76.3};
    geometry.m_calculations.m_basis = "RHF";
    for (auto& pAtom : geometry.m_atoms)
        pAtom->SetExtra(&CCenterExtras::m_naturalCharge, 0.25);
    const double dipole[3] = {0.0, 1.5, 0.0};
    CExchange exchange;
    ASSERT_TRUE(exchange.OpenMemory());
    // EndRecord(1000) inside the writer stops the program on a wrong length.
    ASSERT_TRUE(WriteExchangeMolecule(geometry, exchange, dipole));
    // No outer record is opened in this test, so the size in memory is that of the payload alone.
    EXPECT_EQ(exchange.GetSize(), ExchangeMoleculeSize(geometry, dipole));
    // 40 + 3 x 32 + 2 x 12 + names 9 + charges 48 + energies 3 + 49 + dipole 36
    EXPECT_EQ(ExchangeMoleculeSize(geometry, dipole), 305);
}

TEST(ExchangeMolecule, OptionalRecordsFollowChargesAndEnergies)
{
    struct Case
    {
        std::vector<double> energies;
        bool charges;
        std::vector<int32_t> ids;
    };
    // Records 4, 5 and 6 are in every row. A charge on the first atom alone is enough for record
    // 7; one energy adds record 9, and the row with three energies has 15 behind it.
    const Case cases[] = {
        {{}, false, {4, 5, 6}},
        {{}, true, {4, 5, 6, 7}},
        {{-1.0}, false, {4, 5, 6, 9}},
        {{-1.0, -2.0, -3.0}, true, {4, 5, 6, 7, 9, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ids));
        CGeometry geometry;
        BuildWater(geometry);
        geometry.m_energies = c.energies;
        if (c.charges)
            geometry.m_atoms[0]->SetExtra(&CCenterExtras::m_naturalCharge, -0.8);
        const std::string record = MoleculeRecord(geometry, nullptr, "water");
        EXPECT_EQ(PayloadIds(record, "water"), c.ids);
    }
}

TEST(ExchangeMolecule, OneEnergyCarriesZeroAsSecond)
{
    CGeometry geometry;
    BuildWater(geometry);
    geometry.m_energies = {-76.5};
    geometry.m_calculations.m_basis = "B3LYP";
    CGeometry back;
    const CReadBack result = ReadBack(MoleculeRecord(geometry, nullptr, "w"), back);
    ASSERT_TRUE(result.ok);
    // A lone energy comes back as two values, so the size of m_energies after a read need not be
    // the size before the write. The text set in m_basis is what GetMethod returns afterwards.
    EXPECT_EQ(back.m_energies, (std::vector<double>{-76.5, 0.0}));
    EXPECT_EQ(back.GetMethod(), "B3LYP");
}

TEST(ExchangeMolecule, RoundTripKeepsAtomsBondsNamesChargesAndDipole)
{
    CGeometry geometry;
    BuildWater(geometry);
    geometry.m_energies = {-1.0, -2.0, -3.0};
    for (auto& pAtom : geometry.m_atoms) {
        // The three charges are exact binary fractions, so even a narrower float type would keep
        // them unchanged and plain equality can be used below.
        pAtom->SetExtra(&CCenterExtras::m_espCharge, 0.5);
        pAtom->SetExtra(&CCenterExtras::m_mullikenCharge, -0.25);
        pAtom->SetExtra(&CCenterExtras::m_naturalCharge, 0.125);
        pAtom->m_serial = 77; // the bond record uses list positions, not these
    }
    const double dipole[3] = {0.5, -1.0, 2.0};
    CGeometry back;
    const CReadBack result = ReadBack(MoleculeRecord(geometry, dipole, "water"), back);
    ASSERT_TRUE(result.ok);
    // The reader goes on to the end of the data, and the id it reports is then the end marker and
    // not that of the last record.
    EXPECT_EQ(result.id, CExchange::kEndOfData);
    EXPECT_EQ(result.name, "water");
    EXPECT_EQ(result.view[5], 1.0);
    EXPECT_EQ(result.dipole[2], 2.0);
    ASSERT_EQ(back.m_atoms.size(), 3u);
    ASSERT_EQ(back.m_links.size(), 2u);
    // The second link of BuildWater joins positions 0 and 2. Comparing addresses shows that the
    // ends are the atoms of the new geometry.
    EXPECT_EQ(back.m_links[1]->AtomA(), back.m_atoms[0].get());
    EXPECT_EQ(back.m_links[1]->AtomB(), back.m_atoms[2].get());
    EXPECT_EQ(back.m_links[0]->m_name, "Bond1");
    EXPECT_EQ(back.m_atoms[2]->m_name, "H2");
    // 0.93 has no exact binary form, so this holds only if the coordinate keeps double precision
    // on the way; a pass through a 4-byte float would miss it.
    EXPECT_DOUBLE_EQ(back.m_atoms[2]->GetY(), 0.93);
    EXPECT_EQ(back.m_atoms[1]->Extras().m_mullikenCharge, -0.25);
    EXPECT_EQ(back.m_atomResultsValid, 1);
    EXPECT_EQ(back.m_energies, (std::vector<double>{-1.0, -2.0, -3.0}));
    EXPECT_EQ(back.m_atoms[1]->m_freeValence, 1); // terminal hydrogen
    EXPECT_EQ(back.m_atoms[0]->m_hybrid, 2);      // its bond count
    ASSERT_EQ(back.m_modes.Count(), 1u);
    EXPECT_EQ(back.m_modes.Name(0), "Equilibrium");
}

TEST(ExchangeMolecule, NoDipoleRecordLeavesNaN)
{
    CGeometry geometry;
    BuildWater(geometry);
    CGeometry back;
    const CReadBack result = ReadBack(MoleculeRecord(geometry, nullptr, "w"), back);
    ASSERT_TRUE(result.ok);
    // NaN is unequal to everything, itself included, so an equality check could not find it.
    EXPECT_TRUE(std::isnan(result.dipole[0]));
}

TEST(ExchangeMolecule, DataEndingAfterTheAtomsGivesAtomsWithoutBonds)
{
    CGeometry geometry;
    BuildWater(geometry);
    const std::string record = MoleculeRecord(geometry, nullptr, "w");
    // The cut falls right behind the third atom: header, ints, floats, "w" with its zero, the
    // atoms header and three atoms of 32 bytes, 198 in all.
    const size_t atomsEnd = 12 + 12 + 64 + 2 + 12 + 3 * 32;
    CGeometry back;
    const CReadBack result = ReadBack(record.substr(0, atomsEnd), back);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(back.m_atoms.size(), 3u);
    EXPECT_TRUE(back.m_links.empty());
    EXPECT_EQ(back.m_atoms[0]->m_name, "");

    CGeometry early;
    // Forty bytes fewer end the data at 158, inside the second atom, which covers bytes 134 to
    // 165. A partial atom list fails the read, while absent later records do not.
    EXPECT_FALSE(ReadBack(record.substr(0, atomsEnd - 40), early).ok);
}

TEST(ExchangeMolecule, ManyNeighboursGiveHybrid50AndUnknownRecordsAreSkipped)
{
    CGeometry geometry;
    geometry.AddNamedAtom("S", 16, 0, 0, 0.0, 0.0, 0.0);
    // Seven links take the sulfur beyond the range where m_hybrid is the plain bond count, as it
    // is for a fluorine with its single link.
    for (int i = 0; i < 7; ++i) {
        geometry.AddNamedAtom("F", 9, 0, 0, std::cos(i), std::sin(i), 0.1 * i);
        geometry.AddLinkByIndex(0, i + 1, CLink::kSingle);
    }
    std::string record = MoleculeRecord(geometry, nullptr, "p");
    // An unknown record 42 after the payload, inside the molecule record.
    record += std::string("\xFE\xED\xFA\xCE\0\0\0\x2A\0\0\0\x03xyz", 15);
    CGeometry back;
    const CReadBack result = ReadBack(record, back);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(back.m_atoms[0]->m_hybrid, 50);
    EXPECT_EQ(back.m_atoms[1]->m_hybrid, 1);
    EXPECT_EQ(back.m_atoms[1]->m_freeValence, 0); // fluorine, not hydrogen
}

TEST(ExchangeMolecule, DamagedRecordsAreRefused)
{
    CGeometry geometry;
    BuildWater(geometry);
    const std::string good = MoleculeRecord(geometry, nullptr, "w");
    // Offsets for the path "w": the ints start at 12, the atoms header at 90, the first atom at
    // 102, the bonds header at 198 and the first bond, behind the bond count, at 214.
    const size_t fields = 12;
    const size_t atomsHeader = fields + 12 + 64 + 2;
    const size_t firstAtom = atomsHeader + 12;
    const size_t bondsHeader = firstAtom + 3 * 32;
    const size_t firstBond = bondsHeader + 12 + 4;
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // Each row overwrites one 4-byte word. Positions count from 0, so 3 is the first index outside
    // three atoms. 0x7FF80000 in the high word of a big-endian double sets all exponent bits and a
    // fraction bit, which makes a NaN whatever the low word holds.
    const Case cases[] = {
        {"atom count beyond the data", fields + 4, 0x10000000},
        {"negative atom count", fields + 4, 0xFFFFFFFF},
        {"atom record length beyond the data", atomsHeader + 8, 0x7FFFFFFF},
        {"element outside the table", firstAtom, 112},
        {"negative element", firstAtom, 0xFFFFFFFF},
        {"bond to an atom outside the atom record", firstBond + 4, 3},
        {"negative bond index", firstBond, 0xFFFFFFFF},
        {"bond count beyond the record", bondsHeader + 12, 0x01000000},
        {"bond record length beyond the data", bondsHeader + 8, 0x7FFFFFF0},
        {"bad marker", bondsHeader, 0x12345678},
        {"not-a-number coordinate", firstAtom + 8, 0x7FF80000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each row, so that a refusal can only come from the word changed in this
        // pass.
        std::string bad = good;
        writeBigEndian32(c.value, reinterpret_cast<unsigned char*>(&bad[c.offset]));
        CGeometry back;
        EXPECT_FALSE(ReadBack(bad, back).ok);
    }
}

TEST(ExchangeMolecule, EveryTruncationReadsWithoutCrashing)
{
    CGeometry geometry;
    BuildWater(geometry);
    geometry.m_energies = {-1.0, -2.0, -3.0};
    geometry.m_atoms[0]->SetExtra(&CCenterExtras::m_naturalCharge, 0.1);
    const double dipole[3] = {1.0, 2.0, 3.0};
    const std::string good = MoleculeRecord(geometry, dipole, "water");
    // Energies, a charge and a dipole bring in the optional records, so the cuts fall inside those
    // too. A shortened record may be accepted or refused, but an accepted one must have all three
    // atoms.
    for (size_t size = 0; size < good.size(); ++size) {
        SCOPED_TRACE(size);
        CGeometry back;
        const CReadBack result = ReadBack(good.substr(0, size), back);
        if (result.ok) {
            EXPECT_EQ(back.m_atoms.size(), 3u);
        }
    }
}

TEST(GeometryWriteVibrations, ModesAreWrittenAsRecord2)
{
    CGeometry geometry;
    BuildWater(geometry);
    // The equilibrium at index 0 is not written. With nothing else present the writer still
    // returns 1, so the return value does not tell whether bytes were produced.
    geometry.m_modes.Add("Equilibrium", "");
    geometry.m_modes.SetDisplacements(0, {{0, 0, 0}, {0.96, 0, 0}, {-0.24, 0.93, 0}});
    CExchange empty;
    ASSERT_TRUE(empty.OpenMemory());
    EXPECT_EQ(geometry.WriteVibrations(empty), 1);
    EXPECT_EQ(empty.GetSize(), 0); // no mode besides the equilibrium

    geometry.m_modes.Add("1650.0", "A1");
    geometry.m_modes.SetDisplacements(1, {{0, 0.1, 0}, {0.5, 0, 0}, {0, 0.5, 0}});
    CExchange exchange;
    ASSERT_TRUE(exchange.OpenMemory());
    EXPECT_EQ(geometry.WriteVibrations(exchange), 1);
    const std::string bytes = MemoryBytes(exchange);
    // header, int n, "1650.0 A1\0", int a.n, 3 x 3 floats
    ASSERT_EQ(bytes.size(), 12u + 4 + 10 + 4 + 36);
    // The id is at 4 and the payload length at 8, here 66 - 12 = 54. The text fills bytes 16 to
    // 25, and its expected value is built with an explicit size of 10 to keep the closing zero.
    EXPECT_EQ(BigEndianAt(bytes, 4), 2);
    EXPECT_EQ(BigEndianAt(bytes, 8), static_cast<int32_t>(bytes.size() - 12));
    EXPECT_EQ(BigEndianAt(bytes, 12), 1);
    EXPECT_EQ(bytes.substr(16, 10), std::string("1650.0 A1\0", 10));
    EXPECT_EQ(BigEndianAt(bytes, 26), 3);
}

} // namespace
