// The last step of every placement: atoms of one molecule that touch part,
// and the molecules of one fragment stand apart.
#include "core/structure/Smiles.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/smiles/SmilesReader.h"
#include "core/tools/StereoLabels.h"
#include "util/VectorMath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

Vec PositionOf(const CCenter& atom)
{
    Vec p;
    atom.GetPosition(p.data());
    return p;
}

double Distance(const CCenter& a, const CCenter& b)
{
    return distance3d(PositionOf(a).data(), PositionOf(b).data());
}

// The molecule of each atom, numbered from 0.
std::vector<int> Molecules(const CFragment& fragment)
{
    std::map<const CCenter*, size_t> index;
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
        index[fragment.m_atoms[i].get()] = i;
    std::vector<int> molecule(fragment.m_atoms.size(), -1);
    int count = 0;
    for (size_t seed = 0; seed < molecule.size(); ++seed) {
        if (molecule[seed] >= 0)
            continue;
        std::vector<size_t> stack = {seed};
        molecule[seed] = count;
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            std::vector<CCenter*> neighbours;
            fragment.m_atoms[i]->GetNeighbors(neighbours);
            for (const CCenter* pNext : neighbours) {
                const size_t k = index.at(pNext);
                if (molecule[k] < 0) {
                    molecule[k] = count;
                    stack.push_back(k);
                }
            }
        }
        ++count;
    }
    return molecule;
}

bool AreNear(const CCenter& a, const CCenter& b)
{
    if (a.IsBondedTo(&b))
        return true;
    std::vector<CCenter*> neighbours;
    a.GetNeighbors(neighbours);
    for (const CCenter* p : neighbours)
        if (p->IsBondedTo(&b))
            return true;
    return false;
}

// The least ratio of distance to contact distance over the pairs of one
// molecule three or more bonds apart.
double WorstContact(const CFragment& fragment)
{
    const std::vector<int> molecule = Molecules(fragment);
    double worst = 1e300;
    const auto& atoms = fragment.m_atoms;
    for (size_t i = 0; i < atoms.size(); ++i)
        for (size_t k = i + 1; k < atoms.size(); ++k)
            if (molecule[i] == molecule[k] && !AreNear(*atoms[i], *atoms[k]))
                worst = std::min(
                    worst, Distance(*atoms[i], *atoms[k]) /
                               CSmiles::ContactDistance(atoms[i]->m_element, atoms[k]->m_element));
    return worst;
}

std::vector<int> RSLabels(CFragment& fragment)
{
    AssignRSLabels(fragment);
    std::vector<int> labels;
    for (const auto& pAtom : fragment.m_atoms)
        labels.push_back(pAtom->m_stereoCenter);
    return labels;
}

// Turns the side of the bond a-b beyond b about the bond by `degrees`.
void Turn(CFragment& fragment, CCenter& a, CCenter& b, double degrees)
{
    std::set<CCenter*> side = {&b};
    std::vector<CCenter*> stack = {&b};
    while (!stack.empty()) {
        CCenter* pAtom = stack.back();
        stack.pop_back();
        std::vector<CCenter*> neighbours;
        pAtom->GetNeighbors(neighbours);
        for (CCenter* pNext : neighbours)
            if (pNext != &a && side.insert(pNext).second)
                stack.push_back(pNext);
    }
    const Vec origin = PositionOf(b);
    Vec axis = PositionOf(b);
    const Vec from = PositionOf(a);
    for (int x = 0; x < 3; ++x)
        axis[x] -= from[x];
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (double& c : axis)
        c /= length;
    const double t = degrees * M_PI / 180.0;
    for (CCenter* pAtom : side) {
        Vec v = PositionOf(*pAtom);
        for (int x = 0; x < 3; ++x)
            v[x] -= origin[x];
        const double along = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
        const Vec cross = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                           axis[0] * v[1] - axis[1] * v[0]};
        Vec turned;
        for (int x = 0; x < 3; ++x)
            turned[x] = origin[x] + v[x] * std::cos(t) + cross[x] * std::sin(t) +
                        axis[x] * along * (1.0 - std::cos(t));
        pAtom->SetPosition(turned.data());
    }
    fragment.UpdateLinks();
}

CCenter& HeavyAtom(CFragment& fragment, int k)
{
    int seen = 0;
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_element != 1 && seen++ == k)
            return *pAtom;
    return *fragment.m_atoms.front();
}

} // namespace

// The least ratio of distance to the sum of the van der Waals radii over
// the pairs of atoms of separate molecules.
double LeastApart(const CFragment& fragment)
{
    const std::vector<int> molecule = Molecules(fragment);
    double least = 1e300;
    const auto& atoms = fragment.m_atoms;
    for (size_t i = 0; i < atoms.size(); ++i)
        for (size_t k = i + 1; k < atoms.size(); ++k)
            if (molecule[i] != molecule[k])
                least = std::min(least, Distance(*atoms[i], *atoms[k]) /
                                            (CSmiles::VanDerWaalsRadius(atoms[i]->m_element) +
                                             CSmiles::VanDerWaalsRadius(atoms[k]->m_element)));
    return least;
}

// The molecules of a dotted text stand apart: no two atoms of separate ones
// closer than the sum of their van der Waals radii, whichever is written
// first, however many there are, and wherever the first one was placed.
TEST(CSmilesFinishPlacement, SeparateMoleculesStandApart)
{
    const std::string strychnine =
        "O=C1C[C@H]2OCC=C3CN4CC[C@]56[C@@H]4C[C@@H]3[C@@H]2[C@@H]6N1c1ccccc15";
    for (const std::string text :
         {strychnine + ".c1ccccc1", "c1ccccc1." + strychnine, std::string("CC(=O)[O-].[Na+]"),
          std::string("CCO.O.O.c1ccccc1.Cl")}) {
        SCOPED_TRACE(text);
        CFragment fragment;
        CSmilesReader reader;
        ASSERT_EQ(reader.ReadSmiles(fragment, text), 0);
        EXPECT_GE(LeastApart(fragment), 1.0);
        EXPECT_GE(WorstContact(fragment), 1.0);
        // The first molecule moved along y and z onto the others' way.
        const std::vector<int> molecule = Molecules(fragment);
        for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
            if (molecule[i] == 0) {
                Vec p = PositionOf(*fragment.m_atoms[i]);
                p[1] += 9.0;
                p[2] += 1.0;
                fragment.m_atoms[i]->SetPosition(p.data());
            }
        CSmiles::SeparateSegments(fragment);
        EXPECT_GE(LeastApart(fragment), 1.0);
    }
}

// Two parts of a molecule turned onto each other about its single bonds part
// again, every centre keeping its label; turns alone could undo this, so the
// parting is asked for directly.
TEST(CSmilesFinishPlacement, TouchingAtomsPartKeepingTheirConfigurations)
{
    struct CCase
    {
        const char* text;
        int bonds[2][2]; // heavy atoms of the two bonds turned
    };
    const CCase cases[] = {
        {"C[C@H](Cl)CCC[C@@H](Br)CC", {{3, 4}, {4, 5}}},
        {"O[C@@H]1CC[C@H](CCCCN)CC1", {{4, 5}, {5, 6}}},
        {"CC(C)(C)CCC(C)(C)C", {{1, 4}, {4, 5}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        CSmilesReader reader;
        ASSERT_EQ(reader.ReadSmiles(fragment, c.text), 0);
        for (const auto& bond : c.bonds)
            ASSERT_TRUE(HeavyAtom(fragment, bond[0]).IsBondedTo(&HeavyAtom(fragment, bond[1])));
        const std::vector<int> labels = RSLabels(fragment);
        // The pair of turns that crowds the molecule most.
        double worst = 1e300;
        std::array<int, 2> worstTurns{};
        for (int p = 0; p < 12; ++p)
            for (int q = 0; q < 12; ++q) {
                CFragment trial;
                ASSERT_EQ(CSmilesReader().ReadSmiles(trial, c.text), 0);
                Turn(trial, HeavyAtom(trial, c.bonds[0][0]), HeavyAtom(trial, c.bonds[0][1]),
                     30.0 * p);
                Turn(trial, HeavyAtom(trial, c.bonds[1][0]), HeavyAtom(trial, c.bonds[1][1]),
                     30.0 * q);
                const double contact = WorstContact(trial);
                if (contact < worst) {
                    worst = contact;
                    worstTurns = {p, q};
                }
            }
        Turn(fragment, HeavyAtom(fragment, c.bonds[0][0]), HeavyAtom(fragment, c.bonds[0][1]),
             30.0 * worstTurns[0]);
        Turn(fragment, HeavyAtom(fragment, c.bonds[1][0]), HeavyAtom(fragment, c.bonds[1][1]),
             30.0 * worstTurns[1]);
        // The fault the parting mends is there.
        ASSERT_LT(WorstContact(fragment), 0.9);
        std::vector<double> lengths;
        for (const auto& pLink : fragment.m_links)
            lengths.push_back(Distance(*pLink->AtomA(), *pLink->AtomB()));
        EXPECT_TRUE(CSmiles::PartContacts(fragment));
        EXPECT_GE(WorstContact(fragment), 1.0);
        EXPECT_EQ(RSLabels(fragment), labels);
        for (size_t k = 0; k < fragment.m_links.size(); ++k)
            EXPECT_NEAR(Distance(*fragment.m_links[k]->AtomA(), *fragment.m_links[k]->AtomB()),
                        lengths[k], 0.05);
    }
}

// The contact distance is three quarters of the sum of the radii (Bondi's);
// an element without a radius of its own takes a metal's.
TEST(CSmilesFinishPlacement, ContactDistances)
{
    EXPECT_DOUBLE_EQ(CSmiles::ContactDistance(1, 1), 0.75 * 2.40);
    EXPECT_DOUBLE_EQ(CSmiles::ContactDistance(6, 8), 0.75 * (1.70 + 1.52));
    EXPECT_DOUBLE_EQ(CSmiles::ContactDistance(16, 8), 0.75 * (1.80 + 1.52));
    EXPECT_DOUBLE_EQ(CSmiles::ContactDistance(53, 35), 0.75 * (1.98 + 1.85));
    EXPECT_DOUBLE_EQ(CSmiles::VanDerWaalsRadius(26), 2.0);
    EXPECT_DOUBLE_EQ(CSmiles::VanDerWaalsRadius(0), 2.0);
}

// Atoms a little closer than their contact distance, as two ethyls of one
// nitrogen or two esters of one ring double bond are laid, lie beyond the
// reach of the turns that part atoms on top of each other; the turns that
// clear contacts part them, moving no bond length, bond angle or centre.
TEST(CSmilesFinishPlacement, ContactsTurnApartAboutSingleBonds)
{
    struct CCase
    {
        const char* text;
        int bonds[2][2]; // heavy atoms of the two bonds turned
    };
    const CCase cases[] = {
        {"CCN(CC)S(=O)(=O)C", {{1, 2}, {2, 3}}},
        {"O=C(OC)C1=C(C(=O)OC)CCC1", {{1, 4}, {5, 6}}},
        {"C[C@H](O)C[C@@H](C)CC", {{1, 3}, {3, 4}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        ASSERT_EQ(CSmilesReader().ReadSmiles(fragment, c.text), 0);
        const std::vector<int> labels = RSLabels(fragment);
        // The pair of turns that leaves the molecule in contact, nothing
        // on top of each other.
        double chosen = 0.0;
        std::array<int, 2> turns{};
        for (int p = 0; p < 6; ++p)
            for (int q = 0; q < 6; ++q) {
                CFragment trial;
                ASSERT_EQ(CSmilesReader().ReadSmiles(trial, c.text), 0);
                Turn(trial, HeavyAtom(trial, c.bonds[0][0]), HeavyAtom(trial, c.bonds[0][1]),
                     60.0 * p);
                Turn(trial, HeavyAtom(trial, c.bonds[1][0]), HeavyAtom(trial, c.bonds[1][1]),
                     60.0 * q);
                const double contact = WorstContact(trial);
                if (contact < 0.95 && contact > chosen) {
                    chosen = contact;
                    turns = {p, q};
                }
            }
        ASSERT_GT(chosen, 0.0);
        Turn(fragment, HeavyAtom(fragment, c.bonds[0][0]), HeavyAtom(fragment, c.bonds[0][1]),
             60.0 * turns[0]);
        Turn(fragment, HeavyAtom(fragment, c.bonds[1][0]), HeavyAtom(fragment, c.bonds[1][1]),
             60.0 * turns[1]);
        ASSERT_LT(WorstContact(fragment), 0.95);
        std::vector<double> lengths;
        for (const auto& pLink : fragment.m_links)
            lengths.push_back(Distance(*pLink->AtomA(), *pLink->AtomB()));
        std::vector<double> apart; // 1-3 distances hold the bond angles
        for (const auto& pA : fragment.m_atoms)
            for (const auto& pB : fragment.m_atoms)
                if (pA != pB && AreNear(*pA, *pB))
                    apart.push_back(Distance(*pA, *pB));
        CSmiles::TurnContactsApart(fragment);
        EXPECT_GE(WorstContact(fragment), 1.0);
        EXPECT_DOUBLE_EQ(CSmiles::WorstContact(fragment), WorstContact(fragment));
        EXPECT_EQ(RSLabels(fragment), labels);
        for (size_t k = 0; k < fragment.m_links.size(); ++k)
            EXPECT_NEAR(Distance(*fragment.m_links[k]->AtomA(), *fragment.m_links[k]->AtomB()),
                        lengths[k], 1e-6);
        size_t k = 0;
        for (const auto& pA : fragment.m_atoms)
            for (const auto& pB : fragment.m_atoms)
                if (pA != pB && AreNear(*pA, *pB))
                    EXPECT_NEAR(Distance(*pA, *pB), apart[k++], 1e-6);
    }
}

// Each molecule of a dotted text parts on its own: a molecule whose contact
// no parting can clear (two atoms placed on one spot) keeps no other from
// being parted.
TEST(CSmilesFinishPlacement, EachMoleculePartsOnItsOwn)
{
    const std::string text = "CC(C)(C)CCC(C)(C)C.CCCC";
    CFragment fragment;
    ASSERT_EQ(CSmilesReader().ReadSmiles(fragment, text), 0);
    // The first molecule turned into contact, as the parting test does.
    Turn(fragment, HeavyAtom(fragment, 1), HeavyAtom(fragment, 4), 60.0);
    Turn(fragment, HeavyAtom(fragment, 4), HeavyAtom(fragment, 5), 120.0);
    // The butane's two ends on one spot: no parting within bounds clears it.
    CCenter& first = HeavyAtom(fragment, 10);
    CCenter& last = HeavyAtom(fragment, 13);
    last.SetPosition(PositionOf(first).data());
    fragment.UpdateLinks();
    const std::vector<int> molecule = Molecules(fragment);
    std::vector<char> branched(fragment.m_atoms.size(), 0);
    for (size_t i = 0; i < molecule.size(); ++i)
        branched[i] = molecule[i] == molecule[0] ? 1 : 0;
    const std::vector<std::vector<char>> masks = CSmiles::MoleculeMasks(fragment);
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[0], branched);
    const double before = CSmiles::WorstContact(fragment, branched);
    ASSERT_LT(before, 1.0);
    CSmiles::PartContacts(fragment);
    EXPECT_GT(CSmiles::WorstContact(fragment, branched), before);
}
