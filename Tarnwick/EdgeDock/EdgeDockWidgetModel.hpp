#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidget.hpp"

namespace tarnwick {

class UserDefaults;

inline constexpr const char* dockWidgetsKey = "tarnwick.edgeAppDock.widgets.v1";
inline constexpr const char* pinnedDockWidgetsKey = "tarnwick.edgeAppDock.pinnedWidgets.v1";
inline constexpr const char* dockWidgetArrangementKey = "tarnwick.edgeAppDock.widgetArrangement.v1";

// The chosen widgets; a missing or unreadable list gives now playing, clipboard and timer.
std::vector<EdgeDockWidget> loadDockWidgets(const UserDefaults& defaults);
// The stored pins that are listed; without stored pins the first two widgets.
std::set<EdgeDockWidget> loadPinnedDockWidgets(const UserDefaults& defaults, const std::vector<EdgeDockWidget>& widgets);
// The stored arrangement, decoded (empty when missing or unreadable).
std::vector<EdgeDockWidget> loadDockWidgetArrangement(const UserDefaults& defaults);
// Whether the key holds something that is not an array of strings.
bool isUnreadableDockWidgetList(const UserDefaults& defaults, const char* key);

// Each save keeps the stored entries of kinds the dock does not offer.
void saveDockWidgets(const std::vector<EdgeDockWidget>& widgets, UserDefaults& defaults);
void saveDockWidgetArrangement(const std::vector<EdgeDockWidget>& arrangement, UserDefaults& defaults);
void savePinnedDockWidgets(const std::set<EdgeDockWidget>& pinned, UserDefaults& defaults);

// The numbers the controller hands the mode strip for one dock, unscaled points along the edge.
struct EdgeDockWidgetModeLayout {
    static constexpr double dividerLength = 16;
    static constexpr double controlBlockLength = 46;
    static constexpr double endGap = 14;
    static constexpr double editingGap = 8;
    static constexpr double minimumAppsLength = 360;

    double length { 0 };
    double pinnedContent { 0 };
    bool showsControl { false };
    bool isExpanded { false };
    double editingLength { 0 };
    std::optional<double> appsViewLength;
    bool showsApps { true };

    double available() const;
    double pinnedRailLength() const;
    double appsLength() const;
    double widgetRailLength() const;
    bool operator==(const EdgeDockWidgetModeLayout&) const = default;
};

// One drag on the divider between the apps and the widgets.
struct EdgeDockSplitSession {
    double initialAppLength { 0 };
    Point initialPointer;
    bool isVertical { false };
    bool operator==(const EdgeDockSplitSession&) const = default;
};

}
