#include "core/formats/SybylMol2Reader.h"

#include "core/formats/FinitePoint.h"
#include "core/formats/SybylTypes.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/render/ColorTable.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kLineSize = 128; // lines of at most 127 characters
constexpr const char* kMoleculeMarker = "@<TRIPOS>MOLECULE";

bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}

// The element of a symbol spelled in any case; 0 when there is none.
int ElementOfSymbol(std::string symbol)
{
    return std::max(g_colorTable.ElementFromSymbolNoCase(symbol), 0);
}

// The element of a type that spells a symbol as SYBYL does, capital first,
// before an optional "." suffix within its first five characters ("Fe",
// "C.cat", "Co.oh"); 0 for any other spelling, so that force-field types such
// as "CA" or "na" are never read as calcium or sodium.
int ElementFromTypeText(const std::string& type)
{
    std::string symbol = type;
    const std::size_t dot = symbol.find('.');
    if (dot != std::string::npos && dot < 5)
        symbol.erase(dot);
    return std::max(g_colorTable.ElementFromSymbol(symbol), 0);
}

// The code of a SYBYL type name, 0 for none.  A name without a "." must be
// spelled as SYBYL spells it: in another case it is a force-field type
// ("ca" is an aromatic carbon, not calcium).
int SybylTypeCode(const std::string& type)
{
    const int code = SybylTypeIndex(type);
    if (code <= 0 || type.find('.') != std::string::npos)
        return code;
    return type == SybylTypeName(code) ? code : 0;
}

// The element an atom name names by its leading letters (after leading
// digits, as in "1HB"), or 0.  A name in mixed case spells its symbol ("Cl1",
// "Na"); a name in one case ("CA", "NB", "HN2") is a one-letter element with
// a position letter, except for the capital halogens "CL" and "BR", and a
// two-letter element only when its first letter is no element ("ZN", "MG").
int ElementFromAtomName(const std::string& atomName)
{
    std::size_t start = 0;
    while (start < atomName.size() && atomName[start] >= '0' && atomName[start] <= '9')
        ++start;
    std::size_t end = start;
    while (end < atomName.size() && (IsUpper(atomName[end]) || IsLower(atomName[end])))
        ++end;
    const std::string letters = atomName.substr(start, end - start);
    if (letters.empty())
        return 0;
    const std::string one = letters.substr(0, 1);
    const std::string two = letters.substr(0, 2);
    const bool mixedCase = two.size() == 2 && IsUpper(two[0]) && IsLower(two[1]);
    const bool halogen = EqualsNoCase(two, "CL") || EqualsNoCase(two, "BR");
    if (two.size() == 2 && (mixedCase || halogen)) {
        if (const int element = ElementOfSymbol(two); element > 0)
            return element;
    }
    if (const int element = ElementOfSymbol(one); element > 0)
        return element;
    return two.size() == 2 ? ElementOfSymbol(two) : 0;
}

// The model bond type of a MOL2 bond type text; -1 for "nc" (no bond).
int BondTypeFromText(const std::string& type)
{
    if (EqualsNoCase(type, "nc"))
        return -1;
    if (type == "2")
        return CLink::kDouble;
    if (type == "3")
        return CLink::kTriple;
    if (type == "5" || EqualsNoCase(type, "ar"))
        return CLink::kAromatic;
    return CLink::kSingle;
}

bool IsFreeValenceHydrogen(const CCenter& atom)
{
    return atom.m_element == 1 && atom.m_hybrid == 1 && atom.CountLinksOfTypes(0xFF) == 1 &&
           atom.CountLinksOfTypes(1 << CLink::kSingle) == 1;
}

} // namespace

bool CSybylMol2Reader::NextLine()
{
    char buffer[kLineSize];
    if (!m_pStream->GetLine(buffer, kLineSize))
        return false;
    m_line = buffer;
    return true;
}

bool CSybylMol2Reader::IsNextMolecule() const
{
    return m_line.find(kMoleculeMarker) != std::string::npos;
}

bool CSybylMol2Reader::FindMolecule(const std::string& wanted, std::string& name)
{
    while (NextLine()) {
        if (!IsNextMolecule())
            continue;
        if (!NextLine())
            return false;
        std::string found = m_line;
        Trim(found);
        if (wanted.empty() || EqualsNoCase(found, wanted)) {
            name = found;
            return true;
        }
    }
    return false;
}

bool CSybylMol2Reader::FindSection(const char* marker)
{
    while (NextLine()) {
        if (IsNextMolecule())
            return false;
        if (m_line.find(marker) != std::string::npos)
            return true;
    }
    return false;
}

bool CSybylMol2Reader::ReadAtoms(int count, CGeometry& geometry, CMsgStack& messages)
{
    if (!FindSection("@<TRIPOS>ATOM"))
        return false;
    for (int i = 0; i < count; ++i) {
        if (!NextLine() || IsNextMolecule())
            return false;
        int number = 0;
        char atomName[kLineSize] = "";
        char type[kLineSize] = "";
        double x = 0.0, y = 0.0, z = 0.0;
        if (std::sscanf(m_line.c_str(), "%d %127s %lf %lf %lf %127s", &number, atomName, &x, &y, &z,
                        type) != 6 ||
            !IsFinitePoint(x, y, z))
            return false;
        // Force-field types ("ca", "nb", "c3") spell no element; the name does.
        const int code = SybylTypeCode(type);
        int element = code > 0 ? SybylTypeElement(code) : ElementFromTypeText(type);
        if (code <= 0 && element == 0)
            element = ElementFromAtomName(atomName);
        if (code <= 0 && element == 0) {
            std::string text;
            // The atom's own number says where: line numbers would count from
            // this molecule's start, not the file's.
            FormatString(text,
                         "atom %d \"%s\": the type \"%s\" is no SYBYL type and the name names "
                         "no element; the atom is left out",
                         number, atomName, type);
            messages.Add(kMsgWarning, text, __FILE__, __LINE__);
            m_atomIndex.push_back(-1);
            continue;
        }
        m_atomIndex.push_back(static_cast<int>(geometry.m_atoms.size()));
        const int hybrid = code > 0 ? SybylTypeHybrid(code) : 0;
        geometry.AddNamedAtom(atomName, element, hybrid, 0, x, y, z);
    }
    return true;
}

int CSybylMol2Reader::ReadBonds(int count, CGeometry& geometry)
{
    if (count > 0 && !FindSection("@<TRIPOS>BOND"))
        return 0;
    const int atomCount = static_cast<int>(m_atomIndex.size());
    for (int i = 0; i < count; ++i) {
        if (!NextLine() || IsNextMolecule())
            return i;
        int number = 0, first = 0, second = 0;
        char type[21] = "";
        if (std::sscanf(m_line.c_str(), "%d %d %d %20s", &number, &first, &second, type) != 4)
            continue;
        const int bondType = BondTypeFromText(type);
        if (bondType < 0 || first < 1 || first > atomCount || second < 1 || second > atomCount ||
            first == second)
            continue;
        const int a = m_atomIndex[first - 1];
        const int b = m_atomIndex[second - 1];
        if (a < 0 || b < 0)
            continue;
        std::string name = geometry.NewEntityName(QV_BOND, 0);
        geometry.AddNamedLinkByIndex(std::move(name), a, b, bondType);
    }
    return count;
}

void CSybylMol2Reader::FinishAtoms(CGeometry& geometry)
{
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_hybrid == 0)
            pAtom->m_hybrid = HybridFromNeighbourCount(*pAtom);
    for (const auto& pAtom : geometry.m_atoms)
        if (IsFreeValenceHydrogen(*pAtom))
            pAtom->m_freeValence = 1;
    geometry.RenumberSegments();
    geometry.UpdateLinks();
}

bool CSybylMol2Reader::Read(CStream& stream, std::string& name, CGeometry& geometry,
                            CMsgStack& messages)
{
    m_pStream = &stream;
    m_atomIndex.clear();
    std::string found;
    if (!FindMolecule(name, found)) {
        messages.Add(kMsgFailure, "no molecule record \"@<TRIPOS>MOLECULE\" was found", __FILE__,
                     __LINE__);
        return false;
    }
    int atomCount = 0;
    int bondCount = 0;
    if (!NextLine() || std::sscanf(m_line.c_str(), "%d %d", &atomCount, &bondCount) != 2) {
        messages.Add(kMsgFailure,
                     "the molecule \"" + found + "\" has no line with its atom and bond counts",
                     __FILE__, __LINE__);
        return false;
    }
    if (name.empty())
        name = found;
    // A block that ends before its count is read as far as it goes, and the
    // warning says what is missing.
    auto shortBlock = [&](const char* what, int announced, int read) {
        messages.Add(kMsgWarning,
                     "the molecule \"" + found + "\": its count line announces " +
                         std::to_string(announced) + " " + what + ", only " + std::to_string(read) +
                         " could be read; the molecule holds what was read",
                     __FILE__, __LINE__);
    };
    if (!ReadAtoms(atomCount, geometry, messages)) {
        if (atomCount > 0)
            shortBlock("atoms", atomCount, static_cast<int>(m_atomIndex.size()));
    } else if (const int bonds = ReadBonds(bondCount, geometry); bonds < bondCount) {
        shortBlock("bonds", bondCount, bonds);
    }
    FinishAtoms(geometry);
    return true;
}
