#pragma once

// Natural order of chemical names: root word first, then the prefix (locants
// and the like), then the separator, then a trailing number by value, then its
// leading zeros ("ethyl3" < "ethyl03" < "ethyl299").  Pure functions: no
// state, no allocation, no locale.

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

// For sorting arrays of name pointers with qsort.
int CompareChemicalNamePointers(const void* a, const void* b);
