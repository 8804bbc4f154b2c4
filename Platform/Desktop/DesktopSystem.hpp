#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"

#include "Platform/Appearance.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Session.hpp"

class QObject;

namespace tarnwick::platform::desktop {

class DBusSignal;
class DesktopEvents;

// Light or dark from the desktop portal's colour-scheme setting where one runs, else light. Read without
// waiting: what the portal answers is announced as a change.
class DesktopAppearance final : public Appearance {
public:
    DesktopAppearance();
    ~DesktopAppearance() override;
    AppearanceName effectiveAppearance() const override { return m_appearance; }
    Color controlAccentColor() const override { return m_accent; }
    void setDarkMode(bool) override {}

private:
    void read();
    AppearanceName m_appearance { AppearanceName::aqua };
    // The portal's default blue unless the desktop names an accent.
    Color m_accent { 0, 0.478, 1, 1 };
    std::unique_ptr<DBusSignal> m_changes;
    Cancellable m_schemeRead, m_accentRead;
};

// The lock state from logind's session, else from the screen saver, over D-Bus; unlocked without either.
class DesktopSession final : public Session {
public:
    DesktopSession();
    ~DesktopSession() override;
    bool sessionScreenIsLocked() const override { return m_locked; }
    bool isOnConsole() const override { return m_active; }

private:
    void read();
    void apply(bool locked, bool active);
    bool m_locked { false };
    bool m_active { true };
    std::vector<std::unique_ptr<DBusSignal>> m_changes;
    Cancellable m_read;
};

// Batteries and UPSs from UPower; none without it. Devices that come and go later are followed, and a
// change of one device reads that device alone, in one round trip.
class DesktopPower final : public Power {
public:
    DesktopPower();
    ~DesktopPower() override;
    std::vector<PowerSource> powerSources() const override { return m_sources; }
    std::string providingPowerSourceType() const override { return m_onBattery ? std::string(batteryPower) : std::string(acPower); }
    bool answers() const override { return true; }
    std::optional<double> timeRemainingEstimate() const override { return std::nullopt; }
    bool isLowPowerModeEnabled() const override { return false; }

private:
    struct Device;
    void readManager();
    void enumerate();
    void readDevice(const std::string& path);
    void publish();
    std::vector<PowerSource> m_sources;
    bool m_onBattery { false };
    // In the order UPower lists them.
    std::vector<std::unique_ptr<Device>> m_devices;
    std::vector<std::unique_ptr<DBusSignal>> m_changes;
    Cancellable m_managerRead, m_enumeration;
};

// What each permission means here, decided once: accessibility is the AT-SPI bus being enabled; screen
// capture is granted on X11; input monitoring is XInput2 being available; the camera is a readable video
// device; Bluetooth is BlueZ answering on the system bus. The login item is an XDG autostart entry.
class DesktopPermissions final : public Permissions {
public:
    // Accessibility and Bluetooth are read from their buses without waiting, and followed as they change.
    explicit DesktopPermissions(const DesktopEvents& events);
    ~DesktopPermissions() override;
    bool isProcessTrusted() const override { return m_accessibility; }
    bool isProcessTrustedWithOptions(bool prompt) override { return isProcessTrusted(); }
    bool preflightScreenCaptureAccess() const override;
    bool requestScreenCaptureAccess() override { return preflightScreenCaptureAccess(); }
    bool preflightListenEventAccess() const override;
    bool requestListenEventAccess() override { return preflightListenEventAccess(); }
    CameraAuthorizationStatus cameraAuthorizationStatus() const override;
    void requestCameraAccess(std::function<void(bool)> completion) override;
    BluetoothAuthorization bluetoothAuthorization() const override;
    AppServiceStatus status(const AppService& service) const override;
    Status registerService(const AppService& service) override;
    Status unregisterService(const AppService& service) override;
    std::optional<bool> lookUpMachService(const std::string&) const override { return std::nullopt; }
    bool openSettingsPane(const std::string&) override { return false; }

private:
    void readAccessibility();
    void readBluetooth();
    const DesktopEvents& m_events;
    bool m_accessibility { false };
    bool m_bluetooth { false };
    std::unique_ptr<DBusSignal> m_accessibilityChanges;
    std::unique_ptr<QObject> m_bluetoothWatcher;
    Cancellable m_accessibilityRead, m_bluetoothRead;
};

}
