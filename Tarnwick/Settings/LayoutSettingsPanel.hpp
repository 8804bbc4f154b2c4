#pragma once
#include <memory>

#include "UI/UI.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The page of the layout section: it leads to the editor of the header's widgets.
struct LayoutSettingsPanel {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    static constexpr const char* sectionTitle = "Header widgets";
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
