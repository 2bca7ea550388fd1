#pragma once

// Counts the paint events a widget receives, to tell a paint now from one
// left to the next update.
#include <QEvent>
#include <QObject>
#include <QWidget>

class CPaintCounter : public QObject
{
public:
    explicit CPaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint)
            ++m_paints;
        return false;
    }
    int m_paints = 0;
};
