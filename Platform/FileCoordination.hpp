#pragma once
#include <filesystem>
#include <functional>
#include <memory>

#include "Foundation/Result.hpp"

namespace tarnwick::platform {

// One coordinated access; it can be cancelled from another thread while it waits for its items.
class FileCoordinator {
public:
    virtual ~FileCoordinator() = default;
    // Tells the other coordinated parties that an item now lives elsewhere.
    virtual void itemDidMove(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual void cancel() = 0;
};

// Serialises changes to a user's file with every other reader and writer of it (and of the folders around it).
class FileCoordination {
public:
    enum class Access { reading, writingForMoving, writingForReplacing };
    using Accessor = std::function<void(const std::filesystem::path& source, const std::filesystem::path& destination,
                                        FileCoordinator& coordinator)>;

    virtual ~FileCoordination() = default;
    virtual std::shared_ptr<FileCoordinator> makeCoordinator() = 0;
    // Waits for both items, then runs the accessor on this thread. Fails without running it when the
    // coordinator was cancelled or access could not be had; may also return without running it.
    virtual Status coordinate(FileCoordinator& coordinator, const std::filesystem::path& source, Access sourceAccess,
                              const std::filesystem::path& destination, Access destinationAccess,
                              const Accessor& accessor) = 0;
};

}
