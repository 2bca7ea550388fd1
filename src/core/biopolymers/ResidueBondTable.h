#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CStream;

// One entry of a residue bond list.  Kind ' ' and '!' join two atoms of the
// residue ('!' marks atoms only some residues carry); '-' joins the first
// atom, in this residue, to the second, in the previous residue of the
// chain; '+' names the bond to the next residue and is not applied.  The
// order is the bond type the link receives; 100 marks the end of a list.
struct ResidueBond
{
    char kind;
    int32_t order;
    const char* first;
    const char* second;
};

constexpr int32_t kResidueBondEnd = 100;

// The bond lists by residue code: the built-in lists of the standard amino
// acids, bases and ambiguous codes, and the lists of HET groups read from the
// chemical-component dictionary for one PDB read.
class CResidueBondTable
{
public:
    CResidueBondTable();
    CResidueBondTable(const CResidueBondTable&) = delete;
    CResidueBondTable& operator=(const CResidueBondTable&) = delete;

    // The built-in list of the code, else its HET list, else null.
    const ResidueBond* Find(std::string_view residueName) const;
    // Entry i of a list; false, outputs untouched, at the end entry.
    static bool GetBond(const ResidueBond* pList, int i, int& order, char& kind, std::string& first,
                        std::string& second);
    void ClearHetBonds();

    // Scans the rest of the block of `code` for loops; answers the code of
    // the next block, or "" at the end of the file.
    std::string ReadBlock(CStream& stream, const std::string& code);
    // Reads one loop from the line after "loop_" and stores it when it is a
    // bond loop; answers the next block's code when a "data_" line ended it.
    std::string ReadBondLoop(CStream& stream, const std::string& code);
    // Builds the list of `code` from the bond loop's tag and row lines; it
    // replaces an earlier list of that code.
    void StoreHetBonds(const std::string& code, const std::vector<std::string>& tags,
                       const std::vector<std::string>& rows);
    // The tokens of a data row: blanks and tabs separate; an apostrophe or a
    // double quote opens a quoted token that the same quote closes when white
    // space or the line end follows it.
    static std::vector<std::string> SplitRow(const std::string& line);

    // The bond order of a value_order word: SING 1, DOUB 2, TRIP 3, AROM 5,
    // anything else 7 (unspecified, made single after the read).
    static int32_t OrderOfWord(const std::string& word);

    // Both maps find a code by any text, so that a look-up builds no string.
    std::map<std::string, const ResidueBond*, std::less<>> m_standardBonds;
    // A HET list owns its entries and the atom names they point to.
    struct CHetBondList
    {
        std::vector<ResidueBond> m_entries;
        std::unique_ptr<char[]> m_names;
    };
    std::map<std::string, CHetBondList, std::less<>> m_hetBonds;
};

// The built-in lists in their insertion order, for the table and its tests.
struct CStandardBondList
{
    const char* code;
    const ResidueBond* bonds;
};
const std::vector<CStandardBondList>& StandardBondLists();
