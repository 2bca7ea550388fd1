// Molecule forwards to the sketch-file reader and writers and to the spectrum
// readers, with the view, centre and text-block bookkeeping around them.
#include "core/molecule/Molecule.h"

#include "core/formats/JcampReader.h"
#include "core/formats/NmrSpectrumReader.h"
#include "core/formats/SketchFile.h"
#include "core/model/ChangeBits.h"
#include "core/molecule/SpinState.h"
#include "core/storage/Stream.h"
#include "util/MatrixMath.h"

namespace {

// A sketch page is seen from the front with y pointing down.
constexpr CMolecule::Matrix kSketchRotation{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
// A point one angstrom right of and two above the origin of the view lands at x = 2880 + 144 =
// 3024 and y = 3600 - 288 = 3312, since the page matrix below turns y over.
constexpr double kPageUnitsPerAngstrom = 144.0;
constexpr double kPageOriginX = 2880.0;
constexpr double kPageOriginY = 3600.0;
// Display-model bit: hydrogens are shown.
constexpr uint32_t kShowHydrogens = 0x40;

using SketchReader = bool (CSketchFile::*)(CStream&, CFragment&);
using SketchWriter = bool (CSketchFile::*)(CStream&, CFragment&, const double[16], bool);

// Shared by the binary and text readers, which differ only in the member function passed as read.
// The follow-up steps run even when read returns false, so atoms from an incomplete sketch still
// get spin state, cycles, links and a centre, and kind is set in both cases. Only the return value
// tells the caller that the sketch was incomplete.
bool ReadSketchWith(CMolecule& molecule, CStream& stream, int& kind, SketchReader read)
{
    molecule.m_rotation = kSketchRotation;
    CSketchFile sketch;
    const bool complete = (sketch.*read)(stream, molecule.m_geometry);
    StartSpinStateFromAtoms(molecule.m_geometry);
    constexpr int kLargestRing = 9;
    molecule.m_geometry.PerceiveCycles(kLargestRing, true);
    molecule.m_geometry.UpdateLinks();
    molecule.UpdateCentre();
    kind = sketch.Dimension();
    return complete;
}

bool WriteSketchWith(CMolecule& molecule, CStream& stream, SketchWriter write)
{
    // page := T(origin) . S(144) . diag(1, -1, -1, 1) . view
    const double page[16] = {kPageUnitsPerAngstrom,
                             0,
                             0,
                             0,
                             0,
                             -kPageUnitsPerAngstrom,
                             0,
                             0,
                             0,
                             0,
                             -kPageUnitsPerAngstrom,
                             0,
                             kPageOriginX,
                             kPageOriginY,
                             0,
                             1};
    double view[16];
    molecule.GetViewMatrix(view);
    double transform[16];
    // The view is applied first and the page matrix second, so the sketch shows the molecule as it
    // is turned now, scaled and moved onto the page.
    multiplyMatrices4d(view, page, transform);
    const bool withHydrogens = molecule.TestModelBits(kShowHydrogens, 0) != 0;
    CSketchFile sketch;
    return (sketch.*write)(stream, molecule.m_geometry, transform, withHydrogens);
}

} // namespace

bool CMolecule::ReadSketch(CStream& stream, int& kind)
{
    return ReadSketchWith(*this, stream, kind, &CSketchFile::ReadBinary);
}

bool CMolecule::ReadSketchText(CStream& stream, int& kind)
{
    return ReadSketchWith(*this, stream, kind, &CSketchFile::ReadText);
}

bool CMolecule::WriteSketch(CStream& stream)
{
    return WriteSketchWith(*this, stream, &CSketchFile::WriteBinary);
}

bool CMolecule::WriteSketchText(CStream& stream)
{
    return WriteSketchWith(*this, stream, &CSketchFile::WriteText);
}

bool CMolecule::ReadJCAMPSpectrum(CStream& stream, CMsgStack& messages)
{
    CJcampReader reader;
    const bool read = reader.Read(stream, m_properties, messages);
    // Properties count as changed even when the read fails, because the reader works directly on
    // m_properties. The cached archive text is dropped for the same reason: it no longer matches
    // them.
    m_modified |= static_cast<uint32_t>(CHANGE_PROPERTIES);
    m_propertyArchiveText.Clear();
    UpdateCentre();
    return read;
}

uint64_t CMolecule::ReadNMRSpectrum(CStream& stream, int32_t defaultNucleus, CMsgStack& messages)
{
    const uint64_t bits = ReadNMRSpectrumXML(stream, defaultNucleus, m_properties, messages);
    // Only the low 32 bits reach the molecule's word, while the caller gets the full 64-bit set.
    m_modified |= static_cast<uint32_t>(bits);
    m_propertyArchiveText.Clear();
    UpdateCentre();
    return bits;
}
