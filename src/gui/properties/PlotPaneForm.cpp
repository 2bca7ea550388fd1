/*
 * Builds the common layout parts of two property panes and announces their edits to the document.
 * The widgets and layouts made here belong to their Qt parents, so callers never delete them.
 */
#include "gui/properties/PlotPaneForm.h"

#include "gui/document/QuorDoc.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QString>
#include <QWidget>

namespace {

constexpr uint32_t kPlotsChanged = 0x1000;
constexpr int kMargin = 4;

} // namespace

QLabel* RightLabel(const QString& text, QWidget* pParent)
{
    auto* pLabel = new QLabel(text, pParent);
    pLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return pLabel;
}

void AddCaptionedRow(QGridLayout& grid, int row, QWidget* pCaption, QWidget* pField, int columns)
{
    grid.addWidget(pCaption, row, 0);
    grid.addWidget(pField, row, 1, 1, columns);
}

QHBoxLayout* TopLeftRow(QWidget& pane)
{
    auto* pRow = new QHBoxLayout();
    pRow->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    // The grid installs itself as the pane's layout, so the pane must not have one yet.
    auto* pOuter = new QGridLayout(&pane);
    pOuter->setSpacing(0);
    pOuter->setContentsMargins(0, 0, 0, 0);
    pOuter->addLayout(pRow, 0, 0);
    // This spacer takes the spare width and the next the spare height, which holds the row in its
    // corner.
    pOuter->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    pOuter->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);
    return pRow;
}

void RefreshChangedPlots(CQuorDoc& document)
{
    document.UpdateMainWindow();
    document.SetModified(kPlotsChanged);
}
