/*
 * Checks that RegisterGeometryComputations fills the shared table of geometry services, and that a
 * CGeometry asked through that table answers the same as the computations called directly. The
 * fixture swaps in an empty table first and puts the saved one back, so nothing registered here
 * reaches other tests. Expected codes follow CPKLibraryAvailable(), so the test holds with or
 * without that library.
 */
#include "core/compute/GeometryComputations.h"

#include "../model/GeometryFixture.h"
#include "core/compute/CFDPerception.h"
#include "core/compute/CPKLibrary.h"
#include "core/model/GeometryServices.h"

#include <gtest/gtest.h>

namespace {

// Starts from empty services and restores the program's afterwards.
class GeometryComputationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = GeometryServices();
        GeometryServices() = CGeometryServices{};
    }
    void TearDown() override { GeometryServices() = m_saved; }

    CGeometryServices m_saved;
};

} // namespace

TEST_F(GeometryComputationsTest, RegistrationFillsFeaturesAndTheCpkLibrary)
{
    // Bound as a reference, so the checks after the registration see the pointers it stores.
    const CGeometryServices& services = GeometryServices();
    EXPECT_EQ(services.perceiveFeatures, nullptr);
    EXPECT_EQ(services.cpkAvailable, nullptr);

    RegisterGeometryComputations();
    EXPECT_NE(services.perceiveFeatures, nullptr);
    EXPECT_EQ(services.cpkAvailable, &CPKLibraryAvailable);
    EXPECT_EQ(services.cpkVolumeArea, &CPKVolumeArea);
    EXPECT_EQ(services.writeSmiles, nullptr) << "the SMILES writer is the formats'";

    // The geometry answers what the libraries answer.
    CGeometry geometry;
    BuildToluene(geometry);
    // Perception needs the CPK areas: without the library it ends with its code.
    const int expected = CPKLibraryAvailable() ? 0 : CGeometry::kLibraryFailed;
    // Both counts start at -1, so they still agree if neither call writes one.
    int found = -1;
    EXPECT_EQ(geometry.PerceiveFeatures(&found), expected);
    CCFDPerception perception;
    CGeometry direct;
    BuildToluene(direct);
    int directFound = -1;
    EXPECT_EQ(PerceiveCFDs(perception, direct, &directFound), expected);
    EXPECT_EQ(found, directFound);
    double volume = 0.0;
    double area = 0.0;
    EXPECT_EQ(geometry.ComputeCPKVolumeArea(&volume, &area),
              CPKLibraryAvailable() ? 0 : CGeometry::kLibraryFailed);
}
