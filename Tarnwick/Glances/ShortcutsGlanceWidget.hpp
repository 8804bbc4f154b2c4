#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tarnwick/PagesCore/TilePickerServices.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandViewModel;

// A grid of the user's chosen shortcuts (all of them when none of the chosen is known) that runs one on a
// click; an empty state that opens the Shortcuts application otherwise.
struct ShortcutsWidget {
    std::shared_ptr<IslandViewModel> model;
    bool isWide { false };
    ShortcutIconStore* store { &ShortcutIconStore::shared() };
    ui::State<std::optional<std::string>> hoveredName { std::nullopt };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    static std::vector<ShortcutInfo> items(const std::vector<std::string>& chosen, const std::vector<ShortcutInfo>& all);
    struct GridMetrics {
        int columns { 1 };
        int visible { 0 };
        double side { 1 };
        bool operator==(const GridMetrics&) const = default;
    };
    static GridMetrics gridMetrics(int count, double width, double height);
    // Entering sets the name; leaving clears it only while it still holds this item's.
    static std::optional<std::string> hovered(const std::optional<std::string>& current, const std::string& name, bool entering);
    static void runShortcut(const std::string& name);
    static void openShortcutsApp();
    static constexpr const char* shortcutsBundleIdentifier = "com.apple.shortcuts";
};

}
