// The built-in ring, group, shape, ligand and complex templates attached at
// a free valence of methane, as a click in Add mode attaches them.
#include "AddFixture.h"
#include "core/model/ChangeBits.h"
#include "core/model/Fragment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Codes for one attach, with 0 meaning not chosen. The tests fill it by position, so the order of
// the fields matters: {0, 0, 0, 8, 0, 0} is ring 8, and {6, 26, 0, 0, 0, 0} is shape 6 around
// iron.
struct CSelectors
{
    int shape = 0;
    int element = 0;
    int group = 0;
    int ring = 0;
    int ligand = 0;
    int complexCode = 0;
};

// Shared set-up for the attach tests. The atom pointers refer into m_geometry, so a test that
// loops over cases clears the geometry first and lets AttachToMethyl set them anew.
class CTemplateAttachTest : public ::testing::Test
{
protected:
    // Methane, then the template at its first free valence; answers the
    // attach operation's flags.
    uint64_t AttachToMethyl(const CSelectors& s)
    {
        m_pMethyl = BuildType(m_geometry);
        m_pValence = FreeValencesOf(*m_pMethyl).front();
        // Measured before the attach, because the attach uses up this free valence and its
        // position would no longer be there to compare with.
        m_valenceDirection = Unit(PositionOf(*m_pValence) - PositionOf(*m_pMethyl));
        return Attach(m_pValence, s);
    }
    uint64_t Attach(CCenter* pValence, const CSelectors& s)
    {
        return AddSybylAtom(m_geometry, pValence, nullptr, nullptr, s.shape, s.element, 0, s.group,
                            s.ring, s.ligand, s.complexCode, 0, 0, 0, nullptr, m_messages);
    }
    // The atom the template bonded to the methyl carbon.
    CCenter* Bonded() const
    {
        // Walks the child slots, where a slot may yield no neighbour, and skips free valences.
        // Methane's other neighbours are free valences, so the first heavy one is the template's
        // atom; null means that nothing was attached.
        for (size_t i = 0; i < m_pMethyl->Children().size(); ++i) {
            CCenter* pNeighbour = m_pMethyl->Neighbor(static_cast<int>(i));
            if (pNeighbour && !pNeighbour->IsFreeValence())
                return pNeighbour;
        }
        return nullptr;
    }

    // Declared first, so it is constructed before the geometry and destroyed after it.
    CBuilderStateScope m_state;
    CGeometry m_geometry;
    CMsgStack m_messages;
    CCenter* m_pMethyl = nullptr;
    CCenter* m_pValence = nullptr;
    CVec3 m_valenceDirection;
};

std::vector<CCenter*> Neighbours(const CCenter& atom)
{
    std::vector<CCenter*> neighbours;
    for (size_t i = 0; i < atom.Children().size(); ++i) {
        CCenter* pNeighbour = atom.Neighbor(static_cast<int>(i));
        if (pNeighbour)
            neighbours.push_back(pNeighbour);
    }
    return neighbours;
}

// Heavy here means not flagged as a free valence; the element is not looked at, so a ligand's
// point with element 0 counts as well.
std::vector<CCenter*> HeavyNeighbours(const CCenter& atom)
{
    std::vector<CCenter*> heavy;
    for (CCenter* pNeighbour : Neighbours(atom)) {
        if (!pNeighbour->IsFreeValence())
            heavy.push_back(pNeighbour);
    }
    return heavy;
}

// Signed torsion in degrees about the bond b-c, from the normals of the planes abc and bcd. The
// normals need no scaling, since their lengths enter x and y alike. For a (0,1,0), b (0,0,0), c
// (1,0,0) and d (1,-1,0) the normals are (0,0,1) and (0,0,-1), so x is -1, y is 0 and the result
// is 180.
double Dihedral(const CEntity& a, const CEntity& b, const CEntity& c, const CEntity& d)
{
    const CVec3 b1 = PositionOf(b) - PositionOf(a);
    const CVec3 b2 = PositionOf(c) - PositionOf(b);
    const CVec3 b3 = PositionOf(d) - PositionOf(c);
    const CVec3 n1 = Cross(b1, b2);
    const CVec3 n2 = Cross(b2, b3);
    const double x = Dot(n1, n2);
    const double y = Dot(Cross(n1, n2), Unit(b2));
    return std::atan2(y, x) * 180.0 / M_PI;
}

// ---------------------------------------------------------------------------
// Ring positions judged on the graph alone: for the bonded ring carbon, its
// graph distances to the ring-fusion carbons (sorted), and how many of its
// plain ring neighbours touch a fusion carbon (which tells the 9-position of
// phenanthrene from its 4-position).

using Graph = std::map<std::string, std::vector<std::string>>;

// Stores each bond at both ends, so the length of an atom's list is its number of ring bonds. A
// bond listed twice would be counted twice and upset the fusion test below.
Graph MakeGraph(const std::vector<std::pair<std::string, std::string>>& bonds)
{
    Graph g;
    for (const auto& [a, b] : bonds) {
        g[a].push_back(b);
        g[b].push_back(a);
    }
    return g;
}

// Describes a position without using names, so a built ring can be compared with a numbered one.
// In naphthalene, position 2 is 2 and 3 bonds from the fusion carbons and one plain neighbour
// touches a fusion carbon, giving {2, 3, 101}; position 1 gives {1, 2, 100}. The atom must be in
// the graph, as at() throws otherwise.
std::vector<int> PositionSignature(const Graph& g, const std::string& atom)
{
    std::map<std::string, int> distance = {{atom, 0}};
    std::vector<std::string> queue = {atom};
    // Breadth-first search over a vector that grows inside the loop. It goes by index because
    // push_back may invalidate iterators, and the first distance found for an atom is its
    // shortest.
    for (size_t i = 0; i < queue.size(); ++i) {
        for (const std::string& next : g.at(queue[i])) {
            if (distance.count(next) == 0) {
                distance[next] = distance[queue[i]] + 1;
                queue.push_back(next);
            }
        }
    }
    // A fusion carbon has three ring neighbours, the others two. Bonds leading out of the ring
    // system must therefore stay out of the graph.
    auto isFusion = [&](const std::string& a) { return g.at(a).size() == 3; };
    std::vector<int> signature;
    for (const auto& [name, d] : distance) {
        if (isFusion(name))
            signature.push_back(d);
    }
    // The map yields distances in the order of the atom names, which are addresses in a built
    // graph, so sorting is needed to make two signatures comparable.
    std::sort(signature.begin(), signature.end());
    int touching = 0;
    for (const std::string& n : g.at(atom)) {
        if (isFusion(n))
            continue;
        for (const std::string& m : g.at(n))
            touching += isFusion(m) ? 1 : 0;
    }
    // Added after the sort so that it stays last. In phenanthrene, positions 4 and 9 share the
    // distances {1, 2, 2, 3} and differ only here, 100 against 101.
    signature.push_back(100 + touching);
    return signature;
}

// The usual numbering of the three ring systems.
const Graph& Naphthalene()
{
    // Built once and returned by reference, so the address also identifies the system: the ring
    // test compares it with &Naphthalene() to choose a count.
    static const Graph g = MakeGraph({{"1", "2"}, {"2", "3"}, {"3", "4"}, {"4", "4a"}, {"4a", "8a"},
                                      {"8a", "1"}, {"4a", "5"}, {"5", "6"}, {"6", "7"}, {"7", "8"},
                                      {"8", "8a"}});
    return g;
}

const Graph& Anthracene()
{
    // The fused pairs are 4a-9a and 8a-10a, with 9 and 10 each standing alone between two fusion
    // carbons.
    static const Graph g = MakeGraph(
        {{"1", "2"}, {"2", "3"}, {"3", "4"}, {"4", "4a"}, {"4a", "9a"}, {"9a", "1"}, {"4a", "10"},
         {"10", "10a"}, {"10a", "8a"}, {"8a", "9"}, {"9", "9a"}, {"10a", "5"}, {"5", "6"},
         {"6", "7"}, {"7", "8"}, {"8", "8a"}});
    return g;
}

const Graph& Phenanthrene()
{
    // Unlike in anthracene, the fusion carbons 4a and 4b are bonded to each other, and 9 and 10
    // are neighbours.
    static const Graph g = MakeGraph(
        {{"1", "2"}, {"2", "3"}, {"3", "4"}, {"4", "4a"}, {"4a", "10a"}, {"10a", "1"},
         {"4a", "4b"}, {"4b", "8a"}, {"8a", "9"}, {"9", "10"}, {"10", "10a"}, {"4b", "5"},
         {"5", "6"}, {"6", "7"}, {"7", "8"}, {"8", "8a"}});
    return g;
}

// The ring carbons of the built structure as a graph of atom addresses.
Graph BuiltRingGraph(const CCenter& start)
{
    // Walks outwards from a ring carbon, with the addresses as keys so that the atom names do not
    // matter. Each ring atom reached lists its own neighbours, which enters every bond from both
    // ends as MakeGraph does.
    Graph g;
    std::vector<const CCenter*> queue = {&start};
    std::set<const CCenter*> seen = {&start};
    auto key = [](const CCenter* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); };
    for (size_t i = 0; i < queue.size(); ++i) {
        for (CCenter* pNext : HeavyNeighbours(*queue[i])) {
            // The methyl carbon has a single heavy neighbour and drops out here; otherwise the
            // ring carbon bonded to it would have three neighbours and pass for a fusion carbon.
            if (pNext->m_element != 6 || HeavyNeighbours(*pNext).size() < 2)
                continue; // the methyl carbon
            // Recorded before the check for atoms already seen, because bonds that close a ring
            // lead to such atoms and must count too.
            g[key(queue[i])].push_back(key(pNext));
            if (seen.insert(pNext).second)
                queue.push_back(pNext);
        }
    }
    return g;
}

TEST_F(CTemplateAttachTest, RingCodesAttachAtTheirPositions)
{
    struct CCase
    {
        int ring;
        const Graph* pSystem;
        std::string position;
    };
    const std::vector<CCase> cases = {
        {8, &Naphthalene(), "2"},  {9, &Naphthalene(), "1"},   {10, &Anthracene(), "2"},
        {11, &Anthracene(), "1"},  {12, &Anthracene(), "9"},   {13, &Phenanthrene(), "2"},
        {14, &Phenanthrene(), "1"}, {15, &Phenanthrene(), "9"}, {16, &Phenanthrene(), "4"},
        {17, &Phenanthrene(), "3"},
    };
    // The count of free valences at the end of each round takes off the fusion carbons and the
    // bonded carbon. Naphthalene has 2 + 1, so 3 + 10 - 3 = 10 remain; the two larger systems have
    // 4 + 1, so 3 + 14 - 5 = 12 remain. The leading 3 are the methyl's.
    for (const CCase& c : cases) {
        SCOPED_TRACE("ring " + std::to_string(c.ring));
        m_geometry.Clear();
        ASSERT_NE(AttachToMethyl({0, 0, 0, c.ring, 0, 0}) & CHANGE_STRUCTURE, 0u);
        CCenter* pRingCarbon = Bonded();
        ASSERT_NE(pRingCarbon, nullptr);
        const Graph built = BuiltRingGraph(*pRingCarbon);
        EXPECT_EQ(built.size(), c.pSystem->size());
        // Must be formed in the same way as the keys in BuiltRingGraph, or at() would not find the
        // atom.
        const std::string key = std::to_string(reinterpret_cast<uintptr_t>(pRingCarbon));
        EXPECT_EQ(PositionSignature(built, key), PositionSignature(*c.pSystem, c.position));
        // Every other hydrogen of the ring system stays a free valence.
        EXPECT_EQ(CountFreeValences(m_geometry), 3 + static_cast<int>(c.pSystem->size()) -
                                                     (c.pSystem == &Naphthalene() ? 3 : 5));
    }
    // The signatures tell the positions of one system apart.
    std::set<std::vector<int>> phenanthrene;
    // The set drops equal signatures, so a size of 5 proves that the five differ and that a match
    // above cannot come from a wrong position.
    for (const char* p : {"1", "2", "3", "4", "9"})
        phenanthrene.insert(PositionSignature(Phenanthrene(), p));
    EXPECT_EQ(phenanthrene.size(), 5u);
}

TEST_F(CTemplateAttachTest, BenzeneCodesGivePhenylWithAromaticOrAlternatingBonds)
{
    // Maps the ring code to the number of bonds of each bond type: code 7 has six bonds of type 5,
    // code 6 three each of types 1 and 2.
    const std::map<int, std::map<int, int>> ringBondTypes = {{7, {{5, 6}}}, {6, {{1, 3}, {2, 3}}}};
    for (const auto& [ring, expectedBonds] : ringBondTypes) {
        SCOPED_TRACE("ring " + std::to_string(ring));
        m_geometry.Clear();
        ASSERT_NE(AttachToMethyl({0, 0, 0, ring, 0, 0}) & CHANGE_STRUCTURE, 0u);
        std::set<CCenter*> carbons;
        int ringValences = 0;
        for (const auto& pAtom : m_geometry.m_atoms) {
            if (pAtom.get() == m_pMethyl || pAtom->m_element != 6)
                continue;
            carbons.insert(pAtom.get());
            ringValences += static_cast<int>(FreeValencesOf(*pAtom).size());
        }
        EXPECT_EQ(carbons.size(), 6u);
        EXPECT_EQ(carbons.count(Bonded()), 1u);
        // One of the six ring positions is taken by the bond to the methyl.
        EXPECT_EQ(ringValences, 5);
        std::map<int, int> bondTypes;
        for (const auto& pLink : m_geometry.m_links) {
            // Asking for both ends in the ring leaves out the bond to the methyl and the links to
            // hydrogens.
            if (carbons.count(pLink->AtomA()) && carbons.count(pLink->AtomB()))
                ++bondTypes[pLink->m_bondType];
        }
        EXPECT_EQ(bondTypes, expectedBonds);
    }
}

TEST_F(CTemplateAttachTest, CyclohexaneCodesAttachEquatoriallyAndAxially)
{
    // Torsion from the methyl through C1 and C2 to C3: an equatorial bond stands opposite the ring
    // bond at 180 degrees, an axial one near 60.
    const std::map<int, double> torsions = {{4, 180.0}, {5, 60.0}};
    for (const auto& [ring, torsion] : torsions) {
        SCOPED_TRACE("ring " + std::to_string(ring));
        m_geometry.Clear();
        ASSERT_NE(AttachToMethyl({0, 0, 0, ring, 0, 0}) & CHANGE_STRUCTURE, 0u);
        CCenter* pC1 = Bonded();
        ASSERT_NE(pC1, nullptr);
        for (CCenter* pC2 : HeavyNeighbours(*pC1)) {
            if (pC2 == m_pMethyl)
                continue;
            for (CCenter* pC3 : HeavyNeighbours(*pC2)) {
                // C1 is also a neighbour of C2 and has to be skipped. The absolute value is used
                // because the two ways round the ring give torsions of opposite sign.
                if (pC3 != pC1)
                    EXPECT_NEAR(std::abs(Dihedral(*m_pMethyl, *pC1, *pC2, *pC3)), torsion, 8.0);
            }
        }
    }
}

// Whether the attachment hydrogen sits at the template's origin or not, the
// new bond lies along the picked free valence, and the ring keeps its own
// angle to it.
TEST_F(CTemplateAttachTest, EveryRingCodeBondsAlongThePickedFreeValence)
{
    std::map<int, double> lengths;
    for (int ring = 1; ring <= 17; ++ring) {
        // Code 6 is left out here; the benzene test checks its bonds, but not their direction.
        if (ring == 6)
            continue;
        SCOPED_TRACE("ring " + std::to_string(ring));
        m_geometry.Clear();
        ASSERT_NE(AttachToMethyl({0, 0, 0, ring, 0, 0}) & CHANGE_STRUCTURE, 0u);
        CCenter* pRingCarbon = Bonded();
        ASSERT_NE(pRingCarbon, nullptr);
        ExpectDirection(PositionOf(*pRingCarbon) - PositionOf(*m_pMethyl), m_valenceDirection);
        lengths[ring] = Distance(*m_pMethyl, *pRingCarbon);
        // Zero stands for no angle check and is used for codes 1 to 5. From code 7 on, both ring
        // neighbours must stand at 120 degrees to the new bond.
        const double expectedAngle = ring <= 5 ? 0.0 : 120.0;
        for (CCenter* pNeighbour : HeavyNeighbours(*pRingCarbon)) {
            if (pNeighbour == m_pMethyl || expectedAngle == 0.0)
                continue;
            EXPECT_NEAR(AngleDegrees(*m_pMethyl, *pRingCarbon, *pNeighbour), expectedAngle, 0.5);
        }
    }
    // Variants of one ring must not differ in the length of the new bond: code 5 is held to code
    // 4, and codes 9 to 17 to code 8.
    EXPECT_NEAR(lengths[5], lengths[4], 1e-9);
    for (int ring : {9, 10, 11, 12, 13, 14, 15, 16, 17})
        EXPECT_NEAR(lengths[ring], lengths[8], 1e-9) << ring;
}

TEST_F(CTemplateAttachTest, GroupsBindThroughTheirAttachmentAtom)
{
    struct CCase
    {
        int group;
        int boundElement;
        int groupValences; // free valences the group keeps
        int valencesOnBound;
    };
    // The last column is a part of the one before it: group 2 keeps three free valences, one on
    // the bound carbon and so two elsewhere.
    const std::vector<CCase> cases = {
        {1, 6, 1, 0},  {2, 6, 3, 1},  {3, 6, 2, 0},  {4, 7, 2, 1},  {5, 7, 2, 1},
        {6, 6, 1, 1},  {7, 6, 0, 0},  {8, 6, 1, 0},  {9, 8, 1, 0},  {10, 7, 0, 0},
        {11, 7, 0, 0}, {12, 15, 2, 2}, {13, 16, 1, 1}, {14, 16, 1, 1}, {15, 6, 3, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE("group " + std::to_string(c.group));
        m_geometry.Clear();
        ASSERT_NE(AttachToMethyl({0, 0, c.group, 0, 0, 0}) & CHANGE_STRUCTURE, 0u);
        CCenter* pBound = Bonded();
        ASSERT_NE(pBound, nullptr);
        EXPECT_EQ(pBound->m_element, c.boundElement);
        // The 3 are what methane keeps after giving up one free valence, so group 4 must give 3 +
        // 2 = 5.
        EXPECT_EQ(CountFreeValences(m_geometry), 3 + c.groupValences);
        EXPECT_EQ(static_cast<int>(FreeValencesOf(*pBound).size()), c.valencesOnBound);
    }
}

TEST_F(CTemplateAttachTest, AmideAndAcidVariantsConsumeTheirOwnFreeValence)
{
    // The amide through N1: the methyl takes the place of H2 (entry 4) or of
    // H3 (entry 5), so it stands where that hydrogen stood against O1.
    const CFragment& amide = *CFragmentLibrary::Instance().m_groups[3];
    // Entry 4 is index 3 of the list. The atoms are read by index in the order oxygen, carbon,
    // nitrogen, hydrogen, the order also used on the built structure below, so reordering the
    // template's atoms would break this test.
    const double torsionH2 = std::abs(Dihedral(*amide.m_atoms[2], *amide.m_atoms[1],
                                               *amide.m_atoms[3], *amide.m_atoms[4]));
    const double torsionH3 = std::abs(Dihedral(*amide.m_atoms[2], *amide.m_atoms[1],
                                               *amide.m_atoms[3], *amide.m_atoms[5]));
    // If the two torsions were close together, matching one of them would not tell entry 4 from
    // entry 5.
    ASSERT_GT(std::abs(torsionH2 - torsionH3), 90.0);
    for (const auto& [group, torsion] : std::map<int, double>{{4, torsionH2}, {5, torsionH3}}) {
        SCOPED_TRACE("group " + std::to_string(group));
        m_geometry.Clear();
        ASSERT_NE(AttachToMethyl({0, 0, group, 0, 0, 0}) & CHANGE_STRUCTURE, 0u);
        CCenter* pNitrogen = Bonded();
        ASSERT_EQ(pNitrogen->m_element, 7);
        CCenter* pCarbon = nullptr;
        // Keeps the heavy neighbour of the nitrogen that is not the methyl.
        for (CCenter* p : HeavyNeighbours(*pNitrogen))
            pCarbon = p != m_pMethyl ? p : pCarbon;
        ASSERT_NE(pCarbon, nullptr);
        EXPECT_EQ(FreeValencesOf(*pCarbon).size(), 1u); // "H1" stays on C1
        // The carbon's heavy neighbours are the nitrogen and the oxygen in no fixed order, so this
        // takes whichever is not the nitrogen.
        CCenter* pOxygen = HeavyNeighbours(*pCarbon).front() == pNitrogen
                               ? HeavyNeighbours(*pCarbon).back()
                               : HeavyNeighbours(*pCarbon).front();
        ASSERT_EQ(pOxygen->m_element, 8);
        EXPECT_NEAR(std::abs(Dihedral(*pOxygen, *pCarbon, *pNitrogen, *m_pMethyl)), torsion, 1.0);
    }

    // The acid as entry 9: an ester through O2, the formyl H1 kept on C1.
    m_geometry.Clear();
    ASSERT_NE(AttachToMethyl({0, 0, 9, 0, 0, 0}) & CHANGE_STRUCTURE, 0u);
    CCenter* pOxygen = Bonded();
    ASSERT_EQ(pOxygen->m_element, 8);
    // The oxygen is bonded to the methyl and to the acid's carbon, so it has no open position
    // left.
    EXPECT_TRUE(FreeValencesOf(*pOxygen).empty());
    CCenter* pCarbon = nullptr;
    for (CCenter* p : HeavyNeighbours(*pOxygen))
        pCarbon = p != m_pMethyl ? p : pCarbon;
    ASSERT_NE(pCarbon, nullptr);
    EXPECT_EQ(FreeValencesOf(*pCarbon).size(), 1u);
    EXPECT_NEAR(AngleDegrees(*m_pMethyl, *pOxygen, *pCarbon), 120.0, 0.5);
}

TEST_F(CTemplateAttachTest, GroupsAreRefusedAtADoubleBondFreeValenceAndShapesAccepted)
{
    // A refusal has to show twice: the flags carry no structure change, and the number of atoms
    // stays as it was before the call.
    for (int group = 1; group <= 15; ++group) {
        m_geometry.Clear();
        CCenter* pCarbon = BuildType(m_geometry, kTypeC2);
        const size_t atoms = m_geometry.m_atoms.size();
        EXPECT_EQ(Attach(FreeValenceOfType(*pCarbon, 2), {0, 0, group, 0, 0, 0}) & CHANGE_STRUCTURE,
                  0u)
            << "group " << group;
        EXPECT_EQ(m_geometry.m_atoms.size(), atoms) << "group " << group;
    }
    for (int shape = 1; shape <= 12; ++shape) {
        m_geometry.Clear();
        CCenter* pCarbon = BuildType(m_geometry, kTypeC2);
        EXPECT_NE(Attach(FreeValenceOfType(*pCarbon, 2), {shape, 8, 0, 0, 0, 0}) & CHANGE_STRUCTURE,
                  0u)
            << "shape " << shape;
        // The starting carbon and the shape's centre, which shows that the centre was added
        // without other heavy atoms.
        EXPECT_EQ(HeavyAtoms(m_geometry).size(), 2u) << "shape " << shape;
    }
}

TEST_F(CTemplateAttachTest, ShapesGiveTheCentreItsElementHybridAndFreeValences)
{
    struct CCase
    {
        int shape;
        int element;
        int hybrid;
        size_t valences;
    };
    // The hybrid depends on the element as well as the shape: shape 5 gives 3 with element 5 but 4
    // with element 6. The last column counts what is left after the new bond, so the
    // six-coordinate shape 12 keeps 5.
    const std::vector<CCase> cases = {
        {1, 17, 1, 0}, {1, 8, 4, 0},  {2, 8, 3, 1},  {3, 6, 2, 1},  {4, 7, 4, 2},
        {5, 5, 3, 2},  {5, 6, 4, 2},  {6, 26, 4, 3}, {7, 78, 4, 3}, {8, 26, 5, 4},
        {9, 26, 5, 4}, {10, 15, 5, 4}, {11, 15, 5, 4}, {12, 26, 6, 5},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE("shape " + std::to_string(c.shape) + " element " + std::to_string(c.element));
        m_geometry.Clear();
        ASSERT_NE(AttachToMethyl({c.shape, c.element, 0, 0, 0, 0}) & CHANGE_STRUCTURE, 0u);
        CCenter* pCentre = Bonded();
        ASSERT_NE(pCentre, nullptr);
        EXPECT_EQ(pCentre->m_element, c.element);
        EXPECT_EQ(pCentre->m_hybrid, c.hybrid);
        EXPECT_EQ(pCentre->m_freeValence, 0);
        EXPECT_EQ(FreeValencesOf(*pCentre).size(), c.valences);
        EXPECT_NE(pCentre->m_name, "*");
    }
    // Iron, tetrahedral: a fresh iron name.
    m_geometry.Clear();
    AttachToMethyl({6, 26, 0, 0, 0, 0});
    ASSERT_NE(Bonded(), nullptr);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the name begins with Fe.
    EXPECT_EQ(Bonded()->m_name.rfind("Fe", 0), 0u) << Bonded()->m_name;
}

TEST_F(CTemplateAttachTest, FiveCoordinateShapesBindAtApexBaseEquatorOrAxis)
{
    // Angles at the centre between the new bond and the free valences left.
    const std::map<int, std::vector<int>> angles = {
        {8, {90, 90, 90, 90}}, {9, {90, 90, 90, 180}}, {10, {90, 90, 120, 120}},
        {11, {90, 90, 90, 180}}};
    // Four right angles place the bond at the apex of a square pyramid; two of 90 and two of 120
    // place it at the equator of a trigonal bipyramid. A base corner (shape 9) and an axial
    // position (shape 11) give the same list, three of 90 and one of 180.
    for (const auto& [shape, expected] : angles) {
        SCOPED_TRACE("shape " + std::to_string(shape));
        m_geometry.Clear();
        ASSERT_NE(AttachToMethyl({shape, 26, 0, 0, 0, 0}) & CHANGE_STRUCTURE, 0u);
        CCenter* pCentre = Bonded();
        ASSERT_NE(pCentre, nullptr);
        std::vector<int> actual;
        // Rounded to whole degrees so that the lists can be compared exactly, then sorted because
        // the order of the free valences carries no meaning here.
        for (CCenter* pValence : FreeValencesOf(*pCentre))
            actual.push_back(static_cast<int>(
                std::lround(AngleDegrees(*m_pMethyl, *pCentre, *pValence))));
        std::sort(actual.begin(), actual.end());
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(CTemplateAttachTest, ALigandBindsThroughItsPoint)
{
    ASSERT_NE(AttachToMethyl({0, 0, 0, 0, 5, 0}) & CHANGE_STRUCTURE, 0u);
    CCenter* pPoint = Bonded();
    ASSERT_NE(pPoint, nullptr);
    // The methyl is bonded to a centre of element 0 and not to one of the ligand's own atoms; the
    // five parents checked next tie that centre to the rest.
    EXPECT_EQ(pPoint->m_element, 0);
    EXPECT_EQ(pPoint->NumberOfParents(), 5u);
    EXPECT_EQ(CountFreeValences(m_geometry), 3 + 5);
    ExpectDirection(PositionOf(*pPoint) - PositionOf(*m_pMethyl), m_valenceDirection);
}

TEST_F(CTemplateAttachTest, TheComplexBondsItsIronAxiallyUnlessAnotherChoiceWins)
{
    ASSERT_NE(AttachToMethyl({0, 0, 0, 0, 0, 1}) & CHANGE_STRUCTURE, 0u);
    CCenter* pIron = Bonded();
    ASSERT_NE(pIron, nullptr);
    ASSERT_EQ(pIron->m_element, 26);
    const CVec3 bond = Unit(PositionOf(*pIron) - PositionOf(*m_pMethyl));
    ExpectDirection(bond, m_valenceDirection);
    // Six-coordinate iron: four nitrogens, the methyl, and this one free valence opposite the
    // methyl.
    const std::vector<CCenter*> axial = FreeValencesOf(*pIron);
    ASSERT_EQ(axial.size(), 1u);
    EXPECT_NEAR(AngleDegrees(*m_pMethyl, *pIron, *axial[0]), 180.0, 0.5);
    int nitrogens = 0;
    for (CCenter* pNeighbour : HeavyNeighbours(*pIron)) {
        if (pNeighbour->m_element != 7)
            continue;
        ++nitrogens;
        // Both vectors have unit length, so the product is the cosine of the angle, and 0 puts the
        // nitrogen at right angles to the new bond.
        EXPECT_NEAR(Dot(Unit(PositionOf(*pNeighbour) - PositionOf(*pIron)), bond), 0.0, 1e-6);
    }
    EXPECT_EQ(nitrogens, 4);
    // The 13 include the free valence left on the iron itself.
    EXPECT_EQ(CountFreeValences(m_geometry), 3 + 13);

    // A shape, group, ring or ligand chosen as well wins over the complex.
    const std::vector<CSelectors> winners = {
        {6, 8, 0, 0, 0, 1}, {0, 0, 6, 0, 0, 1}, {0, 0, 0, 7, 0, 1}, {0, 0, 0, 0, 10, 1}};
    // Each row sets the complex code together with one other choice, so a structure without iron
    // shows that the complex was passed over.
    for (const CSelectors& s : winners) {
        m_geometry.Clear();
        ASSERT_NE(AttachToMethyl(s) & CHANGE_STRUCTURE, 0u);
        for (const auto& pAtom : m_geometry.m_atoms)
            EXPECT_NE(pAtom->m_element, 26);
    }
}

// Names, elements, flags, positions and links of every template, as text.
std::string TemplatesText()
{
    // Covers the five lists named below. Positions are written with six decimals by to_string, so
    // a smaller shift would not show.
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    std::string text;
    for (const auto* pList : {&library.m_rings, &library.m_groups, &library.m_heteroGroups,
                              &library.m_ligands, &library.m_complexes}) {
        for (const auto& pTemplate : *pList) {
            for (const auto& pAtom : pTemplate->m_atoms) {
                text += pAtom->m_name + " " + std::to_string(pAtom->m_element) + " " +
                        std::to_string(pAtom->m_hybrid) + " " +
                        std::to_string(pAtom->m_freeValence) + " " +
                        std::to_string(pAtom->GetX()) + " " + std::to_string(pAtom->GetY()) +
                        " " + std::to_string(pAtom->GetZ()) + "\n";
            }
            for (const auto& pLink : pTemplate->m_links)
                text += pLink->AtomA()->m_name + "-" + pLink->AtomB()->m_name + " " +
                        std::to_string(pLink->m_bondType) + "\n";
            // The number of metas stands for them here, so one added or lost shows even when atoms
            // and links are unchanged.
            text += std::to_string(pTemplate->m_metas.size()) + "\n";
        }
    }
    return text;
}

TEST_F(CTemplateAttachTest, TemplatesStayAsBuiltAfterManyAttaches)
{
    // The templates are shared through a single library instance, so an attach that altered one
    // instead of a copy would spoil later attaches; comparing the text before and after reveals
    // it.
    const std::string before = TemplatesText();
    std::vector<CSelectors> choices;
    for (int ring = 1; ring <= 17; ++ring)
        choices.push_back({0, 0, 0, ring, 0, 0});
    for (int group = 1; group <= 15; ++group)
        choices.push_back({0, 0, group, 0, 0, 0});
    for (int shape = 1; shape <= 12; ++shape)
        choices.push_back({shape, 26, 0, 0, 0, 0});
    // Ligand codes 1 to 12 without 7, which brings the list to 17 + 15 + 12 + 11 + 1 = 56 choices.
    for (int ligand : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12})
        choices.push_back({0, 0, 0, 0, ligand, 0});
    choices.push_back({0, 0, 0, 0, 0, 1});
    m_pMethyl = BuildType(m_geometry);
    for (const CSelectors& s : choices) {
        // Always onto the newest free valence, so the structure grows.
        CCenter* pValence = nullptr;
        for (const auto& pAtom : m_geometry.m_atoms)
            pValence = pAtom->IsFreeValence() ? pAtom.get() : pValence;
        ASSERT_NE(pValence, nullptr);
        // The returned flags are not checked for each choice; the total number of atoms is checked
        // after the loop instead.
        Attach(pValence, s);
    }
    // Guards against an empty success: if the attaches had done nothing, the templates would be
    // unchanged as well.
    EXPECT_GT(m_geometry.m_atoms.size(), 300u);
    EXPECT_EQ(TemplatesText(), before);
}

} // namespace
