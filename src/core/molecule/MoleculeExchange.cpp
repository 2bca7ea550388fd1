// The molecule's identifiers and its records in exchange files and in the
// reaction database.

#include "core/molecule/Molecule.h"

#include "core/formats/InchiLibrary.h"
#include "core/formats/ReactionRecords.h"
#include "core/model/ExchangeMolecule.h"
#include "core/records/Exchange.h"
#include "util/MatrixMath.h"

#include <cmath>

namespace {

// Moves a molecule in and out of exchange files and reaction records. The exchange writers compute
// a record's length before they write it, so GetExchangeRecordSize and WriteExchangeRecord must
// agree byte for byte. The geometry, graphics and free reader functions do the detailed work; the
// methods here add the name, the placement matrix and the dipole, and on reading put them back
// into the molecule's own fields.
constexpr int32_t kDisplayRecord = 0;
constexpr int32_t kMoleculeRecord = 3;
constexpr int32_t kHeaderBytes = 12;
constexpr const char* kDipoleKey = "DIPOLE_VEC";

// Style code of the display-model word's style bits.
int32_t DisplayStyleCode(uint64_t style)
{
    // The whole group of style bits must match one case: 0x1 alone gives 0, but 0x1 and 0x2
    // together give 3, like any other combination.
    switch (style) {
    case 0x1:
        return 0; // wire
    case 0x2:
        return 1; // ball and wire
    case 0x4:
        return 2; // tube
    case 0x10:
        return 4; // space filling
    default:
        return 3;
    }
}

bool WriteMatrix(CExchange& exchange, const double m[16])
{
    for (int i = 0; i < 16; ++i)
        if (!exchange.WriteFloat(static_cast<float>(m[i])))
            return false;
    return true;
}

// a . b in the OpenGL sense (b applied to a point first).
void Multiply(const double a[16], const double b[16], double out[16])
{
    // The factor that acts on a point first goes in as the first argument, hence the swap.
    multiplyMatrices4d(b, a, out);
}

} // namespace

std::string CMolecule::GetInChI()
{
    return TheInchiLibrary().MakeInchi(m_geometry);
}

bool CMolecule::ReadReactionRecord(CStream& in)
{
    // The leading colons reach the free function; without them the method would call itself. On
    // failure the name and the view are left alone.
    if (!::ReadReactionRecord(in, m_geometry))
        return false;
    m_path = m_geometry.m_name;
    UpdateView();
    return true;
}

bool CMolecule::WriteReactionRecord(CStream& out)
{
    m_geometry.m_name = m_path;
    return ::WriteReactionRecord(out, m_geometry);
}

int CMolecule::WriteExchangeDisplay(CExchange& exchange)
{
    constexpr uint64_t kStyleBits = 0x1F;
    const uint64_t display = m_geometry.m_displayModel;
    // The 77 bytes beside the name are three integers (12), sixteen floats (64) and one more byte
    // that goes with the string. A change to the fields below has to change this number too.
    const bool ok =
        exchange.BeginRecord(kDisplayRecord, static_cast<int32_t>(m_path.size()) + 77) &&
        exchange.WriteInt(DisplayStyleCode(display & kStyleBits)) &&
        exchange.WriteInt((display & 0x40) != 0 ? 1 : 0) &&
        exchange.WriteInt((display & 0x80) != 0 ? 1 : 0) &&
        WriteMatrix(exchange, kIdentity.data()) && exchange.WriteString(m_path);
    if (ok)
        exchange.EndRecord(kDisplayRecord);
    return 1;
}

// The 89 fixed bytes are the 12 of the record header and 77 for three integers, a matrix and the
// byte beside the name. The zero vector only tells the size function that a dipole will be
// written; its values do not matter.
int32_t CMolecule::GetExchangeRecordSize() const
{
    int32_t rows = 0;
    int32_t cols = 0;
    const bool dipole = m_properties.GetValues(kDipoleKey, rows, cols) && rows * cols == 3;
    double unused[3] = {0.0, 0.0, 0.0};
    return static_cast<int32_t>(m_path.size()) + 89 +
           ExchangeMoleculeSize(m_geometry, dipole ? unused : nullptr) +
           m_graphics.GetExchangeSize();
}

int CMolecule::WriteExchangeRecord(CExchange& exchange, int number, const double v[3],
                                   const double ref[16])
{
    int32_t rows = 0;
    int32_t cols = 0;
    const std::vector<double>* pDipole = m_properties.GetValues(kDipoleKey, rows, cols);
    const double* pVector = pDipole && pDipole->size() == 3 ? pDipole->data() : nullptr;

    double refCopy[16];
    std::copy(ref, ref + 16, refCopy);
    double inverse[16];
    // A reference matrix that cannot be inverted counts as the identity, so the placement is then
    // the view moved by v.
    if (invertMatrix4d(refCopy, inverse) == 0)
        identityMatrix4d(inverse);
    double toReference[16];
    identityMatrix4d(toReference);
    toReference[12] = v[0];
    toReference[13] = v[1];
    toReference[14] = v[2];
    double view[16];
    GetViewMatrix(view);
    double step[16];
    // The placement is T(v) · inverse(ref) · view: a point goes through the molecule's view, then
    // into the reference frame, and is moved by v last.
    Multiply(inverse, view, step);
    double placement[16];
    Multiply(toReference, step, placement);

    // The length given here leaves out the header, which GetExchangeRecordSize counts.
    const bool ok = exchange.BeginRecord(kMoleculeRecord, GetExchangeRecordSize() - kHeaderBytes) &&
                    exchange.WriteInt(number) &&
                    exchange.WriteInt(static_cast<int32_t>(m_geometry.m_atoms.size())) &&
                    exchange.WriteInt(m_graphics.CountShownIsoSurfaces()) &&
                    WriteMatrix(exchange, placement) && exchange.WriteString(m_path) &&
                    WriteExchangeMolecule(m_geometry, exchange, pVector) &&
                    m_graphics.WriteExchange(exchange);
    if (ok)
        exchange.EndRecord(kMoleculeRecord);
    return 1;
}

bool CMolecule::ReadExchangeGeometry(CExchange& exchange, int32_t& id, int32_t& length)
{
    std::string name;
    double view[16];
    double dipole[3];
    if (!ReadGeometryFromExchange(m_geometry, exchange, id, name, view, dipole, &length))
        return false;
    std::copy(view, view + 16, m_exchangeTransform.begin());
    // A first component that is not a number means the record had no dipole, and the stored
    // property then stays as it was.
    if (!std::isnan(dipole[0]))
        m_properties.SetValues(kDipoleKey, 1, 3, dipole);
    if (!name.empty())
        m_path = name;
    double centroid[3];
    m_geometry.GetCentroid(centroid);
    std::copy(centroid, centroid + 3, m_center.begin());
    // The graphics reader carries on from the id and length that the geometry reader left behind,
    // so it has to come after it.
    return m_graphics.ReadExchange(exchange, id, length);
}

int CMolecule::WriteExchangeVibrations(CExchange& exchange)
{
    return m_geometry.WriteVibrations(exchange);
}
