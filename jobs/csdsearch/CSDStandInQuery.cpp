#include "CSDStandIn.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/render/ColorTable.h"

#include <map>
#include <sstream>

namespace {

constexpr int kLastElement = 103;

int ElementOf(const std::string& symbol)
{
    for (int element = 1; element <= kLastElement; ++element)
        if (g_colorTable.ElementSymbol(element) == symbol)
            return element;
    return -1;
}

int BondTypeOf(int code)
{
    switch (code) {
    case 2:
        return CLink::kDouble;
    case 3:
        return CLink::kTriple;
    case 5:
    case 7:
        return CLink::kAromatic;
    default: // 1 and 99 (any bond)
        return CLink::kSingle;
    }
}

struct CQueryAtom
{
    int m_serial = 0;
    int m_element = 0; // 0: any atom
    int m_total = -1;  // connections including hydrogens, -1 when not given
};

bool ParseAtom(const std::string& line, CQueryAtom& atom)
{
    std::istringstream fields(line.substr(2));
    std::string symbol;
    int connections = 0;
    if (!(fields >> atom.m_serial >> symbol >> connections) || atom.m_serial <= 0)
        return false;
    atom.m_element = symbol == "AA" ? 0 : ElementOf(symbol);
    if (atom.m_element < 0)
        return false;
    std::string word;
    while (fields >> word)
        if (word.size() > 1 && word[0] == 'T')
            atom.m_total = std::stoi(word.substr(1));
    return true;
}

void AddFreeValence(CMolecule& query, int atomIndex)
{
    CCenter* pOpen = query.m_geometry.AddAtom(1, 1, 1, 0.0, 0.0, 0.0);
    pOpen->m_freeValence = 1;
    query.m_geometry.AddLinkByIndex(
        atomIndex, static_cast<int>(query.m_geometry.m_atoms.size()) - 1, CLink::kSingle);
}

} // namespace

bool ReadCommands(std::istream& in, CStandInCommands& commands, std::string& reason)
{
    std::string line;
    bool inBlock = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (inBlock) {
            if (line == "END")
                inBlock = false;
            else if (line.rfind("AT", 0) == 0)
                commands.m_atomLines.push_back(line);
            else if (line.rfind("BO", 0) == 0)
                commands.m_bondLines.push_back(line);
        } else if (line == "T1 *CONN") {
            inBlock = true;
        } else if (line.rfind("SCREEN ", 0) == 0) {
            commands.m_screen = std::atoi(line.c_str() + 7);
        } else if (line == "QUES T1") {
            commands.m_asked = true;
        }
    }
    if (inBlock)
        reason = "the query block has no END";
    else if (!commands.m_asked || commands.m_atomLines.empty())
        reason = "no query was asked";
    return reason.empty();
}

bool BuildQuery(const CStandInCommands& commands, CMolecule& query, std::string& reason)
{
    std::map<int, int> indexOfSerial;
    std::vector<CQueryAtom> atoms;
    for (const std::string& line : commands.m_atomLines) {
        CQueryAtom atom;
        if (!ParseAtom(line, atom)) {
            reason = "cannot read the atom line \"" + line + "\"";
            return false;
        }
        CCenter* pAtom = query.m_geometry.AddAtom(atom.m_element == 0 ? 1 : atom.m_element, 0,
                                                  atom.m_element == 0 ? 1 : 0, 0.0, 0.0, 0.0);
        pAtom->m_freeValence = atom.m_element == 0 ? 1 : 0;
        indexOfSerial[atom.m_serial] = static_cast<int>(atoms.size());
        atoms.push_back(atom);
    }
    std::vector<int> bonds(atoms.size(), 0);
    for (const std::string& line : commands.m_bondLines) {
        std::istringstream fields(line.substr(2));
        std::string a;
        std::string b;
        int code = 0;
        if (!(fields >> a >> b >> code)) {
            reason = "cannot read the bond line \"" + line + "\"";
            return false;
        }
        if (code == 9 || b.find(',') != std::string::npos)
            continue; // an attachment to a ligand centre
        const auto pA = indexOfSerial.find(std::atoi(a.c_str()));
        const auto pB = indexOfSerial.find(std::atoi(b.c_str()));
        if (pA == indexOfSerial.end() || pB == indexOfSerial.end()) {
            reason = "a bond names an unknown atom: \"" + line + "\"";
            return false;
        }
        query.m_geometry.AddLinkByIndex(pA->second, pB->second, BondTypeOf(code));
        ++bonds[static_cast<size_t>(pA->second)];
        ++bonds[static_cast<size_t>(pB->second)];
    }
    for (size_t i = 0; i < atoms.size(); ++i)
        for (int open = bonds[i]; open < atoms[i].m_total; ++open)
            AddFreeValence(query, static_cast<int>(i));
    // The match walks the query's segments and ring marks.
    query.m_geometry.RenumberSegments();
    query.PerceiveRings();
    return true;
}

void PrepareTarget(CMolecule& target)
{
    target.PerceiveAromaticity();
    // An open valence of the query takes any atom but hydrogen.
    for (const auto& pAtom : target.m_geometry.m_atoms)
        if (pAtom->m_element == 1)
            pAtom->m_element = 0;
}
