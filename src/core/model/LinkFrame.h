#pragma once

#include <cstdint>

// A bond's orientation frame: its own axis x (from atom A to atom B) and two
// axes across it, u (the offset direction of multiple-bond lines) and v (the
// plane normal).  Most bonds have the frame that follows from x alone
// (PlainSides), so x is kept inside and, on the heap, only what does not
// follow from it: v alone when u = x cross v (a frame turned into a
// neighbour's or a ring's plane), u alone when v = unit(u cross x) (a frame
// set from a reference normal), else both.  Every axis reads back with the
// very bits it was given, as the one computation that could rebuild it is
// checked against it before anything is left out.
class CLinkFrame
{
public:
    // How the frame is kept.
    enum class Kind : uint8_t
    {
        Plain,     // u and v follow from x
        Identity,  // u, v, x the x, y and z axes
        Turned,    // v kept, u = x cross v
        Reference, // u kept, v = unit(u cross x)
        Explicit,  // u and v kept
    };

    // The identity frame.
    CLinkFrame() = default;
    CLinkFrame(const CLinkFrame& other);
    CLinkFrame& operator=(const CLinkFrame& other);
    ~CLinkFrame() { FreeSides(); }

    // The axes across a unit axis x that follow from it alone: u = unit(x
    // cross z), or unit(x cross the x axis) where that is no direction, and
    // v = u cross x.
    static void PlainSides(const double x[3], double u[3], double v[3]);

    void SetIdentity();
    // The plain frame of the unit axis x.
    void SetPlain(const double x[3]);
    // Any frame: keeps no more than it needs to give these bits back.
    void Set(const double u[3], const double v[3], const double x[3]);

    // The three axes as they were given.
    void Axes(double u[3], double v[3], double x[3]) const;
    // The bond's axis as it was given.
    const double* Axis() const { return m_axis; }
    Kind GetKind() const { return static_cast<Kind>(m_sides & kKindBits); }

private:
    // The kept axes, one or two.
    static int KeptAxes(Kind kind);
    const double* Sides() const { return reinterpret_cast<const double*>(m_sides & ~kKindBits); }
    // Makes room for the axes the kind keeps (reusing the room held when it
    // is the same size) and marks the kind.
    double* KeepSides(Kind kind);
    void FreeSides();

    static constexpr uintptr_t kKindBits = 7;

    double m_axis[3] = {0.0, 0.0, 1.0};
    // The heap block of the kept axes with the kind in its low bits (heap
    // blocks of doubles are at least 8-byte aligned): one word for the many
    // bonds that keep none.
    uintptr_t m_sides = static_cast<uintptr_t>(Kind::Identity);
};
