// The Xcode context: which workspace, scheme and run destination the actions use, refreshed on request;
// the last request wins whatever order the reads finish in.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include <algorithm>
#include <array>

#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

namespace {

// Keeps the model's picture of Xcode and sends selections and actions through XcodeAutomation. A
// selection changes the model at once, runs a script and then refreshes; the refresh reads a
// context, which applyXcodeContext() takes over, asking again while destinations are missing.
// Selections and refreshes raise xcodeContextRefreshID, and an answer with an older number is
// dropped. Actions go their own way behind xcodeActionGate, which admits one until its answer
// arrives; stop passes it by.
constexpr const char* xcodeRunDestinationKey = "tarnwick.selectedRunDestination.v1";
// The waits before asking again for destinations that have not arrived, by attempt.
constexpr std::array<double, 4> destinationRetryDelays { 0.5, 1.0, 1.75, 2.5 };

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}

// Destinations belong to a scheme, so the list, the selection, the stored value and the pending
// restore are all dropped with the old one. The refreshing flag stays up until a context settles
// it.
void IslandViewModel::selectXcodeScheme(const std::string& scheme) {
    // Voids reads already under way, whose answer would put the previous scheme back.
    ++xcodeContextRefreshID;
    activeXcodeScheme = scheme;
    isXcodeRunDestinationsRefreshing = true;
    xcodeRunDestinations = std::vector<std::string> {};
    selectedXcodeRunDestination = std::nullopt;
    pendingRestoreDestination.reset();
    UserDefaults::standard().removeObject(xcodeRunDestinationKey);
    sendXcodeSelection("active scheme", "scheme", scheme, 0.5);
}

void IslandViewModel::selectXcodeRunDestination(const std::string& destination) {
    ++xcodeContextRefreshID;
    selectedXcodeRunDestination = destination;
    // start() reads this same key, spelled out in its own file, so the two strings must stay
    // equal.
    UserDefaults::standard().set(xcodeRunDestinationKey, destination);
    sendXcodeSelection("active run destination", "run destination", destination, 0);
}

void IslandViewModel::sendXcodeSelection(const char* property, const char* element, const std::string& value,
                                         double followUpDelay) {
    const std::string script = xcodeSchemeSelectionScript(property, element, value, selectedXcodeWorkspace.get());
    XcodeAutomation::shared().runScript(script, [weak = lifetime(), this, followUpDelay](std::optional<std::string> error) {
        if (!weak.lock()) return;
        if (error) {
            IslandEvent event;
            event.id = Uuid::random();
            event.systemImage = "exclamationmark.triangle.fill";
            event.title = *error;
            event.duration = 3.6;
            showEvent(event);
        }
        // Runs after an error too: the model already shows the new choice, and only a fresh
        // context tells what Xcode really has selected.
        refreshXcodeContext(0, followUpDelay);
    });
}

void IslandViewModel::selectedXcodeWorkspaceChanged(const std::optional<std::string>& previous) {
    if (selectedXcodeWorkspace.get() == previous) return;
    refreshXcodeContext(0, 0);
}

void IslandViewModel::refreshXcodeContext(int attempt, double delay) {
    // The number is taken when the refresh is requested, not when a wait ends. If refresh 5 is
    // waiting and a selection raises the counter to 6, the answer to 5 is dropped even if it
    // arrives last.
    const int refreshID = ++xcodeContextRefreshID;
    // Copied for the read, so a delayed one still asks about the workspace it was requested for.
    const std::optional<std::string> workspace = selectedXcodeWorkspace.get();
    const auto read = [weak = lifetime(), this, workspace, refreshID, attempt] {
        if (!weak.lock()) return;
        XcodeAutomation::shared().readContext(workspace, [weak, this, refreshID, attempt](std::optional<XcodeContext> context) {
            if (weak.lock()) applyXcodeContext(context, refreshID, attempt);
        });
    };
    if (delay > 0) {
        // Each wait is its own work item, so a newer refresh does not cancel it: its result is dropped instead.
        MainQueue::shared().after(delay, read).detach();
    } else {
        read();
    }
}

void IslandViewModel::applyXcodeContext(const std::optional<XcodeContext>& context, int refreshID, int attempt) {
    if (refreshID != xcodeContextRefreshID) return;
    if (!context) {
        // Xcode is not running or did not answer: the last snapshot stays.
        isXcodeRunDestinationsRefreshing = false;
        return;
    }
    xcodeWorkspaces = context->workspaces;
    const auto& selected = selectedXcodeWorkspace.get();
    // Without a chosen workspace there is nothing to compare, and the context is taken as it
    // comes.
    if (selected && !contains(context->workspaces, *selected)) {
        // The chosen workspace was closed: back to Xcode's active one, which refreshes afresh.
        xcodeContextWorkspace = std::nullopt;
        xcodeContextScheme = std::nullopt;
        xcodeSchemes = std::vector<std::string> {};
        activeXcodeScheme = std::nullopt;
        xcodeRunDestinations = std::vector<std::string> {};
        isXcodeRunDestinationsRefreshing = false;
        // Cleared last, when the old workspace's schemes and destinations are already gone from
        // the model.
        selectedXcodeWorkspace = std::nullopt;
        return;
    }
    xcodeContextWorkspace = context->contextWorkspace;
    xcodeContextScheme = context->activeScheme;
    xcodeSchemes = context->schemes;
    activeXcodeScheme = context->activeScheme;
    // Settles the list when destinations arrived, when there is no scheme to wait for, or when the
    // retries are used up. Attempts 0 to 3 may each ask again, so the fifth read, attempt 4, is
    // accepted even if empty.
    if (!context->destinations.empty() || context->schemes.empty() || attempt > 3) {
        xcodeRunDestinations = context->destinations;
        isXcodeRunDestinationsRefreshing = false;
        if (pendingRestoreDestination && contains(context->destinations, *pendingRestoreDestination)) {
            // Copied because the reset destroys the original. The reset comes before the
            // selection, whose follow-up refresh would otherwise find the pending value again and
            // select it over and over.
            const std::string restored = *pendingRestoreDestination;
            pendingRestoreDestination.reset();
            // Only a list with entries can show that the selected destination is gone; an empty
            // one leaves the selection alone.
            selectXcodeRunDestination(restored);
        } else if (!context->destinations.empty() && selectedXcodeRunDestination.get()
                   && !contains(context->destinations, *selectedXcodeRunDestination.get())) {
            selectedXcodeRunDestination = std::nullopt;
        }
        return;
    }
    // A scheme's destinations can lag behind it: ask again, four times at most.
    isXcodeRunDestinationsRefreshing = true;
    xcodeRunDestinations = std::vector<std::string> {};
    // The attempt picks its own wait: 0.5 seconds after attempt 0, up to 2.5 after attempt 3. The
    // test above stops attempt 4, which would read past the four delays.
    refreshXcodeContext(attempt + 1, destinationRetryDelays[std::size_t(attempt)]);
}

bool IslandViewModel::hasXcodeContextChoices() const {
    // A single workspace is no choice, so it takes two of them, while one scheme or one
    // destination is enough.
    return xcodeWorkspaces->size() > 1 || !xcodeSchemes->empty() || !xcodeRunDestinations->empty();
}

bool IslandViewModel::triggerXcodeAction(XcodeSchemeAction action) {
    if (action == XcodeSchemeAction::stop) {
        // Skips the gate, so a stop goes out even while another action awaits its answer, and it
        // names no workspace, scheme or destination.
        performXcodeAction(action);
        return true;
    }
    // A run is sent as a build, with launchOnSuccess set in the gate; test and other kinds go out
    // unchanged.
    const auto send = action == XcodeSchemeAction::run ? XcodeSchemeAction::build : action;
    return performXcodeAction(action, send, action == XcodeSchemeAction::run, std::nullopt, std::nullopt, std::nullopt);
}

void IslandViewModel::performXcodeAction(XcodeSchemeAction action) {
    XcodeAutomation::shared().sendAction(action, std::nullopt, std::nullopt, std::nullopt, [](bool) {});
}

bool IslandViewModel::performXcodeAction(XcodeSchemeAction requested, XcodeSchemeAction send, bool launchOnSuccess,
                                         std::optional<std::string> workspace, std::optional<std::string> scheme,
                                         std::optional<std::string> destination) {
    (void)requested;
    // False means that nothing was sent because an earlier action has not been answered yet.
    if (xcodeActionGate.isInFlight) return false;
    // The selection stands in for what is not given.
    if (!workspace) workspace = selectedXcodeWorkspace.get();
    if (!scheme) scheme = activeXcodeScheme.get();
    if (!destination) destination = selectedXcodeRunDestination.get();
    // Closed before sending, so that an answer arriving during the call reopens the gate and is
    // not overwritten afterwards.
    xcodeActionGate = { true, launchOnSuccess, workspace };
    XcodeAutomation::shared().sendAction(send, workspace, scheme, destination, [weak = lifetime(), this](bool) {
        // Reopens on failure as well as success; otherwise one failed action would block those
        // after it.
        if (weak.lock()) xcodeActionGate = {};
    });
    return true;
}

}
