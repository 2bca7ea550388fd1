#include "core/formats/StructureExport.h"

#include "core/model/Center.h"
#include "core/model/ClosedAtomRing.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/render/ColorTable.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>

namespace {
constexpr int32_t kWildcard = 2;
constexpr int kNeighborsPerConect = 4;

std::string Symbol(const CCenter& atom)
{
    return g_colorTable.ElementSymbol(atom.m_element);
}

std::vector<CCenter*> BondedNeighbors(const CCenter& atom)
{
    std::vector<CCenter*> neighbors;
    atom.GetNeighbors(neighbors);
    return neighbors;
}

std::vector<CCenter*> AtomParents(const CEntity& entity)
{
    std::vector<CCenter*> atoms;
    for (CEntity* pParent : entity.Parents())
        if (pParent->IsClass(QV_ATOM))
            atoms.push_back(static_cast<CCenter*>(pParent));
    return atoms;
}

bool HasAtomChild(const CCenter& atom)
{
    const auto& children = atom.Children();
    return std::any_of(children.begin(), children.end(),
                       [](const CEntity* pChild) { return pChild->IsClass(QV_ATOM); });
}

void NumberQueryAtoms(CFragment& fragment)
{
    int number = 0;
    int centre = 0;
    for (auto& pAtom : fragment.m_atoms) {
        if (pAtom->IsCentroid())
            pAtom->m_serial = --centre;
        else if (pAtom->m_element == 1 && pAtom->CountLinksOfTypes(255) < 2)
            pAtom->m_serial = 0;
        else
            pAtom->m_serial = ++number;
    }
}

void WriteQueryAtom(std::string& out, const CCenter& atom, bool countAllHydrogens)
{
    int heavy = 0;
    int hydrogens = 0;
    int searched = 0;
    int ligandCentres = 0;
    bool dummy = false;
    for (const CEntity* pChild : atom.Children())
        if (pChild->IsClass(QV_ATOM))
            ++ligandCentres;
    const std::vector<CCenter*> neighbors = BondedNeighbors(atom);
    for (const CCenter* pNeighbor : neighbors) {
        if (pNeighbor->m_element >= 2)
            ++heavy;
        else if (pNeighbor->m_element == 1) {
            ++hydrogens;
            searched += countAllHydrogens || pNeighbor->m_wildcard != 0 ? 1 : 0;
        } else {
            ++heavy;
            dummy = true;
        }
    }
    int connections = heavy;
    std::string text;
    if (dummy) {
        int total = 0;
        for (const CCenter* pNeighbor : neighbors)
            total += std::max<int>(1, static_cast<int>(AtomParents(*pNeighbor).size()));
        connections = total - hydrogens;
        FormatString(text, searched > 0 ? "T%d" : "E T%d", total);
    } else if (ligandCentres > 0) {
        if (hydrogens > 0 && searched == 0)
            FormatString(text, "%d", hydrogens);
    } else
        FormatString(text, searched > 0 ? "T%d" : "E T%d", atom.CountLinksOfTypes(255));
    AppendFormat(out, "AT%d %s %d %s\n", atom.m_serial,
                 atom.m_wildcard == kWildcard ? "AA" : Symbol(atom).c_str(), connections,
                 text.c_str());
}

int QueryBondCode(CLink& link)
{
    if (link.m_bondType == CLink::kAromatic && HasAtomChild(*link.AtomA()) &&
        HasAtomChild(*link.AtomB()))
        return link.CountRings() > 0 ? 5 : 7;
    return link.m_bondType;
}

void WriteAttachment(std::string& out, const CCenter& centre)
{
    const std::vector<CCenter*> neighbors = BondedNeighbors(centre);
    if (neighbors.empty())
        return;
    const int metal = neighbors[0]->m_serial;
    const std::vector<CCenter*> members = AtomParents(centre);
    if (IsRing(members)) {
        AppendFormat(out, "BO %4d ", metal);
        for (std::size_t i = 0; i < members.size(); ++i)
            AppendFormat(out, i == 0 ? "%d" : ",%d", members[i]->m_serial);
        out += "  9\n";
        return;
    }
    for (const CCenter* pMember : members)
        AppendFormat(out, "BO %4d %4d  9\n", metal, pMember->m_serial);
}
} // namespace

bool WritePDBExport(CPDBDictionary& /*dictionary*/, CStream& stream, const std::string& name,
                    CFragment& fragment)
{
    std::string out = "HEADER\n";
    AppendFormat(out, "REMARK %s exported %s\n", GetPreferences().m_productTitle.c_str(),
                 name.c_str());
    int index = 0;
    for (auto& pAtom : fragment.m_atoms) {
        AppendFormat(out, "HETATM%5d %2s   UNK  0001    %8.3lf%8.3lf%8.3lf\n", index + 1,
                     Symbol(*pAtom).c_str(), pAtom->GetX(), pAtom->GetY(), pAtom->GetZ());
        pAtom->m_serial = index++;
    }
    for (const auto& pAtom : fragment.m_atoms) {
        const std::vector<CCenter*> neighbors = BondedNeighbors(*pAtom);
        for (std::size_t k = 0; k < neighbors.size(); ++k) {
            if (k % kNeighborsPerConect == 0)
                AppendFormat(out, "CONECT%5d", pAtom->m_serial + 1);
            AppendFormat(out, "%5d", neighbors[k]->m_serial + 1);
            if (k % kNeighborsPerConect == kNeighborsPerConect - 1 || k + 1 == neighbors.size())
                out += "\n";
        }
    }
    out += "END\n";
    return stream.WriteText(std::move(out));
}

bool WriteConnectionQuery(CFragment& fragment, CStream& stream, bool countAllHydrogens)
{
    std::string out = "T1 *CONN\nNFRAG 1\n";
    NumberQueryAtoms(fragment);
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_serial > 0)
            WriteQueryAtom(out, *pAtom, countAllHydrogens);
    for (const auto& pLink : fragment.m_links) {
        const CCenter* pA = pLink->AtomA();
        const CCenter* pB = pLink->AtomB();
        if (pA == nullptr || pB == nullptr || pA->m_serial <= 0 || pB->m_serial <= 0)
            continue;
        if (pLink->m_wildcard == kWildcard)
            AppendFormat(out, "BO %4d %4d   99\n", pA->m_serial, pB->m_serial);
        else
            AppendFormat(out, "BO %4d %4d %4d\n", pA->m_serial, pB->m_serial,
                         QueryBondCode(*pLink));
    }
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->IsCentroid())
            WriteAttachment(out, *pAtom);
    out += "END\n";
    return stream.WriteText(std::move(out));
}

