// Reading the builder's embedded template tables into library lists.
#include "core/builder/TemplateTable.h"

#include "core/model/Fragment.h"
#include "platform/Assert.h"

#include <locale>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr const char* kAssertSource = "TemplateTable.cpp";

bool ValidIndex(const CFragment& fragment, int i)
{
    return i >= 0 && static_cast<size_t>(i) < fragment.m_atoms.size();
}

void ReadEntry(std::istringstream& fields, CFragmentLibrary::FragmentList& list)
{
    size_t number = 0;
    fields >> number;
    if (!fields || number != list.size())
        FailAssertion(kAssertSource, __LINE__, "entry number == list size");
    list.push_back(std::make_unique<CFragment>());
}

void ReadAtom(std::istringstream& fields, CFragment& fragment)
{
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
    if (name == "-")
        fragment.AddAtom(element, hybrid, freeValence, x, y, z);
    else
        fragment.AddNamedAtom(name, element, hybrid, freeValence, x, y, z);
}

void ReadLink(std::istringstream& fields, CFragment& fragment)
{
    int i = -1;
    int j = -1;
    int bondType = 0;
    fields >> i >> j >> bondType;
    if (!fields || !ValidIndex(fragment, i) || !ValidIndex(fragment, j))
        FailAssertion(kAssertSource, __LINE__, "link line");
    fragment.AddLinkByIndex(i, j, bondType);
}

void ReadLigandPoint(std::istringstream& fields, CFragment& fragment)
{
    int i = -1;
    int j = -1;
    fields >> i >> j;
    if (!fields || !ValidIndex(fragment, i) || !ValidIndex(fragment, j))
        FailAssertion(kAssertSource, __LINE__, "ligand line");
    fragment.LinkCentroidAtom(i, j);
}

void ReadLine(const std::string& line, CFragmentLibrary::FragmentList& list)
{
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    std::string keyword;
    fields >> keyword;
    if (keyword == "entry") {
        ReadEntry(fields, list);
        return;
    }
    if (list.empty())
        FailAssertion(kAssertSource, __LINE__, "table starts with an entry");
    CFragment& fragment = *list.back();
    if (keyword == "atom")
        ReadAtom(fields, fragment);
    else if (keyword == "link")
        ReadLink(fields, fragment);
    else if (keyword == "ligand")
        ReadLigandPoint(fields, fragment);
    else
        FailAssertion(kAssertSource, __LINE__, "table line");
}

} // namespace

void ReadTemplateTable(const char* text, CFragmentLibrary::FragmentList& list)
{
    if (!list.empty())
        FailAssertion(kAssertSource, __LINE__, "list.empty()");
    std::istringstream table(text);
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        ReadLine(line, list);
    }
}
