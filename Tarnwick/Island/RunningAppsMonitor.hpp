#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Foundation/Cancellable.hpp"

namespace tarnwick::platform {
struct RunningApplicationsChange;
}

namespace tarnwick {

// The bundle identifiers of the running applications, reported on the main thread whenever the set changes.
// It follows the workspace's list change by change. Main thread only.
class RunningAppsMonitor : public std::enable_shared_from_this<RunningAppsMonitor> {
public:
    explicit RunningAppsMonitor(std::function<void(const std::set<std::string>&)> onChange)
        : onChange(std::move(onChange)) {}
    RunningAppsMonitor(const RunningAppsMonitor&) = delete;
    RunningAppsMonitor& operator=(const RunningAppsMonitor&) = delete;

    std::map<std::int32_t, std::string> bundleIDsByPID;
    std::set<std::string> reported;
    std::optional<Cancellable> observation;
    std::function<void(const std::set<std::string>&)> onChange;

    // Observes the workspace (once), then reports the current set.
    void start();
    // Applies a change at once on the main thread, else on the main queue.
    void handleChange(const platform::RunningApplicationsChange& change);
    void apply(const platform::RunningApplicationsChange& change);
    void rebuild();
    void reportIfChanged();
};

}
