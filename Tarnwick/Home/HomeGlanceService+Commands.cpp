/*
 * Turns widget actions into bridge commands and derives what the widget shows from the snapshot,
 * the favorites and the pending values. A temperature or brightness step is stored as pending at
 * once and sent by a delayed task, which a further step on the same accessory cancels and
 * replaces. The displayed values prefer the pending entry until it expires or, for temperatures,
 * until a snapshot confirms it.
 */
#include <algorithm>
#include <cmath>

#include "Foundation/Text.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"

namespace tarnwick {

namespace {

using HomeListAccessoryKind = HomeAccessorySnapshot::Kind;

int homeWidgetKindPosition(HomeListAccessoryKind kind) {
    switch (kind) {
    case HomeListAccessoryKind::light: return 0;
    case HomeListAccessoryKind::lock: return 1;
    case HomeListAccessoryKind::thermostat: return 2;
    case HomeListAccessoryKind::garageDoor: return 3;
    case HomeListAccessoryKind::fan: return 4;
    case HomeListAccessoryKind::powerSwitch: return 5;
    case HomeListAccessoryKind::outlet: return 6;
    case HomeListAccessoryKind::tv: return 7;
    }
    // Reached only by a value outside the enumeration, which then sorts after every known kind.
    return 8;
}

}

void HomeGlanceService::toggle(const HomeAccessorySnapshot& accessory) {
    // The values follow the command's declared field order: op, id, celsius, mode, brightness.
    // Empty ones are left out of the written line.
    send({ HomeBridgeCommand::Op::toggle, accessory.id, {}, {}, {} });
}

void HomeGlanceService::setMode(HomeAccessorySnapshot::ClimateMode mode, const HomeAccessorySnapshot& accessory) {
    send({ HomeBridgeCommand::Op::setMode, accessory.id, {}, mode, {} });
}

void HomeGlanceService::runScene(const std::string& sceneID) {
    send({ HomeBridgeCommand::Op::runScene, sceneID, {}, {}, {} });
}

// The accessory is taken by value because the task outlives the caller's reference, and the
// service through a weak pointer because it may be gone after either sleep.
Task<> HomeGlanceService::targetTask(std::weak_ptr<HomeGlanceService*> alive, HomeAccessorySnapshot accessory,
                                     double value) {
    const bool paused = co_await sleep(targetPause);
    // A sleep that reports false ends the task here, before anything is sent.
    if (!paused) co_return;
    {
        // The inner block releases the strong pointer before the next sleep; held across it, the
        // later check for a vanished service could not fail.
        auto service = alive.lock();
        if (!service) co_return;
        (*service)->send({ HomeBridgeCommand::Op::setTarget, accessory.id, value, {}, {} });
    }
    const bool lived = co_await sleep(pendingLifetime);
    if (!lived) co_return;
    auto service = alive.lock();
    if (!service) co_return;
    HomeGlanceService& self = **service;
    // Without a confirmation the pending value lapses here, and the display falls back to what the
    // snapshot reports.
    self.pendingTargets.modify([&](auto& m) { m.erase(accessory.id); });
    self.m_pendingTargetTasks.erase(accessory.id);
}

Task<> HomeGlanceService::brightnessTask(std::weak_ptr<HomeGlanceService*> alive, HomeAccessorySnapshot accessory,
                                         std::int64_t value) {
    const bool paused = co_await sleep(brightnessPause);
    if (!paused) co_return;
    {
        auto service = alive.lock();
        if (!service) co_return;
        (*service)->send({ HomeBridgeCommand::Op::setBrightness, accessory.id, {}, {}, value });
    }
    const bool lived = co_await sleep(pendingLifetime);
    if (!lived) co_return;
    auto service = alive.lock();
    if (!service) co_return;
    HomeGlanceService& self = **service;
    self.pendingBrightness.modify([&](auto& m) { m.erase(accessory.id); });
    self.m_pendingBrightnessTasks.erase(accessory.id);
}

void HomeGlanceService::adjustTarget(const HomeAccessorySnapshot& accessory, double step) {
    // The base is the pending target, else the reported target, else the current temperature, else
    // this assumed one. Starting from the pending value lets quick steps add up: from 21, two
    // steps of 0.5 reach 22 even while the snapshot still says 21, provided the limits allow it.
    double base = assumedTarget;
    if (const auto it = pendingTargets->find(accessory.id); it != pendingTargets->end()) base = it->second;
    else if (accessory.targetTemperatureC) base = *accessory.targetTemperatureC;
    else if (accessory.currentTemperatureC) base = *accessory.currentTemperatureC;
    const double value = std::clamp(base + step, minimumTarget, maximumTarget);
    pendingTargets.modify([&](auto& m) { m[accessory.id] = value; });
    auto& task = m_pendingTargetTasks[accessory.id];
    // For a first step the lookup has just created an empty task, so cancel is called on that as
    // well.
    task.cancel();
    task = targetTask(m_alive, accessory, value);
}

void HomeGlanceService::adjustBrightness(const HomeAccessorySnapshot& accessory, std::int64_t step) {
    if (accessory.kind != HomeListAccessoryKind::light) return;
    const auto pending = pendingBrightness->find(accessory.id);
    const bool hasPending = pending != pendingBrightness->end();
    // Used only when there is neither a pending nor a reported brightness: a light known to be on
    // counts as 100, any other as 0.
    std::int64_t base = accessory.isOn.value_or(false) ? 100 : 0;
    if (hasPending) base = pending->second;
    else if (accessory.brightness) base = *accessory.brightness;
    const std::int64_t value = std::clamp<std::int64_t>(base + step, 0, 100);
    // At a limit a repeated step changes nothing, so the running task keeps its timing. Without a
    // pending entry the value is sent even if it equals the reported one.
    if (hasPending && pending->second == value) return;
    // Changing the map may invalidate the iterator found above, so it is not used from here on.
    pendingBrightness.modify([&](auto& m) { m[accessory.id] = value; });
    auto& task = m_pendingBrightnessTasks[accessory.id];
    task.cancel();
    task = brightnessTask(m_alive, accessory, value);
}

std::optional<double> HomeGlanceService::displayedTarget(const HomeAccessorySnapshot& accessory) const {
    if (const auto it = pendingTargets->find(accessory.id); it != pendingTargets->end()) return it->second;
    return accessory.targetTemperatureC;
}

std::optional<std::int64_t> HomeGlanceService::displayedBrightness(const HomeAccessorySnapshot& accessory) const {
    if (const auto it = pendingBrightness->find(accessory.id); it != pendingBrightness->end()) return it->second;
    return accessory.brightness;
}

void HomeGlanceService::confirmTargets(const HomeSnapshot& confirming) {
    for (const auto& accessory : confirming.accessories) {
        const auto it = pendingTargets->find(accessory.id);
        if (it == pendingTargets->end() || !accessory.targetTemperatureC) continue;
        // The difference must be strictly below the tolerance. A snapshot still carrying the old
        // target leaves the pending value on display.
        if (std::fabs(*accessory.targetTemperatureC - it->second) >= confirmationTolerance) continue;
        // Ends the task along with its entry, since there is nothing left for it to expire.
        if (auto task = m_pendingTargetTasks.find(accessory.id); task != m_pendingTargetTasks.end()) {
            task->second.cancel();
            m_pendingTargetTasks.erase(task);
        }
        const std::string id = accessory.id;
        pendingTargets.modify([&](auto& m) { m.erase(id); });
    }
}

void HomeGlanceService::toggleFavorite(const std::string& accessoryID) {
    // Edits a copy and assigns it back as a whole. A new favorite goes to the end, and this order
    // is the one the widget lists them in.
    auto list = favoriteIDs.get();
    if (auto it = std::find(list.begin(), list.end(), accessoryID); it != list.end()) list.erase(it);
    else list.push_back(accessoryID);
    favoriteIDs = std::move(list);
}

void HomeGlanceService::saveFavorites(const std::vector<std::string>& old) {
    // Compares the earlier list with the current one, so an assignment that changed nothing writes
    // nothing.
    if (old == favoriteIDs.get()) return;
    PlistValue::Array array;
    for (const auto& id : favoriteIDs.get()) array.emplace_back(id);
    defaults().set(favoritesKey, PlistValue(std::move(array)));
}

void HomeGlanceService::saveDockSelection(const EdgeDockHomeSelection& old) {
    if (old == dockSelection.get()) return;
    dockSelection->save(defaults());
}

void HomeGlanceService::openHomePrivacySettings() {
    // The desktop keeps no per-application Home permission, so there is no pane to open.
}

std::vector<HomeAccessorySnapshot> HomeGlanceService::widgetAccessories() const {
    if (!snapshot.get()) return {};
    const auto& all = snapshot.get()->accessories;
    if (!favoriteIDs->empty()) {
        std::vector<HomeAccessorySnapshot> chosen;
        // Follows the order of the favorites, not of the snapshot, and skips ids the home no
        // longer has. If none of them match, the full sorted list is used instead of an empty
        // widget.
        for (const auto& id : favoriteIDs.get()) {
            const auto it = std::find_if(all.begin(), all.end(), [&](const auto& a) { return a.id == id; });
            if (it != all.end()) chosen.push_back(*it);
        }
        if (!chosen.empty()) return chosen;
    }
    auto sorted = all;
    // Sorts by kind, then by name without regard to case. A fan named "Attic" therefore comes
    // after a light named "Porch", and equal names of one kind keep their snapshot order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        const int pa = homeWidgetKindPosition(a.kind), pb = homeWidgetKindPosition(b.kind);
        if (pa != pb) return pa < pb;
        return text::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    return sorted;
}

std::optional<HomeAccessorySnapshot> HomeGlanceService::featuredThermostat() const {
    // Searching the widget's list first lets a favorite thermostat win. The whole snapshot is
    // searched next because the favorites may include none.
    for (const auto& a : widgetAccessories())
        if (a.kind == HomeListAccessoryKind::thermostat) return a;
    if (!snapshot.get()) return std::nullopt;
    for (const auto& a : snapshot.get()->accessories)
        if (a.kind == HomeListAccessoryKind::thermostat) return a;
    return std::nullopt;
}

int HomeGlanceService::accessoriesOnCount() const {
    if (!snapshot.get()) return 0;
    int count = 0;
    for (const auto& a : snapshot.get()->accessories) {
        switch (a.kind) {
        case HomeListAccessoryKind::light:
        case HomeListAccessoryKind::powerSwitch:
        case HomeListAccessoryKind::outlet:
        case HomeListAccessoryKind::fan:
        case HomeListAccessoryKind::tv:
            // An unreported on state counts as off. Locks, garage doors and thermostats are not
            // counted whatever they report.
            if (a.isOn.value_or(false)) ++count;
            break;
        default: break;
        }
    }
    return count;
}

EdgeDockHomeTarget HomeGlanceService::resolvedDockItem() const {
    // The snapshot is handed over as an optional and may be empty here, unlike in the methods
    // above that return early without one.
    return EdgeDockHomeTarget::resolve(dockSelection.get(), snapshot.get(), favoriteIDs.get());
}

}
