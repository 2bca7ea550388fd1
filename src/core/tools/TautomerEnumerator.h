#pragma once

class CGeometry;

// Enumerates the tautomers of a structure.
// TODO: the enumeration comes with the structure tools; until then Run
// finds none (false) and leaves the geometry alone.
class CTautomerEnumerator
{
public:
    // True when the structure has tautomers.
    bool Run(CGeometry& geometry);
};
