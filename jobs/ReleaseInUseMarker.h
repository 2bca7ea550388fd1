#pragma once

// How a job program hands a finished document back to the front end.
#include <chrono>
#include <string>

// Long enough to outlast any passing look at the document (a front end's
// probe or reload takes milliseconds, even on a loaded machine), short
// enough that a program never lingers for a document kept open for good.
constexpr std::chrono::milliseconds kInUseReleasePatience{20000};

// Removes the document's in-use marker as RemoveInUseMarker does.  A compound
// document that another process has open at that moment refuses the removal;
// the front end opens it exactly then (its reload on the list-finished message,
// its poll of the marker), and a marker left behind keeps the document in use
// for good.  So while the marker is still there, or the document is held
// elsewhere, the removal is tried again until `patience` has passed.  True
// when the marker was removed.
bool ReleaseInUseMarker(const std::string& path,
                        std::chrono::milliseconds patience = kInUseReleasePatience);

// One try of the same, for a caller that must not wait (the job monitor's
// loop): the marker went, another process holds the document so that a
// later try may succeed, or the marker cannot go (it went already, or the
// path is no document).
enum class EInUseRelease
{
    Released,
    Held,
    Failed
};
EInUseRelease TryReleaseInUseMarker(const std::string& path);
