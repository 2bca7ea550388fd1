#pragma once

#include <cstdint>
#include <string>

class CGeometry;

// The program's minimiser.  No minimiser engine is loaded in this build:
// it is never active and refuses to start; Cancel is always safe.
class CMinLibrary
{
public:
    // The one minimiser that serves the whole program.
    static CMinLibrary& Instance();

    bool IsActive() const { return m_active; }
    // False: no engine to run the minimisation.
    bool Start(CGeometry& geometry, const std::string& keywordLine);
    // Asks a running minimisation to stop.
    void Cancel();
    // How often Cancel was called (lets callers check they stop it only when due).
    int32_t CancelCount() const { return m_cancelCount; }

private:
    bool m_active = false;
    int32_t m_cancelCount = 0;
};
