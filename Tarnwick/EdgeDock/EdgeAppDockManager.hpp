#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/EdgeDock/DockDownloadsService.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockConfiguration.hpp"
#include "Tarnwick/EdgeDock/EdgeDockBatteryEntry.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidget.hpp"

namespace tarnwick {

class EdgeAppDockController;
class EdgeDockModelLink;
class UserDefaults;

// The single owner of the edge docks: the shared settings, one controller per edge once started, the
// scale preview, the accessory batteries and the merged demand the view model starts services for.
// Main thread only.
class EdgeAppDockManager : public ObservableObject {
public:
    static constexpr const char* enabledKey = "tarnwick.leftAppDock.v1";
    static constexpr const char* scaleKey = "tarnwick.edgeAppDock.scale.v1";
    static constexpr double scalePreviewDuration = 2;
    static constexpr double batteryRefreshInterval = 30;

    static EdgeAppDockManager& shared();
    explicit EdgeAppDockManager(UserDefaults& defaults);
    ~EdgeAppDockManager() override;
    EdgeAppDockManager(const EdgeAppDockManager&) = delete;
    EdgeAppDockManager& operator=(const EdgeAppDockManager&) = delete;

    Published<bool> isEnabled { this, true };
    Published<EdgeAppDockConfiguration> configuration { this, {} };
    Published<double> scale { this, 1 };
    Published<std::vector<EdgeDockWidget>> widgets { this, {} };
    Published<std::set<EdgeDockWidget>> pinnedWidgets { this, {} };
    Published<std::vector<EdgeDockWidget>> widgetArrangement { this, {} };
    Published<bool> isRevealed { this, false };

    DockDownloadsService downloads;
    std::vector<EdgeDockBatteryEntry> accessoryBatteries;
    bool practiceActive { false };
    bool practiceShowsDock { false };
    bool scalePreviewEditing { false };
    // The paired accessories that report a battery; tests give their own.
    std::function<std::vector<AccessoryConnectionService::LiveAccessory>()> batteryAccessories {
        [] { return AccessoryConnectionService::batteryAccessories(); }
    };

    // Once, from the island's start: one controller per edge, then the configuration applied.
    void startEdgeDocks(std::shared_ptr<EdgeDockModelLink> model);
    bool hasStarted() const { return m_started; }
    EdgeAppDockController* controller(AppDockEdge edge) const;

    // Re-applies the configuration, the master switch and the practice to every controller.
    void applyConfiguration();
    EdgeDockPosition position(AppDockEdge edge) const { return configuration->position(edge); }
    void setContents(EdgeDockContents contents, AppDockEdge edge);
    void setEnabled(bool enabled, AppDockEdge edge);
    // The master switch.
    void setDocksEnabled(bool enabled);
    void setScale(double scale);
    // Within 0.75...1.25 in steps of 0.05; anything not finite or not above 0 is 1.
    static double normalizedScale(double scale);

    void setWidget(EdgeDockWidget widget, bool shown);
    void setWidgets(std::vector<EdgeDockWidget> widgets);
    void setWidgetPinned(EdgeDockWidget widget, bool pinned);
    bool canPinWidget(EdgeDockWidget widget) const;

    // The dock-size slider's preview: the docks shown at their new size while it is dragged.
    void setScalePreviewEditing(bool editing);
    void previewScale();
    void scheduleScalePreviewEnd();
    void endScalePreview();

    void updateServiceDemand(std::set<EdgeDockWidget> widgets, bool isVisible, AppDockEdge edge);
    const std::map<AppDockEdge, EdgeDockServiceDemand>& serviceDemands() const { return m_serviceDemands; }

    // The lessons and feature practice: a practice that shows a dock keeps the primary edge's dock up.
    void startPractice(bool showsDock);
    void endPractice();

    void setAccessoryBatteriesActive(bool active);
    bool accessoryBatteriesActive() const { return m_accessoryTask.has_value(); }
    void refreshAccessoryBatteries();

private:
    void scheduleAccessoryRefresh();
    bool isDormant() const;

    UserDefaults& m_defaults;
    std::shared_ptr<EdgeDockModelLink> m_model;
    std::map<AppDockEdge, std::unique_ptr<EdgeAppDockController>> m_controllers;
    std::map<AppDockEdge, EdgeDockServiceDemand> m_serviceDemands;
    std::optional<WorkItem> m_scalePreviewTask;
    std::optional<WorkItem> m_accessoryTask;
    bool m_started { false };
    bool m_unreadableWidgetLists { false };
    bool m_unreadableArrangement { false };
    std::shared_ptr<EdgeAppDockManager*> m_self { std::make_shared<EdgeAppDockManager*>(this) };
};

}
