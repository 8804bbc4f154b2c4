#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"

namespace tarnwick {

EdgeAppDockConfiguration::Edge EdgeAppDockConfiguration::primaryEdge() const {
    const struct { Edge edge; bool enabled; bool widgetsOnly; } edges[] = {
        { Edge::left, leftEnabled, leftWidgetsOnly },
        { Edge::right, rightEnabled, rightWidgetsOnly },
        { Edge::bottom, bottomEnabled, bottomWidgetsOnly },
    };
    for (const auto& e : edges)
        if (e.enabled && !e.widgetsOnly) return e.edge;
    for (const auto& e : edges)
        if (e.enabled) return e.edge;
    return Edge::bottom;
}

const char* edgeName(EdgeAppDockConfiguration::Edge edge) {
    switch (edge) {
    case EdgeAppDockConfiguration::Edge::left: return "left";
    case EdgeAppDockConfiguration::Edge::right: return "right";
    case EdgeAppDockConfiguration::Edge::bottom: return "bottom";
    }
    return "bottom";
}

EdgeAppDockManager& EdgeAppDockManager::shared() {
    static EdgeAppDockManager manager;
    return manager;
}

}
