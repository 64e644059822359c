#include "core/CheckPictures.h"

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
    // The box is laid out in whole device pixels, so its border is sharp at every ratio: one
    // logical pixel of margin, a border a whole number of device pixels wide, white inside.
    const int margin = static_cast<int>(std::lround(ratio));
    const int border = std::max(1, static_cast<int>(std::floor(ratio)));
    const QRect box(margin, margin, devicePixels - 2 * margin, devicePixels - 2 * margin);
    const auto logical = [ratio](const QRect& device) {
        return QRectF(device.x() / ratio, device.y() / ratio, device.width() / ratio, device.height() / ratio);
    };
    painter.fillRect(logical(box), QColor(0x55, 0x55, 0x55));
    painter.fillRect(logical(box.adjusted(border, border, -border, -border)), Qt::white);

    painter.setRenderHint(QPainter::Antialiasing, true);
    if (checked) {
        QPainterPath tick;
        tick.moveTo(4.0, 7.6);
        tick.lineTo(6.4, 10.1);
        tick.lineTo(11.0, 4.9);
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
