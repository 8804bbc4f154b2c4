#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The widgets a page does not show yet, each added to it with a click; `onAdd` runs after an addition.
struct GlanceWidgetAddPicker {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    std::int64_t page { 0 };
    std::function<void()> onAdd;
    ui::State<std::optional<GlanceModule>> hoveredModule { std::nullopt };

    // The addable kinds the page holds none of, in declaration order.
    std::vector<GlanceModule> availableModules() const;
    void add(GlanceModule module) const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    ui::View tile(GlanceModule module, double factor, double displayScale) const;
    ui::View emptyState(double factor, double displayScale) const;
};

}
