#include "CSDStandIn.h"

#include <sstream>

namespace {

bool TakeField(const std::string& line, const char* key, std::string& value)
{
    const std::string prefix = std::string(key) + " ";
    if (line.rfind(prefix, 0) != 0)
        return false;
    value = line.substr(prefix.size());
    return true;
}

} // namespace

bool ReadDatabase(std::istream& in, std::vector<CStandInEntry>& entries, std::string& reason)
{
    std::string line;
    CStandInEntry* pEntry = nullptr;
    bool inMol2 = false;
    std::string value;
    while (std::getline(in, line)) {
        if (inMol2) {
            if (line == "END MOL2")
                inMol2 = false;
            else
                pEntry->m_mol2 += line + "\n";
        } else if (TakeField(line, "ENTRY", value)) {
            entries.push_back({});
            pEntry = &entries.back();
            pEntry->m_refcode = value;
        } else if (pEntry == nullptr) {
            if (!line.empty()) {
                reason = "text before the first entry";
                return false;
            }
        } else if (TakeField(line, "NAME", value)) {
            pEntry->m_name = value;
        } else if (TakeField(line, "CLASS", value)) {
            pEntry->m_organic = value == "organic";
        } else if (TakeField(line, "SMILES", value)) {
            pEntry->m_smiles = value;
        } else if (line == "MOL2") {
            inMol2 = true;
        }
    }
    if (inMol2)
        reason = "entry " + pEntry->m_refcode + ": its MOL2 block has no end";
    return reason.empty();
}

std::string NamedMol2(const CStandInEntry& entry)
{
    std::istringstream in(entry.m_mol2);
    std::string out;
    std::string line;
    bool nameNext = false;
    while (std::getline(in, line)) {
        if (nameNext) {
            line = entry.m_refcode;
            nameNext = false;
        } else if (line.rfind("@<TRIPOS>MOLECULE", 0) == 0) {
            nameNext = true;
        }
        out += line + "\n";
    }
    return out;
}
