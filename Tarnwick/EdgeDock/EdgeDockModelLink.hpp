#pragma once
#include <functional>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockConfiguration.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidget.hpp"

namespace tarnwick {

struct EdgeDockBatteryEntry;

// What the edge docks use of the island view model: its dock demand and service resync, whether the
// machine is dormant, and the sources of the widgets' presence. The shell links the real view model;
// tests link a recording one.
class EdgeDockModelLink {
public:
    virtual ~EdgeDockModelLink() = default;

    virtual EdgeDockServiceDemand edgeDockDemand() const = 0;
    // Sets the view model's dock widgets and visibility, then resynchronises its services with the demand.
    virtual void setEdgeDockDemand(const EdgeDockServiceDemand& demand) = 0;
    virtual bool isDormant() const = 0;
    // Calls `changed` for a change of the dormancy.
    [[nodiscard]] virtual Cancellable observeDormancy(std::function<void(bool dormant)> changed) = 0;
    // Calls `changed` for every change of the view model or of a service a widget face reads.
    [[nodiscard]] virtual Cancellable observePresenceSources(std::function<void()> changed) = 0;
    // How much one widget has to show now.
    virtual EdgeDockWidgetPresence presence(EdgeDockWidget widget, const std::vector<EdgeDockBatteryEntry>& batteries) const = 0;
};

}
