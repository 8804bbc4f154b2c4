#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Foundation/Date.hpp"
#include "Platform/NotificationDatabase.hpp"

namespace tarnwick::platform::desktop {

// Records the desktop's notifications, as the session bus carries them to the notification server, into a
// private database in the layout the capture service reads. While started, a bus connection of its own
// watches as a monitor (it sends nothing once it is one): each Notify call the server answered with an
// identifier becomes a row, a replacement rewrites its row, an error records nothing. Writes go through a
// serial queue of their own; each committed write is announced on the main thread. The database is made
// with the first row; one left by an earlier run is opened and pruned at start. No content is logged.
class DesktopNotificationRecorder final : public NotificationDatabase {
public:
    static constexpr std::size_t textLimit = 4096;
    static constexpr int recordLimit = 2000;
    static constexpr double keptSeconds = 26 * 3600;

    struct Configuration {
        // The bus to watch; empty: the session bus of the environment.
        std::string busAddress;
        // Where the database lies; empty: the application's data folder.
        std::filesystem::path folder;
        std::function<Date()> now = [] { return Date::now(); };
    };

    DesktopNotificationRecorder();
    explicit DesktopNotificationRecorder(Configuration configuration);
    ~DesktopNotificationRecorder() override;
    DesktopNotificationRecorder(const DesktopNotificationRecorder&) = delete;
    DesktopNotificationRecorder& operator=(const DesktopNotificationRecorder&) = delete;

    std::filesystem::path databasePath() const override { return m_folder / "db"; }
    bool announcesWrites() const override { return true; }
    bool showsReadableBanners() const override { return false; }
    void start() override;
    void stop() override;

    // The monitor connection's unique name on its bus while it is one (for tests); empty otherwise.
    std::string monitorName() const;
    // The unique name of the server the monitor follows; empty when none owns the name.
    std::string watchedOwner() const;
    // How many monitor connections were made since construction.
    int monitorConnections() const;
    bool isRecording() const override { return static_cast<bool>(m_run); }

    struct Shared;
    struct Run;

private:
    Configuration m_config;
    std::filesystem::path m_folder;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<Run> m_run;
    // Held by this recorder alone: the monitor's thread keeps `m_shared` past it, so that cannot say it exists.
    std::shared_ptr<const bool> m_alive { std::make_shared<const bool>(true) };
};

}
