#include "Tarnwick/Files/FilesFinderIntegration.hpp"

namespace tarnwick {

FilesFinderIntegration& FilesFinderIntegration::shared() {
    static FilesFinderIntegration integration;
    return integration;
}

Task<Status> FilesFinderIntegration::openInFinder() {
    co_return Status(Error("FilesFinderIntegration", 1, notInstalledMessage));
}

}
