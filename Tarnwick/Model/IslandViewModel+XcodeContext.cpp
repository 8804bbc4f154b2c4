// The Xcode context: which workspace, scheme and run destination the actions use, read from Xcode on
// request; the last request wins whatever order the reads finish in.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include <algorithm>

#include "Foundation/UserDefaults.hpp"
#include "Platform/ProcessRunner.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Xcode/XcodeApplicationLookup.hpp"
#include "Tarnwick/Xcode/XcodeScripts.hpp"

namespace tarnwick {

namespace {

// Must equal requestedRunDestinationKey in the Xcode actions code, which writes the same setting.
constexpr const char* xcodeRunDestinationKey = "tarnwick.selectedRunDestination.v1";

bool listContains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

platform::ProcessRunner* contextProcessRunner() {
    return platform::Services::isInstalled() ? platform::Services::current().processes.get() : nullptr;
}

}

// Raising the refresh number makes any read still under way stale, so it cannot put the old scheme
// back. Destinations belong to a scheme, so the list, the choice, the stored value and the one
// waiting to be restored all go. The refreshing flag stays on until a later read is applied; that
// read waits 0.5 seconds after the command.
void IslandViewModel::selectXcodeScheme(const std::string& scheme) {
    ++xcodeContextRefreshID;
    activeXcodeScheme = scheme;
    isXcodeRunDestinationsRefreshing = true;
    xcodeRunDestinations = std::vector<std::string> {};
    selectedXcodeRunDestination = std::nullopt;
    pendingRestoreDestination.reset();
    UserDefaults::standard().removeObject(xcodeRunDestinationKey);
    applyXcodeSelection("active scheme", "scheme", scheme, 0.5);
}

void IslandViewModel::selectXcodeRunDestination(const std::string& destination) {
    if (isOpeningXcodeProject.get()) return;
    // Without this, a read begun before the choice could finish afterwards and clear it for not
    // being in its list.
    ++xcodeContextRefreshID;
    selectedXcodeRunDestination = destination;
    UserDefaults::standard().set(xcodeRunDestinationKey, destination);
    applyXcodeSelection("active run destination", "run destination", destination, 0);
}

void IslandViewModel::applyXcodeSelection(const std::string& property, const std::string& className,
                                          const std::string& name, double refreshDelay) {
    const std::string script = xcodeChoiceScript(xcodeAppName(), defaultXcodeSelector(), property, className, name);
    // The path without a runner ends here too: it shows the error, then refreshes, which yields an
    // empty context.
    const auto finished = [this, weak = lifetime(), refreshDelay](std::uint64_t run, std::optional<std::string> error) {
        if (!weak.lock()) return;
        m_xcodeRuns.erase(run);
        if (error) showXcodeErrorEvent(*error);
        // Also after a failure, so the controls show Xcode's real state.
        refreshXcodeContext(0, refreshDelay);
    };
    auto* runner = contextProcessRunner();
    if (!runner) {
        MainQueue::shared().async([finished] { finished(0, std::string(XcodeErrorText::unreachable)); });
        return;
    }
    const auto run = m_nextXcodeRun++;
    m_xcodeRuns[run] = runXcodeCommandScript(*runner, script, [finished, run](std::optional<std::string> e) { finished(run, std::move(e)); });
}

// Assigning the same name again keeps the known path and starts no read. On a real change the path
// is dropped before the refresh, because the refresh copies it and would otherwise pair the new
// name with the old path.
void IslandViewModel::selectedXcodeWorkspaceChanged(const std::optional<std::string>& previous) {
    if (selectedXcodeWorkspace.get() == previous) return;
    selectedXcodeWorkspacePath.reset();
    refreshXcodeContext(0, 0);
}

void IslandViewModel::refreshXcodeContext(int attempt, double delay) {
    if (isOpeningXcodeProject.get()) return;
    // Every accepted refresh takes a new number. If 5 and 6 are both under way, the result of 5 is
    // dropped even when it arrives last. Name and path are copied now, not after the delay; a
    // workspace change during the wait starts its own refresh with a higher number.
    const int refreshID = ++xcodeContextRefreshID;
    const std::string workspace = selectedXcodeWorkspace.get().value_or("");
    const std::optional<std::string> path = selectedXcodeWorkspacePath;
    const auto read = [weak = lifetime(), this, workspace, path, refreshID, attempt] {
        if (!weak.lock()) return;
        readXcodeContext(workspace, path, [weak, this, refreshID, attempt](std::optional<XcodeContext> context) {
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

// An empty context and no context mean different things to applyXcodeContext: the first clears the
// lists, the second leaves the last ones standing. When the model has gone, done is not called by
// the script path.
void IslandViewModel::readXcodeContext(const std::string& workspaceName, const std::optional<std::string>& workspacePath,
                                       std::function<void(std::optional<XcodeContext>)> done) {
    auto* runner = contextProcessRunner();
    if (!runningXcodeApplication() || !runner) {
        // No Xcode runs: nothing is asked, and the context is empty.
        MainQueue::shared().async([done = std::move(done)] { done(XcodeContext {}); });
        return;
    }
    const std::string script = xcodeContextScript(xcodeAppName(), workspaceName, workspacePath);
    const auto run = m_nextXcodeRun++;
    m_xcodeRuns[run] = runAppleScript(*runner, script, xcodeScriptTimeoutSeconds, xcodeScriptWaitSeconds,
                                      [this, weak = lifetime(), run, done = std::move(done)](XcodeAppleScriptExecution e) {
                                          if (!weak.lock()) return;
                                          m_xcodeRuns.erase(run);
                                          // Output counts only from a script that ran to its end
                                          // with status 0; a timeout or an error status gives no
                                          // context.
                                          if (e.kind != XcodeAppleScriptExecution::Kind::completed || e.status != 0)
                                              return done(std::nullopt);
                                          done(parseXcodeContext(xcodeDecodedText(e.standardOutput)));
                                      });
}

void IslandViewModel::applyXcodeContext(const std::optional<XcodeContext>& context, int refreshID, int attempt) {
    // A stale result leaves even the refreshing flag alone, since that now belongs to the newer
    // request.
    if (refreshID != xcodeContextRefreshID) return;
    if (!context) {
        // The read failed or timed out: the last snapshot stays.
        isXcodeRunDestinationsRefreshing = false;
        return;
    }
    xcodeWorkspaces = context->workspaces;
    const auto selected = selectedXcodeWorkspace.get();
    // No selection is valid. A selected name must be listed, and if its path is known Xcode must
    // also have reported a context workspace: "App" listed with a known path but no context
    // workspace is invalid.
    const bool valid = !selected
        || (listContains(context->workspaces, *selected) && (!selectedXcodeWorkspacePath || context->contextWorkspace));
    // The selection is cleared last because that starts a refresh, which should find the other
    // fields already reset. With Xcode closed, the empty context first clears the selection here;
    // the refresh that follows has nothing selected, passes as valid and ends the cycle.
    if (!valid) {
        xcodeContextWorkspace = std::nullopt;
        xcodeContextScheme = std::nullopt;
        xcodeSchemes = std::vector<std::string> {};
        activeXcodeScheme = std::nullopt;
        xcodeRunDestinations = std::vector<std::string> {};
        isXcodeRunDestinationsRefreshing = false;
        // Its change handler forgets the stored path and starts a new refresh.
        selectedXcodeWorkspace = std::nullopt;
        return;
    }
    xcodeContextWorkspace = context->contextWorkspace;
    xcodeContextScheme = context->activeScheme;
    xcodeSchemes = context->schemes;
    activeXcodeScheme = context->activeScheme;
    // The attempt number picks the delay. With four delays, attempts 0 to 3 ask again and attempt
    // 4 accepts the empty list. Without schemes there is nothing to wait for, so an empty list is
    // accepted at once.
    if (context->destinations.empty() && !context->schemes.empty() && attempt < int(destinationRetryDelays.size())) {
        // A scheme's destinations can lag behind it: ask again, four times at most.
        isXcodeRunDestinationsRefreshing = true;
        xcodeRunDestinations = std::vector<std::string> {};
        refreshXcodeContext(attempt + 1, destinationRetryDelays[std::size_t(attempt)]);
        return;
    }
    xcodeRunDestinations = context->destinations;
    isXcodeRunDestinationsRefreshing = false;
    // A destination not listed yet keeps waiting for a later read. Once listed, it is taken out
    // before being selected, because selecting it leads to another refresh that would otherwise
    // find it and select it again.
    if (pendingRestoreDestination && listContains(context->destinations, *pendingRestoreDestination)) {
        const std::string restored = *pendingRestoreDestination;
        pendingRestoreDestination.reset();
        selectXcodeRunDestination(restored);
    } else if (!context->destinations.empty() && selectedXcodeRunDestination.get()
               && !listContains(context->destinations, *selectedXcodeRunDestination.get())) {
        // Reached only with a non-empty list, so a passing lack of destinations does not lose the
        // choice. The stored value is not removed.
        selectedXcodeRunDestination = std::nullopt;
    }
}

// A single workspace leaves nothing to choose, but one scheme or one destination is enough.
bool IslandViewModel::hasXcodeContextChoices() const {
    return xcodeWorkspaces->size() > 1 || !xcodeSchemes->empty() || !xcodeRunDestinations->empty();
}

}
