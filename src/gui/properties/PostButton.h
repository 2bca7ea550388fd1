#pragma once

// The small button beside a shown value that posts it to the spreadsheet as
// a column.  Its action's text names the value, so one slot of a page can
// tell its buttons apart by the action that reaches it.
#include <QString>
#include <QToolButton>

class QWidget;

// An icon-only button of 20 by 20 pixels whose default action, parented to
// the parent, carries the name; connect its triggered(QAction*) signal.
QToolButton* MakePostButton(const QString& name, QWidget* pParent);
