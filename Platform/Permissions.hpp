#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Result.hpp"

namespace tarnwick::platform {

enum class CameraAuthorizationStatus { notDetermined, restricted, denied, authorized };
enum class BluetoothAuthorization { notDetermined, restricted, denied, allowedAlways };

// A service the app registers with the system: itself as a login item, or a daemon by its property list.
struct AppService {
    enum class Kind { mainApp, daemon };
    Kind kind { Kind::mainApp };
    std::string plistName;

    static AppService mainApp() { return {}; }
    static AppService daemon(std::string plistName) { return { Kind::daemon, std::move(plistName) }; }
};

enum class AppServiceStatus { notRegistered, enabled, requiresApproval, notFound };

// The address of a privacy pane of the system settings, by its anchor ("Privacy_Camera").
inline constexpr std::string_view privacySettingsURLPrefix = "x-apple.systempreferences:com.apple.preference.security?";

// What the user has granted this application. Nothing here grants anything by itself: requests show the
// system's prompt at most, and the answer is read back later.
class Permissions {
public:
    virtual ~Permissions() = default;

    virtual bool isProcessTrusted() const = 0;
    // Shows the system's accessibility prompt when not trusted and `prompt` is set.
    virtual bool isProcessTrustedWithOptions(bool prompt) = 0;

    virtual bool preflightScreenCaptureAccess() const = 0;
    virtual bool requestScreenCaptureAccess() = 0;
    virtual bool preflightListenEventAccess() const = 0;
    virtual bool requestListenEventAccess() = 0;

    virtual CameraAuthorizationStatus cameraAuthorizationStatus() const = 0;
    // The completion runs on the main queue with whether access was granted.
    virtual void requestCameraAccess(std::function<void(bool)> completion) = 0;

    virtual BluetoothAuthorization bluetoothAuthorization() const = 0;

    virtual AppServiceStatus status(const AppService& service) const = 0;
    virtual Status registerService(const AppService& service) = 0;
    virtual Status unregisterService(const AppService& service) = 0;
    // Whether a Mach service answers by that name; absent where the look-up is not available.
    virtual std::optional<bool> lookUpMachService(const std::string& name) const = 0;

    // Opens the Login Items settings, where the user allows the app's daemons; the desktop has no such pane.
    virtual void openLoginItemsSettings() {}

    // Opens a settings pane by address (e.g. privacySettingsURLPrefix + anchor); false when it could not.
    virtual bool openSettingsPane(const std::string& url) = 0;
};

}
