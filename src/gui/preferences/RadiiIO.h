#pragma once

// Static entry points of the element radii on the program's settings store and
// the program-wide radius set (keys "<ElementName>_radii").
class CRadiiIO
{
public:
    CRadiiIO() = delete;
    // Reads every stored radius into g_radiusSet.  Always true.
    static bool Load();
    // Writes each radius that differs from its default and removes the key of
    // each one at its default; false when the store could not be written.
    [[nodiscard]] static bool Save();
};
