#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/PlistValue.hpp"

struct sqlite3;

namespace tarnwick {

// When a file was last changed, as its status tells: two reads that see the same stamps saw the same data.
struct SQLiteChangeStamp {
    struct File {
        std::int64_t seconds { 0 };
        std::int64_t nanoseconds { 0 };
        std::int64_t size { 0 };
        bool operator==(const File&) const = default;
    };
    File database;
    std::optional<File> wal;
    // The write-ahead log's checkpoint sequence and salts: file times are coarser than writes, and a log
    // started over after a checkpoint can come back to the same size, but then with new salts.
    std::optional<std::array<std::uint8_t, 12>> walHeader;
    bool operator==(const SQLiteChangeStamp&) const = default;
};

// How far the reading has come: every record up to `rowID` has been read.
struct NotificationDatabaseCursor {
    std::int64_t rowID { 0 };
    std::int64_t observedMaximumRowID { 0 };
    std::optional<SQLiteChangeStamp> stamp;
    bool operator==(const NotificationDatabaseCursor&) const = default;
};

struct NotificationDatabaseRecord {
    std::int64_t rowID { 0 };
    std::string identifier;
    std::string bundleIdentifier;
    std::string title;
    std::string body;
    Date deliveredAt;
    bool shouldPresentAlert { false };
    bool operator==(const NotificationDatabaseRecord&) const = default;
};

// One read of the notification database: the recent history, what came since the cursor, or why nothing.
struct NotificationDatabasePoll {
    enum class Kind { failed, baseline, notifications, inaccessible };
    Kind kind { Kind::inaccessible };
    std::string message;
    NotificationDatabaseCursor cursor;
    std::vector<NotificationDatabaseRecord> records;

    static NotificationDatabasePoll failed(std::string m) { return { Kind::failed, std::move(m), {}, {} }; }
    static NotificationDatabasePoll inaccessible() { return { Kind::inaccessible, {}, {}, {} }; }
    static NotificationDatabasePoll baseline(NotificationDatabaseCursor c, std::vector<NotificationDatabaseRecord> r) {
        return { Kind::baseline, {}, std::move(c), std::move(r) };
    }
    static NotificationDatabasePoll notifications(NotificationDatabaseCursor c, std::vector<NotificationDatabaseRecord> r) {
        return { Kind::notifications, {}, std::move(c), std::move(r) };
    }
};

struct DecodedNotificationRecord {
    std::string identifier;
    std::string title;
    std::string body;
    bool shouldPresentAlert { false };
    bool operator==(const DecodedNotificationRecord&) const = default;
};

// Reads of the notification daemon's database: read-only, a connection of their own per call, no state kept
// between calls, any thread.
const std::filesystem::path& defaultNotificationDatabasePath();
NotificationDatabasePoll readNotificationDatabase(const std::optional<NotificationDatabaseCursor>& cursor,
                                                  const std::optional<std::filesystem::path>& databasePath);
NotificationDatabasePoll pollNotificationDatabase(const std::optional<NotificationDatabaseCursor>& cursor,
                                                  const std::filesystem::path& path,
                                                  const std::optional<SQLiteChangeStamp>& stamp);
std::optional<SQLiteChangeStamp> notificationDatabaseStamp(const std::filesystem::path& path);
std::optional<std::int64_t> maxNotificationRecordID(sqlite3* database);
std::vector<NotificationDatabaseRecord> readNotificationHistoryWindow(sqlite3* database);
// `table` is one of this reader's constants, never outside input.
bool sqliteTableHasColumn(std::string_view column, std::string_view table, sqlite3* database);
NotificationDatabasePoll notificationDatabaseFailure(sqlite3* database);
std::optional<DecodedNotificationRecord> decodeNotificationRecord(const Bytes& data, bool presented);
bool notificationRecordPresentsAlert(const PlistValue::Dictionary& request, bool presented);
std::optional<std::int64_t> plistInteger(const PlistValue* value);
std::string collapseWhitespace(const std::optional<std::string_view>& text);

}
