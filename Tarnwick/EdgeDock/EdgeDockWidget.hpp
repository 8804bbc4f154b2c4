#pragma once
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// The widgets an edge dock can show, in declaration order.
enum class EdgeDockWidget { nowPlaying, nextEvent, clipboard, systemActivity, downloads, deviceBatteries, weather, home, timer };

// The stored name of a kind ("nowPlaying", ...), its display title and its symbol name.
std::string_view rawValue(EdgeDockWidget widget);
std::string_view dockWidgetTitle(EdgeDockWidget widget);
std::string_view dockWidgetSymbol(EdgeDockWidget widget);
// The kind whose stored name is exactly `raw`.
std::optional<EdgeDockWidget> dockWidgetFromRaw(std::string_view raw);
// Every kind, in declaration order.
std::vector<EdgeDockWidget> allDockWidgets();

// How much a widget has to show: nothing, a steady value, or something that changes while one looks.
enum class EdgeDockWidgetPresence { idle = 0, steady = 1, live = 2 };

// The presence of each widget in view and the widgets drawn collapsed.
struct EdgeDockWidgetPresentation {
    std::map<EdgeDockWidget, EdgeDockWidgetPresence> presence;
    std::set<EdgeDockWidget> collapsed;
    bool operator==(const EdgeDockWidgetPresentation&) const = default;
};

// Every kind but `home`, in declaration order.
inline std::vector<EdgeDockWidget> offeredDockWidgets() {
    return { EdgeDockWidget::nowPlaying, EdgeDockWidget::nextEvent, EdgeDockWidget::clipboard,
             EdgeDockWidget::systemActivity, EdgeDockWidget::downloads, EdgeDockWidget::deviceBatteries,
             EdgeDockWidget::weather, EdgeDockWidget::timer };
}

inline bool isOfferedDockWidget(EdgeDockWidget widget) { return widget != EdgeDockWidget::home; }

// The stored names mapped to kinds in order, unknown names and repeats skipped.
std::vector<EdgeDockWidget> decodeDockWidgets(const std::optional<std::vector<std::string>>& names);

// The full list with the subset's members taking their places in the subset's order; a subset with a
// repeat or a widget that is not listed leaves the list as it was.
std::vector<EdgeDockWidget> reconcileDockWidgetOrder(const std::vector<EdgeDockWidget>& subset,
                                                     const std::vector<EdgeDockWidget>& list);

// The stored list's entries of kinds the dock does not offer, put back into the new list after their
// nearest stored predecessor that the new list holds (at the front without one).
std::vector<EdgeDockWidget> restoreUnofferedDockWidgets(const std::vector<EdgeDockWidget>& stored,
                                                        std::vector<EdgeDockWidget> list);

// The user's order of every offered kind, with the listed kinds in the list's own order.
inline std::vector<EdgeDockWidget> mergeDockWidgetArrangement(const std::vector<EdgeDockWidget>& widgets,
                                                              const std::vector<EdgeDockWidget>& arrangement) {
    const auto offered = offeredDockWidgets();
    const auto isOffered = [&](EdgeDockWidget w) { return std::find(offered.begin(), offered.end(), w) != offered.end(); };
    std::vector<EdgeDockWidget> order;
    const auto add = [&](EdgeDockWidget w) {
        if (isOffered(w) && std::find(order.begin(), order.end(), w) == order.end()) order.push_back(w);
    };
    for (const auto w : arrangement) add(w);
    for (const auto w : offered) add(w);
    std::vector<EdgeDockWidget> listed;
    for (const auto w : widgets)
        if (isOffered(w)) listed.push_back(w);
    const std::set<EdgeDockWidget> listedSet(listed.begin(), listed.end());
    std::size_t next = 0;
    for (auto& slot : order)
        if (listedSet.contains(slot) && next < listed.size()) slot = listed[next++];
    return order;
}

// The list with the widget shown (after its nearest predecessor in the arrangement) or removed.
inline std::vector<EdgeDockWidget> insertDockWidget(EdgeDockWidget widget, bool shown, std::vector<EdgeDockWidget> list,
                                                    const std::vector<EdgeDockWidget>& arrangement) {
    if (!shown) {
        std::erase(list, widget);
        return list;
    }
    if (std::find(list.begin(), list.end(), widget) != list.end()) return list;
    const auto at = std::find(arrangement.begin(), arrangement.end(), widget);
    if (at == arrangement.end()) {
        list.push_back(widget);
        return list;
    }
    for (auto it = at; it != arrangement.begin();) {
        --it;
        if (const auto found = std::find(list.begin(), list.end(), *it); found != list.end()) {
            list.insert(found + 1, widget);
            return list;
        }
    }
    list.insert(list.begin(), widget);
    return list;
}

// A rail's length along the dock: 44 per collapsed face, else 64 on a side dock or 148 on the bottom dock,
// and 8 between neighbours.
inline double dockWidgetRailLength(const std::vector<EdgeDockWidget>& widgets, bool isVertical,
                                   const std::set<EdgeDockWidget>& collapsed) {
    if (widgets.empty()) return 0;
    double length = 8.0 * double(widgets.size() - 1);
    for (const auto widget : widgets) length += collapsed.contains(widget) ? 44 : isVertical ? 64 : 148;
    return length;
}

// The listed widgets that are pinned, in list order.
inline std::vector<EdgeDockWidget> pinnedDockWidgets(const std::vector<EdgeDockWidget>& widgets,
                                                     const std::set<EdgeDockWidget>& pinned) {
    std::vector<EdgeDockWidget> result;
    for (const auto widget : widgets)
        if (pinned.contains(widget)) result.push_back(widget);
    return result;
}

// The dock length that shows the apps beside the pinned widgets: (total, apps part).
inline std::pair<double, double> dockLengthWithWidgets(bool showsControl, double widgetsLength, double appsLength) {
    // A NaN apps length compares false and so counts as below 360.
    double appsPart = appsLength > 360 ? appsLength : 360;
    if (widgetsLength >= 0) appsPart += widgetsLength;
    const double total = appsPart + (widgetsLength > 0 ? 16 : 0) + (showsControl ? 46 : 0);
    return { total, appsPart };
}

}
