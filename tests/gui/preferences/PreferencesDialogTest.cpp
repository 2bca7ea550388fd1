// The preferences dialog, offscreen: the dialog as a whole, its Settings,
// Jobs, VDW Radii and Molecule pages, and its saves.
#include "PreferencesDialogTestSupport.h"

namespace {

using namespace prefstest;

// ---- the dialog as a whole ----

TEST_F(CPreferencesDialogTest, TheTestModeBoxShowsWithTheModifiersOrInTestMode)
{
    struct Case
    {
        int testMode;
        bool modifiers;
        bool shown;
        bool checked;
    };
    const Case cases[] = {{0, true, true, false},
                          {0, false, false, false},
                          {1, false, true, true},
                          {1, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.testMode << " " << c.modifiers);
        // Set before Open, since the dialog takes its state from the record when it is opened.
        GetPreferences().m_testMode = c.testMode;
        auto pDialog = Open(c.modifiers);
        // isHidden looks at the box's own state. isVisible would also be false merely because the
        // dialog is not on the screen.
        EXPECT_EQ(!pDialog->TestModeCheck()->isHidden(), c.shown);
        EXPECT_EQ(pDialog->TestModeCheck()->isChecked(), c.checked);
        // Showing or checking the box during the opening must not count as a change by the user.
        EXPECT_FALSE(ApplyEnabled(*pDialog));
    }
}

TEST_F(CPreferencesDialogTest, TheUserSeesSixPagesTheHostsPageAmongThem)
{
    auto pDialog = Open();
    QStringList tabs;
    for (int i = 0; i < pDialog->Tabs()->count(); ++i)
        tabs << pDialog->Tabs()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Settings", "Molecule", "VDW Radii", "Paths", "Hosts", "Jobs"}));
    EXPECT_EQ(pDialog->Tabs()->currentIndex(), 0);
    // Looked up by its title, so the checks below do not depend on the tab's position.
    QWidget* pHostsTab = pDialog->Tabs()->widget(tabs.indexOf("Hosts"));
    // The widget of a tab is a scroll area with the page inside it, so the page is looked for
    // among its descendants rather than compared with it.
    EXPECT_TRUE(pHostsTab->isAncestorOf(pDialog->HostsPage()));
    EXPECT_TRUE(pHostsTab->isAncestorOf(Find<QPushButton>(*pDialog, "m_pHostsNewButton")));
    EXPECT_EQ(pDialog->windowTitle(), "Preferences");
}

// On the display of the tests (1280 x 1024) the dialog is taller than the
// screen would hold at its pages' full size: it fits, its pages scroll, and
// OK, Cancel and Apply are on the screen.
TEST_F(CPreferencesDialogTest, TheDialogFitsTheScreenWithItsButtonsInView)
{
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    ASSERT_NE(pScreen, nullptr);
    // The part of the screen left for windows, without space reserved for panels or docks.
    const QRect screen = pScreen->availableGeometry();
    SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height());
    auto pDialog = Open();
    pDialog->show();
    // The window's place and frame are settled only once it is shown, so the geometry is read
    // after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pDialog.get()));
    EXPECT_TRUE(screen.contains(pDialog->frameGeometry()))
        << pDialog->frameGeometry().height() << " high at " << pDialog->frameGeometry().y();
    for (const auto button : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel,
                              QDialogButtonBox::Apply}) {
        QPushButton* pButton = pDialog->ButtonBox()->button(button);
        ASSERT_NE(pButton, nullptr);
        EXPECT_TRUE(pButton->isVisible()) << pButton->text().toStdString();
        // A button's own geometry is relative to its parent; it has to be mapped to global
        // coordinates to be compared with the screen.
        const QRect shown(pButton->mapToGlobal(QPoint(0, 0)), pButton->size());
        EXPECT_TRUE(screen.contains(shown)) << pButton->text().toStdString();
    }
    // Each page is whole within its scrolling.
    for (int i = 0; i < pDialog->Tabs()->count(); ++i) {
        // A page gets its layout when it becomes current, and the pending events must run before
        // its scroll ranges can be trusted.
        pDialog->Tabs()->setCurrentIndex(i);
        QCoreApplication::processEvents();
        auto* pArea = qobject_cast<QScrollArea*>(pDialog->Tabs()->widget(i));
        ASSERT_NE(pArea, nullptr) << i;
        // The viewport height plus the furthest scroll position is the height the user can reach.
        // With 500 visible and a scroll maximum of 300, for example, a page of up to 800 can be
        // seen in full.
        EXPECT_GE(pArea->viewport()->height() + pArea->verticalScrollBar()->maximum(),
                  pArea->widget()->minimumSizeHint().height())
            << pDialog->Tabs()->tabText(i).toStdString();
        // A maximum of 0 means nothing is cut off at the side, so no page needs sideways
        // scrolling.
        EXPECT_EQ(pArea->horizontalScrollBar()->maximum(), 0)
            << pDialog->Tabs()->tabText(i).toStdString();
    }
    pDialog->close();
}

TEST_F(CPreferencesDialogTest, SwitchingTestModeOffReplacesHashByLabelAndClearsCycles)
{
    struct Case
    {
        // The display word in the preferences when the dialog opens.
        uint64_t stored;
        // The word expected after the test-mode box is switched off; Apply must store exactly
        // this.
        uint64_t working;
    };
    // Bits 46 and 23 are kinds for test mode only, and either is replaced by bit 15, the Label
    // kind. Bit 40 stands for the cycles and is dropped. In the first case 0, 46, 40 and 37 become
    // 0, 15 and 37: the bits that are neither stay.
    const Case cases[] = {
        {Bit(0) | Bit(46) | Bit(40) | Bit(37), Bit(0) | Bit(15) | Bit(37)},
        {Bit(0) | Bit(23), Bit(0) | Bit(15)},
        // no test-only kind: the kind stays, only the cycles go
        {Bit(0) | Bit(9) | Bit(40), Bit(0) | Bit(9)},
        {Bit(0) | Bit(50), Bit(0) | Bit(50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        GetPreferences().m_testMode = 1;
        GetPreferences().m_showSettings = c.stored;
        // The window is shared by all cases, so its counters start again at zero to count one
        // Apply each.
        m_window.m_allPanels = 0;
        m_window.m_buildEntry = 0;
        auto pDialog = Open();
        // Changes the working word at once, while the record keeps the old one until Apply.
        pDialog->TestModeCheck()->setChecked(false);
        EXPECT_EQ(pDialog->WorkingDisplayWord(), c.working);
        EXPECT_EQ(Find<QRadioButton>(*pDialog, "m_pAtomLabelRadio")->isChecked(),
                  (c.working & Bit(15)) != 0);
        ASSERT_TRUE(pDialog->applyClicked());
        EXPECT_EQ(GetPreferences().m_testMode, 0);
        EXPECT_EQ(GetPreferences().m_showSettings, c.working);
        // Leaving test mode changes what the panels and the build entry offer, so each is
        // refreshed, and just once.
        EXPECT_EQ(m_window.m_allPanels, 1);
        EXPECT_EQ(m_window.m_buildEntry, 1);
        EXPECT_EQ(Stored("TestMode"), "0");
        EXPECT_FALSE(ApplyEnabled(*pDialog));
    }
}

TEST_F(CPreferencesDialogTest, NumericFieldsStoreTheBoundedValueAndRefuseText)
{
    CPreferences& p = GetPreferences();
    p.m_exposedRadius = 1.0;
    p.m_polarLimit = 100.0;
    auto pDialog = Open();
    QLineEdit* pRadius = Find<QLineEdit>(*pDialog, "m_pAccessibleAreaRadiusLineEdit");
    QLineEdit* pPolar = Find<QLineEdit>(*pDialog, "m_pPolarAreaRangeLineEdit");
    EXPECT_EQ(pRadius->text(), "1.00");
    Type(pRadius, "5");
    // The field keeps the typed 5 for now; the bound is seen only in the stored value.
    EXPECT_EQ(pRadius->text(), "5");
    Type(pPolar, "-40");
    EXPECT_TRUE(ApplyEnabled(*pDialog));
    ASSERT_TRUE(pDialog->applyClicked());
    // The values are brought into range on the way to the record: 5 becomes 3.0 and -40 becomes
    // 40.0.
    EXPECT_EQ(p.m_exposedRadius, 3.0);
    EXPECT_EQ(p.m_polarLimit, 40.0);
    // Loads the fields again from the record, which shows the bounded radius with two decimals.
    pDialog->Initialize(false);
    EXPECT_EQ(pRadius->text(), "3.00");
    // Put back so that the text restored below, "100.00", differs from the 40 just stored.
    p.m_polarLimit = 100.0;
    pDialog->Initialize(false);
    // "nan" has a case of its own because QString's number conversion accepts it, so a check for
    // conversion errors alone would let it through. Each refused text gives way to the last good
    // value, and Apply stays off.
    for (const char* text : {"abc", "", "nan"}) {
        SCOPED_TRACE(text);
        Type(pPolar, text);
        EXPECT_EQ(pPolar->text(), "100.00");
        EXPECT_FALSE(ApplyEnabled(*pDialog));
    }
}

TEST_F(CPreferencesDialogTest, AnUnknownConformerRuleShowsNoItemAndIsKept)
{
    // No item of the combo stands for 5. The value must survive being opened and saved by a dialog
    // that cannot show it.
    GetPreferences().m_confSelectRule = 5;
    auto pDialog = Open();
    QComboBox* pRules = Find<QComboBox>(*pDialog, "m_pConformerRulesCombo");
    EXPECT_TRUE(pRules->isHidden());
    EXPECT_EQ(pRules->currentIndex(), -1);
    EXPECT_FALSE(ApplyEnabled(*pDialog));
    // An unrelated change, needed to make Apply save at all; the unknown rule must not be
    // overwritten with it.
    Find<QCheckBox>(*pDialog, "m_pUseFoldersCheck")->toggle();
    ASSERT_TRUE(pDialog->applyClicked());
    EXPECT_EQ(GetPreferences().m_confSelectRule, 5);
    pRules->setCurrentIndex(1);
    ASSERT_TRUE(pDialog->applyClicked());
    // The item's index is not the stored value: item 1 stands for rule 3.
    EXPECT_EQ(GetPreferences().m_confSelectRule, 3);
}

TEST_F(CPreferencesDialogTest, DialogButtonsTakeEffectAtOnceAndCancelOrEscapePutsThemBack)
{
    for (const char* close : {"cancel", "escape"}) {
        SCOPED_TRACE(close);
        // Set back for each way of closing, so the second pass starts from the same button layout.
        GetPreferences().m_dialogButtons = 0;
        auto pDialog = Open();
        QDialogButtonBox* pBox = pDialog->ButtonBox();
        Find<QComboBox>(*pDialog, "m_pStylesDialogButtonsCombo")->setCurrentText("KDE");
        // This setting reaches the record before Apply, so the user sees the new button order
        // right away.
        EXPECT_EQ(GetPreferences().m_dialogButtons, 3);
        // Asks the style the way the button box does when it arranges its buttons, which shows
        // that the layout takes effect and not just the number.
        EXPECT_EQ(pBox->style()->styleHint(QStyle::SH_DialogButtonLayout, nullptr, pBox),
                  QDialogButtonBox::KdeLayout);
        // Although the record already has the new value, the choice still counts as unsaved.
        EXPECT_TRUE(ApplyEnabled(*pDialog));
        if (std::string(close) == "cancel")
            pBox->button(QDialogButtonBox::Cancel)->click();
        else
            QTest::keyClick(pDialog.get(), Qt::Key_Escape);
        EXPECT_EQ(pDialog->result(), QDialog::Rejected);
        // Rejecting the dialog has to undo the early write to the record, whichever way it is
        // closed.
        EXPECT_EQ(GetPreferences().m_dialogButtons, 0);
    }
    EXPECT_TRUE(NothingSaved());
}

TEST_F(CPreferencesDialogTest, TheCsdInterfaceBoxRefreshesTheDatabasesPanelAndClearsBothBits)
{
    // The box stands for 0x4 and 0x8 together, while 0x1 belongs to something else. Unchecking
    // turns 0xD into 0x1; checking again sets only 0x4 and gives 0x5, so 0x8 does not come back.
    GetPreferences().m_csdOptions = 0x1 | 0x4 | 0x8;
    auto pDialog = Open();
    QCheckBox* pCsd = Find<QCheckBox>(*pDialog, "m_pCSDInterfaceCheck");
    EXPECT_TRUE(pCsd->isChecked());
    pCsd->setChecked(false);
    ASSERT_TRUE(pDialog->applyClicked());
    EXPECT_EQ(GetPreferences().m_csdOptions, 0x1u);
    // Only the databases panel depends on this option, so the general refresh of all panels must
    // not run; the repaint and the menus follow once each.
    EXPECT_EQ(m_window.m_databases, 1);
    EXPECT_EQ(m_window.m_allPanels, 0);
    EXPECT_EQ(m_window.m_repaints, 1);
    EXPECT_EQ(m_window.m_menus, 1);
    EXPECT_EQ(Stored("CSDOptions"), "1");
    pCsd->setChecked(true);
    ASSERT_TRUE(pDialog->applyClicked());
    EXPECT_EQ(GetPreferences().m_csdOptions, 0x5u);
    // The counter was not reset in between: one refresh for each of the two applies.
    EXPECT_EQ(m_window.m_databases, 2);
}

TEST_F(CPreferencesDialogTest, OkWithoutAChangeSavesNothingAndAccepts)
{
    GetHostsPrefs().SetDefault(
        GetHostsPrefs().Append(std::make_unique<CHostPrefs>("far", "ssh/scp")));
    // Written first so that there is a file whose rewriting can be noticed.
    ASSERT_TRUE(CHostsIO::Write());
    const std::string hostsFile = m_dir / ".quorvatrc/hosts.xml";
    // The file time is set to the clock's epoch as a marker. A rewrite with the same content would
    // leave the text equal but move this time.
    std::filesystem::last_write_time(hostsFile, std::filesystem::file_time_type());
    auto pDialog = Open();
    pDialog->ButtonBox()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(pDialog->result(), QDialog::Accepted);
    EXPECT_TRUE(NothingSaved());
    EXPECT_EQ(std::filesystem::last_write_time(hostsFile), std::filesystem::file_time_type());
    // Without a change, the window is not asked to update anything either.
    EXPECT_EQ(m_window.m_menus, 0);
}

TEST_F(CPreferencesDialogTest, SettingsChangesReachTheRecordAndTheWindow)
{
    // Start values that differ from the ones chosen below, so that each choice is a real change.
    GetPreferences().m_toolbarStyle = 2;
    GetPreferences().m_animationRate = 30;
    auto pDialog = Open();
    Find<QComboBox>(*pDialog, "m_pStylesToolbarCombo")->setCurrentIndex(0);
    Find<QComboBox>(*pDialog, "m_pStylesViewCombo")->setCurrentIndex(0);
    Find<QCheckBox>(*pDialog, "m_pSplitTubesCheck")->setChecked(false);
    pDialog->findChild<QSlider*>("m_pAnimationSpeedSlider")->setValue(7);
    // OK has to save like Apply and then close the dialog.
    pDialog->ButtonBox()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(pDialog->result(), QDialog::Accepted);
    const CPreferences& p = GetPreferences();
    EXPECT_EQ(p.m_toolbarStyle, 0);
    EXPECT_EQ(p.m_view, 0);
    EXPECT_EQ(p.m_splitTubes, 0);
    EXPECT_EQ(p.m_animationRate, 7);
    // Toolbars and animation are each updated once for the whole save.
    EXPECT_EQ(m_window.m_toolbars, 1);
    EXPECT_EQ(m_window.m_animation, 1);
    EXPECT_EQ(Stored("Governor"), "7");
}

// Every control of the Settings page (and the test-mode box above the
// pages) changed at once: Apply brings each value to the record and the store.
TEST_F(CPreferencesDialogTest, ApplyStoresEveryControlOfTheSettingsPage)
{
    // Starts from the built-in defaults, whatever the fixture set, because the table below is
    // chosen to differ from them.
    GetPreferences() = CPreferences();
    auto pDialog = Open(true);
    const CPreferencesDialog& dialog = *pDialog;
    // These helpers do not change anything yet: each returns a function that does so when the loop
    // below calls it. Names and values are captured by copy, as the helper's parameters are gone
    // by then.
    const auto combo = [&dialog](const char* name, int index) {
        return [&dialog, name, index] { Find<QComboBox>(dialog, name)->setCurrentIndex(index); };
    };
    const auto check = [&dialog](const char* name, bool checked) {
        return [&dialog, name, checked] {
            QCheckBox* pCheck = Find<QCheckBox>(dialog, name);
            // A box that already has the wanted state would prove nothing, so the test fails if a
            // default ever makes a row idle.
            ASSERT_NE(pCheck->isChecked(), checked) << name << " must change";
            pCheck->setChecked(checked);
        };
    };
    const auto type = [&dialog](const char* name, const char* text) {
        return [&dialog, name, text] { Type(Find<QLineEdit>(dialog, name), text); };
    };
    using Field = std::function<double(const CPreferences&)>;
    struct Case
    {
        std::function<void()> change;
        const char* key;
        std::optional<std::string> stored; // nothing: never stored
        // Reads one field as a double, so that whole numbers, flags and distances can share one
        // table.
        Field field;
        double value;
    };
    // Two rows need a word. The conformer rule stores 3 for item 1, as the index is not the value.
    // CSDOptions becomes 83, or 0x53, which has neither 0x4 nor 0x8, the bits the box clears; the
    // other bits are kept.
    const Case cases[] = {
        {combo("m_pStylesViewCombo", 0), "View", "0", [](auto& p) { return p.m_view; }, 0},
        {combo("m_pStylesToolbarCombo", 0), "ToolbarStyle2", "0",
         [](auto& p) { return p.m_toolbarStyle; }, 0},
        {combo("m_pStylesStereoCombo", 2), "Stereo", "2", [](auto& p) { return p.m_stereo; }, 2},
        {combo("m_pStylesGlobalRotateCombo", 1), "Centering", "1",
         [](auto& p) { return p.m_centering; }, 1},
        {combo("m_pStylesDialogButtonsCombo", 3), "dialog_buttons", std::nullopt,
         [](auto& p) { return p.m_dialogButtons; }, 3},
        {[&dialog] { dialog.findChild<QSlider*>("m_pAnimationSpeedSlider")->setValue(7); },
         "Governor", "7", [](auto& p) { return p.m_animationRate; }, 7},
        {check("m_pElementOverlayCheck", true), "ElementOverlay", "1",
         [](auto& p) { return p.m_elementOverlay; }, 1},
        {check("m_pFastRotateCheck", false), "DynamicQuality", "0",
         [](auto& p) { return p.m_dynamicQuality; }, 0},
        {check("m_pSplitTubesCheck", false), "SplitTubes", "0",
         [](auto& p) { return p.m_splitTubes; }, 0},
        {check("m_pCSDInterfaceCheck", false), "CSDOptions", "83",
         [](auto& p) { return p.m_csdOptions; }, 83},
        {check("m_pPDBWaterFilterCheck", true), "PDBWaterFilter", "1",
         [](auto& p) { return p.m_pdbWaterFilter; }, 1},
        {check("m_pAutoGenGraphicsCheck", false), "AutoGraphics", "0",
         [](auto& p) { return p.m_autoGraphics; }, 0},
        {check("m_pClassicBuilderCheck", true), "ClassicBuilder", "1",
         [](auto& p) { return p.m_classicBuilder; }, 1},
        {check("m_pUseFoldersCheck", false), "FileStyle", "0",
         [](auto& p) { return p.m_fileStyle; }, 0},
        {check("m_pKeepVerboseCheck", true), "KeepVerbose", "1",
         [](auto& p) { return p.m_keepVerbose; }, 1},
        {combo("m_pConformerRulesCombo", 1), "ConfSelectRule2", "3",
         [](auto& p) { return p.m_confSelectRule; }, 3},
        {type("m_pMaxLigandDistanceLineEdit", "4.5"), "MaxLigandDist", "4.5",
         [](auto& p) { return p.m_maxLigandDist; }, 4.5},
        {type("m_pPolarAreaRangeLineEdit", "250"), "PolarLimit2", "250",
         [](auto& p) { return p.m_polarLimit; }, 250},
        {type("m_pAccessibleAreaRadiusLineEdit", "1.4"), "ExposedRadius", "1.4",
         [](auto& p) { return p.m_exposedRadius; }, 1.4},
        {check("m_pTestModeCheck", true), "TestMode", "1", [](auto& p) { return p.m_testMode; },
         1},
    };
    // All changes are made before a single Apply, so a control that disturbs another one's value
    // would be noticed below.
    for (const Case& c : cases)
        c.change();
    EXPECT_TRUE(ApplyEnabled(dialog));
    ASSERT_TRUE(pDialog->applyClicked());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.field(GetPreferences()), c.value);
        // Stored gives nullopt for a key that was never written, which is what the dialog buttons
        // expect: they change in the record but not in the store.
        EXPECT_EQ(Stored(c.key), c.stored);
    }
    EXPECT_FALSE(ApplyEnabled(dialog));
    EXPECT_TRUE(m_problems.empty());
}

// ---- saves ----

TEST_F(CPreferencesDialogTest, OnlyAChangedRadiusSavesTheRadiiWithoutThePreferences)
{
    auto pDialog = Open();
    QTableWidget* pTable = Find<QTableWidget>(*pDialog, "m_pVDWTable");
    // Finds carbon by the atomic number kept with the radius cell, not by a row position.
    for (int row = 0; row < pTable->rowCount(); ++row)
        if (pTable->item(row, 1)->data(Qt::UserRole).toInt() == 6)
            pTable->item(row, 1)->setText("1.9");
    ASSERT_TRUE(pDialog->applyClicked());
    EXPECT_EQ(g_radiusSet.Radius(6), 1.9);
    EXPECT_EQ(Stored("Carbon_radii"), "1.9");
    // Any save of the preferences would have written this key; its absence shows that only the
    // radii were saved.
    EXPECT_EQ(Stored("TestMode"), std::nullopt);
}

TEST_F(CPreferencesDialogTest, AFailedSaveIsReportedAndTheDialogKeepsItsValues)
{
    // A file where the store's directory belongs: no write can succeed, even as root.
    std::ofstream(ConfigDir() + "/korvell") << "not a directory";
    auto pDialog = Open();
    QTableWidget* pTable = Find<QTableWidget>(*pDialog, "m_pVDWTable");
    // One change for each of the two saves, the radii here and the preferences in the next line,
    // so that both are attempted.
    pTable->item(0, 1)->setText("2.25");
    Find<QCheckBox>(*pDialog, "m_pFastRotateCheck")->toggle();
    pDialog->ButtonBox()->button(QDialogButtonBox::Ok)->click();
    EXPECT_NE(pDialog->result(), QDialog::Accepted);
    // The failed save of the radii does not stop the preferences from being tried, and each
    // reports its own problem.
    ASSERT_EQ(m_problems.size(), 2u);
    // rfind with position 0 tests only the beginning of the message; the reason after the colon
    // depends on the system.
    EXPECT_EQ(m_problems[0].rfind("Unable to save the radii: ", 0), 0u) << m_problems[0];
    EXPECT_EQ(m_problems[1].rfind("Unable to save the preferences: ", 0), 0u) << m_problems[1];
    // The values are still unsaved, so the user can try again from the same dialog.
    EXPECT_TRUE(ApplyEnabled(*pDialog));
    // With the obstacle gone the same dialog saves what it kept, without anything being entered
    // again.
    std::filesystem::remove(ConfigDir() + "/korvell");
    ASSERT_TRUE(pDialog->applyClicked());
    EXPECT_FALSE(ApplyEnabled(*pDialog));
    EXPECT_TRUE(Stored("DynamicQuality").has_value());
    EXPECT_EQ(m_problems.size(), 2u);
}

// ---- the Jobs page ----

TEST_F(CPreferencesDialogTest, JobLimitsShowTheirRowAndAreWrittenOnlyWhenChanged)
{
    CPreferences& p = GetPreferences();
    // 300 and 7 lie between the rows of their combos. Each shows the next higher row, 384 MB and
    // 10 GB, but only as a display: the record keeps its own number.
    p.m_jobMaxMemoryMB = 300;
    p.m_jobMaxDiskGB = 7;
    p.m_concListQuota = 2;
    auto pDialog = Open();
    QComboBox* pMemory = Find<QComboBox>(*pDialog, "m_pMemoryPerJobCombo");
    EXPECT_EQ(pMemory->currentText(), "384 MB");
    EXPECT_EQ(Find<QComboBox>(*pDialog, "m_pScratchSpacePerJobCombo")->currentText(), "10 GB");
    // Another change leaves the stored limits alone.
    Find<QComboBox>(*pDialog, "m_pStylesStereoCombo")->setCurrentIndex(1);
    ASSERT_TRUE(pDialog->applyClicked());
    EXPECT_EQ(p.m_jobMaxMemoryMB, 300u);
    EXPECT_EQ(p.m_jobMaxDiskGB, 7);
    // Away and back to the row first shown is no change, so Apply goes off and the 7 in the record
    // is not turned into 10.
    Find<QComboBox>(*pDialog, "m_pScratchSpacePerJobCombo")->setCurrentText("20 GB");
    Find<QComboBox>(*pDialog, "m_pScratchSpacePerJobCombo")->setCurrentText("10 GB");
    EXPECT_FALSE(ApplyEnabled(*pDialog));
    // A real change of one limit writes both as shown: disk becomes 5, and memory goes from 300 to
    // the 384 on display.
    Find<QComboBox>(*pDialog, "m_pScratchSpacePerJobCombo")->setCurrentText("5 GB");
    ASSERT_TRUE(pDialog->applyClicked());
    EXPECT_EQ(p.m_jobMaxMemoryMB, 384u);
    EXPECT_EQ(p.m_jobMaxDiskGB, 5);
    EXPECT_EQ(p.m_concListQuota, 2);
    EXPECT_EQ(Stored("JobMaxMemoryMB"), "384");
    EXPECT_EQ(Stored("JobMaxDiskGB"), "5");
}

TEST_F(CPreferencesDialogTest, ConcurrentJobsGoUpToTheProcessorsOrTheStoredCount)
{
    struct Case
    {
        long processors;
        int stored;
        int offered;
    };
    // The offer is the processor count, but at most 8, as 16 shows. A stored count above it
    // extends the list: 2 processors with 4 stored offer 4. With a count of 0 the stored 1 is
    // still there to choose.
    const Case cases[] = {{2, 1, 2}, {2, 4, 4}, {8, 1, 8}, {16, 3, 8}, {0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.processors << " " << c.stored);
        // Both values are set before Open, which fills the combo from them.
        g_processors = c.processors;
        GetPreferences().m_concListQuota = c.stored;
        auto pDialog = Open();
        QComboBox* pJobs = Find<QComboBox>(*pDialog, "m_pConcurrentJobsCombo");
        EXPECT_EQ(pJobs->count(), c.offered);
        EXPECT_EQ(pJobs->currentText().toInt(), c.stored);
    }
}

// ---- the VDW Radii page ----

class CRadiiPageTest : public CPreferencesDialogTest
{
protected:
    CRadiiPageTest() : m_pDialog(Open()), m_pTable(Find<QTableWidget>(*m_pDialog, "m_pVDWTable")) {}

    // The radius cell of an element, wherever sorting put it.
    QTableWidgetItem* Cell(int atomicNumber) const
    {
        // The atomic number stays with the cell in its user data, so it finds the element after
        // rows have moved.
        for (int row = 0; row < m_pTable->rowCount(); ++row)
            if (m_pTable->item(row, 1)->data(Qt::UserRole).toInt() == atomicNumber)
                return m_pTable->item(row, 1);
        ADD_FAILURE() << "no row for " << atomicNumber;
        return nullptr;
    }
    static QString Shown(double radius, bool marked)
    {
        // Four decimals, with a star for a radius set by the user; this is how the table writes a
        // value it has accepted.
        return QString::number(radius, 'f', 4) + (marked ? "*" : "");
    }

    // Must stay declared ahead of m_pTable, which the constructor looks up inside this dialog.
    std::unique_ptr<CPreferencesDialog> m_pDialog;
    QTableWidget* m_pTable;
};

TEST_F(CRadiiPageTest, TypedRadiiAreBoundedMarkedOrRefused)
{
    const double carbon = DefaultElementRadii()[6];
    struct Case
    {
        const char* typed;
        double stored;
        QString shown;
    };
    // The rows run in order on one cell, so each starts from the radius before it. "abc" is
    // refused and leaves the 0.5 of "-1". " 1.5 " equals the 1.5 just entered, so nothing changes
    // and the typed text stays. A star is ignored when reading, and a text with nothing else in it
    // gives the default back; 2.5 comes in between so that the blanks have something to reset.
    const Case cases[] = {
        {"0.2", 0.5, Shown(0.5, true)}, {"-1", 0.5, Shown(0.5, true)},
        {"abc", 0.5, Shown(0.5, true)}, {"1.5*", 1.5, Shown(1.5, true)},
        {" 1.5 ", 1.5, " 1.5 "},        {"", carbon, Shown(carbon, false)},
        {"2.5", 2.5, Shown(2.5, true)}, {"   ", carbon, Shown(carbon, false)},
        {"3", 3.0, Shown(3.0, true)},   {"*", carbon, Shown(carbon, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Cell(6)->setText(c.typed);
        EXPECT_EQ(Cell(6)->text(), c.shown);
        // Compared with the radii in use, which are still the defaults here, so the same condition
        // serves this check and the count of user radii.
        EXPECT_TRUE(m_pDialog->RadiiChanged() == (c.stored != carbon));
        EXPECT_EQ(m_pDialog->CountUserRadii(), c.stored != carbon ? 1 : 0);
    }
    EXPECT_EQ(g_radiusSet.Radius(6), carbon); // nothing before Apply
}

TEST_F(CRadiiPageTest, TheCounterResetAllAndApplyFollowTheWorkingRadii)
{
    QLabel* pCounter = Find<QLabel>(*m_pDialog, "m_pUserDefinedLabel");
    QPushButton* pResetAll = Find<QPushButton>(*m_pDialog, "m_pResetAllButton");
    EXPECT_EQ(pCounter->text(), "* user defined (0)");
    EXPECT_FALSE(pResetAll->isEnabled());
    // Typed without a star; both still count as user-defined, since they differ from their
    // defaults.
    Cell(8)->setText("1.7");
    Cell(1)->setText("1.1");
    EXPECT_EQ(pCounter->text(), "* user defined (2)");
    EXPECT_TRUE(pResetAll->isEnabled());
    // From here on the program uses 1.7 and 1.1, which is why the later reset to the defaults is
    // again an unsaved change.
    ASSERT_TRUE(m_pDialog->applyClicked());
    EXPECT_EQ(g_radiusSet.Radius(8), 1.7);
    EXPECT_FALSE(ApplyEnabled(*m_pDialog));
    pResetAll->click();
    EXPECT_EQ(pCounter->text(), "* user defined (0)");
    EXPECT_FALSE(pResetAll->isEnabled());
    EXPECT_EQ(Cell(8)->text(), Shown(DefaultElementRadii()[8], false));
    // At the defaults, yet not what the program uses: Apply stays on.
    EXPECT_TRUE(ApplyEnabled(*m_pDialog));
}

TEST_F(CRadiiPageTest, SortedByRadiusAnEditAndAResetStillReachTheirElement)
{
    // With the table sorted by radius, a new value may move its row. The cell is therefore looked
    // up again by element each time.
    m_pTable->sortByColumn(1, Qt::DescendingOrder);
    Cell(7)->setText("0.9");
    EXPECT_EQ(Cell(7)->text(), Shown(0.9, true));
    // A neighbour that must be untouched: an edit that went to a row number instead of the element
    // could land here.
    EXPECT_EQ(Cell(6)->text(), Shown(DefaultElementRadii()[6], false));
    QPushButton* pResetSelected = Find<QPushButton>(*m_pDialog, "m_pResetSelectedButton");
    EXPECT_FALSE(pResetSelected->isEnabled());
    // The reset works on the selected rows, so its button is off until one is selected.
    m_pTable->selectRow(Cell(7)->row());
    EXPECT_TRUE(pResetSelected->isEnabled());
    pResetSelected->click();
    EXPECT_EQ(Cell(7)->text(), Shown(DefaultElementRadii()[7], false));
    EXPECT_EQ(m_pDialog->CountUserRadii(), 0);
}

TEST_F(CRadiiPageTest, TheSymbolCellIsNeitherSelectableNorEditable)
{
    EXPECT_EQ(m_pTable->rowCount(), kRadiusCount);
    // The flags are compared as a whole: enabled and nothing else, so that the symbol is not
    // greyed out yet cannot be selected or edited.
    for (int row = 0; row < m_pTable->rowCount(); ++row)
        ASSERT_EQ(m_pTable->item(row, 0)->flags(), Qt::ItemIsEnabled) << row;
    EXPECT_EQ(m_pTable->horizontalHeaderItem(1)->text(), "VDW Radius");
    EXPECT_EQ(m_pTable->item(0, 0)->text().isEmpty(), false);
}

// ---- the Molecule page ----

TEST_F(CPreferencesDialogTest, OpeningKeepsTheWordButForASecondStyle)
{
    struct Case
    {
        uint64_t stored;
        // Decides which of two stored styles is kept, see the first two cases.
        int shownBefore; // the model combo before the opening
        uint64_t working;
        int shown;
    };
    // Bits outside the model styles, added to every case to show that clearing up a second style
    // leaves them alone.
    const uint64_t kept = Bit(37) | Bit(15);
    // Bits 1 and 4 are two styles at once, and only one can be shown. If the combo stood on 0, bit
    // 1 stays; if it already stood on 1, the other style, bit 4, wins. With no style bit at all,
    // as in the last case, the combo remains where it was. Bit 24 belongs to item 5, so index and
    // bit number are not the same there.
    const Case cases[] = {
        {Bit(1) | Bit(4) | kept, 0, Bit(1) | kept, 1},
        {Bit(1) | Bit(4) | kept, 1, Bit(4) | kept, 4},
        // the hide bit and other model bits stay
        {Bit(0) | Bit(5) | Bit(22) | kept, 3, Bit(0) | Bit(5) | Bit(22) | kept, 0},
        {Bit(24) | kept, 0, Bit(24) | kept, 5},
        {kept, 2, kept, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        GetPreferences().m_showSettings = c.stored;
        // Constructed directly, because the combo has to be set between construction and
        // Initialize.
        CPreferencesDialog dialog(nullptr);
        QComboBox* pModel = Find<QComboBox>(dialog, "m_pModelCombo");
        {
            // Without the blocker, presetting the combo would act like a choice by the user and
            // alter the word. It ends with this block, so Initialize runs with signals on.
            const QSignalBlocker blocker(pModel);
            pModel->setCurrentIndex(c.shownBefore);
        }
        dialog.Initialize(false);
        EXPECT_EQ(dialog.WorkingDisplayWord(), c.working);
        EXPECT_EQ(pModel->currentIndex(), c.shown);
        // Dropping the second style already makes the working word differ from the stored one, so
        // Apply is on without any input.
        EXPECT_EQ(dialog.ApplyButton()->isEnabled(), c.working != c.stored);
    }
}

TEST_F(CPreferencesDialogTest, ControlsOfTheMoleculePageChangeTheirBitsOnly)
{
    // Three kinds at once, bits 15, 46 and 50, next to two model bits, the points bit 37 and bit
    // 57. The single controls below must leave all but their own bit as it is.
    const uint64_t stored = Bit(0) | Bit(5) | Bit(15) | Bit(37) | Bit(50) | Bit(46) | Bit(57);
    GetPreferences().m_showSettings = stored;
    auto pDialog = Open();
    // Hidden kinds show no button, and their bits stay.
    EXPECT_TRUE(Find<QRadioButton>(*pDialog, "m_pAtomLabelRadio")->isChecked());
    Find<QCheckBox>(*pDialog, "m_pShowPointsCheck")->setChecked(false);
    EXPECT_EQ(pDialog->WorkingDisplayWord(), stored & ~Bit(37));
    Find<QCheckBox>(*pDialog, "m_pBondLabelsCheck")->setChecked(true);
    // The bond labels are bit 16, which is independent of the atom kinds: Label stays on beside
    // it.
    EXPECT_EQ(pDialog->WorkingDisplayWord(), (stored & ~Bit(37)) | Bit(16));
    ASSERT_TRUE(pDialog->applyClicked());
    EXPECT_EQ(GetPreferences().m_showSettings, (stored & ~Bit(37)) | Bit(16));
    EXPECT_TRUE(Stored("ShowSettings3").has_value());

    // A kind clicked while Label is on leaves only its own; clicked again, none.
    QRadioButton* pElement = Find<QRadioButton>(*pDialog, "m_pAtomElementRadio");
    // The bits of all atom label kinds, among them 9, 15, 46 and 50 used here. Bit 16 for the bond
    // labels is not part of it.
    const uint64_t kinds = 0x003C680000A0BE00ull;
    pElement->click();
    // The click clears 15, 46 and 50 together and sets 9, so kinds that had no visible button go
    // as well.
    EXPECT_EQ(pDialog->WorkingDisplayWord() & kinds, Bit(9));
    EXPECT_FALSE(Find<QRadioButton>(*pDialog, "m_pAtomLabelRadio")->isChecked());
    EXPECT_TRUE(pElement->isChecked());
    // An ordinary radio button stays on when clicked again; here the second click has to switch
    // the kind off and leave none.
    pElement->click();
    EXPECT_EQ(pDialog->WorkingDisplayWord() & kinds, 0u);
    EXPECT_FALSE(pElement->isChecked());

    // A style clears every model bit, the hide bit among them.
    Find<QComboBox>(*pDialog, "m_pModelCombo")->setCurrentIndex(3);
    // The mask holds the model bits 0 to 5, 22 and 24 to 27. Bits 0 and 5 were set until now, and
    // only bit 3 of the chosen style may remain.
    EXPECT_EQ(pDialog->WorkingDisplayWord() & 0x0F40003Full, Bit(3));
}

TEST_F(CPreferencesDialogTest, TestOnlyKindsAndCyclesShowInTestModeOnly)
{
    // A test-only kind and the cycles, stored for both passes alike, so that only the mode
    // differs.
    GetPreferences().m_showSettings = Bit(46) | Bit(40);
    for (int testMode : {0, 1}) {
        SCOPED_TRACE(testMode);
        GetPreferences().m_testMode = testMode;
        auto pDialog = Open();
        // Each stack holds two pages, and its index follows the mode: page 0 outside test mode,
        // page 1 with the control inside it.
        for (const char* stack :
             {"m_pShowCyclesStack", "m_pAtomXTypeStack", "m_pAtomHydrophobicityStack",
              "m_pAtomFormalChargeStack", "m_pAtomHashStack"})
            EXPECT_EQ(Find<QStackedWidget>(*pDialog, stack)->currentIndex(), testMode) << stack;
        // Merely opening the dialog outside test mode keeps these bits although their controls are
        // out of sight. They are removed only when the test-mode box is switched off.
        EXPECT_EQ(pDialog->WorkingDisplayWord(), Bit(46) | Bit(40));
        EXPECT_FALSE(ApplyEnabled(*pDialog));
    }
}

} // namespace
