// The atom-type templates of the builder library, built from the table
// embedded at build time (data/templates/AtomTypes.txt).
#include "core/builder/FragmentLibrary.h"

#include "core/model/Fragment.h"
#include "platform/Assert.h"

#include <locale>
#include <memory>
#include <sstream>
#include <string>

extern const char kAtomTypeTable[];

namespace {

constexpr const char* kAssertSource = "AtomTypeTemplates.cpp";

// One table line: "entry", "atom" or "link" with its fields.  The build has
// checked the table's form; a line that still does not read stops here, so
// the library is never left half built.
void ReadTableLine(const std::string& line, CFragmentLibrary::FragmentList& list)
{
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    std::string keyword;
    fields >> keyword;
    if (keyword == "entry") {
        size_t number = 0;
        fields >> number;
        if (!fields || number != list.size())
            FailAssertion(kAssertSource, __LINE__, "entry == m_atomTypes.size()");
        list.push_back(std::make_unique<CFragment>());
        return;
    }
    if (list.empty())
        FailAssertion(kAssertSource, __LINE__, "!m_atomTypes.empty()");
    CFragment& fragment = *list.back();
    if (keyword == "atom") {
        std::string name;
        int element = 0;
        int hybrid = 0;
        int freeValence = 0;
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        fields >> name >> element >> hybrid >> freeValence >> x >> y >> z;
        if (!fields)
            FailAssertion(kAssertSource, __LINE__, "atom line");
        fragment.AddNamedAtom(name, element, hybrid, freeValence, x, y, z);
        return;
    }
    if (keyword == "link") {
        int i = -1;
        int j = -1;
        int bondType = 0;
        fields >> i >> j >> bondType;
        const int atoms = static_cast<int>(fragment.m_atoms.size());
        if (!fields || i < 0 || j < 0 || i >= atoms || j >= atoms)
            FailAssertion(kAssertSource, __LINE__, "link line");
        fragment.AddLinkByIndex(i, j, bondType);
        return;
    }
    FailAssertion(kAssertSource, __LINE__, "table line");
}

} // namespace

void CFragmentLibrary::LoadAtomTypeTemplates()
{
    std::istringstream table(kAtomTypeTable);
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        ReadTableLine(line, m_atomTypes);
    }
}
