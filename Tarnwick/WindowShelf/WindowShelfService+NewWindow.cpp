// The New Window button: whether the selected application offers the command now, and pressing it.
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"

namespace tarnwick {

// Cancels both the check and a pending request, then goes back to checking, so an answer for the
// previous application is not shown for the next one.
void WindowShelfService::resetNewWindowState() {
    m_newWindowAvailabilityTask.cancel();
    m_newWindowTask.cancel();
    publishIfChanged(isOpeningNewWindow, false);
    publishIfChanged(newWindowAvailability, WindowShelfNewWindowAvailability::checking());
}

// The stored command must name the same application as b. The button therefore stays off while the
// answer is still being checked or belongs to another application.
bool WindowShelfService::canOpenNewWindow(const std::string& b) const {
    if (isSampleMode() && !sampleLiveBundleIdentifiers.contains(b)) return false;
    if (selectedBundleIdentifier.get() != b || isActionInFlight()) return false;
    const auto* command = newWindowAvailability->command();
    return command && command->bundleIdentifier == b;
}

// Starts one check at a time and none while an action runs, since the action's own ending asks
// again. Callers must clear their action mark before calling, or this returns without checking.
void WindowShelfService::refreshNewWindowAvailability() {
    const auto& s = selectedBundleIdentifier.get();
    if (!s) return;
    if (isSampleMode() && !sampleLiveBundleIdentifiers.contains(*s)) return;
    if (loadState.get() == WindowShelfLoadState::needsAccessibility || m_newWindowAvailabilityTask.exists() || isActionInFlight()) return;
    // Prefers the process that owns the main window, then that of the first listed window. This
    // matters when an application runs as several processes. Without a listed window the value
    // stays empty and discovery gets just the bundle identifier.
    std::optional<std::int32_t> pid;
    for (const auto& w : windows.get())
        if (w.bundleIdentifier == *s && w.isMain) {
            pid = w.processIdentifier;
            break;
        }
    if (!pid)
        for (const auto& w : windows.get())
            if (w.bundleIdentifier == *s) {
                pid = w.processIdentifier;
                break;
            }
    m_newWindowAvailabilityTask.task = availabilityCheck(weakSelf(), *s, pid, m_selectionGeneration);
}

// Asks on a background queue without holding the service, then publishes if the selection is still
// the one the check was started for.
Task<> WindowShelfService::availabilityCheck(std::weak_ptr<WindowShelfService> weak, std::string s, std::optional<std::int32_t> pid, int g) {
    auto self = weak.lock();
    if (!self) co_return;
    auto discover = self->operations.discoverNewWindow;
    const auto context = self->readContext();
    self.reset();
    auto discovering = onQueue(utilityQueue(), [discover, s, pid, context](const CancellationToken& t) { return discover(s, pid, context, t); });
    const WindowShelfNewWindowAvailability result = co_await discovering;
    self = weak.lock();
    if (!self || currentTaskIsCancelled() || !self->selectionIs(g, s)) co_return;
    publishIfChanged(self->newWindowAvailability, result);
    // Clearing the handle lets the next refresh past its test for an existing check.
    self->m_newWindowAvailabilityTask.task = {};
}

void WindowShelfService::openNewWindow(const std::string& b) {
    if (!canOpenNewWindow(b)) return;
    // Copied before anything changes, because the request must use the command that was on offer
    // when the button was pressed, whatever newWindowAvailability holds later.
    const WindowShelfNewWindowCommand command = *newWindowAvailability->command();
    ++m_inventoryRevision;
    m_activationRefreshTask.cancel();
    // A check still under way is cancelled so that its answer does not replace the availability
    // while the request runs.
    m_newWindowAvailabilityTask.cancel();
    publishIfChanged(isOpeningNewWindow, true);
    setMessage(std::nullopt);
    m_newWindowTask.task = newWindowRequest(weakSelf(), command, m_selectionGeneration);
}

// Presses the command off the main queue. A result that arrives after a cancellation or a change
// of selection is dropped, and the mark is then left to whoever cancelled or reselected.
Task<> WindowShelfService::newWindowRequest(std::weak_ptr<WindowShelfService> weak, WindowShelfNewWindowCommand c, int g) {
    auto self = weak.lock();
    if (!self) co_return;
    auto perform = self->operations.performNewWindow;
    const auto context = self->readContext();
    self.reset();
    auto pressing = onQueue(userInitiatedQueue(), [perform, c, context](const CancellationToken& t) { return perform(c, context, t); });
    const WindowShelfNewWindowResult result = co_await pressing;
    self = weak.lock();
    if (!self || currentTaskIsCancelled() || !self->selectionIs(g, c.bundleIdentifier)) co_return;
    self->applyNewWindowResult(result, c);
}

// Ends the request and turns its result into state. The opening mark is cleared first, because
// refreshNewWindowAvailability returns early while an action is in flight.
void WindowShelfService::applyNewWindowResult(WindowShelfNewWindowResult result, const WindowShelfNewWindowCommand& c) {
    m_newWindowTask.task = {};
    publishIfChanged(isOpeningNewWindow, false);
    using R = WindowShelfNewWindowResult;
    switch (result) {
    case R::requested:
        // Brings the application forward if the operation is provided. Its outcome is ignored,
        // since the window has been requested either way, and the delayed refresh then picks up
        // the new window.
        if (operations.activateNewWindowApplication) (void)operations.activateNewWindowApplication(c);
        scheduleActivationRefresh(c.bundleIdentifier, true);
        refreshNewWindowAvailability();
        return;
    case R::needsAccessibility:
        publishIfChanged(loadState, WindowShelfLoadState::needsAccessibility);
        setMessage("Allow Accessibility to open a new window.");
        enterNeedsAccessibility();
        break;
    case R::appNotRunning: setMessage("That app is no longer running."); break;
    case R::unavailable: setMessage("That app isn’t offering a New Window command right now."); break;
    case R::failed: setMessage("The app couldn’t be asked to open a new window."); break;
    case R::uncertain: setMessage("The app hasn’t confirmed the request. Check it before trying again."); break;
    }
    // The message just set doubles as the reason shown for the button, with a fixed text if there
    // is none. The check that follows can replace this reason with a fresh answer.
    publishIfChanged(newWindowAvailability, WindowShelfNewWindowAvailability::unavailable(message.get().value_or("New Window is unavailable.")));
    refreshNewWindowAvailability();
}

}
