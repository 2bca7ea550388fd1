#include "gui/common/ButtonBoxStyle.h"

#include "core/storage/Preferences.h"

#include <QDialogButtonBox>
#include <QProxyStyle>
#include <QStyleFactory>

namespace {

// Fusion whose dialog-button layout follows the preference (0 keeps Fusion's).
class CButtonBoxStyle : public QProxyStyle
{
public:
    CButtonBoxStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

    int styleHint(StyleHint hint, const QStyleOption* pOption, const QWidget* pWidget,
                  QStyleHintReturn* pReturn) const override
    {
        const int layout = GetPreferences().m_dialogButtons;
        if (hint == QStyle::SH_DialogButtonLayout && layout > 0 &&
            layout <= QDialogButtonBox::AndroidLayout)
            return layout - 1;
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
