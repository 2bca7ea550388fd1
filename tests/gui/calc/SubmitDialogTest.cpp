/*
 * Checks a dialog that lists the configured hosts in a table and answers with the name of the
 * chosen one. The state they share is the program-wide host list: SetHosts must fill it before a
 * dialog is built, since the dialog takes its rows and its first selection from it. After
 * SelectedHost has been called, the tests look at the same list again, because the choice also
 * sets or clears its default host.
 */
#include "gui/calc/SubmitDialog.h"

#include "GuiTestSupport.h"
#include "gui/preferences/HostsPrefs.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The program-wide host list filled for one test and emptied after it.
class CSubmitDialogTest : public ::testing::Test
{
protected:
    ~CSubmitDialogTest() override { GetHostsPrefs().Clear(); }

    // Replaces the whole list, so it can be called repeatedly within a test. The index counts from
    // 0 in the order given, and is looked up only after the hosts are appended. Without one, the
    // default stays null, as set before the loop.
    void SetHosts(const std::vector<std::pair<std::string, std::string>>& hosts,
                  std::optional<int> current)
    {
        CHostsPrefs& list = GetHostsPrefs();
        list.Clear();
        list.SetDefault(nullptr);
        for (const auto& [name, protocol] : hosts)
            list.Append(std::make_unique<CHostPrefs>(name, protocol));
        if (current)
            list.SetDefault(list.GetHost(*current));
    }

    static int SelectedRow(const CSubmitDialog& dialog)
    {
        // A selected row yields one item for each of its cells, and they share the row number, so
        // the first is enough. The result is -1 when nothing is selected.
        const QList<QTableWidgetItem*> selected = dialog.HostsTable()->selectedItems();
        return selected.isEmpty() ? -1 : selected.first()->row();
    }
};

TEST_F(CSubmitDialogTest, TheTableShowsEachHostOnceWithItsProtocol)
{
    // An empty protocol is shown as "<local>" for localhost but stays empty for "bare". The two
    // localhost entries differ only in protocol and must both keep a row.
    SetHosts({{"localhost", ""}, {"localhost", "ssh/scp"}, {"node7", "ssh/scp"}, {"bare", ""}}, 2);
    CSubmitDialog dialog(nullptr);
    QTableWidget* pTable = dialog.HostsTable();
    ASSERT_EQ(pTable->rowCount(), 4);
    const std::vector<std::pair<QString, QString>> expected = {
        {"localhost", "<local>"}, {"localhost", "ssh/scp"}, {"node7", "ssh/scp"}, {"bare", ""}};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(pTable->item(row, 0)->text(), expected[row].first);
        EXPECT_EQ(pTable->item(row, 1)->text(), expected[row].second);
        // Comparing the full set of flags also rules out others, such as editing a cell.
        for (int column : {0, 1})
            EXPECT_EQ(pTable->item(row, column)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    EXPECT_TRUE(pTable->verticalHeader()->isHidden());
    EXPECT_EQ(pTable->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_EQ(pTable->horizontalHeader()->sectionResizeMode(1), QHeaderView::ResizeToContents);
    EXPECT_FALSE(pTable->isSortingEnabled());
    EXPECT_EQ(pTable->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(pTable->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(dialog.ButtonBox()->button(QDialogButtonBox::Ok)->text(), "Submit");
    // Qt's window types share bits, so a plain dialog would also give a nonzero result here. Only
    // equality with the whole value identifies a sheet.
    EXPECT_EQ(dialog.windowFlags() & Qt::Sheet, Qt::Sheet);
    EXPECT_EQ(SelectedRow(dialog), 2);
}

TEST_F(CSubmitDialogTest, TheChosenRowBecomesTheCurrentHost)
{
    struct CCase
    {
        const char* m_what;
        std::optional<int> m_current; // before the dialog
        int m_selectedFirst;          // the row selected when it opens
        int m_choose;                 // row then chosen, -1: none
        std::string m_answer;
        std::optional<int> m_currentAfter;
    };
    // The empty answer has two meanings, told apart by the default host. Choosing row 0, the local
    // host, gives "" and makes host 0 the default; clearing the selection gives "" and leaves no
    // default, even though host 1 was the default before.
    const std::vector<CCase> cases = {
        {"current kept", 1, 1, 1, "node7", 1},
        {"no current: the first", std::nullopt, 0, 0, "", 0},
        {"local host", 2, 2, 0, "", 0},
        {"another row", 0, 0, 2, "node8", 2},
        {"nothing chosen", 1, 1, -1, "", std::nullopt},
    };
    for (const CCase& item : cases) {
        SCOPED_TRACE(item.m_what);
        // The list is rebuilt for each case because the previous one may have changed the default.
        SetHosts({{"localhost", ""}, {"node7", "ssh/scp"}, {"node8", "ssh/scp"}}, item.m_current);
        CSubmitDialog dialog(nullptr);
        EXPECT_EQ(SelectedRow(dialog), item.m_selectedFirst);
        if (item.m_choose < 0)
            dialog.HostsTable()->clearSelection();
        else
            dialog.HostsTable()->selectRow(item.m_choose);
        EXPECT_EQ(dialog.SelectedHost(), item.m_answer);
        const CHostsPrefs& hosts = GetHostsPrefs();
        EXPECT_EQ(hosts.GetDefault(),
                  item.m_currentAfter ? hosts.GetHost(*item.m_currentAfter) : nullptr);
    }
}

TEST_F(CSubmitDialogTest, WithoutHostsTheTableIsEmptyAndNothingIsChosen)
{
    SetHosts({}, std::nullopt);
    CSubmitDialog dialog(nullptr);
    EXPECT_EQ(dialog.HostsTable()->rowCount(), 0);
    // The answer is the same empty string as for the local host, so the null default below is what
    // shows that nothing was chosen.
    EXPECT_EQ(dialog.SelectedHost(), "");
    EXPECT_EQ(GetHostsPrefs().GetDefault(), nullptr);
}

} // namespace
