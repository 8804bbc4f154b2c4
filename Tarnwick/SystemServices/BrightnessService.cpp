/*
 * Keeps one snapshot of the displays, their levels and their control overrides, and changes
 * brightness through hardware controls or translucent panels. `refresh` rebuilds the snapshot from
 * the controller, while `setLevel`, `poll` and `setControlTarget` edit copies of it; all of them
 * publish through `updateState`, which drops snapshots equal to the current one. Levels can be set
 * only between `start` and `stop` and not while dormant. Dormancy hides the panels and stops
 * polling, and waking refreshes before the panels return.
 */
#include "Tarnwick/SystemServices/BrightnessService.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/DisplayBrightness.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/SystemServices/DisplayDimmingPanel.hpp"

namespace tarnwick {

namespace {
using Control = BrightnessDisplay::Control;

// Applied both in `clamp` and in `setSoftwareLevel`, so even a direct call to the controller
// leaves a panel's alpha at about 0.95 or less.
constexpr float softwareFloor = 0.05f;

platform::Services* installedServices() { return platform::Services::isInstalled() ? &platform::Services::current() : nullptr; }
platform::Screens* screens() { return installedServices() ? installedServices()->screens.get() : nullptr; }
platform::DisplayBrightness* hardware() { return installedServices() ? installedServices()->displayBrightness.get() : nullptr; }

std::optional<platform::Screen> screenFor(std::uint32_t id) {
    if (!screens()) return std::nullopt;
    for (const auto& screen : screens()->screens())
        if (screen.displayID == id) return screen;
    return std::nullopt;
}
}

std::optional<float> BrightnessDisplay::clamp(Control control, float level) {
    // Tested before clamping, because std::clamp would let a NaN through.
    if (!std::isfinite(level) || control == Control::unavailable) return std::nullopt;
    if (control == Control::hardware) return std::clamp(level, 0.0f, 1.0f);
    return std::clamp(level, softwareFloor, 1.0f);
}

const BrightnessDisplay* DisplayBrightnessState::display(std::uint32_t id) const {
    const auto it = std::find_if(displays.begin(), displays.end(), [&](const auto& d) { return d.id == id; });
    return it == displays.end() ? nullptr : &*it;
}

// Prefers a built-in display that can be controlled, then the first controllable one in list
// order. When none can be controlled it still returns the first display, so callers must check its
// control.
std::optional<BrightnessDisplay> DisplayBrightnessState::preferredDisplay() const {
    if (displays.empty()) return std::nullopt;
    for (const auto& d : displays)
        if (d.isBuiltIn && d.control != Control::unavailable) return d;
    for (const auto& d : displays)
        if (d.control != Control::unavailable) return d;
    return displays.front();
}

std::optional<BrightnessDisplay> DisplayBrightnessState::resolveTarget(std::optional<std::uint32_t> displayID) const {
    if (!displayID) return preferredDisplay();
    const auto* self = display(*displayID);
    if (!self) return std::nullopt;
    // Only one override is followed: with 1 to 2 and 2 to 3, a request for 1 acts on 2. A target
    // that has gone or became unavailable falls back to the display itself, which may be
    // unavailable too.
    if (const auto route = overrides.find(*displayID); route != overrides.end())
        if (const auto* target = display(route->second); target && target->control != Control::unavailable) return *target;
    return *self;
}

// The controller over the platform.

SystemDisplayBrightnessController::SystemDisplayBrightnessController() = default;
// Defined here, where DisplayDimmingPanel is a complete type, because destroying the map of panels
// has to delete them.
SystemDisplayBrightnessController::~SystemDisplayBrightnessController() = default;

void SystemDisplayBrightnessController::setRefreshNeeded(std::function<void()> refresh) {
    // Cleared first, so a second call replaces the connections instead of adding to them, and a
    // null refresh only disconnects.
    m_platformObservers.clear();
    auto* controls = hardware();
    if (!controls || !refresh) return;
    m_platformObservers.push_back(controls->writeDidFail.connect([refresh](std::uint32_t) { refresh(); }));
    m_platformObservers.push_back(controls->controlsDidChange.connect([refresh] { refresh(); }));
}

std::vector<BrightnessDisplay> SystemDisplayBrightnessController::displays() {
    std::vector<BrightnessDisplay> list;
    if (!screens()) return list;
    auto* controls = hardware();
    for (const auto& screen : screens()->screens()) {
        if (screen.displayID == 0) continue;
        BrightnessDisplay d { screen.displayID, screen.localizedName, screen.isBuiltIn, Control::software };
        bool isHardware = false;
        if (controls) {
            const auto reading = controls->level(screen.displayID);
            // Hardware control needs a successful, finite reading. When the platform can't say
            // whether the level may change, the answer counts as yes.
            isHardware = reading && reading->status == 0 && std::isfinite(reading->level) &&
                         controls->canChange(screen.displayID).value_or(true);
        }
        // The order matters: working hardware control wins even on a mirrored display.
        // `setSoftwareLevel` refuses the same built-in, mirrored and undimmable displays that are
        // marked unavailable here.
        if (isHardware) d.control = Control::hardware;
        else if (screen.isBuiltIn || screen.isInMirrorSet) d.control = Control::unavailable;
        // Where no translucent panel can show, an opaque one would black the display out.
        else if (controls && !controls->canDimInSoftware(screen.displayID)) d.control = Control::unavailable;
        list.push_back(std::move(d));
    }
    return list;
}

std::optional<float> SystemDisplayBrightnessController::hardwareLevel(std::uint32_t displayID) {
    auto* controls = hardware();
    if (!controls) return std::nullopt;
    const auto reading = controls->level(displayID);
    if (!reading || reading->status != 0 || !std::isfinite(reading->level)) return std::nullopt;
    return std::clamp(reading->level, 0.0f, 1.0f);
}

bool SystemDisplayBrightnessController::setHardwareLevel(float level, std::uint32_t displayID) {
    auto* controls = hardware();
    if (!controls || !std::isfinite(level)) return false;
    return controls->setLevel(displayID, std::clamp(level, 0.0f, 1.0f)) == 0;
}

bool SystemDisplayBrightnessController::setSoftwareLevel(float level, std::uint32_t displayID) {
    if (!std::isfinite(level)) return false;
    const auto screen = screenFor(displayID);
    if (!screen || screen->isBuiltIn || screen->isInMirrorSet || !installedServices() || !installedServices()->panels) return false;
    if (hardware() && !hardware()->canDimInSoftware(displayID)) return false;
    level = std::max(level, softwareFloor);
    // Full brightness needs no panel, so an existing one is closed rather than kept with an alpha
    // of 0.
    if (level >= 1) {
        m_shades.erase(displayID);
        return true;
    }
    auto& shade = m_shades[displayID];
    if (!shade) shade = std::make_unique<DisplayDimmingPanel>(*installedServices()->panels, screen->frame);
    shade->window().setFrame(screen->frame, false);
    // The panel darkens by what the level lacks: level 0.7 gives an alpha of 0.3.
    shade->window().setAlphaValue(1.0 - double(level));
    // While suspended the panel is still created and updated; `setDimmingSuspended(false)` brings
    // it to the front later.
    if (!m_isDimmingSuspended) shade->window().orderFrontRegardless();
    return true;
}

// Never creates a panel: it moves the kept ones to their screens' current frames and closes the
// rest. An empty set closes all of them, which `stop` relies on.
void SystemDisplayBrightnessController::syncDimmingPanels(const std::set<std::uint32_t>& keeping) {
    for (auto it = m_shades.begin(); it != m_shades.end();) {
        const auto screen = screenFor(it->first);
        if (keeping.count(it->first) && screen && !screen->isBuiltIn && !screen->isInMirrorSet) {
            it->second->window().setFrame(screen->frame, false);
            ++it;
        } else {
            it = m_shades.erase(it);
        }
    }
}

void SystemDisplayBrightnessController::setDimmingSuspended(bool suspended) {
    // Remembered as well as applied, so that a panel created during suspension stays hidden.
    m_isDimmingSuspended = suspended;
    for (auto& [id, shade] : m_shades) {
        if (suspended) shade->window().orderOut();
        else shade->window().orderFrontRegardless();
    }
}

// The service.

BrightnessService::BrightnessService(std::unique_ptr<DisplayBrightnessControlling> controller)
    : m_controller(controller ? std::move(controller) : std::make_unique<SystemDisplayBrightnessController>()) {
    // The weak flag expires with the service, so a late callback returns before it touches `this`.
    m_controller->setRefreshNeeded([weak = std::weak_ptr<bool>(m_alive), this] {
        if (weak.lock() && m_isStarted) refresh();
    });
}

BrightnessService::~BrightnessService() {
    m_alive.reset();
    m_controller->setRefreshNeeded(nullptr);
}

void BrightnessService::refresh() {
    auto displays = m_controller->displays();
    std::set<std::uint32_t> software;
    for (const auto& d : displays)
        if (d.control == Control::software) software.insert(d.id);
    // Runs before the new state is published, so observers are told only after panels of displays
    // that left software control are closed.
    m_controller->syncDimmingPanels(software);

    std::map<std::uint32_t, float> levels;
    for (const auto& d : displays) {
        if (d.control == Control::hardware) {
            // A failed reading leaves the display listed but without a level.
            if (const auto v = m_controller->hardwareLevel(d.id)) levels[d.id] = *v;
        } else if (d.control == Control::software) {
            const auto* before = state.display(d.id);
            const auto kept = state.levels.find(d.id);
            // A software level can't be read back, so it is carried over from the old snapshot. A
            // display kept at 0.6 stays there, while one that is new, or was not under software
            // control before, starts at 1 without a panel.
            levels[d.id] = before && before->control == Control::software && kept != state.levels.end() ? kept->second : 1.0f;
        }
    }
    const auto usable = [&](std::uint32_t id) {
        return std::any_of(displays.begin(), displays.end(), [&](const auto& d) { return d.id == id && d.control != Control::unavailable; });
    };
    const auto listed = [&](std::uint32_t id) {
        return std::any_of(displays.begin(), displays.end(), [&](const auto& d) { return d.id == id; });
    };
    std::map<std::uint32_t, std::uint32_t> overrides;
    // The source only has to be listed, since a display without a control of its own is a case for
    // an override; the target must be controllable.
    for (const auto& [from, to] : state.overrides)
        if (listed(from) && usable(to)) overrides[from] = to;
    updateState(std::move(displays), std::move(levels), std::move(overrides));
    // Comes after the update because it reads the displays from the new state.
    updatePolling();
}

void BrightnessService::updateState(std::vector<BrightnessDisplay> displays, std::map<std::uint32_t, float> levels,
                                    std::map<std::uint32_t, std::uint32_t> overrides) {
    DisplayBrightnessState next { std::move(displays), std::move(levels), std::move(overrides) };
    // Without this, each poll that finds nothing new would still notify the observer.
    if (next == state) return;
    state = std::move(next);
    if (onStateChange) onStateChange(state);
}

// Brings the timer in line with the current state and can be called repeatedly. It has to follow
// every change to the started flag, the dormant flag or the displays.
void BrightnessService::updatePolling() {
    const bool wanted = m_isStarted && !m_isDormant &&
                        std::any_of(state.displays.begin(), state.displays.end(),
                                    [](const auto& d) { return d.control == Control::hardware; });
    if (!wanted) {
        m_pollTimer.invalidate();
        return;
    }
    // A running timer is left alone, so that frequent refreshes don't keep putting off the next
    // poll.
    if (m_pollTimer.isValid()) return;
    m_pollTimer = Timer::scheduled(pollInterval, true, pollTolerance, [weak = std::weak_ptr<bool>(m_alive), this] {
        if (weak.lock()) poll();
    });
}

void BrightnessService::poll() {
    if (!m_isStarted || m_isDormant) return;
    auto levels = state.levels;
    std::vector<std::pair<BrightnessDisplay, float>> changes;
    for (const auto& d : state.displays) {
        if (d.control != Control::hardware) continue;
        const auto v = m_controller->hardwareLevel(d.id);
        if (!v) {
            // With the level dropped, the next good reading is stored as a first one and is not
            // announced as a brightness change.
            levels.erase(d.id);
            continue;
        }
        const auto stored = levels.find(d.id);
        if (stored == levels.end()) {
            levels[d.id] = *v;
        } else if (std::fabs(*v - stored->second) >= changeThreshold) {
            // Smaller differences leave the stored level as it was, so slow drift adds up: from
            // 0.500, a reading of 0.506 is ignored, but 0.512 differs by 0.012 and counts.
            stored->second = *v;
            changes.emplace_back(d, *v);
        }
    }
    updateState(state.displays, std::move(levels), state.overrides);
    // Announced after the snapshot is in place, and from copies, so a callback may change the
    // state during the loop.
    for (const auto& [display, level] : changes)
        if (onBrightnessChange) onBrightnessChange(display, level);
}

void BrightnessService::start() {
    // Runs before the started check, so calling `start` again still refreshes. On the first call
    // the service isn't started yet, so polling begins only with the last line.
    refresh();
    if (m_isStarted) return;
    m_isStarted = true;
    if (auto* s = screens())
        m_displayChangeObserver = s->didChangeScreenParameters.connect([weak = std::weak_ptr<bool>(m_alive), this] {
            // Runs later on the main queue, so the service may have been stopped or destroyed by
            // then; both are checked again inside.
            MainQueue::shared().async([weak, this] {
                if (weak.lock() && m_isStarted) refresh();
            });
        });
    m_activityObserver = SystemActivity::shared().isDormant.publisher().removeDuplicates().sink(
        [weak = std::weak_ptr<bool>(m_alive), this](const bool& dormant) {
            if (weak.lock()) handleDormancy(dormant);
        });
    updatePolling();
}

void BrightnessService::stop() {
    // Cleared first, because `updatePolling` then cancels the timer and queued refreshes do
    // nothing. Software levels go with the state, so those displays start at 1 after the next
    // `start`.
    m_isStarted = false;
    m_activityObserver = {};
    updatePolling();
    m_displayChangeObserver = {};
    m_controller->syncDimmingPanels({});
    updateState({}, {}, {});
}

void BrightnessService::handleDormancy(bool dormant) {
    if (dormant == m_isDormant) return;
    m_isDormant = dormant;
    // Refreshing while the panels are still hidden gives them current frames and closes outdated
    // ones before any is shown again.
    if (!dormant) refresh();
    m_controller->setDimmingSuspended(dormant);
    updatePolling();
}

bool BrightnessService::setLevel(float level, std::uint32_t displayID) {
    if (!m_isStarted || m_isDormant) return false;
    const auto* display = state.display(displayID);
    if (!display) return false;
    // A copy, because `refresh` and `updateState` replace the list that `display` points into.
    const BrightnessDisplay target = *display;
    const auto v = BrightnessDisplay::clamp(target.control, level);
    if (!v) return false;
    const bool applied = target.control == Control::software ? m_controller->setSoftwareLevel(*v, displayID)
                                                             : m_controller->setHardwareLevel(*v, displayID);
    if (!applied) {
        // A refused write may mean that the display or its control has changed, so the snapshot is
        // rebuilt.
        refresh();
        return false;
    }
    auto levels = state.levels;
    const auto previous = levels.find(displayID);
    // Compared exactly, unlike in `poll`: a request for 0.505 after 0.500 is announced.
    const bool changed = previous == levels.end() || previous->second != *v;
    // Stores the requested level, not a new reading. If 0.503 was asked for and the hardware
    // reports 0.500, the difference is under the poll's threshold and causes no second
    // announcement.
    levels[displayID] = *v;
    updateState(state.displays, std::move(levels), state.overrides);
    if (changed && onBrightnessChange) onBrightnessChange(target, *v);
    return true;
}

std::optional<float> BrightnessService::level(std::uint32_t displayID) {
    const auto* display = state.display(displayID);
    if (!display) return std::nullopt;
    // Read from the hardware now, so it can be newer than the snapshot's level; software levels
    // exist only in the snapshot.
    if (display->control == Control::hardware) return m_controller->hardwareLevel(displayID);
    if (display->control == Control::software) {
        const auto it = state.levels.find(displayID);
        if (it != state.levels.end()) return it->second;
    }
    return std::nullopt;
}

void BrightnessService::setControlTarget(std::optional<std::uint32_t> target, std::uint32_t displayID) {
    if (!state.display(displayID)) return;
    // No target, or the display itself as target, removes the override. An unknown or unavailable
    // target returns early and leaves the existing override in place.
    if (target && *target != displayID) {
        const auto* to = state.display(*target);
        if (!to || to->control == Control::unavailable) return;
    }
    auto overrides = state.overrides;
    if (target && *target != displayID) overrides[displayID] = *target;
    else overrides.erase(displayID);
    updateState(state.displays, state.levels, std::move(overrides));
}

}
