#include "core/model/LinkFrame.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "util/VectorMath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Vector = std::array<double, 3>;
using Kind = CLinkFrame::Kind;

struct CAxes
{
    Vector u;
    Vector v;
    Vector x;
};

// The axes a kind keeps on the heap.
int Room(Kind kind)
{
    switch (kind) {
    case Kind::Plain:
    case Kind::Identity:
        return 0;
    case Kind::Turned:
    case Kind::Reference:
        return 1;
    case Kind::Explicit:
        return 2;
    }
    return 3;
}

bool SameBits(const Vector& a, const Vector& b)
{
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

bool SameBits(const CAxes& a, const CAxes& b)
{
    return SameBits(a.u, b.u) && SameBits(a.v, b.v) && SameBits(a.x, b.x);
}

CAxes AxesOf(const CLinkFrame& frame)
{
    CAxes axes;
    frame.Axes(axes.u.data(), axes.v.data(), axes.x.data());
    return axes;
}

Vector Unit(Vector v)
{
    normalizeVector3d(v.data());
    return v;
}

Vector Cross(const Vector& a, const Vector& b)
{
    Vector out;
    crossProduct3d(a.data(), b.data(), out.data());
    return out;
}

Vector NextAfter(Vector v)
{
    v[2] = std::nextafter(v[2], 2.0);
    return v;
}

// The frames a bond gets: the one that follows from its axis, one turned
// into a plane (u = x cross v), one from a reference normal (v = unit(u
// cross x)), any other; and each with a last bit off, which must still read
// back as given.
struct CFrameCase
{
    std::string what;
    CAxes axes;
    Kind kind;
};

void AddFramesAlong(const Vector& x, const Vector& other, const std::string& where,
                    std::vector<CFrameCase>& cases)
{
    CAxes plain{{}, {}, x};
    CLinkFrame::PlainSides(x.data(), plain.u.data(), plain.v.data());
    const Vector v = Unit(Cross(other, x));
    const CAxes turned{Cross(x, v), v, x};
    const Vector u = Unit(Cross(x, other));
    const CAxes reference{u, Unit(Cross(u, x)), x};
    const CAxes any{Unit(other), Unit(Cross(other, other == x ? v : x)), x};
    cases.push_back({where + ": plain", plain, Kind::Plain});
    cases.push_back({where + ": turned", turned, Kind::Turned});
    cases.push_back({where + ": reference", reference, Kind::Reference});
    cases.push_back({where + ": any", any, Kind::Explicit});
    cases.push_back({where + ": plain, u a bit off", {NextAfter(plain.u), plain.v, x}, Kind::Explicit});
    cases.push_back({where + ": turned, u a bit off", {NextAfter(turned.u), v, x}, Kind::Explicit});
    cases.push_back(
        {where + ": reference, v a bit off", {u, NextAfter(reference.v), x}, Kind::Explicit});
}

std::vector<CFrameCase> FrameCases()
{
    std::vector<CFrameCase> cases;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    cases.push_back({"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, Kind::Identity});
    cases.push_back({"identity but -0", {{1, -0.0, 0}, {0, 1, 0}, {0, 0, 1}}, Kind::Explicit});
    cases.push_back({"the drawing tests' frame", {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, Kind::Explicit});
    cases.push_back({"zeros", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, Kind::Explicit});
    // Along z the plain frame takes its fallback axis.
    AddFramesAlong({0, 0, 1}, {1, 0.5, 0}, "along z", cases);
    AddFramesAlong({0, 0, -1}, {0, 1, 0}, "along -z", cases);
    AddFramesAlong(Unit({-0.0, 1e-13, 1}), {1, 0, 0}, "a hair off z", cases);
    AddFramesAlong(Unit({1, 1, 1}), {0, 0, 1}, "diagonal", cases);
    std::mt19937_64 random(121);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 40; ++i) {
        const Vector x = Unit({unit(random), unit(random), unit(random)});
        AddFramesAlong(x, {unit(random), unit(random), unit(random)}, "random " + std::to_string(i),
                       cases);
    }
    // Whatever a failed normalisation left: kept as it is.
    for (const CAxes& odd : {CAxes{{nan, 0, 0}, {0, nan, 0}, {nan, nan, nan}},
                             CAxes{{inf, 0, 0}, {0, -inf, 0}, {inf, 0, 1}}}) {
        CAxes plain{{}, {}, odd.x};
        CLinkFrame::PlainSides(odd.x.data(), plain.u.data(), plain.v.data());
        cases.push_back({"not finite, plain", plain, Kind::Plain});
        cases.push_back({"not finite, any", odd, Kind::Explicit});
    }
    return cases;
}

} // namespace

// Whatever frame a bond is given, it reads back bit for bit, and frames
// that follow from less keep only that.
TEST(CLinkFrame, EveryFrameReadsBackBitForBitKeepingNoMoreThanItNeeds)
{
    for (const CFrameCase& c : FrameCases()) {
        SCOPED_TRACE(c.what);
        CLinkFrame frame;
        frame.Set(c.axes.u.data(), c.axes.v.data(), c.axes.x.data());
        EXPECT_TRUE(SameBits(AxesOf(frame), c.axes));
        // A frame may by chance follow from less than it was made for.
        EXPECT_LE(Room(frame.GetKind()), Room(c.kind));
        if (Room(c.kind) == 0)
            EXPECT_EQ(frame.GetKind(), c.kind);
        EXPECT_TRUE(SameBits(Vector{frame.Axis()[0], frame.Axis()[1], frame.Axis()[2]}, c.axes.x));
    }
}

// One frame after another, each kind after each, as a bond moving through
// a minimisation goes: the room kept follows (no leak, no stale axis), and
// copies are whole and their own.
TEST(CLinkFrame, FramesReplaceAndCopyEachOtherWhole)
{
    const std::vector<CFrameCase> cases = FrameCases();
    const std::size_t kinds = 16; // the identity, its neighbours and two axes of each kind
    CLinkFrame frame;
    for (std::size_t i = 0; i < kinds; ++i) {
        for (std::size_t j = 0; j < kinds; ++j) {
            SCOPED_TRACE(cases[i].what + " then " + cases[j].what);
            const CAxes& first = cases[i].axes;
            const CAxes& second = cases[j].axes;
            frame.Set(first.u.data(), first.v.data(), first.x.data());
            const Kind firstKind = frame.GetKind();
            auto pCopy = std::make_unique<CLinkFrame>(frame);
            frame.Set(second.u.data(), second.v.data(), second.x.data());
            EXPECT_TRUE(SameBits(AxesOf(frame), second));
            EXPECT_TRUE(SameBits(AxesOf(*pCopy), first));
            CLinkFrame assigned;
            assigned = *pCopy;
            pCopy.reset();
            EXPECT_TRUE(SameBits(AxesOf(assigned), first));
            EXPECT_EQ(assigned.GetKind(), firstKind);
            assigned = frame;
            EXPECT_TRUE(SameBits(AxesOf(assigned), second));
            const CLinkFrame& same = assigned;
            assigned = same;
            EXPECT_TRUE(SameBits(AxesOf(assigned), second));
        }
    }
    frame.SetIdentity();
    EXPECT_EQ(frame.GetKind(), Kind::Identity);
    EXPECT_TRUE(SameBits(AxesOf(frame), CAxes{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
}

namespace {

// Two atoms and the bond between them; more atoms where a case needs them.
struct CBondScene
{
    std::vector<std::unique_ptr<CCenter>> atoms;
    std::vector<std::unique_ptr<CLink>> bonds;

    CCenter* Atom(int element, double x, double y, double z, int hybrid)
    {
        atoms.push_back(
            std::make_unique<CCenter>("", element, hybrid, 0, 0, 1, 0, -1, x, y, z));
        return atoms.back().get();
    }
    CLink* Bond(CCenter* pA, CCenter* pB, int type)
    {
        bonds.push_back(std::make_unique<CLink>("", pA, pB, type, -1));
        return bonds.back().get();
    }
};

} // namespace

// The frames bonds get are kept in the least room: single bonds by their
// axis alone, refined bonds by one axis more, and each reads back the same
// in a copy.
TEST(CLinkFrame, BondsKeepTheirUsualFramesInTheLeastRoom)
{
    struct CCase
    {
        const char* what;
        int type;
        bool neighbour; // a substituent at a trigonal A
        bool reference; // framed from a reference normal
        double length;
        Kind kind;
    };
    const CCase cases[] = {
        {"single", CLink::kSingle, false, false, 1.5, Kind::Plain},
        {"generic", CLink::kGeneric, true, false, 1.5, Kind::Plain},
        {"double, no neighbour", CLink::kDouble, false, false, 1.3, Kind::Plain},
        {"double in its neighbour's plane", CLink::kDouble, true, false, 1.3, Kind::Turned},
        {"aromatic in its neighbour's plane", CLink::kAromatic, true, false, 1.4, Kind::Turned},
        {"from a reference normal", CLink::kSingle, false, true, 1.5, Kind::Reference},
        {"no length", CLink::kDouble, true, false, 0.0, Kind::Identity},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CBondScene scene;
        CCenter* pA = scene.Atom(6, 0.1, 0.2, 0.3, 3);
        CCenter* pB = scene.Atom(8, 0.1 + c.length * 0.6, 0.2 + c.length * 0.8, 0.3, 3);
        if (c.neighbour)
            scene.Bond(pA, scene.Atom(1, -0.9, 0.5, 0.7, 1), CLink::kSingle);
        CLink* pBond = scene.Bond(pA, pB, c.type);
        pBond->UpdateFrame();
        if (c.reference) {
            const double normal[3] = {0.2, -0.1, 1.0};
            pBond->SetFrameReference(normal);
        }
        EXPECT_EQ(Room(pBond->FrameKind()), Room(c.kind));
        if (Room(c.kind) == 0)
            EXPECT_EQ(pBond->FrameKind(), c.kind);
        const std::array<double, 16> frame = pBond->Frame();
        const CLink copy(*pBond);
        EXPECT_EQ(std::memcmp(copy.Frame().data(), frame.data(), sizeof frame), 0);
        EXPECT_EQ(copy.FrameKind(), c.kind);
    }
}
