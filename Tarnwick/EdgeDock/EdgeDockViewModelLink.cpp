/*
 * Adapts the island's view model to the interface the edge docks work with. Most calls forward
 * straight to the model, which holds the data; the link itself stores nothing but a reference to
 * it. The observe methods turn several publishers into one plain callback and return a Cancellable
 * that ends the whole group. Quick actions go both ways: quickActionContext reports what a tile
 * menu depends on, and runQuickAction carries out a chosen key.
 */
#include "Tarnwick/EdgeDock/EdgeDockViewModelLink.hpp"

#include <algorithm>

#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tarnwick/EdgeDock/EdgeDockBatteryEntry.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetValue.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {

namespace {

// Holds the model by reference and does not extend its life, so the model must outlive the link
// and the subscriptions made through it.
class IslandViewModelDockLink final : public EdgeDockModelLink {
public:
    explicit IslandViewModelDockLink(IslandViewModel& model) : m_model(model) {}

    EdgeDockServiceDemand edgeDockDemand() const override { return { m_model.edgeDockWidgets, m_model.edgeDockIsVisible }; }
    // Both fields are written before the sync, so the services are matched against the new widgets
    // and visibility together and not against a mix of old and new.
    void setEdgeDockDemand(const EdgeDockServiceDemand& demand) override {
        m_model.edgeDockWidgets = demand.widgets;
        m_model.edgeDockIsVisible = demand.isVisible;
        m_model.syncServicesWithDemand();
    }
    bool isDormant() const override { return SystemActivity::shared().isDormant.get(); }
    Cancellable observeDormancy(std::function<void(bool)> changed) override {
        // Remembers the last reported value, starting from the present one, so that the callback
        // hears changes only. If it starts at false, a repeated false is dropped, the first true
        // is passed on and a second true is dropped. The caller reads the starting value from
        // isDormant.
        auto last = std::make_shared<bool>(SystemActivity::shared().isDormant.get());
        return SystemActivity::shared().isDormant.sink([last, changed = std::move(changed)](const bool& dormant) {
            if (dormant == *last) return;
            *last = dormant;
            changed(dormant);
        });
    }
    Cancellable observePresenceSources(std::function<void()> changed) override {
        // One shared copy of the callback serves all the sources, so any state inside it stays
        // common to them.
        auto shared = std::make_shared<std::function<void()>>(std::move(changed));
        const auto relay = [shared] { (*shared)(); };
        std::vector<Cancellable> all;
        all.push_back(m_model.objectWillChange.connect(relay));
        // The services are optional and are looked up once, here; one that is set later is not
        // covered by this subscription.
        if (m_model.weather) all.push_back(m_model.weather->objectWillChange.connect(relay));
        if (m_model.calendarGlance) all.push_back(m_model.calendarGlance->objectWillChange.connect(relay));
        if (m_model.clipboard) all.push_back(m_model.clipboard->objectWillChange.connect(relay));
        if (m_model.systemStats) all.push_back(m_model.systemStats->objectWillChange.connect(relay));
        if (m_model.homeGlance) all.push_back(m_model.homeGlance->objectWillChange.connect(relay));
        // Cancelling clears the list and so drops the sources' subscriptions together. The shared
        // pointer lets the closure be copied without copying the subscriptions.
        return Cancellable([all = std::make_shared<std::vector<Cancellable>>(std::move(all))] { all->clear(); });
    }
    EdgeDockWidgetPresence presence(EdgeDockWidget widget, const std::vector<EdgeDockBatteryEntry>& batteries,
                                    const DockDownloadsService* downloads) const override {
        // Presence is taken from the full widget value, so whether a widget shows and what it
        // shows follow the same rules.
        return EdgeDockWidgetValue::make(widget, m_model, downloads, batteries).presence;
    }
    IslandViewModel* islandViewModel() const override { return &m_model; }

    std::vector<Tile> appsDockTiles() const override { return m_model.appsDockTiles(); }
    int pinnedAppCount() const override { return int(m_model.pinnedAppTiles->size()); }
    bool isAppRunning(const std::string& bundleID) const override { return m_model.isRunning(bundleID); }
    bool isPracticing() const override { return m_model.isPracticing(); }
    bool isMuted() const override { return m_model.isMuted.get(); }
    double islandBackgroundOpacity() const override { return m_model.islandBackgroundOpacity(); }
    // An empty result means that the system's appearance decides; light and dark are explicit
    // choices of the user.
    std::optional<bool> prefersDark() const override {
        switch (m_model.appearancePreference.get()) {
        case IslandViewModel::AppearancePreference::light: return false;
        case IslandViewModel::AppearancePreference::dark: return true;
        case IslandViewModel::AppearancePreference::system: break;
        }
        return std::nullopt;
    }
    const ObservableObject* viewsSource() const override { return &m_model; }
    std::optional<IslandSurfaceSettings> surfaceSettings() const override {
        // Uses the model's resolved appearance, which always picks a mode, rather than prefersDark
        // above, which may be empty.
        return m_model.surfacePreferences->settingsForMode(m_model.prefersDarkAppearance());
    }
    bool surfaceSamplesAdaptiveOpacity() const override {
        // Adaptive opacity counts only while the glass effect is on, so both settings must be
        // true.
        const auto settings = *surfaceSettings();
        return settings.glassEffectEnabled && settings.adaptiveOpacityEnabled;
    }
    // The surface settings depend on the stored preferences and on the resolved mode, hence the
    // three sources. The first two pass on what they emit, while the appearance preference is
    // compared with its last value and repeats are dropped.
    Cancellable observeSurfaceAppearance(std::function<void()> changed) override {
        auto shared = std::make_shared<std::function<void()>>(std::move(changed));
        std::vector<Cancellable> all;
        all.push_back(m_model.surfacePreferences.sink([shared](const auto&) { (*shared)(); }));
        all.push_back(m_model.isSystemDarkMode.sink([shared](const bool&) { (*shared)(); }));
        auto last = std::make_shared<IslandViewModel::AppearancePreference>(m_model.appearancePreference.get());
        all.push_back(m_model.appearancePreference.sink([shared, last](const IslandViewModel::AppearancePreference& value) {
            if (value == *last) return;
            *last = value;
            (*shared)();
        }));
        return Cancellable([all = std::make_shared<std::vector<Cancellable>>(std::move(all))] { all->clear(); });
    }
    void pinAppTile(const Tile& tile, std::optional<int> position) override { m_model.setAppTilePinned(tile, position); }
    void recordPracticeAppOpened() override { m_model.practiceEvents.send(IslandPracticeSignal::recentAppOpened); }
    void recordPracticeAppActionsShown() override { m_model.practiceEvents.send(IslandPracticeSignal::recentAppActionsShown); }

    EdgeDockQuickActionContext quickActionContext(const std::string& bundleID) const override {
        EdgeDockQuickActionContext context;
        context.isRunning = m_model.isRunning(bundleID);
        const auto& pinned = m_model.pinnedAppBundleIDs.get();
        context.isPinned = std::find(pinned.begin(), pinned.end(), bundleID) != pinned.end();
        context.practiceIsRunning = m_model.isPracticing();
        // Indexed by the integer value of the model's action, so the order must match that enum:
        // value 2 gives "run". The words must also match the keys that edgeDockQuickActionEntries
        // filters by.
        static constexpr const char* names[] = { "open", "quit", "run", "build", "test", "stop", "upload" };
        for (const auto action : m_model.enabledXcodeMenuActions.get()) context.enabledXcodeActions.insert(names[int(action)]);
        return context;
    }
    void runQuickAction(const std::string& key, const std::string& bundleID) override {
        using Action = IslandViewModel::XcodeSchemeAction;
        // A key without a branch here does nothing. The Xcode actions ignore the bundle ID, since
        // they go to the model's own Xcode selection.
        if (key == "quit") m_model.quitApp(bundleID);
        else if (key == "pinApp") m_model.setAppPinned(bundleID, !quickActionContext(bundleID).isPinned);
        else if (key == "run") m_model.triggerXcodeAction(Action::run);
        else if (key == "build") m_model.triggerXcodeAction(Action::build);
        else if (key == "test") m_model.triggerXcodeAction(Action::test);
        else if (key == "stop") m_model.triggerXcodeAction(Action::stop);
    }
    EdgeAppDockXcodeContext xcodeContext() const override {
        // Filled by position, so the order must follow the fields of EdgeAppDockXcodeContext;
        // neighbouring values share types, and a swap could compile unnoticed.
        return { m_model.xcodeWorkspaces.get(), m_model.selectedXcodeWorkspace.get(), m_model.xcodeSchemes.get(),
                 m_model.activeXcodeScheme.get(), m_model.xcodeRunDestinations.get(), m_model.selectedXcodeRunDestination.get() };
    }
    void refreshXcodeContext() override { m_model.refreshXcodeContext(); }
    void chooseXcodeWorkspace(const std::optional<std::string>& name) override { m_model.selectedXcodeWorkspace = name; }
    void selectXcodeScheme(const std::string& scheme) override { m_model.selectXcodeScheme(scheme); }
    void selectXcodeRunDestination(const std::string& destination) override { m_model.selectXcodeRunDestination(destination); }

private:
    IslandViewModel& m_model;
};

}

std::shared_ptr<EdgeDockModelLink> makeEdgeDockViewModelLink(IslandViewModel& model) {
    return std::make_shared<IslandViewModelDockLink>(model);
}

}
