#include "control/CheckPictures.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tamsel {

QPixmap DrawCheckBoxPicture(bool checked, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int devicePixels = static_cast<int>(std::lround(kCheckPictureSize * ratio));
    QPixmap picture(devicePixels, devicePixels);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Painting happens in logical pixels; the ratio scales it to device pixels. The border is
    // a whole number of device pixels wide and sits on whole device pixels, so it stays sharp.
    const qreal borderDevicePixels = std::max<qreal>(1.0, std::floor(ratio));
    const qreal half = borderDevicePixels / (2 * ratio);
    const QRectF box(1 + half, 1 + half, kCheckPictureSize - 2 - 2 * half, kCheckPictureSize - 2 - 2 * half);
    painter.setPen(QPen(QColor(0x55, 0x55, 0x55), borderDevicePixels / ratio));
    painter.setBrush(Qt::white);
    painter.drawRect(box);

    if (checked) {
        QPainterPath tick;
        tick.moveTo(3.6, 7.6);
        tick.lineTo(6.3, 10.4);
        tick.lineTo(11.4, 4.4);
        QPen tickPen(QColor(0x10, 0x10, 0x10), 1.9);
        tickPen.setCapStyle(Qt::RoundCap);
        tickPen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(tickPen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
    return picture;
}

} // namespace tamsel
