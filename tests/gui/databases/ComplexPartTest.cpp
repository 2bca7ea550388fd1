#include "gui/databases/ComplexPart.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/StringHelpers.h"

#include "TextStream.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Two glycines and a methanol, read as a PDB file: residues and a het group.
void ReadSmallComplex(CMolecule& molecule)
{
    std::string text;
    const char* atoms[][4] = {{"ATOM", "N", "GLY", "1"},    {"ATOM", "CA", "GLY", "1"},
                              {"ATOM", "C", "GLY", "1"},    {"ATOM", "O", "GLY", "1"},
                              {"ATOM", "N", "GLY", "2"},    {"ATOM", "CA", "GLY", "2"},
                              {"HETATM", "O1", "MOH", "9"}, {"HETATM", "C1", "MOH", "9"}};
    int serial = 1;
    for (const auto& atom : atoms) {
        const double x = 1.4 * serial;
        AppendFormat(text, "%-6s%5d %-4s %3s A%4s    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n",
                     atom[0], serial, atom[1], atom[2], atom[3], x, 0.0, 0.0,
                     std::string(atom[1]).substr(0, 1).c_str());
        ++serial;
    }
    CTextStream stream(text + "END\n");
    CMsgStack messages;
    ASSERT_EQ(molecule.ReadPDB(stream.Stream(), 1, messages), 1);
}

} // namespace

// Enough atoms and bonds that entities share hash slots: every one is still
// found at its own list position, and nothing of another molecule is.
TEST(ComplexIndex, FindsEveryAtomBondAndGroupAtItsListPosition)
{
    CMolecule molecule("", "complex");
    ReadSmallComplex(molecule);
    CGeometry& g = molecule.m_geometry;
    CCenter* pPrevious = nullptr;
    for (int i = 0; i < 3000; ++i) {
        CCenter* pAtom = g.AddAtom(6, 3, 0, 1.5 * i, 10.0, 0.0);
        if (pPrevious != nullptr)
            (void)g.AddLink(pPrevious, pAtom, 1);
        pPrevious = pAtom;
    }
    ASSERT_GE(g.m_metas.size(), 2u);
    const CComplexIndex index(molecule);
    for (size_t i = 0; i < g.m_atoms.size(); ++i)
        ASSERT_EQ(index.AtomPosition(g.m_atoms[i].get()), static_cast<int>(i));
    for (size_t i = 0; i < g.m_links.size(); ++i)
        ASSERT_EQ(index.LinkPosition(g.m_links[i].get()), static_cast<int>(i));
    for (size_t i = 0; i < g.m_metas.size(); ++i)
        ASSERT_EQ(index.MetaPosition(g.m_metas[i].get()), static_cast<int>(i));

    CMolecule other("", "other");
    ReadSmallComplex(other);
    for (const auto& pAtom : other.m_geometry.m_atoms)
        EXPECT_EQ(index.AtomPosition(pAtom.get()), -1);
    EXPECT_EQ(index.AtomPosition(nullptr), -1);
    EXPECT_EQ(index.LinkPosition(g.m_atoms[0].get()), -1);
    EXPECT_EQ(index.MetaPosition(g.m_links[0].get()), -1);
}

// The neighbour searches take every atom's position from the index: a
// centroid atom stands at the mean of its atom parents, and the box holds
// every atom on every axis.
TEST(ComplexIndex, ReadsEachAtomsPositionAndTheBoxOfThemAll)
{
    CMolecule molecule("", "complex");
    ReadSmallComplex(molecule);
    CGeometry& g = molecule.m_geometry;
    const int first = static_cast<int>(g.m_atoms.size());
    (void)g.AddAtom(6, 4, 0, -3.0, 2.5, -1.0);
    (void)g.AddAtom(6, 4, 0, 4.0, -2.0, 7.5);
    (void)g.AddAtom(0, CCenter::kCentroidHybrid, 0, 9.0, 9.0, 9.0);
    g.LinkCentroidAtom(first + 2, first);
    g.LinkCentroidAtom(first + 2, first + 1);
    const CComplexIndex index(molecule);
    const std::vector<double>& points = index.AtomPoints();
    ASSERT_EQ(points.size(), 3 * g.m_atoms.size());
    for (int i = 0; i < first; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(points[3 * i], 1.4 * (i + 1), 1e-9);
        EXPECT_EQ(points[3 * i + 1], 0.0);
        EXPECT_EQ(points[3 * i + 2], 0.0);
    }
    const double expected[][3] = {{-3.0, 2.5, -1.0}, {4.0, -2.0, 7.5}, {0.5, 0.25, 3.25}};
    for (int k = 0; k < 3; ++k)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(points[3 * (first + k) + axis], expected[k][axis], 1e-12) << k << axis;
    const std::array<double, 6> box = {-3.0, -2.0, -1.0, 1.4 * first, 2.5, 7.5};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(index.AtomBounds()[i], box[i], 1e-9) << i;
}

// Only names that are a prefix and a number alone count, in any case and
// without leading zeros; an atom in a residue goes by its full name, which
// its residue's name and a backslash begin.
TEST(ComplexIndex, NotesTheNumbersOfBondAndHydrogenNames)
{
    CMolecule molecule("", "complex");
    ReadSmallComplex(molecule);
    CGeometry& g = molecule.m_geometry;
    struct Named
    {
        CEntity* pEntity;
        const char* name;
    };
    CCenter* pLoose = g.AddAtom(1, 1, 0, 0.0, 5.0, 0.0);
    CCenter* pLooseToo = g.AddAtom(1, 1, 0, 0.0, 6.0, 0.0);
    CCenter* pLooseThree = g.AddAtom(1, 1, 0, 0.0, 7.0, 0.0);
    ASSERT_NE(g.m_atoms[0]->Residue(), nullptr);
    ASSERT_EQ(g.m_atoms[0]->Residue()->m_name.substr(0, 3), "GLY");
    ASSERT_GE(g.m_links.size(), 6u);
    const Named names[] = {
        {g.m_links[0].get(), "Bond7"},
        {g.m_links[1].get(), "bOnD3"},
        {g.m_links[2].get(), "Bond03"},
        {g.m_links[3].get(), "Bond"},
        {g.m_links[4].get(), "Bond4x"},
        {g.m_links[5].get(), "Bond1234567890"},
        {pLoose, "H12"},
        {pLooseToo, "h4"},
        {pLooseThree, "HG1"},
        {g.m_atoms[0].get(), "H9"},
        {g.m_atoms[1].get(), "Bond5"},
        {g.m_metas[0].get(), "H2"},
    };
    for (const Named& named : names)
        named.pEntity->m_name = named.name;
    const CComplexIndex index(molecule);
    EXPECT_EQ(index.BondNumbers(), (std::vector<int>{3, 7}));
    EXPECT_EQ(index.HydrogenNumbers(), (std::vector<int>{2, 4, 12}));
}
