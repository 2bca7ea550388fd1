// The functional-group masks of the template library, read from the embedded
// mask table.
#include "core/builder/FragmentLibrary.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"

#include <cctype>

#include <sstream>
#include <string>

extern const char kSubstituentMaskTable[];

namespace {

// The atoms a mask's string writes: bracket atoms, the organic symbols (Cl and
// Br as one) and the lower-case aromatic ones.
size_t WrittenAtomCount(const std::string& smiles)
{
    size_t count = 0;
    for (size_t i = 0; i < smiles.size(); ++i) {
        const char c = smiles[i];
        if (c == '[') {
            ++count;
            i = smiles.find(']', i);
            if (i == std::string::npos)
                break;
        } else if (std::isupper(static_cast<unsigned char>(c))) {
            ++count;
            if ((c == 'C' && i + 1 < smiles.size() && smiles[i + 1] == 'l') ||
                (c == 'B' && i + 1 < smiles.size() && smiles[i + 1] == 'r'))
                ++i;
        } else if (std::islower(static_cast<unsigned char>(c))) {
            ++count;
        }
    }
    return count;
}

// The reader adds the hydrogens a string implies (and those counted inside
// brackets) after the written atoms.  In a mask they stand for any atom, so
// they become free valences; a hydrogen written as "[H]" stays required.
void OpenImpliedHydrogens(CFragment& mask, size_t written)
{
    for (size_t i = written; i < mask.m_atoms.size(); ++i) {
        if (mask.m_atoms[i]->IsHydrogen())
            mask.m_atoms[i]->m_freeValence = 1;
    }
}

} // namespace

void CFragmentLibrary::LoadSubstituentMasks()
{
    // The masks need the SMILES reader, which the formats register; a library
    // built before that gets its masks at registration.
    if (!m_substituentMasks.empty() || !SmilesReaderRegistered())
        return;
    std::istringstream table(kSubstituentMaskTable);
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::string::size_type blank = line.find(' ');
        const std::string smiles = line.substr(blank + 1);
        auto pMask = std::make_unique<CFragment>();
        (void)ReadSmiles(*pMask, smiles);
        OpenImpliedHydrogens(*pMask, WrittenAtomCount(smiles));
        m_substituentMasks.push_back(std::move(pMask));
    }
}
