#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Tarnwick/SystemServices/WiFiService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The menu's motion: 0.34 s on the curve (0.33, 1), (0.68, 1); none when reduce motion is on.
std::optional<ui::Animation> wifiMenuAnimation(bool reduceMotion);

// The frame of a radio menu: a title with a power switch, a list area whose height follows its content, an
// optional status block and a settings row. It holds no service: values come in, actions go out.
struct WiFiMenuLayout {
    std::string title;
    std::string settingsTitle;
    ui::Binding<bool> isPoweredOn;
    bool isPowerControlEnabled { true };
    std::function<void()> openSettings;
    // The menu's height in unscaled points: once on appearing, then on every change.
    std::function<void(double)> onHeightChange;
    ui::View content;
    ui::View status;
    // Measured heights, unscaled: the list starts with all the room it may have.
    ui::State<double> naturalContentHeight { listCap };
    ui::State<double> naturalStatusHeight { 0 };

    static constexpr double listCap = 343;
    static constexpr double listFloor = 64;
    // The header, divider, list padding and settings row together; fixed, not summed from them.
    static constexpr double fixedHeight = 82;

    static double statusBlockHeight(double naturalStatusHeight);
    static double contentHeight(double naturalContentHeight, double naturalStatusHeight);
    static double reportedHeight(double naturalContentHeight, double naturalStatusHeight);
    // A laid-out height in unscaled points, rounded up to a whole point.
    static double measuredHeight(double height, double factor);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The network list: the known networks, then a collapsible group of the others, in the order given.
struct WiFiNetworkGroups {
    std::vector<WiFiNetwork> knownNetworks;
    std::vector<WiFiNetwork> otherNetworks;
    std::optional<std::string> currentSSID;
    std::optional<std::string> connectingSSID;
    ui::Binding<bool> showsOtherNetworks;
    std::function<void(const WiFiNetwork&)> join;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// One network: its signal glyph, name, progress while joined and lock.
struct WiFiNetworkRow {
    WiFiNetwork network;
    bool isCurrent { false };
    bool isConnecting { false };
    std::function<void()> onTap;
    ui::State<bool> hovering { false };

    // The glyph's lit level: 1 above -30 dBm, else linear from -90; drawn at least at the floor.
    static double signalLevel(int rssi);
    static constexpr double levelFloor = 0.34;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
