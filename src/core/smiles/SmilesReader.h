#pragma once

#include "core/structure/Smiles.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class CCenter;
class CDrawnStereo;
class CFragment;
class CLink;

// Reads the program's SMILES dialect into a fragment and completes it to a
// molecule with hydrogens and 3-D positions; places a flat drawing in 3-D the
// same way, its wedges read as the text's configuration marks.  One object
// per call on the caller's stack; each read resets every field first.
class CSmilesReader : public CSmiles
{
public:
    // Result codes of a read (several never combine: the first stops it).
    static constexpr int kSyntaxError = 1;
    static constexpr int kUnexpectedEnd = 2;
    static constexpr int kSymbolExpected = 4;
    static constexpr int kParenExpected = 16;
    static constexpr int kBracketExpected = 32;
    static constexpr int kParenNotExpected = 64;
    static constexpr int kBraceExpected = 128;
    static constexpr int kDuplicateClosure = 256;
    // A ring closure between two atoms already bonded (by the chain or by
    // another closure): a bond cannot be written twice.
    static constexpr int kRepeatedBond = 512;

    // Every read of a text this long (hundreds of atoms at least, with their
    // hydrogens) cuts the atoms, bonds and rings it makes from an arena of
    // its own, unless the fragment brings one: a large molecule's entities
    // then lie together in the order they were made, and its many passes
    // over them read memory in order.  A shorter text's take the heap, as a
    // block of the arena would be mostly empty.
    static constexpr size_t kArenaCharacters = 1000;

    // Clears the fragment, parses and completes; answers 0 or an error code
    // and leaves the error text in m_error.  Unmatched ring closures keep the
    // code 0 and appear only in the text: callers take a non-empty m_error as
    // failure.  What was read before an error stays, completed as
    // ReadConnectivity completes it: a refused text is never placed.
    int ReadSmiles(CFragment& fragment, const std::string& text);
    // Reads the text as ReadSmiles does and completes its connection table
    // the same way (bond orders, charges, hydrogens, aromaticity, segments)
    // but places nothing: every atom stays at the origin, no stereo mark is
    // kept, only atoms named in the text have names and each atom's serial is
    // its position in the fragment's atom list.  For matching or
    // counting many texts, where the placement would take most of the time.
    int ReadConnectivity(CFragment& fragment, const std::string& text);
    // ReadConnectivity without the segment numbers, which stay as a fresh
    // fragment has them, and without names for the atoms and bonds the text
    // does not name: for a reader of the atoms and typed bonds alone (a
    // key's graph), which never asks for either.
    int ReadBondTable(CFragment& fragment, const std::string& text);
    // ReadSmiles, then the reaction arrows of the transitions string
    // ('<tail[,tail]:head[,head]>' with 0-based atom numbers or "H<n>").
    int ReadSmilesWithTransitions(CFragment& fragment, const std::string& text,
                                  const std::string& transitions);
    // ReadConnectivity, then the arrows as ReadSmilesWithTransitions reads
    // them: the same atoms (hydrogens too) carry the same arrows.
    int ReadConnectivityWithTransitions(CFragment& fragment, const std::string& text,
                                        const std::string& transitions);

    // Turns a flat drawing (x and y, wedge codes on its bonds) into 3-D as a
    // text is placed: its atoms take the hydrogens they count, each atom at
    // the narrow end of a wedge becomes a centre marked with the handedness
    // the drawing shows, which the placement keeps as it keeps a text's
    // marks, and each drawn double bond keeps its side.  Leaves in m_error
    // every centre the placement could not give its drawn configuration.
    void ConvertDrawing(CFragment& fragment);

    // Diagnostic dumps appended to out.
    static void DumpAtoms(const CFragment& fragment, std::string& out);
    static void DumpConnections(CFragment& fragment, std::string& out);

    std::string m_error;
    int m_pos = 0;
    std::string m_input;
    std::map<int, CLink*> m_closures;
    // The number of a closure refused where it closed (a duplicate, a bond
    // written twice): it was matched, so the error text does not call it open
    int m_refusedClosure = -1;
    std::vector<std::pair<int, CCenter*>> m_labels;

private:
    // A centre written with "@" or "@@": whether an atom precedes it in the
    // text, how many bonds the text gave it (the hydrogens of its brackets
    // follow these in its bond list once they are added) and how many of
    // them are ring-closure digits.
    struct CTetrahedralMark
    {
        CCenter* pAtom = nullptr;
        bool afterAtom = false;
        size_t textBonds = 0;
        size_t ringDigits = 0;
    };

    // Ring closures whose direction mark stands at the closing digit.
    std::vector<const CLink*> m_marksAtClosingDigit;
    std::vector<CTetrahedralMark> m_tetrahedralMarks;
    // Atoms that were given a quoted name.
    std::vector<const CCenter*> m_quotedNames;
    // Aromatic atoms written outside brackets and their hydrogens, counted
    // from the bonds as written.
    std::vector<std::pair<CCenter*, int>> m_aromaticHydrogens;
    // ReadBondTable's read: no segment numbers, no default names.
    bool m_bondTableOnly = false;
    // The centres are a drawing's wedged atoms, not a text's marks.
    bool m_marksFromDrawing = false;

    // Numbers the atoms and adds the arrows of the transitions string.
    void AddTransitions(CFragment& fragment, const std::string& transitions) const;
    // The atoms and bonds of the text, named by default but in a bond table.
    CCenter* AddTextAtom(CFragment& fragment, int element, int hybrid) const;
    CLink* AddTextBond(CFragment& fragment, CCenter* pAtomA, CCenter* pAtomB, int code) const;
    int PeekChar() const;
    int ParseChain(CFragment& fragment);
    int ParseChainElement(CFragment& fragment, CCenter* pPrevious, int code, CCenter*& pAtom);
    int ParseAtom(CFragment& fragment, CCenter*& pAtom);
    int ParseBracketAtom(CFragment& fragment, CCenter*& pAtom);
    int ParseOrganicAtom(CFragment& fragment, CCenter*& pAtom);
    int ParseIsotope(int& massNumber);
    int ParseElementSymbol(bool organicSubset, int& element, bool& lowerCase);
    void ParseChirality(CCenter& atom);
    void ParseHydrogenCount(CCenter& atom);
    int ParseCharge(CCenter& atom);
    int ParseBondSymbol();
    int ParseRingClosures(CFragment& fragment, CCenter& atom);
    int CloseRing(CFragment& fragment, CCenter& atom, int number, int code);
    void CountRingDigit(const CCenter& atom);
    int ParseQuotedName(CCenter& atom);
    int ParseLabels(CCenter& atom);
    void ResolveLabelGroups();
    void RemoveUnmatchedClosures(CFragment& fragment);
    void ComposeErrorText(int code);
    // Every field as before any read.
    void ResetFields();
    // The wedged centres of the drawing as marks in their bond order.
    void MarkDrawnCentres(const CDrawnStereo& drawn);
    // The drawn double bonds as direction marks on bonds beside them;
    // answers the bonds marked.
    static std::vector<CLink*> MarkDrawnDoubleBonds(const CDrawnStereo& drawn);
    int Read(CFragment& fragment, const std::string& text, bool place);
    // The read of m_input, entities from the fragment's arena.
    int ReadText(CFragment& fragment, bool place);
    // The completion; without `place` only what the connection table needs.
    void CompleteMolecule(CFragment& fragment, bool place);
    // Each marked centre of four neighbours, with them in the mark's order.
    using COrderedCentres = std::vector<std::pair<CCenter*, std::vector<CCenter*>>>;
    COrderedCentres OrderedCentres() const;
    // Each marked centre of three bonds that keeps a fourth place, with its
    // neighbours in bond order.
    COrderedCentres PyramidalCentres(const CFragment& fragment) const;
    void KeepTetrahedralMarks(CFragment& fragment, bool mayPlaceAgain);
    // What text and drawing placement do once the double-bond marks are
    // applied: marks kept, substituents set, crowding parted, relaxed.
    void SettlePlacement(CFragment& fragment, int turnedRingBonds);
    // The marked centres and double bonds placed against their marks.
    int CountMisplacedStereo(const CFragment& fragment) const;
    void TurnCentresToMarks(CFragment& fragment, const COrderedCentres& centres,
                            const std::vector<const CCenter*>& left = {});
    // Whether a marked centre of three bonds keeps a fourth place.
    bool PyramidalMark(const CCenter& atom) const;
    size_t LonePairPlaceOf(const CCenter& atom) const;
    // Adds to m_error every centre and double bond placed against its marks.
    void ReportMisplacedStereo(CFragment& fragment);
    void NameAtomsByElement(CFragment& fragment) const;
    void ParseTransitions(CFragment& fragment, const std::string& transitions) const;
    static int ResolveTransitionAtom(const CFragment& fragment, bool hydrogen, int number);
};
