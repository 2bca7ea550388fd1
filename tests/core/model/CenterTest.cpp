/*
 * Checks the atom class: its queries over bonds, names, geometry, display radius, rarely used
 * extra fields and file records. Most tests build a small graph, which owns its atoms, bonds and
 * groups, and then ask one atom about its surroundings. Record tests compare written bytes with a
 * record assembled by hand, then pass bytes through a card to the static readers, which return a
 * new atom or null and report through a message stack. Bonds, centroids and residues are all
 * children of their atoms, so what an atom answers depends on what was attached to it beforehand.
 */
#include "core/model/Center.h"

#include "GraphFixture.h"
#include "RecordBytes.h"
#include "core/model/Meta.h"
#include "core/model/PseudoCenter.h"
#include "core/model/RadiusSet.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A residue as the biopolymer classes will make it: a group of class
// peptide whose parents are its atoms, with a chain number.
class CTestResidue : public CMeta
{
public:
    CTestResidue(std::string name, int chain) : CMeta(std::move(name), 0), m_chain(chain)
    {
        m_class = QV_PEPTIDE;
    }
    std::unique_ptr<CMeta> Clone() const override { return std::make_unique<CTestResidue>(*this); }
    // Reports success without writing anything, since the tests use a residue only for the names
    // it gives its atoms.
    bool Write(CStream&) const override { return true; }
    int ChainNumber() const override { return m_chain; }

private:
    int m_chain = 0;
};

// Writes the entity through its Write and reads the record back with the card.
template <class TEntity> std::vector<uint8_t> RecordOf(const TEntity& entity)
{
    // The stream lives in memory, so the bytes can be compared directly with a hand-built record.
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(entity.Write(stream));
    return StreamBytes(stream);
}

// A card holding the record of the given bytes, ready for the gets.
struct CReadBack
{
    // The bytes are copied, so a temporary such as the result of RecordOf can be passed in. The
    // copy is declared ahead of the stream and the card and is destroyed after them.
    explicit CReadBack(const std::vector<uint8_t>& bytes) : m_bytes(bytes)
    {
        EXPECT_TRUE(
            m_stream.AttachBuffer(m_bytes.data(), "rb", static_cast<uint32_t>(m_bytes.size())));
        uint32_t id = 0;
        EXPECT_TRUE(m_card.ReadRecord(&m_stream, id));
        m_id = id;
    }
    std::vector<uint8_t> m_bytes;
    CStream m_stream;
    CCard m_card;
    uint32_t m_id = 0;
};

} // namespace

TEST(CCenterQueries, NeighborIsNullPastTheListAndForNonBondChildren)
{
    CTestGraph graph;
    CCenter* pC = graph.Atom("C", 6, 0, 0, 0);
    CCenter* pN = graph.Atom("N", 7, 1.4, 0, 0);
    graph.Bond(pC, pN);
    auto* pPoint = graph.Add(std::make_unique<CPseudoCenter>("P", 0));
    // The point becomes the second child of the carbon, after the bond, so index 1 is a valid
    // place in the list that holds no bond.
    pC->AddChild(pPoint);

    EXPECT_EQ(pC->Neighbor(0), pN);
    EXPECT_EQ(pN->Neighbor(0), pC);
    EXPECT_EQ(pC->Neighbor(1), nullptr); // a point
    EXPECT_EQ(pC->Neighbor(2), nullptr); // past the list
    EXPECT_EQ(pC->Neighbor(-1), nullptr);
    std::vector<CCenter*> neighbors;
    // Neighbor counts places in the child list, whereas this collects bonded atoms only: two
    // children, one neighbour.
    EXPECT_EQ(pC->GetNeighbors(neighbors), 1);
    EXPECT_TRUE(pC->IsBondedTo(pN));
    EXPECT_FALSE(pC->IsBondedTo(pC));
    EXPECT_EQ(pC->LinkTypeTo(pN), 1);
    // -1 stands for no bond, which also holds for an atom asked about itself.
    EXPECT_EQ(pC->LinkTypeTo(pC), -1);
    EXPECT_EQ(pC->FindLinkTo(nullptr), nullptr);
}

TEST(CCenterQueries, BondProfileAndOrderSumCountEachType)
{
    CTestGraph graph;
    CCenter* pC = graph.Atom("C", 6, 0, 0, 0, 3);
    graph.Bond(pC, graph.Atom("C2", 6, 1.5, 0, 0), CLink::kSingle);
    graph.Bond(pC, graph.Atom("O", 8, 0, 1.2, 0), CLink::kDouble);
    graph.Bond(pC, graph.Atom("C3", 6, 0, 0, 1.4), CLink::kAromatic);

    // Each bond type has its own hex digit, at four times its type number in bits: one single at
    // digit 1, one double at digit 2, one aromatic at digit 5.
    EXPECT_EQ(pC->BondProfile(), 0x100110u);
    // The aromatic bond counts one and a half: 1 + 2 + 1.5 = 4.5.
    EXPECT_DOUBLE_EQ(pC->BondOrderSum(), 4.5);
    EXPECT_EQ(pC->CountLinksOfTypes(255), 3);
    EXPECT_EQ(pC->CountLinksOfTypes(-1), 3);
    // The argument is a mask with one bit per bond type. Types 1 and 5 select the single and the
    // aromatic bond and leave out the double one.
    EXPECT_EQ(pC->CountLinksOfTypes((1 << 1) | (1 << 5)), 2);
}

TEST(CCenterPosition, CentroidAtomStandsAtTheMeanOfItsAtoms)
{
    CTestGraph graph;
    // The stored coordinates are deliberately far off. A result near 99 would mean they were used
    // instead of the mean of the parents.
    CCenter* pCentroid = graph.Atom("X1", 0, 99, 99, 99, CCenter::kCentroidHybrid);
    std::vector<CCenter*> ring;
    for (int i = 0; i < 5; ++i) {
        // Five points 72 degrees apart on a circle of radius 1.2 average to its centre, here (3,
        // 0, 1).
        const double angle = 2.0 * M_PI * i / 5.0;
        ring.push_back(graph.Atom("C" + std::to_string(i), 6, 1.2 * std::cos(angle) + 3.0,
                                  1.2 * std::sin(angle), 1.0));
        // The centroid's record names its atoms by serial, so these must be set before it is
        // written.
        ring.back()->m_serial = i;
        ring.back()->AddChild(pCentroid);
    }
    double p[3];
    pCentroid->GetPosition(p);
    EXPECT_NEAR(p[0], 3.0, 1e-12);
    EXPECT_NEAR(p[1], 0.0, 1e-12);
    EXPECT_NEAR(pCentroid->GetZ(), 1.0, 1e-12);

    CRecordBytes expected(0xBD000030);
    expected.Str("X1").I16(5);
    for (int i = 0; i < 5; ++i)
        expected.Ref(1, i);
    EXPECT_EQ(RecordOf(*pCentroid), expected.Bytes());

    // A default centroid is written without a tail. Setting a style adds both tail fields, the
    // colour first, still 0, and then the style.
    pCentroid->SetModel(kModelTube);
    expected.U32(0).U64(kModelTube);
    EXPECT_EQ(RecordOf(*pCentroid), expected.Bytes());
}

TEST(CCenterNames, HydrogenNameAvoidsTheNeighboursNames)
{
    struct Case
    {
        int element;
        std::string name;
        std::vector<std::string> neighbors;
        std::string expected;
    };
    // Names are compared without regard to case and the lowest free number is taken: CB with 1HB
    // and 2HB gets 3HB, while ca with only 2ha gets 1HA. A lone N gets the plain H, and once h is
    // in use the next is 1H. X1 on an oxygen and SG on a sulfur give an empty name.
    const Case cases[] = {
        {7, "N", {}, "H"},
        {7, "n", {"h"}, "1H"},
        {6, "CB", {"1HB", "2HB"}, "3HB"},
        {6, "ca", {"CB", "2ha"}, "1HA"},
        {8, "X1", {}, ""},
        {8, "OG", {"1hg"}, "2HG"},
        {16, "SG", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestGraph graph;
        CCenter* pAtom = graph.Atom(c.name, c.element, 0, 0, 0);
        // All neighbours are made as hydrogens on the same spot, even the one called CB, so only
        // their names can make a difference.
        for (const std::string& name : c.neighbors)
            graph.Bond(pAtom, graph.Atom(name, 1, 1, 0, 0, 1));
        EXPECT_EQ(pAtom->HydrogenName(), c.expected);
    }
}

TEST(CCenterNames, ResidueNamesPrefixTheAtomName)
{
    CTestGraph graph;
    CCenter* pCa = graph.Atom("CA", 6, 0, 0, 0);
    EXPECT_EQ(pCa->GetName(), "CA");
    EXPECT_EQ(pCa->GetFullName(), "CA");
    EXPECT_EQ(pCa->GetNamePrefix(), "");

    auto* pResidue = graph.Add(std::make_unique<CTestResidue>("ALA", 2));
    pCa->AddChild(pResidue);
    EXPECT_EQ(pCa->GetName(), "ALA\\CA");
    EXPECT_EQ(pCa->GetNamePrefix(), "ALA\\");
    // The chain number is shown as a letter counted from A, so 2 gives B.
    EXPECT_EQ(pCa->GetFullName(), "B:ALA\\CA");

    auto* pUnchained = graph.Add(std::make_unique<CTestResidue>("GLY", 0));
    CCenter* pN = graph.Atom("N", 7, 1, 0, 0);
    pN->AddChild(pUnchained);
    // Chain 0 has no letter; a blank keeps its place before the colon.
    EXPECT_EQ(pN->GetFullName(), " :GLY\\N");
}

TEST(CCenterGeometry, PerceivedHybridFollowsBondsAndAngles)
{
    // Puts a carbon in the x-y plane at the given length and polar angle and bonds it, so the
    // difference of two angles in the table is the bond angle at the centre.
    auto place = [](CTestGraph& graph, CCenter* pCentre, double length, double degrees) {
        const double r = degrees * M_PI / 180.0;
        return graph.Bond(pCentre,
                          graph.Atom("X", 6, length * std::cos(r), length * std::sin(r), 0));
    };
    struct Case
    {
        const char* what;
        int element;
        std::vector<std::pair<double, double>> neighbors; // length, angle in the plane
        int expected;
    };
    // The nitrogen rows change one thing at a time: at 120 degrees short bonds give 3, opening the
    // angle to 175 gives 2, and stretching one bond from 1.35 to 1.48 gives 4. The boron angles
    // are 120, 118 and 122, close enough to flat for 3. With one neighbour the element decides:
    // carbon gives 4, chlorine 1.
    const Case cases[] = {
        {"carbon, one neighbour", 6, {{1.5, 0}}, 4},
        {"chlorine, one neighbour", 17, {{1.7, 0}}, 1},
        {"bent nitrogen, short bonds", 7, {{1.35, 0}, {1.40, 120}}, 3},
        {"linear nitrogen", 7, {{1.35, 0}, {1.40, 175}}, 2},
        {"bent nitrogen, one long bond", 7, {{1.48, 0}, {1.40, 120}}, 4},
        {"nearly planar boron", 5, {{1.4, 0}, {1.4, 120}, {1.4, 238}}, 3},
        // Beyond three neighbours only their number counts.
        {"four neighbours", 6, {{1.5, 0}, {1.5, 90}, {1.5, 180}, {1.5, 270}}, 4},
        {"five single bonds", 15, {{1.5, 0}, {1.5, 72}, {1.5, 144}, {1.5, 216}, {1.5, 288}}, 5},
        {"six neighbours",
         16,
         {{1.6, 0}, {1.6, 60}, {1.6, 120}, {1.6, 180}, {1.6, 240}, {1.6, 300}},
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTestGraph graph;
        CCenter* pCentre = graph.Atom("A", c.element, 0, 0, 0);
        for (const auto& [length, angle] : c.neighbors)
            place(graph, pCentre, length, angle);
        EXPECT_EQ(pCentre->PerceiveHybrid(), c.expected);
    }

    // Three neighbours at the tetrahedral angle.
    CTestGraph graph;
    CCenter* pN = graph.Atom("N", 7, 0, 0, 0);
    // Three corners of a cube, no two sharing an edge. Each two have the dot product -1 at squared
    // length 3, so the cosine is -1/3 and the angle 109.5 degrees.
    const double dirs[3][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}};
    for (const auto& d : dirs)
        graph.Bond(pN, graph.Atom("H", 1, d[0], d[1], d[2], 1));
    EXPECT_EQ(pN->PerceiveHybrid(), 4);
}

TEST(CCenterGeometry, PerpendicularOfAnAtomByItsBonds)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    const double alongX[3] = {1, 0, 0};
    double w[3];
    // The return value is 0 when the given direction could be used and 1, as in the next case,
    // when a fixed axis had to take its place.
    EXPECT_EQ(pA->GetPerpendicular(alongX, w), 0); // no bonds: the input
    EXPECT_DOUBLE_EQ(w[0], 1.0);

    graph.Bond(pA, graph.Atom("B", 6, 1.5, 0, 0));
    // Along the bond: a fixed axis replaces it; v x x is zero, so v x y.
    EXPECT_EQ(pA->GetPerpendicular(alongX, w), 1);
    // The bond lies along x, and x cross y is +z.
    EXPECT_NEAR(w[2], 1.0, 1e-12);
    // Slanted: the component perpendicular to the bond.
    const double slanted[3] = {M_SQRT1_2, M_SQRT1_2, 0};
    // Taking the x part off (0.707, 0.707, 0) leaves (0, 0.707, 0), which is then scaled to unit
    // length.
    EXPECT_EQ(pA->GetPerpendicular(slanted, w), 0);
    EXPECT_NEAR(w[0], 0.0, 1e-12);
    EXPECT_NEAR(w[1], 1.0, 1e-12);
    // Pointing away from the bond: the reversed bond direction.
    const double away[3] = {-1, 0, 0};
    EXPECT_EQ(pA->GetPerpendicular(away, w), 0);
    EXPECT_NEAR(w[0], -1.0, 1e-12);
}

TEST(CCenterQueries, ChargesMetalsAndSelections)
{
    CTestGraph graph;
    CCenter* pFe = graph.Atom("Fe", 26, 0, 0, 0);
    EXPECT_TRUE(pFe->IsMetal());
    EXPECT_FALSE(graph.Atom("C", 6, 0, 0, 0)->IsMetal());
    EXPECT_EQ(pFe->FormalCharge(), CFraction(0, 1)); // unset reads as 0
    EXPECT_DOUBLE_EQ(pFe->FormalChargeValue(), 0.0);
    pFe->m_formalCharge = CFraction(3, 2);
    EXPECT_DOUBLE_EQ(pFe->FormalChargeValue(), 1.5);
    EXPECT_EQ(pFe->m_massNumber, 56); // the default isotope
    // Infinity marks a charge that has not been set, since 0 would be a valid charge.
    EXPECT_TRUE(std::isinf(pFe->Extras().m_mullikenCharge));
    pFe->m_alignSelection[1] = 2;
    // The selection is kept per slot, and slots 0 and 1 exist; index 2 below is the first one
    // outside and ends the program. The death test runs that call in a child process, so the other
    // checks are not lost.
    EXPECT_EQ(pFe->AlignSelection(1), 2);
    EXPECT_DEATH(pFe->AlignSelection(2), "failed assertion `0'");
}

TEST(CCenterRecord, AtomRecordWritesTheTailOnlyWhenNeeded)
{
    CTestGraph graph;
    CCenter* pAtom = graph.Atom("C1", 6, 1.5, -2.25, 0.125);
    pAtom->m_fold = -1;
    pAtom->m_segment = 3;
    pAtom->m_freeValence = 1;
    pAtom->m_wildcard = 2;
    pAtom->m_alignSelection[0] = 1;
    CRecordBytes plain(0xBD000010);
    // The flag word is followed by element 6, mass number 12, hybrid 4 and segment 3. Colour,
    // style and charge are all at their defaults, so the record ends after the coordinates.
    plain.Str("C1").I32(0x1 | 0x8 | 0x10).I16(6).I16(12).I16(4).I16(3).I16(0);
    plain.F64(1.5).F64(-2.25).F64(0.125);
    EXPECT_EQ(RecordOf(*pAtom), plain.Bytes());

    pAtom->m_formalCharge = CFraction(-1, 1);
    CRecordBytes charged = plain;
    // The tail has a fixed order: colour, style, charge numerator, charge denominator. A charge
    // alone therefore brings a zero colour and a zero style with it.
    charged.U32(0).U64(0).I16(-1).I16(1);
    EXPECT_EQ(RecordOf(*pAtom), charged.Bytes());

    pAtom->m_formalCharge = CFraction(CFraction::kUnset, 1);
    pAtom->SetColor(0xFF0000FF);
    CRecordBytes coloured = plain;
    // It works the other way round too: a colour alone brings the charge, written with its unset
    // marker over 1 so that a reader does not take it for a charge of 0.
    coloured.U32(0xFF0000FF).U64(0).I16(CFraction::kUnset).I16(1);
    EXPECT_EQ(RecordOf(*pAtom), coloured.Bytes());
}

TEST(CCenterRecord, AtomRecordReadsBackWhatWasWritten)
{
    CTestGraph graph;
    CCenter* pAtom = graph.Atom("O7", 8, 0.5, 1.5, -3.0, 3);
    pAtom->m_frozen = 1;
    pAtom->m_fold = 3;
    pAtom->m_wildcard = 1;
    pAtom->m_alignSelection[1] = 2;
    pAtom->m_formalCharge = CFraction(-1, 2);
    // The first argument fills the low 32 bits of the style word and the second the high 32 bits,
    // which gives the value expected at the end.
    pAtom->SetModelWord(MakeClassWord(0x4, 0x10));

    CReadBack back(RecordOf(*pAtom));
    ASSERT_EQ(back.m_id, 0xBD000010u);
    CMsgStack messages;
    std::unique_ptr<CCenter> pRead = CCenter::ReadAtomRecord(back.m_card, messages);
    ASSERT_TRUE(pRead);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(pRead->m_name, "O7");
    EXPECT_EQ(pRead->m_element, 8);
    EXPECT_EQ(pRead->m_hybrid, 3);
    EXPECT_EQ(pRead->m_frozen, 1);
    EXPECT_EQ(pRead->m_fold, 3);
    EXPECT_EQ(pRead->m_segment, 0); // renumbered after a read
    EXPECT_EQ(pRead->m_wildcard, 1);
    // Slot 0 was left alone and slot 1 set, so a reader that mixed up the two would be caught
    // here.
    EXPECT_EQ(pRead->m_alignSelection[0], 0);
    EXPECT_EQ(pRead->m_alignSelection[1], 2);
    EXPECT_EQ(pRead->m_formalCharge, CFraction(-1, 2));
    EXPECT_EQ(pRead->GetModel(), 0x00000010'00000004u);
    EXPECT_DOUBLE_EQ(pRead->GetZ(), -3.0);
}

TEST(CCenterRecord, ReaderRefusesCoordinatesAndElementsAFileCannotHold)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        int16_t element;
        double x, y, z;
        const char* message;
    };
    // 112 and -1 are the nearest values outside the allowed elements. The coordinate rows cover a
    // NaN and a negative infinity on different axes, and the message has to name the axis.
    const Case cases[] = {
        {"NaN x", 6, nan, 0, 0, "atom \"A\": x coordinate \"nan\" is not a finite number"},
        {"infinite z", 6, 0, 0, -inf, "atom \"A\": z coordinate \"-inf\" is not a finite number"},
        {"element 112", 112, 0, 0, 0, "atom \"A\": element number 112 is outside 0..111"},
        {"negative element", -1, 0, 0, 0, "atom \"A\": element number -1 is outside 0..111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRecordBytes record(0xBD000010);
        record.Str("A").I32(0).I16(c.element).I16(0).I16(4).I16(0).I16(0).F64(c.x).F64(c.y).F64(
            c.z);
        CReadBack back(record.Bytes());
        CMsgStack messages;
        // A refused atom gives null and exactly one message, of the failure kind, so the caller
        // can tell why nothing came back.
        EXPECT_EQ(CCenter::ReadAtomRecord(back.m_card, messages), nullptr);
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Text(0), c.message);
        EXPECT_EQ(messages.Records()[0].m_type, kMsgFailure);
    }
}

TEST(CCenterRecord, ShortAndOddChargeTailsAreReadSafely)
{
    // A record up to and including the coordinates; each block below adds a different tail to a
    // fresh copy.
    auto base = [] {
        CRecordBytes record(0xBD000010);
        record.Str("N1").I32(0).I16(7).I16(0).I16(4).I16(0).I16(0).F64(0).F64(0).F64(0);
        return record;
    };
    {
        CReadBack back(base().Bytes()); // no tail: charge unset
        CMsgStack messages;
        auto pAtom = CCenter::ReadAtomRecord(back.m_card, messages);
        ASSERT_TRUE(pAtom);
        EXPECT_FALSE(pAtom->IsFormalChargeSet());
        EXPECT_EQ(pAtom->m_massNumber, 14); // 0 in the file takes the default
    }
    {
        // The record ends after the numerator, and the missing denominator counts as 1, so the
        // charge is 1/1.
        CReadBack back(base().U32(0).U64(0).I16(1).Bytes()); // numerator only
        CMsgStack messages;
        auto pAtom = CCenter::ReadAtomRecord(back.m_card, messages);
        ASSERT_TRUE(pAtom);
        EXPECT_EQ(pAtom->m_formalCharge, CFraction(1, 1));
    }
    {
        // A fraction over 0 has no value. The atom is kept all the same, with its charge unset,
        // and the message is a warning rather than a failure.
        CReadBack back(base().U32(0).U64(0).I16(1).I16(0).Bytes()); // zero denominator
        CMsgStack messages;
        auto pAtom = CCenter::ReadAtomRecord(back.m_card, messages);
        ASSERT_TRUE(pAtom);
        EXPECT_FALSE(pAtom->IsFormalChargeSet());
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Records()[0].m_type, kMsgWarning);
        EXPECT_EQ(messages.Text(0),
                  "atom \"N1\": formal charge denominator is 0; the charge is left unset");
    }
}

TEST(CCenterRecord, CentroidRecordReRegistersWithItsParents)
{
    CTestGraph graph;
    std::vector<CCenter*> atoms = {graph.Atom("C1", 6, 0, 0, 0), graph.Atom("C2", 6, 2, 0, 0)};
    CRecordBytes record(0xBD000030);
    // The record promises three parents, but serial 7 matches no atom of this graph.
    record.Str("X1").I16(3).Ref(1, 0).Ref(1, 1).Ref(1, 7).U32(0xFF00FF00).U64(0x10);
    CReadBack back(record.Bytes());
    // Turns a reference from the record into an entity. Null for an unknown code or serial tells
    // the reader to leave that parent out.
    auto resolve = [&](uint8_t code, int32_t serial) -> CEntity* {
        if (code == 1 && serial >= 0 && serial < static_cast<int32_t>(atoms.size()))
            return atoms[serial];
        return nullptr;
    };
    // The reader returns an owned object. Handing it to the graph keeps it alive beside the atoms
    // it is now a child of.
    CCenter* pCentroid = graph.Add(CCenter::ReadCentroidRecord(back.m_card, resolve));
    EXPECT_TRUE(pCentroid->IsCentroid());
    EXPECT_EQ(pCentroid->m_element, 0);
    EXPECT_EQ(pCentroid->m_fold, -1);
    EXPECT_EQ(pCentroid->NumberOfParents(), 2u); // serial 7 names nothing
    // The two parents that were found stand at x = 0 and x = 2, so the mean is 1; a skipped parent
    // does not enter it.
    EXPECT_DOUBLE_EQ(pCentroid->GetX(), 1.0);
    EXPECT_EQ(pCentroid->GetColor(), 0xFF00FF00u);
    EXPECT_EQ(pCentroid->GetModel(), 0x10u);
}

TEST(CCenterGeometry, OrderChainFollowsTheBondsFromTheFirstAtom)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("B", 6, 1, 0, 0);
    CCenter* pC = graph.Atom("C", 6, 2, 0, 0);
    CCenter* pD = graph.Atom("D", 6, 3, 0, 0);
    CCenter* pLoose = graph.Atom("X", 6, 9, 9, 9);
    graph.Bond(pA, pB);
    graph.Bond(pB, pC);
    graph.Bond(pC, pD);
    // B comes first in the list but sits inside the chain. D is the first listed atom with a
    // single bond, so the result runs from D to A, and the unbonded X is dropped from it.
    std::vector<CCenter*> atoms = {pB, pD, pLoose, pA, pC};
    CCenter::OrderChain(atoms);
    EXPECT_EQ(atoms, (std::vector<CCenter*>{pD, pC, pB, pA}));
}

TEST(CCenterGeometry, CircleCenterInAnyPlaneAndNoneForCollinearPoints)
{
    struct Case
    {
        const char* what;
        double a[3], b[3], c[3];
        double centre[3];
    };
    // There is one triangle in each coordinate plane and one that lies in none of them. In the x-z
    // case the points are all 1 away from (2, 5, 0); the slanted triangle is equilateral, so its
    // centre is the mean of its corners.
    const Case cases[] = {
        {"x-y plane", {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}},
        {"x-z plane", {3, 5, 0}, {2, 5, 1}, {1, 5, 0}, {2, 5, 0}},
        {"y-z plane", {7, 0, 2}, {7, 2, 0}, {7, 0, -2}, {7, 0, 0}},
        {"slanted", {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {2.0 / 3, 2.0 / 3, 2.0 / 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double out[3] = {0, 0, 0};
        ASSERT_TRUE(CircleCenter(out, c.a, c.b, c.c));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], c.centre[k], 1e-9);
    }
    // No circle passes through three points on a line. The call reports false and leaves the
    // output as it was, which the starting value 5 makes visible.
    const double a[3] = {0, 0, 0}, b[3] = {1, 1, 1}, c[3] = {2, 2, 2};
    double out[3] = {5, 5, 5};
    EXPECT_FALSE(CircleCenter(out, a, b, c));
    EXPECT_EQ(out[0], 5.0);
}

TEST(CCenterGeometry, DisplayRadiusByStyle)
{
    CTestGraph graph;
    CCenter* pC = graph.Atom("C", 6, 0, 0, 0);
    CCenter* pValence = graph.Add(std::make_unique<CCenter>("", 1, 1, 0, 0, 1, 1, -1, 1, 0, 0));
    // The default bond radius, carbon's default radius and a quarter of it.
    const double tube = 0.1;
    const double carbon = 1.92;
    const double ball = 0.48;
    struct Case
    {
        const char* what;
        CCenter* pAtom;
        uint64_t display;
        uint32_t options;
        double expected;
    };
    // Tube with atoms shown gives 0.1 + 0.1 = 0.2. A free valence takes the tube radius in ball
    // and spoke, where carbon takes 0.48, and 0.05 instead of 0.125 in wire. In ball and wire it
    // needs both options to drop to 0.05; with atoms shown alone it stays at 0.125.
    const Case cases[] = {
        {"tube", pC, kModelTube, 0, tube},
        {"tube, atoms shown", pC, kModelTube, kDrawShowAtoms, tube + 0.1},
        {"line", pC, kModelLine, 0, tube},
        {"space filling", pC, kModelSpaceFilling, 0, carbon},
        {"ball and spoke", pC, kModelBallAndSpoke, 0, ball},
        {"ball and spoke valence", pValence, kModelBallAndSpoke, kDrawFreeValences, tube},
        {"wire", pC, kModelWire, kDrawShowAtoms, 0.125},
        {"wire valence", pValence, kModelWire, kDrawShowAtoms, 0.05},
        {"ball and wire valence", pValence, kModelBallAndWire, kDrawShowAtoms, 0.125},
        {"ball and wire valence, both", pValence, kModelBallAndWire,
         kDrawShowAtoms | kDrawFreeValences, 0.05},
        {"hidden", pC, kModelHidden, 0, 0.125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(c.pAtom->DisplayRadius(c.options, c.display), c.expected);
    }
    pC->SetModel(kModelSpaceFilling); // the atom's own style wins
    EXPECT_DOUBLE_EQ(pC->DisplayRadius(0, kModelWire), carbon);
}

TEST(CCenterExtras, EachRareFieldStartsAtItsDefaultAndTravelsWithACopy)
{
    // Infinity stands for no value in the charge, shift and CPK fields; the feature weight and
    // most of the words start at 0 instead.
    constexpr double kNone = std::numeric_limits<double>::infinity();
    struct CCase
    {
        const char* field;
        // Each row sets exactly one of the two accessors, a member pointer for a double or a
        // function returning the address of an integer word. Words are compared as doubles, which
        // hold a 32-bit integer exactly.
        double CCenterExtras::*pValue; // or null for the words below
        int32_t* (*word)(CCenterExtras&);
        double before;
        double after;
    };
    const CCase cases[] = {
        {"esp charge", &CCenterExtras::m_espCharge, nullptr, kNone, -0.5},
        {"Mulliken charge", &CCenterExtras::m_mullikenCharge, nullptr, kNone, 0.25},
        {"natural charge", &CCenterExtras::m_naturalCharge, nullptr, kNone, -1.0},
        {"NMR shift", &CCenterExtras::m_nmrShift, nullptr, kNone, 128.5},
        {"CPK value", &CCenterExtras::m_cpkValue, nullptr, kNone, 3.0},
        {"feature weight", &CCenterExtras::m_featureWeight, nullptr, 0.0, 0.75},
        {"eccentricity", nullptr, [](CCenterExtras& e) { return &e.m_eccentricity; }, 0, 5},
        {"total", nullptr, [](CCenterExtras& e) { return &e.m_total; }, 0, 31},
        {"reserved", nullptr, [](CCenterExtras& e) { return &e.m_reserved; }, 0, 3},
        {"reserved 2", nullptr, [](CCenterExtras& e) { return &e.m_reserved2; }, 0, 4},
        {"word 0", nullptr, [](CCenterExtras& e) { return &e.m_reservedWords[0]; }, -1, 7},
        {"word 10", nullptr, [](CCenterExtras& e) { return &e.m_reservedWords[10]; }, 0, 5},
        {"word2 1", nullptr, [](CCenterExtras& e) { return &e.m_reservedWords2[1]; }, 0, 6},
    };
    // The word accessors take a non-const reference, hence the cast. The value is only read
    // through it, so looking at an atom's extras does not change them.
    const auto valueOf = [](const CCase& c, const CCenter& atom) {
        auto& extras = const_cast<CCenterExtras&>(atom.Extras());
        return c.pValue != nullptr ? extras.*c.pValue : static_cast<double>(*c.word(extras));
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.field);
        CCenter atom("C1", 6, 4, 0, 0, 1, 0, -1, 0.0, 0.0, 0.0);
        EXPECT_EQ(valueOf(c, atom), c.before);
        // Reading a default must not create the extras block, and neither must copying an atom
        // that has none.
        EXPECT_FALSE(atom.HasExtras());
        const CCenter plainCopy(atom);
        EXPECT_FALSE(plainCopy.HasExtras());

        // Doubles go through SetExtra, which can decide whether a block is needed; the words are
        // written straight into the block that EditExtras provides.
        if (c.pValue != nullptr)
            atom.SetExtra(c.pValue, c.after);
        else
            *c.word(atom.EditExtras()) = static_cast<int32_t>(c.after);
        EXPECT_TRUE(atom.HasExtras());
        EXPECT_EQ(valueOf(c, atom), c.after);

        CCenter copy(atom);
        EXPECT_EQ(valueOf(c, copy), c.after);
        // The copy has a block of its own.
        copy.EditExtras() = CCenterExtras{};
        EXPECT_EQ(valueOf(c, copy), c.before);
        EXPECT_EQ(valueOf(c, atom), c.after);
    }
}

TEST(CCenterExtras, SetExtraKeepsEveryValueBitForBit)
{
    CCenter atom("C1", 6, 4, 0, 0, 1, 0, -1, 0.0, 0.0, 0.0);
    atom.SetExtra(&CCenterExtras::m_espCharge, std::numeric_limits<double>::infinity());
    atom.SetExtra(&CCenterExtras::m_featureWeight, 0.0);
    EXPECT_FALSE(atom.HasExtras()); // the defaults need no block

    // Negative zero compares equal to 0.0 but has another sign bit, so it must count as a change
    // from the default and be stored.
    atom.SetExtra(&CCenterExtras::m_featureWeight, -0.0);
    EXPECT_TRUE(atom.HasExtras());
    EXPECT_TRUE(std::signbit(atom.Extras().m_featureWeight));

    CCenter other("C2", 6, 4, 0, 0, 1, 0, -1, 0.0, 0.0, 0.0);
    other.SetExtra(&CCenterExtras::m_nmrShift, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(other.Extras().m_nmrShift));
    // This is the field's default, but the atom already has a block with a NaN in it. The value
    // must be written there, not passed over as nothing to store.
    other.SetExtra(&CCenterExtras::m_nmrShift, std::numeric_limits<double>::infinity());
    EXPECT_EQ(other.Extras().m_nmrShift, std::numeric_limits<double>::infinity());
}

TEST(CCenterRecord, RareFieldsLeaveTheAtomRecordAsItWas)
{
    CTestGraph graph;
    CCenter* pPlain = graph.Atom("N2", 7, 0.5, 1.5, -3.0);
    CCenter* pRich = graph.Atom("N2", 7, 0.5, 1.5, -3.0);
    // The readers leave the segment at 0, so starting from 0 lets the record of the atom read back
    // match the same expected bytes.
    pPlain->m_segment = 0; // as a read leaves it
    pRich->m_segment = 0;
    pRich->SetExtra(&CCenterExtras::m_mullikenCharge, -0.4);
    pRich->SetExtra(&CCenterExtras::m_cpkValue, 2.5);
    pRich->SetExtra(&CCenterExtras::m_featureWeight, 1.0);
    pRich->EditExtras().m_reservedWords[3] = 9;
    CRecordBytes expected(0xBD000010);
    expected.Str("N2").I32(0).I16(7).I16(14).I16(4).I16(0).I16(0);
    expected.F64(0.5).F64(1.5).F64(-3.0);
    EXPECT_EQ(RecordOf(*pPlain), expected.Bytes());
    // The extras set above have no place in the atom record: the rich atom gives the same bytes as
    // the plain one, without even a tail.
    EXPECT_EQ(RecordOf(*pRich), expected.Bytes());

    CReadBack back(RecordOf(*pRich));
    CMsgStack messages;
    const std::unique_ptr<CCenter> pRead = CCenter::ReadAtomRecord(back.m_card, messages);
    ASSERT_TRUE(pRead);
    // Since the bytes did not carry the values, the atom read back has no block; these fields are
    // lost in a write and a read.
    EXPECT_FALSE(pRead->HasExtras());
    EXPECT_EQ(RecordOf(*pRead), expected.Bytes());
}

// The residue a PDB file put an atom in, when no residue entity holds it,
// follows the charge tail (which it then brings along); a record without it,
// as every record written before it was kept, reads with no place.
TEST(CCenterRecord, APdbResiduePlaceFollowsTheChargeTailAndReadsBack)
{
    CTestGraph graph;
    CCenter* pWater = graph.Atom("O", 8, 0.5, 1.5, -3.0);
    pWater->m_segment = 0;
    CPDBResiduePlace& place = pWater->EditExtras().m_pdbResidue;
    // Four characters are copied so that the terminating zero comes along with the three letters.
    std::copy_n("HOH", 4, place.m_name);
    place.m_chain = 'B';
    place.m_insertionCode = 'A';
    // A negative number checks that the sign survives the record.
    place.m_number = -101;
    CRecordBytes plain(0xBD000010);
    plain.Str("O").I32(0).I16(8).I16(16).I16(4).I16(0).I16(0);
    plain.F64(0.5).F64(1.5).F64(-3.0);
    CRecordBytes placed = plain;
    // The place comes after the whole tail, so colour, style and the unset charge are written even
    // though none was set. Then follow the name, the chain, the insertion code and the number.
    placed.U32(0).U64(0).I16(CFraction::kUnset).I16(1).Str("HOH").U8('B').U8('A').I32(-101);
    EXPECT_EQ(RecordOf(*pWater), placed.Bytes());

    CReadBack back(RecordOf(*pWater));
    CMsgStack messages;
    const std::unique_ptr<CCenter> pRead = CCenter::ReadAtomRecord(back.m_card, messages);
    ASSERT_TRUE(pRead);
    EXPECT_EQ(messages.Count(), 0u);
    // The charge pair in the file is the unset marker over 1, and it must come back as unset, with
    // no warning.
    EXPECT_FALSE(pRead->IsFormalChargeSet());
    const CPDBResiduePlace& read = pRead->Extras().m_pdbResidue;
    EXPECT_STREQ(read.m_name, "HOH");
    EXPECT_EQ(read.m_chain, 'B');
    EXPECT_EQ(read.m_insertionCode, 'A');
    EXPECT_EQ(read.m_number, -101);
    EXPECT_EQ(RecordOf(*pRead), placed.Bytes());

    // The record that stops after the coordinates is read without a place, so its atom does not
    // report one as set.
    CReadBack old(plain.Bytes());
    const std::unique_ptr<CCenter> pOld = CCenter::ReadAtomRecord(old.m_card, messages);
    ASSERT_TRUE(pOld);
    EXPECT_FALSE(pOld->Extras().m_pdbResidue.IsSet());
}
