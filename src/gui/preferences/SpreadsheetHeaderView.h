#pragma once

// The column header of a spreadsheet table.  Its labels are A to Z, again and
// again (CSpreadsheetModel::kColumnLabelCycle): once it holds that many
// columns it shows every label it ever can, so its size stays as it is while
// columns come and go.  Qt's own header measures up to 200 labels again on
// every change of the column count, and a post of a column changes it each
// time; this one measures once, and again only in another font or style or
// while it holds fewer columns than labels.  Its minimum section size is
// kept as a set value for the same reason.
#include <QFont>
#include <QHeaderView>
#include <QSize>

class QStyle;

class CSpreadsheetHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit CSpreadsheetHeaderView(QWidget* pParent = nullptr);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* pEvent) override;

private:
    void KeepMinimumSectionSize();

    // Qt's size hint with every label shown, in the font and style it was
    // measured in; invalid until measured.
    mutable QSize m_everyLabel;
    mutable QFont m_measuredFont;
    mutable const QStyle* m_pMeasuredStyle = nullptr;
};
