/*
 * Wraps each image in a newly allocated pixmap held by a shared pointer; files are decoded to a
 * QImage first.
 */
#include "platform/grid/Picture.h"

#include "platform/common/PlatformError.h"

namespace tamsel::grid {

Picture Picture::FromPixmap(const QPixmap& pixmap)
{
    return Picture(std::make_shared<const QPixmap>(pixmap));
}

Picture Picture::FromImage(const QImage& image)
{
    return Picture(std::make_shared<const QPixmap>(QPixmap::fromImage(image)));
}

Picture Picture::FromFile(const QString& path)
{
    QImage image;
    if (!image.load(path))
        throw PlatformError("The picture file \"" + path.toStdString() + "\" cannot be read.");
    return FromImage(image);
}

const QPixmap& Picture::Pixmap() const
{
    // Gives the empty case an object that outlives the call, as a reference is returned.
    static const QPixmap none;
    return pixmap_ ? *pixmap_ : none;
}

} // namespace tamsel::grid
