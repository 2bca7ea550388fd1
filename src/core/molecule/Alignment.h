#pragma once

// The alignment of one molecule onto a template molecule: its settings, the
// molecule being aligned and a cancel flag that the caller may set from
// another thread while a run of several molecules goes on.
//
// The alignment library is not on this platform; until it comes, the matches
// are made by a matcher that stands in for it (tests install one), and
// without a matcher no alignment can be run.
#include "core/molecule/Molecule.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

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
    // coordinates into the member molecule.  The selector (-1: none) and the
    // flag are kept; 1.
    int SetMolecule(const CMolecule& molecule, const std::string& label, int selector, int flag);
    // For a structural alignment whose template has marked atoms: deletes
    // every unmarked heavy atom of the template.
    void KeepMarkedAtoms(CMolecule& templateMolecule) const;
    // Aligns the member molecule onto the template by m_mode (structure or
    // features), filling the list; true on success, also true with no
    // matches when m_mode selects neither.
    bool Run(const CMolecule& templateMolecule, CMatchList& matches, CStream& log);

    int32_t m_structureOrFeature = 0;
    int32_t m_atomFitType = 0;
    int32_t m_structureMode = 0; // 1: match structures only
    int32_t m_style = 0;
    double m_minimumScore = 0.7;
    int32_t m_markSelector = -1;
    uint32_t m_mode = kByStructure; // the global alignment mode of the run
    CMolecule m_molecule{"", ""};
    std::string m_label;
    std::string m_description;
    int32_t m_flag = 0;
    int32_t m_resultCount = 0;
    // Set by the caller (any thread) to stop a run; read before each molecule.
    std::atomic<bool> m_cancel{false};
};
