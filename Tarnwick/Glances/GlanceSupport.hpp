#pragma once
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/CompletionAwaiter.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Platform/EventStore.hpp"

namespace tarnwick {

// The store's status for `type`; without a store (a platform that has none), restricted: access can never be
// granted, so the glances show nothing and say that access is refused.
platform::EventAuthorizationStatus glanceAuthorizationStatus(const platform::EventStore* store,
                                                             platform::EventEntityType type);

// Asks the store for full access to `type` with this application in front while the island steps aside,
// then calls `answered` with the request's failure, if any, unless `alive` has gone. The step aside ends
// either way.
void requestGlanceAccess(std::shared_ptr<platform::EventStore> store, platform::EventEntityType type,
                         std::weak_ptr<bool> alive, std::function<void(std::optional<Error>)> answered);

// What keeps a started glance service current: the store's change notice and the hourly rollover, each
// asking for `refresh` on a later main-queue turn while `alive` lives. Its timer marks the service started.
struct GlanceRefreshTriggers {
    static constexpr double rolloverInterval = 3600;
    Cancellable changeObserver;
    Timer rolloverTimer;

    // False when already installed.
    bool install(platform::EventStore* store, std::weak_ptr<bool> alive, std::function<void()> refresh);
    void remove();
    bool isInstalled() const { return rolloverTimer.isValid(); }
};

// A list or calendar colour as "#RRGGBB" from its sRGB components; `fallback` without a usable colour.
std::string glanceColorHex(const std::optional<std::vector<double>>& components, const char* fallback);

}
