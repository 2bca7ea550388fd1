#pragma once

#include <cstdint>

class CMsgStack;
class CPropertyArchive;
class CStream;

// Reads an experimental NMR peak list written as XML ("spectrum" elements of
// "peak" elements with "xValue" and "peakHeight") into a property archive:
// each spectrum becomes a two-row matrix (shifts, heights) under "NMR_EXP_1"
// for protons, "NMR_EXP_6" for carbon-13 and "NMR_EXP" otherwise.  External
// entities are never loaded.  The reader keeps no state between calls.
class CNmrSpectrumReader
{
public:
    // The molecule's CHANGE_PROPERTIES bit.
    static constexpr uint64_t kChangeProperties = 0x800000;

    // Reads the whole stream.  `defaultNucleus` (an atomic number) applies to
    // a spectrum that names no known nucleus.  Returns kChangeProperties when
    // at least one spectrum was stored and the document parsed without error,
    // else 0; spectra stored before an error stay in the archive.
    [[nodiscard]] uint64_t Read(CStream& stream, int32_t defaultNucleus, CPropertyArchive& archive,
                                CMsgStack& messages) const;
};

// CNmrSpectrumReader::Read on a reader made for the call.
[[nodiscard]] uint64_t ReadNMRSpectrumXML(CStream& stream, int32_t defaultNucleus,
                                          CPropertyArchive& archive, CMsgStack& messages);
