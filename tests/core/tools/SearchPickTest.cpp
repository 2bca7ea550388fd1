/*
 * Checks the tool that marks atoms, bonds and free valences of a search query as wild cards or
 * open branches by clicking them. A click goes through the pick function, which toggles the mark
 * stored on the entity, updates the pick stack and returns change bits. The status function then
 * describes the stack, so the tests click first and read the status afterwards. In the marks, 0 is
 * none, 1 an open branch and 2 a wild card. The last test sends the marks through a stream and
 * back.
 */
#include "core/tools/ToolPicks.h"

#include "MeasureFixture.h"
#include "core/model/ChangeBits.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kMarkChanged = 0x2000;
const char* const kPrompt = "Select free valence, atom, or bond.";

// Methanol-like query: a carbon and an oxygen, a free valence on the carbon,
// a dummy atom, each with its bond.
class CSearchPickTest : public ::testing::Test, public CMeasureFixture
{
protected:
    // The valence needs its element, hybrid and free-valence flag set together to count as one.
    // Creation order matters to the stream test, which finds atoms and bonds by index: carbon 0,
    // oxygen 1, valence 2, and the C-O bond 0.
    CSearchPickTest()
    {
        m_pC = Atom("C1", 0, 0);
        m_pO = Atom("O1", 1.4, 0);
        m_pO->m_element = 8;
        m_pCO = Bond("B1", m_pC, m_pO);
        m_pValence = Atom("H1", -0.5, 0.9);
        m_pValence->m_element = 1;
        m_pValence->m_hybrid = 1;
        m_pValence->m_freeValence = 1;
        m_pCH = Bond("B2", m_pValence, m_pC);
        m_pDummy = Atom("X1", 2.0, 1.0);
        m_pDummy->m_element = 0;
    }

    // Simulates a click with one entity under the cursor, or with nothing there when the pointer
    // is null, and returns the change bits.
    uint64_t Click(CEntity* pEntity)
    {
        std::vector<CEntity*> under;
        if (pEntity)
            under.push_back(pEntity);
        return ClickWith(SearchPick, under);
    }

    // Plants old texts before each readout, so that a test can tell a field that was rewritten or
    // blanked from one that was left alone.
    CStatusMessage& Status()
    {
        m_status.m_text = "old prompt";
        m_status.m_info = "old line";
        SearchStatus(m_status, m_geometry.m_stack);
        return m_status;
    }

    CCenter* m_pC = nullptr;
    CCenter* m_pO = nullptr;
    CCenter* m_pValence = nullptr;
    CCenter* m_pDummy = nullptr;
    CLink* m_pCO = nullptr;
    CLink* m_pCH = nullptr;
};

} // namespace

TEST_F(CSearchPickTest, AnAtomClickedTwiceIsWildCardedThenUnmarked)
{
    // The first click reports the mark only, although the atom is also pushed. The selection bit
    // comes with the second click, which empties the stack.
    EXPECT_EQ(Click(m_pC), kMarkChanged);
    EXPECT_EQ(m_pC->m_wildcard, 2);
    EXPECT_EQ(Picks(), std::vector<CEntity*>{m_pC});
    EXPECT_EQ(Status().m_info, "Atom is wild carded.");
    EXPECT_EQ(m_status.m_text, "old prompt");
    EXPECT_NE(m_geometry.GetModified() & kMarkChanged, 0u);

    EXPECT_EQ(Click(m_pC), kMarkChanged | CHANGE_SELECTION);
    EXPECT_EQ(m_pC->m_wildcard, 0);
    EXPECT_TRUE(Picks().empty());
    EXPECT_EQ(Status().m_text, kPrompt);
    EXPECT_EQ(m_status.m_info, "");
}

TEST_F(CSearchPickTest, AFreeValenceAndItsBondToggleTheSameOpenBranch)
{
    EXPECT_EQ(Click(m_pValence), kMarkChanged);
    EXPECT_EQ(m_pValence->m_wildcard, 1);
    EXPECT_EQ(Status().m_info, "Valence is an open branch.");
    // The bond stands for the free valence, which is not pushed again.
    EXPECT_EQ(Click(m_pCH), kMarkChanged | CHANGE_SELECTION);
    EXPECT_EQ(m_pValence->m_wildcard, 0);
    EXPECT_EQ(m_pCH->m_wildcard, 0);
    EXPECT_TRUE(Picks().empty());
    // The stack is already empty here, so the bond's click sets the valence's mark without a
    // selection bit. The bond's own mark stays 0 throughout.
    EXPECT_EQ(Click(m_pCH), kMarkChanged);
    EXPECT_EQ(m_pValence->m_wildcard, 1);
    EXPECT_EQ(m_pCH->m_wildcard, 0);
    EXPECT_TRUE(Picks().empty());
    // Any other mark value clears as well.
    m_pValence->m_wildcard = 2;
    Click(m_pValence);
    EXPECT_EQ(m_pValence->m_wildcard, 0);
}

TEST_F(CSearchPickTest, ABondBetweenHeavyAtomsIsWildCarded)
{
    EXPECT_EQ(Click(m_pCO), kMarkChanged);
    EXPECT_EQ(m_pCO->m_wildcard, 2);
    EXPECT_EQ(m_pC->m_wildcard, 0);
    EXPECT_EQ(m_pO->m_wildcard, 0);
    EXPECT_EQ(Picks(), std::vector<CEntity*>{m_pCO});
    EXPECT_EQ(Status().m_info, "Bond is wild carded.");
    EXPECT_EQ(Click(m_pCO), kMarkChanged | CHANGE_SELECTION);
    EXPECT_EQ(m_pCO->m_wildcard, 0);
}

TEST_F(CSearchPickTest, ClicksThatMarkNothingOnlyClearThePick)
{
    Click(m_pO);
    ASSERT_EQ(Picks().size(), 1u);
    EXPECT_EQ(Click(m_pDummy), CHANGE_SELECTION);
    EXPECT_EQ(m_pDummy->m_wildcard, 0);
    EXPECT_TRUE(Picks().empty());

    // Without this reset the click on the oxygen would find its old mark, clear it and leave no
    // pick for the empty click to remove.
    m_pO->m_wildcard = 0;
    Click(m_pO);
    EXPECT_EQ(Click(nullptr), CHANGE_SELECTION);
    EXPECT_TRUE(Picks().empty());
    // With nothing picked any more, a second empty click has nothing to change and returns 0.
    EXPECT_EQ(Click(nullptr), 0u);

    // A free-valence flag on an atom that is no hydrogen marks nothing.
    m_pO->m_wildcard = 0;
    m_pC->m_freeValence = 1;
    EXPECT_EQ(Click(m_pCO), 0u);
    EXPECT_EQ(m_pCO->m_wildcard, 0);
    EXPECT_EQ(m_pC->m_wildcard, 0);
    EXPECT_EQ(m_pO->m_wildcard, 0);
}

TEST_F(CSearchPickTest, TheStatusDescribesTheOnePickedEntity)
{
    struct Case
    {
        CEntity* pPick;
        int mark;
        const char* info;
    };
    CPlane* pPlane = Plane("Plane1", m_pC, m_pO, m_pValence);
    // The text follows the mark alone: a carbon with mark 1 reads as an open branch although it is
    // no free valence. Marks without a text for that kind of entity, 3 on the atom and 1 on the
    // bond, give an empty line.
    const Case cases[] = {{m_pC, 0, "Atom \"C1\""},
                          {m_pC, 1, "Valence is an open branch."},
                          {m_pC, 2, "Atom is wild carded."},
                          {m_pC, 3, ""},
                          {m_pCO, 0, "Bond \"B1\""},
                          {m_pCO, 2, "Bond is wild carded."},
                          {m_pCO, 1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        // Both marks start from 0 in every row, so the mark of an earlier row cannot leak into
        // this one.
        m_pC->m_wildcard = 0;
        m_pCO->m_wildcard = 0;
        if (c.pPick == m_pC)
            m_pC->m_wildcard = c.mark;
        else
            m_pCO->m_wildcard = c.mark;
        SetPicks({c.pPick});
        EXPECT_EQ(Status().m_info, c.info);
        EXPECT_EQ(m_status.m_text, "old prompt");
    }
    // Two picks blank both fields, unlike a single pick of the wrong kind, which brings the prompt
    // back.
    SetPicks({m_pC, m_pO});
    EXPECT_EQ(Status().m_text, "");
    EXPECT_EQ(m_status.m_info, "");
    // Another tool's pick, which this tool cannot mark, asks for what it can.
    SetPicks({pPlane});
    EXPECT_EQ(Status().m_text, kPrompt);
    EXPECT_EQ(m_status.m_info, "");
}

TEST_F(CSearchPickTest, MarksAreWrittenWithTheStructure)
{
    Click(m_pC);
    Click(m_pCO);
    Click(m_pValence);
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(m_geometry.WriteStream(stream));
    // The stream stands at its end after writing and has to go back to the start before it is
    // read.
    stream.Rewind();
    CFragment read;
    uint64_t model = 0;
    CMsgStack messages;
    ASSERT_TRUE(read.ReadStream(stream, model, messages));
    ASSERT_EQ(read.m_atoms.size(), m_geometry.m_atoms.size());
    EXPECT_EQ(read.m_atoms[0]->m_wildcard, 2);
    EXPECT_EQ(read.m_atoms[1]->m_wildcard, 0);
    EXPECT_EQ(read.m_atoms[2]->m_wildcard, 1);
    EXPECT_EQ(read.m_links[0]->m_wildcard, 2);
}
