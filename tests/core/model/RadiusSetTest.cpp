/*
 * Checks a table of radii indexed by atomic number: its defaults, its reset, its handling of
 * numbers outside the table, and its trip through a settings store held in memory. Saving writes
 * only the radii that differ from the defaults, and loading leaves the default wherever the store
 * has no usable value, so the two depend on the same default table.
 */
#include "core/model/RadiusSet.h"

#include "core/render/ColorTable.h"
#include "core/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

TEST(RadiusSet, DefaultsAfterConstruction)
{
    const RadiusSet radii;
    EXPECT_EQ(radii.m_name, "Quorvat `02");
    const double cases[][2] = {{0, 0.5},    {1, 1.2},     {6, 1.92},   {7, 1.55},  {8, 1.52},
                               {9, 1.5138}, {26, 1.3104}, {53, 2.025}, {104, 1.4}, {111, 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(radii.Radius(static_cast<int>(c[0])), c[1]);
    }
    // The global set has not been changed from the defaults either.
    EXPECT_EQ(radii, g_radiusSet);
}

TEST(RadiusSet, DefaultElementRadiiIsTheTableEverySetStartsFrom)
{
    const std::array<double, kRadiusCount>& defaults = DefaultElementRadii();
    const double cases[][2] = {{0, 0.5},  {1, 1.2},  {2, 1.17}, {6, 1.92},
                               {7, 1.55}, {8, 1.52}, {111, 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(defaults[static_cast<size_t>(c[0])], c[1]);
    }
    const RadiusSet radii;
    for (int z = 0; z < kRadiusCount; ++z)
        EXPECT_EQ(radii.Radius(z), defaults[z]) << z;
}

TEST(RadiusSet, ResetRestoresEveryValueAndKeepsTheName)
{
    RadiusSet radii;
    for (int z = 0; z < kRadiusCount; ++z)
        radii.SetRadius(z, 3.0 + z);
    radii.m_name = "Edited";
    radii.ResetRadii();
    for (int z = 0; z < kRadiusCount; ++z) {
        SCOPED_TRACE(z);
        EXPECT_EQ(radii.Radius(z), RadiusSet::DefaultRadius(z));
    }
    // The sets are equal although one is named "Edited", so the comparison covers the radii and
    // leaves out the name.
    EXPECT_EQ(radii, RadiusSet());
    EXPECT_EQ(radii.m_name, "Edited");
}

TEST(RadiusSet, AtomicNumbersOutsideTheTableAreSafe)
{
    RadiusSet radii;
    // The last entry is 111, so 112 and -1 are the nearest numbers outside. Setting them does
    // nothing, and reading them gives 0.5, the radius of entry 0.
    radii.SetRadius(112, 9.0);
    radii.SetRadius(-1, 9.0);
    EXPECT_EQ(radii, RadiusSet());
    EXPECT_EQ(radii.Radius(112), 0.5);
    EXPECT_EQ(radii.Radius(-1), 0.5);
}

TEST(RadiusSet, SettingsRoundTripKeepsEveryValue)
{
    RadiusSet edited;
    // For z = 1 this is 0.192857..., so the exact comparison at the end holds only if the saved
    // text has enough digits to restore the same double. The 0.05 keeps entry 0 positive, as
    // loading refuses a radius that is not.
    for (int z = 0; z < kRadiusCount; ++z)
        edited.SetRadius(z, 0.05 + z / 7.0); // values without a short decimal form
    CMemorySettingsStore store;
    SaveRadiiSettings(store, edited);
    // Every value differs from its default, so none is left out.
    EXPECT_EQ(store.Values().size(), static_cast<size_t>(kRadiusCount));
    EXPECT_EQ(store.Values().count("Carbon_radii"), 1u);
    EXPECT_EQ(store.Values().count("Dummy_radii"), 1u);

    // Starts from the defaults, so any value that was not saved and loaded shows up as a
    // difference.
    RadiusSet loaded;
    LoadRadiiSettings(store, loaded);
    EXPECT_EQ(loaded, edited);
}

TEST(RadiusSet, AbsentOrBadValuesLeaveTheDefault)
{
    CMemorySettingsStore store;
    // The only entry here that loads. Keys are made of the element's name and "_radii".
    store.SetValue("Carbon_radii", "1.7");
    store.SetValue("Nitrogen_radii", "1,6"); // decimal comma: not a number here
    store.SetValue("Oxygen_radii", "-1");    // a radius must be positive
    store.SetValue("Hydrogen_radii", "nan");
    store.SetValue("Iron_radii", "1.5x");
    store.SetValue("Cl_radii", "2.5"); // the symbol is not the key
    RadiusSet radii;
    LoadRadiiSettings(store, radii);
    EXPECT_EQ(radii.Radius(6), 1.7);
    EXPECT_EQ(radii.Radius(7), 1.55);
    EXPECT_EQ(radii.Radius(8), 1.52);
    EXPECT_EQ(radii.Radius(1), 1.2);
    EXPECT_EQ(radii.Radius(26), 1.3104);
    EXPECT_EQ(radii.Radius(17), 1.782);
}

TEST(RadiusSet, OnlyChangedRadiiAreSavedAndARestoredOneIsRemoved)
{
    CMemorySettingsStore store;
    RadiusSet radii;
    radii.SetRadius(6, 1.9);
    SaveRadiiSettings(store, radii);
    const std::map<std::string, std::string> carbonOnly = {{"Carbon_radii", "1.9"}};
    EXPECT_EQ(store.Values(), carbonOnly);

    radii.SetRadius(6, 1.92); // carbon's built-in radius
    // Saving must delete the stored key and not merely skip it, or the next load would bring back
    // 1.9.
    SaveRadiiSettings(store, radii);
    EXPECT_TRUE(store.Values().empty());
}
