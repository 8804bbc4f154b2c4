#pragma once
#include <memory>

#include "UI/View.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The page editor pane. Until its fields arrive it names the page being edited, or a new page.
struct IslandPageEditor {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
