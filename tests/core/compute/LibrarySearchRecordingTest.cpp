// The conformer searches of the library search, seen through a minimiser
// library that records its calls (the support directory's "VUZar.dll" is the
// recording variant; the symmetry and CPK libraries are the program's own).
#include "core/molecule/Alignment.h"

#include "LibraryDocument.h"
#include "MemoryStreamBytes.h"
#include "MinRecorder.h"
#include "SmallMoleculesXyz.h"
#include "TempDir.h"
#include "XyzText.h"
#include "core/calcsettings/Calculations.h"
#include "core/compute/MinLibrary.h"
#include "core/records/MatchList.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

namespace {


// The kinds of the recorded calls (each line's first word), repeats merged.
std::vector<std::string> CallKinds(const std::string& log)
{
    // Only neighbouring repeats merge: lines starting atom, atom, bond give {atom, bond}, while
    // atom, bond, atom keeps all three. The result therefore shows the order of the phases without
    // fixing how many atoms or bonds were sent.
    std::vector<std::string> kinds;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        // A line without a space yields npos, and substr then takes the whole line as the kind.
        const std::string kind = line.substr(0, line.find(' '));
        if (kinds.empty() || kinds.back() != kind)
            kinds.push_back(kind);
    }
    return kinds;
}


// A test builds its molecules, calls Search, and then judges two separate traces: the calls the
// recorder logged and the text the search wrote, kept in m_text.
class CSearchRecordingTest : public ::testing::Test
{
protected:
    // A constructor cannot use ASSERT_TRUE, which needs a void function to return from, so a
    // failure here is recorded and the test still starts.
    CSearchRecordingTest() { EXPECT_TRUE(m_log.OpenMemory()); }
    ~CSearchRecordingTest() override
    {
        // The static pointer is dropped because the alignment it points to is destroyed with the
        // fixture.
        m_recorder.m_pClear();
        s_pAlignment = nullptr;
    }

    std::unique_ptr<CMolecule> Molecule(const std::string& name, const char* xyzOrSmiles,
                                        bool smiles = false)
    {
        auto pMolecule = std::make_unique<CMolecule>(name, name);
        if (smiles)
            EXPECT_EQ(pMolecule->ReadSmiles(xyzOrSmiles, ""), "");
        else
            ReadXyz(*pMolecule, xyzOrSmiles);
        return pMolecule;
    }

    // Searches a library of the molecules (none with stored conformers).
    void Search(CMolecule& query, const std::string& keywords,
                const std::vector<std::unique_ptr<CMolecule>>& molecules)
    {
        // The list only borrows the molecules; the caller's vector keeps owning them.
        std::vector<CMolecule*> list;
        for (const auto& pMolecule : molecules)
            list.push_back(pMolecule.get());
        const std::string path = m_dir / "library.quorvat";
        // A failed ASSERT leaves Search only, not the calling test, which then goes on with the
        // m_text it had before.
        ASSERT_TRUE(WriteLibraryDocument(path, list));
        query.m_geometry.m_calculations.SetKeywordLine(keywords);
        query.m_geometry.m_calculations.m_alignEntries = {path};
        // Cleared just before the search so that the recorder's log holds this search's calls
        // alone. Tests set a run result or a run hook before calling Search, so this clear has to
        // leave both in place.
        m_recorder.m_pClear();
        // A fresh alignment: options such as ALIGNSTRUCT outlive a search.
        m_pAlignment = std::make_unique<CAlignment>();
        // Must follow each new alignment, or Cancel would reach the one just destroyed.
        s_pAlignment = m_pAlignment.get();
        m_pAlignment->SearchLibraries(query, m_log);
        // Takes the whole log, including text of earlier searches; tests that search in a loop
        // truncate m_log first.
        m_text = MemoryBytes(m_log);
    }

    // The run hook is a plain function pointer without an argument, so this is static and finds
    // the running alignment through s_pAlignment.
    static void Cancel() { s_pAlignment->m_cancel.store(true); }

    CRecorder m_recorder;
    CTempDir m_dir;
    CStream m_log;
    std::unique_ptr<CAlignment> m_pAlignment;
    std::string m_text;
    static CAlignment* s_pAlignment;
};

CAlignment* CSearchRecordingTest::s_pAlignment = nullptr;

} // namespace

TEST_F(CSearchRecordingTest, ConformerSearchesSendTheirDataInOrder)
{
    struct Case
    {
        const char* m_name;
        const char* m_keywords;
        const char* m_molecule; // SMILES
        const char* m_keys;     // the keyword line the library gets
        // Expected kinds after CallKinds has merged the repeats.
        std::vector<std::string> m_calls;
    };
    // The two sequences differ in the template alone: a structural search sends centres, segments
    // and maps between the bonds and the start, a feature search sends pharm and cfd entries
    // there.
    const std::vector<std::string> structure = {"create", "keys",    "softkill", "atom",
                                                "bond",   "center",  "segment",  "map",
                                                "start",  "finish",  "prop",     "align",
                                                "free"};
    const std::vector<std::string> features = {"create", "keys",  "softkill", "atom",
                                               "bond",   "pharm", "cfd",      "start",
                                               "finish", "prop",  "align",    "free"};
    // Shows how the query's keywords become the library's line. Missing values take defaults
    // (MAXMATCHES=1, MINSCORE=0.70, PRINTLEV=0), scores get two decimals (0.5 becomes 0.50), and
    // OPT is passed on. MATCHENANTIOMER appears only in the second case: the first asks for a
    // single enantiomer, and the third has no chiral centre.
    const Case cases[] = {
        {"structure of a chiral molecule, one enantiomer", "ALIGNSTRUCT SINGLEENANTIOMER OPT",
         "C[C@H](N)C(=O)O",
         "[ SLCONFANAL MMFF USESTRUCTTEMPLATE=1 CONF_SELECTION_RULE=2 MAXMATCHES=1 PRINTLEV=0 "
         "MINSCORE=0.70 OPT  PRUNEMETHOD=NONE ]",
         structure},
        {"features of a chiral molecule, both enantiomers", "MAXMATCHES=0 MINSCORE=0.5",
         "C[C@H](N)C(=O)O",
         "[ SLCONFANAL MMFF USEPHARMACAPHORE=1 CONF_SELECTION_RULE=2 MAXMATCHES=0 PRINTLEV=0 "
         "MINSCORE=0.50  PRUNEMETHOD=NONE  MATCHENANTIOMER ]",
         features},
        {"features of a molecule without chiral centres", "PRINTLEV=2", "NCC(=O)O",
         "[ SLCONFANAL MMFF USEPHARMACAPHORE=1 CONF_SELECTION_RULE=2 MAXMATCHES=1 PRINTLEV=2 "
         "MINSCORE=0.70  PRUNEMETHOD=NONE ]",
         features},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        m_log.Truncate();
        auto pQuery = Molecule("query", c.m_molecule, true);
        std::vector<std::unique_ptr<CMolecule>> molecules;
        molecules.push_back(Molecule("found", c.m_molecule, true));
        Search(*pQuery, c.m_keywords, molecules);
        const std::string log = m_recorder.Log();
        EXPECT_EQ(CallKinds(log), c.m_calls) << log;
        // The leading words and the closing line break pin the whole line, so an additional
        // keyword at its end fails the check too.
        EXPECT_NE(log.find(std::string("keys 7 ") + c.m_keys + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("prop 7 @prop(pharm_match_count)\n"), std::string::npos);
        // The recording library reports 3.5 matches, each of whose
        // alignments answers 1: three records with that code.
        EXPECT_NE(log.find("align 7 0 0\nalign 7 1 0\nalign 7 2 0\nfree 7\n"), std::string::npos)
            << log;
        // Fatal, because the next line reads the third record.
        ASSERT_EQ(pQuery->m_matches.Count(), 3u) << m_text;
        const CMatch& match = *pQuery->m_matches.GetAt(2);
        EXPECT_EQ(match.m_status, 1);
        EXPECT_EQ(match.m_entry, "found");
        // The largest 32-bit value stands where the index of a stored conformer would be; these
        // library molecules have none.
        EXPECT_EQ(match.m_conformer, 0xFFFFFFFFu);
        // Works because ALIGNSTRUCT, where used, opens the keyword line: find gives 0 in the first
        // case and npos in the others, so the expected kind is 1, 0, 0.
        EXPECT_EQ(match.m_reserved, std::string(c.m_keywords).find("ALIGNSTRUCT") == 0 ? 1 : 0);
        EXPECT_FALSE(CMinLibrary::Instance().IsActive());
    }
}

TEST_F(CSearchRecordingTest, TheTemplateGoesAsCentresSegmentsAndOneMapPerMatch)
{
    auto pQuery = Molecule("query", kEthanol);
    std::vector<std::unique_ptr<CMolecule>> molecules;
    molecules.push_back(Molecule("same", kEthanol));
    Search(*pQuery, "ALIGNSTRUCT", molecules);
    const std::string log = m_recorder.Log();
    // Heavy atoms weigh 1, hydrogens 0.5; radii are the element radii.
    EXPECT_NE(log.find("center 7 (-0.0011 0.0023 0.0005) "), std::string::npos) << log;
    // The pattern spans two lines: a centre of weight 0.5 must come directly before the one at x =
    // -0.379.
    EXPECT_NE(log.find(" 0.5 0\ncenter 7 (-0.379 "), std::string::npos) << log;
    // Ethanol has 2 carbons, 1 oxygen and 6 hydrogens, so the one segment lists atoms 1 to 9,
    // counted from 1.
    EXPECT_NE(log.find("segment 7 9 [1 2 3 4 5 6 7 8 9]\n"), std::string::npos) << log;
    // Ethanol onto itself: its methyl hydrogens map in every order.
    size_t maps = 0;
    // Each search resumes one character past the last hit. The number of maps is left open; only
    // the identity map is required by the check below.
    for (size_t at = log.find("map 7 9 ["); at != std::string::npos; at = log.find("map 7 9 [", at + 1))
        ++maps;
    EXPECT_GE(maps, 1u);
    EXPECT_NE(log.find("map 7 9 [1 2 3 4 5 6 7 8 9]\n"), std::string::npos) << log;
}

TEST_F(CSearchRecordingTest, FailedRunsAndUnmatchedStructuresAddNoMatches)
{
    struct Case
    {
        const char* m_name;
        const char* m_keywords;
        const char* m_library; // XYZ
        int m_runResult;
        const char* m_line;
    };
    // A nonzero run result counts as a failure and is printed in the log. In the last case the run
    // would succeed, but methane has no counterpart for ethanol's heavy atoms, so the search gives
    // up before any match.
    const Case cases[] = {
        {"structure, run fails", "ALIGNSTRUCT", kEthanol, 2, "rc: 2, \n"},
        {"features, run fails", "", kEthanol, 2, "DoMinimize returned rc: 2, \n"},
        {"structure, nothing matches", "ALIGNSTRUCT", kMethane, 0,
         "Unable to match structures.\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        m_log.Truncate();
        auto pQuery = Molecule("query", kEthanol);
        std::vector<std::unique_ptr<CMolecule>> molecules;
        molecules.push_back(Molecule("first", c.m_library));
        m_recorder.m_pRunResult(c.m_runResult);
        Search(*pQuery, c.m_keywords, molecules);
        // Set back so that the failure does not carry over into later searches.
        m_recorder.m_pRunResult(0);
        EXPECT_NE(m_text.find(c.m_line), std::string::npos) << m_text;
        EXPECT_EQ(pQuery->m_matches.Count(), 0u);
        // The library's data must be freed on the failing paths as well, or the minimiser would
        // stay active for the next molecule.
        EXPECT_NE(m_recorder.Log().find("free 7\n"), std::string::npos);
        EXPECT_FALSE(CMinLibrary::Instance().IsActive());
    }
}

TEST_F(CSearchRecordingTest, AStopRequestKeepsTheMatchesFoundSoFar)
{
    // The symbol is looked up by name, so the compiler cannot check the cast; the type must match
    // the exported function, which takes a pointer to a function without arguments.
    auto* pSetHook = reinterpret_cast<void (*)(void (*)())>(
        FindLibrarySymbol(LoadDynamicLibrary(QUORVAT_MIN_RECORDING), "MinTestSetRunHook"));
    ASSERT_NE(pSetHook, nullptr);
    auto pQuery = Molecule("query", kEthanol);
    std::vector<std::unique_ptr<CMolecule>> molecules;
    for (const char* name : {"first", "second", "third"})
        molecules.push_back(Molecule(name, kEthanol));
    // Cancel runs inside the first molecule's run. That molecule is still finished with its three
    // records, and the search stops before the second; all three molecules would have given nine.
    pSetHook(&CSearchRecordingTest::Cancel);
    Search(*pQuery, "ALIGNSTRUCT PRINTLEV=1", molecules);
    // A hook left in place would also cancel later searches.
    pSetHook(nullptr);
    EXPECT_EQ(pQuery->m_matches.Count(), 3u);
    EXPECT_NE(m_text.find("Molecule: first\n"), std::string::npos) << m_text;
    EXPECT_EQ(m_text.find("Molecule: second\n"), std::string::npos) << m_text;
    EXPECT_NE(m_text.find("\nTotal similarities found: 3.\n"), std::string::npos) << m_text;
}

TEST_F(CSearchRecordingTest, TheSessionIsHeldForAWholeLibraryMolecule)
{
    auto* pSetHook = reinterpret_cast<void (*)(void (*)())>(
        FindLibrarySymbol(LoadDynamicLibrary(QUORVAT_MIN_RECORDING), "MinTestSetRunHook"));
    ASSERT_NE(pSetHook, nullptr);
    // During the conformer search's run another thread (the align worker)
    // can take neither the session nor the minimiser.
    static int s_runs;
    // Static so that the lambdas need no capture: only a captureless lambda converts to the plain
    // function pointer the hook takes. Static values outlive the test body, hence the explicit
    // reset.
    static int s_otherThreadGotIn;
    s_runs = 0;
    s_otherThreadGotIn = 0;
    pSetHook([] {
        ++s_runs;
        // The attempt needs its own thread, because a recursive mutex lets its owner lock it
        // again. It must not block either: the searching thread waits in join below and could not
        // release the session.
        std::thread other([] {
            std::unique_lock<std::recursive_mutex> session(CAlignment::SessionMutex(),
                                                           std::try_to_lock);
            if (session.owns_lock())
                ++s_otherThreadGotIn;
        });
        // Joining before the hook returns also lets the plain int counter be read later without a
        // race.
        other.join();
    });
    auto pQuery = Molecule("query", kEthanol);
    std::vector<std::unique_ptr<CMolecule>> molecules;
    molecules.push_back(Molecule("first", kEthanol));
    molecules.push_back(Molecule("second", kEthanol));
    Search(*pQuery, "ALIGNSTRUCT", molecules);
    pSetHook(nullptr);
    // One conformer search for each of the two library molecules.
    EXPECT_EQ(s_runs, 2);
    EXPECT_EQ(s_otherThreadGotIn, 0);
    // Afterwards the session is free again.
    std::thread after([] {
        // Tried from a new thread again, since a lock still held by the test's own thread would go
        // unnoticed there.
        std::unique_lock<std::recursive_mutex> session(CAlignment::SessionMutex(),
                                                       std::try_to_lock);
        EXPECT_TRUE(session.owns_lock());
    });
    after.join();
}
