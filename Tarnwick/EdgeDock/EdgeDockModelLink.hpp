#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockConfiguration.hpp"
#include "Tarnwick/EdgeDock/EdgeDockQuickActions.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidget.hpp"
#include "Tarnwick/Island/IslandSurfacePreferences.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"

namespace tarnwick {

struct EdgeDockBatteryEntry;
class DockDownloadsService;
class IslandViewModel;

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
    virtual EdgeDockWidgetPresence presence(EdgeDockWidget widget, const std::vector<EdgeDockBatteryEntry>& batteries,
                                            const DockDownloadsService* downloads) const = 0;
    // The island view model the widget views read; none for a link without one (the tests' own).
    virtual IslandViewModel* islandViewModel() const { return nullptr; }

    // What the dock's views show of the view model; a link without a view model shows an empty dock.
    virtual std::vector<Tile> appsDockTiles() const { return {}; }
    virtual int pinnedAppCount() const { return 0; }
    virtual bool isAppRunning(const std::string& bundleID) const { (void)bundleID; return false; }
    virtual bool isPracticing() const { return false; }
    virtual bool isMuted() const { return false; }
    virtual double islandBackgroundOpacity() const { return 1; }
    // Light or dark as the user chose; none: the system's.
    virtual std::optional<bool> prefersDark() const { return std::nullopt; }
    // A tile menu's state and actions: quit, the pin, the Xcode build actions and the upload by key.
    virtual EdgeDockQuickActionContext quickActionContext(const std::string& bundleID) const { (void)bundleID; return {}; }
    virtual void runQuickAction(const std::string& key, const std::string& bundleID) { (void)key; (void)bundleID; }
    virtual EdgeAppDockXcodeContext xcodeContext() const { return {}; }
    virtual void refreshXcodeContext() {}
    virtual void chooseXcodeWorkspace(const std::optional<std::string>& name) { (void)name; }
    virtual void selectXcodeScheme(const std::string& scheme) { (void)scheme; }
    virtual void selectXcodeRunDestination(const std::string& destination) { (void)destination; }
    // What announces a change of what the views show.
    virtual const ObservableObject* viewsSource() const { return nullptr; }
    // The surface settings in effect have both the glass and the adaptive opacity on.
    virtual bool surfaceSamplesAdaptiveOpacity() const { return false; }
    // The surface settings in effect for the island's appearance, which every view of the dock reads.
    virtual std::optional<IslandSurfaceSettings> surfaceSettings() const { return std::nullopt; }
    // Calls `changed` for a change of the surface settings, the system's dark mode or the appearance choice.
    [[nodiscard]] virtual Cancellable observeSurfaceAppearance(std::function<void()> changed) { (void)changed; return {}; }
    // The practice's events of a recent app opened and of its actions shown.
    virtual void recordPracticeAppOpened() {}
    // Pins an app tile dragged onto the pinned apps, at a place or at the end.
    virtual void pinAppTile(const Tile& tile, std::optional<int> position) { (void)tile; (void)position; }
    virtual void recordPracticeAppActionsShown() {}
};

}
