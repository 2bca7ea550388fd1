#pragma once

// The application-wide event filter: activation starts and stops the
// animation timer, a file-open event opens its document.
#include <QObject>

class CAppEventHandler : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
};
