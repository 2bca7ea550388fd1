#pragma once

#include <string>

// Reading and rewriting the key=value words of a graphics request
// ("surface=density property=potential resolution=med").  Keys are found in
// any case; a value runs to the next blank, tab or line end.
class CGraphicsRequestParser
{
public:
    static std::string GetVolume(const std::string& request);
    static std::string GetSurface(const std::string& request);
    static std::string GetSlice(const std::string& request);
    static std::string GetProperty(const std::string& request);
    static std::string GetValue(const std::string& request);
    // Upper-cased; "med" when absent or MEDIUM.
    static std::string GetResolution(const std::string& request);
    static bool IsDependent(const std::string& request);

    // The value of any key ("SURFACE="); empty when absent.
    static std::string GetKeyValue(const std::string& request, const std::string& key);
    // The request with the value of `key` replaced (nothing when absent).
    static std::string ReplaceKeyValue(const std::string& request, const std::string& key,
                                       const std::string& value);

    // HOMO-1 becomes HOMO{-1} in the VOLUME=, SURFACE= and PROPERTY= values.
    static std::string BraceOrbitalOffsets(const std::string& request);
    static std::string UnbraceOrbitalOffsets(const std::string& request);
    // An orbital PROPERTY= value (LUMO, HOMO, ALUM, AHOM, BLUM, BHOM ...)
    // upper-cased between bars.
    static std::string MarkPropertyOrbital(const std::string& request);
    static std::string RemoveBars(const std::string& request);
    // RESOLUTION=MEDIUM (any case) becomes RESOLUTION=med.
    static std::string NormalizeResolution(const std::string& request);
};
