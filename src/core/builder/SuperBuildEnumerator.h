#pragma once

#include <cstdint>
#include <vector>

class CGeometry;
class CSuperCenter;

// Combinations of the substituent attachment points of a template geometry:
// one choice per point, the first point varying fastest.  Optionally every
// point also offers "none" (the molecule unsubstituted there) as its last
// choice.
class CSuperBuildEnumerator
{
public:
    // Offers none when the preferences' substituent options have bit 2.
    CSuperBuildEnumerator();
    explicit CSuperBuildEnumerator(bool generateNulls) : m_generateNulls(generateNulls ? 1 : 0) {}

    // The number of combinations: 0 without points, 1 when every point has an
    // empty choice; -1 when the number does not fit a signed 32-bit int.
    int CountCombinations(const CGeometry& geometry) const;
    // Sets every point's choice from the digits of the combination; points
    // without any choice keep theirs.  Answers the number of group entities.
    int SelectCombination(uint32_t combination, CGeometry& geometry) const;
    // Builds every point's chosen substituent in and removes the points (a
    // point without atom stays).  On a hydrogen the substituent replaces it;
    // on a heavy atom a one-atom substituent retypes the atom; choice none
    // leaves the atom as it is.
    void Expand(CGeometry& geometry) const;

    // The attachment points of a geometry in group-list order.
    static std::vector<CSuperCenter*> Points(const CGeometry& geometry);

    int m_generateNulls = 0;
};
