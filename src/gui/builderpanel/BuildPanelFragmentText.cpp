/*
 * Plain-text editor for sequences, sized like the other two previews.
 */
#include "gui/builderpanel/BuildPanelFragmentText.h"

CBuildPanelFragmentText::CBuildPanelFragmentText(QWidget* pParent) : QTextEdit(pParent)
{
    setAcceptRichText(false);
}

QSize CBuildPanelFragmentText::sizeHint() const
{
    return {224, 120};
}
