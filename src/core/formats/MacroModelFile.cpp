/*
 * Converts between a CFragment and the MacroModel text format. Writing first numbers the atoms and
 * counts the bonds of each, then picks a type per atom from element, bond counts and hybrid, and
 * prints one line per atom. Reading first collects the atom lines that scan, then adds all atoms
 * through the type table, then the bonds, and at the end replaces the table's hybrid codes with
 * bond counts. The two directions share the six-neighbour limit and the type numbers; the serial
 * fields of atoms and links act as list indices while a fragment is written.
 */
#include "core/formats/MacroModelFile.h"

#include "core/builder/PendingFreeValences.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/render/ColorTable.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// The scan format and the print format each spell out six pairs, so a change here needs both
// strings and their argument lists changed too.
constexpr int kMaxNeighbours = 6;
constexpr int kLineSize = 256;       // lines of up to 255 characters
constexpr int kElementCounters = 61; // the table's elements lie in 0..60

// Element, hybrid code (0: the sum of the line's bond orders) and implicit
// hydrogen code (tens digit the geometry, units digit the count) of a type.
struct CTypeEntry
{
    int element;
    int hybrid;
    // Type 5 holds 32, for example: geometry digit 3 and two hydrogens. The code goes unsplit into
    // the atom's m_valenceCode.
    int hydrogens;
};

// Indexed by type - 1 for the types 1..64.
constexpr std::array<CTypeEntry, 64> kTypeTable = {{
    {6, 2, 0},  {6, 3, 0},   {6, 4, 0},  {6, 4, 31}, {6, 4, 32}, {6, 4, 33}, // 1-6
    {6, 3, 21}, {6, 3, 22},  {6, 2, 11}, {6, 0, 0},  {6, 0, 0},  {6, 0, 0},  // 7-12
    {0, 0, 0},  {6, 0, 0},   {8, 3, 0},  {8, 4, 0},  {8, 4, 11}, {8, 0, 0},  // 13-18
    {8, 4, 22}, {8, 3, 0},   {8, 4, 0},  {0, 0, 0},  {8, 0, 0},  {7, 2, 0},  // 19-24
    {7, 3, 0},  {7, 4, 0},   {7, 4, 31}, {7, 4, 32}, {7, 0, 0},  {7, 3, 22}, // 25-30
    {7, 3, 0},  {7, 4, 0},   {7, 4, 31}, {7, 4, 32}, {7, 4, 33}, {7, 3, 21}, // 31-36
    {7, 3, 22}, {0, 0, 0},   {0, 0, 0},  {7, 0, 0},  {1, 1, 0},  {1, 1, 0},  // 37-42
    {1, 1, 0},  {1, 0, 0},   {1, 0, 0},  {0, 0, 0},  {0, 0, 0},  {1, 0, 0},  // 43-48
    {16, 3, 0}, {16, 3, 11}, {16, 0, 0}, {16, 0, 0}, {15, 4, 0}, {5, 3, 0},  // 49-54
    {5, 4, 0},  {9, 1, 0},   {17, 1, 0}, {35, 1, 0}, {53, 1, 0}, {14, 4, 0}, // 55-60
    {0, 0, 0},  {0, 0, 0},   {0, 0, 0},  {0, 0, 0},                          // 61-64
}};

// Bonds of an atom counted by type.
struct CBondCounts
{
    int single = 0;
    int dbl = 0;
    int triple = 0;
    int aromatic = 0;
    int other = 0;
    int Total() const { return single + dbl + triple + aromatic + other; }
};

// Tallies one atom's links by bond type; the type functions work on these tallies and do not walk
// the links again.
CBondCounts CountBonds(const CCenter& atom)
{
    CBondCounts counts;
    std::vector<CLink*> links;
    atom.GetLinks(links);
    for (const CLink* pLink : links) {
        switch (pLink->m_bondType) {
        case CLink::kSingle:
            ++counts.single;
            break;
        case CLink::kDouble:
            ++counts.dbl;
            break;
        case CLink::kTriple:
            ++counts.triple;
            break;
        case CLink::kAromatic:
            ++counts.aromatic;
            break;
        default:
            // A type that passes neither test raises no counter, so that bond is also absent from
            // Total().
            if (pLink->m_bondType == CLink::kQuad || pLink->m_bondType > CLink::kAromatic)
                ++counts.other;
            break;
        }
    }
    return counts;
}

// Needs every atom's counts, not just this one's, because the answer can depend on how many bonds
// the neighbouring nitrogen has.
int HydrogenType(const CCenter& atom, const std::vector<CBondCounts>& counts)
{
    std::vector<CCenter*> neighbours;
    atom.GetNeighbors(neighbours);
    const CCenter* pNitrogen = nullptr;
    for (const CCenter* pNeighbour : neighbours) {
        // An oxygen neighbour decides at once, while a nitrogen is only remembered, so oxygen wins
        // whatever the order of the neighbours.
        if (pNeighbour->AtomicNumber() == 8)
            return 42;
        if (pNeighbour->AtomicNumber() == 7)
            pNitrogen = pNeighbour;
    }
    if (pNitrogen == nullptr)
        return 41;
    return counts[static_cast<size_t>(pNitrogen->m_serial)].Total() == 4 ? 44 : 43;
}

// Bond counts and hybrid must both agree. A carbon with hybrid 4 but only three single bonds
// matches no case and gets 14, whose table entry has hybrid 0, so a reader derives the hybrid from
// the bond orders.
int CarbonType(const CBondCounts& c, int hybrid)
{
    if (c.single == 4 && hybrid == 4)
        return 3;
    if (c.single == 2 && c.dbl == 1 && hybrid == 3)
        return 2;
    if (c.single == 1 && c.triple == 1 && hybrid == 2)
        return 1;
    if (c.dbl == 2 && hybrid == 2)
        return 2;
    if (c.aromatic >= 1 && hybrid == 3)
        return 2;
    return 14;
}

// Starts from the fallback 40 and replaces it when a bond pattern fits; like carbon's 14, type 40
// has hybrid 0 in the table.
int NitrogenType(const CBondCounts& c, int hybrid)
{
    const int total = c.Total();
    int type = 40;
    if (total == 4 && c.single == 4)
        type = 32;
    else if (total == 3 && hybrid == 4 && c.single == 3)
        type = 26;
    else if (total == 3 && hybrid == 3)
        type = 25;
    else if (total == 2 && hybrid == 3 && c.single == 1 && c.dbl == 1)
        type = 25;
    else if (total == 1 && c.triple == 1)
        type = 24;
    // Comes last so that it overrides the tests above. A nitrogen with two aromatic bonds and
    // hybrid 3 has total 2 but no single or double bond, so it would otherwise stay 40.
    if (c.aromatic >= 1 && hybrid == 3)
        type = 25;
    return type;
}

int OxygenType(const CBondCounts& c, int hybrid)
{
    const int total = c.Total();
    int type = 23;
    if (total == 2 && hybrid == 4 && c.single == 2)
        type = 16;
    else if (total == 1 && c.dbl == 1)
        type = 15;
    // Unlike the nitrogen test this ignores the hybrid: one aromatic bond is enough for 15.
    if (c.aromatic >= 1)
        type = 15;
    return type;
}

// Relies on m_serial being the atom's position in the list from which the counts were built;
// AssignTypes sets it before calling. Only elements 1, 5, 6, 7 and 8 look at the bonding, the
// others listed have one fixed type each.
int AtomType(const CCenter& atom, const std::vector<CBondCounts>& counts)
{
    const CBondCounts& c = counts[static_cast<size_t>(atom.m_serial)];
    const int hybrid = atom.m_hybrid;
    switch (atom.AtomicNumber()) {
    case 1:
        return HydrogenType(atom, counts);
    case 5:
        return (c.Total() == 4 && hybrid == 4 && c.single == 4) ? 55 : 54;
    case 6:
        return CarbonType(c, hybrid);
    case 7:
        return NitrogenType(c, hybrid);
    case 8:
        return OxygenType(c, hybrid);
    case 9:
        return 56;
    case 14:
        return 60;
    case 15:
        return 53;
    case 16:
        return 49;
    case 17:
        return 57;
    case 35:
        return 58;
    case 53:
        return 59;
    default:
        return CMacroModelFile::kAnyAtom;
    }
}

// Every bond type gets an order: aromatic and all others besides double and triple are written as
// 1, which is why AssignTypes reports no unmapped bonds.
int ExportOrder(int bondType)
{
    if (bondType == CLink::kDouble)
        return 2;
    if (bondType == CLink::kTriple)
        return 3;
    return 1;
}

// One scanned atom line.
struct CAtomLine
{
    int type = 0;
    int neighbours[kMaxNeighbours] = {};
    int orders[kMaxNeighbours] = {};
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

bool ScanAtomLine(const char* pLine, CAtomLine& line)
{
    int* n = line.neighbours;
    int* o = line.orders;
    // Sixteen conversions cover the type, six pairs and three coordinates; text after them is
    // ignored. An empty line yields EOF and is refused like a short one. The finite test is needed
    // because %lf also accepts "nan" and "inf".
    const int scanned = std::sscanf(pLine, "%d %d %d %d %d %d %d %d %d %d %d %d %d %lf %lf %lf",
                                    &line.type, &n[0], &o[0], &n[1], &o[1], &n[2], &o[2], &n[3],
                                    &o[3], &n[4], &o[4], &n[5], &o[5], &line.x, &line.y, &line.z);
    return scanned == 16 && std::isfinite(line.x) && std::isfinite(line.y) && std::isfinite(line.z);
}

// The table entry of a type; types outside 1..64 never index the table and
// read as element 0 without hydrogens.
CTypeEntry TypeEntry(int type)
{
    if (type < 1 || type > static_cast<int>(kTypeTable.size()))
        return CTypeEntry{0, 0, 0};
    return kTypeTable[static_cast<size_t>(type - 1)];
}

// Orders outside the bond types a file can mean are read as single bonds.
int ImportBondType(int order)
{
    return (order >= CLink::kGeneric && order <= CLink::kAromatic) ? order : CLink::kSingle;
}

// Default names of the atoms (counted per element) and bonds read.  Into a
// fragment that held nothing the numbers cannot clash, so the name search (a
// walk over every entity, quadratic over a large file) is left out.
class CDefaultNames
{
public:
    // The test for an empty fragment is made once, here, so the object must be built before the
    // first atom is added; later the fragment would no longer count as empty and every name would
    // be searched.
    explicit CDefaultNames(const CFragment& fragment)
        : m_search(!fragment.m_atoms.empty() || !fragment.m_links.empty() ||
                   !fragment.m_constraints.empty() || !fragment.m_points.empty() ||
                   !fragment.m_planes.empty() || !fragment.m_transitions.empty() ||
                   !fragment.m_metas.empty()),
          m_atomCounters(kElementCounters, 1)
    {}
    std::string Atom(const CFragment& fragment, int element)
    {
        // The element is used as an index without a check. It comes from TypeEntry, so it stays
        // below kElementCounters as long as the table holds no element above 60.
        return Next(fragment, QV_ATOM, element, m_atomCounters[static_cast<size_t>(element)]);
    }
    std::string Bond(const CFragment& fragment)
    {
        return Next(fragment, QV_BOND, 0, m_bondCounter);
    }

private:
    std::string Next(const CFragment& fragment, uint64_t classWord, int element, int& counter)
    {
        if (m_search)
            return fragment.NextDefaultName(classWord, element, &counter);
        const std::string prefix =
            classWord == QV_BOND ? std::string("Bond") : g_colorTable.ElementSymbol(element);
        return prefix + std::to_string(counter++);
    }

    bool m_search;
    std::vector<int> m_atomCounters;
    int m_bondCounter = 1;
};

void AddAtomFromLine(CFragment& fragment, const CAtomLine& line, CDefaultNames& names)
{
    const CTypeEntry entry = TypeEntry(line.type);
    int hybrid = entry.hybrid;
    if (hybrid == 0) {
        // The orders come straight from the file, and six large ints could overflow an int, so the
        // sum is 64 bits wide and then clamped to 0..50. Type 14 with orders 2, 1, 1 gives 4.
        // FinishAtoms later overwrites this value.
        int64_t sum = 0;
        for (int order : line.orders)
            sum += order;
        hybrid = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(sum, 50)));
    }
    const std::string name = names.Atom(fragment, entry.element);
    CCenter* pAtom = fragment.AddNamedAtom(name, entry.element, hybrid, 0, line.x, line.y, line.z);
    pAtom->m_valenceCode = entry.hydrogens;
}

void AddBondsFromLines(CFragment& fragment, const std::vector<CAtomLine>& lines,
                       CDefaultNames& names)
{
    const int count = static_cast<int>(lines.size());
    for (int i = 0; i < count; ++i) {
        const CAtomLine& line = lines[static_cast<size_t>(i)];
        for (int j = 0; j < kMaxNeighbours; ++j) {
            const int n = line.neighbours[j];
            // The first number below 1 ends the list; pairs after it are not looked at.
            if (n < 1)
                break;
            // Each bond is made once, from its lower-numbered atom.
            if (n - 1 <= i || n - 1 >= count)
                continue;
            const std::string name = names.Bond(fragment);
            fragment.AddNamedLinkByIndex(name, i, n - 1, ImportBondType(line.orders[j]));
        }
    }
}

// Hybrid codes become the bond counts; a hydrogen with one bond is a free valence.
void FinishAtoms(CFragment& fragment)
{
    // The codes from the type table must be cleared first, since the next loop adds one per bond
    // to whatever is there. A double bond counts as one, like a single bond.
    for (const auto& pAtom : fragment.m_atoms)
        pAtom->SetHybrid(0);
    for (const auto& pLink : fragment.m_links) {
        pLink->AtomA()->SetHybrid(pLink->AtomA()->m_hybrid + 1);
        pLink->AtomB()->SetHybrid(pLink->AtomB()->m_hybrid + 1);
    }
    for (const auto& pAtom : fragment.m_atoms) {
        if (pAtom->m_hybrid == 1 && pAtom->AtomicNumber() == 1)
            pAtom->m_freeValence = 1;
    }
}

} // namespace

int CMacroModelFile::AssignTypes(std::vector<int>& atomTypes, std::vector<int>& bondTypes,
                                 int& unmappedAtoms, int& unmappedBonds, CFragment& fragment)
{
    std::vector<CBondCounts> counts;
    counts.reserve(fragment.m_atoms.size());
    // This loop must finish before any type is assigned, because a hydrogen may look up the counts
    // of a nitrogen further down the list.
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
        fragment.m_atoms[i]->m_serial = static_cast<int32_t>(i);
        counts.push_back(CountBonds(*fragment.m_atoms[i]));
    }
    atomTypes.clear();
    unmappedAtoms = 0;
    for (const auto& pAtom : fragment.m_atoms) {
        atomTypes.push_back(AtomType(*pAtom, counts));
        if (atomTypes.back() == kAnyAtom)
            ++unmappedAtoms;
    }
    bondTypes.clear();
    for (const auto& pLink : fragment.m_links)
        bondTypes.push_back(ExportOrder(pLink->m_bondType));
    unmappedBonds = 0;
    return unmappedAtoms + unmappedBonds;
}

// Overwrites the serials of the fragment's atoms and links. Unmapped atoms only cause a warning
// and the export goes on; after a failed write the lines already sent stay in the stream.
int CMacroModelFile::Write(CStream& out, const std::string& name, CFragment& fragment,
                           CMsgStack& messages)
{
    std::vector<int> atomTypes;
    std::vector<int> bondTypes;
    int unmappedAtoms = 0;
    int unmappedBonds = 0;
    AssignTypes(atomTypes, bondTypes, unmappedAtoms, unmappedBonds, fragment);
    if (unmappedAtoms > 0) {
        messages.Add(kMsgWarning,
                     name + " contains " + std::to_string(unmappedAtoms) + " and " +
                         std::to_string(unmappedBonds) + " bonds\n" +
                         "which do not map to MacroModel.\n" +
                         "Export will map unknown atoms to type \"Any Atom\"\n" +
                         "and unknown bonds to type \"Undefined\".",
                     __FILE__, __LINE__);
    }
    std::string text;
    FormatString(text, " %5d  MacroModel: %-58s           \n",
                 static_cast<int>(fragment.m_atoms.size()), name.c_str());
    if (!out.WriteText(text))
        return 0;
    // Makes each link's serial its index into bondTypes, which is how the atom loop finds the
    // order of a bond.
    for (size_t i = 0; i < fragment.m_links.size(); ++i)
        fragment.m_links[i]->m_serial = static_cast<int32_t>(i);

    for (size_t a = 0; a < fragment.m_atoms.size(); ++a) {
        const CCenter& atom = *fragment.m_atoms[a];
        int neighbours[kMaxNeighbours] = {};
        int orders[kMaxNeighbours] = {};
        int found = 0;
        const auto& children = atom.Children();
        for (size_t c = 0; c < children.size() && found < kMaxNeighbours; ++c) {
            const CCenter* pNeighbour = atom.Neighbor(static_cast<int>(c));
            // Skipped children do not advance the count, so the filled pairs stay together at the
            // front and the unused ones remain 0 0, the mark at which AddBondsFromLines stops.
            // Neighbours beyond the sixth are left out.
            if (pNeighbour == nullptr)
                continue;
            neighbours[found] = pNeighbour->m_serial + 1;
            orders[found] = bondTypes[static_cast<size_t>(children[c]->m_serial)];
            ++found;
        }
        // The first sixteen fields are those ScanAtomLine reads back; everything after the
        // coordinates is constant filler.
        FormatString(text,
                     " %3d %5d %1d %5d %1d %5d %1d %5d %1d %5d %1d %5d %1d %11.6f %11.6f %11.6f "
                     "%5d%1s%1s%4d%9.5f%9.5f %4s %4s\n",
                     atomTypes[a], neighbours[0], orders[0], neighbours[1], orders[1],
                     neighbours[2], orders[2], neighbours[3], orders[3], neighbours[4], orders[4],
                     neighbours[5], orders[5], atom.GetX(), atom.GetY(), atom.GetZ(), 0, " ", " ",
                     0, 0.0, 0.0, "    ", "    ");
        if (!out.WriteText(text))
            return 0;
    }
    return 1;
}

void CMacroModelFile::Read(CStream& in, CFragment& fragment)
{
    char buffer[kLineSize];
    std::vector<CAtomLine> lines;
    // The header line is consumed without being interpreted: the number of atoms follows from the
    // lines that scan, not from the count given there.
    if (in.GetLine(buffer, kLineSize)) {
        // Can be reused between lines, because it is stored only after all sixteen fields were
        // scanned afresh; leftovers of a refused line never reach the list.
        CAtomLine line;
        while (in.GetLine(buffer, kLineSize)) {
            if (ScanAtomLine(buffer, line))
                lines.push_back(line);
        }
    }
    CDefaultNames names(fragment);
    // All atoms go in before any bond, since each bond points to an atom from a later line.
    for (const CAtomLine& line : lines)
        AddAtomFromLine(fragment, line, names);
    AddBondsFromLines(fragment, lines, names);
    AddPendingFreeValences(fragment);
    // Follows AddPendingFreeValences so that any bonds added there are included in the counts.
    if (!fragment.m_atoms.empty())
        FinishAtoms(fragment);
    fragment.RenumberSegments();
    fragment.UpdateLinks();
}
