#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Result.hpp"
#include "Platform/FileProviderDomains.hpp"

// The entry points a file manager collection's extension offers its host (the Sim host in tests, the FUSE host
// on the desktop): lookups, fetches, creations, modifications, deletions and enumerations. Every asynchronous
// call hands back a progress that cancels it and calls its completion exactly once, on a thread of the
// extension's choosing.
namespace tarnwick::platform {

inline constexpr const char* fileProviderTrashContainer = "NSFileProviderTrashContainerItemIdentifier";

// The domain's error codes the extension reports.
namespace fileProviderError {
inline constexpr long pageExpired = -1002;  // also a sync anchor that expired
inline constexpr long noSuchItem = -1005;
inline constexpr long deletionRejected = -1006;
inline constexpr long cannotSynchronize = -2005;
inline constexpr long versionNoLongerAvailable = -2009;
}
// The codes of the Cocoa domain the extension reports.
inline constexpr long cocoaFileWriteNoPermission = 513;
inline constexpr long cocoaUserCancelled = 3072;

// The pages a host starts an enumeration with; never decoded by the extension.
inline const Bytes& fileProviderInitialPageSortedByName() {
    static const Bytes page { 'N', 'A', 'M', 'E' };
    return page;
}
inline const Bytes& fileProviderInitialPageSortedByDate() {
    static const Bytes page { 'D', 'A', 'T', 'E' };
    return page;
}

struct FileProviderItemVersion {
    Bytes content;
    Bytes metadata;
    bool operator==(const FileProviderItemVersion&) const = default;
};

namespace fileProviderCapability {
inline constexpr std::uint32_t reading = 1;
inline constexpr std::uint32_t addingSubItems = 2;
}

struct FileProviderItem {
    std::string identifier;
    std::string parentIdentifier;
    std::string filename;
    std::string contentType;  // a uniform type identifier
    std::uint32_t capabilities { 0 };
    FileProviderItemVersion version;
    bool operator==(const FileProviderItem&) const = default;
};

// What a host hands over for a creation or a modification.
struct FileProviderItemTemplate {
    std::string identifier;
    std::string parentIdentifier;
    std::string filename;
    std::optional<std::string> contentType;
};

namespace fileProviderField {
inline constexpr std::uint32_t contents = 1;
inline constexpr std::uint32_t filename = 2;
inline constexpr std::uint32_t parentIdentifier = 4;
inline constexpr std::uint32_t contentModificationDate = 8;
inline constexpr std::uint32_t tags = 16;
inline constexpr std::uint32_t extendedAttributes = 32;
}
namespace fileProviderCreateOption {
inline constexpr std::uint32_t mayAlreadyExist = 1;
}

// One unit of work; cancelling runs the handler once, outside the progress's lock.
class FileProviderProgress {
public:
    void cancel() {
        std::function<void()> handler;
        {
            std::lock_guard hold(m_lock);
            if (m_cancelled) return;
            m_cancelled = true;
            handler = m_handler;
        }
        if (handler) handler();
    }
    bool isCancelled() const {
        std::lock_guard hold(m_lock);
        return m_cancelled;
    }
    // An empty handler clears it.
    void setCancellationHandler(std::function<void()> handler) {
        std::lock_guard hold(m_lock);
        m_handler = std::move(handler);
    }
    std::int64_t completedUnitCount() const {
        std::lock_guard hold(m_lock);
        return m_completed;
    }
    void setCompletedUnitCount(std::int64_t count) {
        std::lock_guard hold(m_lock);
        m_completed = count;
    }
    const std::int64_t totalUnitCount { 1 };

private:
    mutable std::mutex m_lock;
    bool m_cancelled { false };
    std::int64_t m_completed { 0 };
    std::function<void()> m_handler;
};

struct FileProviderPage {
    std::vector<FileProviderItem> items;
    std::optional<Bytes> nextPage;  // none: the listing is complete
};

struct FileProviderChanges {
    std::vector<std::string> deletedIdentifiers;
    std::vector<FileProviderItem> updatedItems;
    Bytes anchor;
    bool moreComing { false };
};

class FileProviderEnumerator {
public:
    virtual ~FileProviderEnumerator() = default;
    virtual void invalidate() = 0;
    virtual std::shared_ptr<FileProviderProgress> enumerateItems(Bytes page,
                                                                 std::function<void(Result<FileProviderPage>)> done) = 0;
    virtual std::shared_ptr<FileProviderProgress> enumerateChanges(Bytes anchor,
                                                                   std::function<void(Result<FileProviderChanges>)> done) = 0;
    // None when the collection cannot be read.
    virtual std::shared_ptr<FileProviderProgress> currentSyncAnchor(std::function<void(std::optional<Bytes>)> done) = 0;
};

struct FileProviderFetched {
    std::filesystem::path file;  // the host owns it from here
    FileProviderItem item;
};
struct FileProviderCreated {
    std::optional<FileProviderItem> item;
    std::uint32_t stillPendingFields { 0 };
    bool shouldFetchContent { false };
};
struct FileProviderModified {
    FileProviderItem item;
    std::uint32_t stillPendingFields { 0 };
    bool shouldFetchContent { false };
};

class FileProviderExtension {
public:
    virtual ~FileProviderExtension() = default;
    virtual void invalidate() = 0;
    // Synchronous: the enumerator of a container.
    virtual Result<std::shared_ptr<FileProviderEnumerator>> enumerator(const std::string& container) = 0;
    virtual std::shared_ptr<FileProviderProgress> item(const std::string& identifier,
                                                       std::function<void(Result<FileProviderItem>)> done) = 0;
    virtual std::shared_ptr<FileProviderProgress> fetchContents(const std::string& identifier,
                                                                std::optional<FileProviderItemVersion> version,
                                                                std::function<void(Result<FileProviderFetched>)> done) = 0;
    virtual std::shared_ptr<FileProviderProgress> createItem(FileProviderItemTemplate itemTemplate, std::uint32_t fields,
                                                             std::optional<std::filesystem::path> contents,
                                                             std::uint32_t options,
                                                             std::function<void(Result<FileProviderCreated>)> done) = 0;
    virtual std::shared_ptr<FileProviderProgress> modifyItem(FileProviderItemTemplate itemTemplate,
                                                             FileProviderItemVersion baseVersion, std::uint32_t changedFields,
                                                             std::optional<std::filesystem::path> contents,
                                                             std::function<void(Result<FileProviderModified>)> done) = 0;
    virtual std::shared_ptr<FileProviderProgress> deleteItem(const std::string& identifier,
                                                             std::function<void(Status)> done) = 0;
};

}
