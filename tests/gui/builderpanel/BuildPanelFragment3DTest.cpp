/*
 * Presses the mouse on the 3-D fragment preview of the build panel and checks which bond of the
 * custom fragment becomes its attachment and which signal goes out. Where an atom lands on the
 * screen is not known in advance, so FindPoint scans the widget with its own picking until a wish
 * function accepts the hits and label, and Press then clicks there. The fragment sits in the
 * shared CFragmentLibrary, through which panel and tests see the same state.
 */
#include "gui/builderpanel/BuildPanelFragment3D.h"

#include "BuilderState.h"
#include "core/model/Center.h"
#include "core/model/HitTest.h"
#include "core/model/Link.h"
#include "core/render/ColorTable.h"
#include "gui/builderpanel/BuildPanel.h"

#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// What a press at one point of the preview would pick.
struct CPickPoint
{
    QPoint m_position;
    std::string m_label;
};

class CBuildPanelFragment3DTest : public ::testing::Test
{
protected:
    CBuildPanelFragment3DTest() : m_pPanel(std::make_unique<CBuildPanel>(nullptr))
    {
        // A custom fragment of three free valences, their bonds last.
        CFragmentLibrary& library = Library();
        library.m_customFragments.clear(); // the entry page loaded its own
        library.m_customFragments.push_back(std::make_unique<CFragment>());
        library.m_customFragments.push_back(std::make_unique<CFragment>());
        library.m_customFragments.push_back(MethylFragment(3, "custom"));
        // The two empty fragments only fill places 0 and 1, so that index 2 names the methyl
        // fragment.
        library.m_customIndex = 2;
        // An atom type would win over the custom entry and show an icon instead of the 3-D
        // preview, so it is cleared before the update.
        library.m_atomType = 0;
        m_pPanel->UpdateDisplayStack();
        m_pPanel->resize(500, 700);
        m_pPanel->show();
        // The window must be on screen before the preview is picked from, since picking needs its
        // size and its graphics context.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pPanel.get()));
        EXPECT_EQ(m_pPanel->DisplayStack()->currentWidget(), Preview());
    }

    static CFragmentLibrary& Library() { return CFragmentLibrary::Instance(); }
    CBuildPanelFragment3D* Preview() const { return m_pPanel->Fragment3D(); }
    const CFragment& Target() const { return *Library().m_customFragments[2]; }
    // A missing attachment becomes a text of its own, so the tests can compare states without
    // handling that case apart.
    std::string AttachmentOfTarget() const
    {
        std::string name;
        return Target().GetAttachmentName(name) ? name : std::string("(none)");
    }

    // The first point of the preview (scanned in steps of 2 pixels) whose pick
    // meets the wish: hits and its label.
    std::optional<CPickPoint> FindPoint(bool (*wish)(int hits, const std::string& label,
                                                     const std::string& avoid),
                                        const std::string& avoid = std::string())
    {
        // The scan runs outside the widget's paint events, so its OpenGL context has to be made
        // current by hand.
        Preview()->makeCurrent();
        PickBuffer buffer{};
        for (int y = 1; y < Preview()->height(); y += 2)
            for (int x = 1; x < Preview()->width(); x += 2) {
                const int hits = Preview()->SelectAt(QPoint(x, y), kClickLeft, buffer);
                const std::string label = CBuildPanelFragment3D::AttachmentLabel(buffer, hits);
                if (wish(hits, label, avoid))
                    return CPickPoint{QPoint(x, y), label};
            }
        // No point met the wish; the tests assert on the result before they use the position.
        return std::nullopt;
    }
    void Press(QPoint position)
    {
        QTest::mousePress(Preview(), Qt::LeftButton, Qt::NoModifier, position);
        QTest::mouseRelease(Preview(), Qt::LeftButton, Qt::NoModifier, position);
    }

    // Declared before the panel, so the library is reset before the panel is built and again only
    // after it is destroyed.
    CBuilderStateGuard m_state;
    std::unique_ptr<CBuildPanel> m_pPanel;
};

// A label is given just for a free valence, so a non-empty one other than `avoid` marks a bond
// that can become the new attachment. With the default empty `avoid`, any free valence will do.
bool OtherFreeValence(int hits, const std::string& label, const std::string& avoid)
{
    return hits > 0 && !label.empty() && label != avoid;
}

// Something was hit but it has no label, so it is not a free valence.
bool AtomButNoFreeValence(int hits, const std::string& label, const std::string&)
{
    return hits > 0 && label.empty();
}

bool Miss(int hits, const std::string&, const std::string&)
{
    return hits == 0;
}

} // namespace

TEST_F(CBuildPanelFragment3DTest, ThePreviewIsDrawnOnTheCustomBuilderColour)
{
    const CColorEntry* pEntry = g_colorTable.FindByName("Custom Builder");
    ASSERT_NE(pEntry, nullptr);
    // The addresses are compared: the preview must refer to the entry in the colour table, not
    // hold a colour of its own.
    EXPECT_EQ(Preview()->m_pBackground, &pEntry->m_color);
    // The mask drops the highest byte, leaving only the three colour bytes to compare.
    EXPECT_EQ(pEntry->m_color & 0xFFFFFF, 0x444444u);
}

TEST_F(CBuildPanelFragment3DTest, AFreeValenceClickedBecomesTheAttachmentOfTheTemplate)
{
    const std::string before = AttachmentOfTarget();
    // The present attachment is avoided, since clicking it would leave nothing to observe.
    const std::optional<CPickPoint> point = FindPoint(OtherFreeValence, before);
    ASSERT_TRUE(point) << "no other free valence in the preview";
    QSignalSpy clicked(Preview(), &CBuildPanelFragment3D::clicked);
    Press(point->m_position);
    EXPECT_EQ(AttachmentOfTarget(), point->m_label);
    EXPECT_EQ(Target().m_name, "custom");
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(CBuildPanelFragment3DTest, AnotherAtomMovesTheAttachmentOnAndAMissChangesNothing)
{
    const std::optional<CPickPoint> atom = FindPoint(AtomButNoFreeValence);
    const std::optional<CPickPoint> miss = FindPoint(Miss);
    ASSERT_TRUE(atom && miss);
    const std::string before = AttachmentOfTarget();
    Press(atom->m_position);
    const std::string after = AttachmentOfTarget();
    // The fragment has three free valences, so there is always another one to move on to.
    EXPECT_NE(after, before);
    EXPECT_NE(after, "(none)");

    QSignalSpy clicked(Preview(), &CBuildPanelFragment3D::clicked);
    Press(miss->m_position);
    EXPECT_EQ(AttachmentOfTarget(), after);
    // A miss leaves the fragment alone but still counts as a click for the panel.
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(CBuildPanelFragment3DTest, OnTheSubstituentPageAHitIsReportedAsAnAttachmentCycle)
{
    const std::optional<CPickPoint> freeValence = FindPoint(OtherFreeValence);
    const std::optional<CPickPoint> atom = FindPoint(AtomButNoFreeValence);
    const std::optional<CPickPoint> miss = FindPoint(Miss);
    ASSERT_TRUE(freeValence && atom && miss);
    // The kind is written straight into the library without updating the panel, so the drawing
    // stays and the points found above remain valid.
    Library().m_builderKind = BUILD_SUBSTITUENT;
    const std::string before = AttachmentOfTarget();
    QSignalSpy cycled(Preview(), &CBuildPanelFragment3D::cycleSuperAttachment);
    QSignalSpy clicked(Preview(), &CBuildPanelFragment3D::clicked);
    Press(freeValence->m_position);
    Press(atom->m_position);
    ASSERT_EQ(cycled.count(), 2);
    // The signal carries the label of the free valence that was hit, or an empty string for
    // another atom. The preview leaves the fragment itself unchanged, as the last check shows.
    EXPECT_EQ(cycled[0][0].value<std::string>(), freeValence->m_label);
    EXPECT_EQ(cycled[1][0].value<std::string>(), "");
    EXPECT_EQ(clicked.count(), 0);
    Press(miss->m_position);
    EXPECT_EQ(cycled.count(), 2);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(AttachmentOfTarget(), before);
}

TEST_F(CBuildPanelFragment3DTest, WithoutAPickableFragmentEveryPressIsAPlainClick)
{
    const std::optional<CPickPoint> freeValence = FindPoint(OtherFreeValence);
    ASSERT_TRUE(freeValence);
    const std::string before = AttachmentOfTarget();
    // The entry page chose nothing the preview may change.
    Library().m_customIndex = 0;
    Library().m_useSmiles = 0;
    QSignalSpy clicked(Preview(), &CBuildPanelFragment3D::clicked);
    // The fragment is still drawn here and the press does hit a free valence; the cleared
    // selectors alone turn it into a plain click.
    Press(freeValence->m_position);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(AttachmentOfTarget(), before);
}

// A negative hit count must be treated like zero and not be used as a number of records to read.
TEST_F(CBuildPanelFragment3DTest, AFullSelectionBufferCountsAsAMiss)
{
    PickBuffer buffer{};
    EXPECT_EQ(CBuildPanelFragment3D::AttachmentLabel(buffer, -1), "");
    EXPECT_EQ(CBuildPanelFragment3D::AttachmentLabel(buffer, 0), "");
}
