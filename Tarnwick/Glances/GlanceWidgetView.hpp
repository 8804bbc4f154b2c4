#pragma once
#include <memory>

#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class IslandViewModel;

// The widget view of a module at a span; no surface, padding or frame of its own (the host gives those).
struct GlanceWidgetView {
    GlanceModule module { GlanceModule::clock };
    int span { 2 };
    std::shared_ptr<IslandViewModel> model;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The module's widget, before the default font design is set around it.
    ui::View widget() const;
};

// Until their widgets land: the module's symbol and title, centred, where a widget of another area goes.
ui::View glanceModulePlaceholder(GlanceModule module);

}
