// The form the plot page's "Plot" tab and the curve page's "Curve" tab
// share, laid out offscreen: each caption on the row of its field and left of
// it, each field over its columns, and the pane's row in the top-left corner
// of a pane larger than it needs.
#include "gui/properties/PlotPaneForm.h"

#include "gui/properties/PropertyCurvePane.h"
#include "gui/properties/PropertyPlotPane.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

QLabel* Caption(const QWidget& pane, const QString& text)
{
    for (QLabel* pLabel : pane.findChildren<QLabel*>())
        if (pLabel->text() == text)
            return pLabel;
    return nullptr;
}

QRect InPane(const QWidget& widget, const QWidget& pane)
{
    return {widget.mapTo(&pane, QPoint(0, 0)), widget.size()};
}

struct CCaptionedRow
{
    const QWidget* m_pCaption;
    const QWidget* m_pField;
    const QWidget* m_pLastColumn; // a widget of the last column the field spans
};

// A pane of 2000 x 1500 pixels, shown and laid out.
void LayOut(QWidget& pane)
{
    pane.resize(2000, 1500);
    pane.show();
    pane.layout()->activate();
}

void ExpectRows(const QWidget& pane, const std::vector<CCaptionedRow>& rows)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const CCaptionedRow& row = rows[i];
        ASSERT_NE(row.m_pCaption, nullptr);
        const QRect caption = InPane(*row.m_pCaption, pane);
        const QRect field = InPane(*row.m_pField, pane);
        EXPECT_LT(caption.right(), field.left());
        EXPECT_GE(caption.center().y(), field.top());
        EXPECT_LE(caption.center().y(), field.bottom());
        EXPECT_GE(field.right(), InPane(*row.m_pLastColumn, pane).right());
    }
}

// Everything the pane holds keeps to its top-left quarter.
void ExpectTopLeft(const QWidget& pane)
{
    QRect used;
    for (const QWidget* pChild : pane.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (pChild->isVisible())
            used = used.united(InPane(*pChild, pane));
    EXPECT_LE(used.left(), 8);
    EXPECT_LE(used.top(), 8);
    EXPECT_LT(used.right(), pane.width() / 2);
    EXPECT_LT(used.bottom(), pane.height() / 2);
}

} // namespace

TEST(PlotPaneForm, ThePlotPanesSourceRowsAndCorner)
{
    CPropertyPlotPane pane;
    LayOut(pane);
    // The Y row shows on an XYZ plot only.
    pane.YAxisLabelStack()->setCurrentIndex(1);
    pane.YAxisComboStack()->setCurrentIndex(1);
    const QWidget* pLastColumn = pane.YorZAxesLabel();
    ExpectRows(pane, {{Caption(pane, "X Axis:"), pane.XAxisCombo(), pLastColumn},
                      {pane.YAxisLabelStack(), pane.YAxisComboStack(), pLastColumn},
                      {Caption(pane, "Filter:"), pane.FilterCombo(), pLastColumn}});
    ExpectTopLeft(pane);
}

TEST(PlotPaneForm, TheCurvePanesSourceRowsAndCorner)
{
    CPropertyCurvePane pane;
    LayOut(pane);
    ExpectRows(pane, {{Caption(pane, "Axis:"), pane.AxisCombo(), pane.WidthCombo()},
                      {Caption(pane, "Error:"), pane.ErrorCombo(), pane.WidthCombo()}});
    ExpectTopLeft(pane);
}
