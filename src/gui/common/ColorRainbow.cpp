#include "gui/common/ColorRainbow.h"

#include "core/render/ColorTable.h"

#include <QPainter>

#include <cstring>

namespace {

constexpr int kBandCount = CColorTable::kRampSize; // 257: 256 values and the no-value colour

} // namespace

CColorRainbow::CColorRainbow(QWidget* pParent) : QFrame(pParent) {}

QRgb CColorRainbow::BandColor(int band)
{
    const CRampEntry& entry =
        g_colorTable.m_propertyRamp[static_cast<size_t>(kBandCount - 1 - band)];
    // The packed word (red in its lowest byte) is read as a screen colour
    // (blue lowest): the exchange is what puts the ramp's red end at the
    // bar's left, where the property page shows its minimum.
    uint32_t packed = 0;
    std::memcpy(&packed, entry.m_bytes, sizeof packed);
    return qRgb(qRed(packed), qGreen(packed), qBlue(packed));
}

void CColorRainbow::paintEvent(QPaintEvent* pEvent)
{
    {
        QPainter painter(this);
        const double bandWidth = width() / 256.0;
        const double height = this->height();
        for (int j = 0; j < kBandCount; ++j)
            painter.fillRect(QRectF(j * bandWidth, 0.0, bandWidth, height), QColor(BandColor(j)));
    }
    QFrame::paintEvent(pEvent);
}
