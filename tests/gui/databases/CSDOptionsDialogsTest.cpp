/*
 * Drives the two CSD option dialogs by clicking their child widgets by object name, and checks how
 * the controls map to the bits of m_csdOptions. A shared runner takes a table of cases: it sets
 * the starting bits, builds the dialog, makes the clicks, presses a button, and compares the
 * resulting bits, the dialog result and whether the settings were saved. The bits have to be set
 * before the dialog is built, since it takes its initial state from them.
 */
#include "gui/databases/CSDOptionsDialogs.h"

#include "PreferencesGuard.h"
#include "TempDir.h"
#include "core/storage/Preferences.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// The settings go to a private directory for the test, so that a save shows
// as the settings file appearing.
class CPrivateSettings
{
public:
    CPrivateSettings()
    {
        // This path is global to the process and applies to settings objects created afterwards,
        // so it has to be set before the dialog saves.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_dir.Path()));
    }
    // Qt offers no way to read the old path back, so it is worked out again by the usual rule:
    // XDG_CONFIG_HOME if set, otherwise .config under HOME.
    ~CPrivateSettings()
    {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        const std::string previous = config != nullptr
                                         ? std::string(config)
                                         : std::string(home != nullptr ? home : "") + "/.config";
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(previous));
    }
    // A copy would reset the global path when destroyed, while the first object was still relying
    // on it.
    CPrivateSettings(const CPrivateSettings&) = delete;
    CPrivateSettings& operator=(const CPrivateSettings&) = delete;

    // The directory starts out empty, so the file exists only if something was saved.
    bool Saved() const { return std::filesystem::exists(m_dir.Path() + "/korvell/Quorvat.conf"); }

private:
    CTempDir m_dir;
};

template <typename T> T* Child(QDialog& dialog, const char* name)
{
    T* pChild = dialog.findChild<T*>(name);
    EXPECT_NE(pChild, nullptr) << name;
    return pChild;
}

void Press(QDialog& dialog, QDialogButtonBox::StandardButton button)
{
    Child<QDialogButtonBox>(dialog, "m_pButtonBox")->button(button)->click();
}

struct COptionsCase
{
    const char* m_what;
    uint32_t m_before;
    std::vector<const char*> m_clicks; // radio buttons and check boxes, in order
    QDialogButtonBox::StandardButton m_button;
    // The bits expected once the dialog has closed.
    uint32_t m_after;
    // True only where Ok is pressed and the bits differ from the starting ones.
    bool m_saved;
};

template <typename Dialog> void RunCases(const std::vector<COptionsCase>& cases)
{
    for (const COptionsCase& c : cases) {
        SCOPED_TRACE(c.m_what);
        // Both guards are made anew for each case, so neither the bits nor a settings file carries
        // over.
        CPreferencesGuard preferences;
        CPrivateSettings settings;
        GetPreferences().m_csdOptions = c.m_before;
        Dialog dialog(nullptr);
        for (const char* name : c.m_clicks)
            Child<QAbstractButton>(dialog, name)->click();
        Press(dialog, c.m_button);
        EXPECT_EQ(GetPreferences().m_csdOptions, c.m_after);
        EXPECT_EQ(settings.Saved(), c.m_saved);
        // Ok accepts the dialog even when nothing changed and nothing was saved.
        EXPECT_EQ(dialog.result(),
                  c.m_button == QDialogButtonBox::Ok ? QDialog::Accepted : QDialog::Rejected);
    }
}

} // namespace

// Bit 1 stands for organics and bit 2 for inorganics. 0x57 has both, 0x55 only the first, 0x56
// only the second; 0x54 has neither and leaves all three buttons unchecked.
TEST(CCSDSearchOptionsDialog, TheFilterButtonsShowTheLowBits)
{
    const struct
    {
        uint32_t m_options;
        bool m_both;
        bool m_organics;
        bool m_inorganics;
    } cases[] = {{0x57, true, false, false},
                 {0x55, false, true, false},
                 {0x56, false, false, true},
                 {0x54, false, false, false}};
    for (const auto& c : cases) {
        CPreferencesGuard preferences;
        GetPreferences().m_csdOptions = c.m_options;
        CCSDSearchOptionsDialog dialog(nullptr);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Search Options");
        EXPECT_EQ(Child<QRadioButton>(dialog, "m_pOrganicsInorganics")->isChecked(), c.m_both);
        EXPECT_EQ(Child<QRadioButton>(dialog, "m_pOrganics")->isChecked(), c.m_organics);
        EXPECT_EQ(Child<QRadioButton>(dialog, "m_pInorganics")->isChecked(), c.m_inorganics);
        EXPECT_EQ(Child<QRadioButton>(dialog, "m_pOrganics")->text().toStdString(), "Organics");
    }
}

// Only the two low bits may change: choosing organics clears bit 2, turning 0x57 into 0x55. What
// counts is the final value, so going back and forth saves nothing, and neither does Ok with no
// button chosen.
TEST(CCSDSearchOptionsDialog, AChoiceIsSavedOnOkOnly)
{
    const auto ok = QDialogButtonBox::Ok;
    const auto cancel = QDialogButtonBox::Cancel;
    RunCases<CCSDSearchOptionsDialog>({
        {"organics", 0x57, {"m_pOrganics"}, ok, 0x55, true},
        {"inorganics", 0x57, {"m_pInorganics"}, ok, 0x56, true},
        {"both again", 0x55, {"m_pOrganicsInorganics"}, ok, 0x57, true},
        {"back and forth", 0x57, {"m_pOrganics", "m_pOrganicsInorganics"}, ok, 0x57, false},
        {"unchanged", 0x57, {}, ok, 0x57, false},
        {"cancelled", 0x57, {"m_pInorganics"}, cancel, 0x57, false},
        {"none chosen", 0x54, {}, ok, 0x54, false},
    });
}

// 0x57 contains 0x10 (new document) and 0x40 (ligands). 0x3A7 has neither, but contains 0x200
// (fragments), 0x80 (bonds), 0x20 (hydrogens) and 0x100 (freeze).
TEST(CCSDRetrieveOptionsDialog, TheControlsShowTheirBits)
{
    const struct
    {
        uint32_t m_options;
        bool m_new;
        std::vector<bool> m_boxes; // fragments, ligands, bonds, hydrogens, freeze
    } cases[] = {{0x57, true, {false, true, false, false, false}},
                 {0x3A7, false, {true, false, true, true, true}},
                 {0x0, false, {false, false, false, false, false}}};
    // In the same order as m_boxes, since the two are matched by index.
    const char* boxes[] = {"m_pDeleteExtraneousFragments", "m_pIdentifyLigands", "m_pRepairBonds",
                           "m_pGrowHydrogens", "m_pFreezeHeavyAtoms"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_options);
        CPreferencesGuard preferences;
        GetPreferences().m_csdOptions = c.m_options;
        CCSDRetrieveOptionsDialog dialog(nullptr);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Retrieve Options");
        EXPECT_EQ(Child<QRadioButton>(dialog, "m_pNewDocument")->isChecked(), c.m_new);
        EXPECT_EQ(Child<QRadioButton>(dialog, "m_pCurrentDocument")->isChecked(), !c.m_new);
        for (size_t i = 0; i < c.m_boxes.size(); ++i)
            EXPECT_EQ(Child<QCheckBox>(dialog, boxes[i])->isChecked(), c.m_boxes[i]) << boxes[i];
    }
}

// Each click flips one bit and keeps the others: repairing bonds adds 0x80, so 0x57 becomes 0xD7,
// and clearing ligands removes 0x40, giving 0x17. Clicking a box twice restores the value, so
// nothing is saved.
TEST(CCSDRetrieveOptionsDialog, EachControlSetsItsBitOnOk)
{
    const auto ok = QDialogButtonBox::Ok;
    const auto cancel = QDialogButtonBox::Cancel;
    RunCases<CCSDRetrieveOptionsDialog>({
        {"current document", 0x57, {"m_pCurrentDocument"}, ok, 0x47, true},
        {"new document", 0x47, {"m_pNewDocument"}, ok, 0x57, true},
        {"fragments", 0x57, {"m_pDeleteExtraneousFragments"}, ok, 0x257, true},
        {"no ligands", 0x57, {"m_pIdentifyLigands"}, ok, 0x17, true},
        {"bonds", 0x57, {"m_pRepairBonds"}, ok, 0xD7, true},
        {"hydrogens", 0x57, {"m_pGrowHydrogens"}, ok, 0x77, true},
        {"freeze", 0x57, {"m_pFreezeHeavyAtoms"}, ok, 0x157, true},
        {"checked and cleared", 0x57, {"m_pRepairBonds", "m_pRepairBonds"}, ok, 0x57, false},
        {"unchanged", 0x57, {}, ok, 0x57, false},
        {"cancelled", 0x57, {"m_pGrowHydrogens", "m_pCurrentDocument"}, cancel, 0x57, false},
    });
}
