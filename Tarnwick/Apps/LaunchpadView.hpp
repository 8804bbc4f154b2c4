#pragma once
#include <functional>
#include <memory>

#include "Tarnwick/Apps/LaunchpadApp.hpp"
#include "Tarnwick/Apps/LaunchpadDragState.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class LaunchpadModel;

// The launchpad window's root: the search field, pages of six by four tiles that slide, the chevrons and
// dots, the Done button while editing, the dragged tile under the pointer and the open folder's panel.
struct LaunchpadView {
    // Outlives the view: the window controller keeps it and takes its views down first.
    LaunchpadModel* model { nullptr };
    std::function<void()> onDismiss;
    // Starts an application; none: the workspace opens its entry.
    std::function<void(const LaunchpadApp&)> openApp {};
    ui::State<std::shared_ptr<LaunchpadDragState>> dragState { std::make_shared<LaunchpadDragState>() };

    ui::View body(const ui::Environment& env) const;

    // The background tap: leaves the editing mode, else closes the launchpad.
    void backgroundTap() const;
    void launch(const LaunchpadApp& app) const;
    void enterEditing() const;
};

}
