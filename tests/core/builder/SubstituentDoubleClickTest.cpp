/*
 * Feeds AddDoubleClickPick a made-up pick on a two-atom C-O geometry and checks when the hit atom
 * gains a supercenter. The fixture loads the families into the shared CFragmentLibrary instance, a
 * test chooses one through m_substituentFamily, and the result is read from the returned change
 * mask and from the geometry's m_metas. The support directory has to be redirected before the
 * load, and the families are cleared again when a test ends because the library outlives the
 * fixture.
 */
#include "core/builder/BuilderPicks.h"

#include "../model/PickBufferFixture.h"
#include "AddFixture.h"
#include "EnvironmentGuard.h"
#include "TempDir.h"
#include "core/builder/SubstituentDoubleClick.h"
#include "core/model/SuperCenter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The substituent page's double click on the atoms of a small molecule, with
// the substituent families built (from an empty support directory).
class CSubstituentDoubleClickTest : public ::testing::Test
{
protected:
    // The guard reads m_dir.Path() here, which works because m_dir is declared before m_support
    // and members are built in declaration order.
    CSubstituentDoubleClickTest() : m_support("QUORVAT_SUPPORT_DIR", m_dir.Path().c_str())
    {
        CFragmentLibrary& library = CFragmentLibrary::Instance();
        library.LoadSubstituentLibrary();
        library.m_builderKind = BUILD_SUBSTITUENT;
        m_pCarbon = m_geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
        m_pOxygen = m_geometry.AddNamedAtom("O1", 8, 4, 0, 1.4, 0.0, 0.0);
        m_geometry.AddLinkByIndex(0, 1, 1);
    }
    ~CSubstituentDoubleClickTest() override
    {
        // Runs before the members are destroyed, so the temporary directory and the environment
        // guard are still in place.
        CFragmentLibrary::Instance().m_substituents.clear();
    }

    // Returns the change mask of the pick: kChangeGroupEntities when a point was added, 0 when
    // nothing changed.
    uint64_t DoubleClick(const CEntity& entity)
    {
        CPickBufferBuilder builder;
        builder.Hit(entity, 5);
        return AddDoubleClickPick(m_geometry, builder.Buffer(), builder.Hits(), m_messages);
    }

    std::vector<CSuperCenter*> Points()
    {
        // Keeps the order of m_metas, so a point added later comes later. The pointers are
        // borrowed from the geometry and die with m_metas.clear().
        std::vector<CSuperCenter*> points;
        for (auto& pMeta : m_geometry.m_metas) {
            if (pMeta->IsClass(QV_SUPERCENTER))
                points.push_back(static_cast<CSuperCenter*>(pMeta.get()));
        }
        return points;
    }

    CBuilderStateScope m_state;
    CTempDir m_dir;
    CEnvironmentGuard m_support;
    CGeometry m_geometry;
    CMsgStack m_messages;
    CCenter* m_pCarbon = nullptr;
    CCenter* m_pOxygen = nullptr;
};

} // namespace

TEST_F(CSubstituentDoubleClickTest, AtomTypeFamiliesMarkTheAtomOnce)
{
    struct CCase
    {
        int family;
        const char* name;
    };
    for (const CCase& c : {CCase{10, "Sp\u00B2"}, CCase{11, "Sp\u00B3"}, CCase{12, "Arom"}}) {
        SCOPED_TRACE(c.family);
        CGeometry& g = m_geometry;
        for (auto& pAtom : g.m_atoms) {
            // A copy of the child list, because RemoveChild changes the list being walked. The
            // points are detached before the clear below destroys them.
            const std::vector<CEntity*> children = pAtom->Children().ToVector();
            for (CEntity* pChild : children) {
                if (pChild->IsClass(QV_SUPERCENTER))
                    pAtom->RemoveChild(pChild);
            }
        }
        g.m_metas.clear(); // the points of the previous family
        CFragmentLibrary::Instance().m_substituentFamily = c.family;
        // Without this reset the GetModified check could pass on a flag left by the setup or by
        // the previous family.
        g.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
        EXPECT_EQ(DoubleClick(*m_pCarbon), kChangeGroupEntities);
        EXPECT_NE(g.GetModified() & kChangeGroupEntities, 0u);
        ASSERT_EQ(Points().size(), 1u);
        CSuperCenter& point = *Points()[0];
        EXPECT_EQ(point.Atom(), m_pCarbon);
        EXPECT_EQ(point.NumberOfParents(), 1u);
        EXPECT_EQ(point.m_label, c.name);
        // rfind with position 0 can match only at the start, so this tests for a prefix; the rest
        // of the name tells two points of one family apart.
        EXPECT_EQ(point.m_name.rfind(c.name, 0), 0u) << point.m_name;
        // The family's own template keeps its point.
        EXPECT_EQ(CFragmentLibrary::Instance().m_substituents[c.family]->m_metas.size(), 1u);

        // A second double click on the marked atom adds nothing.
        EXPECT_EQ(DoubleClick(*m_pCarbon), 0u);
        EXPECT_EQ(Points().size(), 1u);
        // Another atom takes its own point.
        EXPECT_EQ(DoubleClick(*m_pOxygen), kChangeGroupEntities);
        ASSERT_EQ(Points().size(), 2u);
        EXPECT_NE(Points()[1]->m_name, Points()[0]->m_name);
    }
}

TEST_F(CSubstituentDoubleClickTest, OtherFamiliesAndBondsAddNoPoint)
{
    // Family 0 is the empty one, 1, 6 and 9 carry the labels R, LG and CustomC, and 13 is one past
    // the last loaded index, 12.
    for (const int family : {0, 1, 6, 9, 13}) {
        CFragmentLibrary::Instance().m_substituentFamily = family;
        EXPECT_EQ(DoubleClick(*m_pCarbon), 0u) << family;
    }
    // Family 11 does mark an atom, so the empty result here comes from the hit being a bond.
    CFragmentLibrary::Instance().m_substituentFamily = 11;
    DoubleClick(*m_geometry.m_links[0]);
    EXPECT_TRUE(Points().empty());
    // Without the families nothing is added either.
    CFragmentLibrary::Instance().m_substituents.clear();
    // Index 11 is still selected while the list is empty, so the lookup has to cope with an index
    // beyond its end.
    EXPECT_EQ(DoubleClick(*m_pCarbon), 0u);
    EXPECT_TRUE(Points().empty());
}
