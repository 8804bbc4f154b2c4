#pragma once
#include <functional>
#include <string>

#include "UI/Style.hpp"

namespace tarnwick {

// One entry of a tile's quick actions; `key` is what the tile's hidden set stores.
struct QuickActionItem {
    std::string key;
    std::string label;
    std::string systemImage;
    ui::Color tint { ui::Color::white };
    std::function<void()> action;
};

}
