#pragma once

// Who holds a document's in-use marker "_inuse": the list runner computing
// it writes its process (pid and start time, the boot and the host it runs
// on) into the marker, so that a marker whose process is gone (killed
// together with the job monitor, or by a power cut) can be told from one of a
// job still running, and ended.  A marker that names no process (written by
// the front end before the runner has started, or by an older runner) is
// never taken for a lost one.
#include <string>

class CFileHandle;

struct CInUseOwner
{
    int m_pid = 0;
    unsigned long long m_startTicks = 0; // after boot
    std::string m_bootId;
    std::string m_host;

    // This process, on this boot and host.
    static CInUseOwner OfThisProcess();
    // The marker's text: the submitter's first line, then one "key=value" line each.
    std::string MarkerText() const;
    // False when the text names no process.
    static bool ParseMarker(const std::string& text, CInUseOwner& owner);
    // A process of this host that has ended: its boot is over, its pid is
    // free, or another process (started at another time) holds it now.  A
    // process of another host is never judged gone.
    bool IsGone() const;
    // Stricter: a process of this host and this boot (a known boot, a known
    // start) that has ended.  Only such a process's run folders can be told
    // by their names: a process of another boot made none of this boot's.
    bool IsGoneFromThisBoot() const;
    bool IsSameProcess(const CInUseOwner& other) const;
};

// The prefix of the run folders (in the job directory) of the runner with
// this pid and start time: "<jobDirectory>/run-<pid>-<ticks>-".
std::string RunFolderPrefix(const std::string& jobDirectory, int pid,
                            unsigned long long startTicks);

// Writes the owner into the marker of a document open in `document`; false
// when the document has no marker or it could not be written.
bool WriteInUseOwner(CFileHandle& document, const CInUseOwner& owner);
// Reads the marker's owner of the document at the path (either form); false
// when there is no marker, it names no process or it cannot be read.
bool ReadInUseOwner(const std::string& path, CInUseOwner& owner);

// Whether the folder is provably one the gone runner made, and so one its
// end may remove: the runner is gone from this boot; the job directory is
// private (a real directory of this user that no other can write); the
// folder is directly in it, named as the runner names its folders
// ("run-<pid>-<ticks>-" and the six letters or digits mkdtemp adds), a real
// directory of this user closed to others as mkdtemp makes it, changed no
// earlier than the runner started; and neither the kept path (the document
// being opened or handed back) nor anything holding it.
bool IsLostRunFolder(const std::string& jobDirectory, const std::string& folder,
                     const CInUseOwner& runner, const std::string& keptPath);

// Removes the folder when IsLostRunFolder holds for it; true when it went.
bool RemoveLostRunFolder(const std::string& jobDirectory, const std::string& folder,
                         const CInUseOwner& runner, const std::string& keptPath);
// The same for every folder in the job directory; the number removed.
int RemoveLostRunFolders(const std::string& jobDirectory, const CInUseOwner& runner,
                         const std::string& keptPath);

// Ends the in-use state of a document whose marker names a process that is
// gone: the run folders that process provably made go (RemoveLostRunFolders;
// none for a process of another boot, nor the document itself), then the
// marker.  True when the marker was removed; false (nothing done) for a
// document without a marker, whose owner is unknown, alive or of another host.
bool EndLostInUse(const std::string& path, const std::string& jobDirectory);
