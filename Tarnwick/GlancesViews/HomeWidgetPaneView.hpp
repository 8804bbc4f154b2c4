#pragma once
#include <cstdint>
#include <memory>

#include "UI/UI.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The widgets of one page in the open island. Until the widget pane is built it draws just the page's ledger.
struct HomeWidgetPaneView {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    std::int64_t page { 2 };
    bool showsStackedDock { false };
    bool showsStackedRecents { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
