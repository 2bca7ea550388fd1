/*
 * Polls for a document another process has locked, against a deadline fixed once at entry on the
 * monotonic clock, so changes to the system time don't stretch the wait.
 */
#include "OpenJobDocument.h"

#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"

#include <thread>

namespace {

constexpr std::chrono::milliseconds kRetryPause{50};

} // namespace

int32_t OpenJobDocument(CFileHandle& document, const std::string& path,
                        std::chrono::milliseconds patience, const std::function<void()>& pause)
{
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const int32_t opened = document.Open(path, "r+", false);
        // The deadline is looked at after the try, so a patience of zero still gives one open.
        if (opened != OPEN_LOCKED || std::chrono::steady_clock::now() >= giveUp)
            return opened;
        document.Close();
        if (pause)
            pause();
        else
            std::this_thread::sleep_for(kRetryPause);
    }
}
