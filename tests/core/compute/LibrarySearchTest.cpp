// The library similarity search through the program's own libraries of the
// support directory: the symmetry library for the alignments, the force-field
// library for the conformer searches.  Libraries are written by the test.
#include "core/molecule/Alignment.h"

#include "LibraryDocument.h"
#include "MemoryStreamBytes.h"
#include "SmallMoleculesXyz.h"
#include "TempDir.h"
#include "XyzText.h"
#include "core/calcsettings/Calculations.h"
#include "core/compute/MinLibrary.h"
#include "core/records/MatchList.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {



// One alignment serves all searches of a test, so options set by one Search can still hold in the
// next. Tests that need a clean start make their own CAlignment, and loops have to mind the order
// of their cases.
class CLibrarySearchTest : public ::testing::Test
{
protected:
    CLibrarySearchTest() { EXPECT_TRUE(m_log.OpenMemory()); }

    std::unique_ptr<CMolecule> FromXyz(const std::string& name, const char* xyz)
    {
        auto pMolecule = std::make_unique<CMolecule>(name, name);
        ReadXyz(*pMolecule, xyz);
        return pMolecule;
    }
    std::unique_ptr<CMolecule> FromSmiles(const std::string& name, const char* smiles)
    {
        auto pMolecule = std::make_unique<CMolecule>(name, name);
        // ReadSmiles answers an empty string on success, so a failure shows its message in the
        // test output.
        EXPECT_EQ(pMolecule->ReadSmiles(smiles, ""), "");
        return pMolecule;
    }

    // Writes the library and answers its path.
    std::string Library(const std::string& name,
                        const std::vector<std::unique_ptr<CMolecule>>& molecules)
    {
        std::vector<CMolecule*> list;
        for (const auto& pMolecule : molecules)
            list.push_back(pMolecule.get());
        // All libraries of a test share one directory, so each needs its own name: "good" becomes
        // good.quorvat.
        const std::string path = m_dir / (name + ".quorvat");
        // Not fatal, because ASSERT_TRUE cannot be used in a function that returns a value; the
        // path is answered even when the writing failed.
        EXPECT_TRUE(WriteLibraryDocument(path, list));
        return path;
    }

    void Search(CMolecule& query, const std::string& keywords,
                const std::vector<std::string>& libraries)
    {
        query.m_geometry.m_calculations.SetKeywordLine(keywords);
        // The libraries are searched in the order of this list.
        query.m_geometry.m_calculations.m_alignEntries = libraries;
        m_alignment.SearchLibraries(query, m_log);
        // Copies everything logged so far, not just this search's part, unless the caller
        // truncated m_log before.
        m_text = MemoryBytes(m_log);
    }

    CTempDir m_dir;
    CStream m_log;
    CAlignment m_alignment;
    std::string m_text;
};

// Hands every file of the directory tree back with its bytes.
std::vector<std::string> Snapshot(const std::string& path)
{
    // The result has a single element, the bytes of the one file at path. Binary mode keeps them
    // exactly as stored, so two snapshots compare equal only if the file is unchanged.
    std::vector<std::string> files;
    std::ifstream in(path, std::ios::binary);
    files.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return files;
}

} // namespace

TEST_F(CLibrarySearchTest, KeywordsSetTheOptionsAndLogThem)
{
    struct Case
    {
        const char* m_line;
        int m_style;
        int m_maxMatches;
        double m_minimumScore;
        int m_printLevel;
        int m_fitType;
        int m_passes;
        int m_generator;
        const char* m_log; // the whole log of the parse
        const char* m_remaining;
    };
    // Of a repeated keyword the last one wins and is logged once. MINSCORE=0.456 is stored exactly
    // but logged as 0.46, MAXMATCHES=0 means all, and PRINTLEV takes words too: NORMAL is 0 and
    // VERBOSE is 2. A print level of 0 and an atom fit type of 1 leave no line in the log.
    // Keywords the parser does not use itself come back with a space behind each, as in "OPT ".
    const Case cases[] = {
        {"", 1, 1, 0.7, 0, 1, 2, 1,
         "Performing pharmacophore analysis.\n\nMaximum matches set to 1.\n\n"
         "Minimum score set to 0.70.\n\n",
         ""},
        {" ALIGNSTYLE=1 ALIGNSTYLE=3 ", 3, 1, 0.7, 0, 1, 2, 1,
         "Performing pharmacophore analysis.\n\nAlign style set to 3.\n\n"
         "Maximum matches set to 1.\n\nMinimum score set to 0.70.\n\n",
         ""},
        {"MAXMATCHES=0 MINSCORE=0.456 OPT", 1, 0, 0.456, 0, 1, 2, 1,
         "Performing pharmacophore analysis.\n\nMaximum matches set to \"All\".\n\n"
         "Minimum score set to 0.46.\n\n",
         "OPT "},
        {"PRINTLEV=NORMAL ATOMFITTYPE=1 MAXMATCHES=4", 1, 4, 0.7, 0, 1, 2, 1,
         "Performing pharmacophore analysis.\n\nMaximum matches set to 4.\n\n"
         "Minimum score set to 0.70.\n\n",
         ""},
        {"PRINTLEV=5 ATOMFITTYPE=2 ALIGNSTRUCT NOGENERATE MMFF", 1, 1, 0.7, 5, 2, 1, 0,
         "Performing a structural alignment.\n\nAtom fit type set to 2.\n\n"
         "Conformer generator is off.\n\nMaximum matches set to 1.\n\n"
         "Minimum score set to 0.70.\n\nPrint level set to 5.\n\n",
         "MMFF "},
        {"PRINTLEV=VERBOSE SINGLEENANTIOMER", 1, 1, 0.7, 2, 1, 1, 1,
         "Performing pharmacophore analysis.\n\nSingle Enantiomer option selected.\n\n"
         "Maximum matches set to 1.\n\nMinimum score set to 0.70.\n\nPrint level set to 2.\n\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_line);
        // A new alignment for each case, since options outlast a parse and would leak into the
        // next row.
        CAlignment alignment;
        CMolecule query("q", "q");
        query.m_geometry.m_calculations.SetKeywordLine(c.m_line);
        // A separate log as well, because the text is compared as a whole.
        CStream log;
        ASSERT_TRUE(log.OpenMemory());
        alignment.ParseKeywords(query, log);
        EXPECT_EQ(MemoryBytes(log), c.m_log);
        EXPECT_EQ(alignment.m_style, c.m_style);
        EXPECT_EQ(alignment.m_maxMatches, c.m_maxMatches);
        EXPECT_DOUBLE_EQ(alignment.m_minimumScore, c.m_minimumScore);
        EXPECT_EQ(alignment.m_printLevel, c.m_printLevel);
        EXPECT_EQ(alignment.m_atomFitType, c.m_fitType);
        EXPECT_EQ(alignment.m_mirrorPasses, c.m_passes);
        EXPECT_EQ(alignment.m_conformerGenerator, c.m_generator);
        EXPECT_EQ(alignment.m_remainingKeywords, c.m_remaining);
    }
}

TEST_F(CLibrarySearchTest, OptionsLastUntilAKeywordChangesThem)
{
    CMolecule query("q", "q");
    query.m_geometry.m_calculations.SetKeywordLine("ALIGNSTRUCT ALIGNSTYLE=2 MAXMATCHES=5");
    m_alignment.ParseKeywords(query, m_log);
    // This line names none of the alignment options, so whatever still differs from the defaults
    // afterwards was kept from the first parse.
    query.m_geometry.m_calculations.SetKeywordLine("OPT");
    m_alignment.ParseKeywords(query, m_log);
    EXPECT_EQ(m_alignment.m_structureMode, 1);
    EXPECT_EQ(m_alignment.m_style, 2);
    // These fall back to their defaults at every parse.
    EXPECT_EQ(m_alignment.m_maxMatches, 1);
}

TEST_F(CLibrarySearchTest, AnUnreadableLibraryIsNamedAndTheNextOneSearched)
{
    auto pQuery = FromXyz("query", kEthanol);
    std::vector<std::unique_ptr<CMolecule>> molecules;
    molecules.push_back(FromXyz("ethanol", kEthanol));
    molecules.push_back(FromXyz("methane", kMethane));
    // Gives ethanol two stored conformers, so it is aligned through them; methane stays without.
    AddShiftedConformers(*molecules[0], 2, 0.5);
    const std::string good = Library("good", molecules);
    const std::string missing = m_dir / "missing.quorvat";
    // Taken before the search, to show at the end that searching leaves the library file
    // untouched.
    const std::vector<std::string> before = Snapshot(good);
    Search(*pQuery, "ALIGNSTRUCT SINGLEENANTIOMER", {missing, good});
    // The positions are compared to check the order of the messages: the missing library is
    // reported first, and the search then goes on to name the good one and count its matches.
    const size_t unable = m_text.find("Unable to open library: " + missing + "\n");
    const size_t library = m_text.find("\nLibrary: " + good + "\n\n");
    const size_t found = m_text.find("Found 2 similarities in library.\n");
    const size_t total = m_text.find("\nTotal similarities found: 2.\n");
    EXPECT_NE(unable, std::string::npos) << m_text;
    EXPECT_LT(unable, library);
    EXPECT_LT(library, found);
    EXPECT_LT(found, total);
    // Two conformers of ethanol, one pass each; methane matches nothing.
    ASSERT_EQ(pQuery->m_matches.Count(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const CMatch& match = *pQuery->m_matches.GetAt(i);
        EXPECT_EQ(match.m_source, good);
        // The records come in the order of the stored conformers, so the index of the record is
        // also that of the conformer.
        EXPECT_EQ(match.m_conformer, i);
        EXPECT_EQ(match.m_mirrored, 0u);
        // Selecting a conformer re-places the hydrogens, so the fit is not
        // perfect; a rigid shift of the conformer changes nothing.
        EXPECT_GT(match.m_score, 0.5);
        EXPECT_NEAR(match.m_score, pQuery->m_matches.GetAt(0)->m_score, 1e-9);
    }
    EXPECT_EQ(Snapshot(good), before);
    // No aligned copy of a library molecule outlives its turn.
    EXPECT_EQ(m_alignment.m_molecule.NumberOfAtoms(), 0);
    int32_t rows = 0;
    int32_t cols = 0;
    // A null answer means that the stored conformers of the last library molecule were dropped as
    // well, not just its atoms.
    EXPECT_EQ(m_alignment.m_molecule.m_properties.GetValues("CONF_COORDS", rows, cols), nullptr);
}

TEST_F(CLibrarySearchTest, AnEmptyStructuralQueryLogsOnlyThat)
{
    CMolecule query("empty", "empty");
    // The library does not exist, yet the expected log neither names it nor mentions the
    // MAXMATCHES option: an empty query ends the search before the options are logged or a library
    // is opened.
    Search(query, "ALIGNSTRUCT MAXMATCHES=3", {m_dir / "none.quorvat"});
    EXPECT_EQ(m_text, "Molecule is empty.\n");
    EXPECT_EQ(query.m_matches.Count(), 0u);
}

TEST_F(CLibrarySearchTest, ADamagedEntryIsSkippedAndTheRestSearched)
{
    auto pQuery = FromXyz("query", kEthanol);
    std::vector<std::unique_ptr<CMolecule>> molecules;
    molecules.push_back(FromXyz("first", kEthanol));
    molecules.push_back(FromXyz("broken", kEthanol));
    molecules.push_back(FromXyz("third", kEthanol));
    const std::string path = Library("damaged", molecules);
    // Cut the broken entry's geometry short.
    CFileHandle document;
    // Opened for update, because the entry is changed in place inside the finished document.
    ASSERT_EQ(document.Open(path, "r+", false), OPEN_OK);
    {
        // The inner handles live in their own block, so they are gone before the document itself
        // is closed.
        CFileHandle list;
        std::vector<std::string> names;
        CFileHandle* pList = document.OpenExistingMoleculeList(list, names);
        ASSERT_NE(pList, nullptr);
        CFileHandle entry;
        ASSERT_TRUE(entry.OpenExistingChild("broken", pList));
        CStream stream;
        ASSERT_TRUE(stream.Open("Molecule", "r+", &entry));
        // Emptied first, so that no bytes of the old geometry remain behind the shorter garbage
        // text.
        stream.Truncate();
        ASSERT_TRUE(stream.WriteText("garbage"));
        // Closed from the inside out: the stream, its entry, the list and finally the document.
        // The search below opens the same file by its path, so the changes have to be written by
        // then.
        stream.Close();
        entry.Reset();
        list.Detach();
    }
    document.Close();
    // NOGENERATE turns the conformer search off, so the molecules are aligned as they are stored.
    // The first and the third give one match each, which makes two.
    Search(*pQuery, "ALIGNSTRUCT NOGENERATE", {path});
    EXPECT_NE(m_text.find("Library entry skipped: broken"), std::string::npos) << m_text;
    EXPECT_NE(m_text.find("Found 2 similarities in library.\n"), std::string::npos);
    EXPECT_EQ(pQuery->m_matches.Count(), 2u) << m_text;
}

TEST_F(CLibrarySearchTest, ABusyMinimiserFailsOneMoleculeAndTheSearchGoesOn)
{
    auto pQuery = FromXyz("query", kEthanol);
    std::vector<std::unique_ptr<CMolecule>> molecules;
    molecules.push_back(FromXyz("generated", kEthanol)); // no conformers: a conformer search
    molecules.push_back(FromXyz("stored", kEthanol));
    // A single conformer, not shifted at all, is enough to spare this molecule the conformer
    // search and so the minimiser.
    AddShiftedConformers(*molecules[1], 1, 0.0);
    const std::string path = Library("busy", molecules);
    CMolecule other("other", "other");
    ReadXyz(other, kMethane);
    CMsgStack messages;
    CMinLibrary& minimizer = CMinLibrary::Instance();
    // Occupies the one shared minimiser with an unrelated molecule, so the conformer search for
    // the first library entry finds it taken.
    ASSERT_TRUE(minimizer.Setup(other.m_geometry, "", messages, &other)) << messages.Text(0);
    Search(*pQuery, "ALIGNSTRUCT", {path});
    // Released before the checks: a fatal one would otherwise leave the test with the minimiser
    // still active for those that follow.
    minimizer.Finish();
    EXPECT_NE(m_text.find("Minimizer is already active."), std::string::npos) << m_text;
    EXPECT_NE(m_text.find("Minimize setup failed.\n"), std::string::npos);
    ASSERT_EQ(pQuery->m_matches.Count(), 1u) << m_text;
    EXPECT_EQ(pQuery->m_matches.GetAt(0)->m_entry, "stored");
}

TEST_F(CLibrarySearchTest, AMoleculeWithoutConformersIsFoundByTheConformerSearch)
{
    struct Case
    {
        const char* m_keywords;
        // The kind expected in m_reserved: 0 for a feature match, 1 for a structural one.
        int m_kind;
    };
    // The feature case has to come first. Both cases use the same alignment, and once ALIGNSTRUCT
    // has been parsed the structural mode stays on for lines that do not name it.
    for (const Case& c : {Case{"MAXMATCHES=2", 0}, Case{"ALIGNSTRUCT MAXMATCHES=2", 1}}) {
        SCOPED_TRACE(c.m_keywords);
        m_log.Truncate();
        auto pQuery = FromSmiles("query", "Nc1cccc(O)c1");
        std::vector<std::unique_ptr<CMolecule>> molecules;
        molecules.push_back(FromSmiles("aminophenol", "Nc1cccc(O)c1"));
        // The two rounds share the directory, so each writes a file of its own.
        const std::string path = Library(c.m_kind ? "structure" : "features", molecules);
        Search(*pQuery, c.m_keywords, {path});
        ASSERT_GE(pQuery->m_matches.Count(), 1u) << m_text;
        // MAXMATCHES=2 is the upper bound; how many of the two are found is left open.
        EXPECT_LE(pQuery->m_matches.Count(), 2u);
        const CMatch& best = *pQuery->m_matches.GetAt(0);
        EXPECT_GE(best.m_score, 0.9) << m_text;
        EXPECT_EQ(best.m_reserved, c.m_kind);
        EXPECT_EQ(best.m_entry, "aminophenol");
        EXPECT_EQ(best.m_conformer, 0xFFFFFFFFu);
        // An x, y and z for each atom of the query.
        EXPECT_EQ(best.m_coordinates.size(), 3u * static_cast<size_t>(pQuery->NumberOfAtoms()));
    }
}

TEST_F(CLibrarySearchTest, MirrorImagesAreSearchedUnlessOneEnantiomerIsAsked)
{
    // The round without SINGLEENANTIOMER goes first, so it cannot inherit that option from the
    // alignment both rounds share.
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single);
        m_log.Truncate();
        auto pQuery = FromSmiles("query", "C[C@H](N)C(=O)O");
        std::vector<std::unique_ptr<CMolecule>> molecules;
        molecules.push_back(FromSmiles("alanine", "C[C@H](N)C(=O)O"));
        const std::string path = Library(single ? "single" : "both", molecules);
        // Lifts both filters: all matches are kept, not just one, and a score of 0 is enough. With
        // the defaults of 1 and 0.70 a poorly fitting mirror image could be dropped and the count
        // below would miss it.
        Search(*pQuery,
               std::string("ALIGNSTRUCT MAXMATCHES=0 MINSCORE=0.0") +
                   (single ? " SINGLEENANTIOMER" : ""),
               {path});
        size_t mirrored = 0;
        for (size_t i = 0; i < pQuery->m_matches.Count(); ++i)
            mirrored += pQuery->m_matches.GetAt(i)->m_mirrored;
        // Needed beside the sum: without a single match the sum would be 0 as well, and the
        // single-enantiomer round would pass for nothing.
        EXPECT_GT(pQuery->m_matches.Count(), 0u) << m_text;
        if (single)
            EXPECT_EQ(mirrored, 0u);
        else
            EXPECT_GT(mirrored, 0u);
    }
}
