// The colour editor's sliders and Default button on the colour table, with a
// stand-in main window and a private settings store.
#include "gui/preferences/ColorPanel.h"

#include "EnvironmentGuard.h"
#include "GuiTestSupport.h"
#include "NullDocumentWindow.h"
#include "TempDir.h"
#include "XyzText.h"
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/render/ColorTable.h"
#include "core/storage/EntityClass.h"
#include "core/surfaces/IsoSurface.h"
#include "gui/common/DocumentWindow.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/ColorsIO.h"
#include "gui/preferences/QtSettingsStore.h"

#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using CStandInWindow = CNullDocumentWindow;

// The window that StandInWindow hands out. The source is installed as a plain function, which can
// carry no state of its own, so the fixture passes its window through this pointer. It is set only
// while a fixture is alive.
CStandInWindow* g_pWindow = nullptr;

CDocumentWindow* StandInWindow()
{
    return g_pWindow;
}

// A private settings directory (QSettings keeps its user path per process,
// so it is pointed there too), the colour table put back afterwards, and a
// main window for the panel to find.
class CColorPanelTest : public ::testing::Test
{
protected:
    // By the time the body runs, m_window and m_panel are already built, so the panel is
    // constructed before any window source is installed. The colours are copied in table order,
    // and the destructor relies on that to put them back by index.
    CColorPanelTest()
        : m_home("HOME", m_dir.Path().c_str()),
          m_config("XDG_CONFIG_HOME", (m_dir / "config").c_str())
    {
        // The directory has to exist even if nothing is ever saved: the first test walks it with
        // recursive_directory_iterator, which throws on a missing path.
        std::filesystem::create_directories(m_dir / "config");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_dir / "config"));
        for (const CColorEntry& entry : g_colorTable.m_entries)
            m_colors.push_back(entry.m_color);
        g_pWindow = &m_window;
        CDocumentWindow::SetCurrentSource(&StandInWindow);
    }
    ~CColorPanelTest() override
    {
        // The source is withdrawn first, then the pointer. Members are destroyed only after this
        // body, so nobody can reach m_window through the source once it starts to go away.
        CDocumentWindow::SetCurrentSource(nullptr);
        g_pWindow = nullptr;
        for (size_t i = 0; i < m_colors.size(); ++i)
            g_colorTable.m_entries[i].m_color = m_colors[i];
    }

    // The result of the lookup is dereferenced unchecked, so the name must be one that the table
    // holds, spelt exactly as there.
    static CColorEntry& Entry(const char* name) { return *g_colorTable.FindByName(name); }

    // Declared ahead of the guards because their initialisers read its path. Members are destroyed
    // in reverse order, so the directory also outlasts both guards.
    CTempDir m_dir;
    CEnvironmentGuard m_home;
    CEnvironmentGuard m_config;
    std::vector<uint32_t> m_colors;
    CStandInWindow m_window;
    CColorPanel m_panel{nullptr};
};

} // namespace

// Pointing the panel at an entry must be a pure read: the sliders take the entry's bytes, yet the
// colour, the refresh signal and the settings directory all stay untouched.
TEST_F(CColorPanelTest, TargetsShowTheirEntryWithoutWritingIt)
{
    struct CCase
    {
        uint32_t lo;
        const char* entry;
    };
    // Three different channels, so that a swapped slider would show. They also give three distinct
    // percentages later: 255 is 100%, 128 of 255 is 50.2% and shows as 50%, 0 is 0%.
    Entry("Custom Builder").m_color = PackColor(255, 128, 0, 255);
    Entry("DB Background").m_color = PackColor(10, 20, 30, 0); // no alpha: no percentages
    // The last two rows cover the fallback: both a zero class word and one that names no entry of
    // its own, 0x4, end at the background.
    const CCase cases[] = {{0x20000000, "Custom Builder"},
                           {0x2000000, "DB Background"},
                           {0, "Background"},
                           {0x4, "Background"}};
    // Connected before the loop, so a refresh sent by any of the four retargetings would be
    // counted.
    QSignalSpy refreshes(&m_panel, &CColorPanel::refreshRequested);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.entry);
        const uint32_t before = Entry(c.entry).m_color;
        m_panel.SetColorTarget(c.lo, 0);
        ASSERT_EQ(m_panel.TargetEntry(), &Entry(c.entry));
        EXPECT_EQ(m_panel.findChild<QLabel*>("m_pColorLabel")->text().toStdString(), c.entry);
        for (int k = 0; k < 3; ++k) {
            // Slider k stands for byte k of the packed colour, red lowest. For the builder's
            // colour, k = 1 shifts by 8 and leaves 128, the green value.
            EXPECT_EQ(m_panel.Slider(k)->value(), static_cast<int>((before >> (8 * k)) & 0xFF));
            EXPECT_EQ(m_panel.Slider(k)->minimum(), 0);
            EXPECT_EQ(m_panel.Slider(k)->maximum(), 255);
        }
        EXPECT_EQ(Entry(c.entry).m_color, before);
    }
    EXPECT_EQ(refreshes.count(), 0);
    // The loop ended on the background, so the panel is pointed at the builder again before its
    // percentages are read.
    m_panel.SetColorTarget(0x20000000, 0);
    const std::vector<std::string> expected = {"100%", "50%", "0%"};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(m_panel.Percent(k)->text().toStdString(), expected[k]);
    m_panel.SetColorTarget(0x2000000, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(m_panel.Percent(k)->text().toStdString(), "---");
    // nothing saved
    for (const auto& file : std::filesystem::recursive_directory_iterator(m_dir / "config"))
        EXPECT_FALSE(file.is_regular_file()) << file.path();
}

// One slider move has to do three things at once: change a single byte of the entry, ask for one
// repaint, and save. The second move then checks that the first edit is kept.
TEST_F(CColorPanelTest, ASliderSetsItsChannelOpaqueAsksForTheRepaintAndSaves)
{
    CColorEntry& builder = Entry("Custom Builder");
    builder.m_color = PackColor(68, 68, 68, 255);
    m_panel.SetColorTarget(0x20000000, 0);
    QSignalSpy refreshes(&m_panel, &CColorPanel::refreshRequested);
    // A slider reports only real changes of value. The entry starts at 68 in every channel, so
    // both 128 here and 255 below count as moves.
    m_panel.Slider(0)->setValue(128);
    EXPECT_EQ(builder.m_color, PackColor(128, 68, 68, 255));
    ASSERT_EQ(refreshes.count(), 1);
    // The signal carries the class word the panel was pointed at, read here as a 64-bit number.
    EXPECT_EQ(refreshes.front().front().toULongLong(), 0x20000000u);
    EXPECT_EQ(m_panel.Percent(0)->text().toStdString(), "50%");
    m_panel.Slider(2)->setValue(255);
    EXPECT_EQ(builder.m_color, PackColor(128, 68, 255, 255));
    EXPECT_EQ(m_panel.Percent(2)->text().toStdString(), "100%");
    EXPECT_EQ(refreshes.count(), 2);
    // saved: the store gives the edited colour back
    builder.m_color = builder.m_defaultColor;
    (void)CColorsIO::Load();
    // The entry was set to its default just before the load, so finding the edited value here
    // shows that it was read back from the settings.
    EXPECT_EQ(builder.m_color, PackColor(128, 68, 255, 255));
    // the main background is untouched
    EXPECT_EQ(Entry("Background").m_color, m_colors[CColorTable::kBackground]);
}

TEST_F(CColorPanelTest, DefaultPutsTheBuiltInColourBackAndAsksForTheRepaint)
{
    CColorEntry& databases = Entry("DB Background");
    m_panel.SetColorTarget(0x2000000, 0);
    m_panel.Slider(1)->setValue(3);
    // Guards the rest of the test: if the default green were already 3, the slider would not have
    // moved and the Default button would have nothing to undo.
    ASSERT_NE(databases.m_color, databases.m_defaultColor);
    // Created after the slider move, whose own refresh would otherwise be counted along with the
    // button's.
    QSignalSpy refreshes(&m_panel, &CColorPanel::refreshRequested);
    m_panel.defaultClicked();
    EXPECT_EQ(databases.m_color, databases.m_defaultColor);
    ASSERT_EQ(refreshes.count(), 1);
    EXPECT_EQ(refreshes.front().front().toULongLong(), 0x2000000u);
    // The button must move the sliders too, not just the entry; green is the second byte, hence
    // the shift by 8.
    EXPECT_EQ(m_panel.Slider(1)->value(), static_cast<int>((databases.m_defaultColor >> 8) & 0xFF));
    // Zero stands in for a lost value. The load below has to bring the default back, which is also
    // what a load gives for a colour whose key is absent.
    databases.m_color = 0;
    (void)CColorsIO::Load();
    EXPECT_EQ(databases.m_color, databases.m_defaultColor);
}

TEST_F(CColorPanelTest, WithoutAMainWindowTheSlidersChangeNothing)
{
    CColorEntry& builder = Entry("Custom Builder");
    const uint32_t before = builder.m_color;
    m_panel.SetColorTarget(0x20000000, 0);
    // The source is removed after the panel has been pointed, so it still has a target entry and
    // only the window is lacking.
    CDocumentWindow::SetCurrentSource(nullptr);
    QSignalSpy refreshes(&m_panel, &CColorPanel::refreshRequested);
    // Adding 40 modulo 256 always lands on a different value inside the slider's range, so the
    // move is a real one: a red of 230 becomes 14.
    m_panel.Slider(0)->setValue(((before & 0xFF) + 40) % 256);
    m_panel.defaultClicked();
    EXPECT_EQ(builder.m_color, before);
    EXPECT_EQ(refreshes.count(), 0);
}

namespace {

// The bit these tests look for in the modified flags of the molecule and of its graphics.
constexpr uint32_t kChangeDisplay = 0x20;
// XYZ text: the atom count, a title line, then one atom per line. The order matters, since the
// tests take atom 0 as the carbon and atom 1 as a hydrogen.
const char* const kMethylXyz = "3\nmethyl fragment\nC 0 0 0\nH 1.09 0 0\nH -0.36 1.03 0\n";

// The panel over a session's current document, whose focus molecule holds a
// carbon and two hydrogens.
class CColorPanelSelectionTest : public CColorPanelTest
{
protected:
    CColorPanelSelectionTest()
    {
        g_pSession = &m_session;
        // The session points the libraries at its own (absent) window.
        CDocumentWindow::SetCurrentSource(&StandInWindow);
    }
    // The order counts: picks are dropped while the molecule still exists, the documents are
    // closed while g_pSession still names the session, and only then is the pointer cleared.
    // m_pMolecule is null in a test that never called Molecule().
    ~CColorPanelSelectionTest() override
    {
        if (m_pMolecule != nullptr)
            m_pMolecule->SetPicks({});
        EXPECT_TRUE(CloseAllDiscarding(m_session));
        g_pSession = nullptr;
    }

    // Each call opens another document, and m_pMolecule remembers just the latest molecule, so a
    // test calls this once. The flags raised by building the molecule are cleared at the end,
    // which leaves later checks to see only what the panel changed.
    CMolecule& Molecule()
    {
        CQuorDoc& document = *m_session.NewEmptyDocument();
        m_pMolecule = document.NewMolecule(-1, "", true);
        ReadXyz(*m_pMolecule, kMethylXyz);
        m_pMolecule->ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
        return *m_pMolecule;
    }

    std::string Label() const
    {
        return m_panel.findChild<QLabel*>("m_pColorLabel")->text().toStdString();
    }

    // Being a member of the derived class, the session is destroyed before the base's panel and
    // window.
    CQuorSession m_session;
    CMolecule* m_pMolecule = nullptr;
};

} // namespace

TEST_F(CColorPanelSelectionTest, WithoutADocumentOrAPickTheBackgroundIsEdited)
{
    m_panel.SetColorTarget(0, 0);
    EXPECT_EQ(Label(), "Background");
    EXPECT_EQ(m_panel.TargetEntry(), &Entry("Background"));
    Molecule();
    // The panel is sent to another entry first, so that the return to class word 0 has a label to
    // change.
    m_panel.SetColorTarget(0x20000000, 0);
    m_panel.SetColorTarget(0, 0);
    EXPECT_EQ(Label(), "Background");
    EXPECT_EQ(m_panel.ColorTarget(), 0u);
    m_panel.Slider(1)->setValue(7);
    EXPECT_EQ((Entry("Background").m_color >> 8) & 0xFF, 7u);
}

TEST_F(CColorPanelSelectionTest, ASliderOnAPickedAtomRecoloursItsElementAndDropsTheAtomsOwnColour)
{
    CMolecule& molecule = Molecule();
    struct CCase
    {
        int atom;
        const char* entry;
        uint32_t ownColor;
        uint32_t changeBits; // added to the molecule's flags
    };
    // The carbon has a colour of its own, so dropping it must raise the display flag. The hydrogen
    // has none, and its flags must stay clear even though its element is recoloured.
    const CCase cases[] = {
        {0, "Carbon", PackColor(1, 2, 3), kChangeDisplay},
        {1, "Hydrogen", 0, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.entry);
        // The carbon's round leaves the display flag set; without this clear the hydrogen's
        // expected 0 could not hold.
        molecule.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
        CCenter& atom = *molecule.GetAtom(c.atom);
        (void)atom.SetColor(c.ownColor);
        molecule.SetPicks({&atom});
        const uint32_t before = Entry(c.entry).m_color;
        m_panel.SetColorTarget(0, 0);
        EXPECT_EQ(Label(), c.entry);
        // The panel was given class word 0 and took the class from the picked atom.
        EXPECT_EQ(m_panel.ColorTarget(), QV_ATOM);
        // Pointing the panel writes nothing.
        EXPECT_EQ(Entry(c.entry).m_color, before);
        EXPECT_EQ(atom.GetColor(), c.ownColor);
        // Elements are stored under their entry name. No key may exist before the slider moves;
        // the check at the end of the round expects one.
        EXPECT_FALSE(CQtSettingsStore().Value(c.entry).has_value());

        QSignalSpy refreshes(&m_panel, &CColorPanel::refreshRequested);
        // The sum is masked to its low byte, so only red matters and it always changes: a red of
        // 200 gives 291, which wraps to 35.
        const int red = static_cast<int>((before + 91) & 0xFF);
        m_panel.Slider(0)->setValue(red);
        EXPECT_EQ(Entry(c.entry).m_color & 0xFF, static_cast<uint32_t>(red));
        EXPECT_EQ(atom.GetColor(), 0u);
        EXPECT_EQ(molecule.m_modified & kChangeDisplay, c.changeBits);
        ASSERT_EQ(refreshes.count(), 1);
        EXPECT_EQ(refreshes.front().front().toULongLong(), QV_ATOM);
        EXPECT_TRUE(CQtSettingsStore().Value(c.entry).has_value());
    }
}

TEST_F(CColorPanelSelectionTest, DefaultPutsTheElementBackAndItsKeyLeavesTheStore)
{
    CMolecule& molecule = Molecule();
    molecule.SetPicks({molecule.GetAtom(0)});
    m_panel.SetColorTarget(0, 0);
    // Blue is the third byte. Adding 50 and masking keeps it in range and never gives the old
    // value, so the move is certain to be saved.
    m_panel.Slider(2)->setValue(static_cast<int>(((Entry("Carbon").m_color >> 16) + 50) & 0xFF));
    ASSERT_TRUE(CQtSettingsStore().Value("Carbon").has_value());
    m_panel.defaultClicked();
    EXPECT_EQ(Entry("Carbon").m_color, Entry("Carbon").m_defaultColor);
    // A colour equal to its default is not kept in the store: its key is removed, not rewritten
    // with the default.
    EXPECT_FALSE(CQtSettingsStore().Value("Carbon").has_value());
}

// The picked part decides both the entry to edit and the override to drop. Parts 0 and 1 clear the
// surface's positive or negative colour and flag the graphics; part 2 clears the surface's own
// colour and flags the molecule.
TEST_F(CColorPanelSelectionTest, APickedSurfaceDropsThePhaseColourItWasPickedOn)
{
    CMolecule& molecule = Molecule();
    struct CCase
    {
        int part;
        const char* entry;
        uint32_t positive, negative, own; // after the slider moved
        bool graphicsChanged;
        bool moleculeChanged;
    };
    const uint32_t red = PackColor(255, 0, 0);
    const CCase cases[] = {
        {0, "Positive MO", 0, red, red, true, false},
        {1, "Negative MO", red, 0, red, true, false},
        {2, "General", red, red, 0, false, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.entry);
        molecule.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
        // The surface lives for one round only, so the picks are emptied at the end of the round,
        // before the object they name goes out of scope.
        CIsoSurface surface("Surface1");
        surface.m_pickedPart = c.part;
        // All three colours start out set, so a row shows which one was dropped and that the other
        // two were left alone.
        surface.m_positiveColor = red;
        surface.m_negativeColor = red;
        (void)surface.SetColor(red);
        molecule.SetPicks({&surface});
        m_panel.SetColorTarget(0, 0);
        EXPECT_EQ(Label(), c.entry);
        m_panel.Slider(1)->setValue(static_cast<int>(((Entry(c.entry).m_color >> 8) + 9) & 0xFF));
        EXPECT_EQ(surface.m_positiveColor, c.positive);
        EXPECT_EQ(surface.m_negativeColor, c.negative);
        EXPECT_EQ(static_cast<CEntity&>(surface).GetColor(), c.own); // its own, not the shown one
        EXPECT_EQ((molecule.m_graphics.GetModified() & kChangeDisplay) != 0, c.graphicsChanged);
        EXPECT_EQ((molecule.m_modified & kChangeDisplay) != 0, c.moleculeChanged);
        molecule.SetPicks({});
    }
}
