// Molecule lists generated from the focus molecule, and duplicates removed
// from a document, in the main window's session.
#include "gui/window/MainWindow.h"

#include "MainWindowFixture.h"
#include "core/model/Center.h"
#include "core/model/Het.h"
#include "core/model/Link.h"
#include "core/molecule/Molecule.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>
#include <memory>

#include <string>
#include <vector>

namespace {

class CMoleculeListsTest : public CMainWindowFixture
{
protected:
    CMoleculeListsTest() : CMainWindowFixture(QUORVAT_SUPPORT_DIR) { Window(); }

    // A chain of carbons whose first `folded` inner bonds have 3 fold steps.
    CQuorDoc* ChainDocument(int carbons, int folded)
    {
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        CMolecule* pMolecule = pDocument->NewMolecule(-1, "chain", true);
        EXPECT_EQ(pMolecule->ReadSmiles(std::string(static_cast<size_t>(carbons), 'C'), ""), "");
        int set = 0;
        for (const auto& pLink : pMolecule->m_geometry.m_links) {
            const CCenter* pA = pLink->AtomA();
            const CCenter* pB = pLink->AtomB();
            if (set < folded && pA->m_element == 6 && pB->m_element == 6) {
                pLink->SetFold(3);
                ++set;
            }
        }
        EXPECT_EQ(set, folded);
        return pDocument;
    }

    std::vector<std::string> Names(const CQuorDoc& document)
    {
        std::vector<std::string> names;
        for (int i = 0; i < document.MoleculeCount(); ++i)
            names.push_back(document.GetMolecule(i)->GetPath());
        return names;
    }
};

} // namespace

TEST_F(CMoleculeListsTest, TwoBondsOfThreeFoldsGiveNineMoleculesInANewDocument)
{
    CQuorDoc* pSource = ChainDocument(6, 2);
    CMolecule& source = *pSource->GetFocus();
    const std::vector<double> start = Coordinates(source);
    m_pWindow->GenerateConformerList();

    CQuorDoc* pList = CQuorSession::CurrentDocument();
    ASSERT_NE(pList, pSource);
    ASSERT_EQ(pList->MoleculeCount(), 9);
    const std::vector<std::string> names = Names(*pList);
    for (int i = 1; i < 9; ++i)
        EXPECT_EQ(names[static_cast<size_t>(i)], "M000" + std::to_string(i + 1));
    EXPECT_EQ(pList->GetFocus(), pList->GetMolecule(8));
    EXPECT_EQ(pList->m_coupled, 1);
    EXPECT_EQ(pList->m_globalCalc, 1);
    EXPECT_EQ(pList->m_globalSurf, 1);
    EXPECT_EQ(pList->m_globalModel, 1);

    // The first holds the starting conformer, the others differ from it, and
    // the source is as it was.
    EXPECT_EQ(Coordinates(*pList->GetMolecule(0)), start);
    EXPECT_NE(Coordinates(*pList->GetMolecule(1)), start);
    EXPECT_EQ(Coordinates(source), start);
    EXPECT_EQ(source.GetMode(), MODE_VIEW);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(pList->GetMolecule(i)->GetMode(), MODE_VIEW);
}

TEST_F(CMoleculeListsTest, MoreThanTwoHundredConformersAreCutWithAMessage)
{
    ChainDocument(8, 5); // 243 conformers
    CQueuedAnswers answers;
    answers.Queue("OK");
    m_pWindow->GenerateConformerList();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "Number of molecules limited to 200.\n");
    EXPECT_EQ(CQuorSession::CurrentDocument()->MoleculeCount(), 200);
    EXPECT_EQ(Names(*CQuorSession::CurrentDocument()).back(), "M0200");
}

TEST_F(CMoleculeListsTest, WithoutFoldsTheListIsTheCopyAlone)
{
    CQuorDoc* pSource = ChainDocument(4, 0);
    m_pWindow->GenerateConformerList();
    CQuorDoc* pList = CQuorSession::CurrentDocument();
    ASSERT_NE(pList, pSource);
    ASSERT_EQ(pList->MoleculeCount(), 1);
    EXPECT_EQ(Coordinates(*pList->GetFocus()), Coordinates(*pSource->GetFocus()));
}

TEST_F(CMoleculeListsTest, AnEmptySourceMoleculeGivesAnEmptyCopy)
{
    CQuorDoc* pSource = m_session.NewEmptyDocument();
    pSource->NewMolecule(-1, "", true);
    // View closes the source, whose only molecule is empty; the list's new
    // document may then take its address, so the documents are told apart by
    // a name no untitled document gets.
    pSource->m_name = "EmptySource";
    const int documents = m_session.Count();
    m_pWindow->GenerateConformerList();
    CQuorDoc* pList = CQuorSession::CurrentDocument();
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(m_session.Count(), documents);
    for (int i = 0; i < m_session.Count(); ++i)
        EXPECT_NE(CQuorSession::GetDocumentAt(i)->m_name, "EmptySource");
    ASSERT_EQ(pList->MoleculeCount(), 1);
    EXPECT_TRUE(pList->GetFocus()->m_geometry.m_atoms.empty());
}

TEST_F(CMoleculeListsTest, TautomersEndWhenThePositionComesBack)
{
    // Without movable hydrogens the first step comes straight back.
    CQuorDoc* pSource = ChainDocument(4, 0);
    m_pWindow->GenerateTautomerList();
    CQuorDoc* pList = CQuorSession::CurrentDocument();
    ASSERT_NE(pList, pSource);
    EXPECT_EQ(pList->MoleculeCount(), 1);
    EXPECT_EQ(pList->m_globalModel, 1);
}

// Urea reaches its iso form from either nitrogen: each compound is listed
// once.  The tool was started on another molecule; the list is the focus
// molecule's.
TEST_F(CMoleculeListsTest, ATautomerListHoldsEachCompoundOfTheFocusMoleculeOnce)
{
    ChainDocument(4, 0);
    m_pWindow->TautomersTriggered();
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pUrea = pDocument->NewMolecule(-1, "urea", true);
    ASSERT_EQ(pUrea->ReadSmiles("NC(N)=O", ""), "");
    m_pWindow->GenerateTautomerList();
    CQuorDoc* pList = CQuorSession::CurrentDocument();
    ASSERT_NE(pList, pDocument);
    ASSERT_EQ(pList->MoleculeCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(pList->GetMolecule(i)->NumberOfAtoms(), pUrea->NumberOfAtoms()) << i;
}

TEST_F(CMoleculeListsTest, AnExtractionThatFillsNothingLeavesNoDocument)
{
    ChainDocument(4, 0);
    const int documents = m_session.Count();
    CQueuedAnswers answers;
    m_pWindow->ExtractLigandPharmacophores();
    EXPECT_EQ(m_session.Count(), documents);
}

// Three methanol het groups beside a carbon chain; the first and the third
// are picked, and so is a chain atom that belongs to no het group.
TEST_F(CMoleculeListsTest, OnlyPickedHetGroupsAreExtractedInGroupListOrder)
{
    CQuorDoc* pSource = ChainDocument(4, 0);
    CMolecule& source = *pSource->GetFocus();
    CGeometry& g = source.m_geometry;
    std::vector<CEntity*> picks{source.GetAtom(0)};
    for (int k = 0; k < 3; ++k) {
        CCenter* pO = g.AddAtom(8, 2, 0, 6.0 * k, 8.0, 0);
        CCenter* pC = g.AddAtom(6, 4, 0, 6.0 * k, 9.4, 0);
        g.AddLink(pO, pC, 1);
        const std::string name = "MOH" + std::to_string(k);
        auto pHet = std::make_unique<CHet>(name, 1, 10 + k, "MOH", ' ', "MOH");
        pO->AddChild(pHet.get());
        pC->AddChild(pHet.get());
        if (k != 1)
            picks.push_back(pHet.get());
        g.m_metas.push_back(std::move(pHet));
    }
    // Picked in reverse: the group list decides the order.
    std::reverse(picks.begin() + 1, picks.end());
    ASSERT_EQ(source.SetPicks(picks), 3);
    GetPreferences().m_pharmaOptions = 0x4;
    m_pWindow->ExtractLigandPharmacophores();

    CQuorDoc* pModels = CQuorSession::CurrentDocument();
    ASSERT_NE(pModels, pSource);
    ASSERT_EQ(pModels->MoleculeCount(), 2);
    EXPECT_EQ(pModels->GetFocus(), pModels->GetMolecule(0));
    const double x[] = {0.0, 12.0};
    for (int i = 0; i < 2; ++i) {
        const CMolecule& model = *pModels->GetMolecule(i);
        ASSERT_EQ(model.NumberOfAtoms(), 2) << i;
        double p[3];
        model.GetAtomPosition(0, p);
        EXPECT_DOUBLE_EQ(p[0], x[i]) << i;
    }
}

TEST_F(CMoleculeListsTest, DuplicatesGoAfterTheFirstIndexOnly)
{
    struct Case
    {
        std::vector<std::string> smiles;
        int first;
        std::vector<std::string> kept; // the molecules' names
    };
    const Case cases[] = {
        {{"CCO", "CCO", "CC", "CCO", "CC"}, 0, {"m0", "m2"}},
        // Before the first index nothing goes, yet it is compared against.
        {{"CCO", "CCO", "CC", "CCO"}, 2, {"m0", "m1", "m2"}},
        {{"CC"}, 0, {"m0"}},
        // Molecules over 500 atoms have no SMILES: distinct ones both stay.
        {{std::string(501, 'C'), std::string(502, 'C'), "CC"}, 0, {"m0", "m1", "m2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smiles.size());
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        for (size_t i = 0; i < c.smiles.size(); ++i) {
            CMolecule* pMolecule =
                pDocument->NewMolecule(-1, "m" + std::to_string(i), i == c.smiles.size() - 1);
            EXPECT_EQ(pMolecule->ReadSmiles(c.smiles[i], ""), "");
        }
        pDocument->RemoveDuplicateMolecules(c.first);
        EXPECT_EQ(Names(*pDocument), c.kept);
        EXPECT_EQ(pDocument->GetFocus(), pDocument->GetMolecule(0));
    }
}
