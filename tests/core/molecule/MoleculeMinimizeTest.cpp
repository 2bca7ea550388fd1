// A molecule handed to the minimiser, over the stand-in library of its own
// support directory: the force field never sees an open valence.
#include "core/molecule/Molecule.h"

#include "core/compute/MinLibrary.h"
#include "core/model/Center.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CAtomSpec
{
    int element;
    double x, y, z;
};

// Atoms bonded in a chain by single bonds, with the hybrid codes the file
// readers give (perceived later), no hydrogens unless listed.
void BuildChain(CGeometry& geometry, const std::vector<CAtomSpec>& atoms,
                const std::vector<std::pair<int, int>>& bonds)
{
    for (const CAtomSpec& atom : atoms)
        geometry.AddAtom(atom.element, 0, 0, atom.x, atom.y, atom.z);
    for (const auto& [a, b] : bonds)
        geometry.AddLinkByIndex(a, b, CLink::kSingle);
}

int CountElement(const CGeometry& geometry, int element)
{
    int count = 0;
    for (const auto& pAtom : geometry.m_atoms)
        count += pAtom->m_element == element ? 1 : 0;
    return count;
}

// Releases the minimiser's run at the end of a test, whatever happened.
struct CRunRelease
{
    ~CRunRelease() { CMinLibrary::Instance().Finish(); }
};

} // namespace

TEST(CMoleculeMinimize, OpenValencesAreFilledAsTheBuilderFillsThemBeforeTheForceField)
{
    struct Case
    {
        const char* what;
        std::vector<CAtomSpec> atoms;
        std::vector<std::pair<int, int>> bonds;
        int hydrogensAfter;
    };
    const Case cases[] = {
        {"a propyl chain without hydrogens",
         {{6, 0, 0, 0}, {6, 1.53, 0, 0}, {6, 2.04, 1.44, 0}},
         {{0, 1}, {1, 2}},
         8},
        {"water, complete",
         {{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.24, 0.93, 0}},
         {{0, 1}, {0, 2}},
         2},
        {"methanol missing its hydroxyl hydrogen",
         {{6, 0, 0, 0},
          {8, 1.43, 0, 0},
          {1, -0.36, 1.03, 0},
          {1, -0.36, -0.51, 0.89},
          {1, -0.36, -0.51, -0.89}},
         {{0, 1}, {0, 2}, {0, 3}, {0, 4}},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMolecule molecule("M", "M");
        BuildChain(molecule.m_geometry, c.atoms, c.bonds);
        const int before = molecule.NumberOfAtoms();
        {
            CRunRelease release;
            ASSERT_TRUE(molecule.PrepareMinimization(""));
            EXPECT_EQ(CountElement(molecule.m_geometry, 1), c.hydrogensAfter);
            // Every heavy atom has its full valence.
            for (const auto& pAtom : molecule.m_geometry.m_atoms) {
                int toAdd = 0;
                int excess = 0;
                int kind = 0;
                pAtom->CountOpenValences(toAdd, excess, kind, 0);
                EXPECT_EQ(toAdd, 0) << pAtom->m_name;
            }
        }
        // Undo gives back the molecule as it was before the run.
        ASSERT_TRUE(molecule.HasSavedGeometry());
        molecule.Undo();
        EXPECT_EQ(molecule.NumberOfAtoms(), before);
    }
}

TEST(CMoleculeMinimize, ARefusedRunLeavesTheMoleculeAsItWas)
{
    CMolecule molecule("M", "M");
    BuildChain(molecule.m_geometry, {{6, 0, 0, 0}, {6, 1.53, 0, 0}}, {{0, 1}});
    CMolecule other("N", "N");
    BuildChain(other.m_geometry, {{8, 0, 0, 0}}, {});
    CRunRelease release;
    ASSERT_TRUE(other.PrepareMinimization(""));
    EXPECT_FALSE(molecule.PrepareMinimization("")); // a run is active
    EXPECT_EQ(molecule.NumberOfAtoms(), 2);
    EXPECT_FALSE(molecule.HasSavedGeometry());
}
