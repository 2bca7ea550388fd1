/*
 * Checks how archive text and property archives change a geometry. The tests feed a short string
 * or a hand-filled archive to one reader and compare atoms, energies, options, charges and modes
 * with values worked out by hand. ReadArchive updates a geometry whose atoms must already match
 * the text, while ReadArchiveGeom starts from an empty geometry and builds atoms and bonds itself.
 * Property data reaches the geometry either from text sections or from an archive that
 * ApplyPropertyArchive reads.
 */
#include "core/calcfiles/CalculationArchive.h"

#include "TextStream.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/records/PropertyArchive.h"
#include "core/storage/MsgStack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Two free lines come first, then eight counts, each four characters wide: the first, 2, is the
// number of atoms and the last, 7, ends up in m_headerNumber. The option words behind them fill
// slots 4, 5, 2 and 3 in that order.
const std::string kHeader =
    "title line\nsecond line\n"
    "   2   0   0   0   0   0   0   7OPT5     OPTION6         OPT3     O4\n";

// A carbon monoxide geometry with a ligand centre after its two atoms.
void BuildCarbonMonoxide(CGeometry& geometry)
{
    CCenter* pC = geometry.AddNamedAtom("C1", 6, 2, 0, 0.0, 0.0, 0.0);
    CCenter* pO = geometry.AddNamedAtom("O1", 8, 1, 0, 1.1, 0.0, 0.0);
    geometry.AddLink(pC, pO, CLink::kTriple);
    // The centre has atomic number 0 and is not counted as an atom by the readers, so the header
    // says 2 although m_atoms holds three entries.
    CCenter* pCentre = geometry.AddNamedAtom("L1", 0, CCenter::kCentroidHybrid, 0, 0.0, 0.0, 0.0);
    pC->AddChild(pCentre);
    pO->AddChild(pCentre);
}

bool Read(CGeometry& geometry, const std::string& text, CMsgStack& messages)
{
    CTextStream stream(text);
    return ReadArchive(geometry, stream.Stream(), messages);
}

TEST(ReadArchive, ReadsGeometryEnergiesAndChoices)
{
    CGeometry geometry;
    BuildCarbonMonoxide(geometry);
    geometry.m_calculations.SetKeywordLine("OPT AM1");
    CMsgStack messages;
    // 1.889726878 in the archive becomes 1.0 in the geometry, so the oxygen moves from 1.1 to 1.0.
    // The centre has no line of its own and follows its parents to (0.0 + 1.0) / 2 = 0.5, and the
    // bond length is refreshed as well.
    ASSERT_TRUE(Read(geometry,
                     kHeader + "other\ngeometry\n 6 0.0 0.0 0.0\n 8 1.889726878 0.0 0.0\n"
                               "ENERGY\n -1.5D2 2.0d-1\nWAVEFUNC\nHESSIAN  analytic \n",
                     messages));
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_DOUBLE_EQ(geometry.m_atoms[1]->GetX(), 1.0);
    EXPECT_DOUBLE_EQ(geometry.m_atoms[2]->GetX(), 0.5);
    EXPECT_DOUBLE_EQ(geometry.m_links[0]->m_length, 1.0);
    ASSERT_EQ(geometry.m_energies.size(), 2u);
    // Fortran exponents count in either case, so -1.5D2 is -150. The factor applies here because
    // the keyword line names AM1; the B3LYP test below expects the numbers unchanged.
    EXPECT_DOUBLE_EQ(geometry.m_energies[0], -150.0 * 0.0015936001019904065);
    EXPECT_DOUBLE_EQ(geometry.m_energies[1], 0.2 * 0.0015936001019904065);
    const CCalculations& calculations = geometry.m_calculations;
    // WAVEFUNC is followed by no word on its line, and slot 0 is expected to hold DEFAULT. The
    // word after HESSIAN goes to slot 1 without the blanks around it.
    EXPECT_EQ(calculations.m_options[0], "DEFAULT");
    EXPECT_EQ(calculations.m_options[1], "analytic");
    EXPECT_EQ(calculations.m_options[2], "OPT3");
    EXPECT_EQ(calculations.m_options[3], "O4");
    EXPECT_EQ(calculations.m_options[4], "OPT5");
    EXPECT_EQ(calculations.m_options[5], "OPTION6");
    EXPECT_EQ(calculations.m_headerNumber, 7);
}

TEST(ReadArchive, KeepsEnergiesInHartreeForQuantumMethods)
{
    CGeometry geometry;
    BuildCarbonMonoxide(geometry);
    geometry.m_calculations.SetKeywordLine("OPT B3LYP 6-31G*");
    CMsgStack messages;
    ASSERT_TRUE(Read(geometry, kHeader + "ENERGY\n-113.25 0.5\n", messages));
    ASSERT_EQ(geometry.m_energies.size(), 2u);
    EXPECT_DOUBLE_EQ(geometry.m_energies[0], -113.25);
}

TEST(ReadArchive, HeaderCountZeroChangesOnlyTheOptions)
{
    CGeometry geometry;
    BuildCarbonMonoxide(geometry);
    CMsgStack messages;
    std::string header = kHeader;
    // The match starts at the first count of the third line, so replacing four characters turns
    // the 2 into 0 and keeps the columns behind it in place.
    header.replace(header.find("   2   0"), 4, "   0");
    ASSERT_TRUE(Read(geometry, header + "GEOMETRY\n 6 9 9 9\n 8 9 9 9\nENERGY\n1 2\n", messages));
    EXPECT_DOUBLE_EQ(geometry.m_atoms[1]->GetX(), 1.1);
    EXPECT_TRUE(geometry.m_energies.empty());
    EXPECT_EQ(geometry.m_calculations.m_headerNumber, 7);
}

TEST(ReadArchive, ReportsFailuresAndMovesNoAtom)
{
    struct Case
    {
        std::string text;
        const char* message;
    };
    // Each text stops the reader at a later point: missing header lines, a wrong atom count, too
    // few atoms, too few or non-finite coordinates, then a wrong element.
    const Case cases[] = {
        {"one line\n", "Truncated Archive 1."},
        {"one\ntwo\n", "Truncated Archive 2."},
        {"a\nb\n   3\n", "Number of atoms in Input not equal to number of atoms in Archive."},
        {kHeader + "GEOMETRY\n 6 9 9 9\n", "Truncated GEOMETRY section."},
        {kHeader + "GEOMETRY\n 6 9 9 9\n 8 9 9\n", "Truncated GEOMETRY section."},
        {kHeader + "GEOMETRY\n 6 9 9 9\n 8 9 nan 9\n", "Truncated GEOMETRY section."},
        {kHeader + "GEOMETRY\n 6 9 9 9\n 7 9 9 9\n", "Atomic numbers in Archive don't match Input"},
    };
    for (const Case& c : cases) {
        CGeometry geometry;
        BuildCarbonMonoxide(geometry);
        CMsgStack messages;
        EXPECT_FALSE(Read(geometry, c.text, messages)) << c.message;
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Text(0), c.message);
        EXPECT_EQ(messages.Records()[0].m_type, kMsgFailure);
        // The GEOMETRY cases give the first atom a valid line with x = 9, so finding 0.0 here
        // shows that positions are stored only after the whole block has been accepted.
        EXPECT_DOUBLE_EQ(geometry.m_atoms[0]->GetX(), 0.0);
    }
    CGeometry geometry;
    CMsgStack messages;
    // A geometry without atoms succeeds even on empty text, which would otherwise be reported as
    // truncated.
    EXPECT_TRUE(Read(geometry, "", messages));
}

TEST(ReadArchiveGeom, BuildsAtomsAndBondsFromTheGeometryBlocks)
{
    CGeometry geometry;
    CTextStream stream("t\nt\n   3\ngeometry\n 8 0 0 0\n 1 1.8 0 0\n 1 -0.45 1.75 0\nEND\n");
    ReadArchiveGeom(geometry, stream.Stream());
    ASSERT_EQ(geometry.m_atoms.size(), 3u);
    EXPECT_NEAR(geometry.m_atoms[1]->GetX(), 1.8 / 1.889726878, 1e-12);
    EXPECT_EQ(geometry.m_atoms[0]->m_name, "O1");
    EXPECT_EQ(geometry.m_atoms[2]->m_name, "H2");
    // The hydrogens lie about 1.80 and 1.81 from the oxygen in archive units but about 2.85 from
    // each other, so only the two O-H pairs are bonded.
    ASSERT_EQ(geometry.m_links.size(), 2u);
    EXPECT_EQ(geometry.m_links[1]->m_name, "Bond2");
    EXPECT_EQ(geometry.m_atoms[0]->m_hybrid, 2);
    EXPECT_EQ(geometry.m_atoms[1]->m_freeValence, 1);
    EXPECT_EQ(geometry.m_numberOfSegments, 1);
}

TEST(ReadPropertyArchiveSections, FillsChargesAndModes)
{
    CGeometry geometry;
    BuildCarbonMonoxide(geometry);
    CPropertyArchive archive;
    CTextStream stream("CHELP 0.1 -0.1\nMULLIKEN\n 0.2 -0.2\nNPA 0.3 -0.3\nDIPOLE 1 2 3\n"
                       "VIBFREQ 2\n 2100.456 A 1\n 300 B\n"
                       " 1 0 0 -1 0 0\n 0 1 0 0 -1 0\n");
    ReadPropertyArchiveSections(geometry, stream.Stream(), archive);
    EXPECT_DOUBLE_EQ(geometry.m_atoms[0]->Extras().m_espCharge, 0.1);
    EXPECT_DOUBLE_EQ(geometry.m_atoms[1]->Extras().m_mullikenCharge, -0.2);
    EXPECT_DOUBLE_EQ(geometry.m_atoms[1]->Extras().m_naturalCharge, -0.3);
    // The sections carry two values for the two real atoms. The centre gets none, and infinity
    // marks a charge that was not set.
    EXPECT_TRUE(std::isinf(geometry.m_atoms[2]->Extras().m_espCharge));
    EXPECT_DOUBLE_EQ(*archive.GetValue("DIPOLE_VEC", 1, 3), 3.0);
    const CModeList& modes = geometry.m_modes;
    // The two frequencies give three entries because entry 0 is the equilibrium geometry; real
    // modes start at 1.
    ASSERT_EQ(modes.Count(), 3u);
    EXPECT_EQ(modes.Name(0), "Equilibrium");
    EXPECT_EQ(modes.Name(1), "2100.46");
    EXPECT_EQ(modes.Label(1), "A1");
    EXPECT_EQ(modes.Name(2), "300.00");
    CVector vector;
    ASSERT_TRUE(modes.GetDisplacement(2, 1, vector));
    EXPECT_DOUBLE_EQ(vector.y, -1.0);
    ASSERT_TRUE(modes.GetDisplacement(2, 2, vector));
    // The centre takes the mean of its parents' displacements: (1 + -1) / 2 = 0 for the second
    // mode.
    EXPECT_DOUBLE_EQ(vector.y, 0.0);
    ASSERT_TRUE(modes.GetDisplacement(0, 1, vector));
    // Entry 0 returns the atom's position instead of a shift, here the oxygen's x of 1.1.
    EXPECT_DOUBLE_EQ(vector.x, 1.1);
    EXPECT_TRUE(std::isnan(modes.Intensity(1)));
}

TEST(ApplyPropertyArchive, NeedsModesOfTheRightShape)
{
    CGeometry geometry;
    BuildCarbonMonoxide(geometry);
    CPropertyArchive archive;
    const double frequencies[2] = {100.0, 200.0};
    archive.SetValues("FREQ_VAL", 1, 2, frequencies);
    const double intensity = 42.0;
    archive.SetValues("IR_INTENS", 1, 1, &intensity);
    ApplyPropertyArchive(geometry, archive);
    ASSERT_EQ(geometry.m_modes.Count(), 3u);
    EXPECT_FALSE(geometry.m_modes.HasDisplacements());
    EXPECT_DOUBLE_EQ(geometry.m_modes.Intensity(1), 42.0);
    EXPECT_TRUE(std::isnan(geometry.m_modes.Intensity(2)));

    // Two atoms need 2 * 3 = 6 numbers for each mode. Rows of 5 do not fit, and the whole mode
    // list is dropped rather than kept without displacements.
    archive.SetValues("FREQ_MODES", 2, 5, nullptr);
    ApplyPropertyArchive(geometry, archive);
    EXPECT_EQ(geometry.m_modes.Count(), 0u);

    const double shifts[3] = {1.0, 2.0, 3.0};
    // Three shifts match the three entries of m_atoms but not the two real atoms, so none is
    // stored.
    archive.SetValues("NMR_SHIFTS", 1, 3, shifts);
    ApplyPropertyArchive(geometry, archive);
    EXPECT_TRUE(std::isinf(geometry.m_atoms[0]->Extras().m_nmrShift));
}

} // namespace
