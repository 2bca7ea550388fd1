// The library similarity search of CAlignment: the query's options, the
// libraries' molecules aligned one by one, and the conformer searches of the
// force-field library for molecules without stored conformers.
#include "core/molecule/Alignment.h"

#include "core/calcsettings/Calculations.h"
#include "core/calcsettings/Keywords.h"
#include "core/compute/MinLibrary.h"
#include "core/model/CFDList.h"
#include "core/model/Center.h"
#include "core/model/RadiusSet.h"
#include "core/molecule/MolList.h"
#include "core/records/MatchList.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Taken out of the query's line by ParseKeywords, so that ConformerSearchLine passes on only what
// the search itself does not handle.
constexpr const char* kSearchKeywords = " ALIGN ALIGNSTRUCT NOGENERATE SINGLEENANTIOMER ALIGNSTYLE"
                                        " MAXMATCHES MINSCORE PRINTLEV ATOMFITTYPE ";
// Property the minimiser holds after Run: the number of fits that GetAlignment can then deliver,
// read as a double.
constexpr const char* kMatchCountKey = "@prop(pharm_match_count)";
// Result that makes SearchLibraries leave its loop over the libraries, where a 2 ends only the
// current library.
constexpr int kEndsSearch = 3;

void Write(CStream& log, const std::string& text)
{
    (void)log.WriteText(text); // the log is for reading along; a failed write loses a line
}

// Flushes after each line so that the log can be followed while a long search goes on.
void WriteFlushed(CStream& log, const std::string& text)
{
    Write(log, text);
    log.Flush();
}

std::string Formatted(const char* format, int value)
{
    std::string text;
    return FormatString(text, format, value);
}

// The text after the keyword, when the line holds it.
const char* ValueAfter(const std::string& line, const char* keyword)
{
    // The returned pointer points into `line`'s own buffer, so the string must outlive it
    // unchanged. The text runs on to the end of the line; the callers' atoi and atof stop at the
    // blank after the number.
    const size_t at = line.find(keyword);
    return at == std::string::npos ? nullptr : line.c_str() + at + std::strlen(keyword);
}

bool Holds(const std::string& line, const char* keyword)
{
    return line.find(keyword) != std::string::npos;
}

// "Found 1 <one>.\n" or "Found %d <many>.\n".
std::string FoundLine(int count, const char* one, const char* many)
{
    // `many` becomes part of the format string, so it must not contain a percent sign.
    return count == 1 ? std::string("Found 1 ") + one + ".\n"
                      : Formatted((std::string("Found %d ") + many + ".\n").c_str(), count);
}

// The molecule's non-free-valence atoms, in list order.
std::vector<CCenter*> RealAtoms(CMolecule& molecule)
{
    // The order of this list is the atom numbering that the minimiser is given:
    // SendTemplateCenters, SendTemplateSegments and SendTemplateMap all go through it, so they
    // must skip the same atoms. The pointers are borrowed and go stale once the molecule's atoms
    // are deleted.
    std::vector<CCenter*> atoms;
    for (const auto& pAtom : molecule.m_geometry.m_atoms)
        if (!pAtom->IsFreeValence())
            atoms.push_back(pAtom.get());
    return atoms;
}

// The force-field library is there; otherwise its message goes to the log.
bool MinimizerReady(const CMinLibrary& minimizer, CStream& log)
{
    CMsgStack messages;
    if (minimizer.CheckLibrary(messages))
        return true;
    (void)messages.Write(log);
    log.Flush();
    return false;
}

} // namespace

void CAlignment::ParseKeywords(CMolecule& query, CStream& log)
{
    // The added blanks let a keyword at either end of the line match the blank-enclosed search
    // texts. Without them a line of just "NOGENERATE" would not hold " NOGENERATE ".
    const std::string line = " " + TrimCopy(query.m_geometry.m_calculations.KeywordLine()) + " ";
    if (Holds(line, " ALIGNSTRUCT ")) {
        m_structureMode = 1;
        Write(log, "Performing a structural alignment.\n\n");
    } else {
        Write(log, "Performing pharmacophore analysis.\n\n");
    }
    const char* pFit = ValueAfter(line, " ATOMFITTYPE=");
    m_atomFitType = pFit ? std::atoi(pFit) : 1;
    if (m_atomFitType != 1)
        Write(log, Formatted("Atom fit type set to %d.\n\n", m_atomFitType));
    // Without the generator, a molecule that has no conformers is aligned as it stands, and the
    // single pass leaves out mirror images as well.
    if (Holds(line, " NOGENERATE ")) {
        m_conformerGenerator = 0;
        m_mirrorPasses = 1;
        Write(log, "Conformer generator is off.\n\n");
    }
    if (Holds(line, " SINGLEENANTIOMER ")) {
        m_mirrorPasses = 1;
        Write(log, "Single Enantiomer option selected.\n\n");
    }
    bool styleGiven = false;
    // Each style is looked up as a whole word, so "ALIGNSTYLE=4" or "ALIGNSTYLE=12" leaves m_style
    // as it was. If several valid ones are given, the highest wins.
    for (int style = 1; style <= 3; ++style)
        if (Holds(line, Formatted(" ALIGNSTYLE=%d ", style).c_str())) {
            m_style = style;
            styleGiven = true;
        }
    if (styleGiven && m_style >= 2)
        Write(log, Formatted("Align style set to %d.\n\n", m_style));
    const char* pMatches = ValueAfter(line, " MAXMATCHES=");
    // atoi gives 0 for text that is no number, so "MAXMATCHES=ALL" ends up as 0, which means no
    // limit; a missing keyword means 1.
    m_maxMatches = pMatches ? std::atoi(pMatches) : 1;
    Write(log, m_maxMatches >= 1 ? Formatted("Maximum matches set to %d.\n\n", m_maxMatches)
                                 : std::string("Maximum matches set to \"All\".\n\n"));
    const char* pScore = ValueAfter(line, " MINSCORE=");
    m_minimumScore = pScore ? std::atof(pScore) : 0.7;
    std::string scoreLine;
    Write(log, FormatString(scoreLine, "Minimum score set to %4.2f.\n\n", m_minimumScore));
    // The named levels are tried before the number because atoi would turn VERBOSE and DEBUG into
    // 0. "PRINTLEV=1" falls through to the last lookup and gives 1.
    bool levelGiven = true;
    if (Holds(line, " PRINTLEV=NORMAL "))
        m_printLevel = 0;
    else if (Holds(line, " PRINTLEV=VERBOSE "))
        m_printLevel = 2;
    else if (Holds(line, " PRINTLEV=DEBUG "))
        m_printLevel = 3;
    else if (const char* pLevel = ValueAfter(line, " PRINTLEV="))
        m_printLevel = std::atoi(pLevel);
    else
        levelGiven = false;
    if (levelGiven && m_printLevel >= 1)
        Write(log, Formatted("Print level set to %d.\n\n", m_printLevel));
    // Must be done before any conformer search, since ConformerSearchLine appends this text to its
    // own options.
    m_remainingKeywords = RemoveKeywords(line, kSearchKeywords);
}

void CAlignment::SearchLibraries(CMolecule& query, CStream& log)
{
    m_markSelector = 1;
    // Cleared ahead of the early returns, so a search that cannot start leaves an empty list and
    // not the matches of the previous one.
    query.m_matches.Clear();
    // The options' lines wait until the query proves searchable: an empty
    // structural query logs its one line alone.
    CStream options;
    if (!options.OpenMemory())
        return;
    ParseKeywords(query, options);
    // Can only be tested after ParseKeywords, which decides whether the search is structural. A
    // pharmacophore query without atoms goes on.
    if (m_structureMode != 0 && query.NumberOfAtoms() == 0) {
        WriteFlushed(log, "Molecule is empty.\n");
        return;
    }
    Write(log, std::string(reinterpret_cast<const char*>(options.GetData()),
                          static_cast<size_t>(options.GetSize())));
    m_mode = m_structureMode != 0 ? kByStructure : kByFeatures;
    // The template is a copy because KeepMarkedAtoms deletes atoms from it; the query itself keeps
    // its atoms and only receives matches.
    CMolecule templateMolecule(query.GetPath(), query.m_name);
    templateMolecule.CopyGeometry(query);
    // Aromaticity is perceived before KeepMarkedAtoms, while rings that may lose unmarked atoms
    // are still complete.
    templateMolecule.PerceiveAromaticity();
    KeepMarkedAtoms(templateMolecule);
    m_cancel.store(false);
    CMsgStack messages;
    int total = 0;
    // Lives outside the loop over libraries because the loader's callback sets it and the check
    // after each library reads it.
    int result = 0;
    for (const std::string& path : query.m_geometry.m_calculations.m_alignEntries) {
        int sum = 0;
        CMolList library;
        if (!library.Open(path, "r")) {
            WriteFlushed(log, "Unable to open library: " + path + "\n");
        } else {
            // One molecule in memory at a time, however large the library.
            bool first = true;
            // The callback's return value tells the loader whether to go on to the next molecule.
            const bool loaded = library.LoadEach(messages, [&](CMolecule& molecule, bool whole) {
                if (first)
                    WriteFlushed(log, "\nLibrary: " + path + "\n\n");
                first = false;
                if (!whole) {
                    // Named with the loader's own messages at the end.
                    messages.Add(kMsgFailure, "Library entry skipped: " + molecule.m_name,
                                 "VUZovu/Alignment", 0);
                    return !m_cancel.load();
                }
                int count = 0;
                result = AlignLibraryMolecule(query, molecule, templateMolecule, path, log, count);
                sum += count;
                // 0 and 1 (no match) go on to the next molecule, 2 stops this library, and 3 also
                // stops the libraries after it through the check below.
                return result < 2 && !m_cancel.load();
            });
            // A library that loads without a single molecule never reaches the callback, so its
            // heading is written here.
            if (loaded && first)
                WriteFlushed(log, "\nLibrary: " + path + "\n\n");
        }
        library.Clear();
        library.Close();
        if (sum != 0)
            WriteFlushed(log, FoundLine(sum, "similarity in library",
                                        "similarities in library"));
        total += sum;
        if (result == kEndsSearch || m_cancel.load())
            break;
    }
    // Also reached after a stop request, so the total then covers the matches found up to that
    // point.
    WriteFlushed(log, Formatted("\nTotal similarities found: %d.\n", total));
    (void)messages.Write(log);
    log.Flush();
}

int CAlignment::AlignLibraryMolecule(CMolecule& query, CMolecule& molecule,
                                     CMolecule& templateMolecule, const std::string& path,
                                     CStream& log, int& count)
{
    // Taken per molecule, not for the whole search, so another alignment can get its turn between
    // two molecules. The mutex is recursive because the alignments called below hold it for their
    // own runs too.
    const std::lock_guard<std::recursive_mutex> session(SessionMutex());
    count = 0;
    const int conformers = molecule.NumberOfConformers();
    if (m_printLevel >= 1)
        WriteFlushed(log, "Molecule: " + molecule.GetPath() + "\n");
    const bool byAtoms = m_structureMode != 0;
    // The passes of one conformer (-1: the molecule as it stands); the
    // matches go into `sum`.
    auto alignPasses = [&](int conformer, int& sum) {
        // The pass number doubles as the reflected flag: 0 is the molecule as stored, 1 its mirror
        // image. A chiral molecule with 3 conformers and 2 passes thus gets up to 6 alignments.
        for (int pass = 0; pass < m_mirrorPasses && !m_cancel.load(); ++pass) {
            // Refused for the mirror image of a molecule without chiral centres, which is no
            // failure: the pass is left out and the result stays 0.
            if (!Prepare(molecule, path, conformer, pass))
                continue;
            int added = 0;
            const int r = byAtoms ? AlignAtoms(templateMolecule, query.m_matches, log, added)
                                  : AlignCFDs(templateMolecule, query.m_matches, log, added);
            // Added before the result is checked, so matches already in the query's list are
            // counted even if the alignment then reports a nonzero result.
            sum += added;
            if (r != 0)
                return r;
        }
        return 0;
    };
    int result = 0;
    // Three routes: stored conformers are aligned one by one; without any, the minimiser generates
    // them; with the generator off, the molecule is aligned in the coordinates it has.
    if (conformers > 0) {
        for (int i = 0; i < conformers && result == 0; ++i) {
            if (m_printLevel >= 3)
                WriteFlushed(log, Formatted("Aligning Conformer %d of ", i + 1) +
                                      Formatted("%d.\n", conformers));
            int sum = 0;
            result = alignPasses(i, sum);
            if (sum != 0 && m_printLevel >= 3)
                WriteFlushed(log, FoundLine(sum, "conformer similarity",
                                            "conformer similarities"));
            count += sum;
        }
    } else if (m_conformerGenerator != 0) {
        if (m_printLevel >= 2)
            WriteFlushed(log, "Conformer generator is activated.\n");
        // Prepared once and unreflected: in this route mirror images are left to the minimiser,
        // through the MATCHENANTIOMER word of ConformerSearchLine.
        if (Prepare(molecule, path, -1, 0))
            result = byAtoms ? StructureTemplateSearch(templateMolecule, query.m_matches, log, count)
                             : PharmacophoreConformerSearch(templateMolecule, query.m_matches, log,
                                                            count);
    } else {
        result = alignPasses(-1, count);
    }
    if (count != 0 && m_printLevel >= 2)
        WriteFlushed(log, FoundLine(count, "molecule similarity", "molecule similarities"));
    // Every route comes through here, since a nonzero result inside the passes only leaves the
    // lambda. A new early return would have to release the copy as well.
    ReleaseWorkingCopy();
    return result;
}

std::string CAlignment::ConformerSearchLine(const char* kind)
{
    // With the default settings and kind USESTRUCTTEMPLATE the line holds "USESTRUCTTEMPLATE=1",
    // "MAXMATCHES=1", "PRINTLEV=0" and "MINSCORE=0.70". The score is rounded to two decimals, so
    // 0.333 goes out as 0.33.
    std::string line;
    FormatString(line,
                 " SLCONFANAL MMFF %s=1 CONF_SELECTION_RULE=%d MAXMATCHES=%d PRINTLEV=%d"
                 " MINSCORE=%4.2f ",
                 kind, GetPreferences().m_confSelectRule, m_maxMatches, m_printLevel,
                 m_minimumScore);
    line += m_remainingKeywords;
    line += " PRUNEMETHOD=NONE ";
    // Reads the member molecule, so SetMolecule must have run first. Without chiral centres the
    // mirror image is the molecule itself and is not asked for.
    if (m_mirrorPasses == 2 && m_molecule.CountChiralCenters() > 0)
        line += " MATCHENANTIOMER ";
    return line;
}

// `match` is taken by value and reused as a pattern: each round overwrites the fields that belong
// to one fit, while what NewMatch filled in stays the same for all of them.
void CAlignment::AddConformerMatches(CMatch match, int found, CMatchList& matches)
{
    CMinLibrary& minimizer = CMinLibrary::Instance();
    for (int i = 0; i < found; ++i) {
        int reflected = 0;
        match.m_status = minimizer.GetAlignment(i, match.m_score, match.m_secondScore,
                                                match.m_count, match.m_transform,
                                                match.m_thirdValue, reflected);
        match.m_mirrored = static_cast<uint32_t>(reflected);
        match.m_message.clear();
        match.m_rankKey = 0;
        // No stored conformer belongs to a generated fit, so the index is -1 held as unsigned, and
        // the match carries its own coordinates instead.
        match.m_conformer = static_cast<uint32_t>(-1);
        match.m_coordinates = minimizer.CoordinateBuffer();
        matches.Add(match);
    }
}

int CAlignment::PharmacophoreConformerSearch(CMolecule& templateMolecule, CMatchList& matches,
                                             CStream& log, int& count)
{
    const CMatch match = NewMatch(-DBL_MAX, 0);
    count = 0;
    CMinLibrary& minimizer = CMinLibrary::Instance();
    CMsgStack messages;
    // Ends the whole search and not just this molecule, because the next ones without conformers
    // would need the same library.
    if (!MinimizerReady(minimizer, log))
        return kEndsSearch;
    minimizer.SetOutputCallback(AlignOutputCallback);
    SetLogStream(&log);
    // Takes the log stream back on every return below, so that the library's output is not sent to
    // the caller's stream after this call.
    struct CLogReset
    {
        ~CLogReset() { SetLogStream(nullptr); }
    } logReset;
    minimizer.SetStepCallback(nullptr);
    CCFDList front;
    CCFDList back;
    // An empty template list gives 3 and ends the search, as no molecule could match it; a
    // molecule without features gives 1 and the search moves on.
    if (const int failed = CollectFeatureLists(templateMolecule, front, back, log))
        return failed;
    if (!minimizer.Setup(m_molecule.m_geometry, ConformerSearchLine("USEPHARMACAPHORE"), messages,
                         nullptr)) {
        (void)messages.Write(log);
        WriteFlushed(log, "Minimize setup failed.\n");
        return 1;
    }
    minimizer.SetPharmacophoreTerms(front, m_markSelector);
    minimizer.SetCFDTerms(m_molecule.m_geometry);
    const int rc = minimizer.Run();
    double found = 0.0;
    minimizer.GetProperty(kMatchCountKey, nullptr, nullptr, found);
    if (rc != 0) {
        // A failed run is only logged: count stays 0 and the function still returns 0, so the
        // search goes on with the next molecule.
        WriteFlushed(log, Formatted("DoMinimize returned rc: %d, ", rc) + minimizer.LastMessage() +
                              "\n");
    } else {
        count = static_cast<int>(found);
        AddConformerMatches(match, count, matches);
    }
    // Comes after AddConformerMatches, which still reads the fits from the minimiser.
    minimizer.Finish();
    return 0;
}

int CAlignment::StructureTemplateSearch(CMolecule& templateMolecule, CMatchList& matches,
                                        CStream& log, int& count)
{
    count = 0;
    CMinLibrary& minimizer = CMinLibrary::Instance();
    CMsgStack messages;
    if (!MinimizerReady(minimizer, log))
        return kEndsSearch;
    SetLogStream(&log);
    struct CLogReset
    {
        ~CLogReset() { SetLogStream(nullptr); }
    } logReset;
    CMatch match = NewMatch(DBL_MAX, 1);
    match.m_secondScore = 0.0;
    match.m_count = 0;
    minimizer.SetOutputCallback(AlignOutputCallback);
    minimizer.SetStepCallback(nullptr);
    if (!minimizer.Setup(m_molecule.m_geometry, ConformerSearchLine("USESTRUCTTEMPLATE"),
                         messages, nullptr)) {
        (void)messages.Write(log);
        WriteFlushed(log, "Minimize setup failed.\n");
        return 1;
    }
    // Must precede the calls below: SendTemplateSegments sorts atoms by these numbers, and the
    // matching starts at segment 1.
    templateMolecule.m_geometry.RenumberSegments();
    SendTemplateCenters(templateMolecule);
    SendTemplateSegments(templateMolecule);
    int maps = 0;
    std::vector<CCenter*> partners;
    std::vector<int> indices;
    // Each complete match of the segments sends one atom map to the minimiser, so `maps` tells
    // whether it has any pairing to work with.
    CountSegmentMatches(m_molecule, templateMolecule, 1, partners, indices, 0, maps);
    if (maps == 0) {
        WriteFlushed(log, "Unable to match structures.\n\n");
        // Setup has already succeeded here, so this early return has to finish the minimiser too,
        // unlike the ones above.
        minimizer.Finish();
        return 1;
    }
    const int rc = minimizer.Run();
    double found = 0.0;
    minimizer.GetProperty(kMatchCountKey, nullptr, nullptr, found);
    count = static_cast<int>(found);
    if (rc != 0)
        WriteFlushed(log, Formatted("rc: %d, ", rc) + minimizer.LastMessage() + "\n");
    else
        AddConformerMatches(match, count, matches);
    minimizer.Finish();
    return 0;
}

void CAlignment::SendTemplateCenters(CMolecule& templateMolecule) const
{
    // Index into each atom's pair of marks; a selector other than 1 falls back to the align marks.
    const int selector = m_markSelector == 1 ? 1 : 0;
    CMinLibrary& minimizer = CMinLibrary::Instance();
    // The order of these calls numbers the centres from 1, and the segment lists refer to those
    // numbers.
    for (const CCenter* pAtom : RealAtoms(templateMolecule)) {
        double position[3];
        pAtom->GetPosition(position);
        minimizer.SetTemplateCenter(position, g_radiusSet.Radius(pAtom->m_element),
                                    pAtom->m_element == 1 ? 0.5 : 1.0,
                                    pAtom->m_alignSelection[selector]);
    }
}

void CAlignment::SendTemplateSegments(CMolecule& templateMolecule) const
{
    const int segments = templateMolecule.m_geometry.m_numberOfSegments;
    std::vector<std::vector<int>> members;
    try {
        // A negative segment count would turn into a huge size in the cast, so it is raised to 0
        // first.
        members.resize(static_cast<size_t>(std::max(segments, 0)));
    } catch (const std::bad_alloc&) {
        return;
    }
    const std::vector<CCenter*> atoms = RealAtoms(templateMolecule);
    // Numbers count from 1 and leave out free valences. If the third real atom lies in segment 2,
    // then 3 is added to members[1]. Atoms whose segment is outside 1 to `segments` go into no
    // list.
    for (size_t serial = 0; serial < atoms.size(); ++serial) {
        const int segment = atoms[serial]->m_segment;
        if (segment >= 1 && segment <= segments)
            members[static_cast<size_t>(segment - 1)].push_back(static_cast<int>(serial) + 1);
    }
    // A segment without real atoms is still sent, with length 0, so that the later ones keep their
    // place in the order.
    for (const std::vector<int>& list : members)
        CMinLibrary::Instance().SetTemplateSegment(static_cast<int>(list.size()), list.data());
}

void CAlignment::SendTemplateMap(CMolecule& templateMolecule) const
{
    std::vector<int> map;
    try {
        // One entry per real template atom, in the order of the centres: the partner's serial plus
        // 1, or 0 for an atom without one. Partners with serials 4, none and 0 give 5, 0, 1. The
        // partner pointers must therefore still be those of the match being sent.
        for (const CCenter* pAtom : RealAtoms(templateMolecule))
            map.push_back(pAtom->m_pPartner != nullptr ? pAtom->m_pPartner->m_serial + 1 : 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    CMinLibrary::Instance().SetTemplateMap(static_cast<int>(map.size()), map.data());
}
