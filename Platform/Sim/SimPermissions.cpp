/*
 * Answers permission and service requests from scripted state and counts the prompts a user would
 * have seen. The trust, screen capture and listening requests return the current flag and leave it
 * unchanged, while the camera request can settle its own status. Service calls share one map under
 * `key(service)`, so registering, unregistering and `setStatus` all act on the same entry.
 */
#include "Platform/Sim/SimPermissions.hpp"

namespace tarnwick::platform::sim {

bool SimPermissions::isProcessTrustedWithOptions(bool prompt) {
    if (!m_trusted && prompt) ++m_accessibilityPrompts;
    return m_trusted;
}

// The system prompts once per process at most and the answer only counts after a relaunch: the request
// itself reports what preflight reports.
bool SimPermissions::requestScreenCaptureAccess() {
    if (!m_screenCapture) ++m_screenCapturePrompts;
    return m_screenCapture;
}

bool SimPermissions::requestListenEventAccess() {
    if (!m_listenEvent) ++m_listenEventPrompts;
    return m_listenEvent;
}

void SimPermissions::requestCameraAccess(std::function<void(bool)> completion) {
    if (m_camera == CameraAuthorizationStatus::notDetermined) {
        ++m_cameraPrompts;
        const bool allow = m_cameraAnswer.value_or(false);
        // A scripted answer serves one prompt. If the status is set back to notDetermined, the
        // next request is refused unless it is scripted again.
        m_cameraAnswer.reset();
        m_camera = allow ? CameraAuthorizationStatus::authorized : CameraAuthorizationStatus::denied;
    }
    const bool granted = m_camera == CameraAuthorizationStatus::authorized;
    // `granted` is fixed here, so a `setCamera` made before the completion runs does not change
    // what it receives.
    if (completion) m_announcer.later([completion, granted] { completion(granted); });
}

AppServiceStatus SimPermissions::status(const AppService& service) const {
    auto it = m_services.find(key(service));
    return it == m_services.end() ? AppServiceStatus::notRegistered : it->second;
}

Status SimPermissions::registerService(const AppService& service) {
    if (service.kind == AppService::Kind::daemon && service.plistName.empty())
        return Error("tarnwick.services", 1, "The service has no property list.");
    if (m_registrationFails) return Error("tarnwick.services", 3, "The operation couldn't be completed.");
    // Approval is read only at registration: `setApprovesDaemons(true)` afterwards leaves an entry
    // at requiresApproval until the service is registered again.
    const bool approved = service.kind == AppService::Kind::mainApp || m_approvesDaemons;
    m_services[key(service)] = approved ? AppServiceStatus::enabled : AppServiceStatus::requiresApproval;
    return {};
}

Status SimPermissions::unregisterService(const AppService& service) {
    if (m_registrationFails) return Error("tarnwick.services", 3, "The operation couldn't be completed.");
    if (status(service) == AppServiceStatus::notRegistered)
        return Error("tarnwick.services", 2, "The service is not registered.");
    m_services[key(service)] = AppServiceStatus::notRegistered;
    return {};
}

std::optional<bool> SimPermissions::lookUpMachService(const std::string& name) const {
    // Absent means the look-up cannot be made, which callers must tell apart from false, a name
    // not registered.
    if (!m_machLookUp) return std::nullopt;
    return m_machServices.count(name) > 0;
}

void SimPermissions::setMachService(const std::string& name, bool registered) {
    if (registered)
        m_machServices.insert(name);
    else
        m_machServices.erase(name);
}

bool SimPermissions::openSettingsPane(const std::string& url) {
    if (url.rfind("x-apple.systempreferences:", 0) != 0) return false;
    m_openedPanes.push_back(url);
    return true;
}

}
