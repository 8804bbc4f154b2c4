#pragma once
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "Tarnwick/EdgeDock/EdgeDockWidget.hpp"

namespace tarnwick {

class UserDefaults;

// The screen edges that can carry a dock; every loop over edges runs left, right, bottom.
enum class AppDockEdge { left, right, bottom };
inline constexpr std::array<AppDockEdge, 3> allAppDockEdges { AppDockEdge::left, AppDockEdge::right, AppDockEdge::bottom };

const char* rawValue(AppDockEdge edge);
std::optional<AppDockEdge> appDockEdgeFromRaw(std::string_view raw);
// The edge's raw string, as lessons and setup texts name it.
inline const char* edgeName(AppDockEdge edge) { return rawValue(edge); }

// What a dock shows: only the apps, only the widget rail, or both.
enum class EdgeDockContents { recentApps, widgets, both };

const char* rawValue(EdgeDockContents contents);
std::optional<EdgeDockContents> edgeDockContentsFromRaw(std::string_view raw);

// The setting of one edge.
struct EdgeDockPosition {
    bool isEnabled { false };
    EdgeDockContents contents { EdgeDockContents::both };
    bool operator==(const EdgeDockPosition&) const = default;
};

// Which edges carry a dock and what each shows; an edge without an entry reads as the default position.
struct EdgeAppDockConfiguration {
    static constexpr const char* positionsKey = "tarnwick.edgeAppDock.positions.v2";
    static constexpr const char* legacyEdgeKey = "tarnwick.edgeAppDock.edge.v1";

    std::map<AppDockEdge, EdgeDockPosition> positions;

    // A first start: all three edges with apps and widgets, only the legacy edge on.
    static EdgeAppDockConfiguration defaultConfiguration(AppDockEdge legacyEdge);

    EdgeDockPosition position(AppDockEdge edge) const;
    std::vector<AppDockEdge> enabledEdges() const;
    // The edge that practice sessions, lessons and setup texts use: the first enabled edge that shows more
    // than widgets, else the first enabled one, else left.
    AppDockEdge primaryEdge() const;

    bool operator==(const EdgeAppDockConfiguration&) const = default;
};

// What one dock has in view, so that the services behind its widgets keep that data fresh.
struct EdgeDockServiceDemand {
    std::set<EdgeDockWidget> widgets;
    bool isVisible { false };
    bool operator==(const EdgeDockServiceDemand&) const = default;
};

// Never fails: anything unreadable falls back to the legacy edge's configuration. `unreadable`, when given,
// says whether a stored document was there that this fallback would replace.
EdgeAppDockConfiguration loadDockConfiguration(const UserDefaults& defaults, bool* unreadable = nullptr);
// Writes all three edges; an encoding failure writes nothing.
void saveDockConfiguration(const EdgeAppDockConfiguration& configuration, UserDefaults& defaults);

}
