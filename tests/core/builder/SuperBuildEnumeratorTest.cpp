/*
 * Exercises CSuperBuildEnumerator, which treats the points of a template as the digits of a number
 * whose bases are the sizes of their substituent sets. CountCombinations gives the range of
 * indices, SelectCombination turns an index into the current choice of the points, and Expand
 * builds those choices into the geometry and removes the points it has handled. The choice "none",
 * stored as -1, is one more digit value when nulls are generated. Expand changes the geometry it
 * is given, so a template has to be copied before the selection and the expansion.
 */
#include "core/builder/SuperBuildEnumerator.h"

#include "PreferencesGuard.h"
#include "core/builder/FragmentLibrary.h"
#include "core/calcfiles/GeometryFormats.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/SuperCenter.h"
#include "core/smiles/SmilesReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// A substituent read from SMILES with every hydrogen a free valence, as the
// substituent families hold them.
std::unique_ptr<CFragment> FromSmiles(const std::string& smiles)
{
    auto pFragment = std::make_unique<CFragment>();
    CSmilesReader reader;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_EQ(reader.ReadSmiles(*pFragment, smiles), 0) << smiles;
    EXPECT_TRUE(reader.m_error.empty()) << reader.m_error;
    for (auto& pAtom : pFragment->m_atoms) {
        if (pAtom->IsHydrogen())
            pAtom->m_freeValence = 1;
    }
    pFragment->m_name = smiles;
    return pFragment;
}

// A point on `pAtom` holding `count` methyl substituents (empty when 0).
CSuperCenter* AddPoint(CGeometry& geometry, CCenter* pAtom, int count)
{
    // Numbered by the metas already present: the first point of a geometry is "R1", the second
    // "R2".
    auto pPoint = std::make_unique<CSuperCenter>("R" + std::to_string(geometry.m_metas.size() + 1),
                                                 "R", 0);
    for (int i = 0; i < count; ++i)
        EXPECT_GE(pPoint->AddSubstituent(*FromSmiles("C")), 0);
    CSuperCenter* pKept = pPoint.get();
    // A null atom leaves the point in the geometry without a parent. The pointer returned stays
    // valid after the move because the geometry then owns the same object.
    if (pAtom)
        pAtom->AddChild(pKept);
    geometry.m_metas.push_back(std::move(pPoint));
    return pKept;
}

// Methane with plain hydrogens: atom 0 the carbon, 1..4 the hydrogens.
void BuildMethane(CGeometry& geometry)
{
    const double places[4][3] = {{1.09, 0, 0}, {-0.36, 1.03, 0}, {-0.36, -0.51, 0.89},
                                 {-0.36, -0.51, -0.89}};
    // The carbon has to be added first: the links below and the tests address the atoms by index.
    geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    for (int i = 0; i < 4; ++i)
        geometry.AddNamedAtom("H" + std::to_string(i + 1), 1, 1, 0, places[i][0], places[i][1],
                              places[i][2]);
    for (int i = 1; i <= 4; ++i)
        geometry.AddLinkByIndex(0, i, 1);
}

class CSuperBuildEnumeratorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterGeometryFormats(); }
};

struct CCountCase
{
    std::vector<int> counts;
    bool nulls;
    int expected;
};

class CSuperBuildCount : public CSuperBuildEnumeratorTest,
                         public ::testing::WithParamInterface<CCountCase>
{
};

} // namespace

TEST_P(CSuperBuildCount, MultipliesTheChoicesOfEveryPoint)
{
    const CCountCase& c = GetParam();
    CGeometry geometry;
    BuildMethane(geometry);
    // Sets are filled directly: the count does not look at the substituents.
    for (size_t i = 0; i < c.counts.size(); ++i) {
        // Walks round the four hydrogens, atoms 1 to 4, so a fifth point would share the atom of
        // the first.
        CSuperCenter* pPoint = AddPoint(geometry, geometry.m_atoms[1 + i % 4].get(), 0);
        pPoint->m_substituents.resize(static_cast<size_t>(c.counts[i]));
    }
    EXPECT_EQ(CSuperBuildEnumerator(c.nulls).CountCombinations(geometry), c.expected);
}

// With nulls a set counts one more: (3 + 1) * (2 + 1) = 12. Without them an empty set counts as 1,
// so {3, 0} gives 3, while a geometry without points gives 0. 46340 squared still fits a signed
// 32-bit integer, 46341 squared is 2147488281 and does not, hence -1. 65536 * 65536 * 2 is a
// multiple of 2^32, so a product that wrapped would look like 0 instead of an overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, CSuperBuildCount,
    ::testing::Values(CCountCase{{3, 2}, false, 6}, CCountCase{{3, 2}, true, 12},
                      CCountCase{{3, 0}, false, 3}, CCountCase{{3, 0}, true, 4},
                      CCountCase{{0, 0}, false, 1}, CCountCase{{}, false, 0},
                      CCountCase{{}, true, 0},
                      CCountCase{{46340, 46340}, false, 2147395600},
                      CCountCase{{46341, 46341}, false, -1},
                      CCountCase{{65536, 65536, 2}, false, -1}));

TEST_F(CSuperBuildEnumeratorTest, GeneratingNullsFollowsThePreference)
{
    CPreferencesGuard guard;
    // 5 is 4 + 1 and leaves the bit of value 2 clear; the second setting has that bit alone. A new
    // enumerator is made after each change, since the preference is taken at construction.
    GetPreferences().m_substituentOptions = 5;
    EXPECT_EQ(CSuperBuildEnumerator().m_generateNulls, 0);
    GetPreferences().m_substituentOptions = 2;
    EXPECT_EQ(CSuperBuildEnumerator().m_generateNulls, 1);
}

TEST_F(CSuperBuildEnumeratorTest, CombinationDigitsVaryTheFirstPointFastest)
{
    struct CCase
    {
        bool nulls;
        uint32_t index;
        int first;
        int second;
    };
    // Without nulls the bases are 3 and 2: 4 = 1 + 1 * 3 gives the digits 1 and 1. With nulls they
    // are 4, 1 and 3: 11 = 3 + 2 * 4 gives 3 and 2, each the last digit of its point and so none,
    // and 6 = 2 + 1 * 4 gives 2 and 1.
    for (const CCase& c : {CCase{false, 0, 0, 0}, CCase{false, 4, 1, 1}, CCase{false, 5, 2, 1},
                           CCase{true, 3, -1, 0}, CCase{true, 11, -1, -1},
                           CCase{true, 6, 2, 1}}) {
        CGeometry geometry;
        BuildMethane(geometry);
        CSuperCenter* pFirst = AddPoint(geometry, geometry.m_atoms[1].get(), 3);
        // Stands between the two filled points, so a wrong base for the empty set would shift the
        // digit of the second one.
        CSuperCenter* pEmpty = AddPoint(geometry, geometry.m_atoms[2].get(), 0);
        CSuperCenter* pSecond = AddPoint(geometry, geometry.m_atoms[3].get(), 2);
        CSuperBuildEnumerator enumerator(c.nulls);
        // The result is the number of points, with the empty one included in both modes.
        EXPECT_EQ(enumerator.SelectCombination(c.index, geometry), 3);
        EXPECT_EQ(pFirst->GetCurrent(), c.first) << c.index;
        EXPECT_EQ(pSecond->GetCurrent(), c.second) << c.index;
        // An empty set with nulls has the one digit none; without, it is skipped.
        EXPECT_EQ(pEmpty->GetCurrent(), c.nulls ? -1 : 0) << c.index;
    }
}

TEST_F(CSuperBuildEnumeratorTest, ExpandingBuildsTheChoiceInAtAHydrogenAndLeavesTheTemplate)
{
    CGeometry templateGeometry;
    BuildMethane(templateGeometry);
    AddPoint(templateGeometry, templateGeometry.m_atoms[1].get(), 1);
    AddPoint(templateGeometry, templateGeometry.m_atoms[2].get(), 2);
    CSuperBuildEnumerator enumerator(true);
    // (1 + 1) * (2 + 1) = 6. Index 5 = 1 + 2 * 2 therefore sets both points to none.
    ASSERT_EQ(enumerator.CountCombinations(templateGeometry), 6);

    struct CCase
    {
        uint32_t index;
        const char* formula;
    };
    // 0: both methyl (propane); 1: the first none; 5: both none.
    for (const CCase& c : {CCase{0, "H=8 C=3 "}, CCase{1, "H=6 C=2 "}, CCase{5, "H=4 C=1 "}}) {
        CGeometry product;
        product.Assign(templateGeometry);
        // Done on the copy, and before Expand, which builds whatever the points currently hold.
        enumerator.SelectCombination(c.index, product);
        enumerator.Expand(product);
        EXPECT_EQ(product.GetFormula(), c.formula) << c.index;
        EXPECT_TRUE(product.m_metas.empty()) << c.index;
    }
    EXPECT_EQ(templateGeometry.GetFormula(), "H=4 C=1 ");
    ASSERT_EQ(templateGeometry.m_metas.size(), 2u);
    // The template's point must still refer to the template's own atom and not to one of a
    // product.
    EXPECT_EQ(static_cast<CSuperCenter*>(templateGeometry.m_metas[0].get())->Atom(),
              templateGeometry.m_atoms[1].get());
}

TEST_F(CSuperBuildEnumeratorTest, AOneAtomChoiceRetypesAHeavyAtom)
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    struct CCase
    {
        const CFragment* pChoice;
        int element;
        int freeValences; // the free valences the new type asks for
    };
    auto ethyl = FromSmiles("CC");
    // The ethyl row is the fallback: a choice matching no atom type gives the same result as the
    // C.3 row, a carbon asking for three free valences.
    const std::vector<CCase> cases = {{library.m_atomTypes[6].get(), 7, 1},  // N.2
                                      {library.m_atomTypes[1].get(), 6, 3},  // C.3
                                      {library.m_atomTypes[8].get(), 8, 1},  // O.3
                                      {library.m_atomTypes[3].get(), 6, 2},  // C.ar
                                      {ethyl.get(), 6, 3}};                  // no pattern
    for (const CCase& c : cases) {
        // Ethane whose first carbon has free valences: one heavy bond, so the
        // carbon is replaced by the type's template where it stood.
        CGeometry geometry;
        BuildMethane(geometry);
        for (int i = 2; i <= 4; ++i)
            geometry.m_atoms[i]->m_freeValence = 1;
        // Turns the first hydrogen into a second carbon without hydrogens of its own, so the free
        // valences counted later belong to the replaced atom.
        geometry.m_atoms[1]->m_element = 6;
        geometry.m_atoms[1]->m_hybrid = 4;
        CSuperCenter* pPoint = AddPoint(geometry, geometry.m_atoms[0].get(), 0);
        pPoint->m_substituents.push_back(std::make_unique<CFragment>());
        pPoint->m_substituents.back()->Assign(*c.pChoice);
        // No combination is selected first: Expand takes the choice the new point already stands
        // at, the single one in its set.
        CSuperBuildEnumerator(false).Expand(geometry);
        EXPECT_TRUE(geometry.m_metas.empty());
        std::vector<int> heavy;
        int free = 0;
        for (const auto& pAtom : geometry.m_atoms) {
            if (pAtom->IsFreeValence())
                ++free;
            else if (!pAtom->IsHydrogen())
                heavy.push_back(pAtom->m_element);
        }
        // Sorted because the replacement may change the order of the atoms. The expected pair is
        // already in ascending order, as no element in the cases is below 6.
        std::sort(heavy.begin(), heavy.end());
        EXPECT_EQ(heavy, (std::vector<int>{6, c.element})) << c.element;
        EXPECT_EQ(free, c.freeValences) << c.element;
    }
}

TEST_F(CSuperBuildEnumeratorTest, APointWithoutAtomStaysAndChoiceNoneLeavesAPlainHydrogen)
{
    CGeometry geometry;
    BuildMethane(geometry);
    AddPoint(geometry, nullptr, 1);
    CSuperCenter* pOnHydrogen = AddPoint(geometry, geometry.m_atoms[4].get(), 1);
    pOnHydrogen->SetCurrent(-1);
    CSuperBuildEnumerator(false).Expand(geometry);
    // The point on the hydrogen is gone although its choice was none; the one without an atom
    // cannot be expanded and remains.
    ASSERT_EQ(geometry.m_metas.size(), 1u);
    EXPECT_EQ(static_cast<CSuperCenter*>(geometry.m_metas[0].get())->Atom(), nullptr);
    EXPECT_EQ(geometry.GetFormula(), "H=4 C=1 ");
    EXPECT_FALSE(geometry.m_atoms[4]->IsFreeValence());
    EXPECT_EQ(geometry.m_atoms[4]->NumberOfChildren(), 1u); // its bond only
}
