/*
 * Checks a document on its own: how it names molecules and entries, moves its focus, locks for
 * workers, reads its record, sets the window title and imports files. Tests put a CQuorDoc on the
 * stack or take one from a session, add molecules, and then look at names, focus and flags. Where
 * a main window is built, g_pSession points at a local session first and goes back to null once
 * the window is gone. Tests that provoke a message queue its answer before the call that shows it.
 */
#include "gui/document/QuorDoc.h"

#include "DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "core/molecule/Molecule.h"
#include "core/records/Card.h"
#include "gui/document/QuorSession.h"
#include "gui/window/MainWindow.h"

namespace {

// Reads GetPath, the name NewMolecule gives, and not m_name, which holds the entry name that
// RenumberEntries rewrites.
std::vector<std::string> Names(const CQuorDoc& document)
{
    std::vector<std::string> names;
    for (int i = 0; i < document.MoleculeCount(); ++i)
        names.push_back(document.GetMolecule(i)->GetPath());
    return names;
}

// A document record of the given 16-bit values in a memory stream.
void WriteRecord(CStream& stream, const std::vector<int16_t>& values)
{
    // A fatal assertion needs a void function and leaves only this helper, so the calling test
    // goes on even if no record was written.
    ASSERT_TRUE(stream.OpenMemory());
    CCard card;
    card.BeginRecord(0xBD000140);
    for (const int16_t value : values)
        card.PutShort(value);
    ASSERT_TRUE(card.WriteRecord(&stream));
    // Without this, reading would start behind the record just written.
    stream.Rewind();
}

} // namespace

TEST(CQuorDocNames, UniqueMoleculeNameSkipsUsedNamesWithoutRegardToCase)
{
    CQuorDoc document;
    EXPECT_EQ(document.UniqueMoleculeName(""), "M0001");
    document.NewMolecule(-1, "WATER", false);
    document.NewMolecule(-1, "water[1]", false);
    // "WATER" already takes the plain name and "water[1]" the first suffix, so the count goes on
    // to 2.
    EXPECT_EQ(document.UniqueMoleculeName("water"), "water[2]");
    EXPECT_EQ(document.UniqueMoleculeName("ethanol"), "ethanol");
    // Two molecules exist, yet the default number is 1: it comes from the free default names, not
    // from the molecule count.
    document.NewMolecule(-1, "", false);
    EXPECT_EQ(Names(document).back(), "M0001");
}

TEST(CQuorDocNames, DefaultNamesReuseTheFirstFreeNumber)
{
    CQuorDoc document;
    for (int i = 0; i < 3; ++i)
        document.NewMolecule(-1, "", false);
    // Removes M0002 from between M0001 and M0003. The next default name fills that gap, and the
    // one after it must pass M0003 and become M0004.
    document.DeleteMolecule(1, false);
    EXPECT_EQ(document.NewMolecule(-1, "", false)->GetPath(), "M0002");
    EXPECT_EQ(document.NewMolecule(-1, "", false)->GetPath(), "M0004");
}

TEST(CQuorDocNames, NextEntryNameFillsGapsOrCountsOn)
{
    CQuorDoc document;
    document.AppendMolecule(std::make_unique<CMolecule>("a", "M0001"));
    document.AppendMolecule(std::make_unique<CMolecule>("b", "M0003"));
    document.RebuildEntryMap();
    int counter = 3;
    // The counter says where to start: 3 is taken by M0003, so 4 is given out and the counter is
    // left one past it, at 5. The gap at M0002 is not considered.
    EXPECT_EQ(document.NextEntryName(&counter), "M0004");
    EXPECT_EQ(counter, 5);
    document.RebuildEntryMap();
    // With no counter the search starts from the lowest number and finds the gap.
    EXPECT_EQ(document.NextEntryName(nullptr), "M0002");
    EXPECT_EQ(document.NewEntryName(), "M0002"); // the map is rebuilt from the molecules
}

TEST(CQuorDocNames, RenumberEntriesRecordsOldToNew)
{
    CQuorDoc document;
    document.AppendMolecule(std::make_unique<CMolecule>("a", "M0007"));
    document.AppendMolecule(std::make_unique<CMolecule>("b", "M0002"));
    // Numbers follow the position in the document: M0007 stands first and becomes M0001. M0002
    // stands second and keeps its name, but is still recorded, so a lookup by old name finds it
    // too.
    document.RenumberEntries();
    EXPECT_EQ(document.Names().EntryMap(),
              (std::map<std::string, std::string>{{"M0007", "M0001"}, {"M0002", "M0002"}}));
    EXPECT_EQ(document.GetMolecule(0)->m_name, "M0001");
    EXPECT_EQ(document.NewEntryName(), "M0003");
}

TEST(CQuorDocFocus, AnimateStepTurnsAtBothEnds)
{
    CQuorDoc document;
    for (int i = 0; i < 3; ++i)
        document.NewMolecule(-1, "", false);
    document.SetFocusIndex(0);
    std::vector<int> visited;
    for (int i = 0; i < 7; ++i) {
        document.AnimateStep();
        visited.push_back(document.FocusIndex());
    }
    // Turning at an end costs one step in which the focus stays put, hence 2, 2 and 0, 0. Seven
    // steps cover both turns and the first move upwards again.
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 2, 1, 0, 0, 1}));
}

TEST(CQuorDocFocus, NewFocusSendsTheOldOneBackToView)
{
    CQuorDoc document;
    CMolecule* pFirst = document.NewMolecule(-1, "", true);
    // Gives the first molecule a mode by hand, which must be replaced by MODE_VIEW once another
    // molecule takes the focus.
    pFirst->SetMode(0x2000000, 0);
    document.StepFocus(1); // no second molecule: nothing happens
    EXPECT_EQ(document.GetFocus(), pFirst);
    document.NewMolecule(-1, "", true);
    EXPECT_EQ(pFirst->GetMode(), MODE_VIEW);
}

TEST(CQuorDocWorkers, DocumentIsLockedWhileAnyWorkerHoldsItsMark)
{
    CQuorDoc document;
    EXPECT_FALSE(document.IsLocked());
    {
        CDocumentWorkerMark first(document.Workers());
        {
            // The inner mark is released at the end of its block while the outer one still holds.
            // A plain flag would be cleared here, so the marks have to be counted.
            CDocumentWorkerMark second(document.Workers());
            EXPECT_TRUE(document.Workers().IsBusy());
        }
        EXPECT_TRUE(document.IsLocked()); // the first worker still runs
    }
    EXPECT_FALSE(document.Workers().IsBusy());
    EXPECT_FALSE(document.IsLocked());
}

TEST(CQuorDocFocus, DeletingTheFocusMovesItToTheFirstMolecule)
{
    CQuorDoc document;
    for (int i = 0; i < 3; ++i)
        document.NewMolecule(-1, "", false);
    document.SetFocusIndex(2);
    // Index -1 stands for the focused molecule, here M0003. The focus then goes to index 0 and not
    // to the neighbour at 1.
    document.DeleteMolecule(-1, false);
    EXPECT_EQ(document.FocusIndex(), 0);
    EXPECT_TRUE(document.m_changed);
    EXPECT_EQ(Names(document), (std::vector<std::string>{"M0001", "M0002"}));
}

TEST(CQuorDocFocus, DeletingTheLastMoleculeLeavesNoFocus)
{
    CConfigHomeGuard config;
    CQuorSession session;
    // Set before the window is built; the inner block destroys the window before the pointer is
    // cleared and the session ends.
    g_pSession = &session;
    {
        CMainWindow window;
        CQuorDoc* pDocument = session.NewDocument();
        // NewDocument supplies one molecule, so this empties the document. GetMode must then give
        // 0 instead of asking a focus that no longer exists.
        pDocument->DeleteMolecule(-1, false);
        EXPECT_EQ(pDocument->GetFocus(), nullptr);
        EXPECT_EQ(pDocument->GetMode(), 0u);
    }
    g_pSession = nullptr;
}

TEST(CQuorDocFocus, DeleteAsksFirstAndCancelKeepsTheMolecule)
{
    CQueuedAnswers answers;
    answers.Queue("Cancel");
    CQuorDoc document;
    document.NewMolecule(-1, "two words", true);
    document.DeleteMolecule(-1, true);
    EXPECT_EQ(document.MoleculeCount(), 1);
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "Delete \"two words\" ?\n");
}

TEST(CQuorDocFocus, SetFocusNameRefusesANameInUse)
{
    CQueuedAnswers answers;
    answers.Queue("OK");
    CQuorDoc document;
    document.NewMolecule(-1, "water", false);
    document.NewMolecule(-1, "ethanol", true);
    EXPECT_FALSE(document.SetFocusName("WATER"));
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "A molecule \"WATER\" already exists in this document.\n");
    // A successful rename frees "ethanol" at once and reserves the new name in either case. The
    // suggestion "Methanol[1]" keeps the spelling of the caller.
    EXPECT_TRUE(document.SetFocusName("methanol"));
    EXPECT_EQ(document.UniqueMoleculeName("ethanol"), "ethanol");
    EXPECT_EQ(document.UniqueMoleculeName("Methanol"), "Methanol[1]");
}

TEST(CQuorDocRecord, ShortRecordsFillTheMissingValues)
{
    struct Case
    {
        std::vector<int16_t> values;
        int coupled, surf, calc, model, extra;
    };
    // Values come in the order coupled, surf, calc, model, extra. With three values, extra falls
    // to 0, but model does not: {1, 0, 1} gives 1 and {0, 1, 0} gives 0. Five values are taken as
    // they stand.
    const Case cases[] = {
        {{0, 1, 0}, 0, 1, 0, 0, 0}, {{1, 0, 1}, 1, 0, 1, 1, 0}, {{0, 0, 1, 1, 7}, 0, 0, 1, 1, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.size());
        CStream stream;
        WriteRecord(stream, c.values);
        CQuorDoc document;
        EXPECT_TRUE(document.ReadDocumentRecord(stream));
        EXPECT_EQ(document.m_coupled, c.coupled);
        EXPECT_EQ(document.m_globalSurf, c.surf);
        EXPECT_EQ(document.m_globalCalc, c.calc);
        EXPECT_EQ(document.m_globalModel, c.model);
        EXPECT_EQ(document.m_globalExtra, c.extra);
    }
}

TEST(CQuorDocTitle, OnlyTheCurrentDocumentSetsTheTitleUnlessForced)
{
    CConfigHomeGuard config;
    CQuorSession session;
    g_pSession = &session;
    {
        CMainWindow window;
        CQuorDoc* pFirst = session.NewDocument();
        CQuorDoc* pSecond = session.NewDocument();
        // The document made last is the current one, so this title is the one an unforced call
        // from the first document must leave alone.
        pSecond->UpdateWindowTitle(false);
        const QString before = window.windowTitle();
        pFirst->UpdateWindowTitle(false);
        EXPECT_EQ(window.windowTitle(), before);
        pFirst->UpdateWindowTitle(true);
        EXPECT_EQ(window.windowTitle().toStdString(),
                  "Quorvat Verdant - " + pFirst->m_name + ":M0001");
    }
    g_pSession = nullptr;
}

TEST(CQuorDocImport, ForeignFileBecomesOneFocusedMolecule)
{
    CTempDir dir;
    // These are PDB atom lines under a .txt name, so the suffix alone does not tell the format.
    WriteFileText(
        dir / "water.txt",
        "HETATM    1  O   HOH A   1       0.000   0.000   0.000  1.00  0.00           O\n"
        "HETATM    2  H1  HOH A   1       0.960   0.000   0.000  1.00  0.00           H\n"
        "HETATM    3  H2  HOH A   1      -0.240   0.930   0.000  1.00  0.00           H\n");
    CQuorDoc document;
    ASSERT_TRUE(document.ImportMolecule(dir / "water.txt"));
    EXPECT_EQ(document.MoleculeCount(), 1);
    EXPECT_EQ(document.FocusIndex(), 0);
    EXPECT_TRUE(document.m_changed);
    EXPECT_EQ(document.GetMolecule(0)->NumberOfAtoms(), 3);
}

TEST(CQuorDocImport, UnreadableDataDirectoryKeepsNoMolecule)
{
    CQueuedAnswers answers;
    answers.Queue("OK");
    CTempDir dir;
    CQuorDoc document;
    // Nothing was put into the directory. The failed import shows one message and must not leave a
    // half-made molecule behind.
    EXPECT_FALSE(document.ImportDataDirectory(dir.Path()));
    EXPECT_EQ(document.MoleculeCount(), 0);
    EXPECT_EQ(answers.Asked().size(), 1u);
}
