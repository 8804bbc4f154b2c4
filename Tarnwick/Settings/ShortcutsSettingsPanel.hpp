#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "UI/UI.hpp"

namespace tarnwick {

class IslandShortcutStore;
class IslandViewModel;

// The Shortcuts page. It draws nothing yet; its own issue fills it.
struct ShortcutsSettingsPanel {
    std::shared_ptr<IslandViewModel> model;
    IslandShortcutStore* shortcutStore { nullptr };
    ui::View body(const ui::Environment&) const { return ui::EmptyView(); }
    TARNWICK_VIEW_MODIFIERS
};

}
