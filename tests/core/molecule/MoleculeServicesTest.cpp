/*
 * Checks that the table of geometry services is filled at start-up, and that registering again
 * fills it after it has been emptied.
 */
#include "core/molecule/Molecule.h"

#include "core/compute/CPKLibrary.h"
#include "core/model/GeometryServices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void ExpectFilled(const CGeometryServices& services)
{
    EXPECT_NE(services.writeSmiles, nullptr);
    EXPECT_NE(services.readStructure, nullptr);
    EXPECT_NE(services.reloadArchive, nullptr);
    EXPECT_NE(services.writeInputText, nullptr);
    EXPECT_NE(services.writeRecords, nullptr);
    EXPECT_NE(services.perceiveFeatures, nullptr);
    EXPECT_EQ(services.cpkAvailable, &CPKLibraryAvailable);
    EXPECT_EQ(services.cpkVolumeArea, &CPKVolumeArea);
}

} // namespace

TEST(RegisterGeometryServices, AProgramWithMoleculesHasThemFromStartUp)
{
    ExpectFilled(GeometryServices());
    CGeometry geometry;
    geometry.AddNamedAtom("O1", 8, 4, 0, 0.0, 0.0, 0.0);
    // Getting a SMILES back shows that the registered writer works and is not merely present.
    std::string smiles;
    EXPECT_EQ(geometry.GetSmiles(smiles), 0);
    EXPECT_FALSE(smiles.empty());
}

TEST(RegisterGeometryServices, FillsEmptyServices)
{
    // The table is shared by the whole program, so it is saved and put back for later tests.
    const CGeometryServices saved = GeometryServices();
    GeometryServices() = CGeometryServices{};
    RegisterGeometryServices();
    ExpectFilled(GeometryServices());
    GeometryServices() = saved;
}
