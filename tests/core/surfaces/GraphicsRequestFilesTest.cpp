/*
 * Hands open graphics requests to a calculation as files, takes the answers back and checks the
 * state each request is left in. Export and import are tied together by the number in a graphic's
 * stream name: Graphic7 exported under "job" becomes job_7.qvgraphic. Two flags carry the state
 * between the calls: m_computing marks a request that was handed out, and m_requested one that
 * came back without a result. Further tests carry imported and exchanged surfaces through a save,
 * since both exist in memory alone until then.
 */
#include "core/surfaces/Graphics.h"

#include "../records/MoleculeStorageFixture.h"
#include "core/records/Exchange.h"
#include "core/storage/MsgStack.h"
#include "core/surfaces/DensityFile.h"
#include "core/surfaces/IsoSurface.h"

#include "MeshFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// A missing file gives an empty string, just as an empty file does; the export test uses this to
// check that no file was written.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the file is complete before the
// caller goes on. An existing file is replaced.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The density file of a small single surface with property values.
std::string DensityFileBytes(const std::string& request)
{
    CIsoSurface surface("s", request, "Graphic1", nullptr, nullptr, nullptr, nullptr);
    // One part with four vertices, which is the count the import tests look for.
    FillSingle(surface, {4});
    CStream out;
    EXPECT_TRUE(out.OpenMemory());
    WriteDensityFile(surface, out);
    return MemoryBytes(out);
}

// Three pending graphics and a pending volume under the stream names a job
// answers to.
struct CJob
{
    // The numbers 7, 8, 9 and 12 differ from the list positions 0, 1 and 2, so matching by
    // position instead of by number would be noticed.
    CJob()
    {
        for (const char* request : {"SURFACE=HOMO pending", "SURFACE=DENSITY PROPERTY=POTENTIAL pending",
                                    "SURFACE=LUMO pending"})
            graphics.AddRequest(request, "", nullptr);
        graphics.SurfaceAt(0)->m_fileName = "Graphic7";
        graphics.SurfaceAt(1)->m_fileName = "Graphic8";
        graphics.SurfaceAt(2)->m_fileName = "Graphic9";
        graphics.AddVolume(
            std::make_unique<CVolume>("volume=potential resolution=med pending", "Graphic12",
                                      nullptr));
    }
    // Declared before the list, so the directory outlives it: members are destroyed in reverse
    // order.
    CTempDir dir;
    CGraphics graphics;
};

} // namespace

TEST(CGraphicsRequestFiles, ExportWritesOnePlaceholderPerOpenRequest)
{
    CJob job;
    job.graphics.SurfaceAt(2)->m_requested = true; // returned once without a result
    // Surfaces 7 and 8 and volume 12 make three; surface 9 was handed out before and is passed
    // over.
    EXPECT_EQ(job.graphics.ExportRequests(job.dir / "job"), 3);
    const std::string placeholder = FileBytes(job.dir / "job_7.qvgraphic");
    ASSERT_EQ(placeholder.size(), 150u);
    EXPECT_STREQ(placeholder.c_str() + 30, "SURFACE=HOMO pending");
    EXPECT_EQ(FileBytes(job.dir / "job_12.qvgraphic").size(), 150u);
    EXPECT_EQ(FileBytes(job.dir / "job_9.qvgraphic"), "");
    EXPECT_TRUE(job.graphics.IsComputingAt(0));
    EXPECT_FALSE(job.graphics.IsComputingAt(2));
    EXPECT_TRUE(job.graphics.VolumeAt(0)->m_computing);
    // A stream name that is not "Graphic" and a number gives no file.
    job.graphics.SurfaceAt(1)->m_fileName = "Graphic/../../x";
    // Surface 7 and volume 12 go out again although they are marked as computing. Surface 8 has
    // lost its number and surface 9 is still passed over, which leaves two.
    EXPECT_EQ(job.graphics.ExportRequests(job.dir / "again"), 2);
}

TEST(CGraphicsRequestFiles, ImportTakesCompletedResultsByTheirNumber)
{
    CJob job;
    ASSERT_EQ(job.graphics.ExportRequests(job.dir / "job"), 4);
    ::unlink((job.dir / "job_7.qvgraphic").c_str());
    // The lower case placeholder is removed first, so the answer in capitals is the one file with
    // number 7.
    WriteFile(job.dir / "JOB_7.QVGRAPHIC", DensityFileBytes("SURFACE=HOMO completed"));
    // Same number, but not a request file of this job.
    WriteFile(job.dir / "job_8.txt", DensityFileBytes("SURFACE=DENSITY PROPERTY=POTENTIAL completed"));
    // The missing underscore makes this a foreign file, although prefix, number and ending look
    // right.
    WriteFile(job.dir / "job8.qvgraphic",
              DensityFileBytes("SURFACE=DENSITY PROPERTY=POTENTIAL completed"));
    // A completed answer that does not read as a density file.
    WriteFile(job.dir / "job_9.qvgraphic",
              CBigEndianBytes().Header("su_march", "SURFACE=LUMO completed").Int(5).Bytes());
    CMsgStack messages;
    job.graphics.ImportResults(job.dir / "job", &messages);

    EXPECT_EQ(job.graphics.GetRequestStatusAt(0), kGraphicCompleted);
    EXPECT_EQ(job.graphics.GetRequestAt(0), "SURFACE=HOMO completed");
    // The result lives in memory for now; the next save has to store it.
    EXPECT_EQ(job.graphics.SurfaceAt(0)->m_dataSource, kDataInMemory);
    EXPECT_FALSE(job.graphics.IsComputingAt(0));
    EXPECT_EQ(static_cast<CIsoSurface*>(job.graphics.SurfaceAt(0))->VertexCount(), 4);
    // The file found for number 8 is still the exported placeholder. It counts as an answer
    // without a result: the request stays pending and is marked as returned.
    EXPECT_EQ(job.graphics.GetRequestStatusAt(1), kGraphicPending); // its answer still pending
    EXPECT_TRUE(job.graphics.SurfaceAt(1)->m_requested);
    EXPECT_EQ(job.graphics.GetRequestStatusAt(2), kGraphicPending);
    // An unreadable answer is treated differently: it leaves one message and no mark. This request
    // is therefore the single one that the next export hands out.
    EXPECT_FALSE(job.graphics.SurfaceAt(2)->m_requested);
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_TRUE(job.graphics.VolumeAt(0)->m_requested);

    // What was returned without a result is not handed out again.
    EXPECT_EQ(job.graphics.ExportRequests(job.dir / "next"), 1);
}

TEST(CGraphicsRequestFiles, ResultsWithOtherKeysOrThroughLinksChangeNothing)
{
    CJob job;
    ASSERT_EQ(job.graphics.ExportRequests(job.dir / "job"), 4);
    // The file has the right number but answers LUMO, while Graphic7 asked for HOMO.
    WriteFile(job.dir / "job_7.qvgraphic", DensityFileBytes("SURFACE=LUMO completed"));
    WriteFile(job.dir / "elsewhere", DensityFileBytes("SURFACE=LUMO completed"));
    ::unlink((job.dir / "job_9.qvgraphic").c_str());
    // The target would be a fitting answer for Graphic9, so the link itself is the one reason to
    // refuse it.
    ASSERT_EQ(::symlink((job.dir / "elsewhere").c_str(), (job.dir / "job_9.qvgraphic").c_str()), 0);
    job.graphics.ImportResults(job.dir / "job");
    EXPECT_EQ(job.graphics.GetRequestStatusAt(0), kGraphicPending);
    // The mismatched file was read, and that ended the computing state without changing the
    // request.
    EXPECT_FALSE(job.graphics.IsComputingAt(0));
    EXPECT_EQ(job.graphics.GetRequestStatusAt(2), kGraphicPending);
    EXPECT_TRUE(job.graphics.IsComputingAt(2)); // never read
}

using GraphicsImportStorage = CMoleculeStorageTest;

TEST_P(GraphicsImportStorage, ImportedResultsAreStoredAtTheNextSave)
{
    CJob job;
    ASSERT_EQ(job.graphics.ExportRequests(job.dir / "job"), 4);
    const std::string density = DensityFileBytes("SURFACE=HOMO completed");
    WriteFile(job.dir / "job_7.qvgraphic", density);
    job.graphics.ImportResults(job.dir / "job");
    ASSERT_EQ(job.graphics.Write(m_molecule), 1);
    CFileHandle storage;
    // The stream is read directly, not through a second list, so the test sees what Write stored
    // under the name Graphic7.
    ASSERT_TRUE(storage.OpenExistingChild("Graphics", &m_molecule));
    CStream in;
    ASSERT_TRUE(in.Open("Graphic7", "r", &storage));
    CIsoSurface stored("s", "SURFACE=HOMO completed", "Graphic7", nullptr, nullptr, nullptr,
                       nullptr);
    CIsoSurface expected("s", "SURFACE=HOMO completed", "Graphic1", nullptr, nullptr, nullptr,
                         nullptr);
    // Built by the same helper as the imported file, so index and mesh can be compared for
    // equality.
    FillSingle(expected, {4});
    CMsgStack messages;
    ASSERT_TRUE(stored.ReadMesh(in, messages));
    EXPECT_EQ(stored.m_posIndex, expected.m_posIndex);
    EXPECT_EQ(stored.m_posMesh, expected.m_posMesh);
    // After the save the list treats the stream as the source of the data, no longer the memory.
    EXPECT_EQ(job.graphics.SurfaceAt(0)->m_dataSource, kDataInStorage);
    // The stream is closed before its storage is let go, and the list releases its own hold last.
    in.Close();
    storage.Detach();
    job.graphics.ReleaseStorage();
}

TEST_P(GraphicsImportStorage, ExchangeSurfacesAreStoredAtTheNextSave)
{
    CGraphics graphics;
    auto pShown = std::make_unique<CIsoSurface>("s", "SURFACE=DENSITY dependent", "Graphic1",
                                                nullptr, nullptr, nullptr, nullptr);
    FillSingle(*pShown, {4, 3});
    CVolume completed("volume=density completed", "Graphic5", nullptr);
    // The surface points to a volume on the stack, which is destroyed before the list declared
    // above it. Detach is therefore called further down while both still exist.
    pShown->m_pSurfaceVolume = &completed;
    pShown->m_display = true;
    pShown->m_rebuild = 0;
    graphics.Add(std::move(pShown));
    // Has nothing to show, so it must be absent from the exchange data: the count after reading is
    // 1, not 2.
    graphics.AddRequest("SURFACE=LUMO pending", "", nullptr);

    CGraphics hidden;
    hidden.AddRequest("SURFACE=LUMO pending", "", nullptr);
    CExchange nothing;
    ASSERT_TRUE(nothing.OpenMemory());
    // A list without a displayed graphic succeeds and writes no bytes at all.
    ASSERT_TRUE(hidden.WriteExchange(nothing));
    EXPECT_EQ(MemoryBytes(nothing), "");

    CExchange out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(graphics.WriteExchange(out));
    std::string bytes = MemoryBytes(out) + CBigEndianBytes().Int(static_cast<int32_t>(0xFEEDFACE)).Int(3).Int(0).Bytes();
    graphics.SurfaceAt(0)->Detach();

    CExchange in;
    ASSERT_TRUE(OpenBytes(in, bytes));
    int32_t id = 0;
    int32_t length = 0;
    // ReadExchange expects the first record header to be consumed already and takes its id and
    // length from the caller.
    ASSERT_TRUE(in.ReadRecordHeader(id, &length));
    CGraphics read;
    ASSERT_TRUE(read.ReadExchange(in, id, length));
    ASSERT_EQ(read.Count(), 1u);
    // What was a dependent graphic comes back as a completed one, able to stand without the volume
    // it was drawn from.
    EXPECT_EQ(read.GetRequestStatusAt(0), kGraphicCompleted);
    ASSERT_EQ(read.Write(m_molecule), 1);
    read.ReleaseStorage();

    CGraphics stored;
    CMsgStack messages;
    ASSERT_EQ(stored.Read(m_molecule, messages), 1);
    ASSERT_EQ(stored.Count(), 1u);
    stored.DisplayAt(0, true, messages);
    ASSERT_TRUE(stored.IsDisplayedAt(0));
    // The two parts have 4 and 3 vertices, so a complete mesh has 7.
    EXPECT_EQ(static_cast<CIsoSurface*>(stored.SurfaceAt(0))->VertexCount(), 7);
    stored.ReleaseStorage();
}

INSTANTIATE_TEST_SUITE_P(BothStorageForms, GraphicsImportStorage, ::testing::Bool(),
                         StorageFormName);
