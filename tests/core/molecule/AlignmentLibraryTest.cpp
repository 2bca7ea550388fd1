// Aligning molecules by atoms and by features through our symmetry library
// (KVSym of the support directory, with the CPK library that feature
// perception needs).
#include "core/molecule/Alignment.h"

#include "SmallMoleculesXyz.h"
#include "XyzText.h"
#include "core/model/CFDList.h"
#include "core/records/MatchList.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "util/MatrixMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kWater = "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n";
// Water and, far off, a neon atom: two segments.
const char* const kWaterAndNeon =
    "4\nwater and neon\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\nNe 6 1 2\n";
// A turn about (1, 2, 3) by 1.3 rad, then a shift: the motion the alignment undoes.
void Move(const double* p, double* out)
{
    const double n = std::sqrt(14.0);
    const double u[3] = {1 / n, 2 / n, 3 / n};
    const double c = std::cos(1.3);
    const double s = std::sin(1.3);
    const double t = 1 - c;
    // Rotation matrix by rows for a turn about the unit vector u: c times the identity, plus t
    // times the products u[i] * u[j], plus s times the cross-product terms. Dividing by sqrt(1 + 4
    // + 9) above is what makes u a unit vector; otherwise the matrix would also distort distances.
    const double r[9] = {t * u[0] * u[0] + c,        t * u[0] * u[1] - s * u[2],
                         t * u[0] * u[2] + s * u[1], t * u[0] * u[1] + s * u[2],
                         t * u[1] * u[1] + c,        t * u[1] * u[2] - s * u[0],
                         t * u[0] * u[2] - s * u[1], t * u[1] * u[2] + s * u[0],
                         t * u[2] * u[2] + c};
    const double shift[3] = {2.5, -4.0, 1.25};
    for (int i = 0; i < 3; ++i)
        out[i] = r[3 * i] * p[0] + r[3 * i + 1] * p[1] + r[3 * i + 2] * p[2] + shift[i];
}

// The XYZ text of the molecule's atoms, each moved.
std::string MovedXyz(const CMolecule& molecule)
{
    // Indexed by atomic number, so the molecules passed in may contain nothing heavier than neon,
    // number 10.
    static const char* const kSymbols[] = {"X", "H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne"};
    std::string text = std::to_string(molecule.NumberOfAtoms()) + "\nmoved\n";
    for (int i = 0; i < molecule.NumberOfAtoms(); ++i) {
        double p[3];
        double q[3];
        molecule.GetAtomPosition(i, p);
        Move(p, q);
        char line[128];
        // Twelve decimals keep the rounding of the text well below the 1e-9 tolerance used when
        // the atoms are compared.
        std::snprintf(line, sizeof line, "%s %.12f %.12f %.12f\n",
                      kSymbols[molecule.GetAtomicNumber(i)], q[0], q[1], q[2]);
        text += line;
    }
    return text;
}

// Every atom of the moved molecule, put through the transform, lands on the
// template's atom of the same index (the first `count` atoms).
void ExpectTransformUndoesTheMove(const double* m, const CMolecule& original,
                                  const CMolecule& moved, int count, double tolerance)
{
    for (int i = 0; i < count; ++i) {
        double p[3];
        double q[3];
        moved.GetAtomPosition(i, p);
        original.GetAtomPosition(i, q);
        // The transform is stored by columns with four numbers each: axis r of the result takes
        // m[r], m[4 + r] and m[8 + r] for the rotation and m[12 + r] for the shift.
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r], q[r], tolerance)
                << "atom " << i << " axis " << r;
    }
}

std::vector<double> Positions(const CMolecule& molecule)
{
    std::vector<double> xyz;
    for (int i = 0; i < molecule.NumberOfAtoms(); ++i) {
        double p[3];
        molecule.GetAtomPosition(i, p);
        // One flat list of x, y, z per atom, so two snapshots can be compared exactly with ==.
        xyz.insert(xyz.end(), p, p + 3);
    }
    return xyz;
}

class CAlignmentLibraryTest : public ::testing::Test
{
protected:
    // A constructor cannot use the ASSERT macros, because they return from the function, so a
    // failure to open the log is only recorded.
    CAlignmentLibraryTest() { EXPECT_TRUE(m_log.OpenMemory()); }

    CStream m_log;
};

} // namespace

TEST_F(CAlignmentLibraryTest, AMovedCopyAlignsBackByAtoms)
{
    struct Case
    {
        const char* m_name;
        const char* m_template;
        const char* m_molecule; // null: the moved template
        int m_style;
    };
    const Case cases[] = {
        {"ethanol, style 1", kEthanol, nullptr, 1},
        {"ethanol, style 2", kEthanol, nullptr, 2},
        {"ethanol, style 3", kEthanol, nullptr, 3},
        {"two segments", kWaterAndNeon, nullptr, 1},
        // The molecule has more atoms: the library's fit moves the template
        // and the stored transform is its inverse.
        {"a larger molecule", kWater, kWaterAndNeon, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        CMolecule templateMolecule("template", "t");
        ReadXyz(templateMolecule, c.m_template);
        CMolecule source("source", "s");
        ReadXyz(source, c.m_molecule ? c.m_molecule : c.m_template);
        CMolecule moved("Moved", "m");
        ReadXyz(moved, MovedXyz(source));
        // Snapshot from before the alignment. The exact comparison at the end shows that Run
        // reports the motion only in the match and leaves the molecule where it was.
        const std::vector<double> before = Positions(moved);

        CAlignment alignment;
        alignment.m_style = c.m_style;
        alignment.m_mode = CAlignment::kByStructure;
        ASSERT_EQ(alignment.SetMolecule(moved, "label", -1, 0), 1);
        CMatchList matches;
        ASSERT_TRUE(alignment.Run(templateMolecule, matches, m_log));
        ASSERT_EQ(matches.Count(), 1u);
        const CMatch& match = *matches.GetAt(0);
        // A rigid copy should fit perfectly apart from rounding, and the score must not exceed 1.
        EXPECT_GT(match.m_score, 1.0 - 1e-9);
        EXPECT_LE(match.m_score, 1.0);
        EXPECT_EQ(match.m_reserved, 1);
        // The entry is the molecule's own name, while the source is the label handed to
        // SetMolecule.
        EXPECT_EQ(match.m_entry, "Moved");
        EXPECT_EQ(match.m_source, "label");
        // The two label lists describe paired atoms, so they must be equally long.
        EXPECT_EQ(match.m_firstLabels.size(), match.m_secondLabels.size());
        // Only the template's atoms are compared. In the last case that is the three of water,
        // which come first in the moved molecule; the neon atom has no counterpart.
        ExpectTransformUndoesTheMove(match.m_transform, templateMolecule, moved,
                                     templateMolecule.NumberOfAtoms(), 1e-9);
        EXPECT_EQ(Positions(moved), before);
        EXPECT_EQ(alignment.m_resultCount, 1);
    }
}

TEST_F(CAlignmentLibraryTest, MoleculesThatShareNoStructureGetNoMatch)
{
    CMolecule templateMolecule("template", "t");
    ReadXyz(templateMolecule, kEthanol);
    CMolecule methane("methane", "m");
    ReadXyz(methane, kMethane);
    const std::vector<double> before = Positions(methane);
    CAlignment alignment;
    alignment.m_mode = CAlignment::kByStructure;
    alignment.SetMolecule(methane, "", -1, 0);
    CMatchList matches;
    EXPECT_FALSE(alignment.Run(templateMolecule, matches, m_log));
    EXPECT_EQ(matches.Count(), 0u);
    EXPECT_EQ(Positions(methane), before);
    // Starting from -1 shows that AlignAtoms really writes the zero.
    int count = -1;
    EXPECT_EQ(alignment.AlignAtoms(templateMolecule, matches, m_log, count), 1);
    EXPECT_EQ(count, 0);
}

TEST_F(CAlignmentLibraryTest, AMovedCopyAlignsBackByFeatures)
{
    // 3-aminophenol: ring, donors and acceptors span the space.
    CMolecule templateMolecule("template", "t");
    ASSERT_EQ(templateMolecule.ReadSmiles("Nc1cccc(O)c1", ""), "");
    CMolecule moved("Moved", "m");
    // The moved copy is read from elements and coordinates alone, so its bonds and features have
    // to be found again from the geometry.
    ReadXyz(moved, MovedXyz(templateMolecule));
    CAlignment alignment;
    alignment.m_mode = CAlignment::kByFeatures;
    alignment.SetMolecule(moved, "", -1, 0);
    CMatchList matches;
    ASSERT_TRUE(alignment.Run(templateMolecule, matches, m_log));
    // Features can be superimposed in more than one way, so several matches are allowed; the first
    // is expected to be the one that undoes the move.
    ASSERT_GE(matches.Count(), 1u);
    const CMatch& best = *matches.GetAt(0);
    EXPECT_GT(best.m_score, 0.95);
    // Matches by features carry 0 here, those by structure 1.
    EXPECT_EQ(best.m_reserved, 0);
    // The tolerance is wider than for atoms, 1e-6 instead of 1e-9. All atoms are checked, although
    // the fit was made on features.
    ExpectTransformUndoesTheMove(best.m_transform, templateMolecule, moved,
                                 templateMolecule.NumberOfAtoms(), 1e-6);
    EXPECT_EQ(alignment.m_resultCount, static_cast<int>(matches.Count()));
}

TEST_F(CAlignmentLibraryTest, FeatureAlignmentsWithoutFeaturesSayWhichMoleculeLacksThem)
{
    struct Case
    {
        const char* m_template;
        const char* m_molecule;
        int m_result;
        const char* m_log;
    };
    // Two hydrogen atoms offer no features, so this molecule can play the lacking partner on
    // either side.
    const char* const kHydrogen = "2\nhydrogen\nH 0 0 0\nH 0.74 0 0\n";
    // The template is the front molecule in the messages and the one given to SetMolecule is the
    // back one. The return code tells them apart as well: 3 when the template lacks features, 1
    // when the other does.
    const Case cases[] = {
        {kHydrogen, kEthanol, 3, "No CFDs found in front molecule.\n"},
        {kEthanol, kHydrogen, 1, "No CFDs found in back molecule.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_log);
        CMolecule templateMolecule("template", "t");
        ReadXyz(templateMolecule, c.m_template);
        CMolecule molecule("molecule", "m");
        ReadXyz(molecule, c.m_molecule);
        CAlignment alignment;
        alignment.SetMolecule(molecule, "", -1, 0);
        // Each case gets its own log, because the fixture's would gather the messages of both and
        // the text is compared as a whole.
        CStream log;
        ASSERT_TRUE(log.OpenMemory());
        log.SetLineEnd(1);
        CMatchList matches;
        // As with AlignAtoms, -1 makes sure that the zero comes from the call. AlignCFDs is called
        // directly, so m_mode need not be set.
        int count = -1;
        EXPECT_EQ(alignment.AlignCFDs(templateMolecule, matches, log, count), c.m_result);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(matches.Count(), 0u);
        // The string is built from pointer and size, so the stream's data needs no terminating
        // zero.
        const std::string text(reinterpret_cast<const char*>(log.GetData()),
                               static_cast<size_t>(log.GetSize()));
        EXPECT_EQ(text, c.m_log);
    }
}
