#pragma once

#include <array>
#include <string>

class CSettingsStore;

constexpr int kRadiusCount = 112; // atomic numbers 0..111

// The per-element sphere radii (angstrom) of the space-filling and
// ball-and-spoke models.  One program-wide set, g_radiusSet, which the user
// edits in the preferences and the settings store keeps as "<ElementName>_radii"
// ("Carbon_radii", "Dummy_radii").
class RadiusSet
{
public:
    RadiusSet();

    // Copies the built-in defaults back; the name stays.
    void ResetRadii();

    // The radius of an element; atomic numbers outside 0..111 get the dummy
    // atom's radius.
    double Radius(int atomicNumber) const;
    // Ignores atomic numbers outside 0..111.
    void SetRadius(int atomicNumber, double radiusAngstrom);
    const std::array<double, kRadiusCount>& Radii() const { return m_radii; }

    // Equal when all 112 radii are equal; the name is not compared.
    bool operator==(const RadiusSet& other) const { return m_radii == other.m_radii; }
    bool operator!=(const RadiusSet& other) const { return !(*this == other); }

    // The built-in radius of an element, as Radius() for bad atomic numbers.
    static double DefaultRadius(int atomicNumber);

    std::string m_name;

private:
    std::array<double, kRadiusCount> m_radii{};
};

// The built-in radius of every element, angstrom, by atomic number 0..111.
const std::array<double, kRadiusCount>& DefaultElementRadii();

// The program-wide radius set, built during static initialisation.
extern RadiusSet g_radiusSet;

// Reads each element's radius from the key "<ElementName>_radii"; an absent value,
// or one that is not a positive finite number, leaves that radius unchanged.
void LoadRadiiSettings(const CSettingsStore& store, RadiusSet& radii);
// Writes each radius that differs from the built-in one under its key and
// removes the key of each radius that is back at the built-in value.
void SaveRadiiSettings(CSettingsStore& store, const RadiusSet& radii);
