#include "core/formats/SybylMol2Reader.h"

#include "core/formats/SybylTypes.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/render/ColorTable.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kLineSize = 128; // lines of at most 127 characters
constexpr const char* kMoleculeMarker = "@<TRIPOS>MOLECULE";

// The element of a type that is not a SYBYL type name: the text before a "."
// within its first five characters, looked up as an element symbol.
int ElementFromTypeText(const std::string& type)
{
    std::string symbol = type;
    const std::size_t dot = symbol.find('.');
    if (dot != std::string::npos && dot < 5)
        symbol.erase(dot);
    const int element = g_colorTable.ElementFromSymbolNoCase(symbol);
    return element < 0 ? 0 : element;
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

bool CSybylMol2Reader::ReadAtoms(int count, CGeometry& geometry)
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
                        type) != 6)
            return false;
        const int code = SybylTypeIndex(type);
        const int element = code > 0 ? SybylTypeElement(code) : ElementFromTypeText(type);
        const int hybrid = code > 0 ? SybylTypeHybrid(code) : 0;
        geometry.AddNamedAtom(atomName, element, hybrid, 0, x, y, z);
    }
    return true;
}

void CSybylMol2Reader::ReadBonds(int count, CGeometry& geometry)
{
    if (!FindSection("@<TRIPOS>BOND"))
        return;
    const int atomCount = static_cast<int>(geometry.m_atoms.size());
    for (int i = 0; i < count; ++i) {
        if (!NextLine() || IsNextMolecule())
            return;
        int number = 0, first = 0, second = 0;
        char type[21] = "";
        if (std::sscanf(m_line.c_str(), "%d %d %d %20s", &number, &first, &second, type) != 4)
            continue;
        const int bondType = BondTypeFromText(type);
        if (bondType < 0 || first < 1 || first > atomCount || second < 1 || second > atomCount ||
            first == second)
            continue;
        std::string name = geometry.NewEntityName(QV_BOND, 0);
        geometry.AddNamedLinkByIndex(std::move(name), first - 1, second - 1, bondType);
    }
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

bool CSybylMol2Reader::Read(CStream& stream, std::string& name, CGeometry& geometry)
{
    m_pStream = &stream;
    std::string found;
    if (!FindMolecule(name, found) || !NextLine())
        return false;
    int atomCount = 0;
    int bondCount = 0;
    if (std::sscanf(m_line.c_str(), "%d %d", &atomCount, &bondCount) != 2)
        return false;
    if (name.empty())
        name = found;
    if (ReadAtoms(atomCount, geometry))
        ReadBonds(bondCount, geometry);
    FinishAtoms(geometry);
    return true;
}
