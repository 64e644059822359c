#pragma once
// A cell picture: an immutable image shared by every cell that shows it. Two pictures are
// equal only when they are the same picture object (identity, not pixels), so a host keeps
// its stock pictures (a ticked and an empty check box, say) and asks a cell which one it
// holds with ==. A default-constructed Picture is "no picture".

#include <QImage>
#include <QPixmap>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace tamsel::grid {

class Picture {
public:
    Picture() = default;  // no picture

    // A new picture object (a new identity) holding a copy of the image.
    static Picture FromPixmap(const QPixmap& pixmap);
    static Picture FromImage(const QImage& image);
    // Loads an image file; throws tamsel::PlatformError when it cannot be read.
    static Picture FromFile(const QString& path);

    bool IsNone() const { return !pixmap_; }
    explicit operator bool() const { return static_cast<bool>(pixmap_); }
    // The image; an empty pixmap for "no picture".
    const QPixmap& Pixmap() const;
    // An opaque key naming the picture object (0 for none); equal keys mean the same picture.
    std::size_t Identity() const { return reinterpret_cast<std::size_t>(pixmap_.get()); }

    friend bool operator==(const Picture& a, const Picture& b) { return a.pixmap_ == b.pixmap_; }
    friend bool operator!=(const Picture& a, const Picture& b) { return !(a == b); }

private:
    explicit Picture(std::shared_ptr<const QPixmap> pixmap) : pixmap_(std::move(pixmap)) {}
    std::shared_ptr<const QPixmap> pixmap_;
};

} // namespace tamsel::grid

template <>
struct std::hash<tamsel::grid::Picture> {
    std::size_t operator()(const tamsel::grid::Picture& p) const noexcept
    {
        return std::hash<std::size_t>()(p.Identity());
    }
};
