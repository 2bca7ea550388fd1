#include "gui/common/ProgramStyle.h"

#include <QApplication>
#include <QProxyStyle>

namespace {

class CProgramStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* pOption, const QWidget* pWidget,
                  QStyleHintReturn* pReturn) const override
    {
        // A list opened over its box, with the current entry under the
        // pointer, ignores the box's count of visible entries: a long one
        // runs off a small screen, and a click made as it opens picks
        // whatever entry lies under the pointer.
        if (hint == QStyle::SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, pOption, pWidget, pReturn);
    }
};

} // namespace

void ApplyProgramStyle()
{
    // The application owns the style; the proxy is over the platform's own.
    QApplication::setStyle(new CProgramStyle);
}
