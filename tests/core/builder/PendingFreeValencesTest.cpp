/*
 * Checks how AddPendingFreeValences turns an atom's m_valenceCode into bonded free valences. Each
 * table row gets a fresh two-carbon fragment with the code on the carbon at the origin; after the
 * call the returned count, the cleared code, the list sizes and the new bond angles are compared
 * with the row.
 */
#include "core/builder/PendingFreeValences.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A carbon bonded to one neighbour along -x, with the hydrogen code on the carbon.
struct CCase
{
    int code;
    int hydrogens;
    double angle; // degrees between the neighbour bond and each new bond
};

// Divides by the product of both bond lengths, so neither atom may lie on the centre.
double AngleDegrees(const CCenter& centre, const CCenter& a, const CCenter& b)
{
    const double u[3] = {a.GetX() - centre.GetX(), a.GetY() - centre.GetY(),
                         a.GetZ() - centre.GetZ()};
    const double v[3] = {b.GetX() - centre.GetX(), b.GetY() - centre.GetY(),
                         b.GetZ() - centre.GetZ()};
    const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    const double lengths = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) *
                           std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return std::acos(dot / lengths) * 180.0 / M_PI;
}

TEST(AddPendingFreeValences, CodeGivesCountAndGeometry)
{
    // The tens digit goes with the angle (1: 180, 2: 120, 3: 109.47) and the units digit is the
    // hydrogen count: 21 gives one hydrogen at 120 degrees. Rows with no hydrogens never have
    // their angle compared.
    const CCase cases[] = {{11, 1, 180.0},   {22, 2, 120.0},   {21, 1, 120.0},  {30, 0, 0.0},
                           {33, 3, 109.47},  {31, 1, 109.47},  {32, 2, 109.47}, {10, 0, 0.0},
                           {0, 0, 0.0}};
    for (const CCase& c : cases) {
        CFragment fragment;
        CCenter* pCarbon = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
        CCenter* pNeighbour = fragment.AddAtom(6, 4, 0, -1.5, 0.0, 0.0);
        fragment.AddLinkByIndex(0, 1, 1);
        pCarbon->m_valenceCode = c.code;
        EXPECT_EQ(AddPendingFreeValences(fragment), c.hydrogens) << c.code;
        EXPECT_EQ(pCarbon->m_valenceCode, 0);
        ASSERT_EQ(fragment.m_atoms.size(), 2u + c.hydrogens) << c.code;
        ASSERT_EQ(fragment.m_links.size(), 1u + c.hydrogens) << c.code;
        // Atoms 0 and 1 are the two carbons, so whatever the call appended starts at 2.
        for (size_t i = 2; i < fragment.m_atoms.size(); ++i) {
            const CCenter& hydrogen = *fragment.m_atoms[i];
            EXPECT_EQ(hydrogen.AtomicNumber(), 1);
            EXPECT_TRUE(hydrogen.IsFreeValence());
            EXPECT_TRUE(hydrogen.IsBondedTo(pCarbon));
            EXPECT_NEAR(AngleDegrees(*pCarbon, *pNeighbour, hydrogen), c.angle, 0.5) << c.code;
        }
    }
}

} // namespace
