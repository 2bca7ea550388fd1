#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/smiles/SmilesReader.h"
#include "core/tools/CompoundKey.h"
#include "core/tools/TautomerEnumerator.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

std::unique_ptr<CFragment> Read(const std::string& smiles)
{
    auto pFragment = std::make_unique<CFragment>();
    CSmilesReader reader;
    EXPECT_EQ(reader.ReadSmiles(*pFragment, smiles), 0) << smiles;
    EXPECT_TRUE(reader.m_error.empty()) << reader.m_error;
    return pFragment;
}

std::string KeyOf(const std::string& smiles)
{
    return CompoundKey(*Read(smiles));
}

// The key of the Kekule structure, as the enumerator builds its tautomers.
std::string KekuleKeyOf(const std::string& smiles)
{
    std::unique_ptr<CFragment> pFragment = Read(smiles);
    CTautomerEnumerator::Kekulize(*pFragment);
    return CompoundKey(*pFragment);
}

std::set<std::string> KeysOf(const std::vector<std::unique_ptr<CFragment>>& fragments)
{
    std::set<std::string> keys;
    for (const auto& pFragment : fragments)
        keys.insert(CompoundKey(*pFragment));
    return keys;
}

// The compounds one direction of stepping meets from position 0 round to it.
std::set<std::string> KeysStepping(const CFragment& start, bool forward)
{
    CTautomerEnumerator enumerator;
    enumerator.Start(start);
    std::set<std::string> keys;
    for (int steps = 0; steps < 10000; ++steps) {
        CFragment out;
        const uint64_t position = forward ? enumerator.Next(out) : enumerator.Previous(out);
        keys.insert(CompoundKey(out));
        if (position == 0)
            break;
    }
    return keys;
}

} // namespace

TEST(CompoundKey, SameCompoundSameKeyOtherwiseNot)
{
    struct CPair
    {
        const char* a;
        const char* b;
        bool same;
    };
    const CPair pairs[] = {
        {"CC(N)=O", "O=C(C)N", true},
        {"OCC(C)C", "CC(C)CO", true},
        {"C1=CC=CC=C1O", "OC1=CC=CC=C1", true},
        {"NC1=NC2=C(NC=N2)C(=O)N1", "O=C1NC(N)=NC2=C1NC=N2", true},
        {"CC(C)(C)C(C)(C)C", "C(C)(C)(C)C(C)(C)C", true},
        // Atoms the refinement cannot tell apart, in two rings of different
        // size: the numbering must not follow the atom order.
        {"C1CCC1.C1CC1", "C1CC1.C1CCC1", true},
        {"CCCO", "CC(C)O", false},
        {"NC(N)=O", "NC(O)=N", false},           // urea and its iso form
        {"O=C1C=CC=CN1", "OC1=NC=CC=C1", false}, // pyridone and hydroxypyridine
        {"CC(=O)O", "CC(=O)[O-]", false},        // charge
        {"C[13CH2]O", "CCO", false},             // mass number
        {"C1CCCCC1", "C1CCC1.C1CC1", false},     // equal atoms, other rings
        {"CC=CC", "C=CCC", false},               // bond orders
        {"[CH3][CH3]", "[CH3][CH2]", false},     // hydrogens alone
    };
    for (const CPair& pair : pairs) {
        SCOPED_TRACE(std::string(pair.a) + " / " + pair.b);
        const std::string a = KeyOf(pair.a);
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(a == KeyOf(pair.b), pair.same);
    }
}

// The two Kekule structures of a ring: benzene's are one compound, those of
// o-xylene (the methylated carbons joined by a double or a single bond) are
// not, by the key's own terms.
TEST(CompoundKey, KekuleStructuresDifferOnlyWhereTheGraphsDo)
{
    for (const auto& [smiles, same] : {std::pair<const char*, bool>{"c1ccccc1", true},
                                       std::pair<const char*, bool>{"Cc1ccccc1C", false}}) {
        SCOPED_TRACE(smiles);
        const std::unique_ptr<CFragment> pFirst = Read(smiles);
        CTautomerEnumerator::Kekulize(*pFirst);
        const std::unique_ptr<CFragment> pSecond = Read(smiles);
        CTautomerEnumerator::Kekulize(*pSecond);
        for (const auto& pLink : pSecond->m_links)
            if (pLink->m_ringMark != 0)
                pLink->m_bondType =
                    pLink->m_bondType == CLink::kDouble ? CLink::kSingle : CLink::kDouble;
        EXPECT_EQ(CompoundKey(*pFirst) == CompoundKey(*pSecond), same);
    }
}

// The generated list: each compound once, and every compound stepping
// reaches in either direction.
TEST(TautomerList, EachCompoundOnceAndEveryCompoundEitherDirectionReaches)
{
    struct CCase
    {
        const char* smiles;
        size_t compounds; // 0: not counted here
    };
    const CCase cases[] = {
        {"CC(N)=O", 2},    // acetamide and its imidic acid
        {"NC(N)=O", 2},    // urea and iso-urea (reached from either nitrogen)
        {"CC(=O)O", 1},    // the hydrogen moves between equal oxygens
        {"c1c[nH]cn1", 1}, // and between equal nitrogens
        {"NC(N)=N", 1},    // guanidine
        {"CCO", 1},        // nothing moves
        {"O=C1CC(=O)NC(=O)N1", 0},
        {"Nc1nc2[nH]cnc2c(=O)[nH]1", 0}, // guanine
        {"O=c1cccc[nH]1", 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.smiles);
        const std::unique_ptr<CFragment> pStart = Read(c.smiles);
        const CFragment& start = *pStart;
        CTautomerEnumerator enumerator;
        enumerator.Start(start);
        std::vector<std::unique_ptr<CFragment>> list;
        EXPECT_TRUE(enumerator.CollectTautomers(list, 200));
        const std::set<std::string> keys = KeysOf(list);
        EXPECT_EQ(keys.size(), list.size()) << "a compound is listed twice";
        if (c.compounds != 0)
            EXPECT_EQ(list.size(), c.compounds);
        std::set<std::string> reached = KeysStepping(start, true);
        const std::set<std::string> backwards = KeysStepping(start, false);
        reached.insert(backwards.begin(), backwards.end());
        EXPECT_EQ(keys, reached);
        // The enumerator ends where it began.
        EXPECT_EQ(enumerator.Position(), 0u);
    }
}

// Guanine's common 7H keto-amino form is reached only by stepping
// backwards from the 9H form; the list holds it.
TEST(TautomerList, GuanineListsItsSevenHKetoAminoForm)
{
    CTautomerEnumerator enumerator;
    enumerator.Start(*Read("Nc1nc2[nH]cnc2c(=O)[nH]1"));
    std::vector<std::unique_ptr<CFragment>> list;
    ASSERT_TRUE(enumerator.CollectTautomers(list, 200));
    const std::set<std::string> keys = KeysOf(list);
    EXPECT_EQ(keys.count(KekuleKeyOf("O=C1NC(N)=NC2=C1NC=N2")), 1u); // 7H keto-amino
    EXPECT_EQ(keys.count(KekuleKeyOf("O=C1NC(N)=NC2=C1N=CN2")), 1u); // 9H keto-amino, the start
    EXPECT_EQ(keys.count(KekuleKeyOf("OC1=NC(N)=NC2=C1NC=N2")), 1u); // 7H enol
}

// Malonamide's doubly shifted tautomer needs the crossed pairing: a list
// generated from there, a position stepping forwards never visits, still
// goes round once each way.
TEST(TautomerList, AListFromAPositionOnlyOneDirectionVisitsEnds)
{
    const std::unique_ptr<CFragment> pStart = Read("NC(CC(=O)N)=O");
    CTautomerEnumerator enumerator;
    enumerator.Start(*pStart);
    CFragment crossed;
    ASSERT_EQ(enumerator.Previous(crossed), (uint64_t{3} << 32) | 3);
    std::vector<std::unique_ptr<CFragment>> list;
    EXPECT_TRUE(enumerator.CollectTautomers(list, 200));
    std::set<std::string> reached = KeysStepping(*pStart, true);
    const std::set<std::string> backwards = KeysStepping(*pStart, false);
    reached.insert(backwards.begin(), backwards.end());
    EXPECT_EQ(KeysOf(list), reached);
    EXPECT_EQ(list.size(), reached.size());
}

TEST(TautomerList, ALongListIsCutAtTheLimit)
{
    CTautomerEnumerator enumerator;
    enumerator.Start(*Read("Nc1nc2[nH]cnc2c(=O)[nH]1"));
    std::vector<std::unique_ptr<CFragment>> list;
    EXPECT_FALSE(enumerator.CollectTautomers(list, 3));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(KeysOf(list).size(), 3u);
}

// Stepping follows the focus molecule: another compound restarts the
// enumeration from it; the tautomer just built carries on.
TEST(TautomerList, StepsFollowTheMoleculeTheyAreGiven)
{
    CTautomerEnumerator enumerator;
    const std::unique_ptr<CFragment> pAcetamide = Read("CC(N)=O");
    const CFragment& acetamide = *pAcetamide;
    enumerator.Start(acetamide);
    CFragment tautomer;
    const uint64_t first = enumerator.Next(tautomer);
    ASSERT_NE(first, 0u);

    enumerator.Follow(tautomer); // the structure it built: no restart
    EXPECT_EQ(enumerator.Position(), first);
    enumerator.Follow(acetamide); // the start is a compound of its own
    EXPECT_EQ(enumerator.Position(), 0u);

    const std::unique_ptr<CFragment> pUrea = Read("NC(N)=O");
    const CFragment& urea = *pUrea;
    enumerator.Follow(urea);
    CFragment out;
    enumerator.Next(out);
    EXPECT_EQ(CompoundKey(out), KeyOf("NC(O)=N"));
    EXPECT_EQ(out.m_atoms.size(), urea.m_atoms.size());
}

// A conjugated chain of many thousands of atoms, HO-(CH=CH)n-CH=O: the
// hydrogen moves from end to end, and an aromatic-typed chain of that length
// is made alternating, without running out of stack.
TEST(TautomerList, LongConjugatedChainsNeedNoDeepStack)
{
    constexpr int kPairs = 15000;
    CFragment chain;
    CCenter* pDonor = chain.AddAtom(8, 4, 0, 0.0, 0.0, 0.0);
    chain.AddLink(pDonor, chain.AddAtom(1, 1, 0, -1.0, 0.0, 0.0), CLink::kSingle);
    CCenter* pLast = pDonor;
    for (int k = 0; k < 2 * kPairs + 1; ++k) {
        CCenter* pCarbon = chain.AddAtom(6, 3, 0, 1.3 * (k + 1), (k % 2) * 0.7, 0.0);
        chain.AddLink(pLast, pCarbon, k % 2 == 1 ? CLink::kDouble : CLink::kSingle);
        chain.AddLink(pCarbon, chain.AddAtom(1, 1, 0, 1.3 * (k + 1), 2.0, 0.0), CLink::kSingle);
        pLast = pCarbon;
    }
    CCenter* pAcceptor = chain.AddAtom(8, 3, 0, 1.3 * (2 * kPairs + 3), 0.0, 0.0);
    chain.AddLink(pLast, pAcceptor, CLink::kDouble);

    CTautomerEnumerator enumerator;
    EXPECT_TRUE(enumerator.HasTautomers(chain));
    enumerator.Start(chain);
    CFragment out;
    EXPECT_NE(enumerator.Next(out), 0u);
    EXPECT_FALSE(enumerator.TooManySites());
    const CCenter* pFirstOxygen = nullptr;
    const CCenter* pLastOxygen = nullptr;
    for (const auto& pAtom : out.m_atoms)
        if (pAtom->m_element == 8)
            (pFirstOxygen == nullptr ? pFirstOxygen : pLastOxygen) = pAtom.get();
    ASSERT_NE(pLastOxygen, nullptr);
    EXPECT_EQ(pFirstOxygen->BondProfile(), 0x100u); // one double bond
    EXPECT_EQ(pLastOxygen->BondProfile(), 0x20u);   // two single bonds

    // The same chain typed aromatic throughout, hydrogens aside.
    for (const auto& pLink : chain.m_links)
        if (pLink->AtomA()->m_element == 6 && pLink->AtomB()->m_element == 6)
            pLink->m_bondType = CLink::kAromatic;
    CTautomerEnumerator::Kekulize(chain);
    int doubles = 0;
    for (const auto& pLink : chain.m_links)
        doubles += pLink->m_bondType == CLink::kDouble ? 1 : 0;
    EXPECT_EQ(doubles, kPairs + 1);
}
