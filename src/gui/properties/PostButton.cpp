#include "gui/properties/PostButton.h"

#include <QAction>
#include <QIcon>
#include <QWidget>

namespace {

constexpr const char* kPostIcon = ":/images/post_22.png";
constexpr int kPostIconSize = 20;

} // namespace

QToolButton* MakePostButton(const QString& name, QWidget* pParent)
{
    auto* pAction = new QAction(QIcon(kPostIcon), name, pParent);
    auto* pButton = new QToolButton(pParent);
    pButton->setDefaultAction(pAction);
    pButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    pButton->setIconSize(QSize(kPostIconSize, kPostIconSize));
    pButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pButton;
}
