#pragma once

// A framed swatch of one colour, as the colour editor and the property pages
// show it.
#include <QFrame>
#include <QRgb>

class CColorSample : public QFrame
{
    Q_OBJECT

public:
    explicit CColorSample(QWidget* pParent = nullptr);

    QSize sizeHint() const override;

    // The colour shown, 0xAARRGGBB; its alpha is ignored (0 paints opaque
    // black).  The owner sets it and repaints the swatch.
    QRgb m_color = 0;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
};
