#include "Tarnwick/Communication/NotificationDatabaseReader.hpp"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "Foundation/Paths.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/Text.hpp"

namespace tarnwick {

namespace {

constexpr int kNotificationReadLimit = 100;
constexpr const char* kIncrementalHead = "SELECT\n    r.rec_id,\n    a.identifier,\n    r.data,\n    r.delivered_date,\n    ";
constexpr const char* kIncrementalTail = "\nFROM record AS r\nJOIN app AS a ON a.app_id = r.app_id\nWHERE r.delivered_date IS NOT NULL\n"
                                         "  AND r.rec_id > ?\n  AND r.rec_id <= ?\nORDER BY r.rec_id ASC\nLIMIT ";

std::optional<SQLiteChangeStamp::File> fileStamp(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return SQLiteChangeStamp::File { std::int64_t(status.st_mtim.tv_sec), std::int64_t(status.st_mtim.tv_nsec),
                                     std::int64_t(status.st_size) };
}

std::optional<std::array<std::uint8_t, 12>> walHeaderStamp(const std::filesystem::path& wal) {
    const int fd = ::open(wal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::array<std::uint8_t, 12> header {};
    const ssize_t got = ::pread(fd, header.data(), header.size(), 12);
    ::close(fd);
    if (got != ssize_t(header.size())) return std::nullopt;
    return header;
}

std::optional<std::string> columnText(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return std::string(text ? text : "", std::size_t(sqlite3_column_bytes(statement, column)));
}

std::optional<Bytes> columnBlob(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return Bytes(bytes, bytes + size);
}

// One row of either query as a record; none when the row is to be skipped.
std::optional<NotificationDatabaseRecord> recordFromRow(sqlite3_stmt* statement, bool presented) {
    const std::int64_t rowID = sqlite3_column_int64(statement, 0);
    const auto bundle = columnText(statement, 1);
    if (!bundle) return std::nullopt;
    const double delivered = sqlite3_column_double(statement, 3);
    const auto payload = columnBlob(statement, 2);
    if (!payload) return std::nullopt;
    const auto decoded = decodeNotificationRecord(*payload, presented);
    if (!decoded) return std::nullopt;
    return NotificationDatabaseRecord {
        .rowID = rowID,
        .identifier = decoded->identifier.empty() ? "notification." + std::to_string(rowID) : decoded->identifier,
        .bundleIdentifier = *bundle,
        .title = decoded->title,
        .body = decoded->body,
        .deliveredAt = Date::fromTimeIntervalSinceReferenceDate(delivered),
        .shouldPresentAlert = decoded->shouldPresentAlert,
    };
}

std::optional<std::string> plistString(const PlistValue::Dictionary& dictionary, const char* key) {
    const auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.is(PlistValue::Kind::string)) return std::nullopt;
    return *it->second.string();
}

}

const std::filesystem::path& defaultNotificationDatabasePath() {
    static const std::filesystem::path path = Paths::home() / "Library/Group Containers/group.com.apple.usernoted/db2/db";
    return path;
}

std::optional<SQLiteChangeStamp> notificationDatabaseStamp(const std::filesystem::path& path) {
    const auto database = fileStamp(path);
    if (!database) return std::nullopt;
    std::filesystem::path wal = path;
    wal += "-wal";
    const auto walFile = fileStamp(wal);
    return SQLiteChangeStamp { *database, walFile, walFile ? walHeaderStamp(wal) : std::nullopt };
}

NotificationDatabasePoll readNotificationDatabase(const std::optional<NotificationDatabaseCursor>& cursor,
                                                  const std::optional<std::filesystem::path>& databasePath) {
    const std::filesystem::path path = databasePath ? *databasePath : defaultNotificationDatabasePath();
    const auto stamp = notificationDatabaseStamp(path);
    if (stamp && cursor && cursor->stamp && cursor->rowID >= cursor->observedMaximumRowID && *stamp == *cursor->stamp)
        return NotificationDatabasePoll::notifications(*cursor, {});
    return pollNotificationDatabase(cursor, path, stamp);
}

NotificationDatabasePoll pollNotificationDatabase(const std::optional<NotificationDatabaseCursor>& cursor,
                                                  const std::filesystem::path& path,
                                                  const std::optional<SQLiteChangeStamp>& stamp) {
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, 0x10001, nullptr) != SQLITE_OK) {
        sqlite3_close(database);
        return NotificationDatabasePoll::inaccessible();
    }
    struct Closing {
        sqlite3* db;
        ~Closing() { sqlite3_close(db); }
    } closing { database };
    sqlite3_busy_timeout(database, 1000);

    const auto max = maxNotificationRecordID(database);
    if (!max) return notificationDatabaseFailure(database);
    if (!cursor || *max < cursor->rowID)
        return NotificationDatabasePoll::baseline({ *max, *max, stamp }, readNotificationHistoryWindow(database));
    if (*max == cursor->rowID) return NotificationDatabasePoll::notifications({ *max, *max, stamp }, {});

    const std::string sql = std::string(kIncrementalHead) + (sqliteTableHasColumn("presented", "record", database) ? "r.presented" : "1")
        + kIncrementalTail + std::to_string(kNotificationReadLimit);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return notificationDatabaseFailure(database);
    }
    sqlite3_bind_int64(statement, 1, cursor->rowID);
    sqlite3_bind_int64(statement, 2, *max);
    std::vector<NotificationDatabaseRecord> records;
    std::int64_t largest = cursor->rowID;
    int stepped = 0;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        ++stepped;
        largest = std::max(largest, std::int64_t(sqlite3_column_int64(statement, 0)));
        const bool presented = sqlite3_column_type(statement, 4) != SQLITE_NULL && sqlite3_column_int64(statement, 4) != 0;
        if (auto record = recordFromRow(statement, presented)) records.push_back(std::move(*record));
    }
    const bool failed = rc != SQLITE_DONE && rc != SQLITE_OK;
    NotificationDatabasePoll poll;
    if (failed && records.empty()) poll = notificationDatabaseFailure(database);
    else if (failed) poll = NotificationDatabasePoll::notifications({ largest, *max, stamp }, std::move(records));
    else
        poll = NotificationDatabasePoll::notifications({ stepped < kNotificationReadLimit ? *max : largest, *max, stamp },
                                                       std::move(records));
    sqlite3_finalize(statement);
    return poll;
}

std::optional<std::int64_t> maxNotificationRecordID(sqlite3* database) {
    sqlite3_stmt* statement = nullptr;
    std::optional<std::int64_t> max;
    if (sqlite3_prepare_v2(database, "SELECT IFNULL(MAX(rec_id), 0)\nFROM record\nWHERE delivered_date IS NOT NULL", -1,
                           &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        max = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return max;
}

std::vector<NotificationDatabaseRecord> readNotificationHistoryWindow(sqlite3* database) {
    sqlite3_stmt* statement = nullptr;
    std::vector<NotificationDatabaseRecord> records;
    if (sqlite3_prepare_v2(database,
                           "SELECT\n    r.rec_id,\n    a.identifier,\n    r.data,\n    r.delivered_date\nFROM record AS r\n"
                           "JOIN app AS a ON a.app_id = r.app_id\nWHERE r.delivered_date IS NOT NULL\n"
                           "  AND r.delivered_date >= ?\n  AND r.delivered_date <= ?\n"
                           "ORDER BY r.delivered_date DESC, r.rec_id DESC\nLIMIT 250",
                           -1, &statement, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(statement);
        return records;
    }
    const double now = Date::now().timeIntervalSinceReferenceDate();
    sqlite3_bind_double(statement, 1, now - 86400);
    sqlite3_bind_double(statement, 2, now);
    while (sqlite3_step(statement) == SQLITE_ROW)
        if (auto record = recordFromRow(statement, false)) records.push_back(std::move(*record));
    sqlite3_finalize(statement);
    return records;
}

bool sqliteTableHasColumn(std::string_view column, std::string_view table, sqlite3* database) {
    const std::string sql = "PRAGMA table_info(" + std::string(table) + ")";
    sqlite3_stmt* statement = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        while (!found && sqlite3_step(statement) == SQLITE_ROW) found = columnText(statement, 1) == std::string(column);
    }
    sqlite3_finalize(statement);
    return found;
}

NotificationDatabasePoll notificationDatabaseFailure(sqlite3* database) {
    const int code = sqlite3_errcode(database) & 0xFF;
    if (code == SQLITE_AUTH || code == SQLITE_CANTOPEN || code == SQLITE_PERM) return NotificationDatabasePoll::inaccessible();
    const char* text = sqlite3_errmsg(database);
    return NotificationDatabasePoll::failed(text && *text ? text : "Couldn\u2019t read the notification database.");
}

std::optional<DecodedNotificationRecord> decodeNotificationRecord(const Bytes& data, bool presented) {
    const auto parsed = PropertyList::read(data);
    if (!parsed) return std::nullopt;
    const auto* top = parsed->dictionary();
    if (!top) return std::nullopt;
    const auto req = top->find("req");
    if (req == top->end() || !req->second.dictionary()) return std::nullopt;
    const auto& request = *req->second.dictionary();
    const auto stringOf = [&](const char* key) {
        const auto s = plistString(request, key);
        return collapseWhitespace(s ? std::optional<std::string_view>(*s) : std::nullopt);
    };
    DecodedNotificationRecord decoded;
    decoded.identifier = stringOf("iden");
    decoded.title = stringOf("titl");
    const std::string subtitle = stringOf("subt");
    const std::string body = stringOf("body");
    const std::string separator = !subtitle.empty() && !body.empty() ? " \u2014 " : "";
    std::vector<std::string> parts;
    for (const auto* part : { &subtitle, &body })
        if (!part->empty() && *part != decoded.title) parts.push_back(*part);
    for (std::size_t i = 0; i < parts.size(); ++i) decoded.body += (i ? separator : "") + parts[i];
    decoded.shouldPresentAlert = notificationRecordPresentsAlert(request, presented);
    if (decoded.title.empty()) decoded.title = "New notification";
    return decoded;
}

bool notificationRecordPresentsAlert(const PlistValue::Dictionary& request, bool presented) {
    const auto value = [&](const char* key) -> const PlistValue* {
        const auto it = request.find(key);
        return it == request.end() ? nullptr : &it->second;
    };
    const auto itbh = plistInteger(value("itbh"));
    const auto itsp = plistInteger(value("itsp"));
    const auto styl = plistInteger(value("styl"));
    if (itbh == 3) return false;
    if (value("itsp")) return itsp == 0 && (styl == 1 || styl == 2) && (!itbh || *itbh == 0);
    if (value("styl")) return (styl == 1 || styl == 2) && presented;
    return presented;
}

std::optional<std::int64_t> plistInteger(const PlistValue* value) {
    if (!value || !value->isNumber()) return std::nullopt;
    const auto number = value->numberValue();
    if (!number || !std::isfinite(*number) || *number != std::trunc(*number)) return std::nullopt;
    if (*number < -9.2e18 || *number > 9.2e18) return std::nullopt;
    return std::int64_t(*number);
}

std::string collapseWhitespace(const std::optional<std::string_view>& input) {
    if (!input) return {};
    std::string out;
    std::string piece;
    const auto flush = [&] {
        if (piece.empty()) return;
        if (!out.empty()) out += ' ';
        out += piece;
        piece.clear();
    };
    // Splits at every white-space or newline character, ASCII and Unicode alike.
    std::size_t i = 0;
    while (i < input->size()) {
        std::size_t next = i + 1;
        if (static_cast<unsigned char>((*input)[i]) >= 0x80)
            while (next < input->size() && (static_cast<unsigned char>((*input)[next]) & 0xC0) == 0x80) ++next;
        const std::string_view character = input->substr(i, next - i);
        if (text::trimmingWhitespaceAndNewlines(character).empty()) flush();
        else piece += character;
        i = next;
    }
    flush();
    return out;
}

}
