#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Color.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"

namespace tarnwick::homewidget {

// The card the Home widget shows in place of content, and what a tap on it does.
struct StateCard {
    enum class Action { none, retryBridge, openPrivacySettings, openHomeApp };

    std::string title;
    std::string detail;
    std::optional<std::string> actionLine;
    Action action { Action::none };

    bool operator==(const StateCard&) const = default;
};

// None: the widget shows the home's content. A restricted access hides a snapshot the helper may still hold.
std::optional<StateCard> cardFor(HomeGlanceService::State state, std::optional<HomeBridgeMessage::Access> access,
                                 const std::optional<HomeSnapshot>& snapshot);

// The sideways row of accessory tiles, in unscaled points.
struct AccessoryRow {
    int columns { 1 };
    double tileWidth { 0 };
    double tileHeight { 0 };
    double contentWidth { 0 };
    // Wider than its room: the row scrolls sideways.
    bool scrolls { false };

    bool operator==(const AccessoryRow&) const = default;
};

// `count` tiles in `availableWidth` × `tileHeight`; at span 2 the tiles may be wider than high.
AccessoryRow accessoryRow(int count, double availableWidth, double tileHeight, int span);
// The row of span 2 in a placement of `width` × `height` (unscaled).
AccessoryRow spanTwoRow(int count, double width, double height);

// Span 3: the featured column, the row and the scene column side by side, in unscaled points.
struct WideLayout {
    double featuredWidth { 0 };
    double rowWidth { 0 };
    double rowHeight { 0 };
    AccessoryRow row;
    // Each scene button's height; 0 without scenes.
    double sceneHeight { 0 };

    bool operator==(const WideLayout&) const = default;
};

WideLayout wideLayout(int accessoryCount, int sceneCount, double width, double height);

// The one hovered element of a widget: entering takes it, leaving gives it up only while it still holds it.
struct Hover {
    std::optional<std::string> hoveredID;
    void set(bool inside, const std::string& id) {
        if (inside) hoveredID = id;
        else if (hoveredID == id) hoveredID.reset();
    }
};

}

namespace tarnwick::homewidget {

// The look of one accessory: its wash, symbol colour, state word and colour, and the glass tint.
struct AccessoryStyle {
    platform::Color wash;
    platform::Color symbolColor;
    std::string state;
    platform::Color stateColor;
    std::optional<platform::Color> glow;

    bool operator==(const AccessoryStyle&) const = default;
};

// The widget's surroundings that choose colours and words.
struct StyleContext {
    bool dark { true };
    bool glassEffectEnabled { true };
    int span { 1 };
    std::function<std::string(double celsius)> formatTemperature;
};

namespace colors {
inline constexpr platform::Color orange = platform::Color::rgb(1.0, 0.624, 0.039);
inline constexpr platform::Color sky = platform::Color::rgb(0.353, 0.784, 0.98);
inline constexpr platform::Color red = platform::Color::rgb(1.0, 0.231, 0.188);
platform::Color primaryInk(bool dark);
platform::Color secondaryInk(bool dark);
platform::Color tertiaryInk(bool dark);
}

// `displayedBrightness`: the service's pending value while a change is on its way, else the reported one.
AccessoryStyle accessoryStyle(const HomeAccessorySnapshot& accessory, std::optional<std::int64_t> displayedBrightness,
                              const StyleContext& context);
// The chip's one-word label, upper-cased.
std::string shortLabel(const HomeAccessorySnapshot& accessory, const std::string& state);

// Shares `columns` grid columns among `count` items, the first ones taking one more.
std::vector<int> spreadColumns(int count, int columns);
// The widths of the dashboard's scene chips (at most 5 scenes) across its inner width.
std::vector<double> sceneStripWidths(int sceneCount, double innerWidth);

// The span-8 dashboard's accessory grid, in unscaled points.
struct DashboardGrid {
    int rows { 1 };
    int columns { 1 };
    int visibleColumns { 1 };
    double columnWidth { 0 };
    double tileHeight { 0 };

    static DashboardGrid make(int count, double width, double height);
    double itemWidth(int index, int count) const;
    // The width of each row's frame: the whole grid when every column fits.
    double rowWidth() const;
    bool scrolls() const { return visibleColumns < columns; }
    bool operator==(const DashboardGrid&) const = default;
};

// The dashboard's areas for its offered size (unscaled).
struct DashboardGeometry {
    double innerWidth { 0 };
    double innerHeight { 0 };
    double featuredWidth { 0 };
    // None without grid accessories.
    std::optional<double> gridWidth;
    bool operator==(const DashboardGeometry&) const = default;
};
DashboardGeometry dashboardGeometry(double width, double height, bool hasScenes, bool hasGridAccessories);

// The accessories a span shows, from the service's widget accessories: 4 at span 1, 6 at span 2, the first
// 6 that are not thermostats at span 3, and at span 8 the grid's 12 without thermostats and the first lock.
std::vector<HomeAccessorySnapshot> accessoriesForSpan(int span, const std::vector<HomeAccessorySnapshot>& widgetAccessories);
std::optional<HomeAccessorySnapshot> firstLock(const std::vector<HomeAccessorySnapshot>& widgetAccessories);

}
