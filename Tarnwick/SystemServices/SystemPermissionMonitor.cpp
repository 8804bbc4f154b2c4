/*
 * Gathers permission states into one snapshot and assigns it only when something in it differs.
 * start(), a repeating timer and the application becoming active all lead into refresh(), which
 * asks the platform for most states and tries to open files for full disk access. The static calls
 * that open a settings pane or ask for the camera leave the snapshot alone; what they change shows
 * at a later refresh.
 */
#include "Tarnwick/SystemServices/SystemPermissionMonitor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/SystemServices/LowPowerHelper.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"

namespace tarnwick {

namespace {
platform::Permissions& monitoredPermissions() { return *platform::Services::current().permissions; }

const char* const kNotificationDatabase = "Library/Group Containers/group.com.apple.usernoted/db2/db";
const char* const kMessagesDatabase = "Library/Messages/chat.db";

std::filesystem::path homeFolder() {
    const char* home = std::getenv("HOME");
    // getenv returns null when HOME is unset, and a null pointer must not reach the path
    // constructor.
    return home && *home ? std::filesystem::path(home) : std::filesystem::path();
}
}

const char* SystemPermissionMonitor::anchor(PrivacyPane pane) {
    // With no default case, a compiler that warns about unhandled enumerators can point out a pane
    // added without an anchor.
    switch (pane) {
    case PrivacyPane::accessibility: return "Privacy_Accessibility";
    case PrivacyPane::screenRecording: return "Privacy_ScreenCapture";
    case PrivacyPane::inputMonitoring: return "Privacy_ListenEvent";
    case PrivacyPane::fullDiskAccess: return "Privacy_AllFiles";
    case PrivacyPane::camera: return "Privacy_Camera";
    case PrivacyPane::location: return "Privacy_LocationServices";
    case PrivacyPane::bluetooth: return "Privacy_Bluetooth";
    case PrivacyPane::automation: return "Privacy_Automation";
    case PrivacyPane::calendars: return "Privacy_Calendars";
    case PrivacyPane::reminders: return "Privacy_Reminders";
    }
    return "";
}

int SystemPermissionMonitor::openAndClose(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from waiting on a special file such as a FIFO, and O_CLOEXEC keeps
    // the descriptor out of programs started meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

void SystemPermissionMonitor::start() {
    refresh();
    // A filled set means the timer and the listener exist, so a repeated start() only refreshes
    // and adds no second timer.
    if (!m_cancellables.empty()) return;
    std::weak_ptr<bool> alive = m_alive;
    auto timer = std::make_shared<Timer>(Timer::scheduled(refreshInterval, true, 0, [this, alive] {
        if (alive.lock()) refresh();
    }, RunLoopMode::common));
    // The cancellation shares ownership of the timer, so there is still a timer to invalidate when
    // stop() clears the set.
    m_cancellables.insert(Cancellable([timer] { timer->invalidate(); }));
    m_cancellables.insert(platform::Services::current().workspace->applicationDidBecomeActive.connect([this, alive] {
        if (alive.lock()) refresh();
    }));
}

void SystemPermissionMonitor::refresh() {
    auto& p = monitoredPermissions();
    Snapshot next;
    const bool trusted = p.isProcessTrusted();
    next.accessibility = trusted ? State::allowed() : State::notAsked();
    // The preflight gives only yes or no, so a refusal also shows as notAsked, never as off.
    next.screenRecording = p.preflightScreenCaptureAccess() ? State::allowed() : State::notAsked();
    // Accessibility trust decides this alone: a trusted process shows the grant as included,
    // without asking the listen-event preflight.
    if (trusted) next.inputMonitoring = State::via("Accessibility");
    else next.inputMonitoring = p.preflightListenEventAccess() ? State::allowed() : State::notAsked();
    next.fullDiskAccess = fullDiskAccessState(homeFolder(), openFile);
    using Camera = platform::CameraAuthorizationStatus;
    switch (p.cameraAuthorizationStatus()) {
    case Camera::notDetermined: next.camera = State::notAsked(); break;
    case Camera::restricted:
    case Camera::denied: next.camera = State::off(); break;
    case Camera::authorized: next.camera = State::allowed(); break;
    default: next.camera = State::unknown(); break;
    }
    using Bluetooth = platform::BluetoothAuthorization;
    switch (p.bluetoothAuthorization()) {
    case Bluetooth::restricted:
    case Bluetooth::denied: next.bluetooth = State::off(); break;
    case Bluetooth::allowedAlways: next.bluetooth = State::allowed(); break;
    default: next.bluetooth = State::unknown(); break;
    }
    next.lowPowerHelper = lowPowerHelperState();
    if (next != snapshot.get()) snapshot = next;
}

SystemPermissionMonitor::State SystemPermissionMonitor::fullDiskAccessState(const std::filesystem::path& home, const OpenCall& open) {
    // Only an error other than EPERM or EACCES moves on to the next file. ENOENT and then EACCES
    // gives off; ENOENT twice gives unknown, since nothing was refused.
    for (const char* file : { kNotificationDatabase, kMessagesDatabase }) {
        const int error = open(home / file);
        if (error == 0) return State::allowed();
        if (error == EPERM || error == EACCES) return State::off();
    }
    return State::unknown();
}

SystemPermissionMonitor::HelperState SystemPermissionMonitor::lowPowerHelperState() {
    auto& p = monitoredPermissions();
    using platform::AppServiceStatus;
    const auto status = p.status(LowPowerHelper::daemonService());
    // Tested before the general check below, which would otherwise report a daemon awaiting
    // approval as notRegistered.
    if (status == AppServiceStatus::requiresApproval) return HelperState::requiresApproval;
    if (status != AppServiceStatus::enabled) return HelperState::notRegistered;
    // A recorded failure to answer outranks the lookup, which can find the service name while the
    // daemon stays silent.
    if (LowPowerHelper::daemonAnswer == LowPowerHelper::DaemonAnswer::notAnswering) return HelperState::notAnswering;
    const auto found = p.lookUpMachService(LowPowerHelper::machServiceName);
    // An empty lookup result proves nothing, so the enabled status stands; only a definite "not
    // found" becomes notAnswering.
    if (!found) return HelperState::enabled;
    return *found ? HelperState::enabled : HelperState::notAnswering;
}

void SystemPermissionMonitor::openPrivacySettings(PrivacyPane pane) {
    monitoredPermissions().openSettingsPane(std::string(platform::privacySettingsURLPrefix) + anchor(pane));
}

void SystemPermissionMonitor::requestCameraAccess() {
    auto& p = monitoredPermissions();
    // The system prompts only while the status is undetermined, so only then is there a prompt to
    // yield to. The yield comes before the request so that it is in place when the prompt appears.
    if (p.cameraAuthorizationStatus() == platform::CameraAuthorizationStatus::notDetermined)
        SystemPromptYield::yield([] { return SystemPromptYield::cameraAnswered(); });
    p.requestCameraAccess([](bool) {});
}

}
