#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class AppIconCache;

// The shelf's one-line status message; when some apps could not be read, a button that lists them.
struct WindowShelfMessageView {
    std::vector<Tile> appTiles;
    std::shared_ptr<WindowShelfService> service;
    AppIconCache* iconCache { nullptr };
    ui::State<bool> isShowingUnreadableApps { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    struct UnreadableApp {
        std::string bundleIdentifier;
        std::string name;
        bool operator==(const UnreadableApp&) const = default;
    };
    // Named after a running instance, else a tile, else a listed window, else the identifier; by name.
    static std::vector<UnreadableApp> unreadableApps(const std::set<std::string>& bundleIdentifiers,
                                                     const std::function<std::optional<std::string>(const std::string&)>& runningName,
                                                     const std::vector<Tile>& tiles, const std::vector<WindowShelfItem>& windows);
};

}
