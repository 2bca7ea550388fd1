#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFileHandle;
class CFragment;

// Values of CFragmentLibrary::m_builderKind: the builder page whose choice
// the next add click adds.
constexpr int32_t BUILD_ENTRY = 1;
constexpr int32_t BUILD_PEPTIDE = 2;
constexpr int32_t BUILD_EXPERT = 3;
constexpr int32_t BUILD_NUCLEOTIDE = 4;
constexpr int32_t BUILD_SUBSTITUENT = 5;

// The builder's template library and the builder state that the builder
// pages write and the add tool reads.  Every template list but the masks
// starts with an empty fragment, so a selector value is a list index and 0
// chooses nothing.  The residue templates are fragments whose one model
// residue (a CPeptide or CNucleotide in its group list) has the template's
// atoms as parents.  The library owns every template; callers copy one
// (CFragment::Assign) before changing it.
class CFragmentLibrary
{
public:
    using FragmentList = std::vector<std::unique_ptr<CFragment>>;
    // Reads a SMILES string (and the text of its reaction arrows) into the
    // fragment, replacing its contents; answers the reader's error text,
    // empty when the string was read cleanly.
    using SmilesReader = std::string (*)(CFragment& fragment, const std::string& smiles,
                                         const std::string& arrows);

    // The one library of the program, with its built-in templates; built on
    // first use, which comes after the colour table and the radius set exist.
    static CFragmentLibrary& Instance();
    // The SMILES reader lives above the builder; the formats register it.
    static void RegisterSmilesReader(SmilesReader reader);
    static bool SmilesReaderRegistered();
    // Reads a SMILES string with the registered reader; answers its message.
    static std::string ReadSmiles(CFragment& fragment, const std::string& smiles);

    CFragmentLibrary();
    ~CFragmentLibrary();
    CFragmentLibrary(const CFragmentLibrary&) = delete;
    CFragmentLibrary& operator=(const CFragmentLibrary&) = delete;

    // Fill the residue-template lists from the embedded template texts; each
    // runs once, from the constructor, on an empty list.
    void LoadPeptideTemplates();
    void LoadNucleotideTemplates();

    // Frees every template of every list and the SMILES fragment.
    void DeleteFragments();
    // The ring template of a builder-page ring code, or null outside 0..17
    // (or when the code's template is not in the library).  Codes 13..17 all
    // give template 13 with attachLink 0..4; every other code attachLink 0.
    const CFragment* GetRing(int index, int& attachLink) const;
    // Creates the SMILES fragment when it does not exist; a non-empty string
    // is read into it and its first free-valence link becomes its attachment.
    // Answers the reader's message, empty when clean or for an empty string
    // (which leaves the fragment as it was).
    std::string SetSmilesFragment(const std::string& smiles, const std::string& arrows);

    // Rebuilds m_customFragments: an empty entry, the empty "Clipboard" entry,
    // then one fragment per molecule of the custom library document the
    // preferences name ("CustomLibrary"); a missing or unreadable document
    // leaves the first two only.
    void LoadCustomFragments();
    // Appends one fragment per molecule of the document at the path (either
    // storage form): named after the molecule, its stored index in
    // m_reserved, its first free-valence link moved to the front.  The
    // appended fragments are ordered by stored index; entries already in the
    // list stay where they are.  False for an empty path, a document that
    // cannot be opened for reading or one without a molecule list.
    static bool ReadFragmentDocument(const std::string& path, FragmentList& list);
    // The same on an open document.
    static bool ReadFragmentEntries(CFileHandle& document, FragmentList& list);

    // Rebuilds m_substituents: an empty entry, then the twelve substituent
    // families (R, Ar, OR, EWG, EDG, LG, CustomA..C, Sp2, Sp3, Arom), each a
    // free valence "H1" bonded to "H0", which carries the family's attachment
    // point with the molecules of the family's document as substituents.
    void LoadSubstituentLibrary();

    // The template builders, run once each by the constructor in this order.
    void LoadRingTemplates();
    void LoadAtomTypeTemplates();
    void LoadGroupTemplates();
    void LoadLigandTemplates();
    void LoadHeteroGroupTemplates();
    void LoadComplexTemplates();
    // The 138 functional-group masks from the embedded mask table; nothing
    // when they are loaded already or no SMILES reader is registered yet
    // (registering one loads them into the program's library).
    void LoadSubstituentMasks();

    // Builder state: plain values the builder pages write directly.  Codes
    // index the lists below; 0 chooses nothing.
    int32_t m_element = 0;           // expert page: atomic number
    int32_t m_expertGroup = 0;       // m_groups
    int32_t m_expertRing = 0;        // ring code of GetRing
    int32_t m_expertLigand = 0;      // m_ligands
    int32_t m_expertShape = 0;       // m_heteroGroups, with m_element
    int32_t m_expertComplex = 0;     // m_complexes
    int32_t m_bondType = 0;          // bond type a double click gives a bond
    int32_t m_aminoAcid = 0;         // peptide templates
    int32_t m_atomType = 0;          // m_atomTypes (SYBYL type number)
    int32_t m_entryGroup = 0;        // m_groups
    int32_t m_entryRing = 0;         // ring code of GetRing
    int32_t m_customIndex = 0;       // m_customFragments: 1 the clipboard
    int32_t m_base = 0;              // nucleotide page: 1..5 = A, G, T, C, U
    int32_t m_useSmiles = 0;         // the SMILES fragment is the choice
    int32_t m_substituentFamily = 0; // m_substituents
    double m_psi = 0.0;              // degrees
    double m_phi = 0.0;              // degrees
    double m_omega = 0.0;            // degrees
    int32_t m_peptideStrand = 0;
    int32_t m_stereo = 0; // 1 L residues, 0 D residues
    int32_t m_builderKind = BUILD_ENTRY;
    int32_t m_peptideSequenceMode = 0;
    std::string m_peptideSequence;
    int32_t m_helix = 0;  // 1 A, 2 B, 3 other
    double m_rise = 0.0;  // Angstrom per base
    double m_twist = 0.0; // degrees per base
    int32_t m_nucleotideSequenceMode = 0;
    std::string m_nucleotideSequence;
    int32_t m_strandType = 0;
    // On: the next add click in empty space places the template there; every
    // add click that reaches the builder clears it.
    bool m_insert = false;

    // Template lists.
    FragmentList m_atomTypes; // by SYBYL atom-type number, 0..34
    FragmentList m_groups;
    FragmentList m_ligands;
    FragmentList m_complexes;
    FragmentList m_heteroGroups;
    std::vector<std::unique_ptr<CFragment>> m_peptideTemplates;
    FragmentList m_customFragments; // 1 the clipboard, 2.. the custom document
    std::vector<std::unique_ptr<CFragment>> m_nucleotideTemplates;
    // The functional-group masks of the pattern matcher; no empty entry.
    FragmentList m_substituentMasks;
    FragmentList m_substituents;
    std::unique_ptr<CFragment> m_pSmilesFragment;
    FragmentList m_rings;
};
