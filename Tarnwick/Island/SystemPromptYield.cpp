/*
 * Tracks requests that keep isYielding true until their test holds, their deadline passes or they
 * are finished. yield() notes a new identifier under a lock and queues its registration on the
 * main queue; finish() removes it from both the pending set and the registered requests. While
 * requests remain, refresh() prunes them and schedules its own next run.
 */
#include "Tarnwick/Island/SystemPromptYield.hpp"

#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

std::mutex SystemPromptYield::s_pendingLock;
std::set<Uuid> SystemPromptYield::s_pendingRegistrations;

SystemPromptYield& SystemPromptYield::shared() {
    static SystemPromptYield yield;
    return yield;
}

Uuid SystemPromptYield::yield(std::function<bool()> until) {
    const Uuid id = Uuid::random();
    {
        // Recorded before the block is queued, so a finish() that follows at once finds the
        // identifier and cancels the registration.
        std::lock_guard lock(s_pendingLock);
        s_pendingRegistrations.insert(id);
    }
    MainQueue::shared().async([id, until = std::move(until)] {
        {
            std::lock_guard lock(s_pendingLock);
            // Finished before it got here: there is nothing to wait for.
            if (s_pendingRegistrations.erase(id) == 0) return;
        }
        shared().registerRequest(id, until);
    });
    return id;
}

void SystemPromptYield::registerRequest(const Uuid& id, std::function<bool()> until) {
    // A missing test, or one that already holds, registers nothing, so isYielding is not raised
    // even briefly.
    if (!until || until()) return;
    requests[id] = Request { Clock::date().addingTimeInterval(maximumDuration), std::move(until) };
    if (!isYielding.get()) isYielding = true;
    schedulePoll();
}

void SystemPromptYield::finish(const Uuid& request) {
    {
        std::lock_guard lock(s_pendingLock);
        s_pendingRegistrations.erase(request);
    }
    auto& self = shared();
    self.requests.erase(request);
    self.refresh();
}

void SystemPromptYield::finishFromAnyContext(const Uuid& request) {
    RunLoop::main().checkThread("SystemPromptYield::finishFromAnyContext");
    finish(request);
}

void SystemPromptYield::refresh() {
    const Date now = Clock::date();
    // The tests run inside this loop and must not change requests, or the iterator may become
    // invalid. A deadline equal to now counts as expired.
    for (auto it = requests.begin(); it != requests.end();) {
        // The test runs only for requests still within their deadline.
        const bool expired = !(it->second.deadline > now);
        if (expired || it->second.isComplete()) it = requests.erase(it);
        else ++it;
    }
    const bool yielding = !requests.empty();
    if (isYielding.get() != yielding) isYielding = yielding;
    schedulePoll();
}

void SystemPromptYield::schedulePoll() {
    // Cancelling first keeps at most one poll pending, and none once the requests are empty.
    m_refreshWork.cancel();
    if (requests.empty()) return;
    std::weak_ptr<bool> alive = m_alive;
    m_refreshWork = MainQueue::shared().after(pollingInterval, [this, alive] {
        if (alive.lock()) refresh();
    });
}

// A refusal leaves this false, so it does not end a request that waits on this test.
bool SystemPromptYield::screenRecordingGranted() {
    return platform::Services::current().permissions->preflightScreenCaptureAccess();
}

// Any decision counts, a refusal included.
bool SystemPromptYield::cameraAnswered() {
    return platform::Services::current().permissions->cameraAuthorizationStatus()
        != platform::CameraAuthorizationStatus::notDetermined;
}

}
