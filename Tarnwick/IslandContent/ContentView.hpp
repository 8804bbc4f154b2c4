#pragma once
#include <memory>

#include "UI/View.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The root view of one island. So far the island's plain shell: a black rounded surface of the island's
// size, hanging from the top centre (4 pt down while visible), drawn magnified by the island's scale.
struct ContentView {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
