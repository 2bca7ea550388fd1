#include "ReleaseInUseMarker.h"

#include "core/storage/DocumentLayout.h"
#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"

#include <thread>

namespace {

constexpr std::chrono::milliseconds kRetryPause{50};

// A compound document that still carries the marker, or that another process
// holds so that nobody can tell.  A directory document has no whole-file lock:
// its marker either went or cannot go.
bool MarkerMayStillGo(const std::string& path)
{
    if (IsDirectoryDocument(path))
        return false;
    CFileHandle probe;
    const int32_t opened = probe.Open(path, "r+", false);
    probe.Close();
    return opened == OPEN_LOCKED || opened == OPEN_IN_USE;
}

} // namespace

EInUseRelease TryReleaseInUseMarker(const std::string& path)
{
    if (RemoveInUseMarker(path))
        return EInUseRelease::Released;
    return MarkerMayStillGo(path) ? EInUseRelease::Held : EInUseRelease::Failed;
}

bool ReleaseInUseMarker(const std::string& path, std::chrono::milliseconds patience)
{
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const EInUseRelease result = TryReleaseInUseMarker(path);
        if (result != EInUseRelease::Held)
            return result == EInUseRelease::Released;
        if (std::chrono::steady_clock::now() >= giveUp)
            return false;
        std::this_thread::sleep_for(kRetryPause);
    }
}
