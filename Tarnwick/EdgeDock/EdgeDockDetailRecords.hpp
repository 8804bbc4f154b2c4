#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Url.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Bitmap.hpp"
#include "Platform/Color.hpp"
#include "Tarnwick/EdgeDock/EdgeDockBatteryEntry.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidget.hpp"
#include "Tarnwick/Model/BatterySnapshot.hpp"
#include "UI/Geometry.hpp"

namespace tarnwick {

// The accent of a widget kind inside its detail: a named colour in the dark scheme, a fixed opaque colour in
// every other scheme.
platform::Color edgeDockWidgetTint(EdgeDockWidget widget, ui::ColorScheme scheme);

// The plain values the detail views draw; the widget detail fills them from the services on every redraw.

struct EdgeDockClipItem {
    enum class Kind { text, link, color, file, image };
    Uuid id;
    Kind kind { Kind::text };
    std::string preview;
    std::optional<std::string> source;
    std::optional<platform::Bitmap> sourceIcon;
    std::string age;
    std::optional<platform::Bitmap> thumbnail;
    std::optional<platform::Bitmap> icon;
    std::optional<platform::Color> color;
};

struct EdgeDockDownloadItem {
    Url id;
    std::string name;
    std::string detail;
    std::optional<std::string> age;
    std::optional<platform::Bitmap> thumbnail;
    std::optional<platform::Bitmap> icon;
    bool isInProgress { false };
};

struct EdgeDockActivityMetric {
    enum class Level { normal, high, critical };
    std::string id;
    std::string value;
    std::string caption;
    std::vector<double> history;
    platform::Color tint;
    Level level { Level::normal };
};

struct EdgeDockProcessItem {
    std::string id;
    std::string name;
    std::optional<platform::Bitmap> icon;
    std::optional<std::string> cpu;
    std::string memory;
};

struct EdgeDockCalendarEvent {
    std::string id;
    std::string title;
    std::string time;
    std::optional<std::string> status;
    std::optional<double> progress;
    platform::Color color;
    bool canJoin { false };
};

struct EdgeDockWeatherHour {
    std::string id;
    std::string label;
    std::string symbol;
    std::string temperature;
};

struct EdgeDockWeatherDay {
    std::string id;
    std::string label;
    std::string symbol;
    std::string low;
    std::string high;
    double lowerFraction { 0 };
    double upperFraction { 0 };
    std::optional<double> nowFraction;
};

struct EdgeDockBatteryDetailItem {
    std::string id;
    std::string name;
    std::string symbol;
    std::string value;
    std::optional<int> percent;
    std::string subtitle;
    bool charging { false };

    // The name of the first row, the computer's own.
    static constexpr const char* computerRowName = "This computer";

    // The battery list as detail rows, in order: the first is the computer's, named and given the power line.
    static std::vector<EdgeDockBatteryDetailItem> rows(const std::vector<EdgeDockBatteryEntry>& entries,
                                                       const BatterySnapshot& battery);
    // The computer's power line: "On power" without a battery, else charging, plugged in or on battery, with
    // the time as "1h 05m" once a minute or more remains.
    static std::string powerLine(const EdgeDockBatteryEntry& computer, const BatterySnapshot& battery);
};

}
