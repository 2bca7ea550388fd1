#pragma once

#include <cstdint>
#include <memory>

class CFragment;
class CGeometry;

// Enumerates the tautomers of a structure.
// TODO: the enumeration comes with the structure tools; until then Run
// finds none (false) and leaves the geometry alone, and a started
// enumeration has nothing to vary.
class CTautomerEnumerator
{
public:
    CTautomerEnumerator();
    ~CTautomerEnumerator();
    CTautomerEnumerator(const CTautomerEnumerator&) = delete;
    CTautomerEnumerator& operator=(const CTautomerEnumerator&) = delete;

    // True when the structure has tautomers.
    bool Run(CGeometry& geometry);
    // Restarts from a copy of the geometry: both counters 0.
    void Start(const CGeometry& geometry);
    // The first counter in the high word, the second in the low word.
    uint64_t Position() const;
    // The copy the enumeration started from; null before the first Start.
    const CFragment* StartFragment() const { return m_pStart.get(); }

private:
    std::unique_ptr<CFragment> m_pStart;
    uint32_t m_first = 0;
    uint32_t m_second = 0;
};

// The program's enumerator, restarted by the Tautomers tool; GUI thread only.
extern CTautomerEnumerator g_tautomerEnumerator;
