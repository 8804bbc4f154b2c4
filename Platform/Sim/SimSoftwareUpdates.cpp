#include "Platform/Sim/SimSoftwareUpdates.hpp"

namespace tarnwick::platform::sim {

void SimSoftwareUpdater::reportFound(std::string version) {
    if (auto d = delegate.lock()) d->didFindValidUpdate({ std::move(version) });
}

void SimSoftwareUpdater::reportNotFound() {
    if (auto d = delegate.lock()) d->updaterDidNotFindUpdate();
}

void SimSoftwareUpdater::reportCycleFinished(std::optional<Error> error) {
    if (auto d = delegate.lock()) d->didFinishUpdateCycle(UpdateCheck::updateInformation, error);
}

std::shared_ptr<SoftwareUpdaterController> SimSoftwareUpdates::makeStandardController(const UpdaterConfiguration& configuration,
                                                                                     std::weak_ptr<SoftwareUpdaterDelegate> delegate) {
    auto updater = std::make_shared<SimSoftwareUpdater>(configuration, std::move(delegate));
    made.push_back(updater);
    return updater;
}

}
