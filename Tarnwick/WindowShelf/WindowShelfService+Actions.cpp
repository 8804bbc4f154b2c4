// Raising, closing and quitting, and the offer to launch or reopen an application without windows.
#include <algorithm>

#include <unistd.h>

#include "Foundation/RunLoop.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"

namespace tarnwick {

namespace {
// This text must stay identical to countsUnreadableMessage in the counts code. verifyClose sets it
// from here, and recordWindowCount, applyBatchCounts and isShowingUnreadableAppsMessage recognise
// it by comparing strings, so a differing copy would not be cleared once the apps become readable.
constexpr const char* actionsUnreadableMessage = "Some apps couldn’t be read.";
constexpr const char* fileManagerBundleIdentifier = "com.apple.finder";

// Compares with windowShelfSameWindow instead of by id, because the list comes straight from a new
// reading and has not been through the reconciliation in applyInventory.
bool closedWindowStillListed(const std::vector<WindowShelfItem>& list, const WindowShelfItem& w) {
    return std::any_of(list.begin(), list.end(), [&](const WindowShelfItem& x) { return windowShelfSameWindow(w, x); });
}
}

// The three marks act as one lock over raising, closing and opening a window. Each action tests it
// before setting its own mark, and the refreshes that could disturb an action test it too, so a
// mark left set would block them.
bool WindowShelfService::isActionInFlight() const {
    return activatingWindowID.get() || closingWindowID.get() || isOpeningNewWindow.get();
}

// A sample window completes at once, without a task. For a real window the call marks the action
// and hands over to raiseTask. A call that arrives while another action runs is dropped, and its
// completion is not called.
void WindowShelfService::activate(const WindowShelfItem& w, std::function<void(bool)> completion) {
    if (isSampleWindow(w)) {
        publishIfChanged(sampleCurrentWindowID, w.id);
        if (completion) completion(true);
        return;
    }
    if (isActionInFlight()) return;
    if (isSampleMode()) publishIfChanged(sampleCurrentWindowID, std::nullopt);
    // activate, close and openNewWindow each advance this counter and cancel the pending
    // activation refresh before they start, so a delayed re-read from an earlier action does not
    // land in the middle of this one.
    ++m_inventoryRevision;
    m_activationRefreshTask.cancel();
    // Generation and selection are captured now and compared through selectionIs after each wait.
    // If the user picks another application meanwhile, the late result is dropped instead of being
    // applied to the new selection.
    const int g = m_selectionGeneration;
    const auto s = selectedBundleIdentifier.get();
    const Uuid r = Uuid::random();
    // Set before the task is created, because the task compares this id with its own copy to learn
    // whether it is still the current raise.
    m_activationRequestID = r;
    publishIfChanged(activatingWindowID, w.id);
    setMessage(std::nullopt);
    m_activationTask.task = raiseTask(weakSelf(), w, std::move(completion), r, g, s);
}

// Works in two steps, first raising the window on a background queue, then activating its
// application. activatingWindowID stays set across both, so no other action starts in between. An
// overtaken raise leaves the state alone and does not call done.
Task<> WindowShelfService::raiseTask(std::weak_ptr<WindowShelfService> weak, WindowShelfItem w, std::function<void(bool)> done,
                                     Uuid r, int g, std::optional<std::string> s) {
    if (currentTaskIsCancelled()) co_return;
    auto self = weak.lock();
    if (!self) co_return;
    auto raise = self->operations.raiseWindow;
    auto activateApp = self->operations.activateApplication;
    const auto context = self->readContext();
    // The strong reference is dropped before waiting so that a slow raise does not keep the
    // service alive. The operations and the context are copied out first because self is null from
    // here until overtaken locks it again.
    self.reset();
    auto raising = onQueue(userInitiatedQueue(), [raise, w, context](const CancellationToken& t) { return raise(w, context, t); });
    const WindowShelfRaiseResult result = co_await raising;
    // Besides testing, this locks self again. Code after a wait may use self only once this has
    // returned false.
    const auto overtaken = [&] {
        self = weak.lock();
        return !self || currentTaskIsCancelled() || self->m_activationRequestID != r || !self->selectionIs(g, s);
    };
    if (overtaken()) co_return;
    // Drops the handle, the request id and the visible mark together. It runs before done is
    // called, so a completion that starts another action is not turned away by isActionInFlight.
    const auto clearRaise = [&] {
        self->m_activationTask.task = {};
        self->m_activationRequestID.reset();
        publishIfChanged(self->activatingWindowID, std::nullopt);
    };
    const auto finish = [&](bool ok) {
        if (done) done(ok);
    };
    if (result == WindowShelfRaiseResult::raised) {
        self.reset();
        auto activation = activateApp(w);
        const WindowShelfApplicationActivationResult activated = co_await activation;
        if (overtaken()) co_return;
        clearRaise();
        switch (activated) {
        case WindowShelfApplicationActivationResult::activated:
            finish(true);
            // The completion is outside code and may have changed the selection, so it is checked
            // again before the refreshes. The count read is forced because the 1.5 second spacing
            // could otherwise swallow it.
            self = weak.lock();
            if (self && self->selectionIs(g, s)) {
                self->refreshWindowCount(w.bundleIdentifier, true);
                self->scheduleActivationRefresh(w.bundleIdentifier, true);
            }
            break;
        case WindowShelfApplicationActivationResult::appNotRunning:
            self->setMessage("That app is no longer running.");
            finish(false);
            break;
        case WindowShelfApplicationActivationResult::failed:
            self->setMessage("That app couldn’t be brought forward.");
            finish(false);
            break;
        }
        co_return;
    }
    clearRaise();
    switch (result) {
    case WindowShelfRaiseResult::needsAccessibility:
        publishIfChanged(self->loadState, WindowShelfLoadState::needsAccessibility);
        self->enterNeedsAccessibility();
        break;
    case WindowShelfRaiseResult::stale:
        // The reload comes first and the message second, since a load clears the message as it
        // starts. In the other order the explanation would vanish at once.
        if (const auto selection = self->selectedBundleIdentifier.get()) self->loadWindows(*selection);
        self->setMessage("That window moved; the list was refreshed.");
        break;
    default:
        self->setMessage("That window couldn’t be brought forward.");
        break;
    }
    finish(false);
}

// Does nothing without a selection, during a close, or unless the list is ready. A new call
// cancels the previous one and restarts the delay: calls at 0 and 0.1 seconds lead to one read, at
// about 0.25 seconds.
void WindowShelfService::scheduleActivationRefresh(const std::string& a, bool broadcastAfter) {
    if (!selectedBundleIdentifier.get() || closingWindowID.get() || loadState.get() != WindowShelfLoadState::ready) return;
    m_activationRefreshTask.cancel();
    m_activationRefreshTask.task = activationRefresh(weakSelf(), a, broadcastAfter, m_selectionGeneration, selectedBundleIdentifier.get());
}

// Waits briefly, then re-reads the application's windows off the main queue. The same conditions
// are tested after the sleep and again after the read, because a selection change or a new action
// can happen during either wait.
Task<> WindowShelfService::activationRefresh(std::weak_ptr<WindowShelfService> weak, std::string a, bool broadcastAfter, int g,
                                             std::optional<std::string> s) {
    const bool slept = co_await sleep(0.15);
    if (!slept) co_return;
    auto self = weak.lock();
    if (!self || currentTaskIsCancelled() || !self->selectionIs(g, s) || self->isActionInFlight()) co_return;
    auto inventory = self->operations.inventory;
    const auto context = self->readContext();
    self.reset();
    auto reading = onQueue(utilityQueue(), [inventory, a, context](const CancellationToken& t) { return inventory(a, context, t); });
    const WindowShelfInventoryResult result = co_await reading;
    self = weak.lock();
    if (!self || currentTaskIsCancelled() || !self->selectionIs(g, s) || self->isActionInFlight()) co_return;
    // Results of another kind leave the list and the count as they are. The broadcast below still
    // goes out, since the activation itself took place.
    if (result.kind == WindowShelfInventoryResult::Kind::windows) {
        self->applyInventory(result.items, a, result.isPartial);
        self->recordWindowCount(int(result.items.size()), a, result.isPartial);
        self->refreshThumbnails(a);
    }
    // The task is finished with its own handle here. Dropping the handle does not stop the body,
    // so the broadcast after it still runs.
    self->m_activationRefreshTask.task = {};
    if (broadcastAfter && !self->isSampleMode()) self->broadcast(a, WindowShelfInventoryChange::Reason::activation);
}

// Marks the window as closing and leaves the work to closeTaskBody. A window whose id is no longer
// in the list is ignored, so a click on an outdated row does nothing.
void WindowShelfService::close(const WindowShelfItem& w) {
    if (isSampleWindow(w)) {
        closeSampleWindow(w);
        return;
    }
    if (isActionInFlight()) return;
    if (std::none_of(windows->begin(), windows->end(), [&](const WindowShelfItem& x) { return x.id == w.id; })) return;
    ++m_inventoryRevision;
    m_activationRefreshTask.cancel();
    const int g = m_selectionGeneration;
    const auto s = selectedBundleIdentifier.get();
    publishIfChanged(closingWindowID, w.id);
    setMessage(std::nullopt);
    cancelThumbnailWork();
    // A count read that began before the close could report the old number afterwards. Forgetting
    // it advances the generation, which makes countRead discard that result.
    forgetCountRead(w.bundleIdentifier);
    m_closeTask.task = closeTaskBody(weakSelf(), w, g, s);
}

// A close is a request that the application may answer with a save prompt, so an accepted request
// is not taken as success. The body waits, reads the windows again and lets verifyClose judge.
// closingWindowID stays set throughout, which holds off other actions.
Task<> WindowShelfService::closeTaskBody(std::weak_ptr<WindowShelfService> weak, WindowShelfItem w, int g, std::optional<std::string> s) {
    auto self = weak.lock();
    if (!self) co_return;
    auto closeWindow = self->operations.closeWindow;
    auto inventory = self->operations.inventory;
    const auto context = self->readContext();
    self.reset();
    auto closing = onQueue(userInitiatedQueue(), [closeWindow, w, context](const CancellationToken& t) { return closeWindow(w, context, t); });
    const WindowShelfCloseResult result = co_await closing;
    // The closing mark serves as the request id here: if it no longer names this window, the close
    // has been superseded and its result must not be applied.
    const auto overtaken = [&] {
        self = weak.lock();
        return !self || currentTaskIsCancelled() || !self->selectionIs(g, s) || self->closingWindowID.get() != w.id;
    };
    if (overtaken()) co_return;
    switch (result) {
    case WindowShelfCloseResult::needsAccessibility:
        self->clearClosingWindowID(w.id);
        publishIfChanged(self->loadState, WindowShelfLoadState::needsAccessibility);
        self->enterNeedsAccessibility();
        co_return;
    case WindowShelfCloseResult::stale:
        self->clearClosingWindowID(w.id);
        // The reload needs a selection, but the broadcast below does not, so other listeners learn
        // of the change even when nothing is selected.
        if (s) {
            self->loadWindows(*s);
            self->setMessage("That window changed; the list was refreshed.");
        }
        if (!self->isSampleMode()) self->broadcast(w.bundleIdentifier, WindowShelfInventoryChange::Reason::structure);
        co_return;
    case WindowShelfCloseResult::unsupported:
        self->clearClosingWindowID(w.id);
        self->setMessage("That window can’t be closed from the shelf.");
        co_return;
    case WindowShelfCloseResult::failed:
        self->clearClosingWindowID(w.id);
        self->setMessage("That window couldn’t be closed.");
        co_return;
    case WindowShelfCloseResult::requested: break;
    }
    self.reset();
    // Gives the application 0.3 seconds to act on the request. Reading at once could still find a
    // window that is about to disappear.
    const bool slept = co_await sleep(0.3);
    if (!slept || currentTaskIsCancelled()) co_return;
    const std::string a = w.bundleIdentifier;
    self = weak.lock();
    if (!self) co_return;
    // The context is taken anew, as the one from before the close may be out of date after the
    // sleep.
    const auto later = self->readContext();
    self.reset();
    auto reading = onQueue(userInitiatedQueue(), [inventory, a, later](const CancellationToken& t) { return inventory(a, later, t); });
    const WindowShelfInventoryResult reread = co_await reading;
    if (overtaken()) co_return;
    self->verifyClose(reread, w);
    if (!self->isSampleMode()) self->broadcast(a, WindowShelfInventoryChange::Reason::structure);
}

// Applies the reading taken after a close and chooses the message. The order matters:
// applyInventory moves loadState out of loading, which recordWindowCount needs before it updates
// the unreadable set, and the message is then chosen from that set.
void WindowShelfService::verifyClose(const WindowShelfInventoryResult& v, const WindowShelfItem& w) {
    const std::string& a = w.bundleIdentifier;
    // With nothing else to report, the notice about unreadable apps comes back if it still
    // applies; otherwise the message is cleared.
    const auto settled = [&] {
        setMessage(unreadableBundleIdentifiers->empty() ? std::nullopt : std::optional<std::string>(actionsUnreadableMessage));
    };
    using K = WindowShelfInventoryResult::Kind;
    if (v.kind == K::appNotRunning) {
        applyInventory({}, a, false);
        recordWindowCount(0, a, false);
        refreshThumbnails(a);
        settled();
    } else if (v.kind == K::unavailable) {
        // An unavailable reading has two causes. With permission in place the list is kept and the
        // user is told that it may be out of date; without permission the shelf moves to the
        // permission state instead.
        if (isTrusted()) {
            setMessage("The close request was sent, but the window list couldn’t refresh.");
        } else {
            publishIfChanged(loadState, WindowShelfLoadState::needsAccessibility);
            setMessage(std::nullopt);
            enterNeedsAccessibility();
        }
    } else {
        applyInventory(v.items, a, v.isPartial);
        recordWindowCount(int(v.items.size()), a, v.isPartial);
        refreshThumbnails(a);
        if (closedWindowStillListed(v.items, w)) setMessage("That window is still open. Finish any save prompt, then try again.");
        else settled();
    }
    // Cleared last, so the closing mark covers the whole update of list, count and message.
    clearClosingWindowID(w.id);
}

// Replaces one application's rows and keeps the block at the place of its first old row. With rows
// A1, B1, B2, A2 and a new reading for B, first is 1 and the others are A1, A2, so the merged B
// rows go in between them. An application without old rows is appended at the end.
void WindowShelfService::applyInventory(const std::vector<WindowShelfItem>& fresh, const std::string& a, bool isPartial) {
    const auto& current = windows.get();
    std::size_t first = current.size();
    std::vector<WindowShelfItem> others, own;
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (current[i].bundleIdentifier == a) {
            first = std::min(first, i);
            own.push_back(current[i]);
        } else {
            others.push_back(current[i]);
        }
    }
    // The set holds the application just when its reading was partial, which lets
    // reconcileWindowItems tell a missing row from one that could not be read.
    auto merged = reconcileWindowItems(own, fresh, isPartial ? std::set<std::string> { a } : std::set<std::string> {});
    const std::size_t at = std::min(first, others.size());
    others.insert(others.begin() + std::ptrdiff_t(at), merged.begin(), merged.end());
    const bool empty = others.empty();
    // The ids are collected before the list is moved into windows, because others must not be read
    // after that.
    std::set<std::string> ids;
    for (const auto& x : others) ids.insert(x.id);
    publishIfChanged(windows, std::move(others));
    filterThumbnails(ids);
    publishIfChanged(loadState, empty ? WindowShelfLoadState::noWindows : WindowShelfLoadState::ready);
}

// Clears the mark only if it still names this window, so a late caller cannot remove the mark of a
// newer close.
void WindowShelfService::clearClosingWindowID(const std::string& id) {
    if (closingWindowID.get() == id) closingWindowID = std::nullopt;
}

// Rebuilds the counts from the remaining samples. Applications shown live keep the count they
// already have, or have no entry if none is known. Closing one of two sample windows gives 1;
// closing the last one removes the entry instead of leaving 0.
void WindowShelfService::closeSampleWindow(const WindowShelfItem& w) {
    auto samples = sampleWindows.get().value_or(std::vector<WindowShelfItem> {});
    std::erase_if(samples, [&](const WindowShelfItem& x) { return x.id == w.id; });
    std::map<std::string, int> next;
    for (const auto& x : samples) ++next[x.bundleIdentifier];
    for (const auto& live : sampleLiveBundleIdentifiers) {
        if (const auto it = counts->find(live); it != counts->end()) next[live] = it->second;
        else next.erase(live);
    }
    sampleWindows = std::move(samples);
    publishIfChanged(counts, std::move(next));
    if (sampleCurrentWindowID.get() == w.id) sampleCurrentWindowID = std::nullopt;
    // The selection is applied again so that the visible list is rebuilt from the reduced samples,
    // which must already be stored.
    if (const auto selection = selectedBundleIdentifier.get()) selectSampleApplication(*selection);
}

// Recaptures every window of this application among the first twelve rows. Rows of other
// applications join in if they have no image and were not tried in the last 3 seconds, because
// starting a capture cancels the running one and would otherwise leave them blank.
void WindowShelfService::refreshThumbnails(const std::string& a) {
    const auto& selection = selectedBundleIdentifier.get();
    if (!selection) return;
    const double now = RunLoop::main().uptime();
    std::vector<WindowShelfItem> chosen;
    const auto& list = windows.get();
    for (std::size_t i = 0; i < list.size() && i < 12; ++i) {
        const auto& x = list[i];
        if (x.bundleIdentifier == a) {
            chosen.push_back(x);
            continue;
        }
        const auto attempted = m_thumbnailAttemptedAt.find(x.id);
        if (!thumbnails->contains(x.id) && (attempted == m_thumbnailAttemptedAt.end() || now - attempted->second >= 3)) chosen.push_back(x);
    }
    // Must come before the capture starts: the capture task waits for this fetch and takes its
    // window list from it.
    refreshShareableContent();
    startThumbnailCapture(std::move(chosen), m_selectionGeneration, *selection);
}

// Keeps instances with exactly this bundle identifier that have not terminated and are regular
// applications, so background helpers do not count. Without the operation the result is empty,
// which appOpenAction treats as not running.
std::vector<WindowShelfRunningApplicationRef> WindowShelfService::runningInstances(const std::string& a) const {
    std::vector<WindowShelfRunningApplicationRef> running;
    if (!operations.runningApplications) return running;
    for (const auto& app : operations.runningApplications(a))
        if (app && app->bundleIdentifier() == a && !app->isTerminated() && app->activationPolicy() == platform::ActivationPolicy::regular)
            running.push_back(app);
    return running;
}

// Leaves out the file manager and this application itself. The process id is compared as well as
// the bundle identifier, so the running process is excluded even when no workspace is available to
// ask.
std::vector<WindowShelfRunningApplicationRef> WindowShelfService::quittableInstances(const std::string& a) const {
    if (a.empty() || a == fileManagerBundleIdentifier) return {};
    if (auto* workspace = platform::workspace(); workspace && workspace->isThisApplication(a)) return {};
    const std::int32_t own = std::int32_t(::getpid());
    auto running = runningInstances(a);
    std::erase_if(running, [&](const WindowShelfRunningApplicationRef& app) { return app->processIdentifier() == own; });
    return running;
}

bool WindowShelfService::canQuitApplication(const std::string& a) const {
    if (isSampleMode() && !sampleLiveBundleIdentifiers.contains(a)) return false;
    if (selectedBundleIdentifier.get() != a || isActionInFlight()) return false;
    return !quittableInstances(a).empty();
}

// Repeats the tests of canQuitApplication, since the state may have changed after the button was
// drawn. An empty instance list gets a message here instead of a silent return.
void WindowShelfService::quitApplication(const std::string& a) {
    if (isSampleMode() && !sampleLiveBundleIdentifiers.contains(a)) return;
    if (selectedBundleIdentifier.get() != a || isActionInFlight()) return;
    const auto instances = quittableInstances(a);
    if (instances.empty()) {
        setMessage("That app can’t be quit from the shelf.");
        return;
    }
    // Counts the instances that accepted the request, not those that have exited. With three
    // instances, 3 accepted clears the message, 0 reports failure and 2 reports that some could
    // not be asked.
    int accepted = 0;
    for (const auto& app : instances) accepted += app->terminate() ? 1 : 0;
    if (accepted == int(instances.size())) setMessage(std::nullopt);
    else if (accepted == 0) setMessage("That app couldn’t be asked to quit.");
    else setMessage("Some instances of that app couldn’t be asked to quit.");
}

// Makes an offer only when it is certain that there are no windows: the count must be known, zero
// and not partial, and the list must hold no row for the application. A missing count means
// unknown and gives no offer.
std::optional<WindowShelfAppOpenAction> WindowShelfService::appOpenAction(const std::string& a) const {
    if (isSampleMode() && !sampleLiveBundleIdentifiers.contains(a)) return std::nullopt;
    if (selectedBundleIdentifier.get() != a) return std::nullopt;
    const auto count = counts->find(a);
    if (count == counts->end() || count->second != 0) return std::nullopt;
    if (partialCountBundleIdentifiers->contains(a)) return std::nullopt;
    if (std::any_of(windows->begin(), windows->end(), [&](const WindowShelfItem& w) { return w.bundleIdentifier == a; })) return std::nullopt;
    const auto state = loadState.get();
    if (state != WindowShelfLoadState::ready && state != WindowShelfLoadState::appNotRunning && state != WindowShelfLoadState::noWindows)
        return std::nullopt;
    // Without a running instance the offer is to launch. A running application gets a reopen only
    // when there is a reason why New Window cannot be used; otherwise that button is the way to a
    // window and nothing is offered.
    if (runningInstances(a).empty()) return WindowShelfAppOpenAction::launch;
    if (newWindowAvailability->unavailableReason()) return WindowShelfAppOpenAction::reopen;
    return std::nullopt;
}

}
