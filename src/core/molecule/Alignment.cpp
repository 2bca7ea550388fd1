/*
 * Aligns a working copy of one molecule with a template, by atoms or by features, and adds the
 * results to a match list. SetMolecule fills the copy, then Run chooses the route, unless an
 * installed matcher takes over both. The atom route enumerates the matches segment by segment,
 * scores each complete one through CSymLibrary and keeps the best; the feature route passes both
 * feature lists to the library and adds each result. The partner pointers on the atoms carry a
 * match from the enumerator to the scoring. Both routes hold the session mutex and share one log
 * stream.
 */
#include "core/molecule/Alignment.h"

#include "core/model/CFDList.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/records/MatchList.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/tools/SymLibrary.h"
#include "util/MatrixMath.h"

#include <cfloat>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr const char* kConformerCoordinates = "CONF_COORDS";
constexpr int kRecordSize = 80;
constexpr int kSegmentKindBase = 200;
constexpr int kAtomMatchKind = 1;
constexpr int kFeatureMatchKind = 0;
constexpr int kNoMatchResult = 8;
constexpr uint32_t kDirEmptyKind = 0x80000080u;
constexpr int32_t kSelectedForAlignment = 4;

struct CMatcherSlot
{
    std::mutex m_mutex;
    CAlignment::Matcher m_matcher;
};

// A function-local static is built on first use, so a matcher can be installed while other static
// objects are still being constructed.
CMatcherSlot& MatcherSlot()
{
    static CMatcherSlot slot;
    return slot;
}

// Returns a copy, so the matcher runs outside the lock and a concurrent SetMatcher cannot replace
// it in the middle of a call.
CAlignment::Matcher CurrentMatcher()
{
    CMatcherSlot& slot = MatcherSlot();
    std::lock_guard<std::mutex> lock(slot.m_mutex);
    return slot.m_matcher;
}

// The stream the library's log texts go to; one alignment runs at a time.
std::mutex g_logMutex;
// Borrowed from the caller of the running alignment and guarded by g_logMutex; null means that
// library texts are dropped.
CStream* g_pLog = nullptr;

// Recursive, so that a thread already holding it through SessionMutex can still enter AlignAtoms
// or AlignCFDs.
std::recursive_mutex g_sessionMutex;

void Log(CStream& log, const std::string& text)
{
    (void)log.WriteText(text); // the log is for reading along; a failed write loses a line
    log.Flush();
}

// One 80-byte little-endian alignment record.
void PutRecord(unsigned char* pRecord, int32_t kind, int32_t fitType, const double* pPartner,
               const double* pAtom, double radius)
{
    // Layout: kind at byte 0, fit type at 4, partner position at 8, atom position at 32, radius at
    // 56. Bytes 64 to 79 stay zero.
    std::memset(pRecord, 0, kRecordSize);
    std::memcpy(pRecord, &kind, 4);
    std::memcpy(pRecord + 4, &fitType, 4);
    std::memcpy(pRecord + 8, pPartner, 24);
    std::memcpy(pRecord + 32, pAtom, 24);
    std::memcpy(pRecord + 56, &radius, 8);
}

} // namespace

void CAlignment::SetLogStream(CStream* pLog)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_pLog = pLog;
}

std::recursive_mutex& CAlignment::SessionMutex()
{
    return g_sessionMutex;
}

// The template's or the member molecule's features, perceived when it has
// none, in kind order.
void CAlignment::CollectFeatures(CMolecule& molecule, CCFDList& features)
{
    molecule.m_geometry.ExportCFDs(features);
    if (features.Count() == 0) {
        // Perception registers the features in the molecule itself, so the list is exported a
        // second time, and later calls find them there.
        int perceived = 0;
        molecule.RegisterCFDs(&perceived);
        features.Clear();
        molecule.m_geometry.ExportCFDs(features);
    }
    features.SortByKind();
}

namespace {

// Every match of one segment of the pattern onto the target, in the order
// of the target's start atoms and then depth first, as the fragment's
// pattern matcher finds them one by one; but in one walk, so that the time
// per match does not grow with the matches before it.  At each match the
// pattern atoms' partners describe it; the visitor answers whether to go on.
class CSegmentEnumerator
{
public:
    using Visitor = std::function<bool()>;

    // Keeps references only; both fragments must outlive the enumerator.
    CSegmentEnumerator(CFragment& target, CFragment& pattern, int segment)
        : m_target(target), m_pattern(pattern), m_segment(segment)
    {
    }

    // False when the visitor stopped it.
    bool Run(const Visitor& visit)
    {
        // A set partner means "taken" during the walk, so leftovers from an earlier match would
        // block atoms.
        for (auto& pAtom : m_target.m_atoms)
            pAtom->m_pPartner = nullptr;
        for (auto& pAtom : m_pattern.m_atoms) {
            pAtom->m_pPartner = nullptr;
            pAtom->m_ringMark = 0;
        }
        for (auto& pAtom : m_pattern.m_atoms)
            if (pAtom->m_segment == m_segment) {
                // The walk begins at the first atom of the segment. The ring marks are zeroed
                // before and after the list is built, so neither old nor new marks leak through.
                CFragment::BuildWalkList(pAtom.get(), m_walk, m_segment, false);
                break;
            }
        for (auto& pAtom : m_pattern.m_atoms)
            pAtom->m_ringMark = 0;
        // A segment without atoms has no match: the visitor is not called, and the result still
        // means "not stopped".
        if (m_walk.empty())
            return true;
        // The start atom is tested by itself only; agreement with its neighbours is checked as the
        // later atoms are paired.
        for (auto& pTarget : m_target.m_atoms)
            if (CFragment::AtomsMatch(pTarget.get(), m_walk[0]) && !Extend(0, pTarget.get(), visit))
                return false;
        return true;
    }

private:
    // Clears both ends of a pair; the far end must go first, while the pointer to it still exists.
    static void Unpair(CCenter* pAtom)
    {
        if (pAtom->m_pPartner)
            pAtom->m_pPartner->m_pPartner = nullptr;
        pAtom->m_pPartner = nullptr;
    }

    // Pairs entry k with the given target atom, goes on to the next unpaired entry and undoes its
    // own pair before returning. False means that the visitor asked to stop, and it passes up
    // through all levels.
    bool Extend(size_t k, CCenter* pTarget, const Visitor& visit)
    {
        CCenter* pPattern = m_walk[k];
        pPattern->m_pPartner = pTarget;
        pTarget->m_pPartner = pPattern;
        size_t i = k;
        // Entries whose atom is already paired are passed over. In a walk A, B, A, C, once B is
        // paired, the index moves over the second A to C, and the candidates for C are the
        // neighbours of A's partner.
        while (i < m_walk.size() && m_walk[i]->m_pPartner)
            ++i;
        bool goOn = true;
        if (i == m_walk.size()) {
            goOn = visit();
        } else {
            // A list of its own for each level, since deeper calls fill theirs while this one is
            // still being read.
            std::vector<CCenter*> candidates;
            m_walk[i - 1]->m_pPartner->GetConnectedAtoms(candidates);
            for (CCenter* pCandidate : candidates) {
                // Agreement is asked in both directions, once from the target atom and once from
                // the pattern atom.
                if (pCandidate->m_pPartner || !CFragment::AtomsMatch(pCandidate, m_walk[i]) ||
                    !CFragment::NeighboursAgree(pCandidate, m_walk[i]) ||
                    !CFragment::NeighboursAgree(m_walk[i], pCandidate))
                    continue;
                if (!Extend(i, pCandidate, visit)) {
                    goOn = false;
                    break;
                }
            }
        }
        // Also runs after a stop, so the walk leaves none of its own pairs behind.
        Unpair(pPattern);
        return goOn;
    }

    CFragment& m_target;
    CFragment& m_pattern;
    int m_segment;
    std::vector<CCenter*> m_walk;
};

} // namespace

// What one atom alignment carries through its segment recursion.
struct CAlignment::CSegmentSearch
{
    CMolecule* m_pFirst = nullptr;  // A: the larger molecule
    CMolecule* m_pSecond = nullptr; // B: its segments are matched onto A
    bool m_keepTransform = true;    // false: the fit moves the template; invert it
    // Lowest score so far; AlignAtoms starts it at DBL_MAX, which doubles as the sign that nothing
    // was found.
    CMatch m_best;
    int* m_pMapCount = nullptr; // set: complete matches send their map instead of a score
};

CAlignment::CAlignment() = default;

CAlignment::~CAlignment() = default;

void CAlignment::SetMatcher(Matcher matcher)
{
    CMatcherSlot& slot = MatcherSlot();
    std::lock_guard<std::mutex> lock(slot.m_mutex);
    slot.m_matcher = std::move(matcher);
}

// An installed matcher is enough by itself; the library is asked only without one.
bool CAlignment::IsAvailable(CMsgStack& messages)
{
    if (CurrentMatcher())
        return true;
    return CSymLibrary::Instance().IsAvailable(messages);
}

int CAlignment::SetMolecule(CMolecule& molecule, const std::string& label, int conformer,
                            int reflected)
{
    // Without chiral centres the mirror image is not a distinct case. The 0 tells the caller that
    // nothing was taken over and the previous working copy still stands.
    if (reflected != 0 && molecule.CountChiralCenters() == 0)
        return 0;
    m_molecule.CopyGeometry(molecule);
    m_molecule.PerceiveAromaticity();
    m_molecule.SetPath(molecule.GetPath());
    int32_t rows = 0;
    int32_t cols = 0;
    // The conformer coordinates have to be copied before the conformer is chosen below, as
    // SetConformer works on the copy.
    if (const std::vector<double>* pValues =
            molecule.m_properties.GetValues(kConformerCoordinates, rows, cols))
        m_molecule.m_properties.SetValues(kConformerCoordinates, rows, cols, pValues->data());
    if (conformer != -1 && conformer >= 0 && conformer < m_molecule.NumberOfConformers())
        m_molecule.SetConformer(conformer);
    // Reflection comes after the choice of conformer, so it is the chosen coordinates that are
    // mirrored.
    if (reflected != 0)
        m_molecule.Reflect();
    m_label = label;
    m_conformer = conformer;
    m_reflected = reflected;
    return 1;
}

void CAlignment::ReleaseWorkingCopy()
{
    // A search holds one library molecule at a time: the aligned copy of this
    // one would otherwise stay beside the next while it loads.
    m_molecule.m_geometry.Clear();
    m_molecule.m_properties.Remove(kConformerCoordinates);
}

CMatch CAlignment::NewMatch(double score, int32_t kind) const
{
    CMatch match;
    match.m_score = score;
    match.m_entry = m_molecule.GetPath();
    match.m_source = m_label;
    // A conformer of -1, meaning the coordinates as they came, is stored as 4294967295.
    match.m_conformer = static_cast<uint32_t>(m_conformer);
    match.m_mirrored = static_cast<uint32_t>(m_reflected);
    match.m_reserved = kind;
    return match;
}

// Reduces the template to its marked atoms when aligning by structure. Atoms are collected first
// and removed last, because removal during the loop would change the list being read.
void CAlignment::KeepMarkedAtoms(CMolecule& templateMolecule) const
{
    if ((m_mode & kByStructure) == 0)
        return;
    // Every selector value other than 1 reads the first set of marks.
    const int selector = m_markSelector == 1 ? 1 : 0;
    std::vector<CCenter*> unmarked;
    std::vector<int> markedHydrogens;
    bool anyMarked = false;
    const auto& atoms = templateMolecule.m_geometry.m_atoms;
    for (size_t i = 0; i < atoms.size(); ++i) {
        if (atoms[i]->m_alignSelection[selector] != 0) {
            anyMarked = true;
            if (atoms[i]->m_element == 1)
                markedHydrogens.push_back(static_cast<int>(i));
        } else if (atoms[i]->m_element > 1) {
            unmarked.push_back(atoms[i].get());
        }
    }
    // A template without marks is used whole.
    if (!anyMarked)
        return;
    // A marked hydrogen stays a hydrogen when its heavy neighbour goes.
    for (int index : markedHydrogens)
        templateMolecule.SetFreeValenceFlag(index, 0);
    // Only after the hydrogen flags are set, since those are addressed by index and a removal can
    // shift the indices.
    for (CCenter* pAtom : unmarked)
        templateMolecule.RemoveAtom(pAtom);
}

// Runs the alignment that the mode bits ask for. By structure, true means that a match was found;
// by features, it means that the route ended without a failure code.
bool CAlignment::Run(CMolecule& templateMolecule, CMatchList& matches, CStream& log)
{
    m_resultCount = 0;
    m_markSelector = 0;
    const uint32_t mode = m_mode & (kByStructure | kByFeatures);
    // Nothing was requested, which counts as success with no results.
    if (mode == 0)
        return true;
    if (const Matcher matcher = CurrentMatcher()) {
        const bool ok = matcher(templateMolecule, m_molecule, mode, matches);
        // Counts the whole list, including matches it held before the call.
        m_resultCount = static_cast<int32_t>(matches.Count());
        return ok;
    }
    int count = 0;
    bool ok = false;
    // Structure takes precedence when both bits are set.
    if ((mode & kByStructure) != 0) {
        AlignAtoms(templateMolecule, matches, log, count);
        ok = count > 0;
    } else {
        ok = AlignCFDs(templateMolecule, matches, log, count) == 0;
    }
    m_resultCount = count;
    return ok;
}

// Finds the best superposition over all segment matches and adds at most one result. Returns 0 if
// at least one complete match was reached and 1 if none was, whether or not its fit was accepted.
int CAlignment::AlignAtoms(CMolecule& templateMolecule, CMatchList& matches, CStream& log,
                           int& count)
{
    const std::lock_guard<std::recursive_mutex> session(SessionMutex());
    count = 0;
    CSymLibrary& library = CSymLibrary::Instance();
    SetLogStream(&log);
    library.SetAlignOutput(AlignOutputCallback);
    CSegmentSearch search;
    search.m_best = NewMatch(DBL_MAX, kAtomMatchKind);
    // The molecule with fewer atoms becomes the pattern, as all its segments must find a place in
    // the other. At equal size the working copy is the pattern and the transform is kept as it is.
    if (m_molecule.NumberOfAtoms() > templateMolecule.NumberOfAtoms()) {
        search.m_pFirst = &m_molecule;
        search.m_pSecond = &templateMolecule;
        search.m_keepTransform = false;
    } else {
        search.m_pFirst = &templateMolecule;
        search.m_pSecond = &m_molecule;
        search.m_keepTransform = true;
    }
    // MatchSegments counts from 1 to the number of segments, so the segment numbers must be up to
    // date here.
    search.m_pSecond->m_geometry.RenumberSegments();
    std::vector<CCenter*> partners;
    std::vector<int> indices;
    const int result = MatchSegments(search, 1, partners, indices);
    SetLogStream(nullptr);
    if (search.m_best.m_score != DBL_MAX) {
        // The search minimises the score while the list receives its complement: a best fit of
        // 0.25 is stored as 0.75.
        search.m_best.m_score = 1.0 - search.m_best.m_score;
        matches.Add(search.m_best);
        count = 1;
    }
    return result;
}

// Places the given segment and those after it. Partners and indices run in parallel and hold the
// choices of the earlier segments; both are back at their old length on return. The result is 0 as
// soon as one complete match was reached, otherwise 1.
int CAlignment::MatchSegments(CSegmentSearch& search, int segment, std::vector<CCenter*>& partners,
                              std::vector<int>& indices)
{
    CFragment& second = search.m_pSecond->m_geometry;
    // Taken when the pattern has no segments or the caller starts beyond the last one; the given
    // choices are then the whole match.
    if (segment > second.m_numberOfSegments) {
        for (auto& pAtom : second.m_atoms)
            pAtom->m_pPartner = nullptr;
        for (size_t k = 0; k < indices.size(); ++k)
            second.m_atoms[static_cast<size_t>(indices[k])]->m_pPartner = partners[k];
        CompleteMatch(search);
        return 0;
    }
    // The matches of this segment whose partners are still free: the last
    // segment's are scored as they are found, the others' are kept and
    // extended by the next segments afterwards (a nested walk would disturb
    // this one's partners).
    const bool last = segment == second.m_numberOfSegments;
    std::vector<std::vector<CCenter*>> keptPartners;
    std::vector<std::vector<int>> keptIndices;
    int result = 1;
    CSegmentEnumerator matches(search.m_pFirst->m_geometry, second, segment);
    matches.Run([&] {
        // Stops the walk, but keeps the best match scored up to then.
        if (m_cancel.load())
            return false;
        std::vector<CCenter*> segmentPartners;
        std::vector<int> segmentIndices;
        for (size_t i = 0; i < second.m_atoms.size(); ++i)
            if (second.m_atoms[i]->m_segment == segment && second.m_atoms[i]->m_pPartner) {
                segmentPartners.push_back(second.m_atoms[i]->m_pPartner);
                segmentIndices.push_back(static_cast<int>(i));
            }
        // The walk clears all partners at its start and so cannot know which target atoms earlier
        // segments use; matches that overlap them are dropped here.
        if (CFragment::AtomListsIntersect(segmentPartners, partners))
            return true;
        if (!last) {
            keptPartners.push_back(std::move(segmentPartners));
            keptIndices.push_back(std::move(segmentIndices));
            return true;
        }
        // The other segments' atoms take their kept partners; this
        // segment's are the walk's own.
        for (size_t k = 0; k < indices.size(); ++k)
            second.m_atoms[static_cast<size_t>(indices[k])]->m_pPartner = partners[k];
        CompleteMatch(search);
        result = 0;
        return true;
    });
    // If the first of two segments has three matches, the second segment is walked three times,
    // each time with one of them as the fixed part.
    for (size_t m = 0; m < keptPartners.size() && !m_cancel.load(); ++m) {
        const size_t depth = partners.size();
        partners.insert(partners.end(), keptPartners[m].begin(), keptPartners[m].end());
        indices.insert(indices.end(), keptIndices[m].begin(), keptIndices[m].end());
        if (MatchSegments(search, segment + 1, partners, indices) == 0)
            result = 0;
        // Takes this match off again, so that the next one extends the same earlier choices.
        partners.resize(depth);
        indices.resize(depth);
    }
    return result;
}

// One recursion serves two purposes: scoring each match, or sending its atom map and counting it
// when a counter is set.
void CAlignment::CompleteMatch(CSegmentSearch& search)
{
    if (search.m_pMapCount == nullptr) {
        ScoreMatch(search);
        return;
    }
    SendTemplateMap(*search.m_pSecond);
    ++*search.m_pMapCount;
}

// Adds to count without resetting it, so the caller supplies the starting value.
int CAlignment::CountSegmentMatches(CMolecule& first, CMolecule& second, int segment,
                                    std::vector<CCenter*>& partners, std::vector<int>& indices,
                                    int, int& count)
{
    CSegmentSearch search;
    search.m_pFirst = &first;
    search.m_pSecond = &second;
    search.m_pMapCount = &count;
    return MatchSegments(search, segment, partners, indices);
}

// Builds one record for each segment centre and one for each matched atom, has the library fit
// them according to m_style, and replaces the best match if the new score is lower.
void CAlignment::ScoreMatch(CSegmentSearch& search)
{
    CFragment& second = search.m_pSecond->m_geometry;
    const int n = second.m_numberOfSegments;
    std::vector<const CCenter*> matched;
    for (const auto& pAtom : second.m_atoms)
        if (pAtom->m_pPartner != nullptr)
            matched.push_back(pAtom.get());
    const int f = static_cast<int>(matched.size());
    std::vector<unsigned char> records;
    try {
        // The n segment records come first, then the f atom records. Two segments and ten atoms
        // take 12 records or 960 bytes, with the atoms starting at byte 160.
        records.assign(static_cast<size_t>(n + f) * kRecordSize, 0);
    } catch (const std::bad_alloc&) {
        // Too little memory skips this match only; the search goes on.
        return;
    }
    std::vector<double> partnerSums(3 * static_cast<size_t>(n), 0.0);
    std::vector<double> atomSums(3 * static_cast<size_t>(n), 0.0);
    std::vector<int> counts(static_cast<size_t>(n), 0);
    for (int k = 0; k < f; ++k) {
        const CCenter* pAtom = matched[static_cast<size_t>(k)];
        double atom[3];
        double partner[3];
        pAtom->GetPosition(atom);
        pAtom->m_pPartner->GetPosition(partner);
        PutRecord(records.data() + static_cast<size_t>(n + k) * kRecordSize, pAtom->m_element,
                  m_atomFitType, partner, atom, 0.0);
        // Segment numbers start at 1. An atom outside 1 to n keeps its own record but enters no
        // centre.
        const int s = pAtom->m_segment - 1;
        if (s < 0 || s >= n)
            continue;
        for (int c = 0; c < 3; ++c) {
            partnerSums[3 * static_cast<size_t>(s) + c] += partner[c];
            atomSums[3 * static_cast<size_t>(s) + c] += atom[c];
        }
        ++counts[static_cast<size_t>(s)];
    }
    for (int s = 0; s < n; ++s) {
        double partner[3] = {0, 0, 0};
        double atom[3] = {0, 0, 0};
        const size_t at = static_cast<size_t>(s);
        // The test on the count avoids a division by zero; a segment without matched atoms keeps
        // the origin for both centres.
        for (int c = 0; c < 3 && counts[at] > 0; ++c) {
            partner[c] = partnerSums[3 * at + c] / counts[at];
            atom[c] = atomSums[3 * at + c] / counts[at];
        }
        PutRecord(records.data() + at * kRecordSize, kSegmentKindBase + s, 1, partner, atom,
                  second.GetSegmentRadius(s + 1));
    }

    const CSymLibrary& library = CSymLibrary::Instance();
    double first = 0.0;
    double secondResult = 0.0;
    double transform[16];
    int matchedCount = 0;
    double score = 0.0;
    double secondValue = 0.0;
    // Stays 1, and so rejects the match, for a style not handled here, for style 3 without atoms,
    // or when the segment test below fails.
    int rc = 1;
    if (m_style == 1 || m_style == 2) {
        const int mode = m_style == 1 ? 4 : 3;
        int segmentsFitting = n;
        // A cheap test before the full fit: with several segments and more atoms than segments,
        // the centres are fitted alone, and the atoms follow only if every segment fits.
        if (m_style == 1 && 1 < n && n < f) {
            segmentsFitting = 0;
            library.AlignCoordinates(n, records.data(), kRecordSize, 4, &first, &secondResult,
                                     transform, &segmentsFitting, m_printLevel);
        }
        if (segmentsFitting == n) {
            rc = library.AlignCoordinates(n + f, records.data(), kRecordSize, mode, &first,
                                          &secondResult, transform, &matchedCount, m_printLevel);
            score = first;
            secondValue = secondResult;
        }
    } else if (m_style == 3 && f > 0) {
        // The atom records alone: the segment records before them would
        // mix segment centres into a per-atom fit.
        rc = library.AlignCoordinates(f, records.data() + static_cast<size_t>(n) * kRecordSize,
                                      kRecordSize, 1, &first, &secondResult, transform,
                                      &matchedCount, m_printLevel);
        // Divided by the number of atoms to give a value per atom; the check for f > 0 above keeps
        // the division valid.
        score = secondResult / f;
        secondValue = first;
    }
    // Written as a negated comparison so that a NaN score is rejected too. On a tie the earlier
    // match stays.
    if (rc != 0 || !(score < search.m_best.m_score))
        return;
    CMatch& best = search.m_best;
    // The inversion must precede the first write to best, so a matrix that cannot be inverted
    // leaves the previous result whole.
    if (!search.m_keepTransform && invertMatrix4d(transform, transform) == 0)
        return;
    best.m_score = score;
    best.m_count = matchedCount;
    best.m_secondScore = secondValue;
    best.m_rankKey = 0;
    std::memcpy(best.m_transform, transform, sizeof transform);
    best.m_firstLabels.clear();
    best.m_secondLabels.clear();
    for (const CCenter* pAtom : matched) {
        // The first labels come from the larger molecule and the second from the pattern,
        // whichever of the two is the template; equal positions form a pair.
        best.m_firstLabels.push_back(pAtom->m_pPartner->GetName());
        best.m_secondLabels.push_back(pAtom->GetName());
    }
}

// Returns 0 when both molecules have features, 3 when the template has none and 1 when the working
// copy has none.
int CAlignment::CollectFeatureLists(CMolecule& templateMolecule, CCFDList& front, CCFDList& back,
                                    CStream& log)
{
    CollectFeatures(templateMolecule, front);
    if (front.Count() == 0) {
        Log(log, "No CFDs found in front molecule.\n");
        return 3;
    }
    // A template without marks takes part with all its features, but only for selector 0.
    if (m_markSelector == 0 && !front.HasAlignMarks())
        for (int i = 0; i < front.Count(); ++i)
            front.SetAlignMark(i, kSelectedForAlignment);
    CollectFeatures(m_molecule, back);
    if (back.Count() == 0) {
        Log(log, "No CFDs found in back molecule.\n");
        return 1;
    }
    return 0;
}

int CAlignment::AlignCFDs(CMolecule& templateMolecule, CMatchList& matches, CStream& log,
                          int& count)
{
    const std::lock_guard<std::recursive_mutex> session(SessionMutex());
    count = 0;
    CMatch match = NewMatch(-DBL_MAX, kFeatureMatchKind);
    CSymLibrary& library = CSymLibrary::Instance();
    SetLogStream(&log);
    library.SetAlignOutput(AlignOutputCallback);
    struct CLogReset
    {
        // Detaches the log on every way out, including the early returns, before the caller's
        // stream can go away.
        ~CLogReset() { SetLogStream(nullptr); }
    } logReset;

    CCFDList front;
    CCFDList back;
    if (const int failed = CollectFeatureLists(templateMolecule, front, back, log))
        return failed;
    if (!library.BeginPharmacophore(m_printLevel)) {
        Log(log, "Symmetry library load failed.\n");
        return 3;
    }
    // From here on each path has to call EndPharmacophore.
    if (!library.BuildPharmacophore(front, m_markSelector)) {
        match.m_message = library.LastMessage();
        Log(log, "Pharmacophore Setup Failed: " + match.m_message + "\n");
        library.EndPharmacophore();
        return 3;
    }
    // Counted in the template only, because MatchCFDs takes this number as a separate argument.
    int dirEmpty = 0;
    for (int i = 0; i < front.Count(); ++i)
        if (front.GetKind(i) == kDirEmptyKind)
            ++dirEmpty;
    const int rc = library.MatchCFDs(m_molecule.m_geometry, back, count, m_markSelector, dirEmpty);
    if (rc != 0) {
        Log(log, "rc: " + std::to_string(rc) + ", " + library.LastMessage() + "\n");
    } else {
        for (int i = 0; i < count; ++i) {
            // One match object is refilled for every rotation; path, label and conformer stay as
            // NewMatch set them.
            library.GetAlignRotation(i, match.m_score, match.m_secondScore, match.m_count,
                                     match.m_transform, match.m_thirdValue);
            match.m_status = 0;
            match.m_message.clear();
            match.m_rankKey = 0;
            matches.Add(match);
        }
    }
    library.EndPharmacophore();
    // The library's no-match code becomes 1, which Run turns into false.
    return rc == kNoMatchResult ? 1 : 0;
}

// Receives the library's texts. The lock is held through the write, so SetLogStream cannot detach
// the stream halfway through a line.
void AlignOutputCallback(const char* pText)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_pLog == nullptr || pText == nullptr || pText[0] == '\0')
        return;
    (void)g_pLog->WriteText(pText); // a lost log line is no failure of the alignment
    g_pLog->Flush();
}
