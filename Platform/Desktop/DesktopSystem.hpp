#pragma once
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"

#include "Platform/Appearance.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Session.hpp"

class QDBusConnection;
class QObject;

namespace tarnwick::platform {
class ProcessRunner;
}

namespace tarnwick::platform::desktop {

class DBusSignal;
class DesktopEvents;

// Light or dark from the desktop portal's colour-scheme setting where one runs, else light. Read without
// waiting: what the portal answers is announced as a change. The switch is GNOME's interface setting, set
// through gsettings one run after another; where that setting does not exist it does nothing.
class DesktopAppearance final : public Appearance {
public:
    // Without a process runner the switch does nothing.
    explicit DesktopAppearance(std::shared_ptr<ProcessRunner> processes = nullptr);
    ~DesktopAppearance() override;
    AppearanceName effectiveAppearance() const override { return m_appearance; }
    Color controlAccentColor() const override { return m_accent; }
    void setDarkMode(bool dark) override;

private:
    void read();
    void runSwitches();
    std::shared_ptr<ProcessRunner> m_processes;
    // Asked for and not yet run, oldest first.
    std::deque<bool> m_switches;
    // Unknown until gsettings was asked once.
    std::optional<bool> m_hasColorScheme;
    Cancellable m_switchRun;
    AppearanceName m_appearance { AppearanceName::aqua };
    // The portal's default blue unless the desktop names an accent.
    Color m_accent { 0, 0.478, 1, 1 };
    std::unique_ptr<DBusSignal> m_changes;
    Cancellable m_schemeRead, m_accentRead;
};

// The lock state over D-Bus: logind's session signals Lock and Unlock (`loginctl lock-session`, which lockers
// started through xss-lock follow), changes of its LockedHint, and the freedesktop screen saver's
// ActiveChanged where the desktop has one; whichever reports last holds. Unlocked without any of them.
// The session is followed on its own object path, where logind emits its signals.
class DesktopSession final : public Session {
public:
    DesktopSession();
    ~DesktopSession() override;
    bool sessionScreenIsLocked() const override { return m_locked; }
    bool isOnConsole() const override { return m_active; }

private:
    void follow(const std::string& sessionPath);
    void readSession();
    void readScreenSaver();
    void apply(bool locked, bool active);
    bool m_locked { false };
    bool m_active { true };
    // The last LockedHint seen: only a change of it reports a lock state, so that another property
    // changing does not undo a Lock signal that the locker never mirrored in the hint.
    std::optional<bool> m_lockedHint;
    std::string m_sessionPath;
    std::vector<std::unique_ptr<DBusSignal>> m_changes;
    std::vector<std::unique_ptr<DBusSignal>> m_sessionSignals;
    Cancellable m_find;
    Cancellable m_read;
    Cancellable m_saverRead;
};

// Batteries and UPSs from UPower; none without it. Devices that come and go later are followed, and a
// change of one device reads that device alone, in one round trip. The estimate is UPower's display
// device; the power-saving mode is power-profiles-daemon's "power-saver" profile. Every read is answered
// later on the main thread, and UPower or the profiles daemon starting or leaving is followed. What UPower
// says is published in one piece once every read of a round has answered, so nobody sees half of it.
class DesktopPower final : public Power {
public:
    DesktopPower();
    ~DesktopPower() override;
    std::vector<PowerSource> powerSources() const override { return m_published.sources; }
    std::string providingPowerSourceType() const override;
    bool answers() const override { return m_published.answers; }
    std::optional<double> timeRemainingEstimate() const override;
    bool isLowPowerModeEnabled() const override { return m_lowPower; }

private:
    struct Device;
    struct Profiles;
    struct Reading {
        bool answers { false };
        bool onBattery { false };
        // Seconds; UPower says 0 while it has no estimate.
        double timeToEmpty { 0 };
        std::vector<PowerSource> sources;
        bool operator==(const Reading&) const = default;
    };
    void readUPower();
    void readManager();
    void enumerate();
    void readDevice(const std::string& path);
    void readDisplayDevice();
    void readProfiles(Profiles& profiles);
    void applyProfiles();
    void forgetUPower();
    bool hasEveryAnswer() const;
    void publish();
    Reading m_published;
    // What UPower last said, and which of the reads of this round have answered.
    bool m_managerAnswered { false }, m_enumerated { false }, m_displayAnswered { false };
    bool m_answers { false }, m_onBattery { false };
    double m_timeToEmpty { 0 };
    bool m_lowPower { false };
    // In the order UPower lists them.
    std::vector<std::unique_ptr<Device>> m_devices;
    // The daemon's current name first, then its older one; the first that answers decides.
    std::vector<std::unique_ptr<Profiles>> m_profiles;
    std::vector<std::unique_ptr<DBusSignal>> m_changes;
    void watchOwners(const QDBusConnection& bus);
    std::unique_ptr<QObject> m_owners;
    Cancellable m_ownersConnect;
    Cancellable m_managerRead, m_enumeration, m_displayRead;
};

// What each permission means here, decided once: accessibility is the AT-SPI bus being enabled; screen
// capture is granted on X11; input monitoring is XInput2 being available; the camera is a readable video
// device; Bluetooth is allowed when BlueZ answers on the system bus, denied only when the bus refuses us, and
// not determined while BlueZ is absent (so a machine without it shows Bluetooth off). The login item is an XDG autostart entry. A daemon
// is a per-user process of the application's own executable: registering it leaves a record (nothing asks
// for approval here) and starts it when its socket does not answer; unregistering removes the record and
// ends the daemon that listens. A Mach look-up is a connection attempt to the service's socket.
class DesktopPermissions final : public Permissions {
public:
    // What a daemon's property list says: the service it serves and the arguments it starts with.
    struct Daemon {
        std::string machService;
        std::vector<std::string> arguments;
    };
    void defineDaemon(const std::string& plistName, Daemon daemon) { m_daemons[plistName] = std::move(daemon); }
    // Where the registration of a daemon is kept.
    static std::filesystem::path registrationRecord(const std::string& plistName);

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
    std::optional<bool> lookUpMachService(const std::string& name) const override;
    bool openSettingsPane(const std::string&) override { return false; }
    void openLoginItemsSettings() override {}

private:
    void readAccessibility();
    void readBluetooth();
    const DesktopEvents& m_events;
    std::map<std::string, Daemon> m_daemons;
    bool m_accessibility { false };
    // Not determined until BlueZ answers, and while it is not on the bus.
    BluetoothAuthorization m_bluetooth { BluetoothAuthorization::notDetermined };
    std::unique_ptr<DBusSignal> m_accessibilityChanges;
    std::unique_ptr<QObject> m_bluetoothWatcher;
    Cancellable m_bluetoothConnect;
    Cancellable m_accessibilityRead, m_bluetoothRead;
};

}
