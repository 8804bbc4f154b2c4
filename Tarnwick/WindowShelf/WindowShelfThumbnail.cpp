/*
 * Makes a thumbnail from a drawing instead of pixels, and turns either kind into a view, the
 * drawing winning when there is one.
 */
#include "Tarnwick/WindowShelf/WindowShelfThumbnail.hpp"

#include "UI/UI.hpp"

namespace tarnwick {

WindowShelfThumbnail WindowShelfThumbnail::drawn(const ui::View& picture, Size size) {
    WindowShelfThumbnail t;
    t.m_drawn = std::make_shared<const ui::View>(picture.frame(ui::idealWidth(size.width).idealHeight(size.height)));
    t.m_size = size;
    return t;
}

ui::View WindowShelfThumbnail::view() const {
    if (m_drawn) return *m_drawn;
    return ui::Image(m_bitmap).resizable();
}

}
