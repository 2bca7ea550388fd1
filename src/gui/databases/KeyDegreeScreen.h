#pragma once

// A screen of the substructure scan that reads an index key's text only, so
// that most keys that cannot hold the query are never read into a molecule.
// The match pairs each query atom on its walk with a distinct atom of the
// same element and bond profile that has at least its hydrogens and its
// other walked neighbours; a target atom's other neighbours are thus at
// least the query atom's and at most its bonds less its hydrogens.  The text
// gives each atom's element and bonds to other atoms exactly (reading adds
// hydrogens only), and a carbon with a written double or triple bond keeps a
// bond that is not single.  The screen asks, per element, that every range
// of neighbour counts holds as many key atoms as query atoms need it (with
// only single bonds, for carbons of only single bonds).  It may let through
// what cannot match, never the other way round; keys it cannot read in full
// (explicit hydrogen atoms, wild atoms, names, unmatched ring closures) pass.
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class CFragment;

// The element of a SMILES atom symbol at the position (after an isotope
// inside brackets), which it passes: a two-letter symbol when the table knows
// it (outside brackets only Cl and Br), aromatic symbols by their element; 0
// when the text is no atom there.
int KeyAtomElement(const std::string& key, size_t& position, bool inBracket);

class CKeyDegreeScreen
{
public:
    // Neighbour counts from this on share one class.
    static constexpr int kDegreeClasses = 8;

    // One heavy atom of a key as its text writes it.
    struct CKeyAtom
    {
        int m_element = 0;
        int m_bonds = 0;                 // to other atoms of the text
        bool m_multipleWritten = false; // a "=" or "#" bond
    };

    // The requirements of the query's walked atoms (free valences skipped,
    // as the match skips them).  A query this cannot describe screens nothing.
    explicit CKeyDegreeScreen(const CFragment& query);

    // False only when the key cannot hold the query.
    bool MayHold(const std::string& key) const;

    // The heavy atoms of a key in text order and the bonds between them.
    struct CKeyText
    {
        std::vector<CKeyAtom> m_atoms;
        std::vector<std::pair<int, int>> m_bonds; // positions in m_atoms
    };

    // Reads the key's atoms and bonds; false for a text outside what this
    // reads in full (text is then undefined).
    static bool ReadKey(const std::string& key, CKeyText& text);

private:
    using CRangeCounts = std::array<std::array<int, kDegreeClasses>, kDegreeClasses>;
    // Per range [low][high] of neighbour counts, the query atoms of one
    // element that need a key atom within it.
    struct CNeeds
    {
        CRangeCounts m_all{};
        CRangeCounts m_single{}; // carbons of only single bonds
    };

    void AddNeed(int element, int lowest, int highest, bool singleCarbon);
    bool HoldsCarbonBonds(const CKeyText& text) const;

    bool m_active = false;
    std::vector<int> m_elements;
    std::vector<CNeeds> m_needs; // per element of m_elements
    // Bonds between carbons of single bonds and fixed neighbour counts, per
    // pair of counts (lower first).
    CRangeCounts m_carbonBonds{};
};
