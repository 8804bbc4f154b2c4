#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Result.hpp"
#include "Tarnwick/Files/FilesTrayEntry.hpp"

struct statx;

namespace tarnwick {

// The cancellation flag of one running operation: set once by the coordinator, read everywhere else.
class FilesCancellation {
public:
    void request() {
        std::map<int, std::function<void()>> handlers;
        {
            std::lock_guard lock(m_lock);
            if (m_requested) return;
            m_requested = true;
            handlers.swap(m_handlers);
        }
        for (auto& [id, handler] : handlers) handler();
    }
    bool isRequested() const {
        std::lock_guard lock(m_lock);
        return m_requested;
    }
    // Runs `handler` once on the request (at once when it came already); the id removes it again.
    int whenRequested(std::function<void()> handler) const {
        {
            std::lock_guard lock(m_lock);
            if (!m_requested) {
                m_handlers.emplace(++m_nextHandler, std::move(handler));
                return m_nextHandler;
            }
        }
        handler();
        return 0;
    }
    void removeHandler(int id) const {
        std::lock_guard lock(m_lock);
        m_handlers.erase(id);
    }

private:
    mutable std::mutex m_lock;
    bool m_requested { false };
    mutable std::map<int, std::function<void()>> m_handlers;
    mutable int m_nextHandler { 0 };
};

// The status of an item itself (a final symbolic link is not followed), birth time included.
struct FilesItemStatus {
    std::uint32_t mode { 0 };
    std::uint64_t device { 0 };
    std::uint64_t inode { 0 };
    std::uint32_t linkCount { 0 };
    std::uint32_t uid { 0 };
    std::uint32_t gid { 0 };
    std::int64_t size { 0 };
    std::int64_t blocks { 0 };
    std::int64_t modifiedSeconds { 0 };
    std::int64_t modifiedNanoseconds { 0 };
    std::int64_t birthSeconds { 0 };
    std::int64_t birthNanoseconds { 0 };

    bool isDirectory() const;
    bool isRegularFile() const;
    bool isSymbolicLink() const;
};

using FilesProgress = std::function<void(std::int64_t bytesCopied)>;

Result<FilesItemStatus> lstatItem(const std::filesystem::path& url);
FilesItemStatus statusFromStatx(const struct statx& sx);
Result<FilesItemStatus> fstatItem(int fd, const std::filesystem::path& url);
// Identity without continuity: device, inode and birth time of the item itself, the volume's UUID when it has one.
Result<FilesIdentity> currentIdentity(const std::filesystem::path& url);
FilesIdentity identityOf(const FilesItemStatus& status, const std::filesystem::path& url);
// Linux file systems keep no document identifiers or added times: always none.
std::optional<FilesIdentity::Continuity> readContinuity(const std::filesystem::path& url, std::uint64_t inode);

// The entry names of a folder but "." and "..", in the order the file system gives them; or the errno.
Result<std::vector<std::string>, int> folderEntryNames(const std::filesystem::path& folder);

// Never replaces an existing item: EEXIST (with the destination's path) when `to` is taken, EXDEV across file systems.
Status renameExclusive(const std::filesystem::path& from, const std::filesystem::path& to);

// renameExclusive, then an fsync of the folders on both sides, so that the new name is on disk before a
// record that names it is advanced or removed.
Status renameExclusiveDurably(const std::filesystem::path& from, const std::filesystem::path& to);
// fsync of the folder that holds each item (one call when they share it).
Status syncParentFolders(const std::filesystem::path& a, const std::filesystem::path& b);

// For the crash tests: told after each exclusive rename ("rename"), each item a tree removal removed
// ("remove") and each chunk or item a tree copy wrote ("copy"), on the thread that did it.
using FilesStepObserver = std::function<void(std::string_view step)>;
void setFilesStepObserver(FilesStepObserver observer);
// For the tests that hold the main thread to no file-system call: told of each status read of an item by
// path (lstatItem), on the thread that read it. A plain function, so setting it races with no reader.
using FilesStatusReadObserver = void (*)(const std::filesystem::path& url);
void setFilesStatusReadObserver(FilesStatusReadObserver observer);

// What a destination volume keeps of an item's metadata. The default keeps everything.
struct FilesVolumeCapabilities {
    bool extendedAttributes { true };
    bool accessControlLists { true };
    bool modes { true };
    bool owners { true };
    // security.capability: kept only where the volume holds it and this process may set it.
    bool fileCapabilities { true };
    // Why file capabilities are not kept: this process lacks the privilege (else the volume refuses them).
    bool fileCapabilitiesNeedPrivilege { false };

    bool operator==(const FilesVolumeCapabilities&) const = default;
};

// Learns what the volume holding `folder` keeps from a probe file created and removed in `folder`; the answer is
// kept for that volume (by mount, file system type and this process's user) and not probed again.
Result<FilesVolumeCapabilities> destinationCapabilities(const std::filesystem::path& folder);

// What a copy left behind of its source's metadata because the destination does not keep it.
struct FilesMetadataLeft {
    bool extendedAttributes { false };
    bool accessControlLists { false };
    bool modes { false };
    bool owners { false };
    bool fileCapabilities { false };

    bool operator==(const FilesMetadataLeft&) const = default;
};
// One line for the operation's details ("Extended attributes weren't kept: the destination doesn't support
// them."), or none when everything was kept.
std::optional<std::string> metadataNotKeptLine(const FilesMetadataLeft& left, const FilesVolumeCapabilities& keeps);

// Copies a whole tree to a destination that must not exist: data, modes (set-id and sticky bits too),
// owner where permitted, times, user extended attributes, file capabilities and POSIX access and default ACLs,
// each only where `keeps` says the destination holds it (what is left is told in `left`). Symbolic links are
// copied as links and never followed; every item is reached from its folder's descriptor, so depth is not
// bounded by PATH_MAX. Progress gets the bytes copied so far; cancellation ends the copy with the cancelled error
// at the next chunk or item, whatever the copy managed.
Status copyItemTree(const std::filesystem::path& source, const std::filesystem::path& destination,
                    const FilesCancellation& cancellation, const FilesProgress& progress,
                    const FilesVolumeCapabilities& keeps = {}, FilesMetadataLeft* left = nullptr);

// Flushes the file system that holds the item, so what was written to it survives a power loss.
Status flushFileSystem(const std::filesystem::path& url);

// Whether this process can remove every item of the tree, and the tree lies on one file system (a mount point
// inside it is refused): checked before any part of a source is removed. Fails with EACCES or EBUSY.
Status checkRemovableTree(const std::filesystem::path& url);
// Removes a tree depth first without entering another file system; the first failure ends it.
Status removeTree(const std::filesystem::path& url);

// Removes a staging folder only while it is still the folder that was created; ignores every error.
void removeStagingContainer(const std::optional<FilesIdentity>& expected, const std::filesystem::path& url);

// The folder standardised with its symbolic links resolved, refusing a non-folder and a folder inside the source.
Result<std::filesystem::path> validateDestination(const std::filesystem::path& folder,
                                                  const std::filesystem::path& source);
Status validateFileName(const std::string& name);
// The url itself when free, else "<base> 2.<ext>", "<base> 3.<ext>", …, the base shortened at a character
// boundary where the numbered name would pass the folder's name limit.
std::filesystem::path keepBothURL(const std::filesystem::path& url);
bool canReplaceDestination(const std::filesystem::path& url);
// True when `url` is the item itself or one of the folders above it, symbolic links resolved.
bool isItemOrAncestor(const std::filesystem::path& url, const std::filesystem::path& item);
inline constexpr const char* filesReplaceHoldsSourceMessage =
    "This destination holds the item being transferred, so it cannot be replaced. Choose another folder or name.";

// Two different names equal under Unicode case folding ("É" and "é"); bytes that are not UTF-8 compare exactly.
bool isCaseOnlyChange(const std::string& from, const std::string& to);

// The last path component, or a folder's own name when the path ends in a slash.
std::string lastPathComponent(const std::filesystem::path& url);

}
