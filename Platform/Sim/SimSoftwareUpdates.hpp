#pragma once
#include <memory>
#include <vector>

#include "Platform/SoftwareUpdater.hpp"

namespace tarnwick::platform::sim {

// An updater run by script: checks are counted, and the test says what the framework reports.
class SimSoftwareUpdater final : public SoftwareUpdater, public SoftwareUpdaterController,
                                 public std::enable_shared_from_this<SimSoftwareUpdater> {
public:
    SimSoftwareUpdater(UpdaterConfiguration configuration, std::weak_ptr<SoftwareUpdaterDelegate> delegate)
        : configuration(std::move(configuration)), delegate(std::move(delegate)) {}

    std::shared_ptr<SoftwareUpdater> updater() const override {
        if (!hasUpdater) return nullptr;
        return std::const_pointer_cast<SimSoftwareUpdater>(shared_from_this());
    }
    void checkForUpdates() override { ++userChecks; }
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdateInformation() override { ++backgroundChecks; }

    // What the framework reports, on the main thread as it would.
    void reportFound(std::string version);
    void reportNotFound();
    void reportCycleFinished(std::optional<Error> error = std::nullopt);

    UpdaterConfiguration configuration;
    std::weak_ptr<SoftwareUpdaterDelegate> delegate;
    bool canCheck { true };
    bool hasUpdater { true };
    int backgroundChecks { 0 };
    int userChecks { 0 };
};

class SimSoftwareUpdates final : public SoftwareUpdates {
public:
    std::shared_ptr<SoftwareUpdaterController> makeStandardController(const UpdaterConfiguration& configuration,
                                                                       std::weak_ptr<SoftwareUpdaterDelegate> delegate) override;
    std::vector<std::shared_ptr<SimSoftwareUpdater>> made;
};

}
