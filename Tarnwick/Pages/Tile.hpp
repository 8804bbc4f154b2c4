#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Uuid.hpp"

namespace tarnwick {

class JsonWriter;
class JsonReader;

struct TileAppearance {
    bool showIcon { true };
    bool showLabel { true };
    bool showCapsule { true };
    // A stored tile without appearance takes the three older global tile settings.
    static TileAppearance legacyDefault();
    bool operator==(const TileAppearance&) const = default;
};

// What a tile does: one of seventeen actions; four carry a payload.
struct TileAction {
    enum class Kind {
        openApp, openURL, runShortcut, toggleMute, togglePin, startTimer, toggleMediaPlayPause, lockScreen,
        startScreenSaver, openLaunchpad, openWiFiPanel, openBluetoothPanel, openNotificationCenter,
        toggleLowPowerMode, openWindowSwitcher, openFiles, openPasswords
    };
    Kind kind { Kind::toggleMute };
    // openApp's bundle identifier, openURL's address, runShortcut's name.
    std::string payload;
    // startTimer's minutes.
    std::int64_t minutes { 0 };

    static TileAction openApp(std::string bundleIdentifier) { return { Kind::openApp, std::move(bundleIdentifier), 0 }; }
    static TileAction openURL(std::string address) { return { Kind::openURL, std::move(address), 0 }; }
    static TileAction runShortcut(std::string name) { return { Kind::runShortcut, std::move(name), 0 }; }
    static TileAction startTimer(std::int64_t minutes) { return { Kind::startTimer, {}, minutes }; }
    static TileAction of(Kind kind) { return { kind, {}, 0 }; }

    static std::vector<Kind> allKinds();
    static std::string_view caseName(Kind kind);
    static std::string_view title(Kind kind);

    bool opensApplication(std::string_view bundleIdentifier) const {
        return kind == Kind::openApp && payload == bundleIdentifier;
    }
    bool operator==(const TileAction& o) const {
        if (kind != o.kind) return false;
        if (kind == Kind::startTimer) return minutes == o.minutes;
        if (kind == Kind::openApp || kind == Kind::openURL || kind == Kind::runShortcut) return payload == o.payload;
        return true;
    }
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
    // Set only on tiles built on the fly for an application; never stored.
    std::optional<TileDynamicRole> dynamicRole;

    // The home tiles and the action dock of a fresh installation, built once per process.
    static const std::vector<Tile>& defaultTiles();
    static const std::vector<Tile>& actionDockDefaults();

    // A copy with a new identifier and no dynamic role.
    Tile freshCopy() const;
    // Icon only: no label and no capsule.
    bool isIconOnly() const { return appearance.showIcon && !appearance.showLabel && !appearance.showCapsule; }
    bool operator==(const Tile&) const = default;
};

void toJson(JsonWriter& w, const TileAction& action);
void fromJson(const JsonReader& r, TileAction& action);
void toJson(JsonWriter& w, const Tile& tile);
void fromJson(const JsonReader& r, Tile& tile);

}
