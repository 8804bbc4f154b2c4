#include "Tarnwick/Glances/GlanceWidgetView.hpp"

#include "UI/UI.hpp"

namespace tarnwick {

ui::View GlanceWidgetView::body(const ui::Environment&) const {
    return ui::View(ui::Color::clear).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
}

}
