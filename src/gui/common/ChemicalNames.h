#pragma once

// Natural order of chemical names: root word first, then the prefix (locants
// and the like), then the separator, then a trailing number by value, then its
// leading zeros ("ethyl3" < "ethyl03" < "ethyl299").  Pure functions: no
// state, no locale; only the sort of a whole list allocates.

#include <string>
#include <vector>

// The parts [prefix] root [sep] [zeros] [post] of a name; indexes into the name,
// -1 where a part is absent.
struct CChemicalNameSplit
{
    int m_prefixEnd = -1; // last character of the prefix
    int m_rootStart = -1; // first character of the root
    int m_rootEnd = -1;   // last character of the root, inclusive
    char m_separator = 0; // between root and postfix; 0 when none
    int m_postStart = -1; // first character of the postfix after its zeros
    int m_zeros = 0;      // '0' characters leading the postfix
};

CChemicalNameSplit SplitChemicalName(const char* name);

// -1 when a sorts before b, 1 when after, 0 when neither.
int CompareChemicalNames(const char* a, const char* b);

// A name split once, for orders that compare each name many times: the
// split costs more than the comparison.  The name must outlive the key.
struct CChemicalNameKey
{
    CChemicalNameKey(); // the empty name
    explicit CChemicalNameKey(const char* name);

    const char* m_pName;
    CChemicalNameSplit m_split;
};

// As CompareChemicalNames of the keys' names.
int CompareChemicalNameKeys(const CChemicalNameKey& a, const CChemicalNameKey& b);

// Sorts the names into the natural order, splitting each once; the order is
// that of std::sort by CompareChemicalNames, ties included.
void SortChemicalNames(std::vector<std::string>& names);

// For sorting arrays of name pointers with qsort.
int CompareChemicalNamePointers(const void* a, const void* b);
