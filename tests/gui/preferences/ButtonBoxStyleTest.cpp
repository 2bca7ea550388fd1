/*
 * Checks that a preference value selects the button order of a dialog button box. The layout of a
 * box is flattened into a string and compared with that of a second box, whose style reports a
 * known layout hint. StyledOrder writes to the global preferences, so each test holds a guard
 * while it runs.
 */
#include "gui/common/ButtonBoxStyle.h"

#include "PreferencesGuard.h"
#include "core/storage/Preferences.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLayout>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Fusion with a fixed dialog-button layout: the reference each order is
// compared with.
class CFixedLayoutStyle : public QProxyStyle
{
public:
    explicit CFixedLayoutStyle(int layout)
        : QProxyStyle(QStyleFactory::create("Fusion")), m_layout(layout)
    {}
    int styleHint(StyleHint hint, const QStyleOption* pOption, const QWidget* pWidget,
                  QStyleHintReturn* pReturn) const override
    {
        // A negative layout falls through to Fusion's own answer, as do all other hints.
        if (hint == QStyle::SH_DialogButtonLayout && m_layout >= 0)
            return m_layout;
        return QProxyStyle::styleHint(hint, pOption, pWidget, pReturn);
    }

private:
    int m_layout;
};

constexpr QDialogButtonBox::StandardButtons kButtons =
    QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply |
    QDialogButtonBox::Help | QDialogButtonBox::Reset;

// The box's layout from left to right: button texts, "|" for a stretch.
std::string Order(const QDialogButtonBox& box)
{
    std::string order;
    QLayout* pLayout = box.layout();
    for (int i = 0; i < pLayout->count(); ++i) {
        QLayoutItem* pItem = pLayout->itemAt(i);
        if (pItem->spacerItem() != nullptr) {
            order += "| ";
        } else if (auto* pButton = qobject_cast<QPushButton*>(pItem->widget())) {
            // The box is not shown here, so isVisible() would be false even for a button in use.
            if (!pButton->isHidden())
                order += pButton->text().remove('&').toStdString() + " ";
        }
    }
    return order;
}

// The order a box gets from a given style (-1: Fusion's own).
std::string ReferenceOrder(int layout)
{
    // Declared before the box, so it outlives it; setStyle does not take ownership.
    CFixedLayoutStyle style(layout);
    QDialogButtonBox box(kButtons);
    box.setStyle(&style);
    return Order(box);
}

std::string StyledOrder(int dialogButtons)
{
    // Must be set before the style is applied, and stays set afterwards.
    GetPreferences().m_dialogButtons = dialogButtons;
    QDialogButtonBox box(kButtons);
    ApplyButtonBoxStyle(box);
    return Order(box);
}

TEST(ApplyButtonBoxStyle, OneToFourChooseWindowsMacKdeAndGnomeOrder)
{
    const CPreferencesGuard guard;
    // Indexed by value - 1: value 1 is WinLayout, value 4 GnomeLayout.
    const QDialogButtonBox::ButtonLayout layouts[] = {
        QDialogButtonBox::WinLayout, QDialogButtonBox::MacLayout, QDialogButtonBox::KdeLayout,
        QDialogButtonBox::GnomeLayout};
    for (int value = 1; value <= 4; ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(StyledOrder(value), ReferenceOrder(layouts[value - 1]));
        // If two reference orders were equal, the comparison above could not tell their values
        // apart.
        for (int other = 1; other < value; ++other) // the four orders differ
            EXPECT_NE(ReferenceOrder(layouts[value - 1]), ReferenceOrder(layouts[other - 1]));
    }
    const std::string windows = StyledOrder(1);
    const std::string gnome = StyledOrder(4);
    EXPECT_LT(windows.find("OK"), windows.find("Cancel")) << windows;
    EXPECT_GT(gnome.find("OK"), gnome.find("Cancel")) << gnome;
}

TEST(ApplyButtonBoxStyle, OtherValuesKeepFusionsOwnOrder)
{
    const CPreferencesGuard guard;
    // 0 and 5 lie just outside the range 1 to 4. The -1 here is a preference value, unlike the -1
    // for ReferenceOrder, which asks for Fusion's own layout.
    for (int value : {0, 5, 7, -1, 1000}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(StyledOrder(value), ReferenceOrder(-1));
    }
}

TEST(ApplyButtonBoxStyle, StylesTheGivenBoxOnly)
{
    const CPreferencesGuard guard;
    GetPreferences().m_dialogButtons = 2;
    QStyle* pApplicationStyle = QApplication::style();
    QDialogButtonBox styled(kButtons);
    QDialogButtonBox other(kButtons);
    ApplyButtonBoxStyle(styled);
    EXPECT_EQ(QApplication::style(), pApplicationStyle);
    EXPECT_NE(styled.style(), pApplicationStyle);
    // A widget without a style of its own returns the application's, so equal pointers mean it was
    // left alone.
    EXPECT_EQ(other.style(), pApplicationStyle);
}

} // namespace
