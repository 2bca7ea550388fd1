/*
 * Holds one radius per atomic number, starting from a constant table, and carries changes to and
 * from the settings store. Reads outside the table fall back to slot 0 and writes outside it are
 * dropped. Only departures from the table are saved, so loading into a set that holds the defaults
 * brings the saved radii back.
 */
#include "core/model/RadiusSet.h"

#include "core/render/ColorTable.h"
#include "core/storage/SettingsStore.h"

#include <optional>

namespace {

// Indexed by atomic number, so the order is fixed: slot 6, carbon, is 1.92. Being constexpr, the
// table is ready before g_radiusSet is constructed from it.
constexpr std::array<double, kRadiusCount> kDefaultRadii = {
    0.5,    1.2,    1.17,   1.1025, 1.2348, 2,      1.92,   1.55,   // 0..7
    1.52,   1.5138, 1.4598, 1.3428, 1.359,  2.025,  2.1,    1.8657, // 8..15
    1.8153, 1.782,  1.7406, 1.7154, 1.5291, 1.4832, 1.4283, 1.4148, // 16..23
    1.3608, 1.332,  1.3104, 1.2924, 1.2753, 1.5723, 1.2438, 1.9719, // 24..31
    1.926,  1.9035, 1.8918, 1.8855, 1.863,  1.8513, 1.5291, 1.6389, // 32..39
    1.5057, 1.4058, 1.4238, 1.3734, 1.3491, 1.3338, 1.3041, 1.4166, // 40..47
    1.2816, 2.0079, 1.9764, 1.989,  2.0115, 2.025,  1.9818, 2.0331, // 48..55
    1.6668, 1.5849, 1.6002, 1.6227, 1.6092, 1.5957, 1.584,  1.5723, // 56..63
    1.5156, 1.5525, 1.5426, 1.5336, 1.5264, 1.5183, 1.5102, 1.638,  // 64..71
    1.4139, 1.4265, 1.3815, 1.3293, 1.404,  1.278,  1.2393, 1.4814, // 72..79
    1.2168, 1.9566, 1.9332, 1.9665, 2.1195, 2.1375, 2.1438, 2.205,  // 80..87
    1.6551, 1.5651, 1.5282, 1.5408, 1.5273, 1.5408, 1.5408, 1.5219, // 88..95
    1.4967, 1.5021, 1.4904, 1.485,  1.4787, 1.4733, 1.4616, 1.4562, // 96..103
    1.4,    1.4,    1.4,    1.3,    1.4,    1.3,    1.2,    1.5};   // 104..111

bool InRange(int atomicNumber)
{
    return atomicNumber >= 0 && atomicNumber < kRadiusCount;
}

// Loading and saving both build their keys here, so they agree as long as ElementName gives the
// same name.
std::string RadiusKey(int atomicNumber)
{
    return g_colorTable.ElementName(atomicNumber) + "_radii";
}

} // namespace

RadiusSet g_radiusSet;

const std::array<double, kRadiusCount>& DefaultElementRadii()
{
    return kDefaultRadii;
}

RadiusSet::RadiusSet() : m_name("Quorvat `02"), m_radii(kDefaultRadii) {}

void RadiusSet::ResetRadii()
{
    m_radii = kDefaultRadii;
}

double RadiusSet::Radius(int atomicNumber) const
{
    // The fallback is the current slot 0, which SetRadius can change; DefaultRadius(112) answers
    // the built-in 0.5 regardless.
    return m_radii[InRange(atomicNumber) ? atomicNumber : 0];
}

void RadiusSet::SetRadius(int atomicNumber, double radiusAngstrom)
{
    if (InRange(atomicNumber))
        m_radii[atomicNumber] = radiusAngstrom;
}

double RadiusSet::DefaultRadius(int atomicNumber)
{
    return kDefaultRadii[InRange(atomicNumber) ? atomicNumber : 0];
}

void LoadRadiiSettings(const CSettingsStore& store, RadiusSet& radii)
{
    for (int z = 0; z < kRadiusCount; ++z) {
        const std::optional<double> value = store.ReadDouble(RadiusKey(z));
        // A NaN fails this comparison too. Skipped elements keep what the set held before, not the
        // default, so call ResetRadii first for a clean start.
        if (value && *value > 0.0)
            radii.SetRadius(z, *value);
    }
}

void SaveRadiiSettings(CSettingsStore& store, const RadiusSet& radii)
{
    for (int z = 0; z < kRadiusCount; ++z) {
        // Exact comparison works because an unedited radius is a copy of the table's value. Carbon
        // at 1.92 loses its key, at 1.7 it is written. Without the removal, an old key would
        // override the default at the next load.
        if (radii.Radius(z) == RadiusSet::DefaultRadius(z))
            store.Remove(RadiusKey(z));
        else
            store.WriteDouble(RadiusKey(z), radii.Radius(z));
    }
}
