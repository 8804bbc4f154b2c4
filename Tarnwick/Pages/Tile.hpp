#pragma once
#include <optional>
#include <set>
#include <string>

#include "Foundation/Uuid.hpp"

namespace tarnwick {

struct TileAppearance {
    bool showIcon { true };
    bool showLabel { true };
    bool showCapsule { true };
    bool operator==(const TileAppearance&) const = default;
};

// What a tile does. Only the kinds the shell reads are named so far; the rest join with the tile editor.
struct TileAction {
    enum class Kind { none, openApp, openURL, runShortcut, startTimer };
    Kind kind { Kind::none };
    // openApp's bundle identifier; openURL's address, runShortcut's name.
    std::string payload;

    static TileAction openApp(std::string bundleIdentifier) { return { Kind::openApp, std::move(bundleIdentifier) }; }
    bool opensApplication(std::string_view bundleIdentifier) const {
        return kind == Kind::openApp && payload == bundleIdentifier;
    }
    bool operator==(const TileAction&) const = default;
};

enum class TileDynamicRole { app };

// An action tile of a page, the action dock or the recent apps.
struct Tile {
    Uuid id;
    std::string label;
    std::string systemImage;
    std::string tintHex;
    TileAction action;
    TileAppearance appearance;
    std::set<std::string> hiddenQuickActions;
    std::optional<TileDynamicRole> dynamicRole;

    // Icon only: no label and no capsule.
    bool isIconOnly() const { return appearance.showIcon && !appearance.showLabel && !appearance.showCapsule; }
    bool operator==(const Tile&) const = default;
};

}
