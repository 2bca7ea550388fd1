#pragma once

// A position or displacement of three doubles, in x, y, z order (atom
// positions of a vibrational mode, for example).
struct CVector
{
    CVector() = default;
    CVector(double xValue, double yValue, double zValue) : x(xValue), y(yValue), z(zValue) {}

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
