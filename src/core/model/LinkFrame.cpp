/*
 * Stores a frame in as little memory as will give its axes back bit for bit. Set tries the forms
 * that need no heap first, then those that keep one axis, then both; Axes undoes the choice
 * through the same helpers. Set and Axes must go on sharing PlainSides, TurnedU and ReferenceV,
 * since a difference in rounding between them would return other bits. The kind and the block's
 * address share m_sides, and each frame owns its block.
 */
#include "core/model/LinkFrame.h"

#include "util/VectorKernels.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr double kXAxis[3] = {1.0, 0.0, 0.0};
constexpr double kYAxis[3] = {0.0, 1.0, 0.0};
constexpr double kZAxis[3] = {0.0, 0.0, 1.0};

// Bit for bit: -0.0 is not 0.0, and a NaN is the same NaN.
bool SameBits(const double a[3], const double b[3])
{
    return std::memcmp(a, b, 3 * sizeof(double)) == 0;
}

void Copy3(const double from[3], double to[3])
{
    std::copy(from, from + 3, to);
}

// The two rebuilt axes of the kinds that keep one.
void TurnedU(const double x[3], const double v[3], double u[3])
{
    crossProduct3d(x, v, u);
}

void ReferenceV(const double x[3], const double u[3], double v[3])
{
    crossProduct3d(u, x, v);
    normalizeVector3d(v);
}

} // namespace

// The kind rides in the low bits of a heap block's address.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 8);

// The member initialisers have already made this an identity frame without a block, so the
// assignment has a valid state to release.
CLinkFrame::CLinkFrame(const CLinkFrame& other)
{
    *this = other;
}

CLinkFrame& CLinkFrame::operator=(const CLinkFrame& other)
{
    if (this == &other)
        return *this;
    Copy3(other.m_axis, m_axis);
    const Kind kind = other.GetKind();
    if (KeptAxes(kind) == 0) {
        FreeSides();
        m_sides = static_cast<uintptr_t>(kind);
        return *this;
    }
    const double* pFrom = other.Sides();
    // A block of its own, so that each destructor frees only its own frame's memory.
    double* pTo = KeepSides(kind);
    std::copy(pFrom, pFrom + 3 * KeptAxes(kind), pTo);
    return *this;
}

void CLinkFrame::PlainSides(const double x[3], double u[3], double v[3])
{
    CrossProduct3(x, kZAxis, u);
    // With x along z the first cross product has no length. For x = (0, 0, 1) the second try gives
    // u = (0, 1, 0) and v = (1, 0, 0), the identity frame's u and v swapped, which is why Identity
    // is a separate kind.
    if (!normalizeVector3dOfLength(u, VectorLength3(u))) {
        crossProduct3d(x, kXAxis, u);
        normalizeVector3d(u);
    }
    CrossProduct3(u, x, v);
}

void CLinkFrame::SetIdentity()
{
    FreeSides();
    Copy3(kZAxis, m_axis);
    m_sides = static_cast<uintptr_t>(Kind::Identity);
}

void CLinkFrame::SetPlain(const double x[3])
{
    FreeSides();
    Copy3(x, m_axis);
    m_sides = static_cast<uintptr_t>(Kind::Plain);
}

void CLinkFrame::Set(const double u[3], const double v[3], const double x[3])
{
    if (SameBits(x, kZAxis) && SameBits(u, kXAxis) && SameBits(v, kYAxis)) {
        SetIdentity();
        return;
    }
    double plainU[3];
    double plainV[3];
    PlainSides(x, plainU, plainV);
    if (SameBits(u, plainU) && SameBits(v, plainV)) {
        SetPlain(x);
        return;
    }
    Copy3(x, m_axis);
    double rebuilt[3];
    TurnedU(x, v, rebuilt);
    if (SameBits(u, rebuilt)) {
        Copy3(v, KeepSides(Kind::Turned));
        return;
    }
    ReferenceV(x, u, rebuilt);
    if (SameBits(v, rebuilt)) {
        Copy3(u, KeepSides(Kind::Reference));
        return;
    }
    double* pSides = KeepSides(Kind::Explicit);
    Copy3(u, pSides);
    Copy3(v, pSides + 3);
}

void CLinkFrame::Axes(double u[3], double v[3], double x[3]) const
{
    Copy3(m_axis, x);
    switch (GetKind()) {
    case Kind::Plain:
        PlainSides(m_axis, u, v);
        return;
    case Kind::Identity:
        Copy3(kXAxis, u);
        Copy3(kYAxis, v);
        return;
    case Kind::Turned:
        Copy3(Sides(), v);
        TurnedU(m_axis, v, u);
        return;
    case Kind::Reference:
        Copy3(Sides(), u);
        ReferenceV(m_axis, u, v);
        return;
    case Kind::Explicit:
        Copy3(Sides(), u);
        Copy3(Sides() + 3, v);
        return;
    }
}

int CLinkFrame::KeptAxes(Kind kind)
{
    switch (kind) {
    case Kind::Turned:
    case Kind::Reference:
        return 1;
    case Kind::Explicit:
        return 2;
    default:
        return 0;
    }
}

double* CLinkFrame::KeepSides(Kind kind)
{
    double* pSides = const_cast<double*>(Sides());
    // Sizes are compared, not kinds: Turned to Reference reuses the three doubles, Explicit to
    // Turned exchanges six for three. The caller must then fill the block.
    if (pSides == nullptr || KeptAxes(GetKind()) != KeptAxes(kind)) {
        FreeSides();
        pSides = new double[3 * KeptAxes(kind)];
    }
    m_sides = reinterpret_cast<uintptr_t>(pSides) | static_cast<uintptr_t>(kind);
    return pSides;
}

void CLinkFrame::FreeSides()
{
    // Deleting null does nothing, which covers the kinds without a block. The kind bits survive,
    // so a caller that goes on using the frame has to write m_sides next.
    delete[] Sides();
    m_sides &= kKindBits;
}
