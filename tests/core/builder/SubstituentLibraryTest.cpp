/*
 * Checks what LoadSubstituentLibrary leaves in m_substituents: 13 entries, where entry 0 is empty
 * and entries 1 to 12 are two-atom carriers with one supercenter that holds the family's choices.
 * The fixture tests load against an empty support directory, so their counts depend on the
 * documents a test writes, while the CShippedSubstituentFamilies tests point the same variable at
 * the shipped data. FamilyPoint leads from a family to its point, and Count and GetSubstituent
 * lead on to the fragments. The environment and the preferences have to be set before the load,
 * which reads them.
 */
#include "core/builder/FragmentLibrary.h"

#include "CustomDocument.h"
#include "EnvironmentGuard.h"
#include "PreferencesGuard.h"
#include "TempDir.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/SuperCenter.h"
#include "core/smiles/SmilesWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Zero-based, while the families start at index 1: family i has the label kLabels[i - 1], so
// family 8 is "CustomB" and family 12 is "Arom".
const std::vector<std::string> kLabels = {"R",       "Ar",      "OR",      "EWG",
                                          "EDG",     "LG",      "CustomA", "CustomB",
                                          "CustomC", "Sp\u00B2", "Sp\u00B3", "Arom"};

// Families built against an empty support directory, so only the custom
// family whose document a test writes has substituents.
class CSubstituentLibraryTest : public ::testing::Test
{
protected:
    CSubstituentLibraryTest() : m_support("QUORVAT_SUPPORT_DIR", m_dir.Path().c_str()) {}

    // The order of these members matters: the directory must exist before the guard takes its
    // path, and both guards stand before the library is built.
    CTempDir m_dir;
    CEnvironmentGuard m_support;
    CPreferencesGuard m_preferences;
    CFragmentLibrary m_library;
};

// Gives null unless the family has exactly one meta and it is a supercenter; the class check is
// what makes the static_cast valid. The pointer belongs to the family, so it must be fetched again
// after another load.
const CSuperCenter* FamilyPoint(const CFragment& family)
{
    if (family.m_metas.size() != 1 || !family.m_metas[0]->IsClass(QV_SUPERCENTER))
        return nullptr;
    return static_cast<const CSuperCenter*>(family.m_metas[0].get());
}

} // namespace

TEST_F(CSubstituentLibraryTest, EveryFamilyIsAFreeValenceBondedToTheCarrierOfItsPoint)
{
    // A preference naming a file that does not exist must neither stop the load nor add a
    // substituent: the counts below stay 0.
    GetPreferences().m_customSubstituent1 = m_dir / "missing.quorvat";
    m_library.LoadSubstituentLibrary();
    ASSERT_EQ(m_library.m_substituents.size(), 13u);
    EXPECT_TRUE(m_library.m_substituents[0]->m_atoms.empty());
    EXPECT_TRUE(m_library.m_substituents[0]->m_metas.empty());
    for (size_t i = 1; i < 13; ++i) {
        SCOPED_TRACE(kLabels[i - 1]);
        const CFragment& family = *m_library.m_substituents[i];
        ASSERT_EQ(family.m_atoms.size(), 2u);
        const CCenter& free = *family.m_atoms[0];
        const CCenter& carrier = *family.m_atoms[1];
        EXPECT_EQ(free.m_name, "H1");
        EXPECT_TRUE(free.IsFreeValence());
        // A free valence is still a hydrogen by element; the flag comes on top of it. Code that
        // looks for plain hydrogens therefore has to test both.
        EXPECT_TRUE(free.IsHydrogen());
        EXPECT_DOUBLE_EQ(free.GetZ(), 0.0);
        EXPECT_EQ(carrier.m_name, "H0");
        EXPECT_FALSE(carrier.IsFreeValence());
        EXPECT_TRUE(carrier.IsHydrogen());
        EXPECT_DOUBLE_EQ(carrier.GetX(), 0.0);
        EXPECT_DOUBLE_EQ(carrier.GetY(), 0.0);
        EXPECT_DOUBLE_EQ(carrier.GetZ(), 0.741);
        ASSERT_EQ(family.m_links.size(), 1u);
        EXPECT_EQ(family.m_links[0]->m_bondType, 1);
        const CSuperCenter* pPoint = FamilyPoint(family);
        ASSERT_NE(pPoint, nullptr);
        EXPECT_EQ(pPoint->m_label, kLabels[i - 1]);
        EXPECT_EQ(pPoint->m_name, kLabels[i - 1] + "1");
        // The point hangs on the second atom, the carrier, and not on the free valence.
        EXPECT_EQ(pPoint->Atom(), &carrier);
        EXPECT_EQ(pPoint->Count(), 0); // no documents in this support directory
    }
}

TEST_F(CSubstituentLibraryTest, DocumentMoleculesBecomeSubstituentsWithEveryHydrogenFree)
{
    GetPreferences().m_customSubstituent2 = m_dir / "three.quorvat";
    // Written before the load, since the load is what reads the document. The order of the three
    // entries is the order expected of the substituents.
    WriteCustomDocument(m_dir / "three.quorvat", {{"A", "methyl", 0, 1, false, true},
                                                  {"B", "other", 1, 2, false, true},
                                                  {"C", "third", 2, 1, false, true}});
    m_library.LoadSubstituentLibrary();
    ASSERT_EQ(m_library.m_substituents.size(), 13u);
    // The second custom preference fills family 8, labelled CustomB.
    const CSuperCenter* pPoint = FamilyPoint(*m_library.m_substituents[8]);
    ASSERT_NE(pPoint, nullptr);
    ASSERT_EQ(pPoint->Count(), 3);
    const std::vector<std::string> names = {"methyl", "other", "third"};
    for (int i = 0; i < 3; ++i) {
        const CFragment& substituent = *pPoint->GetSubstituent(i);
        EXPECT_EQ(substituent.m_name, names[i]);
        ASSERT_FALSE(substituent.m_links.empty());
        const CLink& first = *substituent.m_links.front();
        // Either end may be the free valence, because the direction in which the link is stored is
        // not part of the rule.
        EXPECT_TRUE(first.AtomA()->IsFreeValence() || first.AtomB()->IsFreeValence()) << i;
        for (const auto& pAtom : substituent.m_atoms) {
            if (pAtom->IsHydrogen())
                EXPECT_TRUE(pAtom->IsFreeValence()) << i;
        }
    }
    // The neighbouring custom family stays empty, so a document reaches the family of its own
    // preference and does not spill over.
    EXPECT_EQ(FamilyPoint(*m_library.m_substituents[7])->Count(), 0);
}

TEST_F(CSubstituentLibraryTest, LoadingAgainKeepsTheFamilyIndices)
{
    m_library.LoadSubstituentLibrary();
    // The second load has to replace the first. Appending would give 26 entries and break the
    // fixed family numbers that other code uses as indices.
    m_library.LoadSubstituentLibrary();
    ASSERT_EQ(m_library.m_substituents.size(), 13u);
    EXPECT_EQ(FamilyPoint(*m_library.m_substituents[12])->m_label, "Arom");
}

TEST(CShippedSubstituentFamilies, EveryBuiltInFamilyHoldsAttachableSubstituents)
{
    CEnvironmentGuard support("QUORVAT_SUPPORT_DIR", QUORVAT_SHIPPED_SUPPORT_DIR);
    CPreferencesGuard preferences;
    CFragmentLibrary library;
    library.LoadSubstituentLibrary();
    ASSERT_EQ(library.m_substituents.size(), 13u);
    // Families 7 to 9 are left out because their content comes from the user's preferences; 10 to
    // 12 have a test of their own below.
    for (size_t i = 1; i <= 6; ++i) {
        SCOPED_TRACE(kLabels[i - 1]);
        const CSuperCenter* pPoint = FamilyPoint(*library.m_substituents[i]);
        ASSERT_NE(pPoint, nullptr);
        // A lower bound, so a family may grow without breaking the test.
        EXPECT_GE(pPoint->Count(), 5);
        for (int k = 0; k < pPoint->Count(); ++k) {
            const CFragment& substituent = *pPoint->GetSubstituent(k);
            EXPECT_FALSE(substituent.m_name.empty()) << k;
            ASSERT_FALSE(substituent.m_links.empty()) << k;
            const CLink& first = *substituent.m_links.front();
            EXPECT_TRUE(first.AtomA()->IsFreeValence() || first.AtomB()->IsFreeValence()) << k;
        }
    }
}

TEST(CShippedSubstituentFamilies, HybridisationFamiliesHoldTheOneAtomTypePatterns)
{
    CEnvironmentGuard support("QUORVAT_SUPPORT_DIR", QUORVAT_SHIPPED_SUPPORT_DIR);
    CPreferencesGuard preferences;
    CFragmentLibrary library;
    library.LoadSubstituentLibrary();
    ASSERT_EQ(library.m_substituents.size(), 13u);
    struct CCase
    {
        size_t family;
        std::vector<std::string> smiles; // canonical, in document order
    };
    const CCase cases[] = {
        {10, {"[H]=c", "[H]=n"}},
        {11, {"C", "N", "O", "S"}},
        {12, {"[H]:c:[H]", "[H]:n:[H]"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(kLabels[c.family - 1]);
        const CSuperCenter* pPoint = FamilyPoint(*library.m_substituents[c.family]);
        ASSERT_NE(pPoint, nullptr);
        std::vector<std::string> written;
        for (int k = 0; k < pPoint->Count(); ++k) {
            const CFragment& substituent = *pPoint->GetSubstituent(k);
            EXPECT_FALSE(substituent.m_name.empty()) << k;
            ASSERT_FALSE(substituent.m_links.empty()) << k;
            const CLink& first = *substituent.m_links.front();
            EXPECT_TRUE(first.AtomA()->IsFreeValence() || first.AtomB()->IsFreeValence()) << k;
            CGeometry scratch;
            // Names the base class's Assign because the source is a plain CFragment, while the
            // SMILES writer is given a CGeometry.
            scratch.CFragment::Assign(substituent);
            std::string smiles;
            std::string arrows;
            CSmilesWriter().WriteSmiles(scratch, smiles, arrows);
            written.push_back(smiles);
        }
        // Comparing whole lists catches a missing, an additional and a reordered pattern alike.
        // Family 11, for example, must give exactly C, N, O, S in that order.
        EXPECT_EQ(written, c.smiles);
    }
}
