// The functional-group masks of the template library, read from the embedded
// mask table.
#include "core/builder/FragmentLibrary.h"

#include "core/model/Fragment.h"

#include <sstream>
#include <string>

extern const char kSubstituentMaskTable[];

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
        auto pMask = std::make_unique<CFragment>();
        (void)ReadSmiles(*pMask, line.substr(blank + 1));
        m_substituentMasks.push_back(std::move(pMask));
    }
}
