#pragma once
#include <condition_variable>
#include <list>
#include <mutex>

#include "Platform/FileCoordination.hpp"

namespace tarnwick::platform {

// Coordination between the parts of this process: a writer of an item excludes every other access to it,
// to the folders above it and to the items inside it; readers share. Waiting ends when the coordinator is
// cancelled.
class LinuxFileCoordination final : public FileCoordination {
public:
    std::shared_ptr<FileCoordinator> makeCoordinator() override;
    Status coordinate(FileCoordinator& coordinator, const std::filesystem::path& source, Access sourceAccess,
                      const std::filesystem::path& destination, Access destinationAccess,
                      const Accessor& accessor) override;

    // Wakes waiters so that they notice a cancellation.
    void wakeAll();

private:
    struct Claim {
        std::filesystem::path path;
        bool writes;
    };
    bool conflicts(const Claim& claim) const;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::list<Claim> m_held;
};

}
