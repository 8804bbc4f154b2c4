// Window counts per application for the tiles, and the applications that could not be read.
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"

namespace tarnwick {

namespace {
constexpr const char* countsUnreadableMessage = "Some apps couldn’t be read.";
}

// An empty result means that the count is not known, which callers must keep apart from 0, a known
// absence of windows.
std::optional<int> WindowShelfService::windowCount(const std::string& b) const {
    const auto it = counts->find(b);
    if (it == counts->end()) return std::nullopt;
    return it->second;
}

bool WindowShelfService::isShowingUnreadableAppsMessage() const {
    return message.get() == std::optional<std::string>(countsUnreadableMessage) && !unreadableBundleIdentifiers->empty();
}

// Starts a background count unless one is running for this application. force skips the time
// spacing but not the test for a running read, so two reads for one application do not overlap.
void WindowShelfService::refreshWindowCount(const std::string& a, bool force) {
    if (isSampleMode() && !sampleLiveBundleIdentifiers.contains(a)) return;
    // Without permission a stored number can no longer be confirmed, so it is removed and becomes
    // unknown instead of staying on the tile.
    if (!isTrusted()) {
        if (counts->contains(a)) counts.modify([&](auto& c) { c.erase(a); });
        if (partialCountBundleIdentifiers->contains(a)) partialCountBundleIdentifiers.modify([&](auto& p) { p.erase(a); });
        return;
    }
    if (m_countRequestsInFlight.contains(a)) return;
    const double now = RunLoop::main().uptime();
    // Spacing is measured from the start of the last request. After one at 10.0 seconds, an
    // unforced call at 11.2 is dropped and one at 11.5 goes through.
    if (const auto it = m_lastCountRequest.find(a); !force && it != m_lastCountRequest.end() && now - it->second < 1.5) return;
    m_lastCountRequest[a] = now;
    m_countRequestsInFlight.insert(a);
    // The task carries this number and its result counts only while the number is still current.
    // If it starts with 4 and forgetCountRead raises the value to 5, the late result is discarded.
    const int n = ++m_countGenerations[a];
    m_countTasks[a].task = countRead(weakSelf(), a, n);
}

Task<> WindowShelfService::countRead(std::weak_ptr<WindowShelfService> weak, std::string a, int n) {
    auto self = weak.lock();
    if (!self) co_return;
    auto inventory = self->operations.inventory;
    const auto context = self->readContext();
    self.reset();
    auto reading = onQueue(utilityQueue(), [inventory, a, context](const CancellationToken& t) { return inventory(a, context, t); });
    const WindowShelfInventoryResult result = co_await reading;
    self = weak.lock();
    // Tested before the bookkeeping below, because by now the in-flight entry and the task handle
    // may belong to a newer read, which a superseded one must not erase.
    if (!self || self->m_countGenerations[a] != n) co_return;
    self->m_countRequestsInFlight.erase(a);
    // The handle is this task itself: dropping it does not end the running body.
    self->m_countTasks.erase(a);
    if (currentTaskIsCancelled()) co_return;
    using K = WindowShelfInventoryResult::Kind;
    // A stopped application has a known count of 0. An unavailable reading records nothing, so the
    // previous count stays.
    if (result.kind == K::appNotRunning) self->recordWindowCount(0, a, false);
    else if (result.kind == K::windows) self->recordWindowCount(int(result.items.size()), a, result.isPartial);
}

// Stores a count and its partial mark, touching the published values only when they differ.
void WindowShelfService::recordWindowCount(int count, const std::string& a, bool isPartial) {
    if (const auto it = counts->find(a); it == counts->end() || it->second != count) counts.modify([&](auto& c) { c[a] = count; });
    if (partialCountBundleIdentifiers->contains(a) != isPartial)
        partialCountBundleIdentifiers.modify([&](auto& p) { isPartial ? (void)p.insert(a) : (void)p.erase(a); });
    // Without a selection, or during a load, the unreadable set and the message are left alone;
    // applyBatchCounts replaces that set as a whole.
    if (!selectedBundleIdentifier.get() || loadState.get() == WindowShelfLoadState::loading) return;
    if (unreadableBundleIdentifiers->contains(a) != isPartial)
        unreadableBundleIdentifiers.modify([&](auto& u) { isPartial ? (void)u.insert(a) : (void)u.erase(a); });
    // Removes just the notice about unreadable apps. A message with other text comes from an
    // action and has to stay.
    if (unreadableBundleIdentifiers->empty() && message.get() == std::optional<std::string>(countsUnreadableMessage)) setMessage(std::nullopt);
}

// Invalidates a running read and frees its slot, so a new one can start immediately. The
// generation is advanced as well as cancelling, because a cancelled body can still resume with a
// result.
void WindowShelfService::forgetCountRead(const std::string& a) {
    if (auto it = m_countTasks.find(a); it != m_countTasks.end()) {
        it->second.cancel();
        m_countTasks.erase(it);
    }
    m_countRequestsInFlight.erase(a);
    ++m_countGenerations[a];
}

void WindowShelfService::applyBatchCounts(const WindowShelfBatchInventoryResult& r, bool reconciling) {
    auto nextCounts = counts.get();
    auto nextPartial = partialCountBundleIdentifiers.get();
    for (const auto& [a, n] : r.counts) {
        // The batch result supersedes single reads still under way, so they are forgotten first
        // and cannot overwrite it later.
        forgetCountRead(a);
        nextCounts[a] = n;
        if (r.unavailableBundleIdentifiers.contains(a)) nextPartial.insert(a);
        else nextPartial.erase(a);
    }
    // Covers applications that could not be read and have no count in the batch. They are marked
    // partial while their earlier count, if there is one, is kept.
    for (const auto& a : r.unavailableBundleIdentifiers) nextPartial.insert(a);
    publishIfChanged(counts, std::move(nextCounts));
    publishIfChanged(partialCountBundleIdentifiers, std::move(nextPartial));
    publishIfChanged(unreadableBundleIdentifiers, r.unavailableBundleIdentifiers);
    // An action's outcome stays: a load clears the message when it starts, so any other text was written
    // after that by an action (a stale raise or close reloads and then tells why).
    if (message.get() && *message.get() != countsUnreadableMessage) return;
    setMessage(r.unavailableBundleIdentifiers.empty() ? std::nullopt : std::optional<std::string>(countsUnreadableMessage));
}

// Runs when an instance has ended. If others of the same application still run, the old number no
// longer holds and is removed as unknown; if none is left, the count is 0. Erasing the last
// request time lets the next unforced read start without waiting.
void WindowShelfService::terminationCountBookkeeping(const std::string& a) {
    forgetCountRead(a);
    m_lastCountRequest.erase(a);
    if (!runningInstances(a).empty()) {
        if (counts->contains(a)) counts.modify([&](auto& c) { c.erase(a); });
        if (partialCountBundleIdentifiers->contains(a)) partialCountBundleIdentifiers.modify([&](auto& p) { p.erase(a); });
        return;
    }
    recordWindowCount(0, a, false);
}

}
