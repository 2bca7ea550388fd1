/*
 * Builds one label per text, in the order given, so that a text's position in the list is also its
 * index in the stack.
 */
#include "gui/view/LabelStack.h"

#include "gui/common/TextConversion.h"

#include <QLabel>

CLabelStack::CLabelStack(const std::vector<std::string>& texts, int currentIndex, QWidget* pParent)
    : QStackedWidget(pParent)
{
    for (const std::string& text : texts) {
        // addWidget makes the stack the label's parent.
        auto* pLabel = new QLabel(FromUtf8(text));
        pLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        addWidget(pLabel);
    }
    // Comes after the loop, because an index has no effect before its label exists.
    setCurrentIndex(currentIndex);
}
