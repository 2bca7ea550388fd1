#include "core/biopolymers/PDBDictionary.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Residue.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "platform/BundlePath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr int32_t kConectBondType = 7;
constexpr double kMaxLinkLength = 3.0; // angstrom, bonds to the previous residue
constexpr const char* kComponentFile = "/Contents/Resources/Databases/public-component-erf.cif";

// Built-in templates: bonds "A-B" (single), "A=B" (double), "A#B" (triple),
// "A:B" (aromatic); a leading "+" takes atom A from the previous residue.
constexpr const char* kPeptideBackbone = "+C-N N-CA CA-C C=O C-OXT ";
constexpr const char* kSugarPhosphate = "+O3*-P P-O1P P=O2P P-O5* O5*-C5* C5*-C4* C4*-O4* "
                                        "C4*-C3* C3*-O3* C3*-C2* C2*-C1* C1*-O4* C2*-O2* ";
struct CBuiltInTemplate
{
    const char* residueName;
    const char* backbone;
    const char* sideChain;
};
constexpr CBuiltInTemplate kBuiltInTemplates[] = {
    {"UNK", kPeptideBackbone, ""},
    {"GLY", kPeptideBackbone, ""},
    {"ALA", kPeptideBackbone, "CA-CB"},
    {"ARG", kPeptideBackbone, "CA-CB CB-CG CG-CD CD-NE NE-CZ CZ-NH1 CZ=NH2"},
    {"ASN", kPeptideBackbone, "CA-CB CB-CG CG=OD1 CG-ND2"},
    {"ASP", kPeptideBackbone, "CA-CB CB-CG CG=OD1 CG-OD2"},
    {"ASX", kPeptideBackbone, "CA-CB CB-CG CG-AD1 CG-AD2"},
    {"CYS", kPeptideBackbone, "CA-CB CB-SG"},
    {"GLU", kPeptideBackbone, "CA-CB CB-CG CG-CD CD=OE1 CD-OE2"},
    {"GLN", kPeptideBackbone, "CA-CB CB-CG CG-CD CD=OE1 CD-NE2"},
    {"GLX", kPeptideBackbone, "CA-CB CB-CG CG-CD CD-AE1 CD-AE2"},
    {"HIS", kPeptideBackbone, "CA-CB CB-CG CG:ND1 CG:CD2 ND1:CE1 CE1:NE2 NE2:CD2"},
    {"ILE", kPeptideBackbone, "CA-CB CB-CG1 CB-CG2 CG1-CD1"},
    {"LEU", kPeptideBackbone, "CA-CB CB-CG CG-CD1 CG-CD2"},
    {"LYS", kPeptideBackbone, "CA-CB CB-CG CG-CD CD-CE CE-NZ"},
    {"MET", kPeptideBackbone, "CA-CB CB-CG CG-SD SD-CE"},
    {"PHE", kPeptideBackbone, "CA-CB CB-CG CG:CD1 CD1:CE1 CE1:CZ CZ:CE2 CE2:CD2 CD2:CG"},
    {"PRO", kPeptideBackbone, "CA-CB CB-CG CG-CD CD-N"},
    {"SER", kPeptideBackbone, "CA-CB CB-OG"},
    {"THR", kPeptideBackbone, "CA-CB CB-OG1 CB-CG2"},
    {"TRP", kPeptideBackbone,
     "CA-CB CB-CG CG:CD1 CD1:NE1 NE1:CE2 CE2:CD2 CD2:CG CE2:CZ2 CZ2:CH2 CH2:CZ3 CZ3:CE3 CE3:CD2"},
    {"TYR", kPeptideBackbone, "CA-CB CB-CG CG:CD1 CD1:CE1 CE1:CZ CZ:CE2 CE2:CD2 CD2:CG CZ-OH"},
    {"VAL", kPeptideBackbone, "CA-CB CB-CG1 CB-CG2"},
    {"A", kSugarPhosphate,
     "C1*-N9 N9:C8 C8:N7 N7:C5 C5:C6 C6-N6 C6:N1 N1:C2 C2:N3 N3:C4 C4:C5 C4:N9"},
    {"G", kSugarPhosphate,
     "C1*-N9 N9:C8 C8:N7 N7:C5 C5:C6 C6=O6 C6:N1 N1:C2 C2-N2 C2:N3 N3:C4 C4:C5 C4:N9"},
    {"C", kSugarPhosphate, "C1*-N1 N1:C2 C2=O2 C2:N3 N3:C4 C4-N4 C4:C5 C5:C6 C6:N1"},
    {"T", kSugarPhosphate, "C1*-N1 N1:C2 C2=O2 C2:N3 N3:C4 C4=O4 C4:C5 C5-C7 C5:C6 C6:N1"},
    {"U", kSugarPhosphate, "C1*-N1 N1:C2 C2=O2 C2:N3 N3:C4 C4=O4 C4:C5 C5:C6 C6:N1"},
};

int OrderOfSeparator(char separator)
{
    switch (separator) {
    case '=':
        return 2;
    case '#':
        return 3;
    case ':':
        return 5;
    default:
        return 1;
    }
}

int OrderOfComponentValue(const std::string& value)
{
    const std::string order = ToUpper(value);
    if (order == "DOUB")
        return 2;
    if (order == "TRIP")
        return 3;
    if (order == "QUAD")
        return 4;
    if (order == "AROM")
        return 5;
    return 1;
}

bool IsResidue(const CMeta& meta)
{
    return meta.IsClass(QV_PEPTIDE) || meta.IsClass(QV_NUCLEOTIDE) || meta.IsClass(QV_HET);
}

using CAtomsByName = std::map<std::string, CCenter*>;

CAtomsByName AtomsOf(const CResidue& residue)
{
    CAtomsByName atoms;
    for (CEntity* pParent : residue.Parents())
        if (pParent->IsClass(QV_ATOM))
            atoms.emplace(CPDBDictionary::NormalAtomName(pParent->m_name),
                          static_cast<CCenter*>(pParent));
    return atoms;
}

CCenter* Find(const CAtomsByName& atoms, const std::string& name)
{
    const auto it = atoms.find(name);
    return it == atoms.end() ? nullptr : it->second;
}

double Distance(const CCenter& a, const CCenter& b)
{
    const double dx = a.GetX() - b.GetX();
    const double dy = a.GetY() - b.GetY();
    const double dz = a.GetZ() - b.GetZ();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void MakeBond(CFragment& fragment, CCenter* pA, CCenter* pB, int order)
{
    if (CLink* pLink = fragment.FindLink(pA, pB))
        pLink->m_bondType = order;
    else
        fragment.AddNamedLink("", pA, pB, order);
}

// The built-in templates list heavy atoms only, since hydrogen names differ
// between PDB conventions ("1HB", "HB1", "HB2"): an unbonded hydrogen of a
// residue bonds to the nearest heavy atom of the residue within reach.
constexpr double kMaxHydrogenBond = 1.3; // angstrom

void BondHydrogens(CFragment& fragment, const CAtomsByName& atoms)
{
    for (const auto& entry : atoms) {
        CCenter* pHydrogen = entry.second;
        if (pHydrogen->m_element != 1 || pHydrogen->CountLinksOfTypes(255) != 0)
            continue;
        CCenter* pNearest = nullptr;
        double nearest = kMaxHydrogenBond;
        for (const auto& other : atoms) {
            const double distance = Distance(*pHydrogen, *other.second);
            if (other.second->m_element > 1 && distance <= nearest) {
                nearest = distance;
                pNearest = other.second;
            }
        }
        if (pNearest != nullptr)
            fragment.AddNamedLink("", pNearest, pHydrogen, CLink::kSingle);
    }
}

// The fields of a component-file row: blank-separated, quoted with ' or ".
std::vector<std::string> SplitCifRow(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        const char quote = line[i];
        if (quote == '\'' || quote == '"') {
            const std::size_t end = line.find(quote, i + 1);
            const std::size_t stop = end == std::string::npos ? line.size() : end;
            fields.push_back(line.substr(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        const std::size_t end = line.find_first_of(" \t", i);
        const std::size_t stop = end == std::string::npos ? line.size() : end;
        fields.push_back(line.substr(i, stop - i));
        i = stop;
    }
    return fields;
}
} // namespace

CPDBDictionary::CPDBDictionary()
{
    for (const CBuiltInTemplate& entry : kBuiltInTemplates)
        AddTemplate(entry.residueName, std::string(entry.backbone) + entry.sideChain);
}

void CPDBDictionary::AddTemplate(const std::string& residueName, const std::string& bonds)
{
    std::vector<CTemplateBond>& list = m_templates[residueName];
    for (std::string bond : SplitString(bonds, " ")) {
        CTemplateBond entry;
        if (bond[0] == '+') {
            entry.toPrevious = true;
            bond.erase(0, 1);
        }
        // The separator follows the first atom name, which may end in '*'.
        const std::size_t separator = bond.find_first_of("-=#:");
        entry.atomA = bond.substr(0, separator);
        entry.atomB = bond.substr(separator + 1);
        entry.order = OrderOfSeparator(bond[separator]);
        list.push_back(entry);
    }
}

int CPDBDictionary::ChainNumber(char chain)
{
    if (chain >= 'a' && chain <= 'z')
        return chain - 'a' + 1;
    if (chain >= 'A' && chain <= 'Z')
        return chain - 'A' + 1;
    return 0;
}

std::string CPDBDictionary::NormalAtomName(const std::string& name)
{
    std::string normal = ToUpper(name);
    std::replace(normal.begin(), normal.end(), '\'', '*');
    if (normal == "OP1")
        return "O1P";
    if (normal == "OP2")
        return "O2P";
    return normal;
}

bool CPDBDictionary::AddConectBond(int i, int j, CFragment& fragment)
{
    const int count = static_cast<int>(fragment.m_atoms.size());
    if (i < 0 || j < 0 || i >= count || j >= count || i == j)
        return false;
    CCenter* pA = fragment.m_atoms[i].get();
    CCenter* pB = fragment.m_atoms[j].get();
    if (pA->IsBondedTo(pB))
        return false;
    fragment.AddNamedLink("", pA, pB, kConectBondType);
    return true;
}

int CPDBDictionary::FindAtomBySerial(int serial, const CFragment& fragment)
{
    if (serial == 0)
        return -1;
    const auto& atoms = fragment.m_atoms;
    const auto it = std::lower_bound(
        atoms.begin(), atoms.end(), serial,
        [](const std::unique_ptr<CCenter>& pAtom, int value) { return pAtom->m_mark < value; });
    if (it == atoms.end() || (*it)->m_mark != serial)
        return -1;
    return static_cast<int>(it - atoms.begin());
}

const std::vector<CPDBDictionary::CTemplateBond>*
CPDBDictionary::FindTemplate(const std::string& residueName) const
{
    const auto it = m_templates.find(ToUpper(residueName));
    return it == m_templates.end() ? nullptr : &it->second;
}

void CPDBDictionary::BondResidues(CFragment& fragment) const
{
    std::map<int, CAtomsByName> previousByChain; // polymer residues only
    for (const auto& pMeta : fragment.m_metas) {
        if (!IsResidue(*pMeta))
            continue;
        const auto& residue = static_cast<const CResidue&>(*pMeta);
        CAtomsByName atoms = AtomsOf(residue);
        const bool polymer = !pMeta->IsClass(QV_HET);
        const auto previous = previousByChain.find(residue.m_chain);
        if (const auto* pTemplate = FindTemplate(residue.m_residueName)) {
            for (const CTemplateBond& bond : *pTemplate) {
                CCenter* pB = Find(atoms, bond.atomB);
                CCenter* pA = nullptr;
                if (!bond.toPrevious)
                    pA = Find(atoms, bond.atomA);
                else if (polymer && previous != previousByChain.end())
                    pA = Find(previous->second, bond.atomA);
                if (pA == nullptr || pB == nullptr || pA == pB)
                    continue;
                if (bond.toPrevious && Distance(*pA, *pB) > kMaxLinkLength)
                    continue;
                MakeBond(fragment, pA, pB, bond.order);
            }
            if (polymer)
                BondHydrogens(fragment, atoms);
        }
        if (polymer)
            previousByChain[residue.m_chain] = std::move(atoms);
    }
}

int CPDBDictionary::LoadHetTemplates(CMsgStack& messages)
{
    if (m_hetNames.empty())
        return 1;
    return LoadHetTemplatesFrom(GetBundlePath() + kComponentFile, messages);
}

int CPDBDictionary::LoadHetTemplatesFrom(const std::string& path, CMsgStack& messages)
{
    if (m_hetNames.empty())
        return 1;
    CStream stream;
    if (!stream.OpenFile(path, "r")) {
        messages.Add(kMsgWarning, "Unable to read PDB dictionary file: " + path, "PDBDictionary",
                     0);
        return 0;
    }
    std::string block; // the group of the current "data_" block, when wanted
    std::vector<std::string> columns;
    bool inBondLoop = false; // rows of "_chem_comp_bond" follow
    bool inLoopHeader = false;
    std::string line;
    while (stream.ReadLine(line)) {
        Trim(line, " \t\r\n");
        if (line.compare(0, 5, "data_") == 0) {
            const std::string id = ToUpper(line.substr(5));
            block = m_hetNames.count(id) != 0 ? id : std::string();
            if (!block.empty())
                m_templates[block].clear();
            inBondLoop = inLoopHeader = false;
            continue;
        }
        if (block.empty())
            continue;
        if (line == "loop_") {
            columns.clear();
            inLoopHeader = true;
            inBondLoop = false;
            continue;
        }
        if (line.empty() || line[0] == '#' || line[0] == '_') {
            if (inLoopHeader && line.compare(0, 16, "_chem_comp_bond.") == 0) {
                columns.push_back(line.substr(16));
                continue;
            }
            inLoopHeader = inBondLoop = false;
            continue;
        }
        if (inLoopHeader) {
            inLoopHeader = false;
            inBondLoop = !columns.empty();
        }
        if (!inBondLoop)
            continue;
        const std::vector<std::string> fields = SplitCifRow(line);
        auto column = [&](const char* name) -> std::string {
            const auto it = std::find(columns.begin(), columns.end(), name);
            const std::size_t index = static_cast<std::size_t>(it - columns.begin());
            return it == columns.end() || index >= fields.size() ? std::string() : fields[index];
        };
        CTemplateBond bond;
        bond.atomA = NormalAtomName(column("atom_id_1"));
        bond.atomB = NormalAtomName(column("atom_id_2"));
        bond.order = OrderOfComponentValue(column("value_order"));
        if (!bond.atomA.empty() && !bond.atomB.empty())
            m_templates[block].push_back(bond);
    }
    return 1;
}
