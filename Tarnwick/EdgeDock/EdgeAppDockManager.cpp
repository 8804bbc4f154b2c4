/*
 * Turns stored preferences and user edits into the state of the docks at the screen edges, and
 * decides when the data behind their widgets is gathered. An edit that changes a setting is
 * published, saved to the defaults and pushed to the controllers, in that order. Edits made before
 * startEdgeDocks are still saved, since the controller map is then empty and applyConfiguration
 * returns early. In the other direction, updateServiceDemand takes a report per edge, merges them
 * and switches the model's services, the downloads and the battery polling. Delayed work holds
 * m_self weakly, so it does nothing once the manager is gone.
 */
#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"

#include <cmath>
#include <utility>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Events.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockController.hpp"
#include "Tarnwick/EdgeDock/EdgeDockModelLink.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetModel.hpp"
#include "Tarnwick/Island/UnreadableValue.hpp"

namespace tarnwick {

// One set of hooks for the whole process, built at the first call; the reference stays valid, so a
// caller may assign through it.
EdgeDockOuterHooks& edgeDockOuterHooks() {
    static EdgeDockOuterHooks hooks;
    return hooks;
}

std::vector<EdgeDockBatteryEntry> EdgeDockBatteryEntry::fromAccessories(
    const std::vector<AccessoryConnectionService::LiveAccessory>& accessories) {
    std::vector<EdgeDockBatteryEntry> entries;
    for (const auto& accessory : accessories) {
        const auto& b = accessory.battery;
        // One figure stands for the whole accessory: the single level if there is one, else the
        // lower of the two sides, else the side that reports, and the enclosure only when nothing
        // else does. Left 80, right 65 and enclosure 40 give 65. An accessory with no level at all
        // gets no entry.
        std::optional<int> level = b.single;
        if (!level && b.left) level = b.right ? std::min(*b.left, *b.right) : *b.left;
        if (!level) level = b.right;
        if (!level) level = b.enclosure;
        if (!level) continue;
        EdgeDockBatteryEntry entry;
        const std::string& name = accessory.identity.name.empty() ? accessory.device.name : accessory.identity.name;
        // The address is preferred to the name because two accessories can carry the same name.
        entry.id = !accessory.device.address.empty() ? accessory.device.address
            : !name.empty()                          ? name
                                                     : Uuid::random().uuidString();
        entry.name = name;
        entry.symbol = accessory.identity.heroSymbol;
        entry.value = std::to_string(*level) + "%";
        entry.percent = level;
        entries.push_back(std::move(entry));
    }
    return entries;
}

EdgeAppDockManager& EdgeAppDockManager::shared() {
    // Allocated and never deleted, so no destructor runs at exit while other statics may still
    // refer to it.
    static EdgeAppDockManager* manager = new EdgeAppDockManager(UserDefaults::standard());
    return *manager;
}

// Rounds by counting steps of 5 percent: 0.93 becomes 18.6 steps, rounds to 19 and returns 0.95.
// The cap comes before the rounding, so 2 returns 1.25, while 0.2 returns 0.75. Zero, negative
// numbers and NaN return 1 and are not raised to the minimum.
double EdgeAppDockManager::normalizedScale(double value) {
    if (!std::isfinite(value) || value <= 0) return 1.0;
    if (value <= 0.75) return 0.75;
    return std::round(std::min(value, 1.25) * 100 / 5) * 5 / 100;
}

EdgeAppDockManager::EdgeAppDockManager(UserDefaults& defaults) : downloads(defaults), m_defaults(defaults) {
    // Without a stored value the master switch keeps its default of true; boolForKey is consulted
    // only when the key exists.
    if (const auto stored = defaults.object(enabledKey)) isEnabled = defaults.boolForKey(enabledKey);
    bool unreadable = false;
    configuration = loadDockConfiguration(defaults, &unreadable);
    double stored = 1;
    if (const auto value = defaults.object(scaleKey)) {
        // The stored number may be real or integer; a value of another type leaves the scale at 1.
        if (const auto* real = value->real()) stored = *real;
        else if (const auto* integer = value->integer()) stored = double(integer->bits);
    }
    scale = std::isfinite(stored) && stored > 0 ? normalizedScale(stored) : 1.0;
    // Unlike the configuration and the pins, these two lists are not written back here. The flags
    // carry the finding to setWidgets, which sets the old bytes aside before its first write.
    m_unreadableWidgetLists = isUnreadableDockWidgetList(defaults, dockWidgetsKey);
    m_unreadableArrangement = isUnreadableDockWidgetList(defaults, dockWidgetArrangementKey);
    // The order matters: the pins and the arrangement are both loaded against the widget list, so
    // it has to be in place first.
    widgets = loadDockWidgets(defaults);
    pinnedWidgets = loadPinnedDockWidgets(defaults, widgets.get());
    widgetArrangement = mergeDockWidgetArrangement(widgets.get(), loadDockWidgetArrangement(defaults));
    // The write-back below would replace a document that could not be read: its bytes go aside first.
    if (unreadable) keepUnreadableValueAside(defaults, EdgeAppDockConfiguration::positionsKey);
    saveDockConfiguration(configuration.get(), defaults);
    if (isUnreadableDockWidgetList(defaults, pinnedDockWidgetsKey)) keepUnreadableValueAside(defaults, pinnedDockWidgetsKey);
    savePinnedDockWidgets(pinnedWidgets.get(), defaults);
}

// Defined here, where the controller's type is complete; the header only forward-declares it, and
// the map's unique_ptr needs the full type to delete it.
EdgeAppDockManager::~EdgeAppDockManager() = default;

// Null until startEdgeDocks has created the controller for that edge, so callers have to check.
EdgeAppDockController* EdgeAppDockManager::controller(AppDockEdge edge) const {
    const auto it = m_controllers.find(edge);
    return it == m_controllers.end() ? nullptr : it->second.get();
}

void EdgeAppDockManager::startEdgeDocks(std::shared_ptr<EdgeDockModelLink> model) {
    // A second call is ignored, model included; running the loop again would replace the live
    // controllers.
    if (m_started) return;
    m_started = true;
    m_model = model;
    for (const auto edge : allAppDockEdges) {
        auto& controller = *(m_controllers[edge] = std::make_unique<EdgeAppDockController>(edge, *this, m_defaults));
        controller.attach(model);
        // A controller that is off is still activated when a practice is showing the dock.
        if (!controller.isEnabled.get() && !controller.practiceShowsDock) controller.deactivate();
        else controller.activate();
    }
    // Runs after the loop because it looks up every edge with at(), which throws for an edge that
    // has no controller yet.
    applyConfiguration();
}

void EdgeAppDockManager::applyConfiguration() {
    if (!m_started) return;
    const auto& config = configuration.get();
    const AppDockEdge primary = config.primaryEdge();
    for (const auto edge : allAppDockEdges) {
        const auto position = config.position(edge);
        bool enabled = isEnabled.get() && position.isEnabled;
        EdgeDockContents contents = position.contents;
        bool sampling = false;
        // A practice overrides what the controllers receive but not the stored configuration, so
        // endPractice restores the user's setup just by applying it again. With left as the
        // primary edge and right also enabled, right is switched off and left shows recent apps,
        // whatever its own contents setting. The override never enables a dock that the settings
        // have off; practiceShowsDock is passed on separately.
        if (practiceActive) {
            enabled = enabled && edge == primary;
            if (edge == primary) contents = EdgeDockContents::recentApps;
            sampling = edge == primary;
        }
        auto& c = *m_controllers.at(edge);
        c.setEnabled(enabled, contents);
        c.setPracticeSampling(sampling, practiceShowsDock);
    }
}

void EdgeAppDockManager::setContents(EdgeDockContents contents, AppDockEdge edge) {
    if (position(edge).contents == contents) return;
    configuration.modify([&](EdgeAppDockConfiguration& c) { c.positions[edge].contents = contents; });
    saveDockConfiguration(configuration.get(), m_defaults);
    applyConfiguration();
}

void EdgeAppDockManager::setEnabled(bool enabled, AppDockEdge edge) {
    if (position(edge).isEnabled == enabled) return;
    configuration.modify([&](EdgeAppDockConfiguration& c) { c.positions[edge].isEnabled = enabled; });
    saveDockConfiguration(configuration.get(), m_defaults);
    applyConfiguration();
}

void EdgeAppDockManager::setDocksEnabled(bool enabled) {
    if (isEnabled.get() != enabled) {
        isEnabled = enabled;
        m_defaults.set(enabledKey, enabled);
        if (!enabled) endScalePreview();
    }
    // Applied even when the switch did not change, so a repeated call brings the controllers back
    // in line.
    applyConfiguration();
}

void EdgeAppDockManager::setScale(double value) {
    const double old = normalizedScale(scale.get());
    const double normalized = normalizedScale(value);
    scale = normalized;
    // Compares normalized values: going from 1.0 to 1.01 lands on the same step, so nothing is
    // saved and no controller is resized.
    if (old == normalized) return;
    m_defaults.set(scaleKey, normalized);
    for (auto& [edge, controller] : m_controllers) {
        if (controller->scale.get() == normalized) continue;
        controller->applyScale(normalized);
        controller->updateReveal();
    }
}

void EdgeAppDockManager::setWidget(EdgeDockWidget widget, bool shown) {
    setWidgets(insertDockWidget(widget, shown, widgets.get(), widgetArrangement.get()));
}

void EdgeAppDockManager::setWidgets(std::vector<EdgeDockWidget> list) {
    if (list == widgets.get()) return;
    // Pins must stay a subset of the shown widgets, so hiding a pinned widget also drops its pin;
    // showing it again does not bring the pin back.
    std::set<EdgeDockWidget> pins;
    for (const auto w : pinnedWidgets.get())
        if (std::find(list.begin(), list.end(), w) != list.end()) pins.insert(w);
    // Merged before the list is moved into the published value, as the move leaves it unusable.
    auto arrangement = mergeDockWidgetArrangement(list, widgetArrangement.get());
    widgets = std::move(list);
    pinnedWidgets = std::move(pins);
    widgetArrangement = std::move(arrangement);
    // Lists that could not be read at start go aside before the first write over them.
    if (std::exchange(m_unreadableWidgetLists, false)) keepUnreadableValueAside(m_defaults, dockWidgetsKey);
    if (std::exchange(m_unreadableArrangement, false)) keepUnreadableValueAside(m_defaults, dockWidgetArrangementKey);
    saveDockWidgets(widgets.get(), m_defaults);
    saveDockWidgetArrangement(widgetArrangement.get(), m_defaults);
    savePinnedDockWidgets(pinnedWidgets.get(), m_defaults);
    for (auto& [edge, controller] : m_controllers)
        controller->applyWidgets(widgets.get(), pinnedWidgets.get(), widgetArrangement.get());
}

// A widget that is not shown is ignored. Only pinning asks canPinWidget; unpinning is always
// allowed for a shown widget.
void EdgeAppDockManager::setWidgetPinned(EdgeDockWidget widget, bool pinned) {
    const auto& list = widgets.get();
    if (std::find(list.begin(), list.end(), widget) == list.end()) return;
    if (pinned && !canPinWidget(widget)) return;
    auto pins = pinnedWidgets.get();
    if (pinned) pins.insert(widget);
    else pins.erase(widget);
    if (pins == pinnedWidgets.get()) return;
    pinnedWidgets = std::move(pins);
    savePinnedDockWidgets(pinnedWidgets.get(), m_defaults);
    for (auto& [edge, controller] : m_controllers)
        controller->applyWidgets(widgets.get(), pinnedWidgets.get(), widgetArrangement.get());
}

// Any one dock can refuse, but only enabled docks that show both recent apps and widgets are
// asked. An already pinned widget passes without asking, and so does any shown widget while the
// master switch is off. Before the start there are no controllers, hence no refusals.
bool EdgeAppDockManager::canPinWidget(EdgeDockWidget widget) const {
    const auto& list = widgets.get();
    if (std::find(list.begin(), list.end(), widget) == list.end()) return false;
    if (pinnedWidgets->contains(widget)) return true;
    if (!isEnabled.get()) return true;
    for (const auto edge : allAppDockEdges) {
        const auto position = this->position(edge);
        if (!position.isEnabled || position.contents != EdgeDockContents::both) continue;
        if (const auto* c = controller(edge); c && !c->canPinWidget(widget)) return false;
    }
    return true;
}

void EdgeAppDockManager::setScalePreviewEditing(bool editing) {
    if (scalePreviewEditing == editing) return;
    scalePreviewEditing = editing;
    if (editing) previewScale();
    else scheduleScalePreviewEnd();
}

void EdgeAppDockManager::previewScale() {
    if (!m_started || !isEnabled.get() || practiceActive || !platform::Services::isInstalled()) return;
    auto& services = platform::services();
    const Point pointer = services.events->mouseLocation();
    // While the slider is dragged the preview follows the pointer's screen; otherwise it goes to
    // the screen at the centre of the key window. If that finds nothing, the pointer's screen is
    // tried, then the first in the list; with no screens there is no preview.
    std::optional<platform::Screen> target;
    if (scalePreviewEditing) target = services.screens->screen(pointer);
    else if (const auto key = services.panels->keyWindow()) target = services.screens->screen(key->frame().center());
    if (!target) target = services.screens->screen(pointer);
    if (!target) {
        const auto all = services.screens->screens();
        if (all.empty()) return;
        target = all.front();
    }
    // Drops a pending end first, so that an earlier preview's timer cannot cut this one short.
    m_scalePreviewTask.reset();
    for (auto& [edge, controller] : m_controllers) controller->previewScale(target->displayID);
    // During a drag no timer runs; setScalePreviewEditing(false) starts it when the drag ends.
    if (!scalePreviewEditing) scheduleScalePreviewEnd();
}

void EdgeAppDockManager::scheduleScalePreviewEnd() {
    m_scalePreviewTask.reset();
    m_scalePreviewTask = MainQueue::shared().after(scalePreviewDuration, [weak = std::weak_ptr(m_self)] {
        const auto self = weak.lock();
        if (!self) return;
        EdgeAppDockManager& manager = **self;
        // This callback is itself the item held in the member, so it is detached before the member
        // is cleared.
        manager.m_scalePreviewTask->detach();
        manager.m_scalePreviewTask.reset();
        if (!manager.scalePreviewEditing) manager.endScalePreview();
    });
}

void EdgeAppDockManager::endScalePreview() {
    m_scalePreviewTask.reset();
    scalePreviewEditing = false;
    for (auto& [edge, controller] : m_controllers) {
        // Only controllers that are in a preview are updated, so calling this with none active
        // leaves the docks untouched.
        if (!controller->isScalePreviewActive) continue;
        controller->isScalePreviewActive = false;
        controller->updateReveal();
    }
}

bool EdgeAppDockManager::isDormant() const { return m_model && m_model->isDormant(); }

// Replaces the edge's previous report, then recomputes the totals from all edges, so a report has
// to be complete and not a difference. The widgets are the union over the edges, and an edge
// counts as visible only if it also lists a widget: a visible dock with an empty list starts
// nothing.
void EdgeAppDockManager::updateServiceDemand(std::set<EdgeDockWidget> list, bool isVisible, AppDockEdge edge) {
    m_serviceDemands[edge] = { std::move(list), isVisible };
    bool revealed = false;
    for (const auto& [e, controller] : m_controllers) revealed = revealed || controller->isRevealed.get();
    if (isRevealed.get() != revealed) isRevealed = revealed;
    EdgeDockServiceDemand merged;
    for (const auto& [e, demand] : m_serviceDemands) {
        merged.widgets.insert(demand.widgets.begin(), demand.widgets.end());
        merged.isVisible = merged.isVisible || (demand.isVisible && !demand.widgets.empty());
    }
    if (m_model && m_model->edgeDockDemand() != merged) m_model->setEdgeDockDemand(merged);
    // Dormancy stops the downloads and the battery polling, yet the merged demand still reaches
    // the model. It is read only when a report arrives.
    const bool awake = !isDormant() && merged.isVisible;
    downloads.setActive(awake && merged.widgets.contains(EdgeDockWidget::downloads));
    setAccessoryBatteriesActive(awake && merged.widgets.contains(EdgeDockWidget::deviceBatteries));
}

void EdgeAppDockManager::startPractice(bool showsDock) {
    // Set before the preview ends, since previewScale refuses to start while a practice is active.
    practiceActive = true;
    endScalePreview();
    practiceShowsDock = showsDock;
    applyConfiguration();
}

void EdgeAppDockManager::endPractice() {
    practiceActive = practiceShowsDock = false;
    applyConfiguration();
}

void EdgeAppDockManager::setAccessoryBatteriesActive(bool active) {
    // Whether the task exists is the on/off state, so it has to stay set for as long as polling is
    // wanted. The first refresh goes through the queue with no delay and does not run inside this
    // call.
    if (m_accessoryTask.has_value() == active) return;
    m_accessoryTask.reset();
    if (!active) return;
    m_accessoryTask = MainQueue::shared().after(0, [weak = std::weak_ptr(m_self)] {
        if (const auto self = weak.lock()) (*self)->scheduleAccessoryRefresh();
    });
}

void EdgeAppDockManager::scheduleAccessoryRefresh() {
    refreshAccessoryBatteries();
    // The refresh notifies controllers, which may lead to polling being switched off; an empty
    // member then ends the loop here. Otherwise the running item is detached and replaced by the
    // next one.
    if (!m_accessoryTask) return;
    m_accessoryTask->detach();
    m_accessoryTask = MainQueue::shared().after(batteryRefreshInterval, [weak = std::weak_ptr(m_self)] {
        if (const auto self = weak.lock()) (*self)->scheduleAccessoryRefresh();
    });
}

void EdgeAppDockManager::refreshAccessoryBatteries() {
    auto entries = EdgeDockBatteryEntry::fromAccessories(batteryAccessories ? batteryAccessories()
                                                                            : std::vector<AccessoryConnectionService::LiveAccessory> {});
    // Unchanged entries stop here, so a poll that finds the same levels does not mark any
    // controller's presence stale.
    if (entries == accessoryBatteries) return;
    accessoryBatteries = std::move(entries);
    for (auto& [edge, controller] : m_controllers) {
        if (controller->accessoryBatteries.get() == accessoryBatteries) continue;
        controller->accessoryBatteries = accessoryBatteries;
        controller->markPresenceStale();
    }
}

}
