/*
 * Checks how a CGeometry is saved into a molecule entry and read back, both as a bare record
 * stream and as the set of named streams around it. Small builders make known structures, Write
 * puts them into the entry, and the tests then replace, cut or remove single streams before
 * calling Read. The expectations fix which stream wins when several exist, how a shortened
 * "Geometry" is recognised by means of the "Input" saved with it, and when the modified word is
 * cleared. The record helpers walk the raw bytes, so that the layout is checked apart from the
 * reader.
 */
#include "core/model/Geometry.h"

#include "../records/MoleculeStorageFixture.h"
#include "MemoryStreamBytes.h"
#include "TempDir.h"
#include "TextStream.h"
#include "core/calcfiles/GeometryFormats.h"
#include "core/formats/GeometryStream.h"
#include "core/formats/Molfile.h"
#include "core/model/CFD.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Link.h"
#include "core/sheet/CellList.h"
#include "core/sheet/Rules.h"
#include "core/storage/EntityClass.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The geometry's stored forms come from the formats library, filled at start-up.
[[maybe_unused]] const bool kFormatsRegistered = (RegisterGeometryFormats(), true);

// A molecule entry in a fresh document of either storage form.
using GeometryPersistence = CMoleculeStorageTest;

void BuildWater(CGeometry& geometry)
{
    CCenter* pO = geometry.AddNamedAtom("O1", 8, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pH1 = geometry.AddNamedAtom("H1", 1, 1, 0, 0.9572, 0.0, 0.0);
    CCenter* pH2 = geometry.AddNamedAtom("H2", 1, 1, 0, -0.24, 0.9266, 0.0);
    geometry.AddLink(pO, pH1, CLink::kSingle);
    geometry.AddLink(pO, pH2, CLink::kSingle);
}

// Copies the four bytes instead of casting the pointer, because a record may start at an unaligned
// offset; the empty geometry's fold status, for one, is at byte 25. The caller must leave four
// bytes after the offset.
uint32_t RecordId(const std::string& bytes, std::size_t offset)
{
    uint32_t id = 0;
    std::memcpy(&id, bytes.data() + offset, sizeof id);
    return id;
}

// The length follows the id and counts the whole record, including these eight bytes, so adding it
// to the offset leads to the next record.
uint32_t RecordLength(const std::string& bytes, std::size_t offset)
{
    return RecordId(bytes, offset + 4);
}

// Stops when fewer than eight bytes remain, so a tail too short for an id and a length is not
// listed. The walk depends on nonzero lengths, since a length of 0 would never move the offset on.
std::vector<uint32_t> RecordIds(const std::string& bytes)
{
    std::vector<uint32_t> ids;
    for (std::size_t offset = 0; offset + 8 <= bytes.size(); offset += RecordLength(bytes, offset))
        ids.push_back(RecordId(bytes, offset));
    return ids;
}

TEST(GeometryStream, EmptyGeometryWritesTheOptionWordAndTheHeader)
{
    CGeometry geometry;
    const uint64_t model = geometry.m_displayModel;
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(WriteGeometryStream(geometry, stream));
    const std::string bytes = MemoryBytes(stream);
    EXPECT_EQ(RecordIds(bytes), (std::vector<uint32_t>{0xBD000090, 0xBD000350}));
    // Eight bytes of id and length, then the 64-bit display model.
    EXPECT_EQ(RecordLength(bytes, 0), 16u);
    // Header: the empty name's NUL, then fold status 1.
    ASSERT_EQ(bytes.size(), 16u + 8u + 1u + 4u);
    // The fold status starts after the first record (16), the header's id and length (8) and the
    // name's NUL (1), which makes 25.
    EXPECT_EQ(RecordId(bytes, 25), 1u);

    stream.Rewind();
    CGeometry read;
    // Values the read has to replace: if it left these members alone, the checks below would still
    // find 0 and 5.
    read.m_displayModel = 0;
    read.m_numberOfSegments = 5;
    CMsgStack messages;
    ASSERT_TRUE(ReadGeometryStream(read, stream, messages));
    EXPECT_TRUE(read.m_atoms.empty());
    EXPECT_EQ(read.m_numberOfSegments, 0);
    EXPECT_EQ(read.m_displayModel, model);
}

TEST(GeometryStream, EmbeddedFormsBracketTheRecords)
{
    CGeometry geometry;
    BuildWater(geometry);
    geometry.m_calculations.SetKeywordLine("OPT HF 3-21G NMR");
    geometry.m_calculations.AddAlignEntry("Ref");
    for (const bool database : {false, true}) {
        CStream stream;
        ASSERT_TRUE(stream.OpenMemory());
        // The two forms differ in their calculation settings: the database form drops the NMR
        // keyword and the align entry and ends up one record shorter.
        ASSERT_TRUE(database ? geometry.WriteDatabaseForm(stream) : geometry.WriteToStream(stream));
        const std::vector<uint32_t> ids = RecordIds(MemoryBytes(stream));
        ASSERT_GE(ids.size(), 6u);
        EXPECT_EQ(ids.front(), 0xBD0001D0u);
        EXPECT_EQ(ids[1], 0xBD000090u);
        // Index of the record that opens the calculation settings, counted from the end: the
        // settings take three records in the database form and four in the other. The geometry's
        // own closing record comes right before it, with the same id as the one that ends the
        // stream.
        const std::size_t settings = ids.size() - (database ? 3 : 4);
        EXPECT_EQ(ids[settings - 1], 0xBD0002A0u);
        EXPECT_EQ(ids[settings], 0xBD0001E0u);
        EXPECT_EQ(ids.back(), 0xBD0002A0u);

        CStream tail;
        ASSERT_TRUE(tail.OpenMemory());
        stream.Rewind();
        CCalculations calculations;
        CMsgStack messages;
        const std::string bytes = MemoryBytes(stream);
        std::size_t offset = 0;
        // Adds up the lengths of the records before the settings to get their byte offset. The
        // rest is copied to a stream of its own, because CCalculations::Read is to start at the
        // settings' opening record.
        for (std::size_t i = 0; i < settings; ++i)
            offset += RecordLength(bytes, offset);
        ASSERT_TRUE(
            tail.Write(bytes.data() + offset, static_cast<uint32_t>(bytes.size() - offset)));
        tail.Rewind();
        ASSERT_TRUE(calculations.Read(tail, messages));
        EXPECT_EQ(calculations.KeywordLine(), database ? " OPT HF 3-21G " : " OPT HF 3-21G NMR ");
        EXPECT_EQ(calculations.m_alignEntries.size(), database ? 0u : 1u);
    }
}

TEST_P(GeometryPersistence, WriteThenReadGivesTheStructureBack)
{
    CGeometry geometry;
    BuildWater(geometry);
    geometry.m_calculations.SetKeywordLine("OPT HF 3-21G");
    geometry.m_calculations.m_charge = 1;
    geometry.SetModified(1, 0);
    // A leftover "propin" from before the save. Write has to remove it, or a later read could add
    // NMR to a keyword line that was saved without it.
    WriteStream("propin", "NMR\n");
    ASSERT_TRUE(geometry.Write(&m_molecule, "Water"));
    EXPECT_EQ(geometry.GetModified(), 0u);
    EXPECT_FALSE(StreamExists("propin"));
    EXPECT_TRUE(StreamExists("Input"));
    EXPECT_TRUE(StreamExists("Calculations"));
    // The hand-edited "Input" is not consulted while "Geometry" exists.
    WriteStream("Input", "SP\nother\n0 1\n6 0 0 0\nENDCART\n");
    CGeometry read;
    CMsgStack messages;
    CRules rules;
    ASSERT_EQ(read.Read(&m_molecule, &rules, &messages), 1);
    EXPECT_EQ(messages.Count(), 0u);
    ASSERT_EQ(read.m_atoms.size(), 3u);
    // Oxygen, three atoms and the OPT keyword line can only come from the saved streams, as the
    // replaced "Input" describes a single carbon with SP.
    EXPECT_EQ(read.m_atoms[0]->m_element, 8);
    EXPECT_EQ(read.m_links.size(), 2u);
    EXPECT_EQ(read.m_numberOfSegments, 1);
    EXPECT_EQ(read.m_calculations.KeywordLine(), " OPT HF 3-21G ");
    EXPECT_EQ(read.m_calculations.m_charge, 1);
}

TEST_P(GeometryPersistence, InputWithPropinAppendsItsKeywords)
{
    // There is no "Geometry" here, so the structure comes from "Input". It has no bond section,
    // yet one link is expected between the carbon and the hydrogen 1.09 away, so the read has to
    // work out the bond itself.
    WriteStream("Input", "SP HF\nTitle\n0 1\n6 0 0 0\n1 1.09 0 0\nENDCART\n");
    WriteStream("propin", "NMR\n");
    CGeometry read;
    CMsgStack messages;
    ASSERT_EQ(read.Read(&m_molecule, nullptr, &messages), 1);
    ASSERT_EQ(read.m_atoms.size(), 2u);
    EXPECT_EQ(read.m_links.size(), 1u);
    EXPECT_EQ(read.m_calculations.KeywordLine(), " SP HF NMR ");
}

TEST_P(GeometryPersistence, ArchiveAloneGivesStructureAndResults)
{
    WriteStream("Archive", "t\nt\n   2\nGEOMETRY\n 6 0 0 0\n 8 2.1 0 0\nENERGY\n-1.0 -2.0\n"
                         "WAVEFUNC  RHF\n");
    CGeometry read;
    CMsgStack messages;
    ASSERT_EQ(read.Read(&m_molecule, nullptr, &messages), 1);
    ASSERT_EQ(read.m_atoms.size(), 2u);
    EXPECT_EQ(read.m_links.size(), 1u);
    // Both numbers after ENERGY are kept in order, and the word after WAVEFUNC becomes the first
    // calculation option.
    ASSERT_EQ(read.m_energies.size(), 2u);
    EXPECT_DOUBLE_EQ(read.m_energies[1], -2.0);
    EXPECT_EQ(read.m_calculations.m_options[0], "RHF");
}

TEST_P(GeometryPersistence, EmptyEntryHasNoStructure)
{
    CGeometry read;
    CMsgStack messages;
    // With no stream to read from, Read returns 0 and leaves one failure record that names
    // "Geometry" as its source.
    EXPECT_EQ(read.Read(&m_molecule, nullptr, &messages), 0);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "Unable to find molecule structure.");
    EXPECT_EQ(messages.Records()[0].m_type, kMsgFailure);
    EXPECT_EQ(messages.Records()[0].m_sourceFile, "Geometry");
}

TEST_P(GeometryPersistence, DamagedGeometryStopsTheRead)
{
    // The record claims 255 bytes in a stream that holds only these eight. The explicit size is
    // needed because the text contains NUL bytes, at which the string would otherwise end.
    WriteStream("Geometry", std::string("\x90\x00\x00\xBD\xFF\x00\x00\x00", 8));
    WriteStream("Archive", "t\nt\n   0\n");
    CGeometry read;
    CMsgStack messages;
    EXPECT_EQ(read.Read(&m_molecule, nullptr, &messages), 0);
    EXPECT_GE(messages.Count(), 1u);
}

// Three carbons, an iron and the ligand centre of the carbons bonded to it:
// the centre is written after the ordinary atoms, its bond in the LIGAND
// section of the input.
void BuildIronOnRing(CGeometry& geometry)
{
    CCenter* pC1 = geometry.AddNamedAtom("C1", 6, 3, 0, 0.0, 0.0, 0.0);
    CCenter* pC2 = geometry.AddNamedAtom("C2", 6, 3, 0, 1.4, 0.0, 0.0);
    CCenter* pC3 = geometry.AddNamedAtom("C3", 6, 3, 0, 0.7, 1.2124, 0.0);
    CCenter* pFe = geometry.AddNamedAtom("Fe1", 26, 0, 0, 0.7, 0.4041, 1.6);
    // The centre has element 0 and is tied to its carbons through AddChild, not through links. The
    // iron stands 1.6 above the middle of the ring, which is at x 0.7 and y 1.2124 / 3 = 0.4041.
    CCenter* pX = geometry.AddNamedAtom("X1", 0, CCenter::kCentroidHybrid, 0, 0.0, 0.0, 0.0);
    for (CCenter* pCarbon : {pC1, pC2, pC3})
        pCarbon->AddChild(pX);
    geometry.AddLink(pC1, pC2, CLink::kAromatic);
    geometry.AddLink(pC2, pC3, CLink::kAromatic);
    geometry.AddLink(pC1, pC3, CLink::kAromatic);
    geometry.AddLink(pFe, pX, CLink::kSingle);
}

// A sodium and a chloride ion apart, with no bond: only the atom count
// tells the stream was cut.
void BuildIonPair(CGeometry& geometry)
{
    geometry.AddNamedAtom("Na1", 11, 0, 0, 0.0, 0.0, 0.0);
    geometry.AddNamedAtom("Cl1", 17, 0, 0, 4.0, 0.0, 0.0);
}

// Water held by a distance, an NOE and a dynamic angle constraint, which
// the stream writes after the bonds.
void BuildHeldWater(CGeometry& geometry)
{
    BuildWater(geometry);
    // Relies on the atom order of BuildWater. The constraints hold plain pointers to atoms that
    // the geometry owns, and unused atom places are null: two are filled for a distance and three
    // for an angle, with the oxygen in the middle.
    CCenter* pO = geometry.m_atoms[0].get();
    CCenter* pH1 = geometry.m_atoms[1].get();
    CCenter* pH2 = geometry.m_atoms[2].get();
    geometry.m_constraints.push_back(std::make_unique<CConstraint>(
        "Con1", pO, pH1, nullptr, nullptr, 0.96, 10.0, 0.0, 0, 0, 0, 0));
    geometry.m_constraints.push_back(std::make_unique<CConstraint>(
        "Noe1", pH1, pH2, nullptr, nullptr, 1.5, 0.0, 0.0, 0, 0, 0, 0x10));
    geometry.m_constraints.push_back(std::make_unique<CConstraint>("Con2", pH1, pO, pH2, nullptr,
                                                                   104.5, 5.0, 120.0, 12, 0, 0, 0));
}

// What a read of a cut stream holds, in the message's words.
struct CHeld
{
    int m_atoms;
    int m_bonds;
    int m_centres;
    int m_centreBonds;
    // The default lets the rows for structures without constraints give only four numbers.
    int m_constraints = 0;
};

// A "Geometry" stream cut at any record boundary holds fewer atoms or bonds
// than the input written with it lists: the read is refused with a message
// that counts what is missing, in both storage forms; the whole stream reads.
TEST_P(GeometryPersistence, GeometryCutAtARecordBoundaryIsRefused)
{
    struct CCase
    {
        const char* m_name;
        void (*m_build)(CGeometry&);
        // Per whole record kept: display model, header, atoms, bonds.
        std::vector<CHeld> m_held;
        // The counts in the complete structure, which the message gives after "of the". They come
        // from the input, so they stay the same at each cut.
        CHeld m_listed;
    };
    // Row k describes a stream that keeps its first k records. The first three rows are zero
    // because the display model and the header hold no atoms. The complete stream has no row:
    // water has 2 + 3 + 2 = 7 records and so seven rows, the last with one bond still missing.
    const CCase cases[] = {
        {"water",
         BuildWater,
         {{0, 0, 0, 0},
          {0, 0, 0, 0},
          {0, 0, 0, 0},
          {1, 0, 0, 0},
          {2, 0, 0, 0},
          {3, 0, 0, 0},
          {3, 1, 0, 0}},
         {3, 2, 0, 0}},
        {"iron on a ring",
         BuildIronOnRing,
         {{0, 0, 0, 0},
          {0, 0, 0, 0},
          {0, 0, 0, 0},
          {1, 0, 0, 0},
          {2, 0, 0, 0},
          {3, 0, 0, 0},
          {4, 0, 0, 0},
          {4, 0, 1, 0},
          {4, 1, 1, 0},
          {4, 2, 1, 0},
          {4, 3, 1, 0}},
         {4, 3, 1, 1}},
        {"ion pair",
         BuildIonPair,
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}},
         {2, 0, 0, 0}},
        {"water held by constraints",
         BuildHeldWater,
         {{0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0},
          {1, 0, 0, 0, 0},
          {2, 0, 0, 0, 0},
          {3, 0, 0, 0, 0},
          {3, 1, 0, 0, 0},
          {3, 2, 0, 0, 0},
          {3, 2, 0, 0, 1},
          {3, 2, 0, 0, 2}},
         {3, 2, 0, 0, 3}},
    };
    auto of = [](int read, int listed, const char* what) {
        return std::to_string(read) + " of the " + std::to_string(listed) + " " + what;
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.m_name);
        CGeometry geometry;
        test.m_build(geometry);
        ASSERT_TRUE(geometry.Write(&m_molecule, "M"));
        const std::string whole = ReadStream("Geometry");
        // Start offsets of the records. The end of the stream is not among them, so a cut at any
        // of these loses at least the last record.
        std::vector<size_t> boundaries;
        for (size_t offset = 0; offset < whole.size(); offset += RecordLength(whole, offset))
            boundaries.push_back(offset);
        // Ties the table to the stream: a record added to or dropped from the written form fails
        // here, before rows are compared with the wrong cuts.
        ASSERT_EQ(boundaries.size(), test.m_held.size());
        for (size_t k = 0; k < boundaries.size(); ++k) {
            SCOPED_TRACE("cut after " + std::to_string(k) + " records");
            // Only "Geometry" is shortened; the "Input" from the same Write stays and supplies the
            // expected counts. At k = 0 the stream exists but is empty, and that too is refused as
            // cut short.
            WriteStream("Geometry", whole.substr(0, boundaries[k]));
            CGeometry read;
            CMsgStack messages;
            EXPECT_EQ(read.Read(&m_molecule, nullptr, &messages), 0);
            const CHeld& held = test.m_held[k];
            const CHeld& listed = test.m_listed;
            std::vector<std::string> parts = {of(held.m_atoms, listed.m_atoms, "atoms"),
                                              of(held.m_bonds, listed.m_bonds, "bonds")};
            // Ligand centres and their bonds are mentioned only when the input lists some, and the
            // same goes for constraints. Atoms and bonds are named even when the structure has no
            // bonds, as in "0 of the 0 bonds" for the ion pair.
            if (listed.m_centres > 0) {
                parts.push_back(of(held.m_centres, listed.m_centres, "ligand centres"));
                parts.push_back(of(held.m_centreBonds, listed.m_centreBonds, "bonds to them"));
            }
            if (listed.m_constraints > 0)
                parts.push_back(of(held.m_constraints, listed.m_constraints, "constraints"));
            // Joins the parts with commas and puts "and" before the last. Water cut after four
            // records gives "it holds 2 of the 3 atoms and 0 of the 2 bonds", followed by the
            // fixed ending.
            std::string text = "The Geometry stream was cut short: it holds " + parts[0];
            for (size_t i = 1; i < parts.size(); ++i)
                text += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
            text += " that the calculation input saved with it lists; the rest of the molecule "
                    "is missing.";
            ASSERT_EQ(messages.Count(), 1u);
            EXPECT_EQ(messages.Text(0), text);
            EXPECT_EQ(messages.Records()[0].m_type, kMsgFailure);
            EXPECT_EQ(messages.Records()[0].m_sourceFile, "Geometry");
        }
        // Putting the full bytes back must make the same entry readable again, which shows that
        // the cut alone caused the refusals.
        WriteStream("Geometry", whole);
        CGeometry read;
        CMsgStack messages;
        EXPECT_EQ(read.Read(&m_molecule, nullptr, &messages), 1);
        EXPECT_EQ(messages.Count(), 0u);
        EXPECT_EQ(read.m_atoms.size(), geometry.m_atoms.size());
        EXPECT_EQ(read.m_links.size(), geometry.m_links.size());
    }
}

// Public SD sets: every molecule saved into an entry reads back whole and
// without a word, atom by atom and bond by bond; its stream cut at a record
// boundary among its atoms and bonds (a different one per molecule) is
// refused with a message.
TEST_P(GeometryPersistence, CorpusReadsWholeAndRefusesEveryCut)
{
    int molecules = 0;
    for (const char* path : {"/usr/share/RDKit/Projects/DbCLI/testData/pubchem.200.sdf",
                             "/usr/share/RDKit/Data/NCI/first_200.props.sdf"}) {
        SCOPED_TRACE(path);
        CStream in;
        ASSERT_TRUE(in.OpenFile(path, "r"));
        // The index starts again for each file and also selects the cut below, while the molecule
        // counter runs on over both files. The loop ends at the first record that cannot be read
        // or has no atoms.
        for (int index = 0;; ++index) {
            CGeometry geometry;
            CCellList rules;
            std::string name;
            CMsgStack sdMessages;
            if (!CMolfile().ReadSdRecord(in, geometry, rules, name, sdMessages) ||
                geometry.m_atoms.empty())
                break;
            SCOPED_TRACE("molecule " + std::to_string(index) + " " + name);
            ++molecules;
            // Moved off the file's four decimals: the input's nine must still
            // be taken for the stream's full doubles.
            double shift[16] = {};
            // An identity matrix with the translation in elements 12 to 14. Neither 1/3 nor 2/7
            // has a finite decimal form, so the text input can only hold rounded coordinates.
            shift[0] = shift[5] = shift[10] = shift[15] = 1.0;
            shift[12] = 1.0 / 3;
            shift[13] = -2.0 / 7;
            shift[14] = 0.1;
            geometry.Transform(shift);
            ASSERT_TRUE(geometry.Write(&m_molecule, name));
            const std::string whole = ReadStream("Geometry");
            {
                CGeometry read;
                CMsgStack messages;
                ASSERT_EQ(read.Read(&m_molecule, nullptr, &messages), 1);
                EXPECT_EQ(messages.Count(), 0u);
                ASSERT_EQ(read.m_atoms.size(), geometry.m_atoms.size());
                ASSERT_EQ(read.m_links.size(), geometry.m_links.size());
                for (size_t i = 0; i < read.m_atoms.size(); ++i) {
                    EXPECT_EQ(read.m_atoms[i]->m_element, geometry.m_atoms[i]->m_element);
                    // Compared exactly and not within a tolerance, because the stream keeps full
                    // doubles; coordinates taken from the rounded input would fail here.
                    EXPECT_EQ(read.m_atoms[i]->GetX(), geometry.m_atoms[i]->GetX());
                    EXPECT_EQ(read.m_atoms[i]->GetY(), geometry.m_atoms[i]->GetY());
                    EXPECT_EQ(read.m_atoms[i]->GetZ(), geometry.m_atoms[i]->GetZ());
                }
                for (size_t i = 0; i < read.m_links.size(); ++i)
                    EXPECT_EQ(read.m_links[i]->m_bondType, geometry.m_links[i]->m_bondType);
            }
            // Display model, header, then one record per atom and per bond.
            std::vector<size_t> boundaries;
            for (size_t offset = 0; offset < whole.size(); offset += RecordLength(whole, offset))
                boundaries.push_back(offset);
            // The remainder taken with this count picks a cut that loses at least one atom or
            // bond. For molecule 4 with 12 such records, 28 % 12 = 4 keeps the two leading records
            // and two atoms; molecule 0 gets an empty stream.
            const size_t structureRecords = 2 + geometry.m_atoms.size() + geometry.m_links.size();
            ASSERT_GE(boundaries.size(), structureRecords);
            WriteStream(
                "Geometry",
                whole.substr(0, boundaries[static_cast<size_t>(index) * 7 % structureRecords]));
            CGeometry read;
            CMsgStack messages;
            EXPECT_EQ(read.Read(&m_molecule, nullptr, &messages), 0);
            ASSERT_EQ(messages.Count(), 1u);
            // rfind with position 0 tests for a prefix. The counts that follow differ from one
            // molecule to the next and are not checked here.
            EXPECT_EQ(messages.Text(0).rfind("The Geometry stream was cut short: it holds ", 0),
                      0u);
        }
    }
    // Keeps the test from passing on too little data, since the loops above end quietly when a
    // record cannot be read.
    EXPECT_GE(molecules, 300);
}

// An input that is not the one saved with the stream proves nothing: one
// whose atoms differ, or that lists fewer, leaves the stream's read alone,
// and an entry without an input reads its stream as before.
TEST_P(GeometryPersistence, InputOfAnotherSaveDoesNotJudgeTheGeometry)
{
    CGeometry geometry;
    BuildWater(geometry);
    ASSERT_TRUE(geometry.Write(&m_molecule, "Water"));
    // In the HESSIAN section the first line has one number per atom, and each later line gives a
    // bond as two atom numbers counted from 1 and a type. Except for the one with fewer atoms, the
    // inputs list more atoms or bonds than the stream holds, so comparing counts alone would
    // wrongly refuse the read; the difference in an atom or bond that both have must be noticed
    // first.
    const std::string inputs[] = {
        // Moved oxygen, then more atoms and bonds than the stream holds.
        "SP\nWater\n0 1\n 8 0.5 0 0\n 1 0.9572 0 0\n 1 -0.24 0.9266 0\n 6 3 3 3\nENDCART\n"
        "HESSIAN\n 1 1 1 1\n 1 2 1\n 1 3 1\n 1 4 1\nENDHESS\n",
        // Another element first.
        "SP\nWater\n0 1\n 7 0 0 0\n 1 0.9572 0 0\n 1 -0.24 0.9266 0\n 6 3 3 3\nENDCART\n"
        "HESSIAN\n 1 1 1 1\n 1 2 1\n 1 3 1\n 1 4 1\nENDHESS\n",
        // Fewer atoms.
        "SP\nWater\n0 1\n 8 0 0 0\nENDCART\n",
        // The same atoms, another bond.
        "SP\nWater\n0 1\n 8 0 0 0\n 1 0.9572 0 0\n 1 -0.24 0.9266 0\nENDCART\nHESSIAN\n"
        " 1 1 1\n 1 3 1\n 2 3 1\n 1 2 1\nENDHESS\n",
        // The same atoms and bonds, one bond type changed, then more bonds.
        "SP\nWater\n0 1\n 8 0 0 0\n 1 0.9572 0 0\n 1 -0.24 0.9266 0\nENDCART\nHESSIAN\n"
        " 1 1 1\n 1 2 2\n 1 3 1\n 2 3 1\nENDHESS\n",
        // The same atoms and bonds with an end of the second bond changed.
        "SP\nWater\n0 1\n 8 0 0 0\n 1 0.9572 0 0\n 1 -0.24 0.9266 0\nENDCART\nHESSIAN\n"
        " 1 1 1\n 1 2 1\n 2 3 1\n 2 3 1\nENDHESS\n",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        WriteStream("Input", input);
        CGeometry read;
        CMsgStack messages;
        EXPECT_EQ(read.Read(&m_molecule, nullptr, &messages), 1);
        EXPECT_EQ(messages.Count(), 0u);
        EXPECT_EQ(read.m_atoms.size(), 3u);
    }
    // With no input left there is nothing to compare against, and the stream is accepted as it
    // stands.
    ASSERT_TRUE(m_molecule.RemoveStream("Input"));
    CGeometry read;
    CMsgStack messages;
    EXPECT_EQ(read.Read(&m_molecule, nullptr, &messages), 1);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(read.m_links.size(), 2u);
}

TEST_P(GeometryPersistence, AlignKeywordPerceivesFeatures)
{
    // ALIGN has to match as a whole word: ALIGNX begins with it but must not set the features flag
    // when the geometry is written.
    for (const char* keywords : {"SP ALIGN", "SP ALIGNX"}) {
        CGeometry geometry;
        BuildWater(geometry);
        geometry.m_calculations.SetKeywordLine(keywords);
        ASSERT_TRUE(geometry.Write(&m_molecule, "Water"));
        const bool align = std::string(keywords) == "SP ALIGN";
        EXPECT_EQ(geometry.m_hasFeatures, align) << keywords;
    }
}

TEST(GeometryWrite, KeepsTheModifiedWordWhenNothingCouldBeWritten)
{
    CGeometry geometry;
    BuildWater(geometry);
    geometry.SetModified(1, 0);
    // A handle that was never opened, followed by a null one: both must make Write return false.
    // The modified word stays nonzero, so the unsaved change is still known; a successful Write
    // sets it to 0.
    CFileHandle closed;
    EXPECT_FALSE(geometry.Write(&closed, "Water"));
    EXPECT_FALSE(geometry.Write(nullptr, "Water"));
    EXPECT_NE(geometry.GetModified(), 0u);
}

TEST(GeometryWrite, KeepsTheModifiedWordWhenTheStorageIsReadOnly)
{
    CTempDir dir;
    {
        CFileHandle document;
        ASSERT_EQ(document.Open(dir / "doc.qvt", "w", false), OPEN_OK);
        CFileHandle molecule;
        // The entry must exist beforehand, because the second half opens the document for reading
        // only and looks for an existing child. Each time the child is detached before its
        // document is closed.
        ASSERT_TRUE(molecule.OpenOrCreateChild("M0001", &document));
        molecule.Detach();
        document.Close();
    }
    CFileHandle document;
    ASSERT_EQ(document.Open(dir / "doc.qvt", "r", false), OPEN_OK);
    CFileHandle molecule;
    ASSERT_TRUE(molecule.OpenExistingChild("M0001", &document));
    CGeometry geometry;
    BuildWater(geometry);
    geometry.SetModified(1, 0);
    // Opening the entry worked, so the failure comes from the writing itself, and the modified
    // word must survive that as well.
    EXPECT_FALSE(geometry.Write(&molecule, "Water"));
    EXPECT_NE(geometry.GetModified(), 0u);
    molecule.Detach();
    document.Close();
}

// Runs each TEST_P above twice, with the parameter false and then true, one run per storage form.
// The plain TEST cases do not use the fixture and run once.
INSTANTIATE_TEST_SUITE_P(BothStorageForms, GeometryPersistence, ::testing::Bool());

} // namespace
