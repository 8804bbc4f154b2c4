#pragma once
#include <filesystem>
#include <memory>

#include "Foundation/Paths.hpp"
#include "Foundation/Signal.hpp"

namespace tarnwick::platform {

// The database of delivered notifications that the capture service reads: where it lies, whether the
// platform says when it was written, and whether the system's banners can be read through accessibility.
class NotificationDatabase {
public:
    virtual ~NotificationDatabase() = default;

    virtual std::filesystem::path databasePath() const = 0;
    std::filesystem::path writeAheadLogPath() const {
        auto path = databasePath();
        path += "-wal";
        return path;
    }
    // True where every write is followed by `didWrite`, so that a reader need not poll.
    virtual bool announcesWrites() const { return false; }
    virtual bool showsReadableBanners() const { return false; }
    // Where the platform records notifications itself, these switch the recording; elsewhere nothing.
    virtual void start() {}
    virtual void stop() {}
    // True while started recording; such a database makes its file with its first write.
    virtual bool isRecording() const { return false; }
    // On the main thread, after each committed write.
    Signal<> didWrite;

    // The process's database; the home folder's system database until the desktop installs its own.
    static std::shared_ptr<NotificationDatabase>& installed();
};

// The system's database in the home folder, written by someone else and never announced.
class HomeNotificationDatabase final : public NotificationDatabase {
public:
    explicit HomeNotificationDatabase(bool readableBanners = false) : m_readableBanners(readableBanners) {}
    std::filesystem::path databasePath() const override {
        return Paths::home() / "Library" / "Group Containers" / "group.com.apple.usernoted" / "db2" / "db";
    }
    bool showsReadableBanners() const override { return m_readableBanners; }
    void setShowsReadableBanners(bool readable) { m_readableBanners = readable; }

private:
    bool m_readableBanners;
};

inline std::shared_ptr<NotificationDatabase>& NotificationDatabase::installed() {
    static std::shared_ptr<NotificationDatabase> database = std::make_shared<HomeNotificationDatabase>();
    return database;
}

}
