/*
 * Turns a structure with its reaction arrows into a compact binary record and back. The writer
 * gathers the body in a byte buffer, with each atom's serial set to its list position so that
 * bonds, ligand links and arrows can name atoms by index. The reader takes the parts in the same
 * order and rebuilds atoms, then bonds, then arrows, since each stage looks up what the one before
 * it added. Both sides derive the search key from the arrows, and the reader compares its own with
 * the stored one as a last check. A change of layout therefore has to be made in the writing and
 * the reading functions together.
 */
#include "core/formats/ReactionRecords.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Transition.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Stream.h"
#include "util/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace {

// Written as one byte after the record length; the reader refuses any other value.
constexpr uint8_t kVersion = 1;
constexpr int kMaxNameBytes = 1024;
constexpr int kMaxKeyValues = 1024;
// The m_hybrid code that marks a ligand centre. The writer finds the centres by it, and the reader
// sets it again on the centres it rebuilds.
constexpr int kLigandHybrid = 7;

using CPair = std::pair<int, int>;

// ---- Little-endian primitives; each answers whether the full width moved ----

bool ReadInt16(CStream& in, int16_t& value)
{
    uint8_t bytes[2];
    if (in.Read(bytes, 2) != 2)
        return false;
    // The cast back to a signed type matters: the bytes FF FF must come out as -1, the mark for
    // "no atom" in arrow records.
    value = static_cast<int16_t>(ReadLittleEndian16(bytes));
    return true;
}

bool ReadInt32(CStream& in, int32_t& value)
{
    uint8_t bytes[4];
    if (in.Read(bytes, 4) != 4)
        return false;
    value = static_cast<int32_t>(ReadLittleEndian32(bytes));
    return true;
}

bool ReadFloat32(CStream& in, float& value)
{
    uint8_t bytes[4];
    if (in.Read(bytes, 4) != 4)
        return false;
    const uint32_t bits = ReadLittleEndian32(bytes);
    // Copies the bit pattern; a numeric conversion would change the value, and a pointer cast
    // would break the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

// The record is built in memory and written whole, its length then known.
using CBytes = std::vector<uint8_t>;

void PutInt16(CBytes& out, int value)
{
    uint8_t bytes[2];
    // Only the low 16 bits are kept, so -1 is stored as FF FF.
    WriteLittleEndian16(bytes, static_cast<uint16_t>(static_cast<int16_t>(value)));
    out.insert(out.end(), bytes, bytes + 2);
}

void PutInt32(CBytes& out, int32_t value)
{
    uint8_t bytes[4];
    WriteLittleEndian32(bytes, static_cast<uint32_t>(value));
    out.insert(out.end(), bytes, bytes + 4);
}

void PutFloat32(CBytes& out, double value)
{
    // Coordinates are stored in single precision, so a position read back can differ from the
    // original double in its last digits.
    const float narrow = static_cast<float>(value);
    uint32_t bits = 0;
    std::memcpy(&bits, &narrow, sizeof bits);
    PutInt32(out, static_cast<int32_t>(bits));
}

// ---- Arrow ends ----

const CCenter* AsAtom(const CEntity* pEntity)
{
    return pEntity && pEntity->IsClass(QV_ATOM) ? static_cast<const CCenter*>(pEntity) : nullptr;
}

const CLink* AsBond(const CEntity* pEntity)
{
    return pEntity && pEntity->IsClass(QV_BOND) ? static_cast<const CLink*>(pEntity) : nullptr;
}

// The atoms of an arrow end, as serial indices: a bond gives both atoms, an
// atom itself and -1.  Nothing for any other entity.
std::optional<CPair> EndPair(const CEntity* pEnd)
{
    if (const CLink* pBond = AsBond(pEnd)) {
        if (!pBond->AtomA() || !pBond->AtomB())
            return std::nullopt;
        return CPair{pBond->AtomA()->m_serial, pBond->AtomB()->m_serial};
    }
    if (const CCenter* pAtom = AsAtom(pEnd))
        return CPair{pAtom->m_serial, -1};
    return std::nullopt;
}

// The start and end pairs of an arrow, when it has a record.
std::optional<std::pair<CPair, CPair>> ArrowPairs(const CTransition& arrow)
{
    // The parents are the start, the end and, for a head between two atoms, a third atom. An arrow
    // with fewer than two or more than three parents, or with an end that is neither an atom nor a
    // complete bond, gets no record.
    const size_t parents = arrow.NumberOfParents();
    if (parents < 2 || parents > 3)
        return std::nullopt;
    const auto start = EndPair(arrow.FirstParent());
    auto end = EndPair(arrow.SecondParent());
    if (!start || !end)
        return std::nullopt;
    // With three parents the head is a pair of atoms: EndPair gave only {head, -1}, which is
    // replaced here by both serials. A bond as second parent is refused in this form.
    if (parents == 3) {
        const CCenter* pHead = AsAtom(arrow.SecondParent());
        const CCenter* pThird = AsAtom(arrow.ThirdParent());
        if (!pHead || !pThird)
            return std::nullopt;
        end = CPair{pHead->m_serial, pThird->m_serial};
    }
    return std::make_pair(*start, *end);
}

// The four values of an arrow record: a shared atom stands second and third.
std::array<int, 4> ArrowValues(const CPair& s, const CPair& e)
{
    // Start {3, 5} and end {5, 8} share atom 5 and give 3, 5, 5, 8. Start {5, -1} and end {5, 8}
    // first give -1, 5, 5, 8, and then -1, -1, 5, 8, as the shared atom has no partner in the
    // start. The test against -1 in the last case keeps two lone atoms from being matched by their
    // empty places: {4, -1} and {9, -1} stay 4, -1, 9, -1.
    std::array<int, 4> v{};
    if (s.first == e.first)
        v = {s.second, s.first, s.first, e.second};
    else if (s.first == e.second)
        v = {s.second, s.first, s.first, e.first};
    else if (s.second == e.first)
        v = {s.first, s.second, s.second, e.second};
    else if (s.second == e.second && s.second != -1)
        v = {s.first, s.second, s.second, e.first};
    else
        return {s.first, s.second, e.first, e.second};
    // A shared atom whose partner is missing is written as -1 too.
    if (v[0] == -1)
        v[1] = -1;
    if (v[3] == -1)
        v[2] = -1;
    return v;
}

CPair ElementPair(const CCenter* pA, const CCenter* pB)
{
    // The smaller element goes first, so that the key does not depend on which atom of a bond is
    // A: carbon and oxygen give (6, 8) either way.
    const int a = pA->m_element;
    const int b = pB->m_element;
    return {std::min(a, b), std::max(a, b)};
}

// Elements of a bond end, or of a head atom pair (head atom and third parent).
CPair KeyPair(const CTransition& arrow, bool start)
{
    // A single atom as an end has no pair and gives {-1, -1}, which ComputeReactionKey drops from
    // the finished key.
    const CEntity* pEnd = start ? arrow.FirstParent() : arrow.SecondParent();
    if (const CLink* pBond = AsBond(pEnd)) {
        if (pBond->AtomA() && pBond->AtomB())
            return ElementPair(pBond->AtomA(), pBond->AtomB());
    } else if (!start && arrow.NumberOfParents() >= 3) {
        const CCenter* pHead = AsAtom(pEnd);
        const CCenter* pThird = AsAtom(arrow.ThirdParent());
        if (pHead && pThird)
            return ElementPair(pHead, pThird);
    }
    return {-1, -1};
}

std::vector<int16_t> Flatten(const std::vector<CPair>& pairs)
{
    std::vector<int16_t> values;
    for (const CPair& pair : pairs) {
        values.push_back(static_cast<int16_t>(pair.first));
        values.push_back(static_cast<int16_t>(pair.second));
    }
    return values;
}

int CountLigandLinks(const CFragment& geometry)
{
    // Counts one link for each parent of a ligand centre, so a centre bound to three atoms adds 3.
    // This must agree with the rows PutBody writes for the centres, because the reader takes
    // exactly as many rows as the count says.
    int count = 0;
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_hybrid == kLigandHybrid)
            count += static_cast<int>(pAtom->NumberOfParents());
    return count;
}

// ---- Record parts ----

void PutBody(CBytes& out, CFragment& geometry)
{
    const std::string& name = geometry.m_name;
    // The stored length includes the closing NUL: a name of two characters is written with length
    // 3.
    PutInt16(out, static_cast<int>(name.size()) + 1);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    const std::vector<int16_t> key = ComputeReactionKey(geometry);
    PutInt16(out, static_cast<int>(key.size()));
    for (int16_t value : key)
        PutInt16(out, value);

    // Must come before the arrows are collected and the bonds written, as both take their indices
    // from m_serial.
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i)
        geometry.m_atoms[i]->m_serial = static_cast<int32_t>(i);
    // The arrows are collected before the counts are written, so that the arrow count covers only
    // those that have a record.
    std::vector<std::array<int, 4>> arrows;
    for (const auto& pArrow : geometry.m_transitions)
        if (const auto pairs = ArrowPairs(*pArrow))
            arrows.push_back(ArrowValues(pairs->first, pairs->second));

    PutInt16(out, static_cast<int>(geometry.m_atoms.size()));
    // Ligand links are not in m_links but share the bond rows, so the one count covers both kinds.
    PutInt16(out, static_cast<int>(geometry.m_links.size()) + CountLigandLinks(geometry));
    PutInt16(out, static_cast<int>(arrows.size()));
    for (const auto& pAtom : geometry.m_atoms) {
        double position[3];
        pAtom->GetPosition(position);
        for (double coordinate : position)
            PutFloat32(out, coordinate);
        PutInt16(out, pAtom->m_element);
    }
    for (const auto& pLink : geometry.m_links) {
        PutInt16(out, pLink->AtomA() ? pLink->AtomA()->m_serial : -1);
        PutInt16(out, pLink->AtomB() ? pLink->AtomB()->m_serial : -1);
        PutInt16(out, pLink->m_bondType);
    }
    // A ligand link is the parent relation between a bound atom and its centre. It is written as a
    // bond row with the centre first and type 0, from which ReadBond restores the relation.
    for (const auto& pAtom : geometry.m_atoms) {
        if (pAtom->m_hybrid != kLigandHybrid)
            continue;
        for (const CEntity* pParent : pAtom->Parents()) {
            const CCenter* pBound = AsAtom(pParent);
            PutInt16(out, pAtom->m_serial);
            PutInt16(out, pBound ? pBound->m_serial : -1);
            PutInt16(out, 0);
        }
    }
    for (const auto& values : arrows)
        for (int value : values)
            PutInt16(out, value);
}

bool ReadName(CStream& in, CFragment& geometry)
{
    int16_t length = 0;
    // The limit is tested before the string is allocated, so a damaged length cannot ask for a
    // large buffer.
    if (!ReadInt16(in, length) || length < 0 || length >= kMaxNameBytes)
        return false;
    std::string name(static_cast<size_t>(length), '\0');
    if (length > 0 && in.Read(name.data(), static_cast<uint32_t>(length)) != uint32_t(length))
        return false;
    // Cuts the name at its first NUL; without one, find gives npos and the whole text is kept.
    geometry.m_name = name.substr(0, name.find('\0'));
    return true;
}

bool ReadKey(CStream& in, std::vector<int16_t>& key)
{
    int16_t count = 0;
    if (!ReadInt16(in, count) || count < 0 || count > kMaxKeyValues)
        return false;
    key.resize(static_cast<size_t>(count));
    for (int16_t& value : key)
        if (!ReadInt16(in, value))
            return false;
    return true;
}

bool ReadAtoms(CStream& in, CFragment& geometry, int count)
{
    for (int i = 0; i < count; ++i) {
        float x = 0;
        float y = 0;
        float z = 0;
        int16_t element = 0;
        if (!ReadFloat32(in, x) || !ReadFloat32(in, y) || !ReadFloat32(in, z) ||
            !ReadInt16(in, element))
            return false;
        // Element 0 is allowed, since ReadBond takes such atoms as ligand centres. Coordinates
        // that are infinite or not a number mark a damaged record.
        if (element < 0 || element > 111 || !std::isfinite(x) || !std::isfinite(y) ||
            !std::isfinite(z))
            return false;
        geometry.AddAtom(element, 0, 0, x, y, z);
    }
    return true;
}

bool ReadBond(CStream& in, CFragment& geometry)
{
    int16_t i = 0;
    int16_t j = 0;
    int16_t type = 0;
    if (!ReadInt16(in, i) || !ReadInt16(in, j) || !ReadInt16(in, type))
        return false;
    const int count = static_cast<int>(geometry.m_atoms.size());
    // The indices are checked against the atoms already read, which is why all atoms come before
    // the first bond.
    if (i < 0 || j < 0 || i >= count || j >= count || i == j || type < 0 || type > 7)
        return false;
    if (type != 0) {
        geometry.AddLinkByIndex(i, j, type);
        return true;
    }
    CCenter* pI = geometry.m_atoms[i].get();
    CCenter* pJ = geometry.m_atoms[j].get();
    // Type 0 means a ligand link only when exactly one of the two atoms has element 0; otherwise
    // it is an ordinary link of type 0.
    if ((pI->m_element == 0) == (pJ->m_element == 0)) {
        geometry.AddLinkByIndex(i, j, 0);
        return true;
    }
    CCenter* pCentre = pI->m_element == 0 ? pI : pJ;
    CCenter* pBound = pCentre == pI ? pJ : pI;
    // The same ligand link given twice is taken as damage.
    if (pBound->HasChild(pCentre))
        return false;
    // Making the centre a child of the bound atom restores the relation that PutBody and
    // CountLigandLinks follow through the centre's parents.
    pCentre->SetHybrid(kLigandHybrid);
    pBound->AddChild(pCentre);
    return true;
}

bool ReadArrow(CStream& in, CFragment& geometry)
{
    int16_t v[4];
    for (int16_t& value : v)
        if (!ReadInt16(in, value))
            return false;
    const int count = static_cast<int>(geometry.m_atoms.size());
    // After this test an index is either -1 or a valid list position; the lambda below takes only
    // the latter, so -1 must be ruled out before each call.
    for (int16_t value : v)
        if (value < -1 || value >= count)
            return false;
    auto atom = [&geometry](int index) { return geometry.m_atoms[index].get(); };
    // A tail of two atoms must be a bond; an arrow needs at least one atom.
    if (v[0] != -1 && v[1] != -1 && !geometry.FindLink(atom(v[0]), atom(v[1])))
        return false;
    if (v[0] == -1 && v[1] == -1 && v[2] == -1 && v[3] == -1)
        return false;
    return geometry.AddTransition(v[0], v[1], v[2], v[3]) != nullptr;
}

void FinishStructure(CFragment& geometry)
{
    // Hybrid perception knows nothing of ligand centres; they keep their code.
    std::vector<CCenter*> centres;
    // The centres have to be listed before PerceiveHybrids runs, so that their code can be put
    // back after it.
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->IsCentroid())
            centres.push_back(pAtom.get());
    geometry.PerceiveHybrids();
    for (CCenter* pCentre : centres)
        pCentre->SetHybrid(kLigandHybrid);
    // A hydrogen with at most one counted link gets a free valence of 1, and one with two or more,
    // such as a bridging hydrogen, gets 0.
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_element == 1)
            pAtom->m_freeValence = pAtom->CountLinksOfTypes(255) <= 1 ? 1 : 0;
    geometry.UpdateLinks();
    geometry.RenumberSegments();
}

} // namespace

std::vector<int16_t> ComputeReactionKey(const CFragment& geometry)
{
    if (geometry.m_transitions.empty())
        return {};
    std::vector<CPair> starts;
    std::vector<CPair> ends;
    for (const auto& pArrow : geometry.m_transitions) {
        const bool complete = pArrow->NumberOfParents() >= 2;
        starts.push_back(complete ? KeyPair(*pArrow, true) : CPair{-1, -1});
        ends.push_back(complete ? KeyPair(*pArrow, false) : CPair{-1, -1});
    }
    // Sorting makes the key independent of the order in which the arrows are listed.
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
    std::vector<int16_t> a = Flatten(starts);
    std::vector<int16_t> b = Flatten(ends);
    // Both lists hold two values for each arrow, so they are equally long and one end is enough
    // for the comparison. The smaller list goes first, which gives a reaction and its reverse the
    // same key: a start pair (6, 8) and an end pair (1, 6) are swapped and give 1, 6, 6, 8, 0.
    const auto differ = std::mismatch(a.begin(), a.end(), b.begin());
    if (differ.first != a.end() && *differ.first > *differ.second)
        a.swap(b);
    std::vector<int16_t> key;
    for (const auto* pList : {&a, &b})
        for (int16_t value : *pList)
            if (value != -1)
                key.push_back(value);
    key.push_back(0);
    return key;
}

bool WriteReactionRecord(CStream& out, CFragment& geometry)
{
    CBytes body;
    body.push_back(kVersion);
    PutBody(body, geometry);
    CBytes record;
    // The length leaves out its own four bytes and the version byte. A structure with no name,
    // atoms or arrows has a length of 11: three bytes for the name, two for the key count and six
    // for the other counts.
    PutInt32(record, static_cast<int32_t>(body.size()) - 1);
    record.insert(record.end(), body.begin(), body.end());
    return out.Write(record.data(), static_cast<uint32_t>(record.size()));
}

bool ReadReactionRecord(CStream& in, CFragment& geometry)
{
    int32_t length = 0;
    uint8_t version = 0;
    if (!ReadInt32(in, length) || length < 0 || in.Read(&version, 1) != 1 || version != kVersion)
        return false;
    std::vector<int16_t> storedKey;
    int16_t atoms = 0;
    int16_t bonds = 0;
    int16_t arrows = 0;
    if (!ReadName(in, geometry) || !ReadKey(in, storedKey) || !ReadInt16(in, atoms) ||
        !ReadInt16(in, bonds) || !ReadInt16(in, arrows) || atoms < 0 || bonds < 0 || arrows < 0)
        return false;
    if (!ReadAtoms(in, geometry, atoms))
        return false;
    for (int i = 0; i < bonds; ++i)
        if (!ReadBond(in, geometry))
            return false;
    // Runs once the bonds are complete. The arrows follow, because ReadArrow looks up the bond
    // under an arrow's tail.
    FinishStructure(geometry);
    for (int i = 0; i < arrows; ++i)
        if (!ReadArrow(in, geometry))
            return false;
    // The stored key must agree with the rebuilt one over its whole length.
    const std::vector<int16_t> key = ComputeReactionKey(geometry);
    // The size test comes first so that the comparison cannot run past the rebuilt key. A stored
    // key that is only the beginning of the rebuilt one also matches.
    return storedKey.size() <= key.size() &&
           std::equal(storedKey.begin(), storedKey.end(), key.begin());
}
