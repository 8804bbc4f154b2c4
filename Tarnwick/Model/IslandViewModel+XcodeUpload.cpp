// The archive, export and upload of the active scheme: one job at a time, every status reported and shown.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include "Foundation/Paths.hpp"
#include "Platform/ProcessRunner.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Xcode/XcodeUpload.hpp"

namespace tarnwick {

void IslandViewModel::archiveAndUpload() {
    if (uploadInFlight || isOpeningXcodeProject.get()) return;
    uploadInFlight = true;
    XcodeUploadRequest request;
    request.scheme = activeXcodeScheme.get();
    request.workspaceName = selectedXcodeWorkspace.get().value_or("");
    request.workspacePath = selectedXcodeWorkspacePath;
    request.configurationPath = ASCConfig::defaultPath();
    // The user's own private folder, never the temporary folder that all users share.
    request.temporaryRoot = Paths::runtime();
    request.previousJobFolder = m_lastUploadFolder;
    reportUploadStatus(UploadStatus::archiving());
    std::shared_ptr<platform::ProcessRunner> runner =
        platform::Services::isInstalled() ? platform::Services::current().processes : nullptr;
    std::weak_ptr<int> alive = m_uploadAlive;
    auto job = runXcodeUploadJob(
        std::move(runner), std::move(request),
        [this, alive](const std::filesystem::path& folder) {
            if (alive.lock()) m_lastUploadFolder = folder;
        },
        [this, alive](UploadStatus status) {
            if (!alive.lock()) return;
            if (status.isFinal()) uploadInFlight = false;
            reportUploadStatus(status);
        });
    (void)job;
}

void IslandViewModel::reportUploadStatus(const UploadStatus& status) {
    if (onUploadStatus) onUploadStatus(status);
    showEvent(uploadStatusEvent(status));
}

}
