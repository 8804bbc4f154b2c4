/*
 * Ties the glances to the event store and turns colour components into hex text. An access request
 * brings the application forward, starts the island's step aside and hands its id to a coroutine,
 * which asks the store and then ends that same step aside. Refresh triggers are installed once and
 * stay until removed. Callbacks hold a weak `alive` token and test it just before calling back, so
 * an owner that has gone is not called.
 */
#include "Tarnwick/Glances/GlanceSupport.hpp"

#include <cmath>

#include "Foundation/TextFormat.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"

namespace tarnwick {

platform::EventAuthorizationStatus glanceAuthorizationStatus(const platform::EventStore* store,
                                                             platform::EventEntityType type) {
    return store ? store->authorizationStatus(type) : platform::EventAuthorizationStatus::restricted;
}

namespace {

// Bundles the two callback arguments into the one value that co_await yields. Only `error` is
// passed on, so a refusal without an error reaches `answered` as nullopt.
struct AccessAnswer {
    bool granted { false };
    std::optional<Error> error;
};

Task<> runAccessRequest(std::shared_ptr<platform::EventStore> store, platform::EventEntityType type,
                        std::weak_ptr<bool> alive, std::function<void(std::optional<Error>)> answered, Uuid request) {
    // Tested here and again after the await, because the owner can go while the request is
    // pending.
    if (alive.lock()) {
        CompletionAwaiter<AccessAnswer> asking([store, type](std::function<void(AccessAnswer)> done) {
            store->requestFullAccess(type, [done](bool granted, std::optional<Error> error) {
                done(AccessAnswer { granted, std::move(error) });
            });
        });
        const AccessAnswer answer = co_await asking;
        if (alive.lock()) answered(answer.error);
    }
    // Outside the `alive` test on purpose: the step aside would otherwise outlast an owner that
    // has gone.
    MainQueue::shared().async([request] { SystemPromptYield::finishFromAnyContext(request); });
}

}

void requestGlanceAccess(std::shared_ptr<platform::EventStore> store, platform::EventEntityType type,
                         std::weak_ptr<bool> alive, std::function<void(std::optional<Error>)> answered) {
    if (platform::Services::isInstalled() && platform::Services::current().workspace)
        if (auto self = platform::Services::current().workspace->currentApplication()) self->activate();
    // The store's answer ends the island's step aside, not a test of its own.
    const Uuid request = SystemPromptYield::yield([] { return false; });
    runAccessRequest(std::move(store), type, std::move(alive), std::move(answered), request);
}

bool GlanceRefreshTriggers::install(platform::EventStore* store, std::weak_ptr<bool> alive, std::function<void()> refresh) {
    if (rolloverTimer.isValid()) return false;
    auto refreshLater = [alive, refresh] {
        MainQueue::shared().async([alive, refresh] {
            if (alive.lock()) refresh();
        });
    };
    // An observer that is still active is kept; without a store only the timer triggers refreshes.
    if (!changeObserver.isActive() && store) changeObserver = store->observeChanges(refreshLater);
    rolloverTimer = Timer::scheduled(rolloverInterval, true, 0, refreshLater);
    return true;
}

void GlanceRefreshTriggers::remove() {
    rolloverTimer.invalidate();
    changeObserver.cancel();
}

std::string glanceColorHex(const std::optional<std::vector<double>>& components, const char* fallback) {
    if (!components || components->size() < 3) return fallback;
    int channel[3];
    for (int i = 0; i < 3; ++i) {
        const double c = (*components)[std::size_t(i)];
        // NaN would pass through the clamp, and converting it to int is undefined.
        if (!std::isfinite(c)) return fallback;
        // 0.5 gives 127.5, rounds to 128 and prints as 80; 1.2 gives 306 and is capped at 255, FF.
        // Components after the third are ignored.
        channel[i] = int(std::clamp(roundHalfAwayFromZero(c * 255.0), 0.0, 255.0));
    }
    return formatted("#%02X%02X%02X", channel[0], channel[1], channel[2]);
}

}
