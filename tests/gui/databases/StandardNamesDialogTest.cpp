// The standard-names popup over a name index the tests write: ethanol with
// three B3LYP/6-31G* structures (one also stored as a duplicate), one 3-21G
// and one without a method; methanol with a 3-21G structure only.
#include "gui/databases/StandardNamesDialog.h"

#include "../window/MainWindowFixture.h"
#include "NameIndexFixtures.h"
#include "core/sheet/Rules.h"
#include "core/storage/MsgStack.h"
#include "gui/common/NameDatabase.h"
#include "gui/document/QuorDoc.h"
#include "gui/view/GLWidget.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {
// One hartree is about 627.51 kcal/mol. The index stores hartrees while the dialog shows kcal/mol,
// so a structure 0.5 above the lowest is written as about -100 + 0.000797.
constexpr double kHartreePerKcal = 1.0 / 627.51;

// A database structure: the molecule's atoms moved by `shift` along x.
struct CStoredStructure
{
    std::string smiles;
    std::string method;
    double kcal;
    // Equal checksums mark a duplicate just within one method: 0x10 also occurs under 3-21G and
    // under the empty method, and those structures stay separate.
    uint32_t checksum;
    // Differs for each structure, so the position of the first atom tells which one was loaded.
    // Its negative is stored as E_HOMO for the same purpose.
    double shift;
};

const CStoredStructure kStructures[] = {
    {"CCO", "B3LYP/6-31G*", 0.0, 0x10, 0.0},
    {"CCO", "B3LYP/6-31G*", 0.5, 0x20, 1.0},
    {"CCO", "B3LYP/6-31G*", 2.0, 0x30, 2.0},
    {"CCO", "B3LYP/6-31G*", 0.0001, 0x10, 3.0}, // a duplicate of the first
    {"CCO", "3-21G", 1.0, 0x10, 4.0},
    {"CCO", "", 3.0, 0x10, 5.0},
    {"CO", "3-21G", 0.0, 0x40, 6.0},
};

double FirstX(const CMolecule& molecule)
{
    double p[3];
    molecule.GetAtomPosition(0, p);
    return p[0];
}

// Writes an index file and an entry file, loads the index and opens the dialog on it. The entry
// file is read later, when a structure is needed, which is why it can be removed in one test after
// loading.
class CStandardNamesDialogTest : public CMainWindowFixture
{
protected:
    CStandardNamesDialogTest()
    {
        WriteIndex();
        EXPECT_TRUE(LoadIndex(m_index, m_dir.Path()));
        m_pDialog = std::make_unique<CStandardNamesDialog>(nullptr, m_index);
    }
    ~CStandardNamesDialogTest() override
    {
        // The dialog was built on m_index, so it goes before the index is shut down.
        m_pDialog.reset();
        m_index.Shutdown();
    }

    // A void method of its own because ASSERT_ macros return from the function they stand in,
    // which a constructor doesn't allow. One pass writes each structure to the entry file and its
    // record to the index.
    void WriteIndex()
    {
        CStream entries;
        CStream index;
        ASSERT_TRUE(entries.OpenFile(EntryPath(), "w"));
        ASSERT_TRUE(index.OpenFile(m_dir / "std.qvindex", "w"));
        for (const CStoredStructure& s : kStructures) {
            auto pMolecule = MoleculeOf(s.smiles, "stored");
            std::vector<double> xyz;
            for (int a = 0; a < pMolecule->NumberOfAtoms(); ++a) {
                double p[3];
                pMolecule->GetAtomPosition(a, p);
                xyz.insert(xyz.end(), {p[0] + s.shift, p[1], p[2]});
            }
            pMolecule->SetCoordinates(xyz);
            double homo = -s.shift;
            pMolecule->m_properties.SetValues("E_HOMO", 1, 1, &homo);
            // The last word is not a known keyword; the replace test expects it to be dropped.
            pMolecule->m_geometry.m_calculations.SetKeywordLine("OPT B3LYP 6-31G* NOSUCHWORD");
            // The key comes from the molecule, so the six ethanol structures share one key and end
            // up as records of one entry.
            CIndexFileRecord record = RawRecord(KeyOf(*pMolecule), s.smiles);
            record.m_entryFile = "std";
            record.m_method = s.method;
            record.m_energyHartree = -100.0 + s.kcal * kHartreePerKcal;
            record.m_checksum = s.checksum;
            // Taken before the entry is written, because the record must point to the start of the
            // entry; afterwards the offset would be its end.
            record.m_offset = entries.GetOffset();
            uint16_t flags = 0;
            ASSERT_TRUE(pMolecule->WriteDatabaseEntry(entries, flags));
            ASSERT_TRUE(WriteRawIndexRecord(index, record));
        }
        ASSERT_TRUE(entries.CloseChecked());
        ASSERT_TRUE(index.CloseChecked());
    }

    std::string EntryPath() const { return m_dir / "std.qventry"; }

    const CIndexEntry* EntryOf(const std::string& smiles)
    {
        std::string name;
        return m_index.FindEntry(KeyOf(*MoleculeOf(smiles, "")), name);
    }

    // Texts of the children of an item, or of the method items if the parent is null.
    std::vector<std::string> Texts(const QTreeWidgetItem* pParent) const
    {
        std::vector<std::string> texts;
        const int count = pParent ? pParent->childCount() : m_pDialog->Tree()->topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            const QTreeWidgetItem* pItem =
                pParent ? pParent->child(i) : m_pDialog->Tree()->topLevelItem(i);
            texts.push_back(pItem->text(0).toStdString());
        }
        return texts;
    }

    QTreeWidgetItem* Method(int i) const { return m_pDialog->Tree()->topLevelItem(i); }

    CTempDir m_dir;
    CNameDatabase m_index;
    std::unique_ptr<CStandardNamesDialog> m_pDialog;
    CMolecule m_focus{"focus", "focus"};
};
} // namespace

TEST_F(CStandardNamesDialogTest, OneItemPerMethodWithItsConformers)
{
    for (int testMode : {0, 1}) {
        SCOPED_TRACE(testMode);
        GetPreferences().m_testMode = testMode;
        // Setting the entry that is already shown keeps the tree, so it is cleared first;
        // otherwise the second pass would still see the items built for the first test mode.
        m_pDialog->SetEntry(nullptr, nullptr);
        m_pDialog->SetEntry(&m_focus, EntryOf("CCO"));
        // The empty method is listed as "Pending" and comes first, followed by the others in
        // alphabetical order.
        EXPECT_EQ(Texts(nullptr), (std::vector<std::string>{"Pending", "3-21G", "B3LYP/6-31G*"}));
        // The lowest structure of a method is the method item itself, and just the others become
        // children, with energies relative to it. The duplicate, 0.0001 above the lowest, appears
        // as "Mergeable" in test mode and is left out otherwise.
        std::vector<std::string> conformers{"rel. Energy: 0.500000", "rel. Energy: 2.000000"};
        if (testMode != 0)
            conformers.insert(conformers.begin(), "Mergeable");
        EXPECT_EQ(Texts(Method(2)), conformers);
        EXPECT_TRUE(Texts(Method(0)).empty());
        // The first method is current, checked and shown.
        EXPECT_EQ(m_pDialog->Tree()->currentItem(), Method(0));
        EXPECT_EQ(Method(0)->checkState(0), Qt::Checked);
        EXPECT_EQ(m_pDialog->Tree()->headerItem()->text(0), "CCO");
        // The structure without a method was written with a shift of 5.
        EXPECT_DOUBLE_EQ(FirstX(m_pDialog->Preview()->PreviewMolecule()),
                         FirstX(*MoleculeOf("CCO", "")) + 5.0);
        EXPECT_TRUE(m_pDialog->ReplaceButton()->isEnabled());
    }
}

TEST_F(CStandardNamesDialogTest, TheSameEntryKeepsTheCurrentItemAnotherShowsItsFirstMethod)
{
    m_pDialog->SetEntry(&m_focus, EntryOf("CCO"));
    // The child at 2.0 kcal/mol; the method item and the child at 0.5 come before it.
    QTreeWidgetItem* pSecond = Method(2)->child(1);
    m_pDialog->Tree()->setCurrentItem(pSecond);
    EXPECT_EQ(Method(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(pSecond->checkState(0), Qt::Checked);
    m_pDialog->SetEntry(&m_focus, EntryOf("CCO"));
    EXPECT_EQ(m_pDialog->Tree()->currentItem(), pSecond);
    // Collapsing the method brings its first structure back.
    Method(2)->setExpanded(true);
    Method(2)->setExpanded(false);
    EXPECT_EQ(m_pDialog->Tree()->currentItem(), Method(2));

    m_pDialog->SetEntry(&m_focus, EntryOf("CO"));
    EXPECT_EQ(Texts(nullptr), std::vector<std::string>{"3-21G"});
    EXPECT_EQ(m_pDialog->Tree()->currentItem(), Method(0));
    m_pDialog->SetEntry(nullptr, nullptr);
    EXPECT_EQ(m_pDialog->Tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(m_pDialog->ReplaceButton()->isEnabled());
    EXPECT_EQ(m_pDialog->windowTitle(), " ");
    // A reload makes the same entry new again.
    m_pDialog->SetEntry(&m_focus, EntryOf("CO"));
    // Without this, setting the same entry would count as no change and leave the old items in
    // place, even though a reload may have replaced the records behind them.
    m_pDialog->ForgetEntry();
    EXPECT_EQ(m_pDialog->Entry(), nullptr);
    m_pDialog->SetEntry(&m_focus, EntryOf("CO"));
    EXPECT_EQ(m_pDialog->Tree()->topLevelItemCount(), 1);
}

TEST_F(CStandardNamesDialogTest, TumblingTurnsAboutYAndStopsWhenHiddenOrAfterItsTicks)
{
    m_pDialog->SetEntry(&m_focus, EntryOf("CCO"));
    m_pDialog->show();
    EXPECT_FALSE(m_pDialog->IsTumbling());
    // Showing the dialog doesn't start the motion by itself; it takes both a visible dialog and a
    // checked box.
    m_pDialog->TumbleBox()->setChecked(true);
    EXPECT_TRUE(m_pDialog->IsTumbling());

    CMolecule& preview = m_pDialog->Preview()->PreviewMolecule();
    // A copy, whereas `after` below refers to the live matrix that the tick changes.
    const CMolecule::Matrix before = preview.m_rotation;
    m_pDialog->tumbleTimeout();
    const CMolecule::Matrix& after = preview.m_rotation;
    // after = turn . before: the turn is after . before^T (3 x 3, column-major).
    double turn[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            turn[r][c] = 0;
            for (int k = 0; k < 3; ++k)
                turn[r][c] += after[4 * k + r] * before[4 * k + c];
        }
    EXPECT_NEAR(turn[1][1], 1.0, 1e-12);
    // The trace of a rotation is 1 + 2 cos(angle), which fixes the size of the turn at 0.06
    // radians but not its sense. Element (0, 2), about +0.05996, settles the direction.
    EXPECT_NEAR(turn[0][0] + turn[1][1] + turn[2][2], 1 + 2 * std::cos(0.06), 1e-12);
    EXPECT_NEAR(turn[0][2], -std::sin(-0.06), 1e-12);

    m_pDialog->hide();
    EXPECT_FALSE(m_pDialog->IsTumbling());
    m_pDialog->show();
    // Hiding stops the motion but leaves the box checked, so showing the dialog takes it up again;
    // with the box cleared it stays still.
    EXPECT_TRUE(m_pDialog->IsTumbling());
    m_pDialog->TumbleBox()->setChecked(false);
    m_pDialog->hide();
    m_pDialog->show();
    EXPECT_FALSE(m_pDialog->IsTumbling());

    m_pDialog->TumbleBox()->setChecked(true);
    // Hidden, so that the timer adds no ticks of its own and the direct calls are the whole count.
    // The tick made earlier no longer counts: the box is still checked after kMaxTumbleTicks calls
    // and clears on the next.
    m_pDialog->hide();
    for (int tick = 0; tick < CStandardNamesDialog::kMaxTumbleTicks; ++tick)
        m_pDialog->tumbleTimeout();
    EXPECT_TRUE(m_pDialog->TumbleBox()->isChecked());
    m_pDialog->tumbleTimeout();
    EXPECT_FALSE(m_pDialog->TumbleBox()->isChecked());
}

TEST_F(CStandardNamesDialogTest, ReplaceKeepsNameCellsAndModeAndTakesTheDatabaseStructure)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pMine = pDocument->NewMolecule(-1, "mine", true);
    // Written from the oxygen end, so atom 0 is an oxygen here but a carbon in the database. The
    // check of the first atom below thus also shows that the atom order comes from the database.
    ASSERT_EQ(pMine->ReadSmiles("OCC", ""), "");
    pMine->SetPath("mine");
    (void)pMine->m_rules.SetOrRemoveRule("Note", "=7");
    pMine->SetMode(static_cast<uint32_t>(MODE_VIEW), 0);
    m_pDialog->SetEntry(pMine, EntryOf("CCO"));
    m_pDialog->Tree()->setCurrentItem(Method(2)->child(1)); // 2.0 kcal/mol
    m_pDialog->ReplaceButton()->click();

    EXPECT_EQ(pMine->GetPath(), "mine");
    ASSERT_NE(pMine->m_rules.FindRule("Note"), nullptr);
    EXPECT_STREQ(pMine->m_rules.FindRule("Note"), "=7");
    EXPECT_EQ(pMine->GetMode(), MODE_VIEW);
    EXPECT_DOUBLE_EQ(FirstX(*pMine), FirstX(*MoleculeOf("CCO", "")) + 2.0);
    int32_t rows = 0;
    int32_t cols = 0;
    const std::vector<double>* pHomo = pMine->m_properties.GetValues("E_HOMO", rows, cols);
    ASSERT_NE(pHomo, nullptr);
    // E_HOMO was stored as the negative shift, so -2 confirms that the properties come from the
    // same structure as the coordinates.
    EXPECT_EQ(*pHomo, std::vector<double>{-2.0});
    // The unknown word is gone, and the known ones are set between single spaces, including one at
    // each end.
    EXPECT_EQ(pMine->m_geometry.m_calculations.KeywordLine(), " OPT B3LYP 6-31G* ");
}

TEST_F(CStandardNamesDialogTest, AnEntryFileThatCannotBeReadLeavesTheMoleculeAsItWas)
{
    CMolecule mine("mine", "mine");
    ASSERT_EQ(mine.ReadSmiles("OCC", ""), "");
    const double x = FirstX(mine);
    std::string name;
    const CIndexEntry* pEntry = EntryOf("CCO");
    // Borrows the records from the entry, which keeps owning them, so the list is valid only as
    // long as the index. It is sorted first because ReplaceMolecule takes a position in the list.
    CIndexRecordList records;
    for (const auto& pRecord : pEntry->Records())
        records.push_back(pRecord.get());
    SortRecords(records);
    // The index is already in memory, so the lookup still works and the failure comes when the
    // structure itself is read.
    std::filesystem::remove(EntryPath());
    CMsgStack messages;
    EXPECT_FALSE(CStandardNamesDialog::ReplaceMolecule(mine, m_index, records, 1, messages));
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "Unable to open database entry file: " + EntryPath());
    // Atoms, coordinates and name are checked because a failed read must not leave the molecule
    // half replaced.
    ASSERT_EQ(mine.NumberOfAtoms(), 9);
    EXPECT_DOUBLE_EQ(FirstX(mine), x);
    EXPECT_EQ(mine.GetPath(), "mine");
}

TEST_F(CStandardNamesDialogTest, ReplaceAllSkipsMoleculesWithoutTheMethod)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pEthanol = pDocument->NewMolecule(-1, "e1", true);
    ASSERT_EQ(pEthanol->ReadSmiles("CCO", ""), "");
    CMolecule* pMethanol = pDocument->NewMolecule(-1, "m1", false);
    ASSERT_EQ(pMethanol->ReadSmiles("CO", ""), "");
    const double ethanolX = FirstX(*pEthanol);
    const double methanolX = FirstX(*pMethanol);
    m_pDialog->SetEntry(pEthanol, EntryOf("CCO"));
    m_pDialog->Tree()->setCurrentItem(Method(2)); // B3LYP/6-31G*, which methanol lacks
    {
        // The inner block ends this set of answers before the next one is set up for the second
        // click.
        CQueuedAnswers answers;
        answers.Queue("Cancel");
        m_pDialog->ReplaceAllButton()->click();
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_text,
                  "Replace ALL molecules in the current document with database structures?\n");
    }
    EXPECT_DOUBLE_EQ(FirstX(*pEthanol), ethanolX);
    CQueuedAnswers answers;
    answers.Queue("OK");
    m_pDialog->ReplaceAllButton()->click();
    // The method item stands for the structure with shift 0, so the coordinates equal those of a
    // freshly read ethanol.
    EXPECT_DOUBLE_EQ(FirstX(*pEthanol), FirstX(*MoleculeOf("CCO", "")));
    EXPECT_EQ(pEthanol->GetPath(), "e1");
    // Methanol has a 3-21G structure but none for the chosen method; it is passed over and gets no
    // substitute from another method.
    EXPECT_DOUBLE_EQ(FirstX(*pMethanol), methanolX);
    EXPECT_TRUE(pDocument->m_changed);
}
