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
    // The status words, found in any case anywhere in the text; a request
    // may carry more than one.
    static bool IsCompleted(const std::string& request);
    static bool IsPending(const std::string& request);
    static bool IsDependent(const std::string& request);

    // The value of any key ("SURFACE="); empty when absent.
    static std::string GetKeyValue(const std::string& request, const std::string& key);
    // The request with the value of `key` replaced (nothing when absent).
    static std::string ReplaceKeyValue(const std::string& request, const std::string& key,
                                       const std::string& value);

    // HOMO-1 becomes HOMO{-1} in the VOLUME=, SURFACE= and PROPERTY= values.
    static std::string BraceOrbitalOffsets(const std::string& request);
    // The display form: HOMO{-1} back to HOMO-1 in those three values.
    static std::string RemoveOrbitalBraces(const std::string& request);
    // The PROPERTY= value upper-cased, and between bars when it names an
    // orbital (LUMO, HOMO, ALUM, AHOM, BLUM, BHOM ...).
    static std::string MarkPropertyOrbital(const std::string& request);
    static std::string RemoveBars(const std::string& request);
    // RESOLUTION=MEDIUM (any case) becomes RESOLUTION=med.
    static std::string NormalizeResolution(const std::string& request);

    // One value: HOMO-1 becomes HOMO{-1} (and AHOMO-, BLUMO+3 ...); a value
    // already braced, SOMO and a plain orbital stay as they are.
    static void BraceValueOffset(std::string& value);
    // An orbital value between bars.
    static void MarkOrbitalValue(std::string& value);
    static void RemoveValueBraces(std::string& value);
    // The `length` characters at `position` replaced by `replacement`.
    static void ReplaceRange(std::string& text, const std::string& replacement, size_t position,
                             size_t length);
};
