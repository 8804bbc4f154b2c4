#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Result.hpp"
#include "Tarnwick/Files/FilesTrayEntry.hpp"

namespace tarnwick::platform {
class FileCoordinator;
}

namespace tarnwick {

class FilesCancellation;

constexpr const char* filesCatalogFormatMessage = "The saved Files tray format is unsupported or contains duplicate IDs.";
constexpr const char* filesRecoveredTrayNotice =
    "Recovered the last good Files tray. The most recent catalog could not be read.";

// The saved tray document ("tray.json" and its last-good copy).
struct FilesCatalog {
    std::int64_t version { 1 };
    std::vector<FilesTrayEntry> entries;
};

struct FilesCatalogLoad {
    std::vector<FilesTrayEntry> entries;
    std::optional<std::string> notice;
};

// Reads and validates a saved catalog: version 1 with distinct entry ids.
Result<FilesCatalog> decodeCatalog(const std::filesystem::path& url);
std::string encodeCatalog(const FilesCatalog& catalog);

struct FilesFolderListing {
    // An entry's identity across listings: the same URL and the same item.
    struct Key {
        std::filesystem::path url;
        FilesIdentity identity;
        bool operator==(const Key& o) const { return url == o.url && identity.isSameItem(o.identity); }
        std::size_t hash() const;
    };

    std::vector<FilesTrayEntry> entries;
    std::int64_t unreadableCount { 0 };
};

// The error a cancelled task ends with.
Error filesCancellationError();

// One shallow listing in Finder-like order (case ignored, digit runs by value), hidden items left out.
// `isCancelled` is asked before the folder is read and before every item.
Result<FilesFolderListing> listFolderContents(const std::filesystem::path& folder,
                                              const std::function<bool()>& isCancelled = {});

// A bookmark of a tray entry for an alias file, only while the entry still names the recorded item.
Result<Bytes> makeAliasBookmark(const FilesTrayEntry& entry);

// The state of one preview preparation attempt, shared with the job that may cancel it.
class FilesPreviewPreparation {
public:
    struct FixtureHooks {
        bool treatsLocalFileAsCloud { false };
        std::function<Status(const std::filesystem::path& url, FilesPreviewPreparation& preparation)> afterCoordinatedRead;
        // Told whether the attempt was permitted, once that is read and before the attempt acts on it.
        std::function<void(bool permitted)> afterPermissionCheck;
    };

    std::mutex lock;
    bool isCancelled { false };                                    // under lock
    std::shared_ptr<platform::FileCoordinator> coordinator;        // under lock
    std::optional<FilesTrayEntry> verifiedHydration;               // under lock
    FixtureHooks fixtureHooks;
    bool permitsExplicitPreview { false };                         // under lock

    // One attempt, off the main thread: the entry re-read from its bookmark, a cloud file downloaded by a
    // coordinated read and proven to be the same item. Fails with the cancellation error once `isCancelled`.
    Result<FilesTrayEntry> prepare(const FilesTrayEntry& entry);
    // Without an explicit caller only an available file may be prepared; anything else is skipped.
    Status skipUnlessPermitted(const FilesTrayEntry& entry);
};

// Thrown when an item is left unprepared for a thumbnail; callers recognise it by its domain.
struct FilesThumbnailPreparationSkipped {
    enum class Reason { unsupportedItem, unsupportedCloudType, unknownCloudSize, cloudFileTooLarge };
    static constexpr const char* domain = "FilesThumbnailPreparationSkipped";

    Reason reason { Reason::unsupportedItem };
    std::optional<FilesTrayEntry> refreshedEntry;

    bool operator==(const FilesThumbnailPreparationSkipped&) const = default;

    // As an error, carrying the refreshed entry in its stored form, and back.
    Error error() const;
    static bool is(const Error& e) { return e.domain == domain; }
    static std::optional<FilesThumbnailPreparationSkipped> from(const Error& e);
};

// Holds a cloud file open for the length of its download and proves that what arrived is the same item.
class FilesPreviewHydrationIdentityGuard {
public:
    static Result<std::unique_ptr<FilesPreviewHydrationIdentityGuard>> make(const FilesTrayEntry& entry);
    ~FilesPreviewHydrationIdentityGuard();
    FilesPreviewHydrationIdentityGuard(const FilesPreviewHydrationIdentityGuard&) = delete;
    FilesPreviewHydrationIdentityGuard& operator=(const FilesPreviewHydrationIdentityGuard&) = delete;

    Status verify(const FilesTrayEntry& downloaded) const;

    const FilesTrayEntry original;
    const int descriptor;

private:
    FilesPreviewHydrationIdentityGuard(FilesTrayEntry original, int descriptor)
        : original(std::move(original)), descriptor(descriptor) {}
};

// The identity with its birth time rounded through a date value (seconds since 2001 as a double).
std::optional<FilesIdentity> identityAtDatePrecision(const FilesIdentity& identity);

}

template <> struct std::hash<tarnwick::FilesFolderListing::Key> {
    std::size_t operator()(const tarnwick::FilesFolderListing::Key& k) const noexcept { return k.hash(); }
};
