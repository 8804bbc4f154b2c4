#pragma once
#include <memory>

#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class IslandViewModel;

// One widget of a module at a span. Until the widgets arrive it draws nothing, so its tile shows empty.
struct GlanceWidgetView {
    GlanceModule module { GlanceModule::clock };
    int span { 2 };
    std::shared_ptr<IslandViewModel> model;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
