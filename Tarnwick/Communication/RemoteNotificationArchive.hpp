#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/KeyedArchive.hpp"

namespace tarnwick {

// A file's modification time and size: an archive whose signature did not change is not read again.
struct RemoteNotificationArchiveSignature {
    double modifiedAt { 0 };  // seconds since 1970
    std::int64_t fileSize { 0 };
    bool operator==(const RemoteNotificationArchiveSignature&) const = default;
};

// One notification of a mirrored phone's archive.
struct RemoteNotificationArchiveRecord {
    std::string identifier;
    std::string bundleIdentifier;
    std::string title;
    std::string body;
    Date deliveredAt;
    bool shouldPresentAlert { true };
    std::uint64_t versionFingerprint { 0 };

    // The bundle, the identifier and the bit pattern of the delivery time: one notification across reads.
    std::string identityKey() const;
    // A positive row identifier made of the identity key.
    std::int64_t rowID() const;
    bool operator==(const RemoteNotificationArchiveRecord&) const = default;
};

enum class RemoteNotificationArchiveChangeKind { delivery, revision };

struct RemoteNotificationArchiveChange {
    RemoteNotificationArchiveRecord record;
    RemoteNotificationArchiveChangeKind kind { RemoteNotificationArchiveChangeKind::delivery };
    bool operator==(const RemoteNotificationArchiveChange&) const = default;
};

// What the caller keeps between reads.
struct RemoteNotificationArchiveCursor {
    std::map<std::string, Date> seenNotificationDates;
    std::map<std::string, std::uint64_t> seenNotificationVersions;
    std::map<std::string, std::string> catalog;
    std::map<std::string, std::filesystem::path> archiveURLs;
    std::map<std::string, std::filesystem::path> pendingArchiveURLs;
    std::map<std::string, RemoteNotificationArchiveSignature> archiveSignatures;
    std::optional<RemoteNotificationArchiveSignature> librarySignature;
    Date lastDiscoveryAt { Date::distantPast() };
    Date lastIdentityPruneAt { Date::distantPast() };
    bool operator==(const RemoteNotificationArchiveCursor&) const = default;
};

struct RemoteNotificationArchivePoll {
    enum class Kind { failed, baseline, notifications, unavailable, inaccessible };
    Kind kind { Kind::unavailable };
    std::string message;
    RemoteNotificationArchiveCursor cursor;
    std::vector<RemoteNotificationArchiveRecord> records;  // baseline
    std::vector<RemoteNotificationArchiveChange> changes;  // notifications
};

// The status of a file without following a link: the error number, else 0 and, for a regular file, its signature.
struct RemoteNotificationArchiveFileStatus {
    int error { 0 };
    std::optional<RemoteNotificationArchiveSignature> signature;
};

inline constexpr const char* kRemoteNotificationCatalogReadFailure = "Couldn\u2019t read the phone mirroring catalog.";
inline constexpr const char* kRemoteNotificationCatalogDecodeFailure = "Couldn\u2019t decode the phone mirroring catalog.";

// Reads of the mirrored phone's notification archive: files only, blocking, no state beyond the cursor.
const std::filesystem::path& remoteNotificationArchiveRoot();
RemoteNotificationArchivePoll pollNotificationArchive(const std::optional<RemoteNotificationArchiveCursor>& cursor,
                                                      Date now, const std::optional<std::filesystem::path>& root = std::nullopt);
RemoteNotificationArchiveFileStatus archiveFileSignature(const std::filesystem::path& location);
std::optional<std::map<std::string, std::string>> readArchiveCatalog(const std::filesystem::path& location);
std::optional<std::vector<RemoteNotificationArchiveRecord>> readDeliveredNotifications(const std::filesystem::path& location,
                                                                                       const std::string& bundleIdentifier);
std::optional<RemoteNotificationArchiveRecord> decodeArchivedNotification(const ArchivedValue::Dictionary& dictionary,
                                                                          const std::string& bundleIdentifier);

}
