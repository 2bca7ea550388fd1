// A molecule with 50 graphics, 20 of them over their own 96^3 grid volumes,
// in a compound document: Write of the unchanged list (nothing to write)
// beside Write of the changed list, and Read of the list with every grid
// loaded beside copying the document file (goal: within 2x).  A plain main
// printing medians and ratios.
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/surfaces/Graphics.h"

#include "BenchTempDir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr int kVolumes = 20;
constexpr int kPending = 30;
constexpr int32_t kPoints = 96;

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i)
        times.push_back(Seconds(work));
    std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
    return times[kRuns / 2];
}

// 20 dependent surfaces, each over a completed grid held in memory, and 30
// pending requests.
void FillList(CGraphics& graphics)
{
    for (int i = 0; i < kVolumes; ++i) {
        const std::string kind = "HOMO{-" + std::to_string(i) + "}";
        graphics.AddRequest("SURFACE=" + kind + " dependent", "", nullptr);
        CVolume& volume = *graphics.VolumeAt(static_cast<size_t>(i));
        volume.m_request = "volume=" + kind + " resolution=med completed";
        volume.m_status = kGraphicCompleted;
        volume.m_saveSource = kDataInMemory;
        volume.m_divx = volume.m_divy = volume.m_divz = kPoints;
        volume.m_resolution = 0.1f;
        volume.m_xmax = volume.m_ymax = volume.m_zmax = 0.1f * (kPoints - 1);
        volume.m_values.resize(static_cast<size_t>(kPoints) * kPoints * kPoints);
        for (size_t k = 0; k < volume.m_values.size(); ++k)
            volume.m_values[k] = std::sin(0.001f * static_cast<float>(k + i));
    }
    for (int i = 0; i < kPending; ++i)
        graphics.AddRequest("SURFACE=LUMO+" + std::to_string(i) + " pending", "", nullptr);
}

// Marks every grid as held only in memory again, so the next Write stores it.
void MarkChanged(CGraphics& graphics)
{
    for (size_t i = 0; i < graphics.VolumeCount(); ++i)
        graphics.VolumeAt(i)->m_saveSource = kDataInMemory;
    graphics.SetModified(CGraphics::kChangeGraphics, 0);
}

} // namespace

int main()
{
    CBenchTempDir dir;
    const std::string path = dir.File("graphics.quorvat");
    CFileHandle document;
    if (dir.Path().empty() || document.Open(path, "w", false) != OPEN_OK)
        return 1;
    CFileHandle molecule;
    if (!molecule.OpenOrCreateChild("M0001", &document))
        return 1;
    CGraphics graphics;
    FillList(graphics);
    if (graphics.Write(molecule) != 1)
        return 1;

    const double unchanged = Median([&] { (void)graphics.Write(molecule); });
    const double changed = Median([&] {
        MarkChanged(graphics);
        (void)graphics.Write(molecule);
    });
    graphics.Clear();
    molecule.Detach();
    document.Close();

    const std::string copy = dir.File("copy.quorvat");
    const double copied = Median([&] {
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    });
    const double read = Median([&] {
        CFileHandle doc;
        CFileHandle mol;
        if (doc.Open(path, "r", false) != OPEN_OK || !mol.OpenExistingChild("M0001", &doc))
            return;
        CGraphics list;
        CMsgStack messages;
        (void)list.Read(mol, messages);
        // Every grid into memory, as showing every graphic would need.
        for (size_t i = 0; i < list.VolumeCount(); ++i) {
            CFileHandle storage;
            if (storage.OpenExistingChild("Graphics", &mol))
                (void)list.VolumeAt(i)->Load(&storage, messages);
            storage.Detach();
            list.VolumeAt(i)->Release(true);
        }
        list.Clear();
        mol.Detach();
        doc.Close();
    });

    std::printf("Write, unchanged list:        %10.6f s\n", unchanged);
    std::printf("Write, changed list:          %10.6f s  (unchanged/changed %.5f)\n", changed,
                unchanged / changed);
    std::printf("Read with every grid loaded:  %10.6f s\n", read);
    std::printf("cp of the document:           %10.6f s  (Read/cp %.2fx, goal within 2x)\n",
                copied, read / copied);
    return 0;
}
