#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Platform/Bitmap.hpp"
#include "Tarnwick/EdgeDock/EdgeDockBatteryEntry.hpp"
#include "Tarnwick/EdgeDock/EdgeDockFace.hpp"
#include "Tarnwick/EdgeDock/EdgeDockHomeSelection.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidget.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"

namespace tarnwick {

class IslandViewModel;
class DockDownloadsService;

// One labelled row of a value: the CPU or memory load, one device battery.
struct EdgeDockWidgetReadout {
    std::string id;
    std::optional<std::string> label;
    std::optional<std::string> symbol;
    std::string value;
    std::optional<double> level;
    std::optional<EdgeDockColor> tint;
    std::optional<EdgeDockColor> barTint;
    bool isCharging { false };
    std::string spokenName;
};

// The file-type icon of a path, none while the icon theme has not answered.
using EdgeDockFileIcon = std::function<std::optional<platform::Bitmap>(const std::filesystem::path&)>;

// What one widget shows at one moment. Computed anew on every use from the services, never stored.
struct EdgeDockWidgetValue {
    std::string title;
    std::string subtitle;
    std::string symbol;
    EdgeDockColor tint;
    std::optional<platform::Bitmap> artwork;
    std::optional<double> progress;
    std::vector<double> history;
    std::vector<double> secondaryHistory;
    EdgeDockWidgetPresence presence { EdgeDockWidgetPresence::idle };
    std::optional<std::string> compactTitle;
    std::optional<EdgeDockColor> emphasis;
    std::optional<std::string> context;
    bool isContextUrgent { false };
    std::vector<EdgeDockWidgetReadout> readouts;
    EdgeDockFace face;

    // The factories, one per kind; they read the model's services and change nothing.
    static EdgeDockWidgetValue nowPlaying(const IslandViewModel& model);
    static EdgeDockWidgetValue nextEvent(const IslandViewModel& model);
    static EdgeDockWidgetValue clipboard(const IslandViewModel& model, const EdgeDockFileIcon& fileIcon = {});
    static EdgeDockWidgetValue systemActivity(const IslandViewModel& model);
    static EdgeDockWidgetValue downloads(const IslandViewModel& model, const DockDownloadsService* service,
                                         const EdgeDockFileIcon& fileIcon = {});
    static EdgeDockWidgetValue deviceBatteries(const IslandViewModel& model, const std::vector<EdgeDockBatteryEntry>& accessories);
    static EdgeDockWidgetValue weather(const IslandViewModel& model);
    static EdgeDockWidgetValue home(const IslandViewModel& model);
    static EdgeDockWidgetValue timer(const IslandViewModel& model);
    // The factory of the widget's kind.
    static EdgeDockWidgetValue make(EdgeDockWidget widget, const IslandViewModel& model, const DockDownloadsService* downloads,
                                    const std::vector<EdgeDockBatteryEntry>& accessories, const EdgeDockFileIcon& fileIcon = {});

    // The made-up value of a kind, for the practice and preview docks.
    static EdgeDockWidgetValue sample(EdgeDockWidget widget, const EdgeDockFileIcon& fileIcon = {});

    static EdgeDockWidgetValue homeItem(const EdgeDockHomeTarget& target, std::optional<double> displayedTarget,
                                        const IslandViewModel& model);

    // Shared helpers.
    static std::optional<CalendarGlanceService::GlanceEvent> upcomingEvent(const IslandViewModel& model);
    static EdgeDockFace eventFace(Date date, bool canJoin);
    // "just now", "5m ago", "3h ago", else the month and day; a date in the future is "just now".
    static std::string relativeTime(Date date, Date now);
    static std::string temperatureText(double celsius, const IslandViewModel& model);
};

// The texts, symbol and tone every Home face shows for a target.
struct EdgeDockHomeSummary {
    enum class Tone { neutral, warm, cool, secure, warning };
    std::string name;
    std::string state;
    std::string compact;
    std::string symbol;
    Tone tone { Tone::neutral };

    static EdgeDockHomeSummary make(const EdgeDockHomeTarget& target, const std::function<std::string(double)>& formatTemperature);
    bool operator==(const EdgeDockHomeSummary&) const = default;
};

// The widget texts that join several parts.
inline constexpr const char* edgeDockPartSeparator = " \u00B7 ";

// The whole percentage of a fraction, truncated ("99%" for 0.999); a fraction that is not finite gives "—".
std::string edgeDockFractionPercent(double fraction);
// A battery level 0...1 as a rounded percentage, 0 for 0 or less; not finite counts as 0.
int edgeDockBatteryPercent(double level);

}
