// Built with NDEBUG defined: the model's and the builder's internal checks
// must still stop the program in a release build.
#include "core/model/AdjustUnfilledValence.h"
#include "core/model/Center.h"
#include "core/model/Entity.h"
#include "core/model/FloatVector.h"
#include "core/model/Fraction.h"
#include "core/model/Link.h"
#include "core/model/Mode.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>

#ifndef NDEBUG
#error "these checks must be built as in a release build"
#endif

namespace {

// Marked QV_PLANE, so a link that gets it as a parent holds something that is not an atom, which
// the bond checks must catch.
class CPlainEntity : public CEntity
{
public:
    CPlainEntity() : CEntity("e", 0) { m_class = QV_PLANE; }
};

// Only x can vary. It goes to the constructor unchanged, so a NaN reaches the check on cx there.
std::unique_ptr<CCenter> MakeAtom(double x = 0.0)
{
    return std::make_unique<CCenter>("C1", 6, 4, 0, 0, 1, 0, -1, x, 0.0, 0.0);
}

} // namespace

// EXPECT_DEATH runs its statement in a child process and matches the error output against a
// regular expression, hence the escaped brackets. The digits pattern lets the checks move to other
// lines of their sources.
TEST(CFractionReleaseDeathTest, ZeroDenominatorStops)
{
    EXPECT_DEATH(CFraction(1, 0),
                 "VUZovu/Fraction:[0-9]+: failed assertion `m_fraction\\[1\\] != 0'");
    EXPECT_DEATH((void)CFraction(3).DivRemainder(0),
                 "VUZovu/Fraction:[0-9]+: failed assertion `k != 0'");
}

TEST(CFractionReleaseDeathTest, ResultBeyond32BitsStops)
{
    // The pattern ends before the argument, so it matches whichever value fails to fit.
    const char* kMessage = "VUZovu/Fraction:[0-9]+: failed assertion `FitsInt32";
    // 1/2147483647 + 1/2147483646 = 4294967293/4611686009837453314 after reduction.
    EXPECT_DEATH((void)(CFraction(1, INT_MAX) + CFraction(1, INT_MAX - 1)), kMessage);
    // The numerator here is just -1; the product of the two denominators is what exceeds 32 bits.
    EXPECT_DEATH((void)(CFraction(1, INT_MAX) - CFraction(1, INT_MAX - 1)), kMessage);
    // The sign moves to the numerator: -(-2147483648) does not fit.
    EXPECT_DEATH(CFraction(INT_MIN, -1), kMessage);
    // INT_MAX itself fits, so this line must pass; the increment to 2147483648 must not.
    CFraction big(INT_MAX);
    EXPECT_DEATH(++big, kMessage);
    // The two numbers share no factor, so the result would be their product, 4295229443.
    EXPECT_DEATH((void)CFraction::Lcm(65537, 65539), kMessage);
    // The divisor would be 2147483648, one more than INT_MAX.
    EXPECT_DEATH((void)CFraction::Gcd(INT_MIN, INT_MIN), kMessage);
}

TEST(CEntityReleaseDeathTest, MisuseStops)
{
    // One entity serves all the statements: each runs in its own child process, so it stays
    // unchanged here, without parents.
    CPlainEntity entity;
    EXPECT_DEATH(entity.SetX(std::nan("")),
                 "VUZovu/Entity:[0-9]+: failed assertion `!_isnan\\(x\\)'");
    EXPECT_DEATH(entity.SetY(std::nan("")),
                 "VUZovu/Entity:[0-9]+: failed assertion `!_isnan\\(y\\)'");
    EXPECT_DEATH(entity.SetZ(std::nan("")),
                 "VUZovu/Entity:[0-9]+: failed assertion `!_isnan\\(z\\)'");
    EXPECT_DEATH(entity.SetModel(0x40000000),
                 "VUZovu/Entity:[0-9]+: failed assertion `\\(model & SET_MODELMASK\\) == model'");
    EXPECT_DEATH(entity.Draw(0, 0), "VUZovu/Entity:[0-9]+: failed assertion `false'");
    EXPECT_DEATH((void)entity.FirstParent(),
                 "VUZovu/Entity:[0-9]+: failed assertion `m_parents.size\\(\\) > 0'");
    EXPECT_DEATH(entity.AddChild(nullptr), "VUZovu/Entity:[0-9]+: failed assertion `pChild'");
}

TEST(CCenterReleaseDeathTest, MisuseStops)
{
    EXPECT_DEATH(MakeAtom(std::nan("")),
                 "VUZovu/Center:[0-9]+: failed assertion `!_isnan\\(cx\\)'");
    auto pAtom = MakeAtom();
    EXPECT_DEATH((void)pAtom->AlignSelection(2), "VUZovu/Center:[0-9]+: failed assertion `0'");
}

TEST(CLinkReleaseDeathTest, BondWithoutTwoAtomsStops)
{
    auto pA = MakeAtom();
    auto pB = MakeAtom(1.5);
    CPlainEntity plane;
    CLink toPlane("", pA.get(), pB.get(), 1, -1);
    // Leaves the link with one parent, so the count check fails before any parent's class matters.
    toPlane.RemoveParent(pB.get());
    EXPECT_DEATH((void)toPlane.IsFreeValenceLink(),
                 "VUZovu/Link:[0-9]+: failed assertion `NumberOfParents\\(\\) == 2'");
    // The plane becomes the second parent: the count is 2 again, and the class check on
    // m_parents[1] is the one that fails.
    plane.AddChild(&toPlane);
    EXPECT_DEATH((void)toPlane.IsFreeValenceLink(),
                 "VUZovu/Link:[0-9]+: failed assertion `m_parents\\[1\\]->m_class == QV_ATOM'");
    CreatedEntities created;
    EXPECT_DEATH(toPlane.Delete(created),
                 "VUZovu/Link:[0-9]+: failed assertion `m_parents\\[1\\]->m_class == QV_ATOM'");
}

TEST(AdjustUnfilledValenceReleaseDeathTest, SameAtomAtBothEndsStops)
{
    auto pA = MakeAtom();
    // The link itself may be built with one atom at both ends; the stop comes only when the
    // valence is adjusted.
    CLink loop("", pA.get(), pA.get(), 1, -1);
    EXPECT_DEATH(AdjustUnfilledValence(&loop, nullptr, 0.0),
                 "VUZovu/AdjustUnfilledValence:[0-9]+: failed assertion `atomA != atomB'");
}

TEST(CModeListReleaseDeathTest, IndexBeyondTheListStops)
{
    CModeList modes;
    // One mode takes index 0, so index 1 equals the size: the smallest index that must be refused.
    modes.Add("Equilibrium", "");
    EXPECT_DEATH((void)modes.Name(1),
                 "VUZovu/Mode:[0-9]+: failed assertion `index < m_modes.size\\(\\)'");
    EXPECT_DEATH(modes.SetFrequency(1, 100.0),
                 "VUZovu/Mode:[0-9]+: failed assertion `index < m_modes.size\\(\\)'");
}

TEST(FloatVectorReleaseDeathTest, HashStops)
{
    EXPECT_DEATH((void)FloatVector(1.0f, 2.0f, 3.0f).Hash(),
                 "VUZovu/FloatVector:[0-9]+: failed assertion `false'");
    EXPECT_DEATH((void)BoxVector(1.5f, 2.5f, 3.5f).Hash(),
                 "VUZovu/BoxVector:[0-9]+: failed assertion `false'");
}
