/*
 * Checks how clicks choose atoms for alignment and similarity, and what the prompts then show. A
 * click is built as a pick buffer and handed to one of the two pick functions, which return the
 * change bits, or 0 if nothing changed. Alignment marks slot 0 of an atom's m_alignSelection and
 * similarity slot 1, so the two choices stay apart. The prompts read the geometry's stack and the
 * option words in the shared preferences, which a test must put back after changing them.
 */
#include "core/compute/AlignPicks.h"

#include "../model/GeometryFixture.h"
#include "../model/PickBufferFixture.h"
#include "core/model/ChangeBits.h"
#include "core/model/StatusMessage.h"
#include "core/storage/Preferences.h"

#include <gtest/gtest.h>

namespace {

// A null entity gives a buffer with no hit in it, as for a click beside every atom.
uint64_t Click(CGeometry& g, CEntity* pEntity, bool similarity)
{
    CPickBufferBuilder builder;
    if (pEntity)
        builder.Hit(*pEntity, 5);
    return similarity ? SimilarityCenterPick(g, builder.Buffer(), builder.Hits())
                      : AlignPick(g, builder.Buffer(), builder.Hits());
}

} // namespace

TEST(AlignPick, AnAtomClickTogglesItsAlignmentSelection)
{
    // The test needs the atom basis, 0x4 under the mask 0xC, and stops here if the shared
    // preferences hold another one.
    ASSERT_EQ(GetPreferences().m_alignOptions & 0xC, 0x4u);
    CGeometry g;
    CCenter* pC = AddTestAtom(g, "C1", 6, 0.0);
    EXPECT_EQ(Click(g, pC, false), 0x400000u);
    EXPECT_EQ(pC->m_alignSelection[0], 1);
    EXPECT_NE(g.GetModified() & 0x400000, 0u);
    CStatusMessage status;
    AlignPrompt(status, g.m_stack);
    EXPECT_EQ(status.m_text, "Select Atoms.");
    EXPECT_EQ(status.m_info, "Atom \"C1\" is selected.");

    // The same click again takes the selection back. It still reports the change, and it leaves
    // the stack empty, as the last check shows.
    EXPECT_EQ(Click(g, pC, false), 0x400000u);
    EXPECT_EQ(pC->m_alignSelection[0], 0);
    EXPECT_EQ(Click(g, nullptr, false), 0u);
    EXPECT_EQ(g.m_stack.Count(), 0);
}

// A refused hydrogen gives 0 and keeps its mark at 0. The oxygen is accepted and marked in the
// similarity slot only.
TEST(SimilarityCenterPick, HydrogensAreRefused)
{
    CGeometry g;
    CCenter* pH = AddTestAtom(g, "H1", 1, 0.0);
    CCenter* pO = AddTestAtom(g, "O1", 8, 1.0);
    EXPECT_EQ(Click(g, pH, true), 0u);
    EXPECT_EQ(pH->m_alignSelection[1], 0);
    EXPECT_EQ(Click(g, pO, true), CHANGE_MATCHES);
    EXPECT_EQ(pO->m_alignSelection[1], 1);
    EXPECT_EQ(pO->m_alignSelection[0], 0);
}

// The prompts reach the mode bar as the align or similarity page with the
// basis of the tool's option word, so its choice shows beside the text.
TEST(AlignPrompts, ShowTheirToolsPageWithTheBasisOfTheOptions)
{
    struct CCase
    {
        bool similarity;
        uint32_t basisBits;
        int32_t type;
        const char* text;
        int32_t index;
        const char* unpicked;
        const char* picked;
    };
    const CCase cases[] = {
        {false, 0x4, CStatusMessage::kTypeAlign, "Select Atoms.", 0, "", "Atom \"O1\" is selected."},
        {false, 0x8, CStatusMessage::kTypeAlign, "Select CFD's.", 1, "", "Atom \"O1\" is selected."},
        {true, 0x4, CStatusMessage::kTypeSimilarity, "Select Atoms.", 0, "Similarity by:",
         "Atom \"O1\" is selected."},
        {true, 0x8, CStatusMessage::kTypeSimilarity, "Select CFD's.", 1, "Similarity by:",
         "Atom \"O1\" is selected."},
    };
    CPreferences& preferences = GetPreferences();
    // Both words are saved because the preferences outlive this test and
    // AnAtomClickTogglesItsAlignmentSelection expects the atom basis.
    const uint32_t alignBefore = preferences.m_alignOptions;
    const uint32_t similarityBefore = preferences.m_similarityOptions;
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.similarity ? "similarity " : "align ") + c.text);
        uint32_t& word = c.similarity ? preferences.m_similarityOptions : preferences.m_alignOptions;
        // Clears both basis bits before setting one, so going from 0x4 to 0x8 does not leave 0xC;
        // the other options in the word are kept.
        word = (word & ~0xCu) | c.basisBits;
        CGeometry g;
        CCenter* pO = AddTestAtom(g, "O1", 8, 0.0);
        auto prompt = [&](CStatusMessage& status) {
            c.similarity ? SimilarityPrompt(status, g.m_stack) : AlignPrompt(status, g.m_stack);
        };
        CStatusMessage status;
        prompt(status);
        EXPECT_EQ(status.m_type, c.type);
        EXPECT_EQ(status.m_text, c.text);
        EXPECT_EQ(status.m_index, c.index);
        EXPECT_EQ(status.m_info, c.unpicked);

        // Selects the atom by hand, without a click. The same status object is used again, so the
        // prompt has to replace the old information text.
        g.m_stack.Push(pO);
        pO->m_alignSelection[c.similarity ? 1 : 0] = 1;
        prompt(status);
        EXPECT_EQ(status.m_type, c.type);
        EXPECT_EQ(status.m_index, c.index);
        EXPECT_EQ(status.m_info, c.picked);
    }
    preferences.m_alignOptions = alignBefore;
    preferences.m_similarityOptions = similarityBefore;
}
