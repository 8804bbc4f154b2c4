/*
 * Turns a stored window record back into a live accessibility element and acts on it, and lists
 * windows for one application or for many. Callers take a context snapshot first and pass it in,
 * so a whole call works from one list of running applications. Raising and closing both go through
 * the same resolution: confirm the process is the same launch, read its windows afresh, then match
 * the record against them. The batch listing runs the single listing once per bundle identifier
 * and merges the results. Cancellation is polled between the accessibility steps, so a cancelled
 * raise may already have changed the window.
 */
#include "Tarnwick/WindowShelf/WindowShelfAXDriver.hpp"

#include <algorithm>

#include <unistd.h>

#include "Foundation/Text.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

namespace {

using platform::AccessibilityValue;
namespace AXError = platform::AccessibilityError;
using Reader = WindowShelfAXWindowReader;

bool isRegularRunning(const platform::RunningApplication& app) {
    return !app.isTerminated() && app.activationPolicy() == platform::ActivationPolicy::regular;
}

// Strict ordering for the merged list: the selected application's windows first, then main
// windows, then name, process and ordinal. Main outranks name, so with C selected, the main
// windows of A and B both come before A's other windows.
bool batchOrder(const WindowShelfItem& a, const WindowShelfItem& b, const std::string& selected) {
    const bool as = a.bundleIdentifier == selected, bs = b.bundleIdentifier == selected;
    if (as != bs) return as;
    if (a.isMain != b.isMain) return a.isMain;
    if (const int names = text::localizedStandardCompare(a.applicationName, b.applicationName); names != 0) return names < 0;
    if (a.processIdentifier != b.processIdentifier) return a.processIdentifier < b.processIdentifier;
    return a.ordinal < b.ordinal;
}

}

// Without a workspace the running list stays empty, and every later lookup then reports the
// application as not running or the item as stale.
WindowShelfReadContext WindowShelfAXDriver::currentContext() {
    WindowShelfReadContext context;
    context.ownProcessIdentifier = std::int32_t(::getpid());
    context.isTrusted = windowShelfIsProcessTrusted();
    if (auto* workspace = platform::workspace()) {
        context.running = workspace->runningApplications();
        if (const auto self = workspace->currentApplication()) context.ownBundleIdentifier = self->bundleIdentifier();
    }
    return context;
}

// Process identifiers can be reused, so bundle identifier and launch date must agree too. The
// first entry with the right process decides; a mismatch there ends the search with null. Two
// absent launch dates compare equal.
platform::RunningApplicationRef WindowShelfAXDriver::sameLaunch(const WindowShelfItem& item, const Context& context) {
    for (const auto& app : context.running) {
        if (!app || app->processIdentifier() != item.processIdentifier) continue;
        if (app->isTerminated() || app->bundleIdentifier() != item.bundleIdentifier || app->launchDate() != item.launchDate) return nullptr;
        return app;
    }
    return nullptr;
}

WindowShelfAXDriver::CandidateResolution WindowShelfAXDriver::resolveCandidate(const WindowShelfItem& item, bool requiresFrameMatch,
                                                                              const Context& context, const CancellationToken& token) {
    using K = CandidateResolution::Kind;
    const auto app = sameLaunch(item, context);
    if (!app) return { K::stale, std::nullopt };
    auto* ax = windowShelfAccessibility();
    if (!ax) return { K::failed, std::nullopt };
    const auto read = Reader::readApplicationWindows(*ax, *app, item.bundleIdentifier, token);
    if (!read) return { K::failed, std::nullopt };
    const auto& [candidates, partial] = *read;
    // A partial read may have left out a window with the same title, so uniqueness proves nothing;
    // only a window number can still identify the item.
    if (partial && !item.windowID) return { K::failed, std::nullopt };
    std::vector<WindowShelfItem> fresh;
    for (const auto& c : candidates) fresh.push_back(c.item);
    const auto index = matchIndex(item, fresh, requiresFrameMatch);
    // Stale claims that the window is gone, which only a complete read can show. After a partial
    // one the answer is failed.
    if (!index) return { partial ? K::failed : K::stale, std::nullopt };
    return { K::candidate, candidates[*index] };
}

WindowShelfInventoryResult WindowShelfAXDriver::inventory(const std::string& bundleIdentifier, const Context& context,
                                                          const CancellationToken& token) {
    // Comes before the running check, so without trust even an application that isn't running is
    // reported as unavailable.
    if (token.isCancelled() || !context.isTrusted) return WindowShelfInventoryResult::unavailable();
    std::vector<platform::RunningApplicationRef> kept;
    // One bundle identifier can have several running processes; the windows of all of them go into
    // one list.
    for (const auto& app : context.running)
        if (app && app->bundleIdentifier() == bundleIdentifier && isRegularRunning(*app)) kept.push_back(app);
    if (kept.empty()) return WindowShelfInventoryResult::appNotRunning();
    auto* ax = windowShelfAccessibility();
    if (!ax) return WindowShelfInventoryResult::unavailable();
    std::vector<WindowShelfItem> items;
    bool partial = false, anyRead = false;
    for (const auto& app : kept) {
        if (token.isCancelled()) return WindowShelfInventoryResult::unavailable();
        const auto read = Reader::readApplicationWindows(*ax, *app, bundleIdentifier, token);
        if (!read) {
            // An empty read can also come from cancellation, which must not be passed off as a
            // partial result.
            if (token.isCancelled()) return WindowShelfInventoryResult::unavailable();
            partial = true;
            continue;
        }
        anyRead = true;
        partial = partial || read->second;
        for (const auto& c : read->first) items.push_back(c.item);
    }
    // Keeps "nothing could be read" apart from "no windows". With two processes and one failed
    // read, the result is the other's windows marked partial; with both failed, it is unavailable.
    if (!anyRead) return WindowShelfInventoryResult::unavailable();
    std::stable_sort(items.begin(), items.end(), [](const WindowShelfItem& a, const WindowShelfItem& b) {
        if (a.isMain != b.isMain) return a.isMain;
        if (a.processIdentifier != b.processIdentifier) return a.processIdentifier < b.processIdentifier;
        return a.ordinal < b.ordinal;
    });
    return WindowShelfInventoryResult::windows(std::move(items), partial);
}

WindowShelfRaiseResult WindowShelfAXDriver::raise(const WindowShelfItem& item, const Context& context, const CancellationToken& token) {
    using R = WindowShelfRaiseResult;
    if (token.isCancelled()) return R::failed;
    if (!context.isTrusted) return R::needsAccessibility;
    // Raising accepts a match without the frame, so a window that has moved since it was listed
    // can still be found.
    const auto resolution = resolveCandidate(item, false, context, token);
    if (resolution.kind == CandidateResolution::Kind::stale) return R::stale;
    if (resolution.kind == CandidateResolution::Kind::failed) return R::failed;
    auto* ax = windowShelfAccessibility();
    if (token.isCancelled() || !ax) return R::failed;
    const auto& window = resolution.candidate->element;
    ax->setMessagingTimeout(window, Reader::messagingTimeout);
    if (resolution.candidate->item.isMinimized) {
        if (token.isCancelled()) return R::failed;
        if (ax->setAttributeValue(window, "AXMinimized", AccessibilityValue { false }) != 0) return R::failed;
        // A successful set doesn't prove the window was restored, so the value is read back. Only
        // a definite true fails; an unreadable value goes on.
        if (Reader::readBoolAttribute(*ax, "AXMinimized", window) == std::optional<bool>(true)) return R::failed;
    }
    if (token.isCancelled()) return R::failed;
    // Failure here isn't final: main, focus and the raise action are separate attempts, and one
    // success among them is enough at the end.
    const bool mainSet = ax->setAttributeValue(window, "AXMain", AccessibilityValue { true }) == 0;
    if (token.isCancelled()) return R::failed;
    const auto app = ax->applicationElement(item.processIdentifier);
    bool focusSet = false;
    if (app) {
        ax->setMessagingTimeout(app, Reader::messagingTimeout);
        focusSet = ax->setAttributeValue(app, "AXFocusedWindow", AccessibilityValue { window }) == 0;
    }
    if (token.isCancelled()) return R::failed;
    // Checked again just before bringing the application forward, since it may have quit during
    // the calls above. The context is the same snapshot, so this notices only what the application
    // objects themselves now report.
    if (!sameLaunch(item, context)) return R::stale;
    // The result is dropped and doesn't count towards success.
    if (app) (void)ax->setAttributeValue(app, "AXFrontmost", AccessibilityValue { true });
    if (token.isCancelled()) return R::failed;
    const bool raised = ax->performAction(window, "AXRaise") == 0;
    return raised || mainSet || focusSet ? R::raised : R::failed;
}

WindowShelfCloseResult WindowShelfAXDriver::close(const WindowShelfItem& item, const Context& context, const CancellationToken& token) {
    using R = WindowShelfCloseResult;
    if (!context.isTrusted) return R::needsAccessibility;
    // Without a launch date the same-launch check could pass on two absent dates, too weak a proof
    // for closing a window.
    if (!item.launchDate) return R::stale;
    // Closing demands the frame match as well, so a window without a number isn't picked by title
    // and document alone.
    const auto resolution = resolveCandidate(item, true, context, token);
    // Trust read again: the permission may have gone during the attempt.
    const auto trustedNow = [] { return windowShelfIsProcessTrusted(); };
    if (resolution.kind == CandidateResolution::Kind::stale) return R::stale;
    if (resolution.kind == CandidateResolution::Kind::failed) return trustedNow() ? R::failed : R::needsAccessibility;
    auto* ax = windowShelfAccessibility();
    if (token.isCancelled() || !ax) return R::failed;
    const auto& window = resolution.candidate->element;
    ax->setMessagingTimeout(window, Reader::messagingTimeout);
    const auto button = Reader::readElementAttribute(*ax, "AXCloseButton", window);
    if (!button) return trustedNow() ? R::unsupported : R::needsAccessibility;
    // Only a definite false stops the press; a button whose state can't be read is still tried.
    if (Reader::readBoolAttribute(*ax, "AXEnabled", button) == std::optional<bool>(false)) return R::unsupported;
    if (token.isCancelled()) return R::failed;
    ax->setMessagingTimeout(button, Reader::messagingTimeout);
    switch (ax->performAction(button, "AXPress")) {
    // Requested means the press was accepted. Nothing here waits to see the window disappear.
    case 0: return R::requested;
    case AXError::apiDisabled: return R::needsAccessibility;
    case AXError::actionUnsupported:
    case AXError::notImplemented: return R::unsupported;
    default: return R::failed;
    }
}

Task<WindowShelfApplicationActivationResult> WindowShelfAXDriver::activateApplication(WindowShelfItem item) {
    using R = WindowShelfApplicationActivationResult;
    // Takes a new context here and on each pass of the loop, so a quit or relaunch while waiting
    // ends it as not running.
    auto app = sameLaunch(item, currentContext());
    if (!app) co_return R::appNotRunning;
    if (app->isHidden()) (void)app->unhide();
    if (!app->isActive()) (void)app->activate();
    // The state is checked before each sleep and once after the last: 11 checks around 10 sleeps,
    // about 0.5 s in all. An application that is already active returns without sleeping.
    for (int sleeps = 0;; ++sleeps) {
        if (currentTaskIsCancelled()) co_return R::failed;
        app = sameLaunch(item, currentContext());
        if (!app) co_return R::appNotRunning;
        if (app->isActive()) co_return R::activated;
        if (sleeps >= 10) co_return R::failed;
        const bool slept = co_await sleep(0.05);
        if (!slept) co_return R::failed;
    }
}

std::vector<std::string> WindowShelfAXDriver::runningApplicationBundleIdentifiers(const Context& context) {
    std::vector<std::string> ids;
    for (const auto& app : context.running) {
        if (!app || !isRegularRunning(*app)) continue;
        const auto bundle = app->bundleIdentifier();
        // Leaves out applications without a bundle identifier and this process's own; several
        // processes sharing one identifier give a single entry, in running order.
        if (!bundle || bundle == context.ownBundleIdentifier) continue;
        if (std::find(ids.begin(), ids.end(), *bundle) == ids.end()) ids.push_back(*bundle);
    }
    return ids;
}

WindowShelfBatchInventoryResult WindowShelfAXDriver::batchInventory(const std::string& selected, const std::vector<std::string>& including,
                                                                    const Context& context, const CancellationToken& token) {
    // The selected application is read first, so a cancellation costs the others before it. Names
    // in `including` are kept even when not running, and get a count of 0.
    std::vector<std::string> order { selected };
    const auto add = [&](const std::string& b) {
        if (std::find(order.begin(), order.end(), b) == order.end()) order.push_back(b);
    };
    for (const auto& b : runningApplicationBundleIdentifiers(context)) add(b);
    for (const auto& b : including) add(b);
    WindowShelfBatchInventoryResult result;
    for (const auto& b : order) {
        // Identifiers not reached are in neither the counts nor the unavailable set, so a missing
        // count doesn't mean zero windows.
        if (token.isCancelled()) break;
        const auto r = inventory(b, context, token);
        using K = WindowShelfInventoryResult::Kind;
        if (r.kind == K::unavailable) {
            result.unavailableBundleIdentifiers.insert(b);
        } else if (r.kind == K::appNotRunning) {
            result.counts[b] = 0;
        } else {
            result.windows.insert(result.windows.end(), r.items.begin(), r.items.end());
            result.counts[b] = int(r.items.size());
            // A partial read appears in both places: its count covers the windows found, and the
            // unavailable mark says there may be more.
            if (r.isPartial) result.unavailableBundleIdentifiers.insert(b);
        }
    }
    std::stable_sort(result.windows.begin(), result.windows.end(),
                     [&](const WindowShelfItem& a, const WindowShelfItem& b) { return batchOrder(a, b, selected); });
    return result;
}

}
