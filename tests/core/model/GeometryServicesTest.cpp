/*
 * Checks that the geometry passes work such as SMILES, feature perception, CPK areas, reading and
 * writing on to functions registered in one program-wide CGeometryServices object. With nothing
 * registered the calls must fail softly and leave cleared outputs. With fakes registered the
 * geometry must hand back their results, and a shared call count shows that each was reached once.
 * As the services are global, the fixture saves, empties and restores them around each test.
 */
#include "core/model/GeometryServices.h"

#include "GeometryFixture.h"
#include "core/model/Center.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test starts from empty services and leaves the program's services as
// it found them.
class GeometryServicesTest : public ::testing::Test
{
protected:
    // The copy has to be taken before the reset, or TearDown would put back empty services.
    void SetUp() override
    {
        m_saved = GeometryServices();
        GeometryServices() = CGeometryServices{};
        BuildToluene(m_geometry);
    }
    void TearDown() override { GeometryServices() = m_saved; }

    CGeometryServices m_saved;
    CGeometry m_geometry;
};

// Shared by the fakes and never reset by the fixture, so a test that reads it must zero it first.
int g_calls = 0;

void FakeSmiles(CGeometry&, std::string& smiles, std::string& arrows)
{
    ++g_calls;
    smiles = "Cc1ccccc1";
    arrows.clear();
}

int FakeFeatures(CGeometry&, int* pOut)
{
    ++g_calls;
    *pOut = 2;
    return 0;
}

// Does not count itself, as it is a query and not one of the five services totalled below.
bool FakeCpkAvailable()
{
    return true;
}

// Each atom's area equals its index, so a result stored on the wrong atom would show: atom 3 must
// end with 3.0.
bool FakeCpk(int atomCount, const double*, const int32_t*, double* pVolume, double* pArea,
             double* pAtomAreas)
{
    ++g_calls;
    *pVolume = 100.0;
    *pArea = 50.0;
    for (int i = 0; i < atomCount; ++i)
        pAtomAreas[i] = i;
    return true;
}

bool FakeRecords(CGeometry&, CStream& stream)
{
    ++g_calls;
    return stream.Write("R", 1);
}

bool FakeInput(CGeometry&, CStream& stream, const std::string& title)
{
    ++g_calls;
    return stream.Write(title.data(), static_cast<uint32_t>(title.size()));
}

} // namespace

TEST_F(GeometryServicesTest, WithoutServicesTheGeometryHasNoAreaResults)
{
    // The outputs start with stale values to prove that they are overwritten even when no service
    // answers.
    std::string smiles = "stale";
    EXPECT_EQ(m_geometry.GetSmiles(smiles), 0);
    EXPECT_EQ(smiles, "");

    int found = -1;
    EXPECT_EQ(m_geometry.PerceiveFeatures(&found), 0);
    EXPECT_EQ(found, 0);

    double volume = -1.0;
    double area = -1.0;
    EXPECT_EQ(m_geometry.ComputeCPKVolumeArea(&volume, &area), CGeometry::kLibraryFailed);
    EXPECT_EQ(volume, 0.0);
    EXPECT_EQ(area, 0.0);

    // The stream is really open, so the refusals below come from the missing services and not from
    // the stream.
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    EXPECT_FALSE(m_geometry.WriteInputText(stream, "Toluene"));
    EXPECT_FALSE(m_geometry.WriteToStream(stream));
    EXPECT_FALSE(m_geometry.WriteDatabaseForm(stream));
    CMsgStack messages;
    EXPECT_EQ(m_geometry.Read(nullptr, nullptr, &messages), 0);
}

TEST_F(GeometryServicesTest, RegisteredServicesServeTheGeometry)
{
    CGeometryServices& services = GeometryServices();
    services.writeSmiles = FakeSmiles;
    services.perceiveFeatures = FakeFeatures;
    services.cpkAvailable = FakeCpkAvailable;
    services.cpkVolumeArea = FakeCpk;
    services.writeRecords = FakeRecords;
    services.writeInputText = FakeInput;
    g_calls = 0;

    std::string smiles;
    EXPECT_EQ(m_geometry.GetSmiles(smiles), 0);
    EXPECT_EQ(smiles, "Cc1ccccc1");

    int found = 0;
    EXPECT_EQ(m_geometry.PerceiveFeatures(&found), 0);
    EXPECT_EQ(found, 2);

    double volume = 0.0;
    double area = 0.0;
    EXPECT_EQ(m_geometry.ComputeCPKVolumeArea(&volume, &area), 0);
    EXPECT_EQ(volume, 100.0);
    EXPECT_EQ(area, 50.0);
    EXPECT_EQ(m_geometry.m_atoms[3]->Extras().m_cpkValue, 3.0);

    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(m_geometry.WriteInputText(stream, "Toluene"));
    EXPECT_TRUE(m_geometry.WriteToStream(stream));
    // One call each for SMILES, features, CPK, input text and records.
    EXPECT_EQ(g_calls, 5);
}

TEST_F(GeometryServicesTest, ReadNeedsTheStructureReaderAndTheArchive)
{
    CGeometryServices& services = GeometryServices();
    services.readStructure = [](CGeometry&, CFileHandle*, CRules*, CMsgStack&) { return 1; };
    CMsgStack messages;
    EXPECT_EQ(m_geometry.Read(nullptr, nullptr, &messages), 0) << "no archive reader";
    services.reloadArchive = [](CGeometry&, CFileHandle*, CMsgStack&) { return true; };
    EXPECT_EQ(m_geometry.Read(nullptr, nullptr, &messages), 1);
    // With the archive reader still in place, a structure reader that answers 0 makes Read answer
    // 0.
    services.readStructure = [](CGeometry&, CFileHandle*, CRules*, CMsgStack&) { return 0; };
    EXPECT_EQ(m_geometry.Read(nullptr, nullptr, &messages), 0);
}
