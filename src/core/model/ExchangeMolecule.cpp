/*
 * Writes a geometry as a group of nested binary records and reads such a group back, and writes
 * vibrational modes as a record of their own. Writing computes the total size first, then puts out
 * atoms, bonds, names, charges, energies and dipole in that order; the atom step numbers the atoms
 * and the bond step refers to those numbers. Reading needs the atoms record before the others,
 * because bonds, names and charges are matched to atoms by position. Both directions stop at the
 * first failure, and a failed read leaves the geometry partly filled.
 */
#include "core/model/ExchangeMolecule.h"

#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/records/Exchange.h"
#include "core/storage/EntityClass.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int32_t kMoleculeRecord = 3;
constexpr int32_t kAtomsRecord = 4;
constexpr int32_t kBondsRecord = 5;
constexpr int32_t kNamesRecord = 6;
constexpr int32_t kChargesRecord = 7;
constexpr int32_t kTextRecord = 8;
constexpr int32_t kEnergyRecord = 9;
constexpr int32_t kDipoleRecord = 10;
constexpr int32_t kGraphicsRecord = 11;
constexpr int32_t kThirdEnergyRecord = 15;
constexpr int32_t kVibrationRecord = 2;
// The size sums count this much for the head of each nested record, on top of its payload.
constexpr int32_t kHeaderBytes = 12;
// Two 4-byte integers and three 8-byte doubles.
constexpr int32_t kAtomBytes = 32;
// Three 4-byte integers: both end indices and the bond type.
constexpr int32_t kBondBytes = 12;
constexpr int kMaxElement = 111;
constexpr int kMaxBondType = 7;
constexpr int kManyNeighbours = 7;
constexpr int kHybridManyNeighbours = 50;

// The first atom stands for all: an infinite natural charge marks the charges as not set. The size
// calculation and the writer both ask here, so they agree on whether the charges record exists.
bool HasCharges(const CGeometry& geometry)
{
    return !geometry.m_atoms.empty() &&
           geometry.m_atoms[0]->Extras().m_naturalCharge != std::numeric_limits<double>::infinity();
}

// Each name takes its characters plus one terminator byte, so an unnamed atom still takes 1.
int32_t NamesLength(const CGeometry& geometry)
{
    int32_t length = 0;
    for (const auto& pAtom : geometry.m_atoms)
        length += static_cast<int32_t>(pAtom->m_name.size()) + 1;
    return length;
}

int32_t MethodLength(const CGeometry& geometry)
{
    return static_cast<int32_t>(geometry.GetMethod().size());
}

// ---- Writing ----

bool WriteAtoms(CGeometry& geometry, CExchange& out)
{
    const int32_t n = static_cast<int32_t>(geometry.m_atoms.size());
    bool ok = out.BeginRecord(kAtomsRecord, n * kAtomBytes);
    for (const auto& pAtom : geometry.m_atoms) {
        double position[3];
        pAtom->GetPosition(position);
        ok = ok && out.WriteInt(pAtom->m_element) && out.WriteInt(pAtom->m_hybrid) &&
             out.WriteDouble(position[0]) && out.WriteDouble(position[1]) &&
             out.WriteDouble(position[2]);
    }
    // WriteBonds writes these serials as atom indices, so this numbering must match the order of
    // the records above and be done before the bonds are written.
    for (int32_t i = 0; i < n; ++i)
        geometry.m_atoms[i]->m_serial = i;
    return ok && out.EndRecord(kAtomsRecord);
}

bool WriteBonds(const CGeometry& geometry, CExchange& out)
{
    // The payload is a 4-byte count followed by the bonds; two bonds give 2 * 12 + 4 = 28 bytes.
    // An end without an atom is written as -1.
    const int32_t b = static_cast<int32_t>(geometry.m_links.size());
    bool ok = out.BeginRecord(kBondsRecord, b * kBondBytes + 4) && out.WriteInt(b);
    for (const auto& pLink : geometry.m_links) {
        ok = ok && out.WriteInt(pLink->AtomA() ? pLink->AtomA()->m_serial : -1) &&
             out.WriteInt(pLink->AtomB() ? pLink->AtomB()->m_serial : -1) &&
             out.WriteInt(pLink->m_bondType);
    }
    return ok && out.EndRecord(kBondsRecord);
}

bool WriteNamesAndCharges(const CGeometry& geometry, CExchange& out)
{
    bool ok = out.BeginRecord(kNamesRecord, NamesLength(geometry));
    for (const auto& pAtom : geometry.m_atoms)
        ok = ok && out.WriteString(pAtom->m_name);
    ok = ok && out.EndRecord(kNamesRecord);
    if (!ok || !HasCharges(geometry))
        return ok;
    // Three 4-byte floats per atom make the 12 bytes; the doubles of the model are narrowed.
    // ReadCharges takes them in the same order.
    const int32_t n = static_cast<int32_t>(geometry.m_atoms.size());
    ok = out.BeginRecord(kChargesRecord, n * 12);
    for (const auto& pAtom : geometry.m_atoms)
        ok = ok && out.WriteFloat(static_cast<float>(pAtom->Extras().m_espCharge)) &&
             out.WriteFloat(static_cast<float>(pAtom->Extras().m_mullikenCharge)) &&
             out.WriteFloat(static_cast<float>(pAtom->Extras().m_naturalCharge));
    return ok && out.EndRecord(kChargesRecord);
}

bool WriteEnergies(const CGeometry& geometry, CExchange& out)
{
    const std::vector<double>& energies = geometry.m_energies;
    if (energies.empty())
        return true;
    // The 17 bytes beside the method text are two doubles and the text's terminator. A missing
    // second energy is written as 0.0 to keep the layout fixed.
    bool ok = out.BeginRecord(kEnergyRecord, MethodLength(geometry) + 17) &&
              out.WriteDouble(energies[0]) &&
              out.WriteDouble(energies.size() > 1 ? energies[1] : 0.0) &&
              out.WriteString(geometry.GetMethod()) && out.EndRecord(kEnergyRecord);
    // A third energy has a record of its own after the main one; values beyond the third are not
    // written.
    if (ok && energies.size() >= 3)
        ok = out.BeginRecord(kThirdEnergyRecord, 8) && out.WriteDouble(energies[2]) &&
             out.EndRecord(kThirdEnergyRecord);
    return ok;
}

bool WriteDipole(const double* pDipole, CExchange& out)
{
    if (!pDipole)
        return true;
    return out.BeginRecord(kDipoleRecord, 24) && out.WriteDouble(pDipole[0]) &&
           out.WriteDouble(pDipole[1]) && out.WriteDouble(pDipole[2]) &&
           out.EndRecord(kDipoleRecord);
}

// ---- Reading ----

bool ReadAtoms(CGeometry& geometry, CExchange& in, int32_t count)
{
    // The product is taken in 64 bits so that a huge count cannot wrap around and pass. Checking
    // it against the remaining data also bounds the number of atoms made before any is added.
    if (count < 0 || static_cast<int64_t>(count) * kAtomBytes > in.Remaining())
        return false;
    // The mode added here receives the atom positions themselves once the loop has collected them,
    // one per atom in record order.
    geometry.m_modes.Add("Equilibrium", "");
    std::vector<CVector> positions;
    for (int32_t i = 0; i < count; ++i) {
        int32_t fields[2] = {0, 0};
        double xyz[3] = {0.0, 0.0, 0.0};
        if (!in.ReadInts(fields, 2) || !in.ReadDouble(xyz[0]) || !in.ReadDouble(xyz[1]) ||
            !in.ReadDouble(xyz[2]))
            return false;
        // Element 0 is allowed, as dummy atoms use it. Infinite and NaN coordinates are refused
        // before the atom is made.
        if (fields[0] < 0 || fields[0] > kMaxElement || !std::isfinite(xyz[0]) ||
            !std::isfinite(xyz[1]) || !std::isfinite(xyz[2]))
            return false;
        // The atom is added without a name; ReadNames fills it in if a names record follows.
        geometry.AddNamedAtom("", fields[0], fields[1], 0, xyz[0], xyz[1], xyz[2]);
        positions.emplace_back(xyz[0], xyz[1], xyz[2]);
    }
    geometry.m_modes.SetDisplacements(geometry.m_modes.LastIndex(), positions);
    return true;
}

bool ReadBonds(CGeometry& geometry, CExchange& in, int32_t length)
{
    int32_t count = 0;
    // The count itself takes 4 bytes of the record, so a length of 28 has room for at most (28 -
    // 4) / 12 = 2 bonds.
    if (!in.ReadInts(&count, 1) || count < 0 ||
        static_cast<int64_t>(count) * kBondBytes > static_cast<int64_t>(length) - 4)
        return false;
    const int32_t atoms = static_cast<int32_t>(geometry.m_atoms.size());
    for (int32_t k = 0; k < count; ++k) {
        int32_t v[3] = {0, 0, 0};
        if (!in.ReadInts(v, 3))
            return false;
        // Both indices must name atoms already read, and they must differ, since they are used
        // directly to index the atom list below.
        if (v[0] < 0 || v[1] < 0 || v[0] >= atoms || v[1] >= atoms || v[0] == v[1] || v[2] < 0 ||
            v[2] > kMaxBondType)
            return false;
        // The record has no bond names, so each bond gets a fresh default one.
        const std::string name = geometry.NewEntityName(QV_BOND, 0);
        geometry.AddNamedLink(name, geometry.m_atoms[v[0]].get(), geometry.m_atoms[v[1]].get(),
                              v[2]);
    }
    geometry.UpdateLinks();
    return true;
}

bool ReadNames(CGeometry& geometry, CExchange& in)
{
    std::string name;
    // Names come one per atom in the order of the atoms record. The text is stored before the
    // result is tested, so on failure the atom holds whatever the read left in the string.
    for (auto& pAtom : geometry.m_atoms) {
        const bool read = in.ReadString(name);
        pAtom->m_name = name;
        if (!read)
            return false;
    }
    return true;
}

bool ReadCharges(CGeometry& geometry, CExchange& in, int32_t length)
{
    // Needs 12 bytes for every atom; a record for fewer atoms is refused as a whole, before any
    // charge is set.
    if (static_cast<int64_t>(geometry.m_atoms.size()) * 12 > length)
        return false;
    geometry.m_atomResultsValid = 1;
    for (auto& pAtom : geometry.m_atoms) {
        float charges[3] = {0.0F, 0.0F, 0.0F};
        if (!in.ReadFloats(charges, 3))
            return false;
        pAtom->SetExtra(&CCenterExtras::m_espCharge, charges[0]);
        pAtom->SetExtra(&CCenterExtras::m_mullikenCharge, charges[1]);
        pAtom->SetExtra(&CCenterExtras::m_naturalCharge, charges[2]);
    }
    return true;
}

bool ReadEnergies(CGeometry& geometry, CExchange& in)
{
    double values[2] = {0.0, 0.0};
    if (!in.ReadDouble(values[0]) || !in.ReadDouble(values[1]))
        return false;
    // This replaces the whole list, so a third energy read earlier would be dropped; WriteEnergies
    // puts the third-energy record after this one.
    geometry.m_energies.assign(values, values + 2);
    std::string method;
    const bool ok = in.ReadString(method);
    geometry.m_calculations.m_basis = method;
    return ok;
}

bool ReadThirdEnergy(CGeometry& geometry, CExchange& in)
{
    double value = 0.0;
    if (!in.ReadDouble(value))
        return false;
    std::vector<double>& energies = geometry.m_energies;
    // Without a main energy record the first two places are filled with 0.0, so that the value
    // still lands at index 2.
    if (energies.size() < 2)
        energies.resize(2, 0.0);
    if (energies.size() >= 3)
        energies[2] = value;
    else
        energies.push_back(value);
    return true;
}

// Reads one nested record whose header gave id and length.  The data must
// hold the whole payload.
bool ReadNestedRecord(CGeometry& geometry, CExchange& in, int32_t id, int32_t length,
                      double dipole[3])
{
    // Checked once here for all kinds of record, before any payload is read or skipped.
    if (length < 0 || length > in.Remaining())
        return false;
    std::string discarded;
    switch (id) {
    case kBondsRecord:
        return ReadBonds(geometry, in, length);
    case kNamesRecord:
        return ReadNames(geometry, in);
    case kChargesRecord:
        return ReadCharges(geometry, in, length);
    case kTextRecord:
        // The text is read to move past it and then dropped.
        return in.ReadString(discarded);
    case kEnergyRecord:
        return ReadEnergies(geometry, in);
    case kThirdEnergyRecord:
        return ReadThirdEnergy(geometry, in);
    case kDipoleRecord:
        return in.ReadDouble(dipole[0]) && in.ReadDouble(dipole[1]) && in.ReadDouble(dipole[2]);
    default:
        // Ids not listed above are passed over, among them a second atoms record.
        return in.SkipRecord(length);
    }
}

// Ids 0 to 3, the graphics record and the end of data close the molecule. The vibration record, id
// 2, is among them, so it ends the nested records and is left to the caller.
bool EndsMolecule(int32_t id)
{
    return (id >= 0 && id <= kMoleculeRecord) || id == kGraphicsRecord ||
           id == CExchange::kEndOfData;
}

void FinishGeometry(CGeometry& geometry)
{
    // The hybridisation read from the file is replaced by one derived from the bonds, so this must
    // run after the bonds are in: four links give 4, seven or more give 50. A hydrogen with
    // exactly one link becomes a free valence.
    for (auto& pAtom : geometry.m_atoms) {
        const int neighbours = pAtom->CountLinksOfTypes(255);
        pAtom->m_hybrid = neighbours < kManyNeighbours ? neighbours : kHybridManyNeighbours;
        if (pAtom->m_element == 1 && pAtom->m_hybrid == 1)
            pAtom->m_freeValence = 1;
    }
    geometry.RenumberSegments();
}

// A dummy or centroid atom moves with the mean of its atom parents.
CVector ExchangeDisplacement(const CModeList& modes, size_t mode, const CCenter& atom)
{
    // The modes are looked up by serial number, so the serials must equal the atoms' list
    // positions; WriteVibrations sets them first. A dummy without atom parents keeps its own
    // displacement.
    CVector own;
    modes.GetDisplacement(mode, static_cast<size_t>(atom.m_serial), own);
    if (atom.m_element != 0)
        return own;
    CVector sum;
    int parents = 0;
    for (const CEntity* pParent : atom.Parents()) {
        if (!pParent->IsClass(QV_ATOM))
            continue;
        CVector v;
        modes.GetDisplacement(mode, static_cast<size_t>(pParent->m_serial), v);
        sum.x += v.x;
        sum.y += v.y;
        sum.z += v.z;
        ++parents;
    }
    if (parents == 0)
        return own;
    return CVector(sum.x / parents, sum.y / parents, sum.z / parents);
}

} // namespace

int32_t ExchangeMoleculeSize(const CGeometry& geometry, const double* pDipole)
{
    const int32_t n = static_cast<int32_t>(geometry.m_atoms.size());
    const int32_t b = static_cast<int32_t>(geometry.m_links.size());
    // The 40 bytes are the heads of the atoms, bonds and names records, 3 * 12, and the 4-byte
    // bond count. Three atoms named O1, H1 and H2 with two bonds give 40 + 96 + 24 + 9 = 169. Any
    // change to a writer above must be matched here, since the group record is begun with this
    // size.
    int32_t size = 40 + kAtomBytes * n + kBondBytes * b + NamesLength(geometry);
    if (HasCharges(geometry))
        size += 12 * n + kHeaderBytes;
    // The main energy record takes 12 + 17 = 29 bytes beside the method text; a third energy adds
    // 12 + 8, which makes 49.
    if (!geometry.m_energies.empty())
        size += MethodLength(geometry) + (geometry.m_energies.size() >= 3 ? 49 : 29);
    // A record head and three doubles, 12 + 24.
    if (pDipole)
        size += 36;
    return size;
}

// The geometry is not const because WriteAtoms renumbers the atom serials. The chain keeps the
// write order, in which atoms must precede bonds.
bool WriteExchangeMolecule(CGeometry& geometry, CExchange& exchange, const double* pDipole)
{
    return exchange.BeginRecord(CExchange::kGroupRecord, ExchangeMoleculeSize(geometry, pDipole)) &&
           WriteAtoms(geometry, exchange) && WriteBonds(geometry, exchange) &&
           WriteNamesAndCharges(geometry, exchange) && WriteEnergies(geometry, exchange) &&
           WriteDipole(pDipole, exchange) && exchange.EndRecord(CExchange::kGroupRecord);
}

bool ReadGeometryFromExchange(CGeometry& geometry, CExchange& exchange, int32_t& id,
                              std::string& name, double view[16], double dipole[3],
                              int32_t* pLength)
{
    // The bits of a NaN go into the first component, so a caller can tell that no dipole record
    // was read. The other two components are left as they were.
    uint64_t missing = 0x7FFF000000000000ULL;
    std::memcpy(&dipole[0], &missing, sizeof missing);
    int32_t counts[3] = {0, 0, 0};
    float viewValues[16];
    if (!exchange.ReadInts(counts, 3) || !exchange.ReadFloats(viewValues, 16) ||
        !exchange.ReadString(name))
        return false;
    for (int i = 0; i < 16; ++i)
        view[i] = viewValues[i];

    // Records ahead of the atoms are skipped. Running out of data here is a failure, as there is
    // no molecule without an atoms record.
    int32_t length = 0;
    for (;;) {
        if (!exchange.ReadRecordHeader(id, &length) || id == CExchange::kEndOfData)
            return false;
        if (id == kAtomsRecord)
            break;
        if (!exchange.SkipRecord(length))
            return false;
    }
    // The second count is the number of atoms. It must fit both the record's length and the
    // remaining data; a negative one passes the product test and is refused by ReadAtoms.
    if (length < 0 || length > exchange.Remaining() ||
        static_cast<int64_t>(counts[1]) * kAtomBytes > length ||
        !ReadAtoms(geometry, exchange, counts[1]))
        return false;

    for (;;) {
        if (!exchange.ReadRecordHeader(id, &length))
            return false;
        // The end of data is a normal finish here. The head of the closing record has already been
        // consumed, so its id and length are handed back for the caller to go on from.
        if (EndsMolecule(id))
            break;
        if (!ReadNestedRecord(geometry, exchange, id, length, dipole))
            return false;
    }
    FinishGeometry(geometry);
    if (pLength)
        *pLength = length;
    return true;
}

int CGeometry::WriteVibrations(CExchange& exchange)
{
    // Mode 0 is the equilibrium entry, so a last index of 0 means there are no vibrations to
    // write.
    if (m_modes.LastIndex() == 0 || !m_modes.HasDisplacements())
        return 1;
    for (size_t i = 0; i < m_atoms.size(); ++i)
        m_atoms[i]->m_serial = static_cast<int32_t>(i);
    const size_t modes = m_modes.LastIndex();
    const int32_t atoms = static_cast<int32_t>(m_atoms.size());
    // Two 4-byte counts and three floats per atom and mode: 3 atoms with 3 modes take 8 + 12 * 3 *
    // 3 = 116 bytes before the titles. Each title adds its name and label plus 2, for the space
    // between them and the terminator.
    int32_t length = 8 + 12 * atoms * static_cast<int32_t>(modes);
    for (size_t m = 1; m <= modes; ++m)
        length += static_cast<int32_t>(m_modes.Name(m).size() + m_modes.Label(m).size() + 2);

    bool ok = exchange.BeginRecord(kVibrationRecord, length) &&
              exchange.WriteInt(static_cast<int32_t>(modes));
    for (size_t m = 1; m <= modes; ++m)
        ok = ok && exchange.WriteString(m_modes.Name(m) + " " + m_modes.Label(m));
    // The second count is the number of displacement vectors, atoms times modes, not of single
    // floats.
    ok = ok && exchange.WriteInt(atoms * static_cast<int32_t>(modes));
    for (size_t m = 1; m <= modes && ok; ++m) {
        for (const auto& pAtom : m_atoms) {
            const CVector v = ExchangeDisplacement(m_modes, m, *pAtom);
            ok = ok && exchange.WriteFloat(static_cast<float>(v.x)) &&
                 exchange.WriteFloat(static_cast<float>(v.y)) &&
                 exchange.WriteFloat(static_cast<float>(v.z));
        }
    }
    if (ok)
        exchange.EndRecord(kVibrationRecord);
    return 1;
}
