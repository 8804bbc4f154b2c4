#include "Tarnwick/Communication/RemoteNotificationArchive.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Apps/Fnv1a.hpp"
#include "Tarnwick/Communication/NotificationDatabaseReader.hpp"

namespace tarnwick {

namespace {

constexpr double kArchiveDiscoveryInterval = 10;
constexpr double kArchiveIdlePruneInterval = 3600;
constexpr double kArchiveIdentityLifetime = 604800;
constexpr std::uint64_t kArchiveReadLimit = 64ull << 20;

std::string deliveryBitPattern(Date deliveredAt) {
    return std::to_string(std::bit_cast<std::uint64_t>(deliveredAt.timeIntervalSinceReferenceDate()));
}

std::string archivedText(const ArchivedValue::Dictionary& dictionary, const char* key) {
    const auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.string()) return {};
    return collapseWhitespace(std::string_view(*it->second.string()));
}

// A stored number as the platform bridges it: Booleans, integers and reals alike.
std::optional<double> archivedNumber(const ArchivedValue::Dictionary& dictionary, const char* key) {
    const auto it = dictionary.find(key);
    if (it == dictionary.end()) return std::nullopt;
    if (const bool* b = it->second.boolean()) return *b ? 1.0 : 0.0;
    if (const PlistInteger* i = it->second.integer()) return i->toDouble();
    if (const double* r = it->second.real()) return *r;
    return std::nullopt;
}

std::optional<std::int64_t> archivedInteger(const ArchivedValue::Dictionary& dictionary, const char* key) {
    const auto it = dictionary.find(key);
    if (it == dictionary.end()) return std::nullopt;
    if (const PlistInteger* i = it->second.integer()) return i->bits;
    const auto number = archivedNumber(dictionary, key);
    if (!number) return std::nullopt;
    // Out-of-range reals saturate instead of being undefined.
    if (std::isnan(*number)) return 0;
    if (*number >= 9.2233720368547758e18) return INT64_MAX;
    if (*number <= -9.2233720368547758e18) return INT64_MIN;
    return std::int64_t(*number);
}

std::filesystem::path archiveLocation(const std::filesystem::path& root, const std::string& folder) {
    return root / folder / "DeliveredNotifications.plist";
}

bool fileExistsFollowingLinks(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

RemoteNotificationArchivePoll archivePollOf(RemoteNotificationArchivePoll::Kind kind, std::string message = {}) {
    RemoteNotificationArchivePoll poll;
    poll.kind = kind;
    poll.message = std::move(message);
    return poll;
}

}

std::string RemoteNotificationArchiveRecord::identityKey() const {
    return bundleIdentifier + "|" + identifier + "|" + deliveryBitPattern(deliveredAt);
}

std::int64_t RemoteNotificationArchiveRecord::rowID() const {
    const std::uint64_t hash = fnv1a64(identityKey()) & 0x7fffffffffffffffull;
    return hash == 0 ? 1 : std::int64_t(hash);
}

const std::filesystem::path& remoteNotificationArchiveRoot() {
    static const std::filesystem::path root = Paths::home() / "Library" / "Group Containers"
        / "group.com.apple.UserNotifications" / "Library" / "UserNotifications" / "Remote" / "default";
    return root;
}

RemoteNotificationArchiveFileStatus archiveFileSignature(const std::filesystem::path& location) {
    struct stat status {};
    if (::lstat(location.c_str(), &status) != 0) return { errno, std::nullopt };
    if (!S_ISREG(status.st_mode)) return { 0, std::nullopt };
    return { 0, RemoteNotificationArchiveSignature { double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9,
                                                     std::int64_t(status.st_size) } };
}

std::optional<std::map<std::string, std::string>> readArchiveCatalog(const std::filesystem::path& location) {
    const auto data = files::readFile(location, kArchiveReadLimit);
    if (!data) return std::nullopt;
    const KeyedArchive::Options secure { std::set { ArchivedValue::Kind::dictionary, ArchivedValue::Kind::string } };
    const auto root = KeyedArchive::decodeRoot(*data, secure);
    if (!root || !*root || !(*root)->dictionary()) return std::nullopt;
    std::map<std::string, std::string> catalog;
    for (const auto& [bundle, folder] : *(*root)->dictionary()) {
        if (!folder.string()) return std::nullopt;
        // A folder must be a UUID, so a catalog entry can never lead outside the archive root.
        if (!bundle.empty() && Uuid::parse(*folder.string())) catalog.emplace(bundle, *folder.string());
    }
    return catalog;
}

std::optional<std::vector<RemoteNotificationArchiveRecord>> readDeliveredNotifications(const std::filesystem::path& location,
                                                                                       const std::string& bundleIdentifier) {
    const auto data = files::readFile(location, kArchiveReadLimit);
    if (!data) return std::nullopt;
    const auto root = KeyedArchive::decodeRoot(*data);
    if (!root) return std::nullopt;
    std::vector<RemoteNotificationArchiveRecord> records;
    if (!*root) return records;
    const auto* entries = (*root)->array();
    if (!entries) return std::nullopt;
    for (const auto& entry : *entries)
        if (!entry.dictionary()) return std::nullopt;
    for (const auto& entry : *entries)
        if (auto record = decodeArchivedNotification(*entry.dictionary(), bundleIdentifier)) records.push_back(std::move(*record));
    return records;
}

std::optional<RemoteNotificationArchiveRecord> decodeArchivedNotification(const ArchivedValue::Dictionary& dictionary,
                                                                          const std::string& bundleIdentifier) {
    const auto created = dictionary.find("AppNotificationCreationDate");
    if (created == dictionary.end() || !created->second.date()) return std::nullopt;
    RemoteNotificationArchiveRecord record;
    record.bundleIdentifier = bundleIdentifier;
    record.deliveredAt = *created->second.date();
    record.identifier = archivedText(dictionary, "AppNotificationIdentifier");
    record.title = archivedText(dictionary, "AppNotificationTitle");
    if (record.title.empty()) record.title = archivedText(dictionary, "Header");
    if (record.title.empty()) record.title = "New notification";

    std::vector<std::string> parts;
    for (const char* key : { "AppNotificationSubtitle", "AppNotificationMessage", "Footer" }) {
        std::string part = archivedText(dictionary, key);
        if (part.empty() || part == record.title || std::find(parts.begin(), parts.end(), part) != parts.end()) continue;
        parts.push_back(std::move(part));
    }
    for (std::size_t i = 0; i < parts.size(); ++i) record.body += (i ? " \u2014 " : "") + parts[i];

    if (record.identifier.empty())
        record.identifier = "iphone." + std::to_string(fnv1a64(bundleIdentifier + "|" + deliveryBitPattern(record.deliveredAt)));
    const auto alert = archivedNumber(dictionary, "ShouldPresentAlert");
    record.shouldPresentAlert = alert ? *alert != 0 : true;
    const auto revision = archivedInteger(dictionary, "RevisionNumber");
    const std::string revisionText = revision ? std::to_string(*revision) : "no-revision";
    record.versionFingerprint = fnv1a64(revisionText + "|" + record.title + "|" + record.body + "|"
                                        + (record.shouldPresentAlert ? "alert" : "silent"));
    return record;
}

RemoteNotificationArchivePoll pollNotificationArchive(const std::optional<RemoteNotificationArchiveCursor>& given, Date now,
                                                      const std::optional<std::filesystem::path>& rootGiven) {
    using Kind = RemoteNotificationArchivePoll::Kind;
    const std::filesystem::path root = rootGiven ? *rootGiven : remoteNotificationArchiveRoot();
    const std::filesystem::path catalogPath = root / "Library.plist";
    const auto catalogStatus = archiveFileSignature(catalogPath);
    if (catalogStatus.error == ENOENT) return archivePollOf(Kind::unavailable);
    if (catalogStatus.error == EPERM || catalogStatus.error == EACCES) return archivePollOf(Kind::inaccessible);
    if (catalogStatus.error != 0) return archivePollOf(Kind::failed, kRemoteNotificationCatalogReadFailure);
    if (!catalogStatus.signature) return archivePollOf(Kind::inaccessible);

    RemoteNotificationArchiveCursor cursor = given.value_or(RemoteNotificationArchiveCursor {});
    if (cursor.librarySignature != catalogStatus.signature) {
        auto catalog = readArchiveCatalog(catalogPath);
        if (!catalog) {
            if (::access(catalogPath.c_str(), R_OK) == 0) return archivePollOf(Kind::failed, kRemoteNotificationCatalogDecodeFailure);
            return archivePollOf(Kind::inaccessible);
        }
        cursor.catalog = std::move(*catalog);
        cursor.librarySignature = catalogStatus.signature;
        std::erase_if(cursor.archiveURLs, [&](const auto& entry) { return !cursor.catalog.contains(entry.first); });
        std::erase_if(cursor.archiveSignatures, [&](const auto& entry) { return !cursor.catalog.contains(entry.first); });
        for (auto& [bundle, location] : cursor.archiveURLs) {
            auto current = archiveLocation(root, cursor.catalog.at(bundle));
            if (current != location) {
                location = std::move(current);
                cursor.archiveSignatures.erase(bundle);
            }
        }
        cursor.pendingArchiveURLs.clear();
        for (const auto& [bundle, folder] : cursor.catalog)
            if (!cursor.archiveURLs.contains(bundle)) cursor.pendingArchiveURLs.emplace(bundle, archiveLocation(root, folder));
        cursor.lastDiscoveryAt = Date::distantPast();
    }

    if (now.timeIntervalSince(cursor.lastDiscoveryAt) >= kArchiveDiscoveryInterval) {
        for (auto it = cursor.pendingArchiveURLs.begin(); it != cursor.pendingArchiveURLs.end();) {
            if (!fileExistsFollowingLinks(it->second)) {
                ++it;
                continue;
            }
            cursor.archiveURLs.insert_or_assign(it->first, it->second);
            cursor.archiveSignatures.erase(it->first);
            it = cursor.pendingArchiveURLs.erase(it);
        }
        cursor.lastDiscoveryAt = now;
    }

    std::vector<RemoteNotificationArchiveRecord> collected;
    for (const auto& [bundle, location] : cursor.archiveURLs) {
        const auto status = archiveFileSignature(location);
        if (!status.signature) {
            cursor.archiveSignatures.erase(bundle);
            continue;
        }
        const auto stored = cursor.archiveSignatures.find(bundle);
        if (stored != cursor.archiveSignatures.end() && stored->second == *status.signature) continue;
        auto records = readDeliveredNotifications(location, bundle);
        if (!records) continue;
        cursor.archiveSignatures.insert_or_assign(bundle, *status.signature);
        std::move(records->begin(), records->end(), std::back_inserter(collected));
    }

    const auto remember = [&](const RemoteNotificationArchiveRecord& record) {
        const std::string key = record.identityKey();
        cursor.seenNotificationDates.insert_or_assign(key, record.deliveredAt);
        cursor.seenNotificationVersions.insert_or_assign(key, record.versionFingerprint);
    };

    if (!given) {
        for (const auto& record : collected) remember(record);
        std::stable_sort(collected.begin(), collected.end(),
                         [](const auto& a, const auto& b) { return a.deliveredAt > b.deliveredAt; });
        RemoteNotificationArchivePoll poll = archivePollOf(Kind::baseline);
        poll.cursor = std::move(cursor);
        poll.records = std::move(collected);
        return poll;
    }

    std::vector<RemoteNotificationArchiveChange> changes;
    for (const auto& record : collected) {
        const auto seen = cursor.seenNotificationVersions.find(record.identityKey());
        if (seen == cursor.seenNotificationVersions.end())
            changes.push_back({ record, RemoteNotificationArchiveChangeKind::delivery });
        else if (seen->second != record.versionFingerprint)
            changes.push_back({ record, RemoteNotificationArchiveChangeKind::revision });
        remember(record);
    }

    if (!collected.empty() || now.timeIntervalSince(cursor.lastIdentityPruneAt) >= kArchiveIdlePruneInterval) {
        const Date oldest = now.addingTimeInterval(-kArchiveIdentityLifetime);
        std::erase_if(cursor.seenNotificationDates, [&](const auto& entry) { return entry.second < oldest; });
        std::erase_if(cursor.seenNotificationVersions,
                      [&](const auto& entry) { return !cursor.seenNotificationDates.contains(entry.first); });
        cursor.lastIdentityPruneAt = now;
    }

    std::stable_sort(changes.begin(), changes.end(),
                     [](const auto& a, const auto& b) { return a.record.deliveredAt < b.record.deliveredAt; });
    RemoteNotificationArchivePoll poll = archivePollOf(Kind::notifications);
    poll.cursor = std::move(cursor);
    poll.changes = std::move(changes);
    return poll;
}

}
