// The colour editor's sliders and Default button on the colour table, with a
// stand-in main window and a private settings store.
#include "gui/preferences/ColorPanel.h"

#include "EnvironmentGuard.h"
#include "TempDir.h"
#include "core/render/ColorTable.h"
#include "gui/common/DocumentWindow.h"
#include "gui/preferences/ColorsIO.h"

#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class CStandInWindow : public CDocumentWindow
{
public:
    void UpdateMenus() override {}
    void UpdateGL() override {}
    void RefreshAnimateBar() override {}
    void RefreshPropertyPanel() override {}
    void RefreshSurfacesPanel() override {}
    void RefreshSpectraPanel() override {}
    void RefreshSimilaritiesPanel() override {}
    void UpdateColorPanel(int) override {}
    void ViewTriggered() override {}
    bool IsBuildPanelVisible() const override { return false; }
    QOpenGLWidget* ViewWidget() const override { return nullptr; }
    QImage ViewImage(int) override { return {}; }
    void FitViewToScene() override {}
};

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
    CColorPanelTest()
        : m_home("HOME", m_dir.Path().c_str()),
          m_config("XDG_CONFIG_HOME", (m_dir / "config").c_str())
    {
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
        CDocumentWindow::SetCurrentSource(nullptr);
        g_pWindow = nullptr;
        for (size_t i = 0; i < m_colors.size(); ++i)
            g_colorTable.m_entries[i].m_color = m_colors[i];
    }

    static CColorEntry& Entry(const char* name) { return *g_colorTable.FindByName(name); }

    CTempDir m_dir;
    CEnvironmentGuard m_home;
    CEnvironmentGuard m_config;
    std::vector<uint32_t> m_colors;
    CStandInWindow m_window;
    CColorPanel m_panel{nullptr};
};

} // namespace

TEST_F(CColorPanelTest, TargetsShowTheirEntryWithoutWritingIt)
{
    struct CCase
    {
        uint32_t lo;
        const char* entry;
    };
    Entry("Custom Builder").m_color = PackColor(255, 128, 0, 255);
    Entry("DB Background").m_color = PackColor(10, 20, 30, 0); // no alpha: no percentages
    const CCase cases[] = {{0x20000000, "Custom Builder"},
                           {0x2000000, "DB Background"},
                           {0, "Background"},
                           {0x4, "Background"}};
    QSignalSpy refreshes(&m_panel, &CColorPanel::refreshRequested);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.entry);
        const uint32_t before = Entry(c.entry).m_color;
        m_panel.SetColorTarget(c.lo, 0);
        ASSERT_EQ(m_panel.TargetEntry(), &Entry(c.entry));
        EXPECT_EQ(m_panel.findChild<QLabel*>("m_pColorLabel")->text().toStdString(), c.entry);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(m_panel.Slider(k)->value(), static_cast<int>((before >> (8 * k)) & 0xFF));
            EXPECT_EQ(m_panel.Slider(k)->minimum(), 0);
            EXPECT_EQ(m_panel.Slider(k)->maximum(), 255);
        }
        EXPECT_EQ(Entry(c.entry).m_color, before);
    }
    EXPECT_EQ(refreshes.count(), 0);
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

TEST_F(CColorPanelTest, ASliderSetsItsChannelOpaqueAsksForTheRepaintAndSaves)
{
    CColorEntry& builder = Entry("Custom Builder");
    builder.m_color = PackColor(68, 68, 68, 255);
    m_panel.SetColorTarget(0x20000000, 0);
    QSignalSpy refreshes(&m_panel, &CColorPanel::refreshRequested);
    m_panel.Slider(0)->setValue(128);
    EXPECT_EQ(builder.m_color, PackColor(128, 68, 68, 255));
    ASSERT_EQ(refreshes.count(), 1);
    EXPECT_EQ(refreshes.front().front().toULongLong(), 0x20000000u);
    EXPECT_EQ(m_panel.Percent(0)->text().toStdString(), "50%");
    m_panel.Slider(2)->setValue(255);
    EXPECT_EQ(builder.m_color, PackColor(128, 68, 255, 255));
    EXPECT_EQ(m_panel.Percent(2)->text().toStdString(), "100%");
    EXPECT_EQ(refreshes.count(), 2);
    // saved: the store gives the edited colour back
    builder.m_color = builder.m_defaultColor;
    (void)CColorsIO::Load();
    EXPECT_EQ(builder.m_color, PackColor(128, 68, 255, 255));
    // the main background is untouched
    EXPECT_EQ(Entry("Background").m_color, m_colors[CColorTable::kBackground]);
}

TEST_F(CColorPanelTest, DefaultPutsTheBuiltInColourBackAndAsksForTheRepaint)
{
    CColorEntry& databases = Entry("DB Background");
    m_panel.SetColorTarget(0x2000000, 0);
    m_panel.Slider(1)->setValue(3);
    ASSERT_NE(databases.m_color, databases.m_defaultColor);
    QSignalSpy refreshes(&m_panel, &CColorPanel::refreshRequested);
    m_panel.defaultClicked();
    EXPECT_EQ(databases.m_color, databases.m_defaultColor);
    ASSERT_EQ(refreshes.count(), 1);
    EXPECT_EQ(refreshes.front().front().toULongLong(), 0x2000000u);
    EXPECT_EQ(m_panel.Slider(1)->value(), static_cast<int>((databases.m_defaultColor >> 8) & 0xFF));
    databases.m_color = 0;
    (void)CColorsIO::Load();
    EXPECT_EQ(databases.m_color, databases.m_defaultColor);
}

TEST_F(CColorPanelTest, WithoutAMainWindowTheSlidersChangeNothing)
{
    CColorEntry& builder = Entry("Custom Builder");
    const uint32_t before = builder.m_color;
    m_panel.SetColorTarget(0x20000000, 0);
    CDocumentWindow::SetCurrentSource(nullptr);
    QSignalSpy refreshes(&m_panel, &CColorPanel::refreshRequested);
    m_panel.Slider(0)->setValue(((before & 0xFF) + 40) % 256);
    m_panel.defaultClicked();
    EXPECT_EQ(builder.m_color, before);
    EXPECT_EQ(refreshes.count(), 0);
}
