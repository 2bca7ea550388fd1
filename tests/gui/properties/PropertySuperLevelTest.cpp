// The substituent page, shown by the panel for one picked attachment point
// holding three substituents, and its 3-D preview driven by synthetic presses
// on a virtual display: the list and the preview, free-valence clicks, other
// clicks and misses, a read-only list, deletion and the colour editor.
#include "gui/properties/PropertySuperLevel.h"

#include "../../core/builder/CustomDocument.h"
#include "PropertyTestSupport.h"
#include "core/model/SuperCenter.h"
#include "core/model/ToolModes.h"
#include "gui/builderpanel/ContentList.h"
#include "gui/properties/PropertySuperLevelFragment3D.h"

#include <QBoxLayout>
#include <QTest>

#include <optional>

namespace {

// MarkedEdited looks for this bit in the focus molecule's change flags.
constexpr uint32_t kGroupEntityChange = 0x2000000;
constexpr uint32_t kPreviewStyle = 0x400000;

// A main window whose colour editor is open, remembering what it was told and
// what the preview showed at that moment.
class CColorPanelWindow : public CPanelWindow
{
public:
    bool IsColorPanelVisible() const override { return true; }
    // Targets are kept in call order, so a test can compare the whole list and notice an extra
    // call as well as a wrong one.
    void UpdateColorPanel(int target) override { m_targets.push_back(target); }
    std::vector<int> m_targets;
};

// A pixel of the preview, in the widget's own coordinates, with the free-valence label picked
// there. The label stays empty over the background and over parts that have no label.
struct CPickPoint
{
    QPoint m_position;
    std::string m_label;
};

// The fixture keeps the centre alive in the focus molecule and reaches it through a plain pointer.
// Tests compare the attachment stored in the centre with the one in the preview's molecule,
// because a click has to reach both.
class CPropertySuperLevelTest : public CPropertyPanelFixture
{
protected:
    CPropertySuperLevelTest()
    {
        Document({kWaterXyz});
        auto pCenter = std::make_unique<CSuperCenter>("R1", "R", 0);
        const char* const names[] = {"first", "second", "third"};
        for (const char* name : names) {
            auto pFragment = std::make_unique<CFragment>();
            BuildMethyl(*pFragment, 3, false);
            pFragment->m_name = name;
            pCenter->m_substituents.push_back(std::move(pFragment));
        }
        // The pointer is taken before the move on the next line empties pCenter. From then on the
        // molecule owns the centre.
        m_pCenter = pCenter.get();
        Focus().m_geometry.m_metas.push_back(std::move(pCenter));
        m_panel.resize(600, 400);
        m_panel.show();
        // The page and its preview must be on screen before a test picks or presses, hence a wait
        // here for the panel and another for the preview once the pick has brought up its page.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_panel));
        Pick({m_pCenter});
        EXPECT_EQ(CurrentPage(), &Page());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Preview()));
        // Building and picking may leave change flags behind. Clearing them last lets MarkedEdited
        // report just what the test itself causes.
        Focus().ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    }

    CPropertySuperLevel& Page()
    {
        return *static_cast<CPropertySuperLevel*>(m_panel.Page(PropertyPage::Super));
    }
    CPropertySuperLevelFragment3D* Preview() { return Page().Preview(); }
    CMolecule& Shown() { return Preview()->PreviewMolecule(); }
    static std::string Attachment(const CFragment& fragment)
    {
        std::string name;
        return fragment.GetAttachmentName(name) ? name : std::string("(none)");
    }
    std::string StoredAttachment() { return Attachment(*m_pCenter->GetSubstituent(0)); }
    std::string ShownAttachment() { return Attachment(Shown().m_geometry); }
    bool MarkedEdited() { return (Focus().GetModified() & kGroupEntityChange) != 0; }

    // The first point of the preview (every second pixel) whose pick has
    // hits and a label as wished, and a label other than avoid when given; a
    // miss is wished with hits 0.
    std::optional<CPickPoint> FindPoint(bool wantHits, bool wantLabel, const std::string& avoid)
    {
        // SelectAt is called here directly and not from a paint or mouse event, so the GL context
        // has to be made current by hand.
        Preview()->makeCurrent();
        PickBuffer buffer{};
        for (int y = 1; y < Preview()->height(); y += 2)
            for (int x = 1; x < Preview()->width(); x += 2) {
                const int hits = Preview()->SelectAt(QPoint(x, y), 0, buffer);
                const std::string label = CGLWidget::AttachmentLabel(buffer, hits);
                // Both wishes must match exactly: true and false finds a part without a label,
                // such as an atom, while false and false finds the background. An empty avoid
                // switches the last condition off.
                if ((hits > 0) == wantHits && !label.empty() == wantLabel &&
                    (avoid.empty() || label != avoid))
                    return CPickPoint{QPoint(x, y), label};
            }
        return std::nullopt;
    }
    void Press(QPoint position)
    {
        // The position is passed on unchanged from FindPoint, so the press lands on the very pixel
        // whose pick was examined.
        QTest::mousePress(Preview(), Qt::LeftButton, Qt::NoModifier, position);
        QTest::mouseRelease(Preview(), Qt::LeftButton, Qt::NoModifier, position);
    }

    CSuperCenter* m_pCenter = nullptr;
};

TEST_F(CPropertySuperLevelTest, TheListShowsEverySubstituentAndThePreviewTheFirst)
{
    CContentList* pList = Page().List();
    ASSERT_EQ(pList->count(), 3);
    EXPECT_EQ(pList->item(0)->text().toStdString(), "first");
    EXPECT_EQ(pList->currentRow(), 0);
    // Five atoms is what one untouched substituent holds.
    EXPECT_EQ(Shown().m_geometry.m_atoms.size(), 5u);
    EXPECT_EQ(Shown().GetMode(), MODE_VIEW);
    EXPECT_NE(Shown().TestModelBits(kPreviewStyle, 0), 0u);
    EXPECT_EQ(Preview()->sizeHint(), QSize(240, 180));
    // The cast gives null for a layout that is not a box, and stretch factors can be read from a
    // box alone. Equal factors share the spare room evenly between list and preview.
    auto* pLayout = qobject_cast<QBoxLayout*>(Page().layout());
    ASSERT_NE(pLayout, nullptr);
    EXPECT_EQ(pLayout->stretch(0), 10);
    EXPECT_EQ(pLayout->stretch(1), 10);
    EXPECT_EQ(m_panel.Preview(), Preview());

    // Choosing another row shows that substituent.
    m_pCenter->GetSubstituent(2)->AddAtom(8, 2, 0, 2, 2, 2);
    pList->setCurrentRow(2);
    // The third substituent alone was given an extra atom, 5 + 1 = 6, so this count proves that
    // the preview changed rows.
    EXPECT_EQ(Shown().m_geometry.m_atoms.size(), 6u);
}

TEST_F(CPropertySuperLevelTest, AFreeValenceClickedBecomesTheAttachment)
{
    // The current attachment is excluded from the search, since pressing it could not show a
    // change.
    const std::string before = StoredAttachment();
    const std::optional<CPickPoint> point = FindPoint(true, true, before);
    ASSERT_TRUE(point) << "no other free valence in the preview";
    Press(point->m_position);
    EXPECT_EQ(StoredAttachment(), point->m_label);
    EXPECT_EQ(ShownAttachment(), point->m_label);
    EXPECT_TRUE(MarkedEdited());
}

TEST_F(CPropertySuperLevelTest, AnotherPartMovesOnAndTheBackgroundDoesNothing)
{
    // Both points are looked up before the first press, while the preview is still in its starting
    // state.
    const std::optional<CPickPoint> atom = FindPoint(true, false, "");
    const std::optional<CPickPoint> miss = FindPoint(false, false, "");
    ASSERT_TRUE(atom && miss);
    const std::string before = StoredAttachment();
    Press(atom->m_position);
    const std::string after = StoredAttachment();
    // The test asks for some other free valence and does not say which one comes next.
    EXPECT_NE(after, before);
    EXPECT_NE(after, "(none)");
    EXPECT_EQ(ShownAttachment(), after);

    // The first press has marked the molecule, so the flags are cleared to let the check below
    // speak for the miss alone.
    Focus().ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    Press(miss->m_position);
    EXPECT_EQ(StoredAttachment(), after);
    EXPECT_EQ(ShownAttachment(), after);
    EXPECT_FALSE(MarkedEdited());
}

TEST_F(CPropertySuperLevelTest, AReadOnlyListIgnoresClicks)
{
    // One point would choose a free valence and the other would move the attachment on, so both
    // ways of changing it are tried.
    const std::optional<CPickPoint> point = FindPoint(true, true, StoredAttachment());
    const std::optional<CPickPoint> atom = FindPoint(true, false, "");
    ASSERT_TRUE(point && atom);
    Page().List()->m_readOnly = true;
    const std::string before = StoredAttachment();
    Press(point->m_position);
    Press(atom->m_position);
    EXPECT_EQ(StoredAttachment(), before);
    EXPECT_EQ(ShownAttachment(), before);
    EXPECT_FALSE(MarkedEdited());
}

TEST_F(CPropertySuperLevelTest, DeletingTheLastSubstituentEmptiesThePreview)
{
    CContentList* pList = Page().List();
    // The three substituents go in a single deletion, which must empty the centre, the list and
    // the preview together.
    pList->selectAll();
    pList->DeleteSelected();
    EXPECT_EQ(m_pCenter->Count(), 0);
    EXPECT_EQ(pList->count(), 0);
    EXPECT_TRUE(Shown().m_geometry.m_atoms.empty());
    EXPECT_TRUE(MarkedEdited());
    // A press on the empty preview changes nothing and touches nothing gone.
    Press(QPoint(Preview()->width() / 2, Preview()->height() / 2));
    EXPECT_EQ(m_pCenter->Count(), 0);
}

TEST_F(CPropertySuperLevelTest, WithTheColourEditorOpenAPressRetargetsItFirst)
{
    CColorPanelWindow window;
    window.m_pPanel = &m_panel;
    CQuorSession::SetMainWindow(&window);
    // A background point is used to show that retargeting does not depend on hitting something.
    const std::optional<CPickPoint> miss = FindPoint(false, false, "");
    ASSERT_TRUE(miss);
    Press(miss->m_position);
    EXPECT_EQ(window.m_targets, std::vector<int>({0x20000000}));
    // The window above is local to this test, so the session is pointed back at the fixture's
    // window.
    CQuorSession::SetMainWindow(&m_window);
}

TEST_F(CPropertySuperLevelTest, AnotherPickKeepsThePage)
{
    Focus().SetPicks({Focus().m_geometry.m_atoms[0].get()});
    // The page is updated directly after the pick has moved to an atom. It must keep its list and
    // its centre and not clear them.
    Page().Update();
    EXPECT_EQ(Page().List()->count(), 3);
    EXPECT_EQ(Page().List()->m_pSuperCenter, m_pCenter);
}

} // namespace
