#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// The states of the permissions the features need, and of the low-power daemon, as one snapshot for the
// settings pages. Polls every 2 s only while a page that shows permissions keeps a started monitor; every
// probe reads what the platform already knows, so a hung service never stalls a refresh.
class SystemPermissionMonitor : public ObservableObject {
public:
    static constexpr double refreshInterval = 2.0;

    struct State {
        enum class Kind { includedIn, allowed, notAsked, off, unknown };
        Kind kind { Kind::unknown };
        std::string includedIn;

        static State via(std::string permission) { return { Kind::includedIn, std::move(permission) }; }
        static State allowed() { return { Kind::allowed, {} }; }
        static State notAsked() { return { Kind::notAsked, {} }; }
        static State off() { return { Kind::off, {} }; }
        static State unknown() { return { Kind::unknown, {} }; }
        bool operator==(const State&) const = default;
    };

    enum class HelperState { enabled, requiresApproval, notRegistered, notAnswering };

    struct Snapshot {
        State accessibility;
        State screenRecording;
        State inputMonitoring;
        State fullDiskAccess;
        State camera;
        State bluetooth;
        HelperState lowPowerHelper { HelperState::notRegistered };
        bool operator==(const Snapshot&) const = default;
    };

    enum class PrivacyPane {
        accessibility, screenRecording, inputMonitoring, fullDiskAccess, camera, location, bluetooth, automation,
        calendars, reminders
    };
    static const char* anchor(PrivacyPane pane);

    // Opens a file read-only and closes it at once: 0 when it opened, else the error number.
    using OpenCall = std::function<int(const std::filesystem::path&)>;
    static int openAndClose(const std::filesystem::path& file);

    SystemPermissionMonitor() = default;

    Published<Snapshot> snapshot { this, Snapshot {} };

    // Refreshes now; the first call also starts the 2 s refresh and the refresh on becoming active.
    void start();
    // Ends the periodic and activation refreshes; a later start() begins them again.
    void stop() { m_cancellables.clear(); }
    bool isStarted() const { return !m_cancellables.empty(); }
    void refresh();

    static void openPrivacySettings(PrivacyPane pane);
    static void requestCameraAccess();

    // The full-disk-access probe: the notification database, else the Messages database, under `home`.
    static State fullDiskAccessState(const std::filesystem::path& home, const OpenCall& open);
    static HelperState lowPowerHelperState();

    OpenCall openFile = openAndClose;

private:
    CancellableSet m_cancellables;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
