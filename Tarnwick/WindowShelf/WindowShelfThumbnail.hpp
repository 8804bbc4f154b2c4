#pragma once
#include <memory>

#include "Foundation/Geometry.hpp"
#include "Platform/Bitmap.hpp"

namespace tarnwick::ui {
class View;
}

namespace tarnwick {

// A window's picture on the shelf: a captured bitmap, or a drawing that is made each time it is shown (the
// lessons' sample windows), so it keeps no pixels.
class WindowShelfThumbnail {
public:
    WindowShelfThumbnail() = default;
    // Captures are bitmaps.
    WindowShelfThumbnail(platform::Bitmap bitmap) : m_bitmap(std::move(bitmap)) {}
    // `picture` fills what it is offered; `size` is its ideal size in points.
    static WindowShelfThumbnail drawn(const ui::View& picture, Size size);

    bool isDrawn() const { return m_drawn != nullptr; }
    // A bitmap's pixels, a drawing's points.
    int width() const { return m_drawn ? int(m_size.width) : m_bitmap.width(); }
    int height() const { return m_drawn ? int(m_size.height) : m_bitmap.height(); }
    // Resizable, ideally its own size; callers keep its aspect ratio.
    ui::View view() const;

    // By identity, as bitmaps compare.
    bool operator==(const WindowShelfThumbnail& o) const { return m_bitmap == o.m_bitmap && m_drawn == o.m_drawn; }

private:
    platform::Bitmap m_bitmap;
    std::shared_ptr<const ui::View> m_drawn;
    Size m_size;
};

}
