/*
 * Drives the surfaces panel against a session that holds one document with one focus molecule. A
 * typical test puts surface records straight on the molecule's graphics list, calls Refresh so the
 * panel's rows follow the document, and then reads the list, buttons and check box back. Clicks
 * are mostly made by calling the panel's slots directly, after setting the check mark or current
 * row that the slot will read. A change made to the document behind the panel's back needs another
 * Refresh before the widgets are checked.
 */
#include "gui/surfaces/SurfacesPanel.h"

#include "GuiTestSupport.h"
#include "core/molecule/Molecule.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/surfaces/AddSurfacesDialog.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>

namespace {

// The 4 by 4 identity matrix, handed over as the placement of pending requests. No test reads it
// back.
constexpr double kPlacement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Members are built in declaration order before the constructor body runs, so the panel comes into
// being before this session is made global and before it has a document. That is why the tests
// call Refresh before they look at rows.
class CSurfacesPanelTest : public ::testing::Test
{
protected:
    CSurfacesPanelTest()
    {
        g_pSession = &m_session;
        m_pDocument = m_session.NewEmptyDocument();
        m_pFocus = m_pDocument->NewMolecule(-1, "", true);
    }
    // This body runs before the members are destroyed, so the panel and the session go down with
    // the global already null, and the next test never finds a pointer to a dead session.
    ~CSurfacesPanelTest() override { g_pSession = nullptr; }

    // A finished iso-surface of the request, on the focus molecule unless
    // another is named.
    void AddCompleted(const std::string& name, const std::string& request, float isoValue,
                      CMolecule* pMolecule = nullptr)
    {
        // The surface is filled in first because ownership moves into the graphics list at the
        // end; pSurface is empty after that.
        auto pSurface = std::make_unique<CIsoSurface>(name);
        pSurface->m_request = request;
        pSurface->m_isovalue = isoValue;
        // Status 1 is what the panel's third column reports as "Completed".
        pSurface->m_status = 1;
        pSurface->m_dataSource = kDataInMemory; // shows without a storage
        pSurface->m_display = true;
        (pMolecule != nullptr ? pMolecule : m_pFocus)->m_graphics.Add(std::move(pSurface));
    }
    void AddPending(const std::string& name, const std::string& request)
    {
        // AddRequest takes the request before the name, the reverse of this helper's own order.
        // Both are strings, so a swap would still compile.
        m_pFocus->m_graphics.AddRequest(request, name, kPlacement);
    }
    // topLevelItem gives null for a row outside the list, and Cell dereferences the result, so
    // tests assert the row count before reading cells.
    QTreeWidgetItem* Row(int row) const { return m_panel.List()->topLevelItem(row); }
    std::string Cell(int row, int column) const { return Row(row)->text(column).toStdString(); }

    // Declared first, so it is in place before the session and the panel are built and outlives
    // both.
    CConfigHomeGuard m_config;
    CQuorSession m_session;
    CQueuedAnswers m_answers;
    CQuorDoc* m_pDocument = nullptr;
    CMolecule* m_pFocus = nullptr;
    // It has no parent widget, so the fixture alone owns it. Being the last member it is destroyed
    // first, while the session still exists.
    CSurfacesPanel m_panel{nullptr};
};

TEST_F(CSurfacesPanelTest, ListsTheFocusMoleculesSurfacesInSixColumns)
{
    QTreeWidget& list = *m_panel.List();
    ASSERT_EQ(list.columnCount(), 6);
    const char* headers[] = {"Surface", "Property", "Status", "IsoValue", "Res.", "Label"};
    const int widths[] = {150, 100, 80, 90, 40, 80};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(list.headerItem()->text(c).toStdString(), headers[c]);
        EXPECT_EQ(list.columnWidth(c), widths[c]);
    }
    EXPECT_FALSE(list.header()->stretchLastSection());
    EXPECT_EQ(m_panel.windowTitle(), "Surfaces");
    EXPECT_EQ(m_panel.height(), 240);

    // The four records cover the ways a cell is derived. A potential is shown times 4.184 with its
    // unit, so -0.05 becomes -0.2092 kJ/mol, while a density stays 0.002 without one. A resolution
    // of 0.3750 reads "inter", "high" reads "HIGH", and a request that gives none reads "med". The
    // pending surface takes its 0.08 from VALUE= in the request.
    AddCompleted("Surface1", "SURFACE=potential PROPERTY=none RESOLUTION=0.3750", -0.05f);
    AddCompleted("Surface2", "SURFACE=DENSITY PROPERTY=POTENTIAL RESOLUTION=high", 0.002f);
    AddPending("Surface3", "SURFACE=DENSITY PROPERTY=NONE VALUE=0.08 dependent");
    AddPending("Slice1", "SLICE=PLANE PROPERTY=DENSITY dependent");
    // A finished but hidden surface must be checkable and unchecked, which sets it apart from the
    // pending rows, where no box is offered at all.
    m_pFocus->m_graphics.SurfaceAt(1)->m_display = false;
    m_panel.Refresh();

    ASSERT_EQ(list.topLevelItemCount(), 4);
    struct
    {
        const char* cells[6];
        bool checkable;
        Qt::CheckState state;
    } rows[] = {
        {{"potential", "none", "Completed", "-0.2092 kJ/mol (Fixed)", "inter", "Surface1"},
         true,
         Qt::Checked},
        {{"DENSITY", "POTENTIAL", "Completed", "0.002 (Fixed)", "HIGH", "Surface2"},
         true,
         Qt::Unchecked},
        // A dependent surface or slice is pending until its volume is computed.
        {{"DENSITY", "NONE", "Pending", "0.08", "med", "Surface3"}, false, Qt::Unchecked},
        {{"PLANE", "DENSITY", "Pending", "", "med", "Slice1"}, false, Qt::Unchecked},
    };
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(Cell(r, c), rows[r].cells[c]) << r << "," << c;
        EXPECT_EQ((Row(r)->flags() & Qt::ItemIsUserCheckable) != 0, rows[r].checkable) << r;
        EXPECT_EQ(Row(r)->checkState(0), rows[r].state) << r;
        // The user role carries the surface's index in the graphics list, here the same as the
        // row.
        EXPECT_EQ(Row(r)->data(0, Qt::UserRole).toInt(), r);
    }
}

TEST_F(CSurfacesPanelTest, RowsAreReusedInPlaceWhenTheListShrinks)
{
    for (int i = 1; i <= 5; ++i)
        AddPending("Surface" + std::to_string(i), "SURFACE=DENSITY");
    m_panel.Refresh();
    // Kept only to compare addresses later: equal pointers prove that the items were reused rather
    // than built anew.
    std::vector<QTreeWidgetItem*> before;
    for (int r = 0; r < 5; ++r)
        before.push_back(Row(r));
    // Row 1 lies below the new count of three, so it survives the shrinking and must still be
    // current afterwards.
    m_panel.List()->setCurrentItem(Row(1));

    // The replacements differ in name and status, so a stale cell would show up as an old label or
    // as "Pending".
    m_pFocus->m_graphics.Clear();
    for (int i = 1; i <= 3; ++i)
        AddCompleted("New" + std::to_string(i), "SURFACE=DENSITY", 0.1f);
    m_panel.Refresh();
    ASSERT_EQ(m_panel.List()->topLevelItemCount(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(Row(r), before[static_cast<size_t>(r)]);
        EXPECT_EQ(Cell(r, 5), "New" + std::to_string(r + 1));
        EXPECT_EQ(Cell(r, 2), "Completed");
    }
    EXPECT_EQ(m_panel.List()->currentItem(), before[1]);
    EXPECT_TRUE(m_panel.DeleteButton()->isEnabled());
}

TEST_F(CSurfacesPanelTest, CheckingARowShowsOrHidesItsSurface)
{
    AddCompleted("Surface1", "SURFACE=DENSITY", 0.1f);
    AddPending("Surface2", "SURFACE=DENSITY");
    m_panel.Refresh();
    // Setting the mark in code stands for the user's click on the box; the slot then compares the
    // mark with the surface's display state.
    Row(0)->setCheckState(0, Qt::Unchecked);
    m_panel.listItemClicked(Row(0), 0);
    EXPECT_FALSE(m_pFocus->m_graphics.IsDisplayedAt(0));
    // Other columns and an unchanged mark do nothing.
    Row(0)->setCheckState(0, Qt::Checked);
    m_panel.listItemClicked(Row(0), 3);
    EXPECT_FALSE(m_pFocus->m_graphics.IsDisplayedAt(0));
    m_panel.listItemClicked(Row(0), 0);
    EXPECT_TRUE(m_pFocus->m_graphics.IsDisplayedAt(0));
    m_panel.listItemClicked(Row(1), 0);
    EXPECT_FALSE(m_pFocus->m_graphics.IsDisplayedAt(1)); // pending: nothing to show yet
    // A null item must simply be tolerated.
    m_panel.listItemClicked(nullptr, 0);
}

TEST_F(CSurfacesPanelTest, DeletingTheLastRowSelectsTheOneAbove)
{
    AddCompleted("Surface1", "SURFACE=DENSITY", 0.1f);
    AddCompleted("Surface2", "SURFACE=DENSITY", 0.1f);
    m_panel.Refresh();
    // After the deletion index 1 no longer exists, so the selection has to move up to row 0.
    m_panel.List()->setCurrentItem(Row(1));
    ASSERT_TRUE(m_panel.DeleteButton()->isEnabled());
    m_panel.deleteClicked();
    ASSERT_EQ(m_panel.List()->topLevelItemCount(), 1);
    EXPECT_EQ(m_panel.List()->currentItem(), Row(0));
    ASSERT_EQ(m_pFocus->m_graphics.Count(), 1u);
    EXPECT_EQ(m_pFocus->m_graphics.GetNameAt(0), "Surface1");
    // No row is chosen again here: the second deletion relies on the selection that the first one
    // left behind.
    m_panel.deleteClicked();
    EXPECT_EQ(m_pFocus->m_graphics.Count(), 0u);
    EXPECT_EQ(m_panel.List()->topLevelItemCount(), 0);
    EXPECT_EQ(m_panel.List()->currentItem(), nullptr);
    EXPECT_FALSE(m_panel.DeleteButton()->isEnabled());
}

TEST_F(CSurfacesPanelTest, GlobalSurfacesHideAndDeleteTheSurfaceOfThatNameOnEveryMolecule)
{
    // The other molecule holds its surfaces in another order: the name, not
    // the row, says which one is meant.
    struct Case
    {
        int m_global;
        bool m_otherHidden;
        size_t m_otherCount;
    };
    // With the switch on, hiding Surface2 reaches index 0 of the other molecule and deleting
    // Surface1 removes its index 1, leaving one surface. With it off, both stay there and visible.
    const Case cases[] = {{1, true, 1u}, {0, false, 2u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_global);
        m_pFocus->m_graphics.Clear();
        // The last argument keeps the focus where it was, which the next line asserts, since the
        // panel lists the focus molecule.
        CMolecule* pOther = m_pDocument->NewMolecule(-1, "", false);
        ASSERT_EQ(m_pDocument->GetFocus(), m_pFocus);
        AddCompleted("Surface1", "SURFACE=DENSITY", 0.1f);
        AddCompleted("Surface2", "SURFACE=DENSITY", 0.2f);
        AddCompleted("Surface2", "SURFACE=DENSITY", 0.2f, pOther);
        AddCompleted("Surface1", "SURFACE=DENSITY", 0.1f, pOther);
        m_pDocument->m_globalSurf = c.m_global;
        m_panel.Refresh();

        Row(1)->setCheckState(0, Qt::Unchecked);
        m_panel.listItemClicked(Row(1), 0);
        EXPECT_FALSE(m_pFocus->m_graphics.IsDisplayedAt(1));
        EXPECT_TRUE(m_pFocus->m_graphics.IsDisplayedAt(0));
        EXPECT_EQ(pOther->m_graphics.IsDisplayedAt(0), !c.m_otherHidden);
        EXPECT_TRUE(pOther->m_graphics.IsDisplayedAt(1));

        m_panel.List()->setCurrentItem(Row(0));
        m_panel.deleteClicked();
        ASSERT_EQ(m_pFocus->m_graphics.Count(), 1u);
        EXPECT_EQ(m_pFocus->m_graphics.GetNameAt(0), "Surface2");
        ASSERT_EQ(pOther->m_graphics.Count(), c.m_otherCount);
        EXPECT_EQ(pOther->m_graphics.GetNameAt(0), "Surface2");
        // Each round makes its own second molecule, so this one, at index 1, has to go before the
        // next.
        m_pDocument->DeleteMolecule(1, false);
    }
}

TEST_F(CSurfacesPanelTest, ALockedDocumentShowsItsSurfacesButOffersNoChange)
{
    AddCompleted("Surface1", "SURFACE=DENSITY", 0.1f);
    m_pDocument->m_readOnly = 1;
    m_pDocument->m_globalSurf = 1;
    m_panel.Refresh();
    // With a row selected, a disabled delete button can only be due to the lock.
    m_panel.List()->setCurrentItem(Row(0));
    EXPECT_EQ(m_panel.List()->topLevelItemCount(), 1);
    EXPECT_FALSE(m_panel.AddButton()->isEnabled());
    EXPECT_FALSE(m_panel.DeleteButton()->isEnabled());
    EXPECT_FALSE(m_panel.GlobalCheckBox()->isEnabled());
    EXPECT_TRUE(m_panel.GlobalCheckBox()->isChecked());

    m_pDocument->m_readOnly = 0;
    // The row is not selected again, so the enabled delete button also shows that the selection
    // outlived the refresh.
    m_panel.Refresh();
    EXPECT_TRUE(m_panel.AddButton()->isEnabled());
    EXPECT_TRUE(m_panel.DeleteButton()->isEnabled());
    EXPECT_TRUE(m_panel.GlobalCheckBox()->isEnabled());
}

TEST_F(CSurfacesPanelTest, TheGlobalSwitchChangesTheDocumentOnlyWhenItDiffers)
{
    m_pDocument->m_globalSurf = 1;
    m_panel.Refresh();
    // Refresh sets the box from the document, and that must not count as an edit.
    EXPECT_EQ(m_pDocument->m_modified & 0x20u, 0u);
    m_panel.GlobalCheckBox()->setChecked(false);
    EXPECT_EQ(m_pDocument->m_globalSurf, 0);
    EXPECT_EQ(m_pDocument->m_modified & 0x20u, 0x20u);
    m_pDocument->m_modified = 0;
    // The state equals the document's 0, so the modified flags just cleared must stay clear.
    m_panel.globalStateChanged(0);
    EXPECT_EQ(m_pDocument->m_modified, 0u);
    // The argument is a Qt::CheckState number: 2 is Qt::Checked, 0 is Qt::Unchecked.
    m_panel.globalStateChanged(2);
    EXPECT_EQ(m_pDocument->m_globalSurf, 1);
}

TEST_F(CSurfacesPanelTest, AddRunsTheAddSurfacesDialogOfTheDocument)
{
    CQuorDoc* pSeen = nullptr;
    // The queued action runs on the dialog in place of a user and rejects it, so nothing is added.
    // A failed assertion leaves only the lambda, but pSeen then stays null and the last check
    // fails too.
    m_answers.QueueAction([&pSeen](QDialog& dialog) {
        auto* pAdd = dynamic_cast<CAddSurfacesDialog*>(&dialog);
        ASSERT_NE(pAdd, nullptr);
        pSeen = pAdd->GetDocument();
        dialog.reject();
    });
    m_panel.addClicked();
    EXPECT_EQ(pSeen, m_pDocument);
}

TEST_F(CSurfacesPanelTest, WithoutAFocusMoleculeEverythingIsOffAndEmpty)
{
    // The list is filled first, so that its emptiness later comes from losing the focus molecule.
    AddCompleted("Surface1", "SURFACE=DENSITY", 0.1f);
    m_panel.Refresh();
    m_pDocument->SetFocusMolecule(nullptr, false);
    m_panel.Refresh();
    EXPECT_EQ(m_panel.List()->topLevelItemCount(), 0);
    EXPECT_FALSE(m_panel.AddButton()->isEnabled());
    EXPECT_FALSE(m_panel.GlobalCheckBox()->isEnabled());
    EXPECT_FALSE(m_panel.GlobalCheckBox()->isChecked());
    // Shown and hidden are announced.
    int shown = 0;
    int hidden = 0;
    QObject::connect(&m_panel, &CSurfacesPanel::shown, [&shown] { ++shown; });
    QObject::connect(&m_panel, &CSurfacesPanel::hidden, [&hidden] { ++hidden; });
    m_panel.show();
    m_panel.hide();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 1);
}

} // namespace
