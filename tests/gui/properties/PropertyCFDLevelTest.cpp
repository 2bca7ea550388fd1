// The pharmacophore-feature page, shown by the panel for one picked feature or
// feature group: kinds to boxes and boxes to kinds, typed kind words,
// precisions and group numbers to stored ones, test mode and the document's
// global switch.
#include "gui/properties/PropertyCFDLevel.h"

#include "PropertyTestSupport.h"
#include "core/model/CFD.h"
#include "core/model/CFDGroup.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

namespace {

// Tests the feature page with features added to a water molecule, following edits from the
// controls into the kind word, radius, group number and document flags, and back into the
// displayed text. Feature and Group append an object and hand it to Show, which picks it, zeroes
// the document's modified word and notes the update counter. Refreshed and MarkedModified
// therefore speak only of what happened after the latest Show. Features pile up within a test, and
// the newest one is the picked one.
constexpr uint32_t kCFDModified = 0x400000u;

class CPropertyCFDLevelTest : public CPropertyPanelFixture
{
protected:
    CPropertyCFDLevelTest()
    {
        // Needed for the isVisible checks on the test mode controls, which would be false for any
        // widget in a hidden window.
        m_panel.show();
        Document({kWaterXyz});
    }
    // The preferences outlive the test, so the mode is put back even when a check has failed.
    ~CPropertyCFDLevelTest() override { GetPreferences().m_testMode = m_savedTestMode; }

    CPropertyCFDLevel& Page()
    {
        return *static_cast<CPropertyCFDLevel*>(m_panel.Page(PropertyPage::CFD));
    }
    CQuorDoc& Doc() { return *CQuorSession::CurrentDocument(); }
    // A feature of the kind and radius, picked and shown.
    CCFD& Feature(uint32_t kind, double radius = 1.0)
    {
        auto& metas = Focus().m_geometry.m_metas;
        // The list holds pointers, so a reference returned for an earlier feature stays valid when
        // the list grows.
        metas.push_back(std::make_unique<CCFD>("cfd1", kind, nullptr, 3, radius, 0, 5, 5));
        return Show(*metas.back());
    }
    CCFD& Group(uint32_t kind)
    {
        auto& metas = Focus().m_geometry.m_metas;
        // The 7 is the group number that the tests treat as unchanged, and the label is the text
        // shown in test mode.
        metas.push_back(std::make_unique<CCFDGroup>("grp1", kind, "ring label", 7));
        return Show(*metas.back());
    }
    CCFD& Show(CMeta& meta)
    {
        // A cast to a reference throws if the object is not a feature. Groups pass it too, as they
        // derive from CCFD.
        auto& feature = dynamic_cast<CCFD&>(meta);
        Pick({&feature});
        EXPECT_EQ(CurrentPage(), &Page());
        // Must follow the pick, or traces of showing the page would be taken for those of an edit.
        Doc().m_modified = 0;
        m_updates = m_window.m_mainWindowUpdates;
        return feature;
    }
    bool Refreshed() const { return m_window.m_mainWindowUpdates > m_updates; }
    bool MarkedModified() { return (Doc().m_modified & kCFDModified) != 0; }
    // setText does not emit editingFinished, so the end of typing is signalled by hand.
    static void Type(QLineEdit* pEdit, const QString& text)
    {
        pEdit->setText(text);
        emit pEdit->editingFinished();
    }
    static void Click(QCheckBox* pCheck) { pCheck->click(); }
    std::vector<bool> Checked()
    {
        CPropertyCFDLevel& page = Page();
        // The order has to match the columns of the case table in KindWordsToCheckedBoxes.
        return {page.m_pHBACheck->isChecked(),           page.m_pHBDCheck->isChecked(),
                page.m_pPlusIonizableCheck->isChecked(), page.m_pMinusIonizableCheck->isChecked(),
                page.m_pHydrophobeCheck->isChecked(),    page.m_pAromaticCheck->isChecked(),
                page.m_pExcludedVolumeCheck->isChecked()};
    }

    // Initialized before the constructor body runs, so it holds the mode from before the test.
    int32_t m_savedTestMode = GetPreferences().m_testMode;
    int m_updates = 0;
};

TEST_F(CPropertyCFDLevelTest, KindWordsToCheckedBoxes)
{
    struct Case
    {
        uint32_t m_kind;
        std::vector<bool> m_checked; // HBA HBD +Ion -Ion Hphobe Arom ExclVol
    };
    // A box is checked when any bit of its group is set: 0x100 and 0x8000 both check the
    // hydrophobe box, whose group is 0xFF00. 0x80050000 holds 0x40000 and 0x10000 and so checks
    // two boxes. The top bit alone checks none.
    const Case cases[] = {
        {0x80000001u, {true, false, false, false, false, false, false}},
        {0x80000011u, {true, true, false, false, false, false, false}},
        {0x80000100u, {false, false, false, false, true, false, false}},
        {0x80008000u, {false, false, false, false, true, false, false}},
        {0x80050000u, {false, false, true, false, false, true, false}},
        {0x80080000u, {false, false, false, true, false, false, false}},
        {0xC0000000u, {false, false, false, false, false, false, true}},
        {0x80000000u, {false, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.m_kind);
        const CCFD& feature = Feature(c.m_kind);
        EXPECT_EQ(Checked(), c.m_checked);
        EXPECT_EQ(Page().m_pTypeMaskLineEdit->text(), QString::asprintf("0x%08x", c.m_kind));
        // Showing a feature writes nothing into it.
        EXPECT_EQ(feature.m_kind, c.m_kind);
        EXPECT_FALSE(Refreshed());
        EXPECT_EQ(Doc().m_modified, 0u);
    }
}

TEST_F(CPropertyCFDLevelTest, BoxesSetAndClearTheirWholeBitGroup)
{
    CCFD& feature = Feature(0x80000100u);
    EXPECT_TRUE(Page().m_pHydrophobeCheck->isChecked());
    // The feature starts with one bit of the group, 0x100. Unchecking clears the group and
    // checking sets all eight bits, so two clicks give 0x8000FF00 and not the word it started
    // with.
    Click(Page().m_pHydrophobeCheck);
    EXPECT_EQ(feature.m_kind, 0x80000000u);
    EXPECT_TRUE(Refreshed());
    EXPECT_TRUE(MarkedModified());
    Click(Page().m_pHydrophobeCheck);
    EXPECT_EQ(feature.m_kind, 0x8000FF00u);
    // Clearing a box of a word without the valid bit sets that bit too.
    CCFD& unmarked = Feature(0x11u);
    Click(Page().m_pHBACheck);
    // 0x11 loses bit 0x1, which leaves 0x10, and the valid bit is added.
    EXPECT_EQ(unmarked.m_kind, 0x80000010u);

    struct Case
    {
        // A pointer to member lets the table name a box without a page; it is applied to the
        // current page at each click.
        QCheckBox* Ui::PropertyCFDLevel::*m_check;
        uint32_t m_bits;
    };
    const Case cases[] = {
        {&Ui::PropertyCFDLevel::m_pHBACheck, 0x1u},
        {&Ui::PropertyCFDLevel::m_pHBDCheck, 0x10u},
        {&Ui::PropertyCFDLevel::m_pPlusIonizableCheck, 0x40000u},
        {&Ui::PropertyCFDLevel::m_pMinusIonizableCheck, 0x80000u},
        {&Ui::PropertyCFDLevel::m_pAromaticCheck, 0x10000u},
        {&Ui::PropertyCFDLevel::m_pExcludedVolumeCheck, 0x40000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.m_bits);
        // A kind word without the valid bit gets it from any edit.
        CCFD& other = Feature(0x100u);
        Click(Page().*c.m_check);
        // For the aromatic box, 0x100 becomes 0x80010100 and then 0x80000100. The single
        // hydrophobe bit survives both edits and is not widened to its whole group.
        EXPECT_EQ(other.m_kind, 0x80000100u | c.m_bits);
        Click(Page().*c.m_check);
        EXPECT_EQ(other.m_kind, 0x80000100u);
        EXPECT_TRUE(MarkedModified());
    }
}

TEST_F(CPropertyCFDLevelTest, TypedKindWordsToStoredKinds)
{
    struct Case
    {
        const char* m_typed;
        uint32_t m_stored;
        bool m_refreshed;
    };
    // The text is read as hexadecimal, with or without the prefix and with blanks trimmed, and the
    // valid bit is added. 0x1FFFFFFFF does not fit in 32 bits and is refused. 0x00000001 ends up
    // as the word already stored but still refreshes, because it differs from the text shown.
    const Case cases[] = {
        {"0x11", 0x80000011u, true},         {" 0X40000000 ", 0xC0000000u, true},
        {"ff00", 0x8000FF00u, true},         {"zz", 0x80000001u, false},
        {"0x1FFFFFFFF", 0x80000001u, false}, {"0x00000001", 0x80000001u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_typed);
        const CCFD& feature = Feature(0x00000001u | 0x80000000u);
        // The same word in another form still counts as typed.
        Type(Page().m_pTypeMaskLineEdit, QString::fromLatin1(c.m_typed));
        EXPECT_EQ(feature.m_kind, c.m_stored);
        EXPECT_EQ(Refreshed(), c.m_refreshed);
        // After refused input the field returns to the stored word, in eight lowercase digits.
        EXPECT_EQ(Page().m_pTypeMaskLineEdit->text(), QString::asprintf("0x%08x", c.m_stored));
    }
    const CCFD& feature = Feature(0x80000011u);
    EXPECT_TRUE(Page().m_pHBACheck->isChecked());
    EXPECT_TRUE(Page().m_pHBDCheck->isChecked());
    // Exactly the text on display, so finishing the edit does nothing.
    Type(Page().m_pTypeMaskLineEdit, QStringLiteral("0x80000011"));
    EXPECT_FALSE(Refreshed());
    EXPECT_EQ(feature.m_kind, 0x80000011u);
}

TEST_F(CPropertyCFDLevelTest, PrecisionTextsToRadii)
{
    struct Case
    {
        const char* m_typed;
        double m_radius;
        const char* m_shown;
    };
    // The leading number counts and the rest is dropped, so "0.75 A" gives 0.75 and "3,5" gives 3.
    // Negative, overflowing and non-numeric input keeps the old radius of 1.0, while zero is
    // accepted. Only 0.5, 1 and 2 are shown with a word in brackets.
    const Case cases[] = {
        {"0.50(high)", 0.5, "0.50(high)"},
        {"0.75 A", 0.75, "0.75"},
        {"2", 2.0, "2.00(low)"},
        {"1.5", 1.5, "1.50"},
        {"-1", 1.0, "1.00(med)"},
        {"0", 0.0, "0.00"},
        {"wide", 1.0, "1.00(med)"},
        {"1e999", 1.0, "1.00(med)"},
        {"3,5", 3.0, "3.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_typed);
        const CCFD& feature = Feature(0x80000001u, 1.0);
        QComboBox* pCombo = Page().m_pPrecisionCombo;
        EXPECT_EQ(pCombo->currentText().toStdString(), "1.00(med)");
        Type(pCombo->lineEdit(), QString::fromLatin1(c.m_typed));
        EXPECT_EQ(feature.m_radius, c.m_radius);
        // Each refused text leaves 1.0, so a radius other than 1.0 means that the edit was taken.
        EXPECT_EQ(Refreshed(), c.m_radius != 1.0);
        EXPECT_EQ(MarkedModified(), c.m_radius != 1.0);
        EXPECT_EQ(pCombo->currentText().toStdString(), c.m_shown);
        EXPECT_GE(pCombo->findText(QString::fromLatin1(c.m_shown)), 0);
    }
    // The list grows by each distinct radius shown, once.
    QComboBox* pCombo = Page().m_pPrecisionCombo;
    // Three preset entries, then 0.75, 1.50, 0.00 and 3.00 in the order of the cases, which puts
    // 0.75 at index 3.
    EXPECT_EQ(pCombo->count(), 3 + 4);
    EXPECT_EQ(pCombo->itemText(3).toStdString(), "0.75");

    const CCFD& feature = Feature(0x80000001u, 2.0);
    pCombo->setCurrentIndex(0);
    // setCurrentIndex does not emit textActivated, so the user's choice is signalled by hand.
    emit pCombo->textActivated(pCombo->itemText(0));
    EXPECT_EQ(feature.m_radius, 0.5);
}

TEST_F(CPropertyCFDLevelTest, GroupNumbersAndTestMode)
{
    struct Case
    {
        int m_testMode;
        const char* m_typed;
        int m_group;
    };
    // Whole numbers are taken, negative ones and surrounding blanks included; "x" and "2.5" leave
    // the 7. The last case runs with test mode off.
    const Case cases[] = {
        {1, "12", 12}, {1, " -2 ", -2}, {1, "x", 7}, {1, "2.5", 7}, {0, "7", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_typed);
        // Has to come before the group is shown, since showing it selects the pages of the three
        // stacks.
        GetPreferences().m_testMode = c.m_testMode;
        CCFD& group = Group(0x80000001u);
        CPropertyCFDLevel& page = Page();
        const bool testMode = c.m_testMode != 0;
        EXPECT_EQ(page.m_pGroupStack->currentWidget() == page.m_pGroupShow, testMode);
        EXPECT_EQ(page.m_pTagStaticStack->currentWidget() == page.m_pTagStaticShow, testMode);
        EXPECT_EQ(page.m_pTypeMaskStack->currentWidget() == page.m_pTypeMaskShow, testMode);
        EXPECT_EQ(page.m_pTypeMaskLineEdit->isVisible(), testMode);
        EXPECT_EQ(page.m_pGroupLineEdit->isVisible(), testMode);
        EXPECT_EQ(page.m_pTagStatic->isVisible(), testMode);
        if (testMode)
            EXPECT_EQ(page.m_pTagStatic->text().toStdString(), "ring label");
        // The field is filled with test mode off as well, when it cannot be seen.
        EXPECT_EQ(page.m_pGroupLineEdit->text().toStdString(), "7");
        Type(page.m_pGroupLineEdit, QString::fromLatin1(c.m_typed));
        EXPECT_EQ(group.m_attribute, c.m_group);
        EXPECT_EQ(MarkedModified(), c.m_group != 7);
        EXPECT_EQ(page.m_pGroupLineEdit->text().toStdString(), std::to_string(c.m_group));
    }
}

TEST_F(CPropertyCFDLevelTest, GlobalCFDChangesOnlyTheDocumentFlag)
{
    EXPECT_EQ(Doc().m_globalExtra, 1);
    const CCFD& feature = Feature(0x80000001u);
    EXPECT_TRUE(Page().m_pGlobalCFDCheck->isChecked());
    Click(Page().m_pGlobalCFDCheck);
    EXPECT_EQ(Doc().m_globalExtra, 0);
    EXPECT_FALSE(Refreshed());
    // The switch belongs to the document but does not mark it modified.
    EXPECT_EQ(Doc().m_modified, 0u);
    EXPECT_EQ(feature.m_kind, 0x80000001u);
    Click(Page().m_pGlobalCFDCheck);
    EXPECT_EQ(Doc().m_globalExtra, 1);
    // A document with the flag off shows it off, and showing writes nothing.
    Doc().m_globalExtra = 0;
    // Picking a new feature makes the page read the flag again.
    Feature(0x80000001u);
    EXPECT_FALSE(Page().m_pGlobalCFDCheck->isChecked());
    EXPECT_EQ(Doc().m_globalExtra, 0);
}

TEST_F(CPropertyCFDLevelTest, AnotherPickLeavesThePageAlone)
{
    CCFD& feature = Feature(0x80000001u);
    // The page still shows the feature while an atom is picked, so each of the three edits below
    // must be dropped, the document's switch included.
    Focus().SetPicks({Focus().m_geometry.m_atoms[0].get()});
    Click(Page().m_pHBDCheck);
    Click(Page().m_pGlobalCFDCheck);
    Type(Page().m_pTypeMaskLineEdit, QStringLiteral("0x40000000"));
    EXPECT_EQ(feature.m_kind, 0x80000001u);
    EXPECT_EQ(Doc().m_globalExtra, 1);
    EXPECT_EQ(Doc().m_modified, 0u);
}

} // namespace
