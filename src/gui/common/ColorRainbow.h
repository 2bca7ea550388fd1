#pragma once

// A framed bar showing the property colour ramp: a narrow band of the
// no-value colour at the left, then the value colours from the ramp's end
// down to its start.  The frame style is left to the owner.
#include <QFrame>

class CColorRainbow : public QFrame
{
    Q_OBJECT

public:
    explicit CColorRainbow(QWidget* pParent = nullptr);

    // The packed ramp word shown in band j (0 at the left) of the bar's 257
    // bands, as the screen colour the band is painted in.
    static QRgb BandColor(int band);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
};
