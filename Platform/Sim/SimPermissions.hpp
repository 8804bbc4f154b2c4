/*
 * Holds the scripted permission state, with the getters reading it, the requests counting prompts
 * against it and the scripting setters changing it. Setters take effect at once and announce
 * nothing; the camera completion is what goes through the announcer. A test usually sets the
 * state, runs the code under test, then reads the counters, which only ever rise.
 */
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Permissions.hpp"
#include "Platform/Sim/SimSupport.hpp"

namespace tarnwick::platform::sim {

// Nothing granted until a test grants it. A prompt is counted and answered by script; an unanswered
// camera prompt ends as a refusal.
class SimPermissions final : public Permissions {
public:
    explicit SimPermissions(RunLoop& loop) : m_announcer(loop) {}

    // The argument-free query and the preflights below only read their flags, so asking through
    // them counts no prompt.
    bool isProcessTrusted() const override { return m_trusted; }
    bool isProcessTrustedWithOptions(bool prompt) override;
    bool preflightScreenCaptureAccess() const override { return m_screenCapture; }
    bool requestScreenCaptureAccess() override;
    bool preflightListenEventAccess() const override { return m_listenEvent; }
    bool requestListenEventAccess() override;
    CameraAuthorizationStatus cameraAuthorizationStatus() const override { return m_camera; }
    void requestCameraAccess(std::function<void(bool)> completion) override;
    BluetoothAuthorization bluetoothAuthorization() const override { return m_bluetooth; }
    AppServiceStatus status(const AppService& service) const override;
    Status registerService(const AppService& service) override;
    Status unregisterService(const AppService& service) override;
    std::optional<bool> lookUpMachService(const std::string& name) const override;
    bool openSettingsPane(const std::string& url) override;
    void openLoginItemsSettings() override { ++m_loginItemsOpenings; }
    int loginItemsOpenings() const { return m_loginItemsOpenings; }

    // Scripting.
    void setTrusted(bool on) { m_trusted = on; }
    void setScreenCapture(bool on) { m_screenCapture = on; }
    void setListenEvent(bool on) { m_listenEvent = on; }
    // Setting notDetermined again makes the next request prompt once more; with any other status
    // the request just reports it.
    void setCamera(CameraAuthorizationStatus s) { m_camera = s; }
    // What the user answers at the next camera prompt.
    void answerCameraPrompt(bool allow) { m_cameraAnswer = allow; }
    void setBluetooth(BluetoothAuthorization b) { m_bluetooth = b; }
    // Writes the entry directly, past the checks and the approval rule in `registerService`, so
    // any status can be staged.
    void setStatus(const AppService& service, AppServiceStatus status) { m_services[key(service)] = status; }
    // Registering a daemon needs the user's approval unless a test says it is given.
    void setApprovesDaemons(bool on) { m_approvesDaemons = on; }
    void setMachService(const std::string& name, bool registered);
    // The platform without a bootstrap look-up (absent answers).
    void setMachLookUpAvailable(bool on) { m_machLookUp = on; }

    int accessibilityPrompts() const { return m_accessibilityPrompts; }
    int screenCapturePrompts() const { return m_screenCapturePrompts; }
    int listenEventPrompts() const { return m_listenEventPrompts; }
    int cameraPrompts() const { return m_cameraPrompts; }
    const std::vector<std::string>& openedPanes() const { return m_openedPanes; }

private:
    // The main application has one fixed key whatever its `plistName`. Other kinds go by
    // `plistName` alone, so two values with the same one share a status.
    static std::string key(const AppService& s) { return s.kind == AppService::Kind::mainApp ? "" : s.plistName; }

    SimAnnouncer m_announcer;
    bool m_trusted { false };
    bool m_screenCapture { false };
    bool m_listenEvent { false };
    CameraAuthorizationStatus m_camera { CameraAuthorizationStatus::notDetermined };
    // Holds one answer at most: a second `answerCameraPrompt` before the prompt replaces the
    // first. A request made once the status is settled does not use it up.
    std::optional<bool> m_cameraAnswer;
    BluetoothAuthorization m_bluetooth { BluetoothAuthorization::notDetermined };
    // A missing entry and a stored notRegistered read the same through `status`.
    std::map<std::string, AppServiceStatus> m_services;
    bool m_approvesDaemons { false };
    std::set<std::string> m_machServices;
    // While false, even names in `m_machServices` give an absent answer. The set is kept, so
    // turning this on again brings the answers back.
    bool m_machLookUp { true };
    int m_accessibilityPrompts { 0 };
    int m_screenCapturePrompts { 0 };
    int m_listenEventPrompts { 0 };
    int m_cameraPrompts { 0 };
    // Accepted URLs in the order opened, repeats included; a refused URL is not added.
    std::vector<std::string> m_openedPanes;
    int m_loginItemsOpenings { 0 };
};

}
