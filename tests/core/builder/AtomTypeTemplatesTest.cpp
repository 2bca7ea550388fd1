/*
 * Checks the library of atom-type fragments against a table of expected values and a few stored
 * coordinates. Each table row is compared with the library entry of the same number: its atoms,
 * flags and bonds, and the positions that one placement rule gives. A second test pins coordinates
 * directly, which matters for entry 10, whose free valence does not follow that rule. Both tests
 * only read the shared library instance, so neither depends on the other having run.
 */
#include "core/builder/FragmentLibrary.h"
#include "core/formats/SybylTypes.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A negative marker cannot collide with the other betas in the table, which run from 0 to 180. It
// is matched with == and replaced by the computed arccosine, about 109.47 degrees, so code that
// reads beta must make that swap before converting to radians.
constexpr double kTetrahedral = -1.0; // stands for arccos(-1/3)
constexpr double kPi = 3.14159265358979323846;

// One atom-type entry as the builder defines it: the typed atom's name, the
// bond type of the attachment link, the bond types of the further free
// valences, and the placement d0, beta (degrees) and the phi of each further
// free valence.  Entry 10 has stored positions of its own (checked below).
struct CAtomTypeCase
{
    int entry;
    std::string typedName;
    int attachmentType;
    std::vector<int> valenceTypes;
    // Used twice: as the distance from the attachment point to the typed atom, and as the distance
    // from the typed atom to each further free valence.
    double d0;
    // The angle at the typed atom between the attachment link and a further free valence. It has
    // no effect in rows without further valences, which hold 0.
    double beta;
    // Runs parallel to valenceTypes, so phis[k] places valence k. Entry 10 breaks this: it has one
    // valence type and no phi.
    std::vector<double> phis;
};

// Rows carry their own entry number, so their order is free. Entry 0 has no row because the test
// checks it separately as an empty fragment.
const std::vector<CAtomTypeCase>& Cases()
{
    static const std::vector<CAtomTypeCase> cases = {
        {1, "C1", 1, {1, 1, 1}, 1.09, kTetrahedral, {0, 240, 120}},
        {2, "C1", 2, {1, 1}, 1.08, 120, {90, 270}},
        {3, "C1", 1, {5, 5}, 1.084, 120, {90, 270}},
        {4, "C1", 1, {3}, 1.056001, 180, {0}},
        {5, "N1", 1, {1, 1}, 1.02, kTetrahedral, {180, 300}},
        {6, "N1", 1, {2}, 1.02, 120, {90}},
        {7, "N1", 3, {}, 1.0, 0, {}},
        {8, "O1", 1, {1}, 0.96, 105, {90}},
        {9, "O1", 2, {}, 1.0, 0, {}},
        {10, "S1", 1, {1}, 1.33, 0, {}},
        {11, "N1", 5, {5}, 1.0, 120, {90}},
        {12, "P1", 1, {1, 1}, 1.43, kTetrahedral, {180, 300}},
        {13, "H1", 1, {}, 0.741, 0, {}},
        {14, "Br1", 1, {}, 1.408, 0, {}},
        {15, "Cl1", 1, {}, 1.274, 0, {}},
        {16, "F1", 1, {}, 0.978, 0, {}},
        {17, "I1", 1, {}, 1.608, 0, {}},
        {18, "S1", 2, {}, 1.33, 0, {}},
        {19, "N1", 1, {1, 1}, 1.02, 120, {90, 270}},
        {20, "H2", 1, {}, 1.0, 0, {}},
        {21, "Na1", 1, {}, 1.887, 0, {}},
        {22, "K1", 1, {}, 2.244, 0, {}},
        {23, "Ca1", 1, {1}, 2.002, 180, {0}},
        {24, "Li1", 1, {}, 1.595, 0, {}},
        {25, "Al1", 1, {1, 1}, 1.64, 120, {0, 180}},
        {26, "H2", 1, {}, 1.0, 0, {}},
        {27, "Si1", 1, {1, 1, 1}, 1.48, kTetrahedral, {180, 300, 60}},
        {28, "N1", 1, {1, 1}, 1.02, 120, {0, 180}},
        {29, "S1", 1, {1, 1}, 1.33, kTetrahedral, {180, 300}},
        {30, "S1", 1, {1, 1, 1}, 1.33, kTetrahedral, {180, 300, 60}},
        {31, "N1", 1, {1, 1, 1}, 1.02, kTetrahedral, {180, 300, 60}},
        {32, "O1", 1, {1, 1}, 1.0, 120, {0, 180}},
        {33, "O1", 1, {1, 1}, 1.0, 120, {0, 180}},
        {34, "C1", 1, {1, 1}, 1.0, 120, {0, 180}},
    };
    return cases;
}

void ExpectAt(const CCenter& atom, double x, double y, double z)
{
    EXPECT_NEAR(atom.GetX(), x, 1e-6) << atom.m_name;
    EXPECT_NEAR(atom.GetY(), y, 1e-6) << atom.m_name;
    EXPECT_NEAR(atom.GetZ(), z, 1e-6) << atom.m_name;
}

double Distance(const CCenter& a, const CCenter& b)
{
    return std::hypot(a.GetX() - b.GetX(), a.GetY() - b.GetY(), a.GetZ() - b.GetZ());
}

// Takes the angle at centre from the dot product. If a or b coincides with centre, the division is
// 0/0 and the result is NaN, which fails an EXPECT_NEAR.
double AngleDegrees(const CCenter& a, const CCenter& centre, const CCenter& b)
{
    const double u[3] = {a.GetX() - centre.GetX(), a.GetY() - centre.GetY(),
                         a.GetZ() - centre.GetZ()};
    const double v[3] = {b.GetX() - centre.GetX(), b.GetY() - centre.GetY(),
                         b.GetZ() - centre.GetZ()};
    const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    return std::acos(dot / (Distance(a, centre) * Distance(b, centre))) * 180.0 / kPi;
}

// at() throws on a number outside the library, so a bad entry number fails the test instead of
// reading past the end.
const CFragment& Entry(int n)
{
    return *CFragmentLibrary::Instance().m_atomTypes.at(static_cast<size_t>(n));
}

} // namespace

TEST(AtomTypeTemplates, EveryEntryHasItsTypedAtomFreeValencesAndBonds)
{
    const auto& types = CFragmentLibrary::Instance().m_atomTypes;
    // Slot 0 plus the rows for 1 to 34 make 35. A wrong size ends the test here, before a row can
    // index a slot that does not exist.
    ASSERT_EQ(types.size(), 35u);
    EXPECT_TRUE(types[0]->m_atoms.empty());
    EXPECT_TRUE(types[0]->m_links.empty());
    for (const CAtomTypeCase& c : Cases()) {
        SCOPED_TRACE("entry " + std::to_string(c.entry));
        const CFragment& t = Entry(c.entry);
        // In these two entries the typed atom is itself a free-valence hydrogen, so it is not
        // compared with the Sybyl element and hybrid of the entry number.
        const bool placeholder = c.entry == 20 || c.entry == 26;
        // Two fixed atoms, attachment and typed, come before the further valences, joined by one
        // link more than there are valences. Both counts must hold before the indexing below.
        ASSERT_EQ(t.m_atoms.size(), 2 + c.valenceTypes.size());
        ASSERT_EQ(t.m_links.size(), 1 + c.valenceTypes.size());
        EXPECT_TRUE(t.m_name.empty());
        EXPECT_TRUE(t.m_metas.empty());

        const CCenter& attachment = *t.m_atoms[0];
        const CCenter& typed = *t.m_atoms[1];
        // Entry 13 types a hydrogen that already bears the name H1, so its attachment point is H2.
        EXPECT_EQ(attachment.m_name, c.entry == 13 ? "H2" : "H1");
        EXPECT_TRUE(attachment.IsFreeValence());
        EXPECT_TRUE(attachment.IsHydrogen());
        ExpectAt(attachment, 0.0, 0.0, 0.0);
        EXPECT_EQ(typed.m_name, c.typedName);
        EXPECT_EQ(typed.IsFreeValence(), placeholder);
        if (placeholder) {
            EXPECT_TRUE(typed.IsHydrogen());
        } else {
            EXPECT_EQ(typed.m_element, SybylTypeElement(c.entry));
            EXPECT_EQ(typed.m_hybrid, SybylTypeHybrid(c.entry));
        }
        ExpectAt(typed, 0.0, 0.0, c.d0);

        // Compares addresses, so the links must join this fragment's own atoms, and in a fixed
        // direction: attachment to typed atom, then typed atom to valence.
        EXPECT_EQ(t.m_links[0]->AtomA(), &attachment);
        EXPECT_EQ(t.m_links[0]->AtomB(), &typed);
        EXPECT_EQ(t.m_links[0]->m_bondType, c.attachmentType);
        for (size_t k = 0; k < c.valenceTypes.size(); ++k) {
            const CCenter& valence = *t.m_atoms[k + 2];
            const CLink& link = *t.m_links[k + 1];
            EXPECT_EQ(valence.m_name, "H" + std::to_string(k + 2));
            EXPECT_TRUE(valence.IsFreeValence());
            EXPECT_TRUE(valence.IsHydrogen());
            EXPECT_EQ(link.AtomA(), &typed);
            EXPECT_EQ(link.AtomB(), &valence);
            EXPECT_EQ(link.m_bondType, c.valenceTypes[k]);
            EXPECT_EQ(link.m_name, "Bond" + std::to_string(k + 1));
            // Must come before phis[k] is read, since the row for entry 10 has an empty phi list.
            if (c.entry == 10)
                continue;
            // The placement rule, measured from the typed atom.
            const double beta =
                (c.beta == kTetrahedral ? std::acos(-1.0 / 3.0) : c.beta * kPi / 180.0);
            const double phi = c.phis[k] * kPi / 180.0;
            // For entry 2, d0 is 1.08, beta 120 and phi 90: y is 1.08 * 0.866025 = 0.935307 and z
            // is 1.08 + 0.54 = 1.62. The minus sign makes z grow past the typed atom once beta
            // exceeds 90 degrees.
            ExpectAt(valence, c.d0 * std::sin(beta) * std::cos(phi),
                     c.d0 * std::sin(beta) * std::sin(phi), c.d0 - c.d0 * std::cos(beta));
        }
    }
}

TEST(AtomTypeTemplates, StoredEntriesKeepTheirOwnGeometry)
{
    // Entries 1 and 2 as stored (the last digit differs from the rule).
    ExpectAt(*Entry(1).m_atoms[2], 1.027662, 0.0, 1.453334);
    ExpectAt(*Entry(1).m_atoms[3], -0.513831, -0.889981, 1.453333);
    ExpectAt(*Entry(1).m_atoms[4], -0.513831, 0.889981, 1.453333);
    ExpectAt(*Entry(2).m_atoms[2], 0.0, 0.935307, 1.62);
    ExpectAt(*Entry(2).m_atoms[3], 0.0, -0.935307, 1.62);

    // The valence lies 1.32754 along y and only 0.040217 above the typed atom at z = 1.33, which
    // gives the bond length and the angle just over 90 degrees tested here.
    const CFragment& sulfur = Entry(10);
    ExpectAt(*sulfur.m_atoms[2], 0.0, 1.32754, 1.370217);
    EXPECT_NEAR(Distance(*sulfur.m_atoms[1], *sulfur.m_atoms[2]), 1.32815, 1e-5);
    EXPECT_NEAR(AngleDegrees(*sulfur.m_atoms[0], *sulfur.m_atoms[1], *sulfur.m_atoms[2]), 91.74,
                0.01);

    for (int placeholder : {20, 26}) {
        const CFragment& t = Entry(placeholder);
        EXPECT_NEAR(Distance(*t.m_atoms[0], *t.m_atoms[1]), 1.0, 1e-9);
    }

    // Two entry numbers share one geometry, so names, elements and positions are compared atom by
    // atom.
    const CFragment& a = Entry(32);
    const CFragment& b = Entry(33);
    ASSERT_EQ(a.m_atoms.size(), b.m_atoms.size());
    for (size_t i = 0; i < a.m_atoms.size(); ++i) {
        EXPECT_EQ(a.m_atoms[i]->m_name, b.m_atoms[i]->m_name);
        EXPECT_EQ(a.m_atoms[i]->m_element, b.m_atoms[i]->m_element);
        ExpectAt(*b.m_atoms[i], a.m_atoms[i]->GetX(), a.m_atoms[i]->GetY(), a.m_atoms[i]->GetZ());
    }
}
