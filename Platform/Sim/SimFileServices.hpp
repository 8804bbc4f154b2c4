#pragma once
// Scriptable stand-ins for the file services: bookmarks, security-scoped access, the Trash, volumes and file
// coordination. With nothing scripted they behave like a machine with plain local disks and no sandbox.
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "Platform/Bookmarks.hpp"
#include "Platform/FileCoordination.hpp"
#include "Platform/SecurityScopedAccess.hpp"
#include "Platform/Trash.hpp"
#include "Platform/Volumes.hpp"

namespace tarnwick::platform::sim {

// Bookmarks as tokens into a table; a test moves the item behind a token or makes resolution fail.
class Bookmarks final : public platform::Bookmarks {
public:
    Result<Bytes> create(const std::filesystem::path& url, Creation creation) override;
    // A bookmark whose item was relocated since it was made resolves as stale.
    Result<std::filesystem::path> resolve(const Bytes& bookmark, bool* isStale = nullptr) override;

    void relocate(const std::filesystem::path& from, const std::filesystem::path& to);
    bool failsResolution { false };

private:
    std::mutex m_mutex;
    std::vector<std::filesystem::path> m_targets;
    std::vector<std::filesystem::path> m_created;
};

// Counts grants so tests can see that every started access is stopped again.
class SecurityScopedAccess final : public platform::SecurityScopedAccess {
public:
    bool startAccessing(const std::filesystem::path&) override;
    void stopAccessing(const std::filesystem::path&) override;

    std::atomic<bool> grants { false };
    std::atomic<int> started { 0 };
    std::atomic<int> stopped { 0 };
};

// Moves items into a folder the test names; without one it refuses, like a volume without a Trash.
class Trash final : public platform::Trash {
public:
    Result<std::optional<std::filesystem::path>> trashItem(const std::filesystem::path& url) override;
    // Inside `folder`, or inside one of `folders`.
    bool isInTrash(const std::filesystem::path& url) override;

    std::optional<std::filesystem::path> folder;
    std::vector<std::filesystem::path> folders;
    bool reportsLocation { true };
    std::vector<std::filesystem::path> trashed;

private:
    std::mutex m_mutex;
};

class Volumes final : public platform::Volumes {
public:
    std::optional<std::string> volumeUUID(const std::filesystem::path& url) override;
    std::optional<std::filesystem::path> removableVolumeFolder(const std::filesystem::path& url) override;
    bool isMounted(const std::filesystem::path& volumeFolder) override;
    bool isPackage(const std::filesystem::path& url) override;

    // Every item at or below a folder reports the UUID.
    std::map<std::filesystem::path, std::string> uuids;
    std::map<std::filesystem::path, bool> removableFolders;  // folder → mounted
    std::set<std::filesystem::path> packages;

private:
    std::mutex m_mutex;
};

// Runs the accessor at once; a test can make coordination fail or return without granting access.
class FileCoordination final : public platform::FileCoordination {
public:
    std::shared_ptr<FileCoordinator> makeCoordinator() override;
    Status coordinate(FileCoordinator& coordinator, const std::filesystem::path& source, Access sourceAccess,
                      const std::filesystem::path& destination, Access destinationAccess,
                      const Accessor& accessor) override;

    std::optional<Error> failure;
    bool grantsAccess { true };
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moves;
    int coordinations { 0 };

private:
    friend class SimCoordinator;
    std::mutex m_mutex;
};

}
