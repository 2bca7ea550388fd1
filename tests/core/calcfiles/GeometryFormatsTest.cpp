/*
 * Checks that registering the formats fills the table of services through which a geometry writes
 * its SMILES, input text and stored form. The fixture empties that shared table before a test and
 * puts it back afterwards.
 */
#include "core/calcfiles/GeometryFormats.h"

#include "../model/GeometryFixture.h"
#include "core/model/GeometryServices.h"
#include "core/smiles/SmilesWriter.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Starts from empty services and restores the program's afterwards.
class GeometryFormatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The copy has to be taken before the table is cleared, since TearDown has nothing else to
        // restore from.
        m_saved = GeometryServices();
        GeometryServices() = CGeometryServices{};
    }
    void TearDown() override { GeometryServices() = m_saved; }

    CGeometryServices m_saved;
};

} // namespace

TEST_F(GeometryFormatsTest, RegistrationGivesTheGeometryItsSmilesAndStoredForms)
{
    CGeometry before;
    BuildToluene(before);
    std::string smiles = "stale";
    // The return value is 0 with and without a writer, so only the text tells the two apart; the
    // stale content must be cleared.
    EXPECT_EQ(before.GetSmiles(smiles), 0);
    EXPECT_EQ(smiles, "") << "no writer before the registration";

    RegisterGeometryFormats();
    RegisterGeometryFormats(); // a second call changes nothing
    CGeometry geometry;
    BuildToluene(geometry);
    std::string expected;
    std::string arrows;
    CSmilesWriter().WriteSmiles(geometry, expected, arrows);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(geometry.GetSmiles(smiles), 0);
    EXPECT_EQ(smiles, expected);

    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(geometry.WriteInputText(stream, "Toluene"));
    EXPECT_TRUE(geometry.WriteToStream(stream));
    const CGeometryServices& services = GeometryServices();
    EXPECT_NE(services.readStructure, nullptr);
    EXPECT_NE(services.reloadArchive, nullptr);
    // Registration leaves this slot as SetUp cleared it.
    EXPECT_EQ(services.perceiveFeatures, nullptr) << "features are the computation area's";
}
