#pragma once

// The alignment of one molecule onto a template molecule, by atoms or by
// pharmacophore features, through the symmetry library: its settings, the
// molecule being aligned and a cancel flag that the caller may set from
// another thread while a run goes on.
//
// A matcher installed with SetMatcher answers instead of the library; the
// program never installs one (the progress dialog's threading tests do).
#include "core/molecule/Molecule.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CCenter;
class CMatch;
class CMatchList;
class CMsgStack;
class CStream;

class CAlignment
{
public:
    // Global alignment mode bits (the Align preference word).
    static constexpr uint32_t kByStructure = 0x4;
    static constexpr uint32_t kByFeatures = 0x8;

    // Fills the list with matches of the molecule onto the template, each
    // with its score and the 4 x 4 transform that moves the molecule onto the
    // template; false when the alignment failed.
    using Matcher = std::function<bool(const CMolecule& templateMolecule, const CMolecule& molecule,
                                       uint32_t mode, CMatchList& matches)>;

    CAlignment();
    ~CAlignment();
    CAlignment(const CAlignment&) = delete;
    CAlignment& operator=(const CAlignment&) = delete;

    // Installs the process-wide matcher; an empty one removes it.
    static void SetMatcher(Matcher matcher);
    // True when alignments can run: a matcher stands in for the library, or
    // the library itself is there (otherwise its message goes on the list).
    static bool IsAvailable(CMsgStack& messages);

    // Copies the molecule's geometry, aromaticity, name and conformer
    // coordinates into the member molecule, selects conformer `conformer`
    // (-1: none) and mirrors it when `reflected` is set.  0, with nothing
    // done, when a mirror image is asked of a molecule without chiral centres
    // (it would be the molecule itself); else 1.
    int SetMolecule(CMolecule& molecule, const std::string& label, int conformer,
                    int reflected);
    // For a structural alignment whose template has atoms with the align
    // mark: deletes every unmarked heavy atom of the template.
    void KeepMarkedAtoms(CMolecule& templateMolecule) const;
    // Aligns the member molecule onto the template by m_mode (atoms first,
    // else features), adding matches to the list; true when a match was
    // made, also true with no matches when m_mode selects neither.
    bool Run(CMolecule& templateMolecule, CMatchList& matches, CStream& log);

    // By atoms: every complete match of the smaller molecule's segments onto
    // the larger one is superposed and scored; the best goes on the list
    // (score 1 - the library's).  0 when some complete match was reached.
    int AlignAtoms(CMolecule& templateMolecule, CMatchList& matches, CStream& log, int& count);
    // By features: the template's features are the pharmacophore, the member
    // molecule's features and heavy atoms are matched against it; every
    // match goes on the list.  0, 1 (nothing in the member molecule to
    // match, or no match) or 3 (nothing in the template, no library, no
    // pharmacophore).
    int AlignCFDs(CMolecule& templateMolecule, CMatchList& matches, CStream& log, int& count);

    int32_t m_style = 1; // 1, 2 or 3: how a complete atom match is scored
    int32_t m_mirrorPasses = 2;
    int32_t m_structureMode = 0; // 1: match structures only
    int32_t m_atomFitType = 1;
    int32_t m_printLevel = 0;
    double m_minimumScore = 0.7;
    int32_t m_markSelector = 0; // 0 the align marks, 1 the similarity marks
    uint32_t m_mode = kByStructure; // the global alignment mode of the run
    CMolecule m_molecule{"", ""};
    std::string m_label;
    int32_t m_conformer = 0;
    int32_t m_reflected = 0;
    int32_t m_resultCount = 0;
    // Set by the caller (any thread) to stop a run: the atom matching stops
    // at its next match and keeps the best found so far.
    std::atomic<bool> m_cancel{false};

private:
    struct CSegmentSearch;
    int MatchSegments(CSegmentSearch& search, int segment, std::vector<CCenter*>& partners,
                      std::vector<int>& indices);
    void ScoreMatch(CSegmentSearch& search);
};

// Writes the library's log texts to the stream of the running alignment.
void AlignOutputCallback(const char* pText);
