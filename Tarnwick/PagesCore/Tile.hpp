#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Uuid.hpp"
#include "Platform/Color.hpp"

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

    // Every kind in declaration order.
    static std::vector<Kind> allKinds();
    static std::string_view caseName(Kind kind);
    // The kind's raw value and identifier.
    static std::string_view title(Kind kind);
    // The kind whose title is exactly this text.
    static std::optional<Kind> kindFromRaw(std::string_view title);
    static std::string_view subtitle(Kind kind);
    static std::string_view defaultSystemImage(Kind kind);
    static std::string_view shortLabel(Kind kind);
    // The ten actions without a parameter that the home action editor offers, in declaration order.
    static const std::vector<Kind>& systemKinds();

    // An action of `kind` from the text the user typed (not trimmed): an empty text takes the kind's
    // placeholder, the timer reads whole minutes and falls back to 5.
    static TileAction make(Kind kind, std::string_view parameter);
    // The label a tile made for this action starts with; an open-app tile asks the workspace for the name.
    std::string defaultLabel() const;

    bool opensApplication(std::string_view bundleIdentifier) const {
        return kind == Kind::openApp && payload == bundleIdentifier;
    }
    // The bundle identifier an open-app action opens; none for other kinds.
    std::optional<std::string> application() const {
        if (kind != Kind::openApp) return std::nullopt;
        return payload;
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

// The display name of the installed application with that bundle identifier; none when the identifier is
// empty or nothing is installed under it.
std::optional<std::string> appDisplayName(std::string_view bundleID);

// Tints are stored as "#RRGGBB". Reading never fails: digits that do not read give 0, and a text of any
// length but six or three (after dropping the "#"s at its ends) gives white.
platform::Color colorFromHex(std::string_view hex);
// The colour's text as "#RRGGBB"; channels outside 0...1 are clamped first, so the text reads back.
std::string hexString(const platform::Color& color);

void toJson(JsonWriter& w, const TileAction& action);
void fromJson(const JsonReader& r, TileAction& action);
void toJson(JsonWriter& w, const Tile& tile);
void fromJson(const JsonReader& r, Tile& tile);

}
