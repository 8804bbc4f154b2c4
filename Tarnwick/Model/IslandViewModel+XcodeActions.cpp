// The Xcode actions sent from the island: one waited action at a time, build-then-launch for run, the
// completion events and the outcomes reported to the remote service.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include "Foundation/UserDefaults.hpp"
#include "Platform/ProcessRunner.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Xcode/BuildEstimator.hpp"
#include "Tarnwick/Xcode/XcodeScripts.hpp"

namespace tarnwick {

namespace {

// The same string as xcodeRunDestinationKey in the Xcode context code. The two must stay equal: a
// destination stored by a request here is the one selectXcodeScheme removes there.
constexpr const char* requestedRunDestinationKey = "tarnwick.selectedRunDestination.v1";

// Borrowed pointer, owned by the installed services. It is null while no services are installed,
// and the callers turn that into the "unreachable" error.
platform::ProcessRunner* xcodeProcessRunner() {
    return platform::Services::isInstalled() ? platform::Services::current().processes.get() : nullptr;
}

IslandEvent xcodeActionEvent(const char* image, std::string title, IslandEvent::Tint tint, double duration,
                             std::optional<std::string> detail = std::nullopt) {
    IslandEvent event;
    event.id = Uuid::random();
    event.systemImage = image;
    event.title = std::move(title);
    event.detail = std::move(detail);
    event.tint = tint;
    event.duration = duration;
    return event;
}

}

// Reads the selection at the moment of the call, so a script built later can name another
// workspace than one built earlier.
std::string IslandViewModel::defaultXcodeSelector() const {
    return xcodeWorkspaceSelectionScript(selectedXcodeWorkspace.get(), { selectedXcodeWorkspace.get(), selectedXcodeWorkspacePath });
}

void IslandViewModel::showXcodeErrorEvent(const std::string& text) {
    showEvent(xcodeActionEvent("exclamationmark.triangle.fill", text, IslandEvent::Tint::amber, 3.6));
}

// Stop skips both the project-opening check and the in-flight gate, because it has to get through
// while a waited action holds that gate. Run is sent to Xcode as a build with the launch flag set;
// the launch follows from the completion.
bool IslandViewModel::triggerXcodeAction(XcodeSchemeAction action) {
    if (action == XcodeSchemeAction::stop) {
        performXcodeAction(action, std::nullopt);
        return true;
    }
    if (isOpeningXcodeProject.get()) return false;
    if (action == XcodeSchemeAction::run)
        return performXcodeAction(XcodeSchemeAction::run, XcodeSchemeAction::build, true, std::nullopt, std::nullopt);
    return performXcodeAction(action, action, false, std::nullopt, std::nullopt);
}

// The action is what events and outcomes are reported under, while scriptAction is the verb sent
// to Xcode; for run they are run and build. True means accepted, not succeeded: a missing process
// runner also returns true and arrives later as an error completion.
bool IslandViewModel::performXcodeAction(XcodeSchemeAction action, XcodeSchemeAction scriptAction, bool launchOnSuccess,
                                         std::optional<std::string> selector, std::optional<std::string> displayName) {
    if (xcodeActionGate.isInFlight) return false;
    // Taken before the script starts, and released only in handleXcodeActionCompletion. The
    // workspace is remembered so that a later stop can tell whether it is meant for this action.
    xcodeActionGate = { true, launchOnSuccess, selectedXcodeWorkspace.get() };
    // The first name present wins: the caller's, the active scheme, the workspace, then "Xcode".
    // It is also the key of the build estimate, so start and estimate below must get the same name
    // and test flag.
    const std::string name = displayName ? *displayName
        : activeXcodeScheme.get()        ? *activeXcodeScheme.get()
        : selectedXcodeWorkspace.get()   ? *selectedXcodeWorkspace.get()
                                         : std::string("Xcode");
    const bool isTest = action == XcodeSchemeAction::test;
    const Date now = Clock::date();
    auto& estimator = BuildEstimator::shared();
    estimator.start(name, isTest);
    // The 1800 seconds only bound how long the progress event may stay; normally the outcome's
    // event replaces it well before that.
    auto start = isTest ? xcodeActionEvent("testtube.2", "Testing…", IslandEvent::Tint::blue, 1800)
                        : xcodeActionEvent("hammer.fill", "Building…", IslandEvent::Tint::blue, 1800);
    start.progressStart = now;
    start.progressEstimate = estimator.estimate(name, isTest);
    showEvent(start);
    if (onXcodeOutcome) onXcodeOutcome(action, XcodeOutcome::running());

    const std::string script = xcodeWaitedActionScript(xcodeAppName(), selector ? *selector : defaultXcodeSelector(),
                                                       xcodeVerb(scriptAction));
    // Shared by the script's completion and the path without a runner. The lifetime check comes
    // first, since the model may be gone when the script ends and no member may be touched then.
    const auto handle = [this, weak = lifetime(), action, launchOnSuccess, selector](std::uint64_t run, XcodeActionCompletion c) {
        if (!weak.lock()) return;
        m_xcodeRuns.erase(run);
        handleXcodeActionCompletion(c, action, launchOnSuccess, selector);
    };
    auto* runner = xcodeProcessRunner();
    if (!runner) {
        // Queued instead of called directly, so the caller has its true before the error outcome
        // is reported. The 0 is passed because no run was stored.
        MainQueue::shared().async([handle] { handle(0, XcodeActionCompletion::error(XcodeErrorText::unreachable)); });
        return true;
    }
    // The number is drawn before the script starts so that the completion can name its own entry
    // in m_xcodeRuns and remove it.
    const auto run = m_nextXcodeRun++;
    m_xcodeRuns[run] = runXcodeActionScript(*runner, script, [handle, run](XcodeActionCompletion c) { handle(run, std::move(c)); });
    return true;
}

void IslandViewModel::handleXcodeActionCompletion(const XcodeActionCompletion& completion, XcodeSchemeAction action,
                                                  bool launchRequested, std::optional<std::string> selector) {
    // Must be read before the gate is reset on the next line. For a run, launchRequested stays
    // true from the start, while this value turns false if a stop cleared the flag meanwhile; the
    // success case compares the two. The gate is reset before any outcome is reported, so a
    // callback that starts another action at once is not refused.
    const bool launchPending = xcodeActionGate.isInFlight && xcodeActionGate.launchOnSuccess;
    xcodeActionGate = {};
    const bool isTest = action == XcodeSchemeAction::test;
    const auto report = [this, action](XcodeOutcome outcome) {
        if (onXcodeOutcome) onXcodeOutcome(action, std::move(outcome));
    };
    const auto cancelled = [&] {
        showEvent(xcodeActionEvent("stop.circle.fill", isTest ? "Tests Cancelled" : "Build Cancelled", IslandEvent::Tint::neutral, 2.4));
        report(XcodeOutcome::cancelled());
    };
    switch (completion.kind) {
    case XcodeActionCompletion::Kind::error:
        // The script could not do its work, as opposed to a build or test that ran and failed
        // below. Without a text, the general failure text goes to both the event and the report.
        showXcodeErrorEvent(completion.text.value_or(XcodeErrorText::failed));
        report(XcodeOutcome::dispatchError(completion.text.value_or(XcodeErrorText::failed)));
        return;
    case XcodeActionCompletion::Kind::failed:
        // The event's detail is trimmed and left out when nothing remains, but the report carries
        // the text unchanged.
        showEvent(xcodeActionEvent("xmark.octagon.fill", isTest ? "Tests Failed" : "Build Failed", IslandEvent::Tint::amber, 4.5,
                                   trimmedNonEmpty(completion.text)));
        report(XcodeOutcome::failed(completion.text));
        return;
    case XcodeActionCompletion::Kind::cancelled:
        cancelled();
        return;
    case XcodeActionCompletion::Kind::succeeded:
        // A stop in between called the launch off.
        if (launchRequested && !launchPending) return cancelled();
        showEvent(xcodeActionEvent("checkmark.circle.fill", isTest ? "Tests Passed" : "Build Succeeded", IslandEvent::Tint::green, 3.0));
        // For run this reports the successful build, before the launch is sent. A launch that then
        // fails shows an error event only; no second outcome is reported.
        report(XcodeOutcome::succeeded());
        if (launchPending) launchXcodeScheme(std::move(selector));
        return;
    }
}

// Sends the command without taking or releasing the gate. The waited action it interrupts still
// ends through its own completion, which opens the gate.
void IslandViewModel::performXcodeAction(XcodeSchemeAction action, std::optional<std::string> selector) {
    const auto& waiting = xcodeActionGate.workspace;
    const auto& selected = selectedXcodeWorkspace.get();
    // Calls off the pending launch unless both workspaces are known and differ. If a run began in
    // "A", a stop with "A" or nothing selected drops the launch, while a stop with "B" selected
    // leaves it in place.
    if (!waiting || !selected || *waiting == *selected) xcodeActionGate.launchOnSuccess = false;
    runXcodeScriptReportingFailure(
        xcodeFireAndForgetScript(xcodeAppName(), selector ? *selector : defaultXcodeSelector(), xcodeVerb(action)));
}

void IslandViewModel::launchXcodeScheme(std::optional<std::string> selector) {
    runXcodeScriptReportingFailure(xcodeLaunchScript(xcodeAppName(), selector ? *selector : defaultXcodeSelector()));
}

// The flag is set here and not when the script starts, so a second call before the main queue gets
// its turn only appends and no second chain begins.
void IslandViewModel::runXcodeScriptReportingFailure(std::string script) {
    m_xcodeCommandQueue.push_back(std::move(script));
    if (m_xcodeCommandRunning) return;
    m_xcodeCommandRunning = true;
    MainQueue::shared().async([this, weak = lifetime()] {
        if (weak.lock()) runNextXcodeCommand();
    });
}

// One command script at a time, in order, until the queue is empty.
void IslandViewModel::runNextXcodeCommand() {
    // Clearing the flag here lets the next queued script start the chain again.
    if (m_xcodeCommandQueue.empty()) {
        m_xcodeCommandRunning = false;
        return;
    }
    const std::string script = std::move(m_xcodeCommandQueue.front());
    m_xcodeCommandQueue.pop_front();
    // Continues with the next script even after an error, so one failed command does not hold up
    // those behind it.
    const auto finished = [this, weak = lifetime()](std::uint64_t run, std::optional<std::string> error) {
        if (!weak.lock()) return;
        m_xcodeRuns.erase(run);
        if (error) showXcodeErrorEvent(*error);
        runNextXcodeCommand();
    };
    auto* runner = xcodeProcessRunner();
    if (!runner) {
        // Without a runner each queued script still gets its own turn and its own error event,
        // until the queue is empty.
        MainQueue::shared().async([finished] { finished(0, std::string(XcodeErrorText::unreachable)); });
        return;
    }
    const auto run = m_nextXcodeRun++;
    m_xcodeRuns[run] = runXcodeCommandScript(*runner, script, [finished, run](std::optional<std::string> e) { finished(run, std::move(e)); });
}

// Refusal is decided before anything is assigned, so a refused request leaves the selection and
// the stored destination as they were. Stop is let through even while an action is in flight.
bool IslandViewModel::performRequestedXcodeAction(XcodeSchemeAction action, std::optional<std::string> workspace,
                                                  std::optional<std::string> scheme, std::optional<std::string> destination) {
    if (action != XcodeSchemeAction::stop && (xcodeActionGate.isInFlight || isOpeningXcodeProject.get())) return false;
    if (workspace) selectedXcodeWorkspace = *workspace;  // its change handler forgets the path and refreshes
    if (scheme) activeXcodeScheme = *scheme;
    if (destination) {
        // Only recorded here. Unlike selectXcodeRunDestination, no separate command is sent: the
        // destination travels inside the selector script built below.
        selectedXcodeRunDestination = *destination;
        UserDefaults::standard().set(requestedRunDestinationKey, *destination);
    }
    const std::optional<std::string> target = workspace ? workspace : selectedXcodeWorkspace.get();
    // Built after the assignments above, so it sees the selection as the request left it. The stop
    // below depends on the same order, as it compares the selected workspace with the waiting one.
    const std::string selector = xcodeTargetScript(target, scheme, destination, { selectedXcodeWorkspace.get(), selectedXcodeWorkspacePath });
    const std::string name = scheme              ? *scheme
        : activeXcodeScheme.get()                ? *activeXcodeScheme.get()
        : workspace                              ? *workspace
        : selectedXcodeWorkspace.get()           ? *selectedXcodeWorkspace.get()
                                                 : std::string("Xcode");
    switch (action) {
    case XcodeSchemeAction::stop: performXcodeAction(action, selector); return true;
    // The explicit selector is kept through the completion, so the launch after the build
    // addresses the same target as the build.
    case XcodeSchemeAction::run: return performXcodeAction(XcodeSchemeAction::run, XcodeSchemeAction::build, true, selector, name);
    default: return performXcodeAction(action, action, false, selector, name);
    }
}

}
