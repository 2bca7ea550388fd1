#pragma once

#include <cstdint>
#include <memory>

class CFragment;
class CGeometry;

// Enumerates the tautomers of a structure.  A position is a pair of bit
// patterns of equal popcount over the movable hydrogens and their sites, the
// first in the high word, the second in the low word.
// TODO: the movable hydrogens and sites come with the structure tools; until
// then Run finds none (false) and leaves the geometry alone, a started
// enumeration has nothing to vary, every position is the first and a step
// builds the starting structure again.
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
    // Steps to the next / previous position (wrapping round) and builds that
    // tautomer into the geometry (nothing before the first Start); answers
    // the new position.
    uint64_t Next(CGeometry& geometry);
    uint64_t Previous(CGeometry& geometry);
    // The copy the enumeration started from; null before the first Start.
    const CFragment* StartFragment() const { return m_pStart.get(); }

private:
    void Build(CGeometry& geometry) const;

    std::unique_ptr<CFragment> m_pStart;
    uint32_t m_first = 0;
    uint32_t m_second = 0;
    uint32_t m_limit = 1; // 2 to the power of the movable entries
};

// The program's enumerator, restarted by the Tautomers tool; GUI thread only.
extern CTautomerEnumerator g_tautomerEnumerator;
// The same object, for the mode bar and the tautomer list.
CTautomerEnumerator& TautomerEnumerator();
