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
#include <mutex>
#include <string>
#include <vector>

class CCenter;
class CCFDList;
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
    bool Prepare(CMolecule& molecule, const std::string& label, int conformer, int reflected)
    {
        return SetMolecule(molecule, label, conformer, reflected) != 0;
    }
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

    // ---- the library similarity search ----

    // The search options from the query's keyword line, each logged.
    void ParseKeywords(CMolecule& query, CStream& log);
    // Aligns every molecule of every library in the query's alignment
    // references onto the query; the matches go into the query's match list
    // (cleared first), the progress into the log.  The libraries are only
    // read.  A stop request ends the search with the matches found so far.
    void SearchLibraries(CMolecule& query, CStream& log);
    // One library molecule in all its conformers and mirror images, or by a
    // conformer search when it has none and the generator is on; `count`
    // gets the matches added.  0, 1 (no match), 2 or more ends the library,
    // 3 ends the search.
    int AlignLibraryMolecule(CMolecule& query, CMolecule& molecule, CMolecule& templateMolecule,
                             const std::string& path, CStream& log, int& count);
    // Empties the aligned copy of a library molecule (SetMolecule's).
    void ReleaseWorkingCopy();
    // The force-field library's conformer searches of the member molecule
    // onto the template's features or its structure; 0, 1 or 3.
    int PharmacophoreConformerSearch(CMolecule& templateMolecule, CMatchList& matches,
                                     CStream& log, int& count);
    int StructureTemplateSearch(CMolecule& templateMolecule, CMatchList& matches, CStream& log,
                                int& count);
    // The structure template, sent to the minimiser's set-up molecule.
    void SendTemplateCenters(CMolecule& templateMolecule) const;
    void SendTemplateSegments(CMolecule& templateMolecule) const;
    void SendTemplateMap(CMolecule& templateMolecule) const;
    // Every complete match of the second molecule's segments onto the first
    // sends its map; `count` gets one per match.
    int CountSegmentMatches(CMolecule& first, CMolecule& second, int segment,
                            std::vector<CCenter*>& partners, std::vector<int>& indices, int flag,
                            int& count);
    // Held by an alignment for its whole run and by the search for a whole
    // library molecule: the library log stream and the minimiser's single
    // molecule serve one of them at a time.
    static std::recursive_mutex& SessionMutex();

    int32_t m_style = 1; // 1, 2 or 3: how a complete atom match is scored
    int32_t m_mirrorPasses = 2;
    int32_t m_structureMode = 0; // 1: match structures only
    int32_t m_conformerGenerator = 1; // 1: molecules without conformers get a conformer search
    int32_t m_maxMatches = 1;         // of a conformer search; 0 or less: all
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
    std::string m_remainingKeywords; // the query's keyword line without the search's own
    // Set by the caller (any thread) to stop a run: the atom matching stops
    // at its next match and keeps the best found so far.
    std::atomic<bool> m_cancel{false};

private:
    struct CSegmentSearch;
    int MatchSegments(CSegmentSearch& search, int segment, std::vector<CCenter*>& partners,
                      std::vector<int>& indices);
    // A complete match: scored, or its map sent and counted.
    void CompleteMatch(CSegmentSearch& search);
    void ScoreMatch(CSegmentSearch& search);
    // The template's features (front) and the member molecule's (back), as
    // both feature alignments use them: 0, or 3 for an empty front, 1 for an
    // empty back, with their log lines.
    int CollectFeatureLists(CMolecule& templateMolecule, CCFDList& front, CCFDList& back,
                            CStream& log);
    // The conformer search's keyword line, for the library's search kind.
    std::string ConformerSearchLine(const char* kind);
    // The conformer search's kept fits as matches like `match`.
    void AddConformerMatches(CMatch match, int found, CMatchList& matches);
    // A match record of the member molecule as it was prepared.
    CMatch NewMatch(double score, int32_t kind) const;
    static void SetLogStream(CStream* pLog);
    static void CollectFeatures(CMolecule& molecule, CCFDList& features);
};

// Writes the library's log texts to the stream of the running alignment.
void AlignOutputCallback(const char* pText);
