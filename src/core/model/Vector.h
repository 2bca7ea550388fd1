#pragma once

// A position or displacement of three doubles, in x, y, z order (atom
// positions of a vibrational mode, for example).
struct CVector
{
    CVector() = default;
    CVector(double xValue, double yValue, double zValue) : x(xValue), y(yValue), z(zValue) {}

    void Set(double xValue, double yValue, double zValue)
    {
        x = xValue;
        y = yValue;
        z = zValue;
    }
    // Ordered by x, then y, then z.
    bool operator<(const CVector& other) const
    {
        if (x != other.x)
            return x < other.x;
        if (y != other.y)
            return y < other.y;
        return z < other.z;
    }
    // Components 0, 1 and 2; any other index is an internal error.
    double& operator[](int index);
    double operator[](int index) const;

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
