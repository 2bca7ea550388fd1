/*
 * Checks a list widget that shows and edits the substituents of a CSuperCenter. The tests attach a
 * set, act through the clipboard, selection, label edits or drops, and then compare the rows with
 * the names in the set, since every accepted change must reach both. Signals are counted to see
 * which actions are reported. Set and list are tied by a plain pointer, and rows are rebuilt by
 * Refill, so a set has to be attached before it can be shown.
 */
#include "gui/builderpanel/ContentList.h"

#include "../../core/builder/CustomDocument.h"
#include "GuiTestSupport.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/SuperCenter.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The clipboard format under which the list exchanges fragments. The tests use it to read what
// Copy wrote and to plant bytes of their own.
constexpr const char* kMoleculeListFormat = "Quorvat Molecule List R3";

// Presses the first button of every message box and keeps their texts.
class CAcknowledgeAll : public CModalAnswerer
{
public:
    // Registers itself and remembers the answerer that was there before; the destructor puts that
    // one back, so the object works for just its own scope.
    CAcknowledgeAll() : m_pPrevious(GetModalAnswerer()) { SetModalAnswerer(this); }
    ~CAcknowledgeAll() override { SetModalAnswerer(m_pPrevious); }
    CAcknowledgeAll(const CAcknowledgeAll&) = delete;
    CAcknowledgeAll& operator=(const CAcknowledgeAll&) = delete;

    void Answer(QDialog& dialog) override
    {
        auto* pBox = qobject_cast<QMessageBox*>(&dialog);
        // Any dialog other than a message box is a failure, and the assertion returns before the
        // null pointer is used.
        ASSERT_NE(pBox, nullptr);
        m_texts.push_back(pBox->text().toStdString());
        pBox->buttons().front()->click();
    }
    std::optional<QString> AnswerPath(const QString&) override
    {
        // No test here expects a file dialog, so being asked for a path is a failure; the empty
        // answer gives no path.
        ADD_FAILURE() << "unexpected file dialog";
        return std::nullopt;
    }

    std::vector<std::string> m_texts;

private:
    CModalAnswerer* m_pPrevious = nullptr;
};

// A carbon with a free valence first and `extra` more carbons in a chain.
std::unique_ptr<CFragment> Chain(const std::string& name, int extra)
{
    auto pFragment = std::make_unique<CFragment>();
    pFragment->m_name = name;
    pFragment->AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    pFragment->AddNamedAtom("H1", 1, 1, 1, -1.0, 0.0, 0.0);
    pFragment->AddLinkByIndex(0, 1, 1);
    for (int i = 0; i < extra; ++i) {
        pFragment->AddNamedAtom("C" + std::to_string(i + 2), 6, 4, 0, 1.5 * (i + 1), 0.0, 0.0);
        // The hydrogen occupies index 1, so the added carbons start at index 2. The first one is
        // linked to C1 at index 0, past the hydrogen; for i = 1 the link runs from 2 to 3, and so
        // on down the chain.
        pFragment->AddLinkByIndex(i == 0 ? 0 : i + 1, i + 2, 1);
    }
    return pFragment;
}

// A list whose drop handler the test calls: a drop sent through the
// application needs a drag in progress.
class CDropTarget : public CContentList
{
public:
    using CContentList::dropEvent;
};

class CContentListTest : public ::testing::Test
{
protected:
    // The clipboard is shared by the whole application, so it is emptied on both sides of every
    // test to keep copied data from leaking into the next one.
    CContentListTest() { QApplication::clipboard()->clear(); }
    ~CContentListTest() override { QApplication::clipboard()->clear(); }

    // A set of `names.size()` chains; an empty name leaves the fragment unnamed.
    static std::unique_ptr<CSuperCenter> Set(const std::vector<std::string>& names)
    {
        auto pSet = std::make_unique<CSuperCenter>("R1", "R", 0);
        for (size_t i = 0; i < names.size(); ++i)
            pSet->m_substituents.push_back(Chain(names[i], static_cast<int>(i)));
        return pSet;
    }
    // The list only points to the set, which the caller keeps alive. The flags are set before
    // Refill because the rows are made from them.
    static void Attach(CContentList& list, CSuperCenter* pSet, bool readOnly = false)
    {
        list.m_pSuperCenter = pSet;
        list.m_readOnly = readOnly;
        list.Refill();
    }
    static std::vector<std::string> Labels(const CContentList& list)
    {
        std::vector<std::string> labels;
        for (int i = 0; i < list.count(); ++i)
            labels.push_back(list.item(i)->text().toStdString());
        return labels;
    }
    static std::vector<std::string> Names(const CSuperCenter& set)
    {
        std::vector<std::string> names;
        for (int i = 0; i < set.Count(); ++i)
            names.push_back(set.GetSubstituent(i)->m_name);
        return names;
    }
    static void Select(CContentList& list, const std::vector<int>& rows)
    {
        list.clearSelection();
        for (const int r : rows)
            list.item(r)->setSelected(true);
    }
    static void SetClipboard(const QByteArray& bytes)
    {
        // Allocated with new because the clipboard takes ownership of it.
        auto* pData = new QMimeData;
        pData->setData(kMoleculeListFormat, bytes);
        QApplication::clipboard()->setMimeData(pData, QClipboard::Clipboard);
    }
    static void Drop(CDropTarget& list, const QStringList& paths)
    {
        // This one may live on the stack: the handler is called directly and is done with it on
        // return.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.push_back(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        list.dropEvent(&event);
    }

    CTempDir m_dir;
};

} // namespace

TEST_F(CContentListTest, RowsShowTheNameOrANumberedPlaceholder)
{
    auto pSet = Set({"", "", ""});
    CContentList list;
    Attach(list, pSet.get());
    EXPECT_EQ(Labels(list),
              (std::vector<std::string>{"<Fragment 0>", "<Fragment 1>", "<Fragment 2>"}));
    // Refilling a list that has rows makes the first one current, and CurrentFragment points into
    // the set itself.
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_EQ(list.CurrentFragment(), pSet->GetSubstituent(0));

    pSet->GetSubstituent(1)->m_name = "ethyl";
    list.Refill();
    EXPECT_EQ(Labels(list),
              (std::vector<std::string>{"<Fragment 0>", "ethyl", "<Fragment 2>"}));
    EXPECT_TRUE(pSet->GetSubstituent(0)->m_name.empty()); // a placeholder is not stored

    // Detaching the set is allowed: the list becomes empty and has no current fragment.
    list.m_pSuperCenter = nullptr;
    list.Refill();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.CurrentFragment(), nullptr);
}

TEST_F(CContentListTest, CopiedRowsPasteIntoAnotherListWithTheirNames)
{
    auto pSource = Set({"methyl", "ethyl", "propyl"});
    auto pTarget = Set({"first"});
    CContentList source;
    CContentList target;
    Attach(source, pSource.get());
    Attach(target, pTarget.get());
    // The fixture emptied the clipboard, so there is nothing to paste even though the list is
    // writable.
    EXPECT_FALSE(target.CanPaste());
    Select(source, {0, 2});
    source.Copy();
    ASSERT_TRUE(CContentList::ClipboardHasList());
    EXPECT_TRUE(target.CanPaste());

    // Without a current row the fragments go to the end, in the order of the source rows.
    target.setCurrentRow(-1);
    QSignalSpy pasted(&target, &CContentList::pastedItems);
    target.Paste();
    EXPECT_EQ(pasted.count(), 1);
    EXPECT_EQ(Names(*pTarget), (std::vector<std::string>{"first", "methyl", "propyl"}));
    EXPECT_EQ(Labels(target), Names(*pTarget));
    EXPECT_EQ(target.currentRow(), 0);
    // Equal atom counts show that the structure came along and not just the name: four atoms for
    // the third chain.
    EXPECT_EQ(pTarget->GetSubstituent(2)->m_atoms.size(), pSource->GetSubstituent(2)->m_atoms.size());
    EXPECT_EQ(Names(*pSource), (std::vector<std::string>{"methyl", "ethyl", "propyl"}));
}

TEST_F(CContentListTest, PasteWithoutASetAddsNothingButStillReports)
{
    auto pSource = Set({"methyl"});
    CContentList source;
    Attach(source, pSource.get());
    Select(source, {0});
    source.Copy();
    // This list never gets a set, so Paste has nowhere to put the fragment from the clipboard.
    CContentList detached;
    QSignalSpy pasted(&detached, &CContentList::pastedItems);
    detached.Paste();
    EXPECT_EQ(pasted.count(), 1);
    EXPECT_EQ(detached.count(), 0);
}

TEST_F(CContentListTest, DeletingSelectedRowsRemovesEachOnceInAnyOrder)
{
    // Both orders of selecting must give the same result. If row 1 were removed first and index 3
    // then used as it stands, "e" would go instead of "d", because the later rows move up by one.
    for (const std::vector<int>& order : {std::vector<int>{1, 3}, std::vector<int>{3, 1}}) {
        auto pSet = Set({"a", "b", "c", "d", "e"});
        CContentList list;
        Attach(list, pSet.get());
        Select(list, order);
        QSignalSpy deleted(&list, &CContentList::deletedItems);
        list.DeleteSelected();
        EXPECT_EQ(deleted.count(), 1);
        EXPECT_EQ(Names(*pSet), (std::vector<std::string>{"a", "c", "e"}));
        EXPECT_EQ(Labels(list), Names(*pSet));
    }
    auto pSet = Set({"a"});
    CContentList list;
    Attach(list, pSet.get());
    // Attaching may leave a row selected, so the selection is cleared to test a deletion with
    // nothing selected, which must not be reported.
    list.clearSelection();
    QSignalSpy deleted(&list, &CContentList::deletedItems);
    list.DeleteSelected();
    EXPECT_EQ(deleted.count(), 0);
    EXPECT_EQ(pSet->Count(), 1);
}

TEST_F(CContentListTest, AnEditedLabelNamesTheSubstituentAndAnEmptyOneIsRefused)
{
    auto pSet = Set({"methyl", ""});
    CContentList list;
    Attach(list, pSet.get());
    QSignalSpy edited(&list, &CContentList::editedItem);
    // Setting the text of an item counts as an edit, just as typing into the row does. An empty
    // label is replaced by the stored name and no signal is sent.
    list.item(0)->setText("");
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(list.item(0)->text().toStdString(), "methyl");
    EXPECT_EQ(pSet->GetSubstituent(0)->m_name, "methyl");

    list.item(1)->setText("isopropyl");
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(pSet->GetSubstituent(1)->m_name, "isopropyl");
}

TEST_F(CContentListTest, AReadOnlyListRefusesChangesButCopies)
{
    auto pSet = Set({"methyl", "ethyl"});
    CContentList list;
    Attach(list, pSet.get(), true);
    // Data of the right format is on the clipboard, so the refusal below comes from the read-only
    // state and not from an empty clipboard.
    SetClipboard(QByteArray("x"));
    EXPECT_FALSE(list.CanPaste());
    EXPECT_FALSE(list.CanDelete());
    for (int i = 0; i < list.count(); ++i)
        EXPECT_FALSE(list.item(i)->flags() & Qt::ItemIsEditable) << i;
    QSignalSpy edited(&list, &CContentList::editedItem);
    // Item flags stop only editing by the user, while a text set by code still arrives as a
    // change. The list must refuse that one as well.
    list.item(0)->setText("renamed");
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(pSet->GetSubstituent(0)->m_name, "methyl");

    Select(list, {1});
    // Copying does not change the set, so it stays allowed and replaces the planted bytes with a
    // real list.
    list.Copy();
    CContentList writable;
    auto pOther = Set({});
    Attach(writable, pOther.get());
    EXPECT_TRUE(writable.CanPaste());
    // The set is empty, so there is no row yet; the one checked below comes from the paste.
    EXPECT_TRUE(writable.item(0) == nullptr);
    writable.Paste();
    EXPECT_EQ(Names(*pOther), (std::vector<std::string>{"ethyl"}));
    EXPECT_TRUE(writable.item(0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(writable.CanDelete());
}

TEST_F(CContentListTest, TheAttachmentOfTheCurrentSubstituentMoves)
{
    auto pSet = std::make_unique<CSuperCenter>("R1", "R", 0);
    auto pFragment = std::make_unique<CFragment>();
    pFragment->AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    pFragment->AddNamedAtom("H1", 1, 1, 1, 1.0, 0.0, 0.0);
    pFragment->AddNamedAtom("H2", 1, 1, 1, -1.0, 0.0, 0.0);
    // Named links let the test address each free valence directly.
    pFragment->AddNamedLinkByIndex("H1C1", 0, 1, 1);
    pFragment->AddNamedLinkByIndex("H2C1", 0, 2, 1);
    pSet->m_substituents.push_back(std::move(pFragment));
    CContentList list;
    Attach(list, pSet.get());
    QSignalSpy cycled(&list, &CContentList::cycledAttachment);
    std::string attachment;
    list.cycleAttachment("H2C1");
    ASSERT_TRUE(pSet->GetSubstituent(0)->GetAttachmentName(attachment));
    EXPECT_EQ(attachment, "H2C1");
    EXPECT_EQ(cycled.count(), 1);
    // An empty name means the next free valence instead of a given one. After H2C1, the last, it
    // comes round to H1C1.
    list.cycleAttachment("");
    ASSERT_TRUE(pSet->GetSubstituent(0)->GetAttachmentName(attachment));
    EXPECT_EQ(attachment, "H1C1");
    EXPECT_EQ(cycled.count(), 2);
    // Set without a refill, so the list must check the flag at the time of the call. Neither the
    // attachment nor the signal count may change.
    list.m_readOnly = true;
    list.cycleAttachment("H2C1");
    ASSERT_TRUE(pSet->GetSubstituent(0)->GetAttachmentName(attachment));
    EXPECT_EQ(attachment, "H1C1");
    EXPECT_EQ(cycled.count(), 2);
}

TEST_F(CContentListTest, DroppedDocumentsAddTheirMoleculesInOrder)
{
    const std::string first = m_dir / "first.quorvat";
    const std::string second = m_dir / "second.quordir";
    // The second string of each entry is the name under which the molecule appears in the list.
    WriteCustomDocument(first, {{"A", "one", 0}, {"B", "two", 1}});
    WriteCustomDocument(second, {{"A", "three", 0}});
    const std::string text = m_dir / "notes.txt";
    std::ofstream(text) << "not a document\n";

    auto pSet = Set({"kept"});
    CDropTarget list;
    Attach(list, pSet.get(), true); // drops reach even a read-only list
    // A file that is not a document adds nothing and leaves the set as it was.
    Drop(list, {QString::fromStdString(text)});
    EXPECT_EQ(Names(*pSet), (std::vector<std::string>{"kept"}));
    // Files are read in the order dropped and molecules in their order within a file. The missing
    // file at the end does not undo those before it.
    Drop(list, {QString::fromStdString(first), QString::fromStdString(second),
                QString::fromStdString(m_dir / "missing.quorvat")});
    EXPECT_EQ(Names(*pSet), (std::vector<std::string>{"kept", "one", "two", "three"}));
    EXPECT_EQ(Labels(list), Names(*pSet));
}

TEST_F(CContentListTest, DamagedClipboardBytesAddNothingAndShowTheReadersMessage)
{
    auto pSource = Set({"methyl"});
    CContentList source;
    Attach(source, pSource.get());
    Select(source, {0});
    source.Copy();
    // A genuine copy is taken as the starting point, so that cutting it short is the only damage.
    const QByteArray whole =
        QApplication::clipboard()->mimeData(QClipboard::Clipboard)->data(kMoleculeListFormat);
    // With more than 40 bytes the half is longer than the 12-byte cut, so the loop tries two
    // different breaks.
    ASSERT_GT(whole.size(), 40);
    for (const QByteArray& bytes : {whole.left(whole.size() / 2), whole.left(12)}) {
        auto pSet = Set({});
        CContentList list;
        Attach(list, pSet.get());
        SetClipboard(bytes);
        // Has to be in place before Paste, because the reader's message box would otherwise wait
        // for a user.
        CAcknowledgeAll answers;
        list.Paste();
        // A list cut off in the middle must not leave part of its fragments in the set.
        EXPECT_EQ(pSet->Count(), 0) << bytes.size();
        EXPECT_FALSE(answers.m_texts.empty()) << bytes.size();
    }
}
