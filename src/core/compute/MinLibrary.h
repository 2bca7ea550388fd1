#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CGeometry;

// The program's minimiser.  No minimiser engine is loaded in this build:
// it is never active and refuses to start; Cancel is always safe.  The
// coordinate buffer is where a running minimiser leaves its current
// positions; it is guarded by the mutex, since the minimiser fills it from
// its own thread.
class CMinLibrary
{
public:
    // The one minimiser that serves the whole program.
    static CMinLibrary& Instance();

    bool IsActive() const { return m_active; }
    // False: no engine to run the minimisation.
    bool Start(CGeometry& geometry, const std::string& keywordLine);
    // Asks a running minimisation to stop and frees the coordinate buffer.
    void Cancel();
    // How often Cancel was called (lets callers check they stop it only when due).
    int32_t CancelCount() const { return m_cancelCount; }

    // The number of atoms the minimiser works on.
    int32_t AtomCount() const;
    // Replaces the buffer: 3 doubles per atom (the minimiser's side).
    void PublishCoordinates(std::vector<double> coordinates);
    // A copy of the buffer, taken under the mutex; empty when there is none.
    std::vector<double> TakeCoordinates() const;

private:
    bool m_active = false;
    int32_t m_cancelCount = 0;
    mutable std::mutex m_mutex;
    std::vector<double> m_coordinates; // guarded by m_mutex
};

// Copies the minimiser's current coordinates into the atoms, keeping the
// centroid where it was; a minimiser working on another atom count is
// cancelled first.  Refreshes the bonds and marks the structure changed.
void CopyMinimizerCoordinates(CGeometry& geometry);
