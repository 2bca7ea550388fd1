#include "gui/common/ButtonBoxStyle.h"

#include "core/storage/Preferences.h"

#include <QDialogButtonBox>
#include <QProxyStyle>
#include <QStyleFactory>

namespace {

// The preference's orders 1..4 are the button box's Windows, Mac, KDE and
// GNOME layouts; Android's layout is not one of them.
constexpr int kLastButtonOrder = QDialogButtonBox::GnomeLayout + 1;

// Fusion whose dialog-button layout follows the preference, read at every
// call (0 and values outside 1..4 keep Fusion's own).
class CButtonBoxStyle : public QProxyStyle
{
public:
    CButtonBoxStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

    int styleHint(StyleHint hint, const QStyleOption* pOption, const QWidget* pWidget,
                  QStyleHintReturn* pReturn) const override
    {
        const int order = GetPreferences().m_dialogButtons;
        if (hint == QStyle::SH_DialogButtonLayout && order >= 1 && order <= kLastButtonOrder)
            return order - 1;
        return QProxyStyle::styleHint(hint, pOption, pWidget, pReturn);
    }
};

} // namespace

void ApplyButtonBoxStyle(QDialogButtonBox& buttons)
{
    // One style for the whole run, made after the application object; Qt does
    // not take ownership of a style set on a widget.
    static CButtonBoxStyle* pStyle = new CButtonBoxStyle;
    buttons.setStyle(pStyle);
}
